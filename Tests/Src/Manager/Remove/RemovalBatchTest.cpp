// Files on their way into the Trash, or onto another disk, wait in a batch
// between their checks and their move: what changes meanwhile is seen at
// the move, a stop moves none of them, every file that went has its
// information file (in the Trash) or its whole copy, and a batch is
// flushed a few times, however many files it holds.
#include "RemoveDuplicateFilesFixture.h"

#include "Foundation/TemporaryItems.h"

#include "FileCallFaults.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include <sys/stat.h>

namespace {

QByteArray infoOf(const QByteArray& name)
{
    return Trash::infoFolder() + '/' + name + ".trashinfo";
}

// The user answers Stop as the removal takes `step` for the `nth` time.
void stopAtStep(FileStep step, int nth)
{
    auto taken = std::make_shared<std::atomic<int>>(0);
    FileManagerFaults faults;
    faults.fail = [taken, step, nth](FileStep now, const QByteArray&) {
        if (now == step && taken->fetch_add(1) + 1 == nth) {
            ScanManager::default_().setRemoveStop(true);
        }
        return 0;
    };
    FileManager::setFaults(faults);
}

// Many groups into the Trash: every file that went is there with an
// information file that leads back to it, its outcome and counts land with
// it, and nothing of the batches is left over (records, information files).
TEST_F(RemoveDuplicateFilesTest, EveryFileTrashedInBatchesHasItsInformationFile)
{
    constexpr int pairs = 700;  // more than one batch holds
    QList<DuplicateFilesPtr> groups;
    QList<FileInfoPtr> chosen;
    for (int i = 0; i < pairs; ++i) {
        const QByteArray content = "content " + QByteArray::number(i);
        auto kept = scanned(QString("A/f%1.txt").arg(i), content, false);
        auto goes = scanned(QString("B/f%1.txt").arg(i), content, true);
        chosen << goes;
        groups << group({kept, goes}, ControlState::mixed);
    }
    file(groups);
    removeAndWait(RemoveType::trash());

    EXPECT_EQ(engine().succeedRemoveCount(), pairs);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
    EXPECT_EQ(progress.size(), pairs);
    for (const FileInfoPtr& f : chosen) {
        const QByteArray name = FilePath::lastComponent(f->path());
        EXPECT_TRUE(f->deleted());
        EXPECT_FALSE(exists(f));
        EXPECT_TRUE(FileManager::default_().fileExists(Trash::filesFolder() + '/' + name));
        QFile info(QFile::decodeName(infoOf(name)));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name.constData();
        EXPECT_TRUE(info.readAll().contains("\nPath=" + f->path().toPercentEncoding("/") + '\n'));
    }
    EXPECT_TRUE(engine().results().totalFiles.isEmpty());
    EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{});
}

// A kept copy deleted by another program after its chosen file passed its
// checks, while that file waits for its batch: the chosen file is the last
// copy now, and stays, saying why.
TEST_F(RemoveDuplicateFilesTest, AKeptCopyThatGoesWhileItsFileWaitsKeepsTheFile)
{
    auto kept = scanned("A/letter.txt", "the only letter", false);
    auto goes = scanned("B/letter.txt", "the only letter", true);
    auto otherKept = scanned("A/note.txt", "a note", false);
    auto otherGoes = scanned("B/note.txt", "a note", true);
    file({group({kept, goes}, ControlState::mixed), group({otherKept, otherGoes}, ControlState::mixed)});
    // Its information file is written once its checks passed; the copy kept
    // goes right then.
    FileManagerFaults faults;
    faults.fail = [path = goes->path(), keptPath = kept->path()](FileStep step, const QByteArray& at) {
        if (step == FileStep::createInfo && at.endsWith("/letter.txt.trashinfo")) {
            ::unlink(keptPath.constData());
        }
        return 0;
    };
    FileManager::setFaults(faults);
    removeAndWait(RemoveType::trash());

    EXPECT_TRUE(exists(goes));
    EXPECT_FALSE(goes->deleted());
    ASSERT_TRUE(goes->removeError().has_value());
    EXPECT_EQ(goes->removeError()->domain, RemoveOperation::keptCopyGoneError().domain);
    EXPECT_FALSE(FileManager::default_().fileExists(infoOf("letter.txt")));
    // The other group went as ever.
    EXPECT_FALSE(exists(otherGoes));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_EQ(engine().failedRemoveCount(), 1);
}

