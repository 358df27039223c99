/*
 * Tests RemoveOperation on an OperationQueue that shares one RemoveState. Each test builds a group
 * of scanned files, some of them selected, and queues an operation for the group with a
 * destination folder: none for permanent deletion, the Trash's files folder, or an ordinary
 * folder. It then checks the files on disk, what stays in the group with its size, the errors put
 * on files, the failed count, and what the remove block reported. Faults and free-space readings
 * go in through FileManager hooks, and the prompter records questions and gives scripted or held
 * answers, so short space, refused names and failed steps can be driven on any machine.
 */
#include "Manager/RemoveOperation.h"

#include "Foundation/Trash.h"
#include "QVBaseLib/RYLog.h"

#include "RemoveTestSupport.h"
#include "WindowsNamesVolume.h"

#include <QDate>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One report from the remove block: the path of the file it was handed and the FileType passed
// with it.
struct Removed {
    QByteArray path;
    FileType type;
};

// Fixture that runs operations one at a time on its own queue and collects every report of a
// removed file.
class RemoveOperationTest : public RemoveTestBase {
protected:
    void SetUp() override
    {
        RemoveTestBase::SetUp();
        // One operation at a time, so groups are gone through in queue order and the
        // short-of-space tests can see the second group still waiting while the first asks.
        queue.setMaxConcurrentOperationCount(1);
        // The state carries the queue the operations run on; the short-of-space question suspends
        // it and its answer resumes it.
        state.removeQueue = &queue;
    }
    void TearDown() override
    {
        // Resume first: a test that ends with a question still holding the queue suspended would
        // otherwise wait forever on the next line.
        queue.setSuspended(false);
        queue.waitUntilAllOperationsAreFinished();
        RemoveTestBase::TearDown();
    }

    // An empty folder means permanent deletion, as the tests passing QString() show. The remove
    // block records each file reported as removed; the lock is needed because the block may run
    // off the test's thread while removedFiles() reads.
    std::shared_ptr<RemoveOperation> operation(const DuplicateFilesPtr& g, const QString& folder)
    {
        auto op = std::make_shared<RemoveOperation>(g, QFile::encodeName(folder), state);
        op->setRemoveBlock([this](const FileInfoPtr& f, FileType type, uint64_t) {
            std::lock_guard lock(mutex);
            removed.push_back({f->path(), type});
        });
        return op;
    }

    // Runs the operations on the queue and waits for them, answering
    // questions on the way.
    void run(const std::vector<std::shared_ptr<RemoveOperation>>& ops)
    {
        for (const auto& op : ops) {
            queue.addOperation(op);
        }
        // Waits for the queue to empty rather than for each operation; a gtest ASSERT in a helper
        // only leaves the helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }));
    }

    std::vector<Removed> removedFiles()
    {
        // Hands back a copy taken under the lock, so the caller never reads the list while an
        // operation adds to it.
        std::lock_guard lock(mutex);
        return removed;
    }

    OperationQueue queue;
    RemoveState state;
    std::mutex mutex;
    std::vector<Removed> removed;
};

// A free size of 0 is injected only to count reads: permanent deletion must never ask for free
// space, so reads stays 0.
TEST_F(RemoveOperationTest, PermanentDeleteRemovesOnlySelectedFilesAndReadsNoFreeSpace)
{
    std::atomic<int> reads{0};
    injectFreeSize(0, &reads);
    auto keep = scanned("a/keep.mp3", "same", false);
    auto one = scanned("b/one.txt", "same", true);
    auto two = scanned("c/two.txt", "same", true);
    auto g = group({keep, one, two});

    run({operation(g, QString())});

    EXPECT_TRUE(exists(keep));
    EXPECT_FALSE(exists(one));
    EXPECT_FALSE(exists(two));
    EXPECT_TRUE(one->deleted());
    EXPECT_EQ(g->infos(), QList<FileInfoPtr>{keep});
    // 4 bytes are the contents "same" of keep, the only file left in the group once the two
    // selected ones drop out.
    EXPECT_EQ(g->totalSize(), 4u);
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    const auto reported = removedFiles();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].path, one->path());
    EXPECT_EQ(reported[1].path, two->path());
    // The kind of the group (its first file), not of the removed file.
    EXPECT_EQ(reported[0].type, FileType::audio);
}

