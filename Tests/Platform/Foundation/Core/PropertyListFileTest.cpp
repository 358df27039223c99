/*
 * Checks how PropertyList reads a settings dictionary it owns. A damaged file is renamed aside
 * whole under a dated name that never replaces an earlier one, and it is reported once through
 * takeSetAsideFiles. A missing file, a folder, a pipe or a file without read permission stays
 * where it is, and writes to it are refused. Readers on many threads set one damaged file aside
 * only once, and the observer hears of it once. Each test gets a scratch folder from TempHomeTest.
 */
#include "Foundation/PropertyListFile.h"

#include "DamagedSettings.h"
#include "TestSupport.h"
#include "WithoutFileAccessOverride.h"

#include <QDir>
#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

class PropertyListFileTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Drains reports left by earlier tests, so each test's counts start at zero.
        PropertyList::takeSetAsideFiles();
        path = scratch() + QStringLiteral("/settings.plist");
    }

    // Lists every file in the scratch folder, hidden and system ones included, sorted by name, so
    // a stray temporary or set-aside file would show.
    QStringList besideIt() const
    {
        return QDir(scratch()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString path;
};

}  // namespace

TEST_F(PropertyListFileTest, ADamagedFileIsSetAsideWholeUnderADatedNameAndToldOnce)
{
    // The name is the original name plus ".damaged-", then the date and the time to the second.
    const QRegularExpression dated(QStringLiteral(R"(^settings\.plist\.damaged-\d{4}-\d\d-\d\d-\d\d\.\d\d\.\d\d$)"));
    auto samples = DamagedSettings::samples();
    // Besides the shared samples, an empty file and a well-formed list whose root is not a
    // dictionary also count as damage.
    samples.append({"an empty file", QByteArray()});
    samples.append({"a list that is no dictionary", QByteArray("<plist><array><true/></array></plist>")});
    for (const auto& [kind, bytes] : samples) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(DamagedSettings::write(path, bytes));
        const PropertyList::OwnedFile file = PropertyList::readOwnedDictionary(path);
        EXPECT_EQ(file.state, PropertyList::OwnedFile::State::setAside);
        EXPECT_TRUE(file.dictionary.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(file.setAsidePath).absolutePath(), scratch());
        EXPECT_TRUE(dated.match(QFileInfo(file.setAsidePath).fileName()).hasMatch()) << file.setAsidePath.toStdString();
        // The set-aside file holds exactly the damaged bytes.
        EXPECT_EQ(DamagedSettings::read(file.setAsidePath), bytes);

        const QList<PropertyList::SetAsideFile> told = PropertyList::takeSetAsideFiles();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().original, path);
        EXPECT_EQ(told.first().setAside, file.setAsidePath);
        EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty()) << "told once";
        // Removing each set-aside file keeps the folder check at the end down to the sound file
        // alone.
        ASSERT_TRUE(QFile::remove(file.setAsidePath));
    }

    // A sound file is read and stays where it is.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariant::fromValue(PlistDict{{"key", 1}})));
    const PropertyList::OwnedFile sound = PropertyList::readOwnedDictionary(path);
    EXPECT_EQ(sound.state, PropertyList::OwnedFile::State::read);
    // An integer written from 1 comes back as qint64.
    EXPECT_EQ(sound.dictionary.value("key"), QVariant(qint64(1)));
    EXPECT_EQ(besideIt(), QStringList{"settings.plist"});
    EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty());
}

TEST_F(PropertyListFileTest, EarlierSetAsideFilesAreNeverReplaced)
{
    // Whatever second the set-aside falls in, its name is already taken.
    const QDateTime now = QDateTime::currentDateTime();
    // Takes the plain dated name for each of the five seconds starting now, and the "-2" name for
    // the first second. Any read within those seconds then finds its first-choice name taken.
    QStringList earlier;
    for (int second = 0; second < 5; ++second) {
        const QString name = PropertyList::setAsideName(path, now.addSecs(second));
        ASSERT_TRUE(DamagedSettings::write(name, "earlier " + QByteArray::number(second)));
        earlier << name;
    }
    const QString numbered = PropertyList::setAsideName(path, now) + QStringLiteral("-2");
    ASSERT_TRUE(DamagedSettings::write(numbered, "earlier numbered"));

    ASSERT_TRUE(DamagedSettings::write(path, "first damage"));
    const PropertyList::OwnedFile first = PropertyList::readOwnedDictionary(path);
    ASSERT_EQ(first.state, PropertyList::OwnedFile::State::setAside);
    ASSERT_TRUE(DamagedSettings::write(path, "second damage"));
    const PropertyList::OwnedFile second = PropertyList::readOwnedDictionary(path);
    ASSERT_EQ(second.state, PropertyList::OwnedFile::State::setAside);

    // Two set-asides close together still get distinct names, and neither lands on an earlier one.
    EXPECT_NE(first.setAsidePath, second.setAsidePath);
    EXPECT_FALSE(earlier.contains(first.setAsidePath));
    EXPECT_FALSE(earlier.contains(second.setAsidePath));
    EXPECT_EQ(DamagedSettings::read(first.setAsidePath), "first damage");
    EXPECT_EQ(DamagedSettings::read(second.setAsidePath), "second damage");
    for (int second = 0; second < 5; ++second) {
        EXPECT_EQ(DamagedSettings::read(earlier[second]), "earlier " + QByteArray::number(second));
    }
    EXPECT_EQ(DamagedSettings::read(numbered), "earlier numbered");
    EXPECT_EQ(PropertyList::takeSetAsideFiles().size(), 2);
}

