// Which disks keep a change time of each file's own: FAT, exFAT and msdos
// do not, in the kernel or over FUSE, so only a file's content tells a
// rewrite there.
#include "Foundation/FileManager.h"
#include "Foundation/ResourceValues.h"

#include "SpawnedProcess.h"
#include "StickVolume.h"
#include "TestSupport.h"
#include "WindowsNamesVolume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Run as a child by the tests, never on its own, as a user who may not
// read the disk: writes to TWINSWEEP_VERDICT whether the file at
// TWINSWEEP_STICK_FILE keeps a change time of its own, or "disk readable"
// when its disk at TWINSWEEP_STICK_DISK (a block device) can be read after all.
TEST(ChangeTimesChild, Tells)
{
    const QByteArray verdict = qgetenv("TWINSWEEP_VERDICT");
    if (verdict.isEmpty()) {
        GTEST_SKIP() << "run by the change-time tests only";
    }
    struct stat st {};
    const QByteArray diskPath = qgetenv("TWINSWEEP_STICK_DISK");
    const int disk = ::stat(diskPath.constData(), &st) == 0 && S_ISBLK(st.st_mode)
                         ? ::open(diskPath.constData(), O_RDONLY | O_CLOEXEC)
                         : -1;
    if (disk >= 0) {
        ::close(disk);
        ASSERT_TRUE(writeFileBytes(verdict, "disk readable"));
        return;
    }
    ASSERT_TRUE(writeFileBytes(verdict, FileManager::keepsOwnChangeTimes(qgetenv("TWINSWEEP_STICK_FILE")) ? "keeps" : "keeps none"));
}

// An NTFS drive through ntfs-3g, open to every user as a desktop mounts it.
class NtfsDrive : public MountedImage {
public:
    NtfsDrive()
        : MountedImage(QStringLiteral("/dev/fuse"), QStringLiteral("mkntfs"), {"-F", "-Q", "-q"}, QStringLiteral("ntfs-3g"),
                       {"-o", "allow_other"})
    {
    }
};

// A user may not read the disk of a stick (it belongs to root and the disk
// group), and exfat-fuse and ntfs-3g both show as a bare fuseblk (ntfs-3g
// of an image as a bare fuse): their daemons' names tell them apart.
TEST(ChangeTimesTest, ADiskThatCannotBeReadIsToldByItsDaemon)
{
    const QString setpriv = mounted_image::find("setpriv");
    if (setpriv.isEmpty() || ::geteuid() != 0) {
        GTEST_SKIP() << "another user's view needs root and setpriv";
    }
    // What the file system of `volume` tells a user who cannot read its disk.
    const auto toldToAUser = [&](const MountedImage& volume) -> QByteArray {
        const QByteArray file = QFile::encodeName(volume.path() + "/f");
        EXPECT_TRUE(writeFileBytes(file, "x"));
        // The way to the volume is open to everyone, as /media is.
        const QString holder = QFileInfo(volume.path()).path();
        EXPECT_TRUE(QFile::setPermissions(holder, QFile::permissions(holder) | QFileDevice::ExeOther));
        struct stat st {};
        const auto mounts = MountTable::read();
        const MountEntry* entry = ::stat(file.constData(), &st) == 0 ? mounts->entryForDevice(st.st_dev) : nullptr;
        if (!entry || (entry->fileSystemType != "fuseblk" && entry->fileSystemType != "fuse")) {
            ADD_FAILURE() << "not mounted under a type that does not name it";
            return {};
        }
        QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/twinsweep-verdict-XXXXXX"));
        EXPECT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
        const QString verdict = shared.path() + "/verdict";
        // A copy of this program that user may start, wherever the build lies.
        const QStringList program = reachableCopies({QCoreApplication::applicationFilePath()}, shared.path() + "/build");
        EXPECT_FALSE(program.isEmpty());
        SpawnedProcess child(setpriv,
                             {"--reuid=65534", "--regid=65534", "--clear-groups",
                              program.value(0), "--gtest_filter=ChangeTimesChild.Tells"},
                             {"TWINSWEEP_VERDICT=" + verdict, "TWINSWEEP_STICK_FILE=" + QFile::decodeName(file),
                              "TWINSWEEP_STICK_DISK=" + QFile::decodeName(entry->source), "TMPDIR=" + shared.path(),
                              "TSAN_OPTIONS=suppressions=" + shared.path() + "/build/tsan.supp second_deadlock_stack=1",
                              "LSAN_OPTIONS=suppressions=" + shared.path() + "/build/lsan.supp"});
        EXPECT_TRUE(child.pid() > 0 && child.waitForFinished());
        QFile told(verdict);
        return told.open(QIODevice::ReadOnly) ? told.readAll() : QByteArray("not run");
    };
    StickVolume stick(StickVolume::Kind::exfat);
    NtfsDrive drive;
    if (!stick.mounted() || !drive.mounted()) {
        GTEST_SKIP() << (stick.mounted() ? drive.why() : stick.why()).toStdString();
    }
    const QByteArray exfat = toldToAUser(stick);
    const QByteArray ntfs = toldToAUser(drive);
    if (exfat == "not run" || exfat == "disk readable") {
        GTEST_SKIP() << "the test program cannot run as a user who may not read the disk here";
    }
    EXPECT_EQ(exfat, "keeps none");
    EXPECT_EQ(ntfs, "keeps");
}

}  // namespace
