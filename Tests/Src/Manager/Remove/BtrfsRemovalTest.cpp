// Removals on btrfs: a file of a read-only snapshot that cannot be deleted
// says so, and the space a removal reports as saved on a compressed disk is
// what the disk gets back, not the length its compressed extents stand for.
#include "RemoveDuplicateFilesFixture.h"

#include "Manager/FreedSpace.h"

#include "BtrfsVolume.h"

#include <sys/statvfs.h>

namespace {

class BtrfsRemovalTest : public RemoveDuplicateFilesTest {
protected:
    void TearDown() override
    {
        FreedSpace::setTreeSearchAllowedForTesting(true);
        RemoveDuplicateFilesTest::TearDown();
    }
};

// `size` bytes of text that compresses well, but not to nothing.
QByteArray compressibleText(int size)
{
    QByteArray text;
    text.reserve(size + 64);
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + QByteArray::number(line).rightJustified(8, '0') + " of a text that compresses well\n";
    }
    text.truncate(size);
    return text;
}

uint64_t freeBytes(const QString& path)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 ? uint64_t(fs.f_bfree) * fs.f_frsize : 0;
}

// A duplicate deleted for good that lies in a read-only snapshot stays, and
// its reason says that it could not be deleted, not that it could not be
// moved: whether the copy kept is in the live subvolume (another device,
// which the check looks at with the file set aside) or beside it.
TEST_F(BtrfsRemovalTest, AFileOfAReadOnlySnapshotCouldNotBeDeleted)
{
    BtrfsVolume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString live = volume.createSubvolume("home");
    ASSERT_FALSE(live.isEmpty());
    for (const char* name : {"/a.jpg", "/b1.jpg", "/b2.jpg"}) {
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(live + name), "the same photo"));
    }
    const QString snapshot = volume.snapshotReadOnly(live, "home-monday");
    ASSERT_FALSE(snapshot.isEmpty());
    const FileInfoPtr keptLive = recorded(QFile::encodeName(live + "/a.jpg"), false);
    const FileInfoPtr chosenA = recorded(QFile::encodeName(snapshot + "/a.jpg"), true);
    const FileInfoPtr keptBeside = recorded(QFile::encodeName(snapshot + "/b1.jpg"), false);
    const FileInfoPtr chosenB = recorded(QFile::encodeName(snapshot + "/b2.jpg"), true);
    file({group({keptLive, chosenA}), group({keptBeside, chosenB})});

    removeAndWait(RemoveType::forever_());

    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    for (const FileInfoPtr& chosen : {chosenA, chosenB}) {
        const QString name = QFileInfo(QFile::decodeName(chosen->path())).fileName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(exists(chosen));
        ASSERT_TRUE(chosen->removeError().has_value());
        EXPECT_EQ(chosen->removeError()->code, EROFS);
        EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(),
                  QString("\u201C%1\u201D couldn\u2019t be deleted. (Read-only file system)").arg(name).toStdString());
    }
    EXPECT_TRUE(names(snapshot) == (QStringList{"a.jpg", "b1.jpg", "b2.jpg"})) << names(snapshot).join(',').toStdString();
}

class CompressedSpaceSavingTest : public BtrfsRemovalTest, public ::testing::WithParamInterface<bool> {
protected:
    bool privileged() const { return GetParam(); }
};

// An 8 MiB text on a disk that compresses it with zstd: its blocks stand for
// 8 MiB, but the disk holds (and gets back) a few hundred KiB. Space Saving
// says what the disk got back: exactly where the file system's own tree can
// be read, and an estimate between one block per extent and a little more
// than the disk got back where it cannot.
TEST_P(CompressedSpaceSavingTest, CountsWhatTheDiskGetsBack)
{
    BtrfsVolume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    FreedSpace::setTreeSearchAllowedForTesting(privileged());
    const int length = 8 * 1024 * 1024;
    const QByteArray text = compressibleText(length);
    const QByteArray keptPath = QFile::encodeName(folderAt("kept") + "/notes.txt");
    const QByteArray chosenPath = QFile::encodeName(volume.path() + "/notes.txt");
    ASSERT_TRUE(writeFileBytes(keptPath, text));
    ASSERT_TRUE(writeFileBytes(chosenPath, text));
    ASSERT_TRUE(volume.sync());
    // What the file system counts as the file's blocks: its full length.
    ASSERT_GE(allocatedBytes(chosenPath), uint64_t(length));
    const FileInfoPtr kept = recorded(keptPath, false);
    const FileInfoPtr chosen = recorded(chosenPath, true);
    file({group({kept, chosen})});
    const uint64_t freeBefore = freeBytes(volume.path());

    removeAndWait(RemoveType::forever_());

    ASSERT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_FALSE(exists(chosen));
    ASSERT_TRUE(volume.sync());
    const uint64_t gotBack = freeBytes(volume.path()) - freeBefore;
    const uint64_t saved = engine().succeedRemoveSize();
    // Compressed, the file held a small part of its length.
    ASSERT_LT(gotBack, uint64_t(length) / 8);
    const uint64_t extents = uint64_t(length) / (128 * 1024);  // btrfs compresses 128 KiB at a time
    if (privileged()) {
        // What the extents held, to the block; the disk also frees the
        // file's records (its checksums, its inode), a few blocks more.
        EXPECT_LE(saved, gotBack);
        EXPECT_GE(saved + 16 * 4096, gotBack) << saved << " saved, " << gotBack << " got back";
    } else {
        EXPECT_GE(saved, extents * 4096);
        EXPECT_LE(saved, gotBack + 128 * 1024) << saved << " saved, " << gotBack << " got back";
    }
}

INSTANTIATE_TEST_SUITE_P(ReadingTheTree, CompressedSpaceSavingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Allowed" : "Refused");
                         });

}  // namespace
