// Files on their way into the Trash wait in a batch between their checks and
// their move: what changes meanwhile is seen at the move, a stop moves none
// of them, and every file that went has its information file.
#include "RemoveDuplicateFilesFixture.h"

#include "Foundation/TemporaryItems.h"

namespace {

QByteArray infoOf(const QByteArray& name)
{
    return Trash::infoFolder() + '/' + name + ".trashinfo";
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
    std::atomic<int> written{0};
    FileManagerFaults faults;
    faults.fail = [&written](FileStep step, const QByteArray&) {
        if (step == FileStep::createInfo && written.fetch_add(1) + 1 == 10) {
            engine().setRemoveStop(true);
        }
        return 0;
    };
    FileManager::setFaults(faults);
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

}  // namespace