// A name taken in the Trash by somebody else between the writing of a file's
// information file and its move: the file goes under another name, with an
// information file of its own, and the other item is left alone.
TEST_F(RemoveDuplicateFilesTest, ANameTakenInTheTrashMeanwhileGivesTheFileAnother)
{
    auto kept = scanned("A/photo.jpg", "the photo", false);
    auto goes = scanned("B/photo.jpg", "the photo", true);
    file({group({kept, goes}, ControlState::mixed)});
    FileManagerFaults faults;
    faults.fail = [](FileStep step, const QByteArray& at) {
        if (step == FileStep::createInfo && at.endsWith("/photo.jpg.trashinfo")) {
            (void)writeFileBytes(Trash::filesFolder() + "/photo.jpg", "somebody else's");
        }
        return 0;
    };
    FileManager::setFaults(faults);
    removeAndWait(RemoveType::trash());

    EXPECT_FALSE(exists(goes));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    QFile theirs(QFile::decodeName(Trash::filesFolder() + "/photo.jpg"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "somebody else's");
    const QByteArrayList files = entryNames(Trash::filesFolder());
    ASSERT_EQ(files.size(), 2);
    const QByteArray stamped = files[0] == "photo.jpg" ? files[1] : files[0];
    EXPECT_TRUE(stamped.startsWith("photo ")) << stamped.constData();
    EXPECT_EQ(entryNames(Trash::infoFolder()), QByteArrayList{stamped + ".trashinfo"});
}

// A stop answered while files wait in their batch moves none of them: they
// stay at their places, still chosen, and lose their information files.
TEST_F(RemoveDuplicateFilesTest, AStopMovesNoneOfTheFilesWaitingInTheirBatch)
{
    QList<DuplicateFilesPtr> groups;
    QList<FileInfoPtr> chosen;
    for (int i = 0; i < 20; ++i) {
        auto kept = scanned(QString("A/f%1.txt").arg(i), QByteArray::number(i), false);
        auto goes = scanned(QString("B/f%1.txt").arg(i), QByteArray::number(i), true);
        chosen << goes;
        groups << group({kept, goes}, ControlState::mixed);
    }
    file(groups);
    // The stop comes as the tenth information file is written.
    stopAtStep(FileStep::createInfo, 10);
    removeAndWait(RemoveType::trash());

    int stayed = 0;
    for (const FileInfoPtr& f : chosen) {
        EXPECT_EQ(exists(f), !f->deleted());
        if (exists(f)) {
            ++stayed;
            EXPECT_TRUE(f->selected());
        }
    }
    EXPECT_EQ(stayed, 20 - engine().succeedRemoveCount());
    EXPECT_GE(stayed, 10);
    EXPECT_EQ(entryNames(Trash::infoFolder()).size(), entryNames(Trash::filesFolder()).size());
    EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{});
}

// Into a folder, or into the Trash, on another disk: /dev/shm, where it is
// a file system of its own (then every file is copied there).
class BatchToAnotherDiskTest : public RemoveDuplicateFilesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RemoveDuplicateFilesTest::SetUp();
        struct stat shm {};
        struct stat here {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(scratch()).constData(), &here) != 0 ||
            shm.st_dev == here.st_dev) {
            GTEST_SKIP() << "/dev/shm is not a file system of its own here";
        }
        other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/twinsweep-test-XXXXXX"));
        ASSERT_TRUE(other->isValid());
        if (toTrash()) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(other->path() + "/data"));
            ASSERT_TRUE(Trash::createFolders());
        } else {
            ASSERT_TRUE(QDir().mkpath(other->path() + "/dest"));
        }
    }
    void TearDown() override
    {
        FileCallFaults::clear();
        RemoveDuplicateFilesTest::TearDown();
        other.reset();
    }

    bool toTrash() const { return GetParam(); }
    QByteArray destination() const
    {
        return toTrash() ? Trash::filesFolder() : QFile::encodeName(other->path() + "/dest");
    }
    RemoveType removal() const { return toTrash() ? RemoveType::trash() : RemoveType::folder(destination()); }

    // `pairs` groups of a kept and a chosen copy (every fiftieth with a mode
    // of its own); gives the chosen ones.
    QList<FileInfoPtr> pairsOfCopies(int pairs)
    {
        QList<DuplicateFilesPtr> groups;
        QList<FileInfoPtr> chosen;
        for (int i = 0; i < pairs; ++i) {
            const QByteArray content = "content " + QByteArray::number(i) + QByteArray(i % 97, 'c');
            auto kept = scanned(QString("A/f%1.txt").arg(i), content, false);
            const QByteArray path = QFile::encodeName(writeFile(QString("B/f%1.txt").arg(i), content));
            EXPECT_EQ(::chmod(path.constData(), i % 50 == 0 ? 0640 : 0644), 0);
            auto goes = recorded(path, true);
            chosen << goes;
            groups << group({kept, goes}, ControlState::mixed);
        }
        file(groups);
        return chosen;
    }

    // Nothing of the program's own is left at the destination or in its records.
    void expectNothingOfOursLeft()
    {
        for (const QByteArray& name : entryNames(destination())) {
            EXPECT_FALSE(name.startsWith(".twinsweep")) << name.constData();
        }
        EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{});
    }

    std::unique_ptr<QTemporaryDir> other;
};

