#pragma once

#include "MountedImage.h"

// A small volume like a USB stick's, in an image file on a loop device and
// mounted through FUSE as such sticks are here: exFAT by exfat-fuse (a
// fuseblk mount, whose device is the disk's) or FAT by fusefat. Neither
// keeps a status-change time of a file's own. The loop device goes with
// the mount. Needs root, /dev/fuse, /dev/loop-control and the tools;
// mounted() says whether it worked, and why() why not.
class StickVolume : public MountedImage {
public:
    enum class Kind { exfat, fat };
    explicit StickVolume(Kind kind);
    static const char* name(Kind kind) { return kind == Kind::exfat ? "Exfat" : "Fat"; }
    // The process id of the FUSE daemon that serves the stick, as a stick's
    // daemon that is killed or crashes; 0 when none is found.
    pid_t daemonPid() const;
    // Mounted again only once the daemon that served it has written all it
    // held and ended, as a stick pulled and plugged in again.
    bool mountAgain() override;
};

// The same sticks, named by their kind.
class ExfatStick : public StickVolume {
public:
    ExfatStick() : StickVolume(Kind::exfat) {}
};

class FatStick : public StickVolume {
public:
    FatStick() : StickVolume(Kind::fat) {}
};

// Drops the kernel's cached inodes and folder entries, as memory pressure
// does (echo 2 > /proc/sys/vm/drop_caches): a FAT or exFAT driver numbers
// its files anew when they are next looked up. Needs root; false, with the
// reason in `why`, where it cannot be done.
bool dropCachedInodes(QString* why);

// How a stick's driver came to number its files anew between a scan and
// a removal.
enum class Renumbering { none, cachesDropped, mountedAgain };
const char* renumberingName(Renumbering how);

// Makes the driver of `stick` number its files anew, as `how` says. Once
// mounted again, files made in its hidden folder ".renumbered" take the
// numbers a scan gave the first ones it met. False, with the reason in
// `why`, where it cannot be done.
bool renumber(StickVolume& stick, Renumbering how, QString* why);
