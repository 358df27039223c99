/*
 * Tests for the settings store that UserDefaults keeps in a property-list file. Each test writes
 * values through the shared standard instance and calls resetStandardUserDefaults, so the checks
 * that follow read what was parsed back from disk. The tests cover how typed reads and converting
 * reads differ. They also check that a damaged or unreadable file is set aside or left in place
 * rather than overwritten, and that concurrent writers lose no keys.
 * PropertyList::takeSetAsideFiles drains the record of files set aside, so each take sees only the
 * reports made since the last one.
 */
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include "DamagedSettings.h"
#include "Foundation/PropertyListFile.h"
#include "TestSupport.h"
#include "WithoutFileAccessOverride.h"

#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

// The fixture adds nothing of its own; configHome() and the per-test setup come from TempHomeTest.
class UserDefaultsTest : public TempHomeTest {};

TEST_F(UserDefaultsTest, LivesInTheConfigFolderAndSurvivesAReload)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The standard file sits directly in configHome() and is named after the main bundle
    // identifier with a .plist suffix.
    EXPECT_EQ(defaults.path(), configHome() + QLatin1Char('/') + Bundle::main().bundleIdentifier() + ".plist");
    defaults.setInteger(3, QStringLiteral("CloseView"));
    defaults.setBool(true, QStringLiteral("flag"));
    defaults.setObject(QStringLiteral("text"), QStringLiteral("name"));
    defaults.setObject(QVariantList{1, 2}, QStringLiteral("list"));
    ASSERT_TRUE(QFileInfo::exists(defaults.path()));

    // The same reference stays in use after the reset, so each read below must come from the file
    // written by the setters above.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("CloseView")), 3);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("name")), QStringLiteral("text"));
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("list")).size(), 2);

    defaults.removeObjectForKey(QStringLiteral("flag"));
    UserDefaults::resetStandardUserDefaults();
    // A removal must reach the file too: after another reload the key reads as an invalid
    // QVariant.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("flag")).isValid());
}

TEST_F(UserDefaultsTest, TypedReadNeverConfusesBooleansAndIntegers)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setBool(true, QStringLiteral("bool"));
    d.setInteger(2, QStringLiteral("uint"));
    d.setInteger(-1, QStringLiteral("negative"));
    d.setDouble(1.5, QStringLiteral("double"));
    d.setObject(QStringLiteral("2"), QStringLiteral("string"));

    // In the first pass the values come from memory. The reset at the end of that pass makes the
    // second pass read the parsed file, so the stored types must survive serialization.
    for (int pass = 0; pass < 2; ++pass) {  // before and after the file is read back
        EXPECT_EQ(d.value<bool>(QStringLiteral("bool")), std::optional<bool>(true));
        // value<T> never converts. true is not an unsigned integer, 2 is not a Boolean, -1 fits
        // only qint64, and 1.5, the string "2" and a missing key all give nullopt.
        EXPECT_FALSE(d.value<quint64>(QStringLiteral("bool")).has_value()) << "a Boolean read as unsigned";
        EXPECT_EQ(d.value<quint64>(QStringLiteral("uint")), std::optional<quint64>(2));
        EXPECT_FALSE(d.value<bool>(QStringLiteral("uint")).has_value()) << "an integer read as Boolean";
        EXPECT_FALSE(d.value<quint64>(QStringLiteral("negative")).has_value());
        EXPECT_EQ(d.value<qint64>(QStringLiteral("negative")), std::optional<qint64>(-1));
        EXPECT_FALSE(d.value<quint64>(QStringLiteral("double")).has_value());
        EXPECT_FALSE(d.value<quint64>(QStringLiteral("string")).has_value());
        EXPECT_FALSE(d.value<quint64>(QStringLiteral("absent")).has_value());
        UserDefaults::resetStandardUserDefaults();
    }
}

