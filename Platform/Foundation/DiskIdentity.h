#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include "FileManager.h"

struct stat;

// What a file's identity is on the disk that holds it, when its content
// must be read before a removal counts on it, and where that content is
// read. The scans (the walk's table, the similar-image search), the three
// removals (duplicates, large files, similar images) and the file
// operations' identity checks all ask here, so that a new kind of disk or
// mount is one change in this file.
class DiskIdentity {
public:
    // What the disk that holds a file keeps of it. What cannot be told
    // counts as kept nowhere: the file is then read rather than trusted.
    struct Disk {
        // A FUSE daemon (but that of a disk, fuseblk, whose device is the
        // disk's) or a network server serves it, or a layer of an overlay
        // stacked on one: it may answer for a file from what it knew, and
        // lose a reply.
        bool indirect = true;
        // Every write moves a status-change time of the file's own, which
        // no user tool can set back. Not on FAT and exFAT (in the kernel or
        // over FUSE), which keep only a modification time: a file rewritten
        // there with its time put back looks untouched.
        bool ownChangeTimes = false;
        // The device and inode numbers name a file for as long as it lives.
        // Not on FAT and exFAT, whose drivers invent them and give a file
        // another when its cached inode is dropped (memory pressure, a cache
        // drop) or the disk is mounted again, nor through a FUSE daemon that
        // numbers files as it meets them (sshfs, rclone, fusefat).
        bool ownNumbers = false;
        // A hole in a file costs no room there. FAT and exFAT store a file's
        // whole length, holes as zeros, in whole clusters.
        bool keepsHoles = false;

        // Whether only the content tells a file rewritten there: its
        // identity does not prove it.
        bool readsContent() const { return indirect || !ownChangeTimes || !ownNumbers; }
    };

    // The disk of the item at `path` (not followed), which a scan saw on
    // `device`.
    static Disk of(const QByteArray& path, dev_t device);
    // Disk::indirect of the disk of the item at `path` alone, told at less
    // cost than the rest.
    static bool servesIndirectly(const QByteArray& path, dev_t device);
    // The disk of the folder at `folder`, reached as a destination is (its
    // links followed).
    static Disk ofFolder(const QByteArray& folder);
    // Whether the content of the file at `path` must be read before a
    // removal counts on it: Disk::readsContent().
    static bool readsContent(const QByteArray& path, dev_t device);

    // Whether `st`, the item found now at `path` (not followed), is the
    // item `expected`. Where its disk keeps its own numbers: the same
    // device and inode, and for a regular file the same size and times
    // (ItemIdentity::matches). Where it does not, the numbers tell nothing
    // (another one after a cache drop, another device after a remount):
    // its kind at that path, and a regular file's size and modification
    // time, are its identity, and its content (read where readsContent()
    // holds) the rest.
    static bool isItem(const ItemIdentity& expected, const struct stat& st, const QByteArray& path);

    // Where a file's content is read for a check: on a mount of this
    // machine resolved to the local file it shows (sshfs, rclone), that
    // file, past whatever its daemon keeps (rclone's cache answers with the
    // bytes read at the scan while the size and time hold); elsewhere
    // `path` itself.
    static QByteArray contentPathOf(const QByteArray& path);

    // How a content read goes: `read` is told of each chunk read (its byte
    // count), and the read gives up between chunks once `stop` reads true.
    struct ContentRead {
        std::function<void(int64_t bytes)> read;
        const std::atomic<bool>* stop = nullptr;
    };
    // What the content of the regular file at `path` is now: its MD5
    // digest (lower-case hex; "0" for an empty file), read where
    // contentPathOf() says, past the page cache, now: every check reads
    // anew, as another program may have written since the last. Empty when
    // it cannot be read whole, or when the read was stopped. Where the file
    // lies on a mount of this machine whose daemon may hold writes not sent
    // yet (rclone's cache modes), a file rewritten through the mount holds
    // its new bytes only there: it is read through the mount as well, and
    // `unsent` tells that the mount shows other bytes (or none).
    struct Content {
        QString digest;
        bool unsent = false;
    };
    static Content contentOf(const QByteArray& path, const ContentRead& how);
    static Content contentOf(const QByteArray& path) { return contentOf(path, ContentRead()); }
};
