#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class SpawnedProcess;

// An sshd of its own on a free loopback port, with its own host key and
// configuration in `folder`, taking the key it makes there for root. Needs
// root and the ssh programs; running() says whether it started.
class LoopbackSsh {
public:
    explicit LoopbackSsh(const QString& folder);
    ~LoopbackSsh();
    LoopbackSsh(const LoopbackSsh&) = delete;
    LoopbackSsh& operator=(const LoopbackSsh&) = delete;

    bool running() const { return started_; }
    // The options an ssh client needs to log in, trusting the host as it is.
    QString clientOptions() const;
    // An rclone remote given on the spot that reaches `path` through it, at `host`.
    QString rcloneRemote(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    QString key;
    int port = 0;

private:
    std::unique_ptr<SpawnedProcess> process_;
    bool started_ = false;
};

// An sshfs mount at `view` of the folder `source` of this machine, through
// an sshd of its own (its files in `scratch`), reached as `host` (a name the
// real resolver need not know: ssh is told to connect to 127.0.0.1), with
// more sshfs `options` ("follow_symlinks"). Taken off when this goes. Needs
// root, /dev/fuse, sshfs and sshd; mounted() says whether it worked, why()
// why not.
class SshfsView {
public:
    SshfsView(const QString& scratch, const QString& source, const QString& view,
              const QString& host = QStringLiteral("127.0.0.1"), const QStringList& options = {});
    ~SshfsView();
    SshfsView(const SshfsView&) = delete;
    SshfsView& operator=(const SshfsView&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }

private:
    QString view_;
    std::unique_ptr<LoopbackSsh> server_;
    bool mounted_ = false;
    QString why_;
};
