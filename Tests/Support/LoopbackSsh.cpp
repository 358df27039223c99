/*
 * Runs a private sshd on a loopback port, with fresh host and user keys in a scratch folder, and
 * mounts folders through it with sshfs. LoopbackSsh makes the keys, picks a free port and starts
 * sshd in the foreground. It counts sshd as running once the port accepts a connection while the
 * process is still alive. clientOptions() and rcloneRemote() pass the key and port on to clients.
 * SshfsView needs root, starts a server of its own, and keeps in why_ the reason a mount was not
 * made.
 */
#include "LoopbackSsh.h"

#include "SpawnedProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isProgram(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// A loopback port free now (another process may take it before it is used).
int freePort()
{
    // Binding to port 0 lets the kernel pick a port, and getsockname() reads it back; the result
    // is 0 when any step fails.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (s >= 0) {
        ::close(s);
    }
    return port;
}

bool answers(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return connected;
}

}  // namespace

// `key` is the private key's path; ssh-keygen puts the public key at key + ".pub", which sshd is
// told to use as the authorized keys.
LoopbackSsh::LoopbackSsh(const QString& folder) : key(folder + "/user")
{
    const QString keygen = QStringLiteral("/usr/bin/ssh-keygen");
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    // sshd insists on the folder its unprivileged part runs in.
    if (!isProgram(keygen) || !isProgram(sshd) || !QDir().mkpath(folder) || !QDir().mkpath("/run/sshd") ||
        !runToEnd(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", folder + "/host"}) ||
        !runToEnd(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", key})) {
        return;
    }
    // Another test may take the port first: then try another.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
        port = freePort();
        // -D keeps sshd in the foreground, so the spawned process is sshd itself. -f /dev/null
        // leaves out the system's configuration, so every setting comes from the -o options. Each
        // attempt replaces process_.
        process_ = std::make_unique<SpawnedProcess>(
            sshd, QStringList{"-D", "-f", "/dev/null", "-E", folder + "/log", "-h", folder + "/host", "-p",
                              QString::number(port), "-o", "ListenAddress=127.0.0.1", "-o",
                              "AuthorizedKeysFile=" + key + ".pub", "-o", "StrictModes=no", "-o", "UsePAM=no",
                              "-o", "PidFile=" + folder + "/pid", "-o", "PasswordAuthentication=no", "-o",
                              "KbdInteractiveAuthentication=no", "-o", "PermitRootLogin=prohibit-password", "-o",
                              "Subsystem sftp internal-sftp"});
        // Waits up to 10 s and stops early if sshd has exited, for example because the port was
        // taken. The checks are then made again, so running needs both an answering port and a
        // live process.
        started_ = process_->pid() > 0 &&
                   waitUntil([&] { return answers(port) || process_->waitForFinished(0); }, std::chrono::seconds(10)) &&
                   answers(port) && !process_->waitForFinished(0);
    }
}

LoopbackSsh::~LoopbackSsh() = default;

QString LoopbackSsh::clientOptions() const
{
    // Joined by commas for sshfs's -o. The host key is new each run, so nothing is checked against
    // or saved to known hosts; BatchMode stops password prompts.
    return "IdentityFile=" + key + ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR";
}

QString LoopbackSsh::rcloneRemote(const QString& path, const QString& host) const
{
    // With host "h", port 2222 and path "/data", this gives
    // ":sftp,host=h,port=2222,user=root,key_file=<key>:/data".
    return QStringLiteral(":sftp,host=%1,port=%2,user=root,key_file=%3:%4").arg(host).arg(port).arg(key, path);
}

SshfsView::SshfsView(const QString& scratch, const QString& source, const QString& view, const QString& host,
                     const QStringList& options)
    : view_(view)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || !isProgram("/usr/bin/sshfs") ||
        !QDir().mkpath(view)) {
        why_ = "sshfs mounts need root, /dev/fuse and sshfs";
        return;
    }
    // Each view has a server and keys of its own under scratch/ssh.
    server_ = std::make_unique<LoopbackSsh>(scratch + "/ssh");
    if (!server_->running()) {
        why_ = "no sshd could be started";
        return;
    }
    // The name stays in the mount table; ssh connects to the loopback.
    QString all = server_->clientOptions() + ",HostName=127.0.0.1";
    for (const QString& option : options) {
        all += ',' + option;
    }
    struct stat above {};
    struct stat shown {};
    // The view counts as mounted only if its device differs from its parent's after sshfs returns,
    // so a mount that failed silently is not taken as made.
    mounted_ = runToEnd("/usr/bin/sshfs", {"root@" + host + ':' + source, view, "-p", QString::number(server_->port),
                                           "-o", all}) &&
               ::stat(QFile::encodeName(view + "/..").constData(), &above) == 0 &&
               ::stat(QFile::encodeName(view).constData(), &shown) == 0 && above.st_dev != shown.st_dev;
    if (!mounted_) {
        why_ = "sshfs cannot mount here";
    }
}

SshfsView::~SshfsView()
{
    // MNT_DETACH takes the mount off even while it is busy.
    if (mounted_) {
        ::umount2(QFile::encodeName(view_).constData(), MNT_DETACH);
    }
}
