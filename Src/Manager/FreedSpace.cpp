#include "FreedSpace.h"

#include "Foundation/DiskIdentity.h"
#include "Foundation/Trash.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <fts.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

std::atomic<bool> treeSearchAllowed{true};

// One extent of a file's map that a removal may give back.
struct Extent {
    uint64_t physical = 0;
    uint64_t length = 0;  // its bytes in the file (before compression)
};

// What the extent map of a file says about the blocks its removal frees.
struct ExtentMap {
    uint64_t shared = 0;          // bytes in extents other files share
    std::vector<Extent> encoded;  // unshared extents its file system compressed
};

// Reads the extent map of the file open as `fd`; nothing when its file
// system keeps no such map (tmpfs). Read from the map, not from the data.
ExtentMap extentMap(int fd)
{
    constexpr unsigned batch = 128;
    // The map's header, then room for `batch` extents.
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent)];
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    ExtentMap out;
    uint64_t start = 0;
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            return out;
        }
        const unsigned count = std::min(map->fm_mapped_extents, batch);
        for (unsigned i = 0; i < count; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) {
                out.shared += extent.fe_length;
            } else if ((extent.fe_flags & FIEMAP_EXTENT_ENCODED) &&
                       !(extent.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE))) {
                out.encoded.push_back({extent.fe_physical, extent.fe_length});
            }
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) {
                return out;
            }
        }
        const struct fiemap_extent& last = map->fm_extents[count - 1];
        if (last.fe_logical + last.fe_length <= start) {
            return out;  // a map that does not move on is not followed
        }
        start = last.fe_logical + last.fe_length;
    }
}

uint64_t littleEndian64(const unsigned char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// What each compressed extent of the btrfs file open as `fd` (inode `ino`)
// holds on disk, by its disk address, as the file system's own tree says.
// Reading that tree takes the administrator's right: nothing without it.
std::optional<std::map<uint64_t, uint64_t>> diskBytesOfExtents(int fd, ino_t ino)
{
    constexpr size_t room = 64 * 1024;
    std::vector<uint64_t> storage((sizeof(struct btrfs_ioctl_search_args_v2) + room) / sizeof(uint64_t) + 1);
    auto* args = reinterpret_cast<struct btrfs_ioctl_search_args_v2*>(storage.data());
    std::map<uint64_t, uint64_t> out;
    uint64_t offset = 0;
    for (;;) {
        std::memset(&args->key, 0, sizeof args->key);
        args->key.tree_id = 0;  // the subvolume that holds `fd`
        args->key.min_objectid = args->key.max_objectid = ino;
        args->key.min_type = args->key.max_type = BTRFS_EXTENT_DATA_KEY;
        args->key.min_offset = offset;
        args->key.max_offset = std::numeric_limits<uint64_t>::max();
        args->key.max_transid = std::numeric_limits<uint64_t>::max();
        args->key.nr_items = 4096;
        args->buf_size = room;
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, args) != 0) {
            return std::nullopt;
        }
        if (args->key.nr_items == 0) {
            return out;
        }
        // Bytes: older kernel headers declare the buffer as 64-bit words.
        const unsigned char* const found = reinterpret_cast<const unsigned char*>(args->buf);
        size_t at = 0;
        uint64_t lastOffset = offset;
        for (uint32_t i = 0; i < args->key.nr_items; ++i) {
            if (at + sizeof(struct btrfs_ioctl_search_header) > room) {
                return std::nullopt;
            }
            struct btrfs_ioctl_search_header header {};
            std::memcpy(&header, found + at, sizeof header);
            at += sizeof header;
            if (at + header.len > room) {
                return std::nullopt;
            }
            const unsigned char* item = found + at;
            at += header.len;
            lastOffset = header.offset;
            // generation, ram_bytes (8 each), compression, encryption (1
            // each), other_encoding (2), type (1), then for an extent kept
            // outside the tree: its disk address and the bytes it holds.
            constexpr size_t typeAt = 20, diskAddressAt = 21, diskBytesAt = 29, end = 37;
            if (header.objectid != ino || header.type != BTRFS_EXTENT_DATA_KEY || header.len < end ||
                item[typeAt] == BTRFS_FILE_EXTENT_INLINE) {
                continue;
            }
            const uint64_t address = littleEndian64(item + diskAddressAt);
            if (address != 0) {
                out[address] = littleEndian64(item + diskBytesAt);
            }
        }
        if (lastOffset == std::numeric_limits<uint64_t>::max()) {
            return out;
        }
        offset = lastOffset + 1;
    }
}