// Two moves into a folder that already holds files of the same names: the files there keep their
// names and contents, and each arriving file gets a time stamp before its extension, or at the end
// when it has none, so the folder ends with four names.
TEST_F(RemoveOperationTest, MoveIntoAFolderKeepsWhatIsThereAndStampsTheName)
{
    const QString dest = folderAt("dest");
    writeFile("dest/Report.pdf", "already there");
    writeFile("dest/Notes", "already there too");
    auto report = scanned("a/Report.pdf", "new report", true);
    auto notes = scanned("a/Notes", "new notes", true);
    auto g = group({scanned("b/Report.pdf", "new report", false), report});
    auto g2 = group({scanned("b/Notes", "new notes", false), notes});

    run({operation(g, dest), operation(g2, dest)});

    EXPECT_FALSE(exists(report));
    EXPECT_FALSE(exists(notes));
    const QStringList inDest = names(dest);
    ASSERT_EQ(inDest.size(), 4) << inDest.join(',').toStdString();
    const QString year = QString::number(QDate::currentDate().year());
    // Only the year is fixed, taken from today's date; the rest of the stamp is matched as digits,
    // down to milliseconds after the last colon.
    const QRegularExpression stamped("^Report " + year + R"(-\d\d-\d\d \d\d:\d\d:\d\d:\d\d\d\.pdf$)");
    const QRegularExpression bare("^Notes " + year + R"(-\d\d-\d\d \d\d:\d\d:\d\d:\d\d\d$)");
    EXPECT_EQ(inDest.filter(stamped).size(), 1) << inDest.join(',').toStdString();
    EXPECT_EQ(inDest.filter(bare).size(), 1) << inDest.join(',').toStdString();
    // The old file keeps the plain name and its own contents; the new one is found under the
    // stamped name.
    QFile old(dest + "/Report.pdf");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "already there");
    QFile moved(dest + "/" + inDest.filter(stamped).first());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "new report");
    EXPECT_EQ(removedFiles().size(), 2u);
}

TEST_F(RemoveOperationTest, RenamePathTriesStampedNamesUntilOneIsFree)
{
    int asked = 0;
    QByteArrayList seen;
    // The callback says whether a candidate is taken; it answers true four times, so the fifth
    // candidate is the result, and it is also the last one seen.
    const QByteArray path = RemoveOperation::renamePath("/dest", "/src/Archive.tar.gz", [&](const QByteArray& c) {
        seen.append(c);
        return ++asked < 5;  // the plain name and three stamped ones are taken
    });
    EXPECT_EQ(seen.first(), "/dest/Archive.tar.gz");
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(seen.last(), path);
    // The stamp goes before the last extension only, so "Archive.tar.gz" becomes "Archive.tar
    // <stamp>.gz".
    EXPECT_TRUE(path.startsWith("/dest/Archive.tar ")) << path.constData();
    EXPECT_TRUE(path.endsWith(".gz"));
    // When nothing is taken the first candidate is kept: the plain name in the destination, with
    // no stamp.
    EXPECT_EQ(RemoveOperation::renamePath("/dest", "/src/free.txt", [](const QByteArray&) { return false; }),
              "/dest/free.txt");
}

