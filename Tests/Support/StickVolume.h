#pragma once

#include "MountedImage.h"

// The disks people plug in, as small images: exFAT through exfat-fuse on a
// loop device (a fuseblk mount) and FAT through fusefat. Both fold the case
// of names and refuse ':' and the other characters Windows refuses. Need
// root, /dev/fuse and loop devices; mounted() says whether it worked, and
// why() why not.
class ExfatStick : public MountedImage {
public:
    ExfatStick();
};

class FatStick : public MountedImage {
public:
    FatStick();
};
