#pragma once

#include <map>
#include <memory>

#include <QByteArray>
#include <QString>

class LoopbackSsh;

// Files that each have two names, through a mount a removal cannot see
// through, laid out in a scratch folder for as long as the object lives:
// - an rclone mount (rclone's own defaults) of the folder, with the local
//   backend or with the sftp backend to an sshd of its own on the loopback,
//   and the latter again with rclone's full cache of the files read;
// - one sshfs mount that reaches the files twice: the server folder holds
//   a link B -> A, followed (-o follow_symlinks), or a bind mount B of A;
// - a FUSE view of the folder by a daemon without an open of its own, that
//   reads by path or by the handle it holds;
// - an overlay whose lower layer is an sshfs mount (without hard links, so
//   its renames are plain) of the folder, beside that mount.
// Each of `files` (name → bytes) is written once; kept(name) and
// chosen(name) are its two names, both found by a walk of root(). Needs
// /dev/fuse open to this user and the programs, and root for what goes
// through an sshd or mounts more than FUSE; when mounted() is false, why()
// says what is missing.
class TwoNameMount {
public:
    enum class Kind {
        rcloneLocal,
        rcloneSftp,
        rcloneSftpCaching,
        sshfsFollowingALink,
        sshfsOverABind,
        fuseWithoutOpen,
        fuseWithoutOpenHolding,
        overlayOverSshfs
    };
    static constexpr Kind kinds[] = {Kind::rcloneLocal,     Kind::rcloneSftp,  Kind::rcloneSftpCaching,
                                     Kind::sshfsFollowingALink, Kind::sshfsOverABind,
                                     Kind::fuseWithoutOpen, Kind::fuseWithoutOpenHolding,
                                     Kind::overlayOverSshfs};

    // With `copies`, the mount shows a folder outside root() instead (for
    // sshfs and rclone only), and root()/local holds true copies of its
    // files: kept(name) is on the mount, chosen(name) a copy on this disk.
    // `host` is the address sshfs and rclone's sftp reach this machine at.
    TwoNameMount(Kind kind, const QString& scratch, const std::map<QString, QByteArray>& files, bool copies = false,
                 const QString& host = QStringLiteral("127.0.0.1"));
    ~TwoNameMount();
    TwoNameMount(const TwoNameMount&) = delete;
    TwoNameMount& operator=(const TwoNameMount&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    static const char* name(Kind kind);

    // The folder that holds the files themselves.
    QString files() const { return files_; }
    QString root() const { return root_; }
    QString kept(const QString& name) const { return keptFolder_ + '/' + name; }
    QString chosen(const QString& name) const { return chosenFolder_ + '/' + name; }

private:
    bool mountView(Kind kind, const QString& source, const QString& view);

    QString scratch_;
    QString host_;
    bool mounted_ = false;
    QString why_;
    QString files_;
    QString root_;
    QString keptFolder_;
    QString chosenFolder_;
    QString view_;
    QString bind_;
    QString overlay_;
    std::unique_ptr<LoopbackSsh> server_;
    std::shared_ptr<void> fileSystem_;
};
