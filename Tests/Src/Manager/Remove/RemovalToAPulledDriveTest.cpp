// A removal into a folder on a drive that is unmounted (or pulled) while a
// file is being copied there: every file not yet moved stays where it is,
// the drive keeps no hidden copy, and the reason says that the destination
// is gone.
#include "Manager/RemoveOperation.h"

#include "Foundation/TemporaryItems.h"

#include "Ext4Volume.h"
#include "RemovalStepGate.h"
#include "RemoveTestSupport.h"
#include "SpawnedProcess.h"
#include "StickVolume.h"

#include <QDirIterator>

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

enum class Drive { ext4, exfat };

// Whether a loop device still holds `image`: a lazily unmounted disk is
// let go only once nothing has a file open on it any more.
bool loopHolds(const QString& image)
{
    QDirIterator loops(QStringLiteral("/sys/block"), {QStringLiteral("loop*")}, QDir::Dirs);
    while (loops.hasNext()) {
        QFile backing(loops.next() + QStringLiteral("/loop/backing_file"));
        if (backing.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(backing.readAll()).trimmed() == image) {
            return true;
        }
    }
    return false;
}

class RemovalToAPulledDriveTest : public RemoveTestBase, public ::testing::WithParamInterface<Drive> {
protected:
    void SetUp() override
    {
        RemoveTestBase::SetUp();
        if (GetParam() == Drive::ext4) {
            volume = std::make_unique<Ext4Volume>();
        } else {
            volume = std::make_unique<ExfatStick>();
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
        if (!waitUntil([&] { return !loopHolds(volume->image()); }, std::chrono::seconds(20))) {
            return false;
        }
        const QStringList type = GetParam() == Drive::ext4 ? QStringList{"-t", "ext4"} : QStringList{"-t", "exfat-fuse"};
        return runToEnd(mounted_image::find("mount"), type + QStringList{"-o", "loop", volume->image(), volume->path()});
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
    // Big enough that a copy takes more than one block.
    QList<FileInfoPtr> files;
    for (int i = 1; i <= 4; ++i) {
        files.append(scanned(QString("src/file%1.bin").arg(i), QByteArray(2 * 1024 * 1024 + i, char('a' + i)), true));
    }
    const QString sources = folderAt("src");
    // Held once the first block of the second file's copy is on the drive.
    auto gate = std::make_unique<RemovalStepGate>(pathsIn(sources), QList<int>{2}, QList<FileStep>{FileStep::copyData});
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    state.removeQueue = &queue;
    queue.addOperation(std::make_shared<RemoveOperation>(group(files), QFile::encodeName(dest), state));
    ASSERT_TRUE(waitUntil([&] { return gate->holding(); }));

    ASSERT_EQ(::umount2(QFile::encodeName(volume->path()).constData(), MNT_DETACH), 0);
    gate->open();
    queue.waitUntilAllOperationsAreFinished();
    state.removeQueue = nullptr;
    gate.reset();

    EXPECT_TRUE(files[0]->deleted());
    EXPECT_FALSE(exists(files[0]));
    EXPECT_EQ(state.failedRemoveCount.load(), 3);
    const QString gone = QString("\u201C%1\u201D is no longer there: the disk that held it may have been removed.").arg(dest);
    for (int i = 1; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(files[i]->deleted());
        EXPECT_TRUE(exists(files[i]));
        ASSERT_TRUE(files[i]->removeError().has_value());
        EXPECT_EQ(files[i]->removeError()->localizedDescription(), gone);
    }

    ASSERT_TRUE(plugBackIn());
    EXPECT_EQ(names(dest), QStringList{"file1.bin"});
}

INSTANTIATE_TEST_SUITE_P(Ext4OrExfat, RemovalToAPulledDriveTest, ::testing::Values(Drive::ext4, Drive::exfat),
                         [](const ::testing::TestParamInfo<Drive>& info) {
                             return std::string(info.param == Drive::ext4 ? "Ext4" : "Exfat");
                         });

}  // namespace
