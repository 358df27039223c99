// A removal into a folder on a drive that is unmounted (or pulled) while a
// file is being copied there: every file not yet moved stays where it is,
// the drive keeps no hidden copy, and the reason says that the destination
// is gone.
#include "Manager/RemoveOperation.h"

#include "Foundation/TemporaryItems.h"
#include "Foundation/Trash.h"

#include "Ext4Volume.h"
#include "RemovalStepGate.h"
#include "RemoveTestSupport.h"
#include "SpawnedProcess.h"
#include "StickVolume.h"

#include <QDirIterator>
#include <QFileInfo>

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

enum class Drive { ext4, exfat, fat };

// Whether a loop device or a process (a FUSE daemon) still holds `image`:
// a lazily unmounted disk is let go only once nothing has a file open on
// it any more.
bool imageInUse(const QString& image)
{
    QDirIterator loops(QStringLiteral("/sys/block"), {QStringLiteral("loop*")}, QDir::Dirs);
    while (loops.hasNext()) {
        QFile backing(loops.next() + QStringLiteral("/loop/backing_file"));
        if (backing.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(backing.readAll()).trimmed() == image) {
            return true;
        }
    }
    QDirIterator descriptors(QStringLiteral("/proc"), {QStringLiteral("[0-9]*")}, QDir::Dirs);
    while (descriptors.hasNext()) {
        QDirIterator open(descriptors.next() + QStringLiteral("/fd"), QDir::Files | QDir::System);
        while (open.hasNext()) {
            if (QFileInfo(open.next()).symLinkTarget() == image) {
                return true;
            }
        }
    }
    return false;
}

class RemovalToAPulledDriveTest : public RemoveTestBase, public ::testing::WithParamInterface<Drive> {
protected:
    void SetUp() override
    {
        RemoveTestBase::SetUp();
        switch (GetParam()) {
        case Drive::ext4:
            volume = std::make_unique<Ext4Volume>();
            break;
        case Drive::exfat:
            volume = std::make_unique<ExfatStick>();
            break;
        case Drive::fat:
            volume = std::make_unique<FatStick>();
            break;
        }
    }
    void TearDown() override
    {
        RemoveTestBase::TearDown();
        volume.reset();
    }

    // Mounts the drive's image again where it was, once the disk unmounted
    // lazily is let go; the volume unmounts it when it goes.
    bool plugBackIn()
    {
        if (!waitUntil([&] { return !imageInUse(volume->image()); }, std::chrono::seconds(20))) {
            return false;
        }
        switch (GetParam()) {
        case Drive::ext4:
            return runToEnd(mounted_image::find("mount"), {"-t", "ext4", "-o", "loop", volume->image(), volume->path()});
        case Drive::exfat:
            return runToEnd(mounted_image::find("mount"),
                            {"-t", "exfat-fuse", "-o", "loop", volume->image(), volume->path()});
        case Drive::fat:
            return runToEnd(mounted_image::find("fusefat"), {"-o", "rw+", volume->image(), volume->path()});
        }
        return false;
    }

    // Moves four files into `dest` on the drive, which is unmounted lazily
    // while the second one is being copied there.
    void removeWhileUnplugged(const QString& dest, QList<FileInfoPtr>& files)
    {
        // Big enough that a copy takes more than one block.
        for (int i = 1; i <= 4; ++i) {
            files.append(scanned(QString("src/file%1.bin").arg(i), QByteArray(2 * 1024 * 1024 + i, char('a' + i)), true));
        }
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        state.removeQueue = &queue;
        // Held once the first block of the second file's copy is on the
        // drive; let go, should the test fail, before the queue is waited for.
        RemovalStepGate gate(pathsIn(folderAt("src")), {2}, {FileStep::copyData});
        queue.addOperation(std::make_shared<RemoveOperation>(group(files), QFile::encodeName(dest), state));
        const bool held = waitUntil([&] { return gate.holding(); });
        const bool unmounted = held && ::umount2(QFile::encodeName(volume->path()).constData(), MNT_DETACH) == 0;
        gate.open();
        queue.waitUntilAllOperationsAreFinished();
        state.removeQueue = nullptr;
        ASSERT_TRUE(held);
        ASSERT_TRUE(unmounted);
    }

