#pragma once

#include "MountedImage.h"

// A small btrfs file system mounted through a loop device, compressing what
// is written to it with zstd (as some distributions set up by default):
// subvolumes, read-only snapshots and compressed extents for a test. Needs
// root, loop devices and btrfs-progs. Its subvolumes and snapshots go with
// it when it unmounts.
class BtrfsVolume : public MountedImage {
public:
    // Mixed block groups: the only layout that fits the 16 MiB image.
    BtrfsVolume()
        : MountedImage(QStringLiteral("/dev/loop-control"), QStringLiteral("mkfs.btrfs"), {"-q", "-f", "-M"},
                       QStringLiteral("mount"), {"-t", "btrfs", "-o", "loop,compress=zstd"})
    {
    }

    // Makes the subvolume `name` at the volume's top; its path, or "" when
    // that failed.
    QString createSubvolume(const QString& name) const
    {
        const QString at = path() + QLatin1Char('/') + name;
        return btrfs({"subvolume", "create", at}) ? at : QString();
    }
    // A read-only snapshot of the subvolume `from` named `name` at the
    // volume's top; its path, or "" when that failed.
    QString snapshotReadOnly(const QString& from, const QString& name) const
    {
        const QString at = path() + QLatin1Char('/') + name;
        return btrfs({"subvolume", "snapshot", "-r", from, at}) ? at : QString();
    }
    // Puts everything written on disk and commits it, so that its extents
    // show as they lie and its free space as it is.
    bool sync() const { return btrfs({"filesystem", "sync", path()}); }

private:
    static bool btrfs(const QStringList& arguments)
    {
        const QString program = mounted_image::find(QStringLiteral("btrfs"));
        return !program.isEmpty() && runToEnd(program, arguments);
    }
};
