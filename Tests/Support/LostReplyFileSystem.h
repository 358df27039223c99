#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "FuseServer.h"

// A small FUSE file system served by this process that shows a folder's
// files at another folder, as a network-like daemon does, and can lose the
// reply to a removal or a rename: the call is done, and EIO answers it, as
// when a server's answer never arrived. The kernel keeps what it was told
// of names and attributes for ten minutes. It can also refuse renames that
// must not replace (as file systems without them do), and fail removals
// without doing them. Mounting needs /dev/fuse open to this user; mounted() says
// whether it worked.
class LostReplyFileSystem {
public:
    enum class Lost { none, unlink, rename };

    LostReplyFileSystem(const QString& folder, const QString& mountPoint);
    ~LostReplyFileSystem();
    LostReplyFileSystem(const LostReplyFileSystem&) = delete;
    LostReplyFileSystem& operator=(const LostReplyFileSystem&) = delete;

    bool mounted() const { return server_->mounted(); }
    // The calls whose reply is lost from now on.
    void loseReplyTo(Lost lost);
    // Renames that must not replace are refused (EINVAL).
    void refuseNoReplace(bool refuse);
    // Removals of the item at `path` (inside the mount, "/name") fail with
    // `code`, and are not done.
    void failRemovalsOf(const QByteArray& path, int code);
    // Renames onto `path` (inside the mount) fail with `code`, not done.
    void failRenamesTo(const QByteArray& path, int code);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<FuseServer> server_;
};