// The plain getters do convert. "YES" reads as true and "12" as 12, true as 1 and 0 as "0".
// Missing keys give false and 0, and a Boolean has no string form, so stringForKey returns empty.
TEST_F(UserDefaultsTest, PlainReadsConvertLikeThePlatform)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setObject(QStringLiteral("YES"), QStringLiteral("yesText"));
    d.setObject(QStringLiteral("12"), QStringLiteral("numberText"));
    d.setInteger(0, QStringLiteral("zero"));
    d.setBool(true, QStringLiteral("bool"));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("yesText")));
    EXPECT_FALSE(d.boolForKey(QStringLiteral("zero")));
    EXPECT_FALSE(d.boolForKey(QStringLiteral("absent")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("numberText")), 12);
    EXPECT_EQ(d.integerForKey(QStringLiteral("bool")), 1);
    EXPECT_EQ(d.integerForKey(QStringLiteral("absent")), 0);
    EXPECT_EQ(d.stringForKey(QStringLiteral("zero")), QStringLiteral("0"));
    EXPECT_TRUE(d.stringForKey(QStringLiteral("bool")).isEmpty());
}

TEST_F(UserDefaultsTest, ADamagedFileIsSetAsideBeforeAWriteCouldReplaceIt)
{
    const QString path = UserDefaults::standardPath();
    // Any set-aside reports left from the fixture's setup are drained here, so the take inside the
    // loop counts only the current sample.
    PropertyList::takeSetAsideFiles();
    for (const auto& [kind, bytes] : DamagedSettings::samples()) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(DamagedSettings::write(path, bytes));
        UserDefaults::resetStandardUserDefaults();
        UserDefaults& d = UserDefaults::standardUserDefaults();
        // A damaged file loads as an empty store.
        EXPECT_FALSE(d.objectForKey(QStringLiteral("dupImageRemoveType")).isValid());
        const QList<PropertyList::SetAsideFile> told = PropertyList::takeSetAsideFiles();
        // Each sample must produce exactly one report, and its original is the standard path.
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().original, path);
        // The launch writes its counters at once; the damaged file is kept.
        d.setInteger(1, QStringLiteral("Start"));
        // The write just made must not touch the set-aside copy: it still holds the damaged bytes
        // exactly.
        EXPECT_EQ(DamagedSettings::read(told.first().setAside), bytes);
        UserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(d.integerForKey(QStringLiteral("Start")), 1);
        // The reload now finds a good file, so nothing new is set aside.
        EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty());
        // The copy is deleted so that the next sample starts without it.
        ASSERT_TRUE(QFile::remove(told.first().setAside));
    }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverReplaced)
{
    const QString path = configHome() + QStringLiteral("/locked.plist");
    const QByteArray bytes =
        PropertyList::serialize(QVariant::fromValue(PlistDict{{"dupImageRemoveType", 2}}), PropertyList::Format::xml)
            .value();
    ASSERT_TRUE(DamagedSettings::write(path, bytes));
    // Only the owner's write bit is left, so the file cannot be read, but it still exists.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    bool stored = true;
    QVariant value;
    // The lambda runs without the file-access override. If that cannot be arranged, the test is
    // skipped rather than reading a file the override would open.
    if (!runWithoutFileAccessOverride([&] {
            UserDefaults d(path);
            value = d.objectForKey(QStringLiteral("dupImageRemoveType"));
            d.setInteger(0, QStringLiteral("dupImageRemoveType"));
            stored = d.synchronize();
        })) {
        GTEST_SKIP() << "the permission override cannot be dropped here";
    }
    // An unreadable file gives no value, synchronize reports failure, and the bytes on disk are
    // unchanged.
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(stored);
    EXPECT_EQ(DamagedSettings::readLocked(path), bytes);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each write 25 distinct keys "t<thread>-<i>" while also reading a shared
        // key. After the join and a reload, all 100 values must be in the file.
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i) {
                d.setInteger(i, QStringLiteral("t%1-%2").arg(t).arg(i));
                (void)d.integerForKey(QStringLiteral("t0-0"));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    UserDefaults::resetStandardUserDefaults();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(d.integerForKey(QStringLiteral("t%1-%2").arg(t).arg(i)), i);
        }
    }
}
