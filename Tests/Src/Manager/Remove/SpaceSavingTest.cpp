// The space a removal reports as saved is what the disk got back: allocated
// blocks, not lengths, and nothing for a move within one file system.
#include "RemoveDuplicateFilesFixture.h"

#include "Ext4Volume.h"
#include "StickVolume.h"

#include <sys/statvfs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t allocated(const FileInfoPtr& file)
{
    return allocatedBytes(file->path());
}

class SpaceSavingTest : public RemoveDuplicateFilesTest {
protected:
    // Two copies of `bytes` under `folder`; the second one is chosen.
    std::pair<FileInfoPtr, FileInfoPtr> copies(const QString& folder, const QByteArray& bytes)
    {
        const QString& dir = folder;
        QDir().mkpath(dir);
        for (const char* name : {"/kept.bin", "/chosen.bin"}) {
            EXPECT_TRUE(writeFileBytes(QFile::encodeName(dir + name), bytes));
        }
        auto kept = recorded(QFile::encodeName(dir + "/kept.bin"), false);
        auto chosen = recorded(QFile::encodeName(dir + "/chosen.bin"), true);
        file({group({kept, chosen})});
        return {kept, chosen};
    }
};

// An 8 GiB file holding 4 KiB frees what it holds, not its length.
TEST_F(SpaceSavingTest, ASparseFileFreesItsBlocks)
{
    const QString dir = folderAt("sparse");
    const QByteArray data(4096, 'x');
    QList<FileInfoPtr> files;
    for (const char* name : {"/kept.img", "/chosen.img"}) {
        const QByteArray path = QFile::encodeName(dir + name);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ASSERT_EQ(::ftruncate(fd, off_t(8) << 30), 0);
        ::close(fd);
        files.append(recorded(path, files.size() == 1));
    }
    file({group(files)});
    const uint64_t blocks = allocated(files[1]);
    ASSERT_LT(blocks, uint64_t(1) << 20);

    removeAndWait(RemoveType::forever_());

    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_EQ(engine().succeedRemoveSize(), blocks);
}

// A move into a folder on the same file system frees nothing; one onto
// another file system frees the file's blocks.
TEST_F(SpaceSavingTest, AMoveFreesOnlyWhenItLeavesTheFileSystem)
{
    const auto [kept, chosen] = copies(folderAt("same"), QByteArray(852 * 1024, 's'));
    removeAndWait(RemoveType::folder(QFile::encodeName(folderAt("chosen-folder"))));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_FALSE(exists(chosen));
    EXPECT_EQ(engine().succeedRemoveSize(), 0u);

    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    engine().updateResults([](ScanManager::Results& r) { r = ScanManager::Results(); });
    const auto [otherKept, otherChosen] = copies(folderAt("other"), QByteArray(100 * 1024, 'o'));
    const uint64_t blocks = allocated(otherChosen);
    ASSERT_GE(blocks, uint64_t(100 * 1024));
    engine().removeDuplicateFiles(RemoveType::folder(QFile::encodeName(volume.path())));
    ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") == 2; }));
    EXPECT_FALSE(exists(otherChosen));
    EXPECT_EQ(engine().succeedRemoveSize(), blocks);
}

// A file on an exFAT or FAT stick takes whole clusters of its length,
// whatever blocks its daemon reports (fusefat counts 512-byte blocks): what
// a removal reports as saved is what the disk's free space grows by.
class StickSpaceSavingTest : public SpaceSavingTest, public ::testing::WithParamInterface<StickVolume::Kind> {};

TEST_P(StickSpaceSavingTest, AFileOnAStickFreesItsClusters)
{
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const auto freeBytes = [&] {
        struct statvfs vfs {};
        EXPECT_EQ(::statvfs(QFile::encodeName(stick.path()).constData(), &vfs), 0);
        return uint64_t(vfs.f_bfree) * vfs.f_frsize;
    };
    copies(stick.path() + "/d", QByteArray(5000, 'c'));
    const uint64_t before = freeBytes();

    removeAndWait(RemoveType::forever_());

    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_EQ(engine().succeedRemoveSize(), freeBytes() - before);
}

INSTANTIATE_TEST_SUITE_P(EachStick, StickSpaceSavingTest,
                         ::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                         [](const auto& info) { return std::string(StickVolume::name(info.param)); });

}  // namespace
