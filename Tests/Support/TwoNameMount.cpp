/*
 * Sets up, for a test, files reachable under two names, the second through a mount made by rclone,
 * sshfs, a pass-through FUSE file system or an overlay over sshfs. The constructor writes the
 * files and picks the folders from the kind. It then makes any link or bind mount the kind needs
 * and calls mountView, which starts a loopback sshd where needed and runs the mounting tool. why_
 * holds the reason for the latest failure, and mounted_ holds whether the view ended up on its own
 * device. The destructor takes off the overlay, then the view, then the bind mount, and stops the
 * sshd last.
 */
#include "TwoNameMount.h"

#include "LoopbackSsh.h"
#include "SpawnedProcess.h"
#include "TestSupport.h"

#ifdef TWINSWEEP_HAVE_FUSE
#include "PassThroughFileSystem.h"
#endif

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the device a path lies on, or 0 when stat fails; two paths on different devices have a
// mount between them.
dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

bool isProgram(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

}  // namespace

// Gives each kind's printable name for reasons; the overlay case, and any value outside the enum,
// reach the final return.
const char* TwoNameMount::name(Kind kind)
{
    switch (kind) {
    case Kind::rcloneLocal:
        return "RcloneLocal";
    case Kind::rcloneSftp:
        return "RcloneSftp";
    case Kind::rcloneSftpCaching:
        return "RcloneSftpCaching";
    case Kind::sshfsFollowingALink:
        return "SshfsFollowingALink";
    case Kind::sshfsOverABind:
        return "SshfsOverABind";
    case Kind::fuseWithoutOpen:
        return "FuseWithoutOpen";
    case Kind::fuseWithoutOpenHolding:
        return "FuseWithoutOpenHoldingFiles";
    case Kind::overlayOverSshfs:
        break;
    }
    return "OverlayOverSshfs";
}

TwoNameMount::TwoNameMount(Kind kind, const QString& scratch, const std::map<QString, QByteArray>& files, bool copies,
                           const QString& host)
    : scratch_(scratch), host_(host)
{
    const bool overSsh = kind == Kind::sshfsFollowingALink || kind == Kind::sshfsOverABind;
    const bool overlaid = kind == Kind::overlayOverSshfs;
    // Over ssh the server's folder S holds the files in A and reaches them
    // again as B; the view of S is scanned. An overlay of the view of S
    // lies beside it. Otherwise the folder and its view lie side by side in
    // the folder scanned.
    root_ = scratch + "/R";
    view_ = root_ + "/view";
    // With scratch /t and sshfsOverABind, the files go to /t/S/A and the view of /t/S is mounted
    // at /t/R/view, giving the kept folder /t/R/view/A and the chosen folder /t/R/view/B. For
    // rcloneLocal, the files go to /t/R/photos and the kept folder is the view itself.
    files_ = overSsh || overlaid ? scratch + "/S/A" : root_ + "/photos";
    keptFolder_ = overSsh ? view_ + "/A" : overlaid ? root_ + "/overlay/A" : view_;
    chosenFolder_ = overSsh ? view_ + "/B" : overlaid ? view_ + "/A" : files_;
    // With copies, the files are written twice, to S/A and to R/local, as two separate files
    // rather than two names; no link or bind mount is made below.
    if (copies) {
        files_ = scratch + "/S/A";
        chosenFolder_ = root_ + "/local";
    }
    for (const auto& [name, bytes] : files) {
        // A failed write returns at once, leaving mounted_ false and no mount to undo.
        if (!writeFileBytes(QFile::encodeName(files_ + '/' + name), bytes) ||
            (copies && !writeFileBytes(QFile::encodeName(chosenFolder_ + '/' + name), bytes))) {
            why_ = "the files cannot be written";
            return;
        }
    }
    if (!fuseMountsAllowed() || !QDir().mkpath(view_)) {
        why_ = "FUSE mounts need /dev/fuse open to this user";
        return;
    }
    // The sshd logs in root and makes its folder in /run; a bind mount and
    // an overlay are root's to make.
    const bool byThisUser = kind == Kind::rcloneLocal || kind == Kind::fuseWithoutOpen ||
                            kind == Kind::fuseWithoutOpenHolding;
    if (!byThisUser && ::geteuid() != 0) {
        why_ = QStringLiteral("%1 needs root here").arg(name(kind));
        return;
    }
    const QString server = scratch + "/S";
    // The relative link S/B → A lets sshfs with follow_symlinks show the same files under B as
    // under A.
    if (!copies && kind == Kind::sshfsFollowingALink && !QFile::link("A", server + "/B")) {
        why_ = "the link cannot be made";
        return;
    }
    if (!copies && kind == Kind::sshfsOverABind) {
        // Binds S/A onto S/B. bind_ is set only once this succeeds, so the destructor unmounts
        // only what was mounted.
        if (!QDir().mkpath(server + "/B") ||
            ::mount(QFile::encodeName(files_).constData(), QFile::encodeName(server + "/B").constData(), nullptr,
                    MS_BIND, nullptr) != 0) {
            why_ = "the bind mount cannot be made";
            return;
        }
        bind_ = server + "/B";
    }
    // The view counts as mounted only when it lies on a device other than R's, so a tool that
    // exits well but leaves the plain folder in place counts as failing.
    mounted_ = mountView(kind, overSsh || overlaid ? server : files_, view_) && deviceOf(view_) != deviceOf(root_);
    if (mounted_ && overlaid) {
        // The overlay's lower layer is the sshfs view, and its upper and work folders lie in
        // scratch outside R; the kept folder is then R/overlay/A.
        const QString options = "lowerdir=" + view_ + ",upperdir=" + scratch + "/upper,workdir=" + scratch + "/work";
        mounted_ = QDir().mkpath(scratch + "/upper") && QDir().mkpath(scratch + "/work") &&
                   QDir().mkpath(root_ + "/overlay") &&
                   ::mount("overlay", QFile::encodeName(root_ + "/overlay").constData(), "overlay", 0,
                           QFile::encodeName(options).constData()) == 0;
        if (mounted_) {
            overlay_ = root_ + "/overlay";
        } else {
            why_ = "an overlay over sshfs cannot be mounted here";
        }
    }
}

