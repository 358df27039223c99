// Which disks keep a change time of each file's own: FAT, exFAT and msdos
// do not, in the kernel or over FUSE, so only a file's content tells a
// rewrite there.
#include "Foundation/FileManager.h"

#include "StickVolume.h"
#include "TestSupport.h"
#include "WindowsNamesVolume.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(ChangeTimesTest, MountTypesTellTheFatFamily)
{
    for (const char* type : {"vfat", "msdos", "exfat", "fuse.exfat", "fuse.fusefat", "fuseblk.exfat", "VFAT"}) {
        EXPECT_EQ(FileManager::keepsOwnChangeTimesByType(type), std::optional<bool>(false)) << type;
    }
    for (const char* type : {"ext4", "btrfs", "ntfs3", "fuse.sshfs", "fuse.rclone", "fuse.bindfs", "tmpfs"}) {
        EXPECT_EQ(FileManager::keepsOwnChangeTimesByType(type), std::optional<bool>(true)) << type;
    }
    // A FUSE disk does not name its file system in the mount table.
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByType("fuseblk"), std::nullopt);
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByType("fuse"), std::nullopt);
}

// The first sector of images the formatting tools make, and of none.
TEST(ChangeTimesTest, BootSectorsTellTheFatFamily)
{
    const auto firstSector = [](const QString& format, const QStringList& arguments, int megabytes) {
        QTemporaryDir dir;
        const QString image = dir.path() + "/disk.img";
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20)) {
            return QByteArray();
        }
        file.close();
        const QString tool = mounted_image::find(format);
        if (tool.isEmpty() || !runToEnd(tool, arguments + QStringList{image}) || !file.open(QIODevice::ReadOnly)) {
            return QByteArray();
        }
        return file.read(512);
    };
    const QByteArray exfat = firstSector("mkfs.exfat", {}, 16);
    const QByteArray fat16 = firstSector("mkfs.vfat", {"-F", "16"}, 16);
    const QByteArray fat32 = firstSector("mkfs.vfat", {"-F", "32"}, 40);
    const QByteArray ntfs = firstSector("mkntfs", {"-F", "-Q", "-q"}, 16);
    if (exfat.isEmpty() || fat16.isEmpty() || fat32.isEmpty() || ntfs.isEmpty()) {
        GTEST_SKIP() << "the formatting tools are not installed";
    }
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(exfat), std::optional<bool>(false));
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(fat16), std::optional<bool>(false));
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(fat32), std::optional<bool>(false));
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(ntfs), std::optional<bool>(true));
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(QByteArray(512, '\0')), std::nullopt);
    EXPECT_EQ(FileManager::keepsOwnChangeTimesByBootSector(exfat.left(40)), std::nullopt);
}

// Sticks mounted as they are here (exfat-fuse shows as a bare fuseblk),
// an NTFS drive through ntfs-3g, also a bare fuseblk, and this disk.
TEST(ChangeTimesTest, MountedDisksAreToldApart)
{
    QTemporaryDir here;
    const QByteArray local = QFile::encodeName(here.path() + "/f");
    ASSERT_TRUE(writeFileBytes(local, "x"));
    EXPECT_TRUE(FileManager::keepsOwnChangeTimes(local));

    for (const StickVolume::Kind kind : {StickVolume::Kind::exfat, StickVolume::Kind::fat}) {
        SCOPED_TRACE(StickVolume::name(kind));
        StickVolume stick(kind);
        if (!stick.mounted()) {
            GTEST_SKIP() << stick.why().toStdString();
        }
        const QByteArray file = QFile::encodeName(stick.path() + "/f");
        ASSERT_TRUE(writeFileBytes(file, "x"));
        EXPECT_FALSE(FileManager::keepsOwnChangeTimes(file));
        EXPECT_FALSE(FileManager::keepsOwnChangeTimes(QFile::encodeName(stick.path())));
    }
    WindowsNamesVolume ntfs;
    if (!ntfs.mounted()) {
        GTEST_SKIP() << ntfs.why().toStdString();
    }
    const QByteArray file = QFile::encodeName(ntfs.path() + "/f");
    ASSERT_TRUE(writeFileBytes(file, "x"));
    EXPECT_TRUE(FileManager::keepsOwnChangeTimes(file));
}

}  // namespace
