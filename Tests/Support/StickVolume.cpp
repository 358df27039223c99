#include "StickVolume.h"

// The loop device is given back when the daemon lets the disk go.
ExfatStick::ExfatStick()
    : MountedImage(QStringLiteral("/dev/fuse"), QStringLiteral("mkfs.exfat"), {}, QStringLiteral("mount"),
                   {"-t", "exfat-fuse", "-o", "loop"})
{
}

FatStick::FatStick()
    : MountedImage(QStringLiteral("/dev/fuse"), QStringLiteral("mkfs.fat"), {}, QStringLiteral("fusefat"),
                   {"-o", "rw+"})
{
}