TEST_F(PropertyListFileTest, WhatCannotBeReadIsNeitherMovedNorReplaced)
{
    // A missing file is reported as missing, not as unreadable.
    const PropertyList::OwnedFile missing = PropertyList::readOwnedDictionary(path);
    EXPECT_EQ(missing.state, PropertyList::OwnedFile::State::missing);
    EXPECT_FALSE(PropertyList::isUnreadable(path));

    // A folder in the file's place.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    // A folder in the file's place is left alone and counts as unreadable. A write into it fails,
    // and what the folder holds survives.
    EXPECT_EQ(PropertyList::readOwnedDictionary(path).state, PropertyList::OwnedFile::State::leftAlone);
    EXPECT_TRUE(PropertyList::isUnreadable(path));
    EXPECT_FALSE(PropertyList::writeOwnedFile(path, QVariant::fromValue(PlistDict{{"key", 1}})));
    EXPECT_TRUE(QFileInfo::exists(path + "/inside"));
    ASSERT_TRUE(QDir(path).removeRecursively());

    // A pipe is never opened for a read that would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // That this returns at all shows the pipe was not opened for a blocking read.
    EXPECT_EQ(PropertyList::readOwnedDictionary(path).state, PropertyList::OwnedFile::State::leftAlone);
    EXPECT_TRUE(PropertyList::isUnreadable(path));
    ASSERT_TRUE(QFile::remove(path));

    // A file without read permission, damaged or not, as a user meets it.
    for (const QByteArray& bytes : {QByteArray("random \x01\x02 bytes"),
                                    PropertyList::serialize(QVariant::fromValue(PlistDict{{"key", 1}}),
                                                            PropertyList::Format::xml)
                                        .value()}) {
        // Covers both garbage and a valid XML dictionary. Without read permission, neither counts
        // as damage, so neither is set aside or overwritten.
        ASSERT_TRUE(DamagedSettings::write(path, bytes));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
        PropertyList::OwnedFile file;
        bool unreadable = false;
        // Starts true, so the later EXPECT_FALSE fails if the lambda never assigns it.
        bool written = true;
        // If the override cannot be dropped, the lambda's results are not checked and the test is
        // skipped.
        if (!runWithoutFileAccessOverride([&] {
                file = PropertyList::readOwnedDictionary(path);
                unreadable = PropertyList::isUnreadable(path);
                written = PropertyList::writeOwnedFile(path, QVariant::fromValue(PlistDict{{"key", 2}}));
            })) {
            GTEST_SKIP() << "the permission override cannot be dropped here";
        }
        EXPECT_EQ(file.state, PropertyList::OwnedFile::State::leftAlone);
        EXPECT_TRUE(unreadable);
        EXPECT_FALSE(written);
        // readLocked gets at the bytes despite the missing permission, and they are unchanged.
        EXPECT_EQ(DamagedSettings::readLocked(path), bytes);
        EXPECT_EQ(besideIt(), QStringList{"settings.plist"});
        ASSERT_TRUE(QFile::remove(path));
    }
    EXPECT_TRUE(PropertyList::takeSetAsideFiles().isEmpty());
}

TEST_F(PropertyListFileTest, ReadersOnManyThreadsSetADamagedFileAsideOnce)
{
    ASSERT_TRUE(DamagedSettings::write(path, "damaged"));
    std::atomic<int> setAside{0};
    std::atomic<int> observed{0};
    int owner = 0;
    // The address of `owner` keys the observer; removal by another address leaves it in place.
    PropertyList::setSetAsideObserver(&owner, [&] { ++observed; });
    std::vector<std::thread> readers;
    // Eight threads of twenty rounds make 160 reads of one damaged file. Exactly one read sets it
    // aside, the observer fires once, one report is kept and one file is left in the folder.
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                if (PropertyList::readOwnedDictionary(path).state == PropertyList::OwnedFile::State::setAside) {
                    ++setAside;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    PropertyList::removeSetAsideObserver(&owner);
    EXPECT_EQ(setAside, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(PropertyList::takeSetAsideFiles().size(), 1);
    EXPECT_EQ(besideIt().size(), 1);

    // Removing another owner's observer leaves the present one.
    int other = 0;
    PropertyList::setSetAsideObserver(&owner, [&] { ++observed; });
    PropertyList::removeSetAsideObserver(&other);
    ASSERT_TRUE(DamagedSettings::write(path, "damaged again"));
    PropertyList::readOwnedDictionary(path);
    PropertyList::removeSetAsideObserver(&owner);
    // The second damage fires the kept observer once more: 1 + 1 = 2.
    EXPECT_EQ(observed, 2);
    // Drains the report from the second damage so none is left behind.
    PropertyList::takeSetAsideFiles();
}
