#include "StickVolume.h"

namespace {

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

StickVolume::StickVolume(Kind kind)
    : MountedImage(QStringLiteral("/dev/fuse"), kind == Kind::exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat"),
                   {}, QStringLiteral("sh"), {QStringLiteral("-c"), mountScript(kind)})
{
}