// Each trashed item gets an information file named after it plus ".trashinfo", holding "Path=" and
// the original path percent-encoded with slashes kept. The second photo.jpg clashes with the
// first, so it is trashed under a stamped name, giving two items and two information files.
TEST_F(RemoveOperationTest, TrashGetsInformationFilesAndStampedNamesForClashes)
{
    ASSERT_TRUE(Trash::createFolders());
    auto first = scanned("one/photo.jpg", "pixels", true);
    auto second = scanned("two/photo.jpg", "pixels", true);
    auto g = group({scanned("zero/photo.jpg", "pixels", false), first, second});

    run({operation(g, QFile::decodeName(Trash::filesFolder()))});

    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    const QStringList files = names(QFile::decodeName(Trash::filesFolder()));
    const QStringList infos = names(QFile::decodeName(Trash::infoFolder()));
    ASSERT_EQ(files.size(), 2) << files.join(',').toStdString();
    ASSERT_EQ(infos.size(), 2);
    EXPECT_TRUE(files.contains("photo.jpg"));
    for (const QString& name : files) {
        ASSERT_TRUE(infos.contains(name + ".trashinfo")) << name.toStdString();
        QFile info(QFile::decodeName(Trash::infoFolder()) + "/" + name + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        const QByteArray text = info.readAll();
        // The plain name belongs to the first file, trashed before the clash arose; the stamped
        // one to the second.
        const QByteArray original = name == "photo.jpg" ? first->path() : second->path();
        EXPECT_TRUE(text.contains("Path=" + original.toPercentEncoding("/") + "\n")) << text.constData();
    }
}

// The Trash's information file adds ".trashinfo" to the name, so a name near
// the system's limit needs a shorter one in the Trash; the information file
// still leads back to the original path and name.
TEST_F(RemoveOperationTest, LongNamesGoToTheTrashUnderShorterNamesAndCanBeRestored)
{
    ASSERT_TRUE(Trash::createFolders());
    QList<FileInfoPtr> files;
    QMap<QByteArray, QByteArray> contents;  // original path -> contents
    // Name lengths in UTF-8 bytes: 196 + 4 = 200, 246 + 4 = 250, 251 + 4 = 255, and 125 two-byte
    // characters + 4 = 254. Each name is put in two folders, so every second file clashes and
    // needs a stamp as well.
    const QList<QString> names = {QString(196, QLatin1Char('a')) + ".txt", QString(246, QLatin1Char('b')) + ".txt",
                                  QString(251, QLatin1Char('c')) + ".txt", QString(125, QChar(0xE9)) + ".jpg"};
    for (const QString& name : names) {
        for (const char* folder : {"one/", "two/"}) {  // the second is a clash
            // Contents differ per file, the folder plus the first 8 bytes of the name, so restored
            // contents prove which item came from which original path.
            const QByteArray body = QByteArray(folder) + name.toUtf8().left(8);
            auto f = scanned(QString::fromLatin1(folder) + name, body, true);
            contents.insert(f->path(), body);
            files.append(f);
        }
    }
    // Files come in pairs, so index 2 is the first "b" name, 4 the first "c" name and 6 the first
    // name of two-byte characters.
    EXPECT_EQ(files[2]->name().toUtf8().size(), 250);
    EXPECT_EQ(files[4]->name().toUtf8().size(), 255);
    EXPECT_EQ(files[6]->name().toUtf8().size(), 254);
    auto g = group(files);

    run({operation(g, QFile::decodeName(Trash::filesFolder()))});

    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    EXPECT_EQ(removedFiles().size(), files.size());
    const QDir info(QFile::decodeName(Trash::infoFolder()));
    const QStringList infos = info.entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(infos.size(), files.size());
    QMap<QByteArray, QByteArray> restored;
    for (const QString& infoName : infos) {
        QFile file(info.filePath(infoName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const qsizetype at = text.indexOf("Path=");
        ASSERT_GE(at, 0);
        // The original path is the percent-decoded text from after "Path=", five bytes, up to the
        // end of that line.
        const QByteArray original = QByteArray::fromPercentEncoding(text.mid(at + 5, text.indexOf('\n', at) - at - 5));
        // The trashed item is the information file's name without its suffix.
        const QByteArray trashed = QFile::encodeName(infoName).chopped(10);
        // chopped(10) takes off ".trashinfo"; an item name of at most 245 bytes leaves room for
        // that suffix within 255 bytes.
        EXPECT_LE(trashed.size(), 245);
        // Decoding and encoding again changes the bytes of a name that ends in half a character,
        // so equality shows the shortening only cut between characters.
        EXPECT_EQ(QString::fromUtf8(trashed).toUtf8(), trashed) << "a character was cut in two";
        QFile item(QFile::decodeName(Trash::filesFolder() + '/' + trashed));
        ASSERT_TRUE(item.open(QIODevice::ReadOnly)) << trashed.constData();
        restored.insert(original, item.readAll());
    }
    // Every original path maps back to its own contents: no item was lost or swapped, and each
    // information file leads to the right item.
    EXPECT_EQ(restored, contents);
    // A name that fits keeps itself.
    EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::filesFolder()) + "/" + names[0]));
}

