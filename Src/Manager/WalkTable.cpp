/*
 * Collects every walked file into compact storage. Name bytes go into 1 MiB chunks, records into
 * anonymously mapped chunks, and device/volume pairs into origins_. finish() sorts the records by
 * size, keeps only sizes shared by two or more unless singles are kept, and releases the walk's
 * chunks. It then sets up the per-folder descriptor and per-origin byContent caches, which the
 * grouping threads fill lazily and concurrently. add() must come before finish(), and files() and
 * sizes() are meaningful only after it.
 */
#include "Manager/WalkTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/DeepPath.h"
#include "Foundation/ResourceValues.h"
#include "Foundation/DiskIdentity.h"

namespace {

// Names live in chunks of this many bytes; an offset is chunk << bits | position.
constexpr unsigned kChunkBits = 20;
// 1,048,576 bytes, so a position needs 20 bits and the 32-bit offset leaves 12 bits, at most 4,096
// name chunks.
constexpr uint32_t kChunkSize = 1u << kChunkBits;
// Walked records a chunk (1.5 MiB).
constexpr size_t kRecordsPerChunk = 32768;

}  // namespace

// Records are assigned into mmap'd memory and unmapped without running destructors, which is only
// valid for such a type.
static_assert(std::is_trivially_copyable_v<WalkTable::File> && std::is_trivially_destructible_v<WalkTable::File>);

WalkTable::Chunk::~Chunk()
{
    // A moved-from Chunk has null files and unmaps nothing; the length matches the one mapped in
    // add().
    if (files) {
        munmap(files, kRecordsPerChunk * sizeof(File));
    }
}

// Starting full makes the first add() allocate the first name chunk, so nameChunks_.size() - 1
// never underflows.
WalkTable::WalkTable() : chunkUsed_(kChunkSize) {}

