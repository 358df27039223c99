#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>

struct MountEntry;
class MountTable;

// What a FUSE or network mount shows, as far as its mount table entry
// tells: a folder of this very machine (sshfs or rclone over ssh to a
// loopback or other address of its own, "localhost" or its name; an rclone local
// path, or a remote whose configuration points at one of these; NFS of this
// machine; bindfs and mergerfs of local folders), or other storage (a NAS,
// a cloud remote). This machine reached in a way its addresses do not tell
// (a forwarded port, a container) passes for another.
struct MountOrigin {
    enum class Kind {
        other,         // not such a mount, or one of other storage
        local,         // shows the local folders in `folders`
        unresolved,    // shows something of this machine, but not which folder
    };
    Kind kind = Kind::other;
    // The local folders it shows: one, or a union's branches.
    QList<QByteArray> folders;
    // Whether the mount shows its folder under the same names (not a union
    // of branches, nor content stored otherwise): a path below its mount
    // point is that path below the folder.
    bool sameNames = false;

    static MountOrigin of(const MountEntry& entry);

    // The local path the item at `path` (below a mount of this machine)
    // shows: nothing when it is on no such mount (or on a union, whose
    // path does not tell its branch); an empty path when it is on one that
    // cannot be resolved.
    static std::optional<QByteArray> localPathOf(const QByteArray& path);

    // The mount points, as the table spells them, of the FUSE and network
    // mounts within `roots` that show a local folder lying within `roots`
    // too (bindfs, a mergerfs branch, sshfs or rclone of this machine): a
    // scan of `roots` walked through them would meet each file twice.
    // `roots` should hold the real paths of the folders as well.
    static QList<QByteArray> viewsOfScannedFolders(const MountTable& mounts, const QList<QByteArray>& roots);

    // Whether `host` names this machine: a loopback address, the
    // unspecified one (0.0.0.0, ::, also as an IPv4-mapped address), an
    // address of one of its interfaces, "localhost", or its own name.
    static bool isThisMachine(const QByteArray& host);

    // The command line of a daemon of this machine whose program name (its
    // first word's last part) `isDaemon` accepts and that was given
    // `mountPoint` (as the table spells it); empty when there is none.
    static QList<QByteArray> daemonCommandLine(const QByteArray& mountPoint,
                                               const std::function<bool(const QByteArray& program)>& isDaemon);
};