// Three selected files fail: one deleted since the scan, one grown by a byte, one with only its
// modification time changed. Each stays, loses its selection and carries an error, while fine is
// removed and is the only file reported.
TEST_F(RemoveOperationTest, VanishedAndChangedFilesAreFailuresAndStay)
{
    auto gone = scanned("a/gone.txt", "x", false);
    auto goneSelected = scanned("a/gone2.txt", "x", true);
    auto grown = scanned("a/grown.txt", "x", true);
    auto touched = scanned("a/touched.txt", "x", true);
    auto fine = scanned("a/fine.txt", "x", true);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(gone->path())));
    ASSERT_TRUE(QFile::remove(QFile::decodeName(goneSelected->path())));
    writeFile("a/grown.txt", "xx");
    // UTIME_OMIT leaves the access time alone; only the modification time moves, the size staying
    // the same, so the change is found from the time alone.
    const struct timespec times[2] = {{UTIME_OMIT, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, touched->path().constData(), times, 0), 0);
    auto g = group({gone, goneSelected, grown, touched, fine});

    run({operation(g, QString())});

    EXPECT_EQ(state.failedRemoveCount.load(), 3);
    ASSERT_TRUE(goneSelected->removeError().has_value());
    EXPECT_EQ(goneSelected->removeError()->domain, "file path does not exist.");
    EXPECT_EQ(goneSelected->removeError()->code, 1);
    EXPECT_EQ(goneSelected->removeError()->localizedDescription(),
              "\u201Cgone2.txt\u201D is no longer there: it was moved or deleted since the scan.");
    EXPECT_FALSE(goneSelected->selected());
    // Nothing was asked of the file not chosen: gone, it has not failed.
    EXPECT_FALSE(gone->removeError().has_value());
    for (const auto& f : {grown, touched}) {
        ASSERT_TRUE(f->removeError().has_value());
        EXPECT_EQ(f->removeError()->localizedDescription(), "The file has changed since the scan.");
        EXPECT_FALSE(f->selected());
        EXPECT_TRUE(exists(f));
    }
    EXPECT_FALSE(exists(fine));
    // Five files less the one removed: failed files and the vanished unselected one all stay in
    // the group.
    EXPECT_EQ(g->fileCount(), 4);
    EXPECT_EQ(g->errorCount(), 3);
    EXPECT_EQ(removedFiles().size(), 1u);
}