WalkTable::~WalkTable()
{
    // folderFds_ exists only after finish(); slots holding -1 or -2 own no descriptor.
    if (folderFds_) {
        for (size_t i = 0; i < folders_.size(); ++i) {
            const int fd = folderFds_[i].load();
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
}

uint32_t WalkTable::addFolder(const QByteArray& path)
{
    folders_.push_back(path);
    // No lookup of equal paths: each call appends a new entry.
    return static_cast<uint32_t>(folders_.size() - 1);
}

void WalkTable::add(uint32_t folder, const char* name, size_t nameLength, int64_t size, const struct stat& st,
                    const MountEntry* volume, uint8_t flags)
{
    // A name is at most 255 bytes on every Linux file system.
    const auto length = static_cast<uint32_t>(std::min<size_t>(nameLength, 255));
    // With 1,048,570 used and a 10-byte name, 1,048,580 exceeds the chunk, so a new one starts and
    // the old tail stays unused; a name never spans two chunks.
    if (chunkUsed_ + length > kChunkSize) {
        // Not cleared: a page is touched only when names reach it.
        nameChunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
        chunkUsed_ = 0;
    }
    const auto chunk = static_cast<uint32_t>(nameChunks_.size() - 1);
    std::copy(name, name + length, nameChunks_.back().get() + chunkUsed_);

    // Few devices per walk: the last one found is nearly always the one.
    uint16_t origin = 0;
    bool known = false;
    // Searches newest first and matches device and mount entry pointer together.
    for (size_t i = origins_.size(); i-- > 0;) {
        if (origins_[i].device == st.st_dev && origins_[i].entry == volume) {
            origin = static_cast<uint16_t>(i);
            known = true;
            break;
        }
    }
    if (!known) {
        // Without a mount entry the volume stays unset and counts as local.
        Origin made{st.st_dev, volume, std::nullopt, true};
        if (volume) {
            made.volume = volume->mountPoint;
            made.volumeIsLocal = MountTable::isLocalFileSystem(volume->fileSystemType);
        }
        // origin is 16 bits: indices 0 to 65,535 fit, and once 65,536 origins exist the file is
        // not recorded.
        if (origins_.size() > UINT16_MAX) {
            return;  // beyond any real machine's count of mounted devices
        }
        origins_.push_back(std::move(made));
        origin = static_cast<uint16_t>(origins_.size() - 1);
    }

    File file;
    file.size = size;
    file.inode = static_cast<uint64_t>(st.st_ino);
    // Nanoseconds since the epoch, e.g. 1 s and 500,000,000 ns give 1,500,000,000.
    file.modificationTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    file.statusChangeTimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    file.folder = folder;
    // Chunk 2 at position 100 gives 2 << 20 | 100 = 2,097,252.
    file.name = chunk << kChunkBits | chunkUsed_;
    file.origin = origin;
    file.nameLength = static_cast<uint8_t>(length);
    file.flags = flags;
    // A new mapping is needed when there is none or the last holds all 32,768 records.
    if (walked_.empty() || walked_.back().used == kRecordsPerChunk) {
        void* map = mmap(nullptr, kRecordsPerChunk * sizeof(File), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (map == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // The Chunk is moved into the vector, leaving the local one null so its destructor does
        // not unmap.
        Chunk chunk;
        chunk.files = static_cast<File*>(map);
        walked_.push_back(std::move(chunk));
    }
    Chunk& last = walked_.back();
    last.files[last.used++] = file;
    ++walkedCount_;
    // Advanced only after the offset was taken at this position for the record.
    chunkUsed_ += length;
}

void WalkTable::finish(bool keepSingles)
{
    // One slot per origin, -1 meaning not asked yet.
    byContent_ = std::make_unique<std::atomic<int8_t>[]>(origins_.size());
    for (size_t i = 0; i < origins_.size(); ++i) {
        byContent_[i].store(-1);
    }
    // By size; the walk order stays within one size.
    struct Key {
        int64_t size;
        uint32_t index;
        // std::sort is not stable; the walk index as tie-break keeps walk order within one size.
        bool operator<(const Key& other) const
        {
            return size != other.size ? size < other.size : index < other.index;
        }
    };
    const auto walked = [this](size_t i) -> const File& {
        // Index 40,000 is in chunk 1 at slot 7,232.
        return walked_[i / kRecordsPerChunk].files[i % kRecordsPerChunk];
    };
    std::vector<Key> order;
    order.reserve(walkedCount_);
    for (size_t i = 0; i < walkedCount_; ++i) {
        order.push_back({walked(i).size, uint32_t(i)});
    }
    std::sort(order.begin(), order.end());
    sizes_.clear();
    size_t kept = 0;
    // Runs of equal size become one entry each: sizes 5, 5, 9 give {5, count 2} and {9, count 1},
    // and kept is 2 unless singles are kept.
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && order[j].size == order[i].size) {
            ++j;
        }
        sizes_.push_back({order[i].size, 0, static_cast<uint32_t>(j - i)});
        if (j - i >= 2 || keepSingles) {
            kept += j - i;
        }
        i = j;
    }
    files_.clear();
    files_.reserve(kept);
    size_t at = 0;
    for (SizeEntry& entry : sizes_) {
        // Set even for skipped sizes: in the example, 9 gets begin 2 with count 1 while files_
        // holds 2 records, so callers must check count.
        entry.begin = static_cast<uint32_t>(files_.size());
        if (entry.count >= 2 || keepSingles) {
            for (uint32_t k = 0; k < entry.count; ++k) {
                files_.push_back(walked(order[at + k].index));
            }
        }
        // Advances over skipped sizes too, staying aligned with order.
        at += entry.count;
    }
    // Swapping with an empty vector frees its storage, and each Chunk's destructor unmaps its
    // records.
    std::vector<Chunk>().swap(walked_);
    walkedCount_ = 0;

    folderFds_ = std::make_unique<std::atomic<int>[]>(folders_.size());
    for (size_t i = 0; i < folders_.size(); ++i) {
        folderFds_[i].store(-2, std::memory_order_relaxed);
    }
    // An eighth of what the process may open, so that the files the
    // grouping keeps open (a few hundred at most), and everything else, still
    // find room under the usual limit of 1,024.
    rlimit limit{};
    // Without an answer from getrlimit, 1,024 is assumed.
    const rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    // A soft limit of 1,024 gives 128, and an unlimited one or one above 65,536 gives 8,192.
    folderFdBudget_ = int(std::min<rlim_t>(soft == RLIM_INFINITY ? 65536 : soft, 65536) / 8);
}

int WalkTable::folderDescriptor(const File& file) const
{
    if (!folderFds_) {
        // Before finish() there is no cache and the caller opens by path.
        return -1;
    }
    std::atomic<int>& slot = folderFds_[file.folder];
    const int known = slot.load(std::memory_order_acquire);
    // A cached descriptor or -1 is returned without touching the budget.
    if (known != -2) {
        return known;
    }
    // fetch_add returns the count before this call, so with a budget of 128 the call that sees 128
    // undoes its reservation; the slot stays -2 and a later call tries again.
    if (folderFdsOpen_.fetch_add(1) >= folderFdBudget_) {
        folderFdsOpen_.fetch_sub(1);
        return -1;  // the budget is spent: its files are opened by their paths
    }
    // Only to open names below it: no read access to the folder is needed.
    int fd = DeepPath::open(folders_[file.folder].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int expected = -2;
    // Only the thread that swaps -2 out publishes its result; a failed open is cached as -1 and
    // not retried.
    if (!slot.compare_exchange_strong(expected, fd < 0 ? -1 : fd, std::memory_order_acq_rel)) {
        // Another thread opened it first.
        if (fd >= 0) {
            ::close(fd);
        }
        folderFdsOpen_.fetch_sub(1);
        // The failed exchange loaded the winner's value into expected.
        return expected;
    }
    if (fd < 0) {
        // A failed open holds no descriptor, so its budget place is returned.
        folderFdsOpen_.fetch_sub(1);
    }
    return fd < 0 ? -1 : fd;
}

const char* WalkTable::nameBytes(const File& file) const
{
    // The upper bits pick the chunk, the low 20 bits the position inside it.
    return nameChunks_[file.name >> kChunkBits].get() + (file.name & (kChunkSize - 1));
}

QByteArray WalkTable::name(const File& file) const
{
    // The arena holds no terminators, so nameLength bounds the copy.
    return QByteArray(nameBytes(file), file.nameLength);
}

void WalkTable::nameInto(const File& file, char* out) const
{
    std::memcpy(out, nameBytes(file), file.nameLength);
    // out needs nameLength + 1 bytes, at most 256.
    out[file.nameLength] = 0;
}

QByteArray WalkTable::path(const File& file) const
{
    const QByteArray& folder = folders_[file.folder];
    QByteArray out;
    out.reserve(folder.size() + 1 + file.nameLength);
    out.append(folder);
    // "/" and "a" give "/a"; "/home" and "a" give "/home/a".
    if (!out.endsWith('/')) {
        out.append('/');
    }
    out.append(nameBytes(file), file.nameLength);
    return out;
}

dev_t WalkTable::device(const File& file) const
{
    return origins_[file.origin].device;
}

bool WalkTable::readByContent(const File& file) const
{
    if (!byContent_) {
        // Before finish() the question is asked on every call.
        return DiskIdentity::readsContent(path(file), origins_[file.origin].device);
    }
    std::atomic<int8_t>& known = byContent_[file.origin];
    int8_t value = known.load(std::memory_order_relaxed);
    // Concurrent first readers may each ask DiskIdentity::readsContent, and the last store stays.
    if (value < 0) {
        value = DiskIdentity::readsContent(path(file), origins_[file.origin].device) ? 1 : 0;
        known.store(value, std::memory_order_relaxed);
    }
    return value != 0;
}

const std::optional<QByteArray>& WalkTable::volume(const File& file) const
{
    return origins_[file.origin].volume;
}

ResourceValueURL WalkTable::resourceValueURL(const File& file) const
{
    const QByteArray itemPath = path(file);
    ResourceValues v;
    v.name = name(file);
    v.isDirectory = (file.flags & directory) != 0;
    v.isRegularFile = (file.flags & regular) != 0;
    v.isSymbolicLink = (file.flags & symbolicLink) != 0;
    // Anything neither a directory nor a regular file counts as an alias, a symbolic link among
    // them.
    v.isAliasFile = !v.isDirectory && !v.isRegularFile;
    v.isApplication = (file.flags & application) != 0;
    v.isHidden = (file.flags & hidden) != 0;
    // A directory's size is its contents' total for grouping, but it is reported as 0 here.
    v.totalFileSize = v.isRegularFile ? file.size : 0;
    v.device = origins_[file.origin].device;
    v.inode = static_cast<ino_t>(file.inode);
    v.modificationTimeNs = file.modificationTimeNs;
    v.statusChangeTimeNs = file.statusChangeTimeNs;
    v.volumeURL = origins_[file.origin].volume;
    v.volumeIsLocal = origins_[file.origin].volumeIsLocal;
    // The walk let it through only when it could be read.
    v.isReadable = true;
    // AT_EACCESS checks with the effective ids, and a link is checked itself rather than its
    // target.
    const int flags = AT_EACCESS | (v.isSymbolicLink ? AT_SYMLINK_NOFOLLOW : 0);
    const int folder = folderDescriptor(file);
    if (folder >= 0) {
        // 255 name bytes at most plus the terminator.
        char nameBuffer[256];
        nameInto(file, nameBuffer);
        v.isWritable = faccessat(folder, nameBuffer, W_OK, flags) == 0;
    } else {
        // Without a folder descriptor, the whole path is resolved from the working directory.
        v.isWritable = faccessat(AT_FDCWD, itemPath.constData(), W_OK, flags) == 0;
    }
    return ResourceValueURL(itemPath, std::move(v));
}

size_t WalkTable::bytesHeld() const
{
    // Counts whole mapped chunks and vector capacities, not just what is used.
    size_t bytes = walked_.size() * kRecordsPerChunk * sizeof(File) + files_.capacity() * sizeof(File) +
                   sizes_.capacity() * sizeof(SizeEntry) + nameChunks_.size() * kChunkSize;
    for (const QByteArray& folder : folders_) {
        bytes += sizeof(QByteArray) + size_t(folder.capacity());
    }
    return bytes;
}
