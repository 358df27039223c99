/*
 * Tests how PerferenceInfo loads and saves its settings file. On first construction it writes the
 * defaults. Each key is converted, with fallbacks for wrong types, and size texts become byte
 * counts. A damaged file is set aside and reported once through PropertyList, and an unreadable
 * file is left untouched. Saving reaches the ScanManager only on success, and construction from a
 * dictionary in hand never touches the file. The fixture writes dictionaries with PropertyList to
 * settingsPath, so the next PerferenceInfo built reads them.
 */
#include <QDir>
#include <QFile>

#include "Foundation/PropertyList.h"
#include "Manager/ScanManager.h"
#include "Model/PerferenceInfo.h"
#include "DamagedSettings.h"
#include "Foundation/PropertyListFile.h"
#include "TestSupport.h"
#include "WithoutFileAccessOverride.h"

namespace {

// Each test starts with no file at the settings path, as the first test asserts before it
// constructs anything.
class PerferenceInfoTest : public TempHomeTest {
protected:
    void writeSettings(const PlistDict& dict)
    {
        // An ASSERT inside this void helper ends only the helper, so a failed write is reported
        // but the calling test goes on.
        ASSERT_TRUE(PropertyList::writeFile(PerferenceInfo::settingsPath(), QVariant::fromValue(dict)));
    }
};

}  // namespace

TEST_F(PerferenceInfoTest, FirstConstructionWritesExactlyTheDefaults)
{
    const QString path = PerferenceInfo::settingsPath();
    // If the file were already there, the construction below would read it instead of writing the
    // defaults.
    ASSERT_FALSE(QFile::exists(path));
    PerferenceInfo info;
    ASSERT_TRUE(QFile::exists(path));
    const auto stored = PropertyList::readFile(path);
    ASSERT_TRUE(stored);
    const PlistDict dict = stored->value<PlistDict>();
    // There are 23 keys, in the same set and order as defaultDictionary; threshold and the unit
    // are stored as strings, and hiddenFile as a real bool.
    EXPECT_EQ(dict.size(), 23);
    EXPECT_EQ(dict.keys(), PerferenceInfo::defaultDictionary().keys());
    EXPECT_EQ(dict.value("threshold").toString(), "85");
    EXPECT_EQ(dict.value("maxSizeType").toString(), "MB");
    EXPECT_EQ(dict.value("hiddenFile").typeId(), QMetaType::Bool);
    EXPECT_TRUE(QFile(path).open(QIODevice::ReadOnly));
    QFile raw(path);
    raw.open(QIODevice::ReadOnly);
    // The file is written as an XML property list, not a binary one.
    EXPECT_TRUE(raw.readAll().startsWith("<?xml"));

    // The defaults set no size limits, flag every kind of file plus hidden and zero-byte files as
    // omitted, and use a threshold of 85 with MB as both units.
    EXPECT_FALSE(info.enableMaxSize());
    EXPECT_FALSE(info.maxFileSize());
    EXPECT_FALSE(info.minFileSize());
    EXPECT_TRUE(info.omitVideo() && info.omitAudio() && info.omitPicture() && info.omitDocument() && info.omitOther());
    EXPECT_TRUE(info.omitHiddenFile());
    EXPECT_TRUE(info.omitZeroByteFile());
    EXPECT_EQ(info.threshold(), 85);
    EXPECT_EQ(info.maxByteType(), "MB");
    EXPECT_EQ(info.similarImageMinByteType(), "MB");
    EXPECT_TRUE(info.whiteListPath().isEmpty());
    EXPECT_EQ(info.dataDict().size(), 23);
    EXPECT_EQ(info.dic().size(), 23);
}

TEST_F(PerferenceInfoTest, SizesConvertByUnit)
{
    // GB multiplies by 1000000000, MB by 1000000 and any other unit text by 1000, so 5 in KB gives
    // 5000.
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5", "GB"), 5000000000LL);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5", "MB"), 5000000LL);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5", "KB"), 5000LL);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5", "kb"), 5000LL);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5", "gb"), 5000LL);  // exact, case-sensitive
    // Text that is not a plain number gives 0, even with only a trailing space, while empty text
    // gives no value at all.
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("abc", "MB"), 0);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("5 ", "MB"), 0);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("", "MB"), std::nullopt);
    // Counts that do not fit, and negative ones, limit nothing.
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("99999999999", "GB"), std::nullopt);
    // Twenty nines overflow 64 bits before the unit is applied; 99999999999 GB overflows only once
    // it is multiplied.
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("99999999999999999999", "KB"), std::nullopt);
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("-3", "MB"), std::nullopt);
    // This is the largest count that fits: 9223372036854775 KB is 9223372036854775000 bytes, just
    // below the int64 maximum of 9223372036854775807.
    EXPECT_EQ(PerferenceInfo::bytesOfSizeText("9223372036854775", "KB"), 9223372036854775000LL);
}