TEST_F(RemoveOperationTest, FailedMoveOrDeleteIsRecordedAndNeverReportedAsRemoved)
{
    const QString dest = folderAt("dest");
    // Run once moving into a folder and once deleting permanently; the hook fails both rename and
    // remove with EACCES for bad.txt only.
    for (const bool permanently : {false, true}) {
        // The queue is idle between rounds, so the list is cleared without the lock; state.reset()
        // clears the last round's failed count.
        removed.clear();
        state.reset();
        FileManagerFaults faults;
        faults.fail = [](FileStep step, const QByteArray& path) {
            return (step == FileStep::rename || step == FileStep::remove) && path.endsWith("bad.txt") ? EACCES : 0;
        };
        FileManager::setFaults(faults);
        auto bad = scanned("src/bad.txt", "y", true);
        auto good = scanned("src/good.txt", "y", true);
        auto g = group({scanned("src/keep.txt", "y", false), bad, good});

        run({operation(g, permanently ? QString() : dest)});

        EXPECT_TRUE(exists(bad));
        EXPECT_FALSE(exists(good));
        EXPECT_EQ(state.failedRemoveCount.load(), 1);
        ASSERT_TRUE(bad->removeError().has_value());
        // The errno from the failed step becomes the error's code.
        EXPECT_EQ(bad->removeError()->code, EACCES);
        EXPECT_FALSE(bad->selected());
        EXPECT_FALSE(bad->deleted());
        EXPECT_EQ(g->fileCount(), 2);
        // 2 bytes: keep and bad, one byte "y" each, are what the group still holds.
        EXPECT_EQ(g->totalSize(), 2u);
        ASSERT_EQ(removedFiles().size(), 1u);
        EXPECT_EQ(removedFiles()[0].path, good->path());
        FileManager::clearFaults();
    }
    // The failure is also written to the log file in the log path; the test looks for the fixed
    // message text that precedes the source path.
    QFile log(RYLog::shared().logPath() + "/Twinsweep.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("移除文件失败，源路径：")));
}

// No far volume is given to scanned, so source and destination share one volume: the move reads no
// free space, though 0 bytes are injected, and asks nothing.
TEST_F(RemoveOperationTest, MovesWithinOneVolumeNeedNoFreeSpace)
{
    std::atomic<int> reads{0};
    injectFreeSize(0, &reads);
    const QString dest = folderAt("dest");
    auto f = scanned("src/big.bin", QByteArray(1000, 'b'), true);
    auto g = group({scanned("src/big2.bin", QByteArray(1000, 'b'), false), f});

    run({operation(g, dest)});

    EXPECT_FALSE(exists(f));
    EXPECT_EQ(names(dest), QStringList{"big.bin"});
    EXPECT_EQ(reads.load(), 0);
    EXPECT_TRUE(prompter.questions().empty());
}

TEST_F(RemoveOperationTest, UnreadableFreeSpaceIsAFailureOfThatFile)
{
    // The free-space reading fails outright, unlike a reading that is merely too small.
    injectFreeSize(std::nullopt);
    const QString dest = folderAt("dest");
    auto f = scanned("src/far.bin", "far", true, QByteArray("/elsewhere"));
    auto g = group({scanned("src/far2.bin", "far", false), f});

    run({operation(g, dest)});

    // The file is not moved, loses its selection, carries freeSizeUnknownError and counts as
    // failed; nothing is reported as removed.
    EXPECT_TRUE(exists(f));
    EXPECT_FALSE(f->selected());
    EXPECT_EQ(state.failedRemoveCount.load(), 1);
    ASSERT_TRUE(f->removeError().has_value());
    EXPECT_EQ(*f->removeError(), RemoveOperation::freeSizeUnknownError());
    EXPECT_TRUE(removedFiles().empty());
}

// Short of space: the question comes once; "Yes" deletes the rest for good,
// in this operation and in those that wait.
TEST_F(RemoveOperationTest, ShortOfSpaceYesDeletesTheRestPermanently)
{
    // 10 bytes free against 100-byte files, so every check on the far volume falls short; the
    // prompter keeps the question open until answer() is called.
    injectFreeSize(10);
    prompter.setHold(true);
    const QString dest = folderAt("dest");
    const QByteArray far = "/elsewhere";
    auto big = scanned("src/big.bin", QByteArray(100, 'b'), true, far);
    auto next = scanned("src/next.bin", QByteArray(100, 'n'), true, far);
    auto later = scanned("src/later.bin", QByteArray(100, 'l'), true, far);
    auto g1 = group({scanned("k/big.bin", QByteArray(100, 'b'), false), big, next});
    auto g2 = group({scanned("k/later.bin", QByteArray(100, 'l'), false), later});
    auto op1 = operation(g1, dest);
    auto op2 = operation(g2, dest);
    queue.addOperation(op1);
    queue.addOperation(op2);

    // op1 finishes while the question is still open, so the question does not hold up the rest of
    // its own group, only the queue.
    ASSERT_TRUE(waitUntil([&] { return prompter.hasPending() && op1->isFinished(); }));
    // The big file stayed, marked with why; the next one was moved without
    // another check; the second group waits while the question is open.
    EXPECT_TRUE(exists(big));
    EXPECT_FALSE(big->selected());
    ASSERT_TRUE(big->removeError().has_value());
    EXPECT_EQ(big->removeError()->code, ENOSPC);
    EXPECT_FALSE(exists(next));
    EXPECT_EQ(names(dest), QStringList{"next.bin"});
    EXPECT_TRUE(queue.isSuspended());
    EXPECT_FALSE(op2->isFinished());
    EXPECT_TRUE(exists(later));

    // Answer 1 counts as "Yes" here: forceRemove is set, the queue resumes, and later is deleted
    // instead of moved.
    prompter.answer(1);
    ASSERT_TRUE(waitUntil([&] { return op2->isFinished(); }));
    EXPECT_FALSE(queue.isSuspended());
    EXPECT_TRUE(state.forceRemove.load());
    EXPECT_FALSE(exists(later));
    EXPECT_EQ(names(dest), QStringList{"next.bin"});  // deleted, not moved

    const auto questions = prompter.questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, UserPrompter::Kind::uncertain);
    EXPECT_EQ(questions[0].firstTitle, "Yes");
    EXPECT_EQ(questions[0].secondTitle, "Cancel");
    // The test folder's volume has no label here: its mount point names it.
    const QString volume = *FileManager::default_().volumeName(QFile::encodeName(dest));
    EXPECT_EQ(questions[0].message,
              "Some selected files will be permanently deleted because there is not enough space in " + volume +
                  ". Are you sure to continue?");
}

