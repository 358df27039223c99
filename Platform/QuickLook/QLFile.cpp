/*
 * Opens files for the previews. openRegularFile checks the opened descriptor before a QFile takes
 * it. ReachablePath gives decoders an openable path for a file whose path is too long, through
 * /proc/self/fd and a descriptor it holds while it lives.
 */
#include "QLFile.h"

#include "DeepPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuickLook {

bool openRegularFile(const QByteArray& path, QFile& file)
{
    if (path.isEmpty()) {
        return false;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. The type is checked on the
    // opened descriptor itself.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // On success the QFile owns the descriptor and closes it.
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

ReachablePath::ReachablePath(const QByteArray& path)
    : path_(path)
{
    if (!path.isEmpty() && DeepPath::tooLong(path.constData())) {
        fd_ = DeepPath::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // When the deep open fails, the path is left empty.
        path_ = fd_ >= 0 ? "/proc/self/fd/" + QByteArray::number(fd_) : QByteArray();
    }
}

ReachablePath::~ReachablePath()
{
    // The /proc/self/fd path works only while this descriptor stays open.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace QuickLook