TEST_F(PerferenceInfoTest, EveryKeyIsConvertedAndWrongTypesFallBack)
{
    // Starting from the defaults, each key is set to a right or a wrong value, so every conversion
    // and fallback is checked once.
    PlistDict dict = PerferenceInfo::defaultDictionary();
    dict.insert("maxFileSize", "5");
    dict.insert("maxSizeType", "GB");
    dict.insert("maxSelect", true);
    dict.insert("minFileSize", "abc");
    dict.insert("minSizeType", "kb");
    dict.insert("minSelect", true);
    dict.insert("video", false);
    dict.insert("photo", "yes");  // wrong type: default true
    dict.insert("hiddenFile", false);
    dict.insert("zeroByteFile", 1);  // wrong type: default true
    dict.insert("threshold", "x");
    dict.insert("whiteListPath", QVariantList{"/w/one", "/w/two"});
    dict.insert("LargeFileWhiteListPath", QVariantList{"/l", 3});  // not all strings: empty
    dict.insert("DupImagesWhiteListPath", QVariantList{"/i"});
    dict.insert("similarImageMaxFileSize", "2");
    dict.insert("similarImageMaxSizeType", "MB");
    dict.insert("similarImageMaxSelect", true);
    dict.insert("similarImageMinSizeType", 7);  // wrong type: "MB"
    writeSettings(dict);

    PerferenceInfo info;
    // A maximum of 5 in GB becomes 5000000000 bytes, while localMaxFileSize keeps the text as
    // stored.
    EXPECT_EQ(info.maxFileSize(), 5000000000LL);
    EXPECT_EQ(info.localMaxFileSize(), "5");
    EXPECT_TRUE(info.enableMaxSize() && info.maxSelectState());
    // A minimum that is not a number converts to 0 bytes yet stays enabled, and the unit text kb
    // is kept as written.
    EXPECT_EQ(info.minFileSize(), 0);
    EXPECT_EQ(info.localMinFileSize(), "abc");
    EXPECT_EQ(info.minByteType(), "kb");
    EXPECT_TRUE(info.enableMinSize() && info.minSelectState());
    EXPECT_FALSE(info.omitVideo());
    EXPECT_TRUE(info.omitPicture());
    EXPECT_FALSE(info.omitHiddenFile());
    EXPECT_TRUE(info.omitZeroByteFile());
    // A threshold that is not a number falls back to 85.
    EXPECT_EQ(info.threshold(), 85);
    ASSERT_EQ(info.whiteListPath().size(), 2);
    EXPECT_EQ(info.whiteListPath()[0].toLocalFile(), "/w/one");
    EXPECT_EQ(info.whiteListPath()[1].toLocalFile(), "/w/two");
    EXPECT_EQ(info.localWhiteList(), QStringList({"/w/one", "/w/two"}));
    // One non-string entry empties the whole list instead of dropping only that entry.
    EXPECT_TRUE(info.largeFileWhiteListPath().isEmpty());
    EXPECT_EQ(info.dupImagesWhiteListPath(), QStringList({"/i"}));
    EXPECT_EQ(info.similarImageMaxFileSize(), 2000000);
    EXPECT_TRUE(info.similarImageEnableMaxSize() && info.similarImageMaxSelectState());
    EXPECT_EQ(info.similarImageMinByteType(), "MB");

    dict.insert("threshold", "");
    writeSettings(dict);
    EXPECT_EQ(PerferenceInfo().threshold(), 85);
    dict.insert("threshold", "60");
    writeSettings(dict);
    EXPECT_EQ(PerferenceInfo().threshold(), 60);
}