TEST_F(RemoveOperationTest, ShortOfSpaceCancelOrNoWindowMovesOn)
{
    // Once with the prompter answering 0, taken as "Cancel", and once with no prompter at all;
    // both rounds must end the same way.
    for (const bool window : {true, false}) {
        state.reset();
        // With no shared prompter there is nobody to ask, and the run goes on as with "Cancel",
        // without suspending the queue for good.
        UserPrompter::setShared(window ? &prompter : nullptr);
        prompter.script({0});
        injectFreeSize(10);
        const QString dest = folderAt(window ? "dest1" : "dest2");
        const QByteArray far = "/elsewhere";
        auto big = scanned("src/big.bin", QByteArray(100, 'b'), true, far);
        auto later = scanned("src/later.bin", QByteArray(100, 'l'), true, far);
        auto g1 = group({scanned("k/big.bin", QByteArray(100, 'b'), false), big});
        auto g2 = group({scanned("k/later.bin", QByteArray(100, 'l'), false), later});

        run({operation(g1, dest), operation(g2, dest)});

        EXPECT_FALSE(queue.isSuspended());
        EXPECT_FALSE(state.forceRemove.load());
        EXPECT_TRUE(state.freeSizeNotEnought.load());
        // The file that did not fit stays where it was and says why.
        EXPECT_TRUE(exists(big));
        EXPECT_FALSE(big->selected());
        ASSERT_TRUE(big->removeError().has_value());
        EXPECT_EQ(big->removeError()->code, ENOSPC);
        // later arrives in dest though the injected reading still gives 10 bytes: after "Cancel"
        // the next group is moved, not deleted.
        EXPECT_EQ(names(dest), QStringList{"later.bin"});
    }
    // Only the round with a window asked, so one question was recorded over both rounds.
    EXPECT_EQ(prompter.questions().size(), 1u);
}

TEST_F(RemoveOperationTest, CancelledOrStoppedOperationLeavesItsGroupAlone)
{
    auto a = scanned("a.txt", "z", true);
    auto b = scanned("b.txt", "z", true);
    auto g = group({a, b});

    // Cancelled before it reached the queue, this operation must touch nothing; the next one
    // starts with the stop flag already set and must touch nothing either.
    auto cancelled = operation(g, QString());
    cancelled->cancel();
    run({cancelled});
    state.removeStop.store(true);
    run({operation(g, QString())});
    EXPECT_TRUE(exists(a));
    EXPECT_TRUE(exists(b));
    EXPECT_EQ(g->fileCount(), 2);

    // A stop while the group is gone through: the rest stays.
    state.reset();
    auto op = operation(g, QString());
    // The stop is set from inside the remove block, right after the first file goes, so the loop
    // sees it before the second file.
    op->setRemoveBlock([this](const FileInfoPtr&, FileType, uint64_t) { state.removeStop.store(true); });
    run({op});
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(exists(b));
    EXPECT_TRUE(b->selected());
    EXPECT_EQ(g->infos(), QList<FileInfoPtr>{b});
    // 1 byte is b's contents "z", the only file left in the group.
    EXPECT_EQ(g->totalSize(), 1u);
}

TEST_F(RemoveOperationTest, MoveToAnotherFileSystemCopiesAndRemovesTheSource)
{
    struct stat shm {};
    struct stat here {};
    // Skips unless /dev/shm is on another device than the scratch folder; only then must the move
    // copy the data and remove the source.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(scratch()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    }
    QTemporaryDir dest(QStringLiteral("/dev/shm/twinsweep-remove-XXXXXX"));
    ASSERT_TRUE(dest.isValid());
    auto f = scanned("src/movie.mkv", QByteArray(5000, 'm'), true);
    auto g = group({scanned("src/movie2.mkv", QByteArray(5000, 'm'), false), f});

    run({operation(g, dest.path())});

    EXPECT_FALSE(exists(f));
    EXPECT_EQ(names(dest.path()), QStringList{"movie.mkv"});
    // All 5000 bytes arrived, so the copy was complete before the source was removed.
    EXPECT_EQ(QFileInfo(dest.path() + "/movie.mkv").size(), 5000);
}

