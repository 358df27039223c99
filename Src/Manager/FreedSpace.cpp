#include "FreedSpace.h"

#include "Foundation/Trash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fts.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of the file open as `fd` whose extents its file system marks as
// shared with another file. Read from the extent map, not from the data;
// nothing when the file system keeps no such map (tmpfs).
uint64_t sharedBytes(int fd)
{
    constexpr unsigned batch = 128;
    // The map's header, then room for `batch` extents.
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent)];
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    uint64_t shared = 0;
    uint64_t start = 0;
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            return shared;
        }
        const unsigned count = std::min(map->fm_mapped_extents, batch);
        for (unsigned i = 0; i < count; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) {
                shared += extent.fe_length;
            }
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) {
                return shared;
            }
        }
        const struct fiemap_extent& last = map->fm_extents[count - 1];
        if (last.fe_logical + last.fe_length <= start) {
            return shared;  // a map that does not move on is not followed
        }
        start = last.fe_logical + last.fe_length;
    }
}

// What one regular file of `st` at `path` gives back.
uint64_t fileFreed(const char* path, const struct stat& st)
{
    if (st.st_nlink > 1) {
        return 0;
    }
    const uint64_t allocated = uint64_t(st.st_blocks) * 512;
    if (allocated == 0) {
        return 0;
    }
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return allocated;
    }
    struct stat opened {};
    uint64_t shared = 0;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        shared = sharedBytes(fd);
    }
    ::close(fd);
    return shared >= allocated ? 0 : allocated - shared;
}

// The same for a folder (a bundle) and everything in it, links not followed.
uint64_t folderFreed(const QByteArray& path)
{
    QByteArray root = path;
    char* roots[] = {root.data(), nullptr};
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk) {
        return 0;
    }
    uint64_t freed = 0;
    while (FTSENT* entry = ::fts_read(walk)) {
        switch (entry->fts_info) {
        case FTS_F:
            freed += fileFreed(entry->fts_accpath, *entry->fts_statp);
            break;
        case FTS_D:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            freed += uint64_t(entry->fts_statp->st_blocks) * 512;
            break;
        default:
            break;
        }
    }
    ::fts_close(walk);
    return freed;
}

}  // namespace

uint64_t FreedSpace::freedBy(const QByteArray& path, const QByteArray& movedInto)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        return 0;
    }
    if (!movedInto.isEmpty() && movedInto != Trash::filesFolder()) {
        struct stat folder {};
        if (::stat(movedInto.constData(), &folder) == 0 && folder.st_dev == st.st_dev) {
            return 0;
        }
    }
    if (S_ISREG(st.st_mode)) {
        return fileFreed(path.constData(), st);
    }
    return S_ISDIR(st.st_mode) ? folderFreed(path) : uint64_t(st.st_blocks) * 512;
}

namespace {

// The data of the regular file open as `fd` of length `size`, holes left
// out: what SEEK_DATA and SEEK_HOLE show. A file system that keeps no holes
// shows the whole length as data; one that cannot tell gives the length.
uint64_t dataBytes(int fd, uint64_t size)
{
    uint64_t data = 0;
    off_t at = 0;
    while (uint64_t(at) < size) {
        const off_t start = ::lseek(fd, at, SEEK_DATA);
        if (start < 0) {
            return errno == ENXIO ? data : size;  // ENXIO: no data past `at`
        }
        const off_t end = ::lseek(fd, start, SEEK_HOLE);
        if (end <= start) {
            return size;
        }
        data += uint64_t(end - start);
        at = end;
    }
    return std::min(data, size);
}

uint64_t fileRoom(int dirFd, const char* name, const struct stat& st)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return uint64_t(st.st_size);
    }
    struct stat opened {};
    const uint64_t room = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
                              ? dataBytes(fd, uint64_t(opened.st_size))
                              : uint64_t(st.st_size);
    ::close(fd);
    return room;
}

}  // namespace

uint64_t FreedSpace::roomForCopy(const QByteArray& path, uint64_t fallback)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        return fallback;
    }
    if (S_ISREG(st.st_mode)) {
        return fileRoom(AT_FDCWD, path.constData(), st);
    }
    if (!S_ISDIR(st.st_mode)) {
        return uint64_t(st.st_size);
    }
    QByteArray root = path;
    char* roots[] = {root.data(), nullptr};
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk) {
        return fallback;
    }
    uint64_t room = 0;
    while (FTSENT* entry = ::fts_read(walk)) {
        if (entry->fts_info == FTS_F) {
            room += fileRoom(AT_FDCWD, entry->fts_accpath, *entry->fts_statp);
        }
    }
    ::fts_close(walk);
    return room;
}
