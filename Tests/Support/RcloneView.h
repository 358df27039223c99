#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SpawnedProcess.h"
#include "TestSupport.h"

// An rclone mount made the way a user may make one: from a folder of its
// own (where relative paths start), with `words` after "rclone mount
// --daemon" as the user typed them (the remote, options anywhere, the mount
// point, maybe relative), and `environment` ("NAME=value") put over the
// test's own (a configuration named only there). `view` is the mount point,
// absolute; it is taken off when this goes. Needs root, /dev/fuse and rclone;
// mounted() says whether it worked, why() why not.
class RcloneView {
public:
    RcloneView(const QString& view, const QString& folder, const QStringList& words, const QStringList& environment = {})
        : view_(view)
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/rclone", X_OK) != 0) {
            why_ = "rclone mounts need root, /dev/fuse and rclone";
            return;
        }
        QDir().mkpath(view);
        QDir().mkpath(folder);
        // Through a shell, for the folder: the daemon keeps it, and its
        // environment, as its own.
        QString command = "cd " + quoted(folder) + " && exec env";
        for (const QString& assignment : environment) {
            command += ' ' + quoted(assignment);
        }
        command += " /usr/bin/rclone mount --daemon";
        for (const QString& word : words) {
            command += ' ' + quoted(word);
        }
        struct stat above {};
        struct stat mounted {};
        mounted_ = runToEnd(QStringLiteral("/bin/sh"), {"-c", command}) &&
                   ::stat(QFile::encodeName(view + "/..").constData(), &above) == 0 &&
                   ::stat(QFile::encodeName(view).constData(), &mounted) == 0 && above.st_dev != mounted.st_dev;
        if (!mounted_) {
            why_ = "rclone cannot mount " + words.join(' ') + " here";
        }
    }
    ~RcloneView()
    {
        if (mounted_) {
            ::umount2(QFile::encodeName(view_).constData(), MNT_DETACH);
        }
    }
    RcloneView(const RcloneView&) = delete;
    RcloneView& operator=(const RcloneView&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return view_; }

    // Writes `bytes` over the start of the file `name` through the mount,
    // and puts its times back: the mount shows the same size and time. True
    // when it did.
    bool rewriteKeepingTimes(const QString& name, const QByteArray& bytes) const
    {
        const QByteArray path = QFile::encodeName(view_ + '/' + name);
        struct stat before {};
        struct stat after {};
        if (::stat(path.constData(), &before) != 0) {
            return false;
        }
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size()) {
            return false;
        }
        file.close();
        // The daemon stamps the closed file with the time of its write a
        // moment after the close, and may do so after the times were put
        // back: they are put back until the mount shows them a while later.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0) {
                return false;
            }
            ::usleep(100'000);
            if (::stat(path.constData(), &after) == 0 && after.st_size == before.st_size
                && after.st_mtim.tv_sec == before.st_mtim.tv_sec) {
                return true;
            }
        }
        return false;
    }

private:
    static QString quoted(QString word) { return '\'' + word.replace('\'', "'\\''") + '\''; }

    QString view_;
    QString why_;
    bool mounted_ = false;
};
