/*
 * Tests for the Trash, each run under a temporary home whose data folder holds the Trash. The
 * tests trash real files and check what lands in the files and info folders. They check the Path
 * and DeletionDate of each information file, and that a name already in use is refused. They also
 * check how failures are reported: injected faults, a blocked or read-only Trash, and a batch that
 * cannot take its information file away. Faults set through FileManager::setFaults are
 * process-wide, so the fixture clears them after every test. The tests that need root skip
 * themselves when they cannot mount or pin anything.
 */
#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"

#include "Foundation/TemporaryItems.h"

#include "LockedFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Fixture over the temporary home. It adds a fault reset on teardown and two helpers for reading
// back what the Trash wrote.
class TrashTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        // Faults are global and static, so they are cleared before the base teardown; none set by
        // one test can reach the base cleanup or the next test.
        FileManager::clearFaults();
        TempHomeTest::TearDown();
    }

    static QByteArray read(const QByteArray& path)
    {
        // A file that cannot be opened reads as an empty array. A missing file therefore fails any
        // comparison with real content instead of aborting the test.
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The value of `key` in an information file.
    static QByteArray field(const QByteArray& info, const QByteArray& key)
    {
        // The first line that begins with the key followed by "=" gives everything after the "=".
        // For example, key "Path" on "Path=/a%20b" gives "/a%20b", while a line "PathX=1" is not
        // matched. With no match the result is empty.
        for (const QByteArray& line : info.split('\n')) {
            if (line.startsWith(key + '=')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }
};

TEST_F(TrashTest, FollowsTheDataHome)
{
    // An absolute XDG_DATA_HOME is used as given. Unset, or set to a relative path, it falls back
    // to .local/share under the home folder.
    EXPECT_EQ(Trash::homeTrash(), QFile::encodeName(dataHome()) + "/Trash");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Trash::homeTrash(), QFile::encodeName(home()) + "/.local/share/Trash");
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(Trash::homeTrash(), QFile::encodeName(home()) + "/.local/share/Trash");
}

TEST_F(TrashTest, TrashedFileGetsAnInformationFileThatLeadsBack)
{
    // The data folder itself is missing: everything down to files/ is made.
    QDir(dataHome()).removeRecursively();
    // A space and a literal "%" in the name make sure both are escaped in Path. An unescaped "%"
    // would decode as the start of an escape.
    const QByteArray original = QFile::encodeName(writeFile("My Docs/Report 100%.pdf", "report"));

    Error error;
    // On failure the error's own description is printed next to the assertion.
    ASSERT_TRUE(Trash::trashItem(original, "Report 100%.pdf", &error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(FileManager::default_().fileExists(original));
    EXPECT_EQ(read(Trash::filesFolder() + "/Report 100%.pdf"), "report");

    const QByteArray info = read(Trash::infoFolder() + "/Report 100%.pdf.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n"));
    const QByteArray path = field(info, "Path");
    // No space may survive in Path, and decoding it must give back the exact original bytes.
    EXPECT_FALSE(path.contains(' '));
    EXPECT_EQ(QByteArray::fromPercentEncoding(path), original);
    const QString date = QString::fromLatin1(field(info, "DeletionDate"));
    // The date is local time to the second, with no fraction and no zone. The next check allows
    // five seconds between trashing and now.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(date).hasMatch()) << date.toStdString();
    EXPECT_LE(qAbs(QDateTime::fromString(date, Qt::ISODate).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(TrashTest, InformationOfRawBytePathsDecodesToTheSameBytes)
{
    // trashInfo only formats text, so a fixed date gives an exact expected result. The raw byte
    // after "caf" is escaped byte by byte as %E9, not re-encoded. Space, "#" and "?" are escaped,
    // while "/" is kept.
    const QByteArray info = Trash::trashInfo("/tmp/caf\xe9/a b#?.txt", QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5)));
    EXPECT_EQ(info, "[Trash Info]\nPath=/tmp/caf%E9/a%20b%23%3F.txt\nDeletionDate=2027-01-01T00:00:05\n");
}

TEST_F(TrashTest, ATakenNameIsRefusedAndNothingMoves)
{
    // The folders must exist before isNameTaken can look in them.
    ASSERT_TRUE(Trash::createFolders());
    const QByteArray first = QFile::encodeName(writeFile("one/a.txt", "first"));
    const QByteArray second = QFile::encodeName(writeFile("two/a.txt", "second"));
    ASSERT_TRUE(Trash::trashItem(first, "a.txt"));
    EXPECT_TRUE(Trash::isNameTaken("a.txt"));

    Error error;
    // A second file with the same name is refused with EEXIST rather than renamed. Both copies
    // stay where they were, and the information file still leads to the first.
    EXPECT_FALSE(Trash::trashItem(second, "a.txt", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(read(second), "second");
    EXPECT_EQ(read(Trash::filesFolder() + "/a.txt"), "first");
    EXPECT_EQ(QByteArray::fromPercentEncoding(field(read(Trash::infoFolder() + "/a.txt.trashinfo"), "Path")), first);

    // A left-over information file holds its name as well, and is kept.
    QFile stale(QFile::decodeName(Trash::infoFolder() + "/b.txt.trashinfo"));
    // An information file with no matching file in files/ still holds its name. trashItem must
    // neither overwrite nor remove it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    EXPECT_TRUE(Trash::isNameTaken("b.txt"));
    EXPECT_FALSE(Trash::trashItem(second, "b.txt", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(read(Trash::infoFolder() + "/b.txt.trashinfo"), "stale");
    EXPECT_EQ(read(second), "second");
}

TEST_F(TrashTest, FailuresLeaveTheFileAndNoInformationFile)
{
    const QByteArray file = QFile::encodeName(writeFile("c.txt", "c"));
    // One run per failing step: creating the information file, then the rename. After each, the
    // file is untouched and the name is not taken. A failed rename must therefore also take away
    // the information file it already made.
    for (const FileStep failing : {FileStep::createInfo, FileStep::rename}) {
        FileManagerFaults faults;
        // The hook returns the errno to inject for the chosen step and 0, meaning go on, for every
        // other step.
        faults.fail = [failing](FileStep step, const QByteArray&) { return step == failing ? EIO : 0; };
        FileManager::setFaults(faults);
        Error error;
        EXPECT_FALSE(Trash::trashItem(file, "c.txt", &error));
        EXPECT_EQ(error.code, EIO);
        EXPECT_EQ(read(file), "c");
        EXPECT_FALSE(Trash::isNameTaken("c.txt"));
    }
    // Faults are cleared before the name check, so the EINVAL below can only come from the "../"
    // in the name.
    FileManager::clearFaults();
    Error error;
    EXPECT_FALSE(Trash::trashItem(file, "../escape", &error));
    EXPECT_EQ(error.code, EINVAL);
    EXPECT_EQ(read(file), "c");
}

// A Trash that cannot take files says so and why, naming the folder that
// stops it, never that some folder is missing.
TEST_F(TrashTest, AnUnusableTrashTellsWhichFolderAndWhy)
{
    // Each folder is blocked in turn by a plain file. The error is ENOTDIR and its text names that
    // folder. With both blocks removed, checkUsable succeeds and leaves two real folders.
    const QString files = QFile::decodeName(Trash::filesFolder());
    const QString info = QFile::decodeName(Trash::infoFolder());
    // Asserts failure with the expected code and returns the user-facing text for an exact
    // comparison.
    const auto unusable = [](int code) {
        Error error;
        EXPECT_FALSE(Trash::checkUsable(&error));
        EXPECT_EQ(error.code, code);
        return error.localizedDescription();
    };

    ASSERT_TRUE(writeFileBytes(Trash::filesFolder(), "a plain file"));
    EXPECT_EQ(unusable(ENOTDIR),
              QString("The Trash cannot be used: \u201C%1\u201D is not a folder. Nothing was moved.").arg(files));
    ASSERT_TRUE(QFile::remove(files));
    ASSERT_TRUE(writeFileBytes(Trash::infoFolder(), "a plain file"));
    EXPECT_EQ(unusable(ENOTDIR),
              QString("The Trash cannot be used: \u201C%1\u201D is not a folder. Nothing was moved.").arg(info));
    ASSERT_TRUE(QFile::remove(info));

    EXPECT_TRUE(Trash::checkUsable());
    EXPECT_TRUE(QFileInfo(files).isDir() && QFileInfo(info).isDir());
}

TEST_F(TrashTest, ATrashOnAReadOnlyDiskIsUnusable)
{
    // Mounting a file system of its own needs root, so without root the test is skipped, not
    // failed.
    SmallFileSystem disk(256);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a file system of its own needs root";
    }
    // Pointing the data home at the small disk puts the whole Trash on it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    ASSERT_TRUE(Trash::createFolders());
    // The disk is remounted read-only only after the folders exist. The failure is then EROFS on
    // the files folder rather than a failure to create folders.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Error error;
    EXPECT_FALSE(Trash::checkUsable(&error));
    EXPECT_EQ(error.code, EROFS);
    EXPECT_EQ(error.localizedDescription(),
              QString("The Trash cannot be used: \u201C%1\u201D lies on a disk that is read-only. Nothing was moved.")
                  .arg(QFile::decodeName(Trash::filesFolder())));
}

// A batch whose information file cannot be taken away (its folder may take
// no removals) leaves the file in the Trash, and keeps the record that
// proves it is the program's own, for the next run to clear.
TEST_F(TrashTest, AnInformationFileThatCannotBeTakenAwayKeepsItsRecord)
{
    // The scope ends before the last two checks, so the batch and the pin are destroyed first. The
    // record check then sees what the batch's teardown left.
    const QByteArray original = QFile::encodeName(writeFile("letter.txt", "a letter"));
    {
        TrashBatch batch;
        Error error;
        ASSERT_TRUE(batch.add(original, "letter.txt", nullptr, &error)) << error.localizedDescription().toStdString();
        ASSERT_EQ(batch.flush(), 0);
        // Pinning the info folder against removals needs root and a file system with that flag;
        // otherwise set() fails and the test is skipped.
        const ImmutableFile pinned(QFile::decodeName(Trash::infoFolder()));
        if (!pinned.set()) {
            GTEST_SKIP() << "a folder that takes no removals needs root and a file system with the flag";
        }
        // The item is dropped and the batch finished while its information file cannot be deleted.
        // That file must still be there afterwards.
        batch.drop(0);
        batch.finish();
        EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::infoFolder()) + "/letter.txt.trashinfo"));
    }
    // Exactly one record is left in the TemporaryItems record folder, and the original path still
    // reads the file's text.
    EXPECT_EQ(entryNames(TemporaryItems::recordFolder()).size(), 1);
    EXPECT_EQ(read(original), "a letter");
}

}  // namespace
