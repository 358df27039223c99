// Removals on btrfs: a file of a read-only snapshot that cannot be deleted
// says so.
#include "RemoveDuplicateFilesFixture.h"

#include "BtrfsVolume.h"

namespace {

class BtrfsRemovalTest : public RemoveDuplicateFilesTest {};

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

}  // namespace