TEST_F(PerferenceInfoTest, ADamagedFileIsSetAsideAndTheDefaultsStartAfresh)
{
    const QString path = PerferenceInfo::settingsPath();
    // Draining earlier reports first means each sample below counts only its own set-aside file.
    PropertyList::takeSetAsideFiles();
    for (const auto& [kind, bytes] : DamagedSettings::samples()) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(DamagedSettings::write(path, bytes));
        // Whatever part of the damaged file might still parse, the result must be exactly the
        // default dictionary.
        const PerferenceInfo info;
        EXPECT_TRUE(info.omitPicture());
        EXPECT_TRUE(info.omitHiddenFile());
        EXPECT_FALSE(info.enableMaxSize());
        EXPECT_TRUE(info.localWhiteList().isEmpty());
        EXPECT_EQ(info.threshold(), 85);
        EXPECT_EQ(info.dataDict(), PerferenceInfo::defaultDictionary());

        const QList<PropertyList::SetAsideFile> told = PropertyList::takeSetAsideFiles();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().original, path);
        // The set-aside copy holds the damaged bytes unchanged.
        EXPECT_EQ(DamagedSettings::read(told.first().setAside), bytes);
        // In its place a fresh file of defaults, which a save may replace.
        EXPECT_EQ(PropertyList::readFile(path), QVariant::fromValue(PerferenceInfo::defaultDictionary()));
        PerferenceInfo edited;
        edited.dataDict().insert("photo", false);
        // A save after recovery replaces the fresh defaults, leaves the set-aside copy as it was
        // and adds no new report.
        ASSERT_TRUE(edited.setPerenceInfo());
        EXPECT_FALSE(PerferenceInfo().omitPicture());
        EXPECT_EQ(DamagedSettings::read(told.first().setAside), bytes);
        EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty()) << "told once";
        // Removing the copy lets the next sample expect a single report again.
        ASSERT_TRUE(QFile::remove(told.first().setAside));
    }
    // The sound file of the same settings is read as it is.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariant::fromValue(DamagedSettings::largeSettings())));
    const PerferenceInfo sound;
    EXPECT_EQ(sound.localWhiteList().size(), 2500);
    EXPECT_EQ(sound.maxFileSize(), 4000000000LL);
    EXPECT_FALSE(sound.omitPicture());
    EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty());
}

TEST_F(PerferenceInfoTest, AFileThatCannotBeReadIsNeverRewritten)
{
    const QString path = PerferenceInfo::settingsPath();
    ASSERT_TRUE(PropertyList::writeFile(path, QVariant::fromValue(DamagedSettings::largeSettings())));
    const QByteArray bytes = DamagedSettings::read(path);
    // With the file write-only for its owner, reading it fails; the test is skipped when the
    // closure cannot run without an override of file permissions.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    bool omitPicture = false;
    bool saved = true;
    if (!runWithoutFileAccessOverride([&] {
            PerferenceInfo info;
            omitPicture = info.omitPicture();
            saved = info.setPerenceInfo();
        })) {
        GTEST_SKIP() << "the permission override cannot be dropped here";
    }
    EXPECT_TRUE(omitPicture) << "the defaults apply";
    // The defaults apply in memory, but the save is refused, the file keeps its bytes and nothing
    // is set aside.
    EXPECT_FALSE(saved);
    EXPECT_EQ(DamagedSettings::readLocked(path), bytes);
    EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty());
}

TEST_F(PerferenceInfoTest, SavingReportsFailureAndOnlyASuccessReachesTheEngine)
{
    // A successful save hands the engine a fresh settings object, in which video false turns
    // omitVideo off.
    ScanManager& engine = ScanManager::default_();
    PerferenceInfo info;
    info.dataDict().insert("video", false);
    ASSERT_TRUE(info.setPerenceInfo());
    auto settings = engine.scanSetupObj();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->omitVideo());
    EXPECT_TRUE(info.omitVideo());  // the saving object itself is not refreshed

    // The file's place taken by a non-empty folder: no write can land there,
    // for root too.
    const QString path = PerferenceInfo::settingsPath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + "/blocker"));
    info.dataDict().insert("video", true);
    EXPECT_FALSE(info.setPerenceInfo());
    // After the failed save the engine still holds the very same settings object, with omitVideo
    // still off.
    EXPECT_EQ(engine.scanSetupObj(), settings);
    EXPECT_FALSE(engine.scanSetupObj()->omitVideo());
    QDir(path).removeRecursively();
}

TEST_F(PerferenceInfoTest, SettingsFromADictionaryInHandLeaveTheFileAlone)
{
    PlistDict dict = PerferenceInfo::defaultDictionary();
    dict.insert("maxSelect", true);
    dict.insert("maxFileSize", "3");
    dict.insert("maxSizeType", "GB");
    dict.insert("whiteListPath", QVariantList{"/a", "/b"});
    // Built from a dictionary in hand, it neither reads nor creates the settings file, and
    // dataDict equals the dictionary given.
    const PerferenceInfo info(dict);
    EXPECT_FALSE(QFile::exists(PerferenceInfo::settingsPath()));
    EXPECT_TRUE(info.enableMaxSize());
    EXPECT_EQ(info.maxFileSize(), 3000000000LL);
    EXPECT_EQ(info.localMaxFileSize(), "3");
    EXPECT_EQ(info.localWhiteList(), (QStringList{"/a", "/b"}));
    EXPECT_EQ(info.dataDict(), dict);
    EXPECT_EQ(info.dic().size(), 23);
}