// The bytes the compressed extents `encoded` take on disk. Exact where the
// file system's tree can be read; otherwise an estimate: each extent holds
// no more than the room up to the next extent of the file on disk, never
// less than one block and never more than its own length; the last one on
// disk is taken to be compressed as well as the others were.
uint64_t onDisk(int fd, const struct stat& st, std::vector<Extent> encoded)
{
    std::sort(encoded.begin(), encoded.end(),
              [](const Extent& a, const Extent& b) { return a.physical < b.physical; });
    // Two pieces of the file that use one extent free it once.
    std::vector<Extent> distinct;
    for (const Extent& extent : encoded) {
        if (!distinct.empty() && distinct.back().physical == extent.physical) {
            distinct.back().length = std::max(distinct.back().length, extent.length);
        } else {
            distinct.push_back(extent);
        }
    }
    std::optional<std::map<uint64_t, uint64_t>> exact;
    struct statfs fs {};
    if (treeSearchAllowed.load() && ::fstatfs(fd, &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC) {
        exact = diskBytesOfExtents(fd, st.st_ino);
    }
    const uint64_t block = st.st_blksize > 0 ? uint64_t(st.st_blksize) : 4096;
    uint64_t total = 0;
    uint64_t estimated = 0;  // what the extents estimated by room hold
    uint64_t estimatedLength = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
        const Extent& extent = distinct[i];
        if (exact) {
            const auto found = exact->find(extent.physical);
            if (found != exact->end()) {
                total += found->second;
                continue;
            }
        }
        const uint64_t least = std::min(block, extent.length);
        if (i + 1 < distinct.size()) {
            const uint64_t room = distinct[i + 1].physical - extent.physical;
            const uint64_t held = std::clamp(room, least, extent.length);
            estimated += held;
            estimatedLength += extent.length;
            total += held;
        } else if (estimatedLength > 0) {
            const double ratio = double(estimated) / double(estimatedLength);
            total += std::clamp(uint64_t(double(extent.length) * ratio + 0.5), least, extent.length);
        } else {
            total += extent.length;
        }
    }
    return total;
}

// The bytes a removal of the file open as `fd` (`st`) does not give back,
// or gives back for less than its blocks say: extents shared with other
// files, and what compression spared of the extents it holds alone.
uint64_t notFreed(int fd, const struct stat& st)
{
    const ExtentMap map = extentMap(fd);
    uint64_t spared = 0;
    if (!map.encoded.empty()) {
        uint64_t length = 0;
        for (const Extent& extent : map.encoded) {
            length += extent.length;
        }
        const uint64_t held = onDisk(fd, st, map.encoded);
        spared = held < length ? length - held : 0;
    }
    return map.shared + spared;
}

// What one regular file of `st` at `path` gives back; in whole clusters of
// its length where its disk stores the whole length (`wholeLength()`).
uint64_t fileFreed(const char* path, const struct stat& st, const std::function<bool()>& wholeLength)
{
    if (st.st_nlink > 1) {
        return 0;
    }
    uint64_t allocated = uint64_t(st.st_blocks) * 512;
    // FAT and exFAT take whole clusters (the block size they report) of a
    // file's whole length, whatever blocks a daemon says it holds. Asked
    // only where that makes a difference: the disk is looked at to tell.
    const uint64_t cluster = st.st_blksize > 0 ? uint64_t(st.st_blksize) : 0;
    const uint64_t clusters =
        cluster > 0 ? (uint64_t(std::max<off_t>(st.st_size, 0)) + cluster - 1) / cluster * cluster : 0;
    if (clusters > allocated && wholeLength()) {
        allocated = clusters;
    }
    if (allocated == 0) {
        return 0;
    }
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return allocated;
    }
    struct stat opened {};
    uint64_t kept = 0;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        kept = notFreed(fd, opened);
    }
    ::close(fd);
    return kept >= allocated ? 0 : allocated - kept;
}

// The same for a folder (a bundle) and everything in it, links not followed.
uint64_t folderFreed(const QByteArray& path, const std::function<bool()>& wholeLength)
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
            freed += fileFreed(entry->fts_accpath, *entry->fts_statp, wholeLength);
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
    std::optional<bool> whole;
    const std::function<bool()> wholeLength = [&] {
        if (!whole) {
            whole = !DiskIdentity::of(path, st.st_dev).keepsHoles;
        }
        return *whole;
    };
    if (S_ISREG(st.st_mode)) {
        return fileFreed(path.constData(), st, wholeLength);
    }
    return S_ISDIR(st.st_mode) ? folderFreed(path, wholeLength) : uint64_t(st.st_blocks) * 512;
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

// The room a copy of the regular file `name` of `dirFd` takes: its data,
// or with `wholeLength` its whole length.
uint64_t fileRoom(int dirFd, const char* name, const struct stat& st, bool wholeLength)
{
    if (wholeLength) {
        return uint64_t(std::max<off_t>(st.st_size, 0));
    }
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

bool FreedSpace::holesTakeRoomIn(const QByteArray& into)
{
    // The copy writes only the data, and sets the length after: a disk that
    // stores holes as zeros fills them then.
    return !into.isEmpty() && !DiskIdentity::ofFolder(into).keepsHoles;
}

uint64_t FreedSpace::roomForCopy(const QByteArray& path, uint64_t fallback, bool wholeLength)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        return fallback;
    }
    if (S_ISREG(st.st_mode)) {
        return fileRoom(AT_FDCWD, path.constData(), st, wholeLength);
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
            room += fileRoom(AT_FDCWD, entry->fts_accpath, *entry->fts_statp, wholeLength);
        }
    }
    ::fts_close(walk);
    return room;
}

void FreedSpace::setTreeSearchAllowedForTesting(bool allowed)
{
    treeSearchAllowed.store(allowed);
}
