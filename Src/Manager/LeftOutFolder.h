#pragma once

#include <cerrno>

#include <QByteArray>

#include "Foundation/FolderLoop.h"

// A folder a scan did not walk, and why: one the user chose, or one the walk
// met below it and could not open or list.
struct LeftOutFolder {
    enum class Reason {
        otherUsersHome,  // another user's home folder, or inside one
        systemFolder,    // a system folder, or a pseudo file system
        whiteListed,     // in the white list of the scan
        cannotOpen,      // a chosen folder: gone, not a folder, or not readable
        trash,           // a Trash folder, or inside one
        unreadable,      // met below a chosen folder: its owner lets nobody else read it
        vanished,        // met below a chosen folder: deleted or moved while the walk went
        cannotList,      // met below a chosen folder: the system failed to list it (`error`)
        viewOfScanned,   // a FUSE or network mount showing a folder that is scanned as well
        seemsToLoop,     // met below a chosen folder: it leads back into itself (a damaged disk)
    };
    QByteArray path;  // absolute and normalised
    Reason reason;
    int error = 0;  // the errno value of a folder that could not be listed
    bool operator==(const LeftOutFolder&) const = default;

    // The reason an open or a listing that failed with `code` gives; -1
    // stands for a folder found to be another one than the walk had seen,
    // FolderLoop::leftOutCode for one that seems to loop.
    static Reason reasonOf(int code)
    {
        switch (code) {
        case FolderLoop::leftOutCode:
            return Reason::seemsToLoop;
        case EACCES:
        case EPERM:
            return Reason::unreadable;
        case -1:
        case ENOENT:
        case ENOTDIR:  // a file took its place
        case ELOOP:    // a link took its place
            return Reason::vanished;
        default:
            return Reason::cannotList;
        }
    }
};

// A file the walk listed that could not be opened or read when its turn
// came (its folder locked meanwhile, say), and the errno value of why: a
// group it may have belonged to is not known to be complete. A picture the
// similar-image search could not decode says why instead.
struct UnreadFile {
    enum class Cause {
        error,        // opening or reading it failed with `error`
        tooLarge,     // a picture too large to read within the memory its decode may take
        tookTooLong,  // a picture whose decode asked for more work than any picture takes
        undecodable,  // a picture its decoders cannot read (damaged, or not what it is named)
    };
    QByteArray path;  // absolute
    int error = 0;
    Cause cause = Cause::error;
    bool operator==(const UnreadFile&) const = default;
};
