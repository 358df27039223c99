/*
 * Serves a FUSE view of `folder` at the mount point whose unlink and rename can be made to
 * misbehave on demand. The constructor passes one shared State to FuseServer as private data, and
 * start hands it back, so each callback reaches it through stateOf(). The test thread changes its
 * switches through the setters while FUSE threads read them. Kernel paths are joined to the folder
 * by under(). Open, read and release use a real descriptor kept in fh. Unlink and rename first
 * check for an injected failure, then do the call, then may turn its success into EIO.
 */
#include "LostReplyFileSystem.h"

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include "FuseMirror.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

struct LostReplyFileSystem::State {
    std::string folder;
    // Atomic because FUSE worker threads read it while the test thread stores it, with no lock.
    std::atomic<Lost> lost{Lost::none};
    std::atomic<bool> refuseNoReplace{false};
    std::mutex mutex;
    std::string failingPath;  // guarded by mutex
    int failingCode = 0;      // guarded by mutex
    std::string failingRenameTo;  // guarded by mutex
    int failingRenameCode = 0;    // guarded by mutex
};

namespace {

LostReplyFileSystem::State& stateOf()
{
    return *static_cast<LostReplyFileSystem::State*>(fuse_get_context()->private_data);
}

std::string under(const char* path)
{
    return stateOf().folder + path;
}

int answer(int result)
{
    // Zero passes through; any other result counts as a failed system call and becomes its errno
    // negated, as FUSE expects.
    return result == 0 ? 0 : -errno;
}

void* start(struct fuse_conn_info*, struct fuse_config* config)
{
    config->entry_timeout = 600;
    config->attr_timeout = 600;
    // Missing names are not cached, so a file that appears in the folder behind the mount is seen
    // at once.
    config->negative_timeout = 0;
    config->hard_remove = 1;
    // Inode numbers come from the folder's own files instead of being made up by libfuse.
    config->use_ino = 1;
    return fuse_get_context()->private_data;
}

int getAttributes(const char* path, struct stat* st, struct fuse_file_info*)
{
    return FuseMirror::attributesOf(under(path), st);
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags)
{
    return FuseMirror::listFolder(under(path), buffer, fill);
}

int openFile(const char* path, struct fuse_file_info* info)
{
    // The kernel may pass creation flags; dropping them means an open never creates or truncates a
    // file in the folder.
    const int fd = ::open(under(path).c_str(), info->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
    if (fd < 0) {
        return -errno;
    }
    info->fh = uint64_t(fd);
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info)
{
    const ssize_t got = ::pread(int(info->fh), buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

int releaseFile(const char*, struct fuse_file_info* info)
{
    ::close(int(info->fh));
    return 0;
}

int removeFile(const char* path)
{
    LostReplyFileSystem::State& state = stateOf();
    {
        std::lock_guard lock(state.mutex);
        // A zero code means no injected failure. The path is compared as the kernel gives it,
        // relative to the mount, and the file is left in place.
        if (state.failingCode != 0 && state.failingPath == path) {
            return -state.failingCode;
        }
    }
    if (::unlink(under(path).c_str()) != 0) {
        return -errno;
    }
    // The unlink has already happened, so the caller sees EIO for a removal that succeeded.
    return state.lost.load() == LostReplyFileSystem::Lost::unlink ? -EIO : 0;
}

int renameItem(const char* from, const char* to, unsigned int flags)
{
    LostReplyFileSystem::State& state = stateOf();
    // Any flag, such as RENAME_NOREPLACE, is refused before the lock and before any rename is
    // tried.
    if (flags != 0 && state.refuseNoReplace.load()) {
        return -EINVAL;
    }
    {
        std::lock_guard lock(state.mutex);
        if (state.failingRenameCode != 0 && state.failingRenameTo == to) {
            return -state.failingRenameCode;
        }
    }
    // Flags pass through, so a no-replace rename keeps its meaning when it is not refused.
    if (::renameat2(AT_FDCWD, under(from).c_str(), AT_FDCWD, under(to).c_str(), flags) != 0) {
        return -errno;
    }
    return state.lost.load() == LostReplyFileSystem::Lost::rename ? -EIO : 0;
}

int linkItem(const char* from, const char* to)
{
    return answer(::link(under(from).c_str(), under(to).c_str()));
}

}  // namespace

LostReplyFileSystem::LostReplyFileSystem(const QString& folder, const QString& mountPoint)
    : state_(std::make_shared<State>())
{
    state_->folder = QFile::encodeName(folder).toStdString();
    // Built once for all instances; each instance differs only in the State it passes as private
    // data.
    static struct fuse_operations operations = [] {
        struct fuse_operations ops {};
        ops.init = start;
        ops.getattr = getAttributes;
        ops.readdir = readFolder;
        ops.open = openFile;
        ops.read = readFile;
        ops.release = releaseFile;
        ops.unlink = removeFile;
        ops.rename = renameItem;
        ops.link = linkItem;
        return ops;
    }();
    server_ = std::make_unique<FuseServer>(mountPoint, operations, state_.get());
}

LostReplyFileSystem::~LostReplyFileSystem() = default;

void LostReplyFileSystem::loseReplyTo(Lost lost)
{
    state_->lost.store(lost);
}

void LostReplyFileSystem::refuseNoReplace(bool refuse)
{
    state_->refuseNoReplace.store(refuse);
}

void LostReplyFileSystem::failRemovalsOf(const QByteArray& path, int code)
{
    std::lock_guard lock(state_->mutex);
    state_->failingPath = path.toStdString();
    state_->failingCode = code;
}

void LostReplyFileSystem::failRenamesTo(const QByteArray& path, int code)
{
    std::lock_guard lock(state_->mutex);
    state_->failingRenameTo = path.toStdString();
    state_->failingRenameCode = code;
}