bool TwoNameMount::mountView(Kind kind, const QString& source, const QString& view)
{
    // The pass-through file system is held in fileSystem_ for as long as this object lives; the
    // holding variant passes true.
    if (kind == Kind::fuseWithoutOpen || kind == Kind::fuseWithoutOpenHolding) {
#ifdef TWINSWEEP_HAVE_FUSE
        auto served = std::make_shared<PassThroughFileSystem>(source, view, kind == Kind::fuseWithoutOpenHolding);
        fileSystem_ = served;
        why_ = served->mounted() ? QString() : "the FUSE file system cannot be mounted";
        return served->mounted();
#else
        why_ = "built without FUSE";
        return false;
#endif
    }
    const QString rclone = QStringLiteral("/usr/bin/rclone");
    const QString sshfs = QStringLiteral("/usr/bin/sshfs");
    const bool byRclone = kind == Kind::rcloneLocal || kind == Kind::rcloneSftp || kind == Kind::rcloneSftpCaching;
    if (byRclone) {
        if (!isProgram(rclone)) {
            why_ = "rclone is not installed";
            return false;
        }
    } else if (!isProgram(sshfs)) {
        why_ = "sshfs is not installed";
        return false;
    }
    // rcloneLocal is the only kind here that needs no sshd; every other kind reaching this line
    // goes over ssh.
    if (kind != Kind::rcloneLocal) {
        server_ = std::make_unique<LoopbackSsh>(scratch_ + "/ssh");
        if (!server_->running()) {
            why_ = "no sshd could be started";
            return false;
        }
    }
    // Outside the folder scanned.
    const QString folder = scratch_;
    bool done = false;
    if (byRclone) {
        // Its own defaults; mounted once the daemon's parent returns.
        const QString remote = kind == Kind::rcloneLocal ? source : server_->rcloneRemote(source, host_);
        QStringList arguments{"mount", "--daemon", "--config", folder + "/rclone.conf", "--log-file", folder + "/rclone.log"};
        if (kind == Kind::rcloneSftpCaching) {
            arguments << "--vfs-cache-mode" << "full" << "--cache-dir" << folder + "/rclone-cache";
        }
        // The empty config file must be written before rclone runs, or rclone is not started at
        // all.
        done = writeFileBytes(QFile::encodeName(folder + "/rclone.conf"), QByteArray()) &&
               runToEnd(rclone, arguments << remote << view);
    } else {
        QString options = server_->clientOptions();
        if (kind == Kind::sshfsFollowingALink) {
            options += ",follow_symlinks";
        }
        if (kind == Kind::overlayOverSshfs) {
            options += ",disable_hardlink";
        }
        // sshfs logs in as root on `host_` at the loopback server's port, with that server's
        // client options.
        done = runToEnd(sshfs, {"root@" + host_ + ':' + source, view, "-p", QString::number(server_->port), "-o", options});
    }
    // A success clears any reason left by an earlier step.
    why_ = done ? QString() : QStringLiteral("%1 cannot mount here").arg(name(kind));
    return done;
}

TwoNameMount::~TwoNameMount()
{
    // The overlay goes first because it is stacked on the view; MNT_DETACH takes it off even while
    // it is in use.
    if (!overlay_.isEmpty()) {
        ::umount2(QFile::encodeName(overlay_).constData(), MNT_DETACH);
    }
    // The daemons end once their view is taken off.
    if (!fileSystem_ && !view_.isEmpty()) {
        // A view served by the pass-through file system is left to its own object, which is reset
        // next; a tool's view goes through unmountFuse.
        unmountFuse(view_);
    }
    fileSystem_.reset();
    // The bind mount goes after the view, which sshfs served through S/B.
    if (!bind_.isEmpty()) {
        ::umount2(QFile::encodeName(bind_).constData(), MNT_DETACH);
    }
    // The sshd is stopped last, once no sshfs mount still uses it.
    server_.reset();
}
