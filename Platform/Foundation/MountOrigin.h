#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>

struct MountEntry;
class MountTable;

// What a FUSE or network mount shows, as far as its mount table entry and
// its daemon's command line tell: a folder of this very machine (sshfs or
// rclone over ssh to a loopback or other address of its own, "localhost",
// its own name or a name the hosts file gives one of those; an rclone local
// path, or a remote whose configuration, in a file or in the daemon's
// environment, points at one of these; NFS of this machine; bindfs and
// mergerfs of local folders), or other storage (a NAS, a cloud remote). This
// machine reached in a way its addresses do not tell (a forwarded port, a
// container, a name only a name server knows) passes for another.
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
    // What its daemon was told (rclone's options; what cannot be read is
    // taken at its worst): whether the modification times it shows are the
    // local files' own (rclone --no-modtime shows its own), whether a write
    // made through it may wait in the daemon's cache before it reaches the
    // local file (rclone's cache modes), and whether the daemon may answer
    // a read from a copy of its own that no read through the mount gets
    // past (rclone's cache too).
    bool showsTimes = true;
    bool holdsWrites = false;
    bool ownCache = false;

    static MountOrigin of(const MountEntry& entry);

    // The local path the item at `path` (below a mount of this machine)
    // shows: nothing when it is on no such mount (or on a union, whose
    // path does not tell its branch); an empty path when it is on one that
    // cannot be resolved.
    // A link on the way is followed, as a mount that follows links (sshfs
    // -o follow_symlinks, rclone's sftp) shows what it leads to.
    static std::optional<QByteArray> localPathOf(const QByteArray& path);
    // The same, with the origin of the mount it lies on.
    static std::optional<QByteArray> localPathOf(const QByteArray& path, MountOrigin& origin);

    // The mount points, as the table spells them, of the FUSE and network
    // mounts within `roots` that show a local folder lying within `roots`
    // too, or holding one of them (bindfs, a mergerfs branch, sshfs or
    // rclone of this machine): a scan of `roots` walked through them would
    // meet each file twice.
    // `roots` should hold the real paths of the folders as well.
    static QList<QByteArray> viewsOfScannedFolders(const MountTable& mounts, const QList<QByteArray>& roots);

    // Whether `host` names this machine: a loopback address, the
    // unspecified one (0.0.0.0, ::, also as an IPv4-mapped address), an
    // address of one of its interfaces, "localhost", its own name, or a
    // name the hosts file gives one of those (an alias of 127.0.0.1,
    // Debian's 127.0.1.1 line). Names are never looked up on the network.
    static bool isThisMachine(const QByteArray& host);
    // The hosts file read for that: /etc/hosts, or another one (tests);
    // an empty path puts /etc/hosts back.
    static void setHostsFile(const QByteArray& path);

    // The command line of a daemon of this machine whose program name (its
    // first word's last part) `isDaemon` accepts and that was given
    // `mountPoint` (as the table spells it); empty when there is none.
    static QList<QByteArray> daemonCommandLine(const QByteArray& mountPoint,
                                               const std::function<bool(const QByteArray& program)>& isDaemon);
};