// Many more files than a batch holds: each arrives whole, with its time and
// mode, before its source goes; its outcome lands with it; and the disks
// are flushed a few times a batch, not once or more for each file.
TEST_P(BatchToAnotherDiskTest, ManyFilesArriveWholeWithAFewFlushesABatch)
{
    constexpr int pairs = 300;
    const QList<FileInfoPtr> chosen = pairsOfCopies(pairs);
    QList<struct stat> before;
    for (const FileInfoPtr& f : chosen) {
        struct stat st {};
        ::stat(f->path().constData(), &st);
        before << st;
    }
    (void)FileCallFaults::takeFlushCount();
    removeAndWait(removal());
    const int flushes = FileCallFaults::takeFlushCount();

    EXPECT_EQ(engine().succeedRemoveCount(), pairs);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
    EXPECT_EQ(progress.size(), pairs);
    for (int i = 0; i < pairs; ++i) {
        const FileInfoPtr& f = chosen[i];
        const QByteArray arrived = destination() + '/' + FilePath::lastComponent(f->path());
        EXPECT_TRUE(f->deleted());
        EXPECT_FALSE(exists(f));
        QFile copy(QFile::decodeName(arrived));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << arrived.constData();
        EXPECT_EQ(copy.readAll(), "content " + QByteArray::number(i) + QByteArray(i % 97, 'c'));
        struct stat st {};
        ASSERT_EQ(::stat(arrived.constData(), &st), 0);
        EXPECT_EQ(st.st_mode, before[i].st_mode) << arrived.constData();
        EXPECT_EQ(st.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
    }
    EXPECT_EQ(entryNames(destination()).size(), pairs);
    if (toTrash()) {
        EXPECT_EQ(entryNames(Trash::infoFolder()).size(), pairs);
    }
    EXPECT_TRUE(engine().results().totalFiles.isEmpty());
    expectNothingOfOursLeft();
    // A batch holds at most 128 copies and closes after 100 ms, each
    // flushing each disk it wrote to twice: a slow machine (a sanitizer's
    // build) gathers smaller batches, but a flush for each file, two per
    // file as moves made them one by one, would make more than there are
    // files.
    EXPECT_LT(flushes, pairs) << flushes << " flushes";
}

// The destination's disk refuses to flush: no file leaves its place, each
// says why, and nothing is left at the destination.
TEST_P(BatchToAnotherDiskTest, AFlushThatFailsKeepsEveryFileOfItsBatch)
{
    const QList<FileInfoPtr> chosen = pairsOfCopies(20);
    FileCallFaults::failFlushes({destination()});
    removeAndWait(removal());
    FileCallFaults::clear();

    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    EXPECT_EQ(engine().failedRemoveCount(), 20);
    for (const FileInfoPtr& f : chosen) {
        EXPECT_TRUE(exists(f));
        EXPECT_FALSE(f->deleted());
        ASSERT_TRUE(f->removeError().has_value());
        EXPECT_EQ(f->removeError()->code, EIO);
    }
    EXPECT_EQ(entryNames(destination()), QByteArrayList{});
    if (toTrash()) {
        EXPECT_EQ(entryNames(Trash::infoFolder()), QByteArrayList{});
    }
    expectNothingOfOursLeft();
}

// One batch whose files fail each at another step: a copy that cannot be
// written, a copy that cannot take its name, a name taken meanwhile by
// somebody else, a source that cannot be removed. Each file that failed
// stays whole at its place, says why, and leaves no copy behind; the one
// whose name was taken goes under another; the rest of the batch moves.
TEST_P(BatchToAnotherDiskTest, EachStepThatFailsKeepsOnlyItsOwnFile)
{
    const QList<FileInfoPtr> chosen = pairsOfCopies(8);
    const QByteArray taken = destination() + "/f3.txt";
    FileManagerFaults faults;
    faults.fail = [taken](FileStep step, const QByteArray& at) {
        if (step == FileStep::copyData && at.endsWith("/B/f1.txt")) {
            return EIO;
        }
        if (step == FileStep::finalRename && at.endsWith("/f2.txt")) {
            return EIO;
        }
        if (step == FileStep::finalRename && at == taken) {
            (void)writeFileBytes(taken, "somebody else's");
        }
        if (step == FileStep::remove && at.endsWith("/B/f4.txt")) {
            return EACCES;
        }
        return 0;
    };
    FileManager::setFaults(faults);
    removeAndWait(removal());
    FileManager::clearFaults();

    const std::map<int, int> failed{{1, EIO}, {2, EIO}, {4, EACCES}};
    for (int i = 0; i < chosen.size(); ++i) {
        const FileInfoPtr& f = chosen[i];
        const auto fault = failed.find(i);
        if (fault == failed.end()) {
            EXPECT_FALSE(exists(f)) << i;
            EXPECT_TRUE(f->deleted()) << i;
            continue;
        }
        EXPECT_TRUE(exists(f)) << i;
        EXPECT_FALSE(f->deleted()) << i;
        QFile stayed(QFile::decodeName(f->path()));
        ASSERT_TRUE(stayed.open(QIODevice::ReadOnly));
        EXPECT_EQ(stayed.readAll(), "content " + QByteArray::number(i) + QByteArray(i, 'c'));
        ASSERT_TRUE(f->removeError().has_value()) << i;
        EXPECT_EQ(f->removeError()->code, fault->second) << i;
        EXPECT_FALSE(FileManager::default_().fileExists(destination() + '/' + FilePath::lastComponent(f->path())))
            << i;
    }
    EXPECT_EQ(engine().succeedRemoveCount(), 5);
    EXPECT_EQ(engine().failedRemoveCount(), 3);

    // The name taken keeps what its taker put there; the file is beside it.
    QFile theirs(QFile::decodeName(taken));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "somebody else's");
    QByteArrayList arrived = entryNames(destination());
    EXPECT_EQ(arrived.size(), 6);
    const auto renamed = std::find_if(arrived.begin(), arrived.end(),
                                      [](const QByteArray& name) { return name.startsWith("f3 "); });
    ASSERT_NE(renamed, arrived.end());
    QFile moved(QFile::decodeName(destination() + '/' + *renamed));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "content 3ccc");
    if (toTrash()) {
        // Every file of ours that arrived has its information file; theirs none.
        arrived.removeAll("f3.txt");
        QByteArrayList infos = entryNames(Trash::infoFolder());
        for (QByteArray& info : infos) {
            info.chop(int(strlen(".trashinfo")));
        }
        std::sort(arrived.begin(), arrived.end());
        std::sort(infos.begin(), infos.end());
        EXPECT_EQ(infos, arrived);
    }
    expectNothingOfOursLeft();
}

// A stop answered while files wait in their batch, copied: none of them
// leaves its place, each stays chosen, and their copies go.
TEST_P(BatchToAnotherDiskTest, AStopLeavesTheCopiedFilesAtTheirPlaces)
{
    const QList<FileInfoPtr> chosen = pairsOfCopies(20);
    // The stop comes as the tenth file is copied.
    stopAtStep(FileStep::copyData, 10);
    removeAndWait(removal());

    int stayed = 0;
    for (const FileInfoPtr& f : chosen) {
        EXPECT_EQ(exists(f), !f->deleted());
        if (exists(f)) {
            ++stayed;
            EXPECT_TRUE(f->selected());
            EXPECT_FALSE(FileManager::default_().fileExists(destination() + '/' + FilePath::lastComponent(f->path())));
        }
    }
    EXPECT_GE(stayed, 10);
    EXPECT_EQ(stayed, 20 - engine().succeedRemoveCount());
    EXPECT_EQ(entryNames(destination()).size(), 20 - stayed);
    expectNothingOfOursLeft();
}

INSTANTIATE_TEST_SUITE_P(FolderOrTrash, BatchToAnotherDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Trash" : "Folder");
                         });

}  // namespace