    // The first file went; every other one stays, and says the destination
    // is gone.
    void expectOnlyTheFirstWent(const QList<FileInfoPtr>& files, const QString& dest)
    {
        EXPECT_TRUE(files[0]->deleted());
        EXPECT_FALSE(exists(files[0]));
        EXPECT_EQ(state.failedRemoveCount.load(), 3);
        const QString gone =
            QString("\u201C%1\u201D is no longer there: the disk that held it may have been removed.").arg(dest);
        for (int i = 1; i < files.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(files[i]->deleted());
            EXPECT_TRUE(exists(files[i]));
            ASSERT_TRUE(files[i]->removeError().has_value());
            EXPECT_EQ(files[i]->removeError()->localizedDescription(), gone);
        }
    }

    std::unique_ptr<MountedImage> volume;
    RemoveState state;
};

TEST_P(RemovalToAPulledDriveTest, FilesNotYetMovedStayAndTheDriveKeepsNoHiddenCopy)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = volume->path() + "/dest";
    ASSERT_TRUE(QDir().mkpath(dest));

    QList<FileInfoPtr> files;
    ASSERT_NO_FATAL_FAILURE(removeWhileUnplugged(dest, files));

    expectOnlyTheFirstWent(files, dest);
    ASSERT_TRUE(plugBackIn());
    EXPECT_EQ(names(dest), QStringList{"file1.bin"});
}

// Chosen as the destination, the drive's top folder leaves an empty mount
// point behind when the drive goes: nothing lands there, on the disk
// beneath it, in its place.
TEST_P(RemovalToAPulledDriveTest, TheEmptyMountPointLeftBehindTakesNothing)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = volume->path();
    const QStringList before = names(dest);

    QList<FileInfoPtr> files;
    ASSERT_NO_FATAL_FAILURE(removeWhileUnplugged(dest, files));

    expectOnlyTheFirstWent(files, dest);
    EXPECT_TRUE(names(dest).isEmpty()) << names(dest).join(',').toStdString();
    ASSERT_TRUE(plugBackIn());
    QStringList arrived = before;
    arrived << "file1.bin";
    arrived.sort();
    EXPECT_EQ(names(dest), arrived);
}

// Chosen files on a drive pulled since the scan are no longer there: each
// stays in the results and says that the disk that held it may have gone,
// not that it was deleted, nor that some folder does not exist.
TEST_P(RemovalToAPulledDriveTest, ChosenFilesOnAPulledDriveSayTheirDiskWent)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    QList<FileInfoPtr> files;
    for (const char* name : {"photo1.jpg", "photo2.jpg"}) {
        const QByteArray path = QFile::encodeName(volume->path()) + "/photos/" + name;
        ASSERT_TRUE(writeFileBytes(path, QByteArray("a photo called ") + name));
        files.append(recorded(path, true));
    }
    ASSERT_EQ(::umount2(QFile::encodeName(volume->path()).constData(), MNT_DETACH), 0);
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    state.removeQueue = &queue;
    queue.addOperation(std::make_shared<RemoveOperation>(group(files), Trash::filesFolder(), state));
    queue.waitUntilAllOperationsAreFinished();
    state.removeQueue = nullptr;

    EXPECT_EQ(state.failedRemoveCount.load(), 2);
    for (const FileInfoPtr& file : files) {
        SCOPED_TRACE(file->displayPath().toStdString());
        EXPECT_FALSE(file->deleted());
        ASSERT_TRUE(file->removeError().has_value());
        EXPECT_EQ(file->removeError()->localizedDescription(),
                  QString("\u201C%1\u201D is no longer there: the disk that held it may have been removed.")
                      .arg(file->name()));
    }
    ASSERT_TRUE(plugBackIn());
    for (const FileInfoPtr& file : files) {
        EXPECT_TRUE(exists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(EachDrive, RemovalToAPulledDriveTest, ::testing::Values(Drive::ext4, Drive::exfat, Drive::fat),
                         [](const ::testing::TestParamInfo<Drive>& info) {
                             switch (info.param) {
                             case Drive::ext4:
                                 return std::string("Ext4");
                             case Drive::exfat:
                                 return std::string("Exfat");
                             case Drive::fat:
                                 break;
                             }
                             return std::string("Fat");
                         });

}  // namespace