// "name 2026-12-10 15:52:19:298.ext" is no name on FAT, exFAT or NTFS with
// Windows' rules; such a volume gets "name 2026-12-10 15.52.19.298.ext".
TEST_F(RemoveOperationTest, AVolumeThatRefusesColonsGetsTheStampWithDots)
{
    WindowsNamesVolume volume;
    // When the volume could not be mounted, why() gives the reason shown for the skip.
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString dest = volume.path() + "/dest";
    ASSERT_TRUE(QDir().mkpath(dest));
    QFile there(dest + "/photo.jpg");
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.write("already there");
    there.close();
    auto one = scanned("one/photo.jpg", "the pixels", true);
    auto two = scanned("two/photo.jpg", "the pixels", true);
    // Both arriving photo.jpg files clash with the one already there, so both need stamps, and on
    // this volume those stamps take dots.
    auto g = group({scanned("zero/photo.jpg", "the pixels", false), one, two});

    run({operation(g, dest)});

    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    EXPECT_FALSE(exists(one));
    EXPECT_FALSE(exists(two));
    const QStringList arrived = names(dest);
    ASSERT_EQ(arrived.size(), 3) << arrived.join(',').toStdString();
    const QRegularExpression dotted(R"(^photo \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d\d\d\.jpg$)");
    EXPECT_EQ(arrived.filter(dotted).size(), 2) << arrived.join(',').toStdString();
    for (const QString& name : arrived.filter(dotted)) {
        QFile moved(dest + "/" + name);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), "the pixels");
    }
    ASSERT_TRUE(there.open(QIODevice::ReadOnly));
    EXPECT_EQ(there.readAll(), "already there");
    // No copy was left behind under a temporary name.
    EXPECT_TRUE(QDir(dest).entryList({".twinsweep-move-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// The same refusal, made by a hook so it is tested everywhere: into a folder
// and into the Trash, whose information file follows the item's name.
TEST_F(RemoveOperationTest, AStampedNameTheDestinationRefusesIsRetriedWithDots)
{
    FileManagerFaults faults;
    // Refuses, with EINVAL at the name step, any final path component that contains a colon, so
    // every colon stamp fails and the operation must retry with dots; no failure is counted.
    faults.fail = [](FileStep step, const QByteArray& path) {
        return step == FileStep::name && FilePath::lastComponent(path).contains(':') ? EINVAL : 0;
    };
    FileManager::setFaults(faults);
    const QString dest = folderAt("dest");
    writeFile("dest/song.mp3", "already there");
    ASSERT_TRUE(Trash::createFolders());
    auto first = scanned("a/song.mp3", "music", true);
    auto second = scanned("b/song.mp3", "music", true);
    auto toFolder = group({scanned("k/song.mp3", "music", false), first});
    auto toTrash = group({scanned("l/song.mp3", "music", false), second});
    // A song.mp3 already in the Trash makes the trashed file clash there too, so it needs a stamp.
    ASSERT_TRUE(writeFileBytes(Trash::filesFolder() + "/song.mp3", "trashed before"));

    run({operation(toFolder, dest), operation(toTrash, QFile::decodeName(Trash::filesFolder()))});

    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    const QRegularExpression dotted(R"(^song \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d\d\d\.mp3$)");
    EXPECT_EQ(names(dest).filter(dotted).size(), 1) << names(dest).join(',').toStdString();
    const QStringList trashed = names(QFile::decodeName(Trash::filesFolder())).filter(dotted);
    ASSERT_EQ(trashed.size(), 1);
    // The information folder holds only the file named after the dotted item, so the information
    // file took the retried name, not the refused one.
    EXPECT_EQ(names(QFile::decodeName(Trash::infoFolder())), QStringList{trashed.first() + ".trashinfo"});
}

}  // namespace
