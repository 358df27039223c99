#include "StickVolume.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The kernel's caches are the machine's, not the test's: a drop renumbers
// the files of every stick mounted at that moment, also those of tests
// running beside this one, which then see their files change under them.
// Every stick holds this lock shared while it lives; a drop takes it alone,
// once no other test's stick is mounted.
int cachesLock()
{
    static const int fd = ::open("/tmp/.twinsweep-test-inode-caches.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd;
}

void lockCaches(int how)
{
    const int fd = cachesLock();
    while (fd >= 0 && ::flock(fd, how) != 0 && errno == EINTR) {
    }
}

// Run by sh with the image as $0 and the mount point as $1. The loop device
// is let go at once: busy, it is only marked, and goes when the daemon
// holding it ends with the mount.
QString mountScript(StickVolume::Kind kind)
{
    const QString daemon = kind == StickVolume::Kind::exfat ? QStringLiteral("mount.exfat-fuse \"$dev\" \"$1\"")
                                                            : QStringLiteral("fusefat -o rw+ \"$dev\" \"$1\"");
    return QStringLiteral("PATH=/usr/sbin:/sbin:$PATH; dev=$(losetup -f --show \"$0\") || exit 1; "
                          "%1 >/dev/null 2>&1; rc=$?; "
                          "losetup -d \"$dev\"; exit $rc")
        .arg(daemon);
}

}  // namespace

pid_t StickVolume::daemonPid() const
{
    const QByteArray mountPoint = QFile::encodeName(path());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> words = cmdline.readAll().split('\0');
        const QByteArray program = QFileInfo(QFile::decodeName(words.value(0))).fileName().toLatin1();
        if ((program.contains("exfat") || program.contains("fusefat")) && words.contains(mountPoint)) {
            return pid;
        }
    }
    return 0;
}

bool StickVolume::mountAgain()
{
    const pid_t daemon = daemonPid();
    if (!unmount()) {
        return false;
    }
    // A daemon unmounted may still be writing what it held to the disk.
    if (daemon > 0 && !waitUntil([&] { return daemonPid() != daemon; }, std::chrono::seconds(30))) {
        return false;
    }
    return remount();
}

StickVolume::StickVolume(Kind kind)
    : MountedImage(QStringLiteral("/dev/fuse"), kind == Kind::exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat"),
                   {}, QStringLiteral("sh"), {QStringLiteral("-c"), mountScript(kind)})
{
    lockCaches(LOCK_SH);
}

bool dropCachedInodes(QString* why)
{
    // Written to disk first: only clean entries can be dropped.
    ::sync();
    const int fd = ::geteuid() == 0 ? ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        lockCaches(LOCK_EX);
    }
    const bool dropped = fd >= 0 && ::write(fd, "2\n", 2) == 2;
    const int code = errno;
    if (fd >= 0) {
        ::close(fd);
        lockCaches(LOCK_SH);
    }
    if (!dropped && why) {
        *why = ::geteuid() != 0 ? QStringLiteral("dropping the kernel's caches needs root")
                                : QStringLiteral("the kernel's caches cannot be dropped here: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(code)));
    }
    return dropped;
}

const char* renumberingName(Renumbering how)
{
    switch (how) {
    case Renumbering::none:
        return "AsScanned";
    case Renumbering::cachesDropped:
        return "CachesDropped";
    case Renumbering::mountedAgain:
        return "MountedAgain";
    }
    return "";
}

bool renumber(StickVolume& stick, Renumbering how, QString* why)
{
    switch (how) {
    case Renumbering::none:
        return true;
    case Renumbering::cachesDropped:
        return dropCachedInodes(why);
    case Renumbering::mountedAgain:
        break;
    }
    if (!stick.mountAgain()) {
        if (why) {
            *why = stick.why();
        }
        return false;
    }
    // Its driver numbers files as it meets them, from the start again:
    // files made first take the numbers a scan gave.
    const QString made = stick.path() + QStringLiteral("/.renumbered");
    QDir().mkpath(made);
    for (int i = 0; i < 32; ++i) {
        QFile file(made + QLatin1Char('/') + QString::number(i));
        if (!file.open(QIODevice::WriteOnly)) {
            if (why) {
                *why = QStringLiteral("the stick mounted again takes no new file");
            }
            return false;
        }
    }
    return true;
}
