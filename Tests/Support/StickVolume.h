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
