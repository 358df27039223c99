#pragma once

#include <QByteArray>
#include <QFile>

namespace QuickLook {

// Opens a file by the bytes of its path for reading. Only regular files are
// opened: a FIFO or a device would block or never end a decoder. False when
// the file is missing, unreadable or not a regular file.
bool openRegularFile(const QByteArray& path, QFile& file);

// A path the decoders can open by path: one nested deeper than the system
// takes whole is opened by name in its folder, as the scan opens it, and
// reached through the process's own descriptor of it while this lives. The
// path is empty when such a file cannot be opened.
class ReachablePath {
public:
    explicit ReachablePath(const QByteArray& path);
    ~ReachablePath();
    ReachablePath(const ReachablePath&) = delete;
    ReachablePath& operator=(const ReachablePath&) = delete;

    const QByteArray& path() const { return path_; }

private:
    QByteArray path_;
    int fd_ = -1;
};

}  // namespace QuickLook
