#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "FuseServer.h"

// A small FUSE file system served by this process that shows a folder's
// files at another folder, by path, as many small daemons do: it has no
// open of its own, so libfuse answers every open itself, and the kernel
// keeps what it was told for ten minutes. Its reads open the file at the
// path each time, or, holding files, keep the file first read open and
// read it by that handle from then on (as a daemon that holds a handle per
// inode does). Mounting needs /dev/fuse open to this user; mounted() says whether
// it worked.
//
// Given `loopName`, it serves a damaged disk's folder that leads back to the
// top: the top folder (and so each folder it shows again), or its folder
// "sub" for a `loopName` "sub/back", has one more folder of that name,
// which shows the top folder once more. As the daemon
// numbers each path it is asked for anew (libfuse does without use_ino), so
// every level gets inode numbers of its own. (The loop ends 40 levels down,
// so that a walk that does not tell it still ends.)
//
// Keeping pages, it opens files itself and tells the kernel to keep what it
// read of them (as sshfs -o kernel_cache does): a file rewritten behind it
// with its size and time kept reads as before until those pages go. Its
// files can then be deleted through it.
// `options` are more mount options, such as the name and kind the mount
// table shows ("fsname=me@host:photos", "subtype=sshfs").
class PassThroughFileSystem {
public:
    PassThroughFileSystem(const QString& folder, const QString& mountPoint, bool holdsFiles,
                          const QString& loopName = {});
    struct KeepingPages {};
    PassThroughFileSystem(const QString& folder, const QString& mountPoint, KeepingPages, const QStringList& options);
    ~PassThroughFileSystem();
    PassThroughFileSystem(const PassThroughFileSystem&) = delete;
    PassThroughFileSystem& operator=(const PassThroughFileSystem&) = delete;

    bool mounted() const { return server_->mounted(); }
    // Whether its folders can be listed (they can, until this says not).
    void setListing(bool listing);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<FuseServer> server_;
};
