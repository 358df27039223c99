#include "FileManager.h"

#include "Bundle.h"
#include "DeepPath.h"
#include "DiskIdentity.h"
#include "MountOrigin.h"
#include "ResourceValues.h"
#include "ShownName.h"
#include "TemporaryItems.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::mutex faultsMutex;
std::shared_ptr<const FileManagerFaults> currentFaults;
std::atomic<bool> haveFaults{false};

std::shared_ptr<const FileManagerFaults> faults()
{
    if (!haveFaults.load()) {
        return nullptr;
    }
    std::lock_guard lock(faultsMutex);
    return currentFaults;
}

QByteArray baseName(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray dirName(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A name in a message, as the screens show it.
QString display(const QByteArray& path)
{
    return shownName(path);
}

// What a move across devices, on this thread, could not read of its
// source (the item, or a member of a folder): its path, for the move's
// message. A member gone meanwhile is no failure to read.
thread_local QByteArray unreadableSource;

void noteUnreadable(const QByteArray& path, int code)
{
    if (code != ENOENT && code != ENOTDIR && code != FileManager::changedCode && unreadableSource.isEmpty()) {
        unreadableSource = path;
    }
}

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// An item reached through its parent folder, which is held open: every step
// after the look-up acts on that folder's entry, wherever the path's folders
// lead by then.
struct Entry {
    Fd parent;
    QByteArray name;
    QByteArray path;  // for messages and injected faults
    struct stat st {};
};

// Whether the folder entry `name` of the open folder `parentFd` (looked up
// as `st`) still holds the members a scan read in it.
bool holdsMembers(int parentFd, const QByteArray& name, const struct stat& st, const MembersDigest& members);

// Opens the parent folder of `path` and looks the entry up in it without
// following it. A path's own folders may be links (a home folder reached
// through one); what counts is that the entry found is the item expected.
int openEntry(const QByteArray& path, const ItemIdentity* expected, Entry& entry)
{
    QByteArray clean = path;
    while (clean.size() > 1 && clean.endsWith('/')) {
        clean.chop(1);
    }
    if (clean.isEmpty()) {
        return ENOENT;
    }
    const int slash = clean.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : clean.left(slash);
    entry.name = clean.mid(slash + 1);
    entry.path = clean;
    if (entry.name.isEmpty() || entry.name == "." || entry.name == "..") {
        return EINVAL;
    }
    // Also a folder nested too deep for its path to be taken whole.
    entry.parent = Fd(DeepPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!entry.parent.valid()) {
        return errno;
    }
    if (::fstatat(entry.parent.get(), entry.name.constData(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (expected && !DiskIdentity::isItem(*expected, entry.st, entry.path)) {
        return FileManager::changedCode;
    }
    if (expected && expected->members && !holdsMembers(entry.parent.get(), entry.name, entry.st, *expected->members)) {
        return FileManager::changedCode;
    }
    return 0;
}

bool sameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool FileManager::leavesDoneOpen(int code)
{
    switch (code) {
    case EIO:
    case ENOTCONN:
    case ETIMEDOUT:
    case ESTALE:
    case EREMOTEIO:
    case ECONNRESET:
    case ECONNABORTED:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOLINK:
    case ECOMM:
    case EPROTO:
    case EINTR:
        return true;
    default:
        return false;
    }
}

namespace {

// Whether a failed call on an entry of the open folder `dirFd` may have
// been done all the same: its error leaves that open, and the folder's file
// system is one whose replies can be lost on the way (a local disk's EIO is
// a failure).
bool mayBeDone(int code, int dirFd)
{
    if (!FileManager::leavesDoneOpen(code)) {
        return false;
    }
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(dirFd, &fs) != 0 || ::fstat(dirFd, &st) != 0) {
        return true;
    }
    return FileManager::isIndirectFileSystem(static_cast<unsigned long>(fs.f_type), st.st_dev);
}

// Looks for the entry `name` of the open folder `dirFd` (not followed) past
// the kernel's caches: a FUSE or network file system is asked anew. 0 when
// it is there, else the errno (ENOENT when it is gone).
int freshLookAt(int dirFd, const QByteArray& name)
{
    struct statx sx {};
    if (::statx(dirFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_INO, &sx) ==
        0) {
        return 0;
    }
    return errno;
}

// Opens an entry of an open folder without following it, and only when it is
// still the node looked up before.
int openAt(int dirFd, const QByteArray& name, const struct stat& st, int flags, Fd& out)
{
    out = Fd(::openat(dirFd, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid()) {
        return errno;
    }
    struct stat now {};
    if (::fstat(out.get(), &now) != 0) {
        return errno;
    }
    return sameNode(now, st) ? 0 : FileManager::changedCode;
}

// The names of an open folder's entries except "." and "..". Gives errno when
// it cannot be listed, else 0. Names are taken first, so the caller may
// change the folder while it goes through them.
int listEntries(int dirFd, std::vector<QByteArray>& names)
{
    const int copy = ::dup(dirFd);
    if (copy < 0) {
        return errno;
    }
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int code = errno;
        ::close(copy);
        return code;
    }
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) {
            names.emplace_back(n);
        }
    }
    ::closedir(dir);
    return 0;
}

// Opens the folder entry `name` of an open folder (still the node `st`) and
// lists what it holds.
int openFolderAt(int dirFd, const QByteArray& name, const struct stat& st, Fd& folder, std::vector<QByteArray>& names)
{
    if (const int code = openAt(dirFd, name, st, O_RDONLY | O_DIRECTORY, folder)) {
        return code;
    }
    return listEntries(folder.get(), names);
}

bool forEachMemberBelow(int dirFd, const QByteArray& relative, const FolderMembers::Visit& visit)
{
    std::vector<QByteArray> names;
    if (listEntries(dirFd, names) != 0) {
        return false;
    }
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        if (!visit(path, dirFd, name.constData(), st)) {
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd folder;
            if (openAt(dirFd, name, st, O_RDONLY | O_DIRECTORY, folder) != 0 ||
                !forEachMemberBelow(folder.get(), path, visit)) {
                return false;
            }
        }
    }
    return true;
}

bool holdsMembers(int parentFd, const QByteArray& name, const struct stat& st, const MembersDigest& members)
{
    Fd folder;
    if (!S_ISDIR(st.st_mode) || openAt(parentFd, name, st, O_RDONLY | O_DIRECTORY, folder) != 0) {
        return false;
    }
    const std::optional<MembersDigest> now = FolderMembers::of(folder.get());
    return now && *now == members;
}

// A rename that never replaces, of an entry of an open folder. File systems
// without RENAME_NOREPLACE get a hard link plus unlink for files (link
// refuses an existing name as well); folders there fall back to a checked
// rename.
int renameNoReplaceAt(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& to)
{
    if (::renameat2(fromDir, fromName.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) {
        return code;
    }
    struct stat st {};
    if (::fstatat(fromDir, fromName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromDir, fromName.constData(), toDir, to.constData(), 0) == 0) {
            if (::unlinkat(fromDir, fromName.constData(), 0) == 0) {
                return 0;
            }
            const int unlinked = errno;
            const int look = freshLookAt(fromDir, fromName);
            if (look == ENOENT) {
                return 0;  // done, only its answer was lost
            }
            // The old name stays: the new one goes again, and the move
            // counts as not done (a link that cannot go is only a second
            // name of the item, never a loss). After an answer that may
            // have been lost, a daemon that knows files by their node may
            // still find the old name's node under the new one: its folder's
            // listing must name it too. Where the old name is cannot be
            // told, both stay: the new name may be the last.
            const auto listed = [&] {
                std::vector<QByteArray> names;
                return listEntries(fromDir, names) == 0 && std::find(names.begin(), names.end(), fromName) != names.end();
            };
            if (look == 0 && (!FileManager::leavesDoneOpen(unlinked) || listed())) {
                (void)::unlinkat(toDir, to.constData(), 0);
            }
            return unlinked;
        }
        if (errno == EEXIST || errno == EXDEV) {
            return errno;
        }
    }
    if (::fstatat(toDir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(fromDir, fromName.constData(), toDir, to.constData()) == 0 ? 0 : errno;
}

// How a tree is deleted.
struct RemoveMode {
    // Whether test faults apply (they do not to the clean-up of our own copies).
    bool inject = true;
    // A moved item's source stops at its first failure, so that what has not
    // gone yet stays whole; a deletion removes what can be removed.
    bool stopAtFailure = false;
    // Entries unlinked so far.
    int64_t removed = 0;
};

// Deletes the entry `name` of the open folder `dirFd`, a folder with all it
// holds; `st` is what the entry was when looked up. Folders are entered
// through their own descriptors, never through a path, so a folder swapped
// for a link on the way is not followed.
int removeTreeAt(int dirFd, const QByteArray& name, const QByteArray& path, const struct stat& st, RemoveMode& mode)
{
    if (S_ISDIR(st.st_mode)) {
        Fd folder;
        std::vector<QByteArray> names;
        if (const int code = openFolderAt(dirFd, name, st, folder, names)) {
            return code;
        }
        int result = 0;
        for (const QByteArray& child : names) {
            struct stat childSt {};
            int code = ::fstatat(folder.get(), child.constData(), &childSt, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
            if (code == 0) {
                code = removeTreeAt(folder.get(), child, path + '/' + child, childSt, mode);
            }
            if (code != 0 && code != ENOENT && result == 0) {
                result = code;  // remove what can be removed, report the first failure
                if (mode.stopAtFailure) {
                    return result;
                }
            }
        }
        if (result != 0) {
            return result;
        }
        if (mode.inject) {
            if (const int code = FileManager::injectedFailure(FileStep::remove, path)) {
                return code;
            }
        }
        if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0) {
            return errno;
        }
        ++mode.removed;
        return 0;
    }
    if (mode.inject) {
        if (const int code = FileManager::injectedFailure(FileStep::remove, path)) {
            return code;
        }
    }
    if (::unlinkat(dirFd, name.constData(), 0) != 0) {
        return errno;
    }
    ++mode.removed;
    return 0;
}

int removeTreeAt(int dirFd, const QByteArray& name, const QByteArray& path, const struct stat& st, bool inject)
{
    RemoveMode mode;
    mode.inject = inject;
    return removeTreeAt(dirFd, name, path, st, mode);
}

// Owner and times of a link, the entry `name` of the open folder `dirFd`:
// best effort, the link itself is what counts.
void keepLinkOwnerAndTimes(int dirFd, const QByteArray& name, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::fchownat(dirFd, name.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Flushes the open folder `fd`'s entries to disk.
int flushFolderAt(int fd)
{
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems cannot sync a folder; that is no reason to fail.
    return result == EINVAL || result == EROFS ? 0 : result;
}

int syncFolder(const QByteArray& path)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() ? flushFolderAt(fd.get()) : errno;
}

// Gives the open item `out` the extended attributes of the open item `in`,
// every one it takes, as mv does: a user's tags, labels and ACLs travel
// with it. A source whose list cannot be read (a FUSE daemon that answers
// EIO) counts as having none, and a destination that takes an attribute
// not (a FAT stick, a name of another namespace) is no reason to fail.
void copyAttributes(int in, int out)
{
    std::vector<char> names;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t needed = ::flistxattr(in, nullptr, 0);
        if (needed <= 0) {
            return;
        }
        names.resize(static_cast<size_t>(needed));
        const ssize_t got = ::flistxattr(in, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return;
        }
        names.clear();  // the list grew meanwhile: ask again
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (length == 0) {
            continue;
        }
        ssize_t got = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const ssize_t needed = ::fgetxattr(in, name, nullptr, 0);
            if (needed < 0) {
                break;
            }
            value.resize(static_cast<size_t>(needed));
            got = ::fgetxattr(in, name, value.data(), value.size());
            if (got >= 0 || errno != ERANGE) {
                break;
            }
        }
        if (got >= 0) {
            (void)::fsetxattr(out, name, value.data(), static_cast<size_t>(got), 0);
        }
    }
}

// Gives the open copy `out` the owner, extended attributes, mode and times
// of the open item `in` (`st`), in that order: a change of owner drops
// some attributes (a file's capabilities) and set-id bits, so the
// attributes and the mode come after it.
void keepOwnerAttributesAndTimes(int in, int out, const struct stat& st)
{
    (void)::fchown(out, st.st_uid, st.st_gid);
    copyAttributes(in, out);
    (void)::fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out, times);
}

// Copies the bytes [start, end) of `in` to the same place in `out`; stops
// early where `in` ends. `reached` learns where the copied bytes end.
int copyRange(int in, int out, uint64_t start, uint64_t end, const QByteArray& from, std::vector<char>& buffer,
              uint64_t& reached)
{
    uint64_t at = start;
    while (at < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
        const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            noteUnreadable(from, errno);
            return errno;
        }
        if (got == 0) {
            break;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<size_t>(got - done),
                                         static_cast<off_t>(at) + done);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += put;
        }
        at += static_cast<uint64_t>(got);
        reached = std::max(reached, at);
        if (const int code = FileManager::injectedFailure(FileStep::copyData, from)) {
            return code;
        }
    }
    return 0;
}

// Copies the data of `in` to `out`, holes left as holes: only the ranges
// that SEEK_DATA and SEEK_HOLE show as data are written, so a sparse file
// takes no more room at the destination than at its place. A file system
// that cannot tell gets every byte. `reached` learns where the data ends.
int copyData(int in, int out, const QByteArray& from, uint64_t& reached)
{
    std::vector<char> buffer(1 << 20);
    constexpr uint64_t toTheEnd = std::numeric_limits<uint64_t>::max();
    uint64_t at = 0;
    for (;;) {
        const off_t start = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO) {
                return 0;  // no data past `at`: the rest is a hole
            }
            if (at == 0 && (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS || errno == ESPIPE)) {
                return copyRange(in, out, 0, toTheEnd, from, buffer, reached);
            }
            return errno;
        }
        const off_t end = ::lseek(in, start, SEEK_HOLE);
        if (end < 0) {
            return errno;
        }
        if (end <= start) {
            // A map that does not move on: read on to the end instead.
            return copyRange(in, out, static_cast<uint64_t>(start), toTheEnd, from, buffer, reached);
        }
        if (const int code = copyRange(in, out, static_cast<uint64_t>(start), static_cast<uint64_t>(end), from,
                                       buffer, reached)) {
            return code;
        }
        at = static_cast<uint64_t>(end);
    }
}

// Gives the copy `out` the length `length` where its data ends before: the
// tail is a hole. A file system that cannot extend a file that way gets its
// last byte written instead (a zero, as a hole reads).
int extendTo(int out, uint64_t length, uint64_t reached)
{
    if (length <= reached) {
        return 0;
    }
    if (::ftruncate(out, static_cast<off_t>(length)) == 0) {
        return 0;
    }
    const char zero = 0;
    for (;;) {
        const ssize_t put = ::pwrite(out, &zero, 1, static_cast<off_t>(length - 1));
        if (put == 1) {
            return 0;
        }
        if (put < 0 && errno != EINTR) {
            return errno;
        }
    }
}

// Fills the new, empty copy `out` with the regular file open as `in`
// (whose values are `st`); `from` names the source for injected faults. The
// copy keeps the source's holes, extended attributes, owner, mode and
// times, and its length is checked against the source's. With `flush` it
// is on disk before this returns; a batch flushes its copies together.
int fillCopy(int in, const QByteArray& from, int out, const struct stat& st, bool flush)
{
    uint64_t reached = 0;
    int result = copyData(in, out, from, reached);
    // The length the copy must have: the source's when it was looked up, or
    // more where it grew meanwhile (which the check below then refuses).
    const uint64_t length = std::max(reached, static_cast<uint64_t>(st.st_size));
    if (result == 0) {
        result = extendTo(out, length, reached);
    }
    if (result == 0) {
        keepOwnerAttributesAndTimes(in, out, st);
        if (flush && ::fsync(out) != 0) {
            result = errno;
        }
    }
    if (result == 0) {
        struct stat outSt {};
        struct stat nowSt {};
        if (::fstat(out, &outSt) != 0 || ::fstat(in, &nowSt) != 0) {
            result = errno;
        } else if (static_cast<uint64_t>(outSt.st_size) != length ||
                   static_cast<uint64_t>(nowSt.st_size) != length) {
            // Short copy, or the source changed while it was copied.
            result = EIO;
        }
    }
    return result;
}

// Copies the regular file open as `in` (whose values are `st`) to the new
// entry `to` of the open folder `toDir` (see fillCopy). `record`, when
// given, learns what was made as soon as it exists.
int copyFile(int in, const QByteArray& from, int toDir, const QByteArray& to, const struct stat& st,
             TemporaryItems::Record* record, bool flush)
{
    const int out = ::openat(toDir, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        return errno;
    }
    if (record) {
        record->created(out);
    }
    int result = fillCopy(in, from, out, st, flush);
    if (::close(out) != 0 && result == 0) {
        result = errno;
    }
    return result;
}

// Copies the entry `name` of the open folder `dirFd` (looked up as `st`) to
// the new entry `to` of the open folder `toDir`. Both are reached through
// descriptors only: a destination whose disk was unmounted meanwhile still
// has what was made there taken away through them. `record`, when given, is
// told of the copy's top as soon as it exists. With `flush`, every file and
// folder of the copy is on disk before this returns.
int copyTreeAt(int dirFd, const QByteArray& name, const QByteArray& from, const struct stat& st, int toDir,
               const QByteArray& to, TemporaryItems::Record* record, bool flush)
{
    if (S_ISREG(st.st_mode)) {
        Fd in;
        if (const int code = openAt(dirFd, name, st, O_RDONLY | O_NONBLOCK | O_NOCTTY, in)) {
            noteUnreadable(from, code);
            return code;
        }
        return copyFile(in.get(), from, toDir, to, st, record, flush);
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(static_cast<int>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlinkat(dirFd, name.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0) {
            noteUnreadable(from, errno);
            return errno;
        }
        if (n >= target.size()) {
            return ENAMETOOLONG;
        }
        target.truncate(static_cast<int>(n));
        if (::symlinkat(target.constData(), toDir, to.constData()) != 0) {
            return errno;
        }
        if (record) {
            const Fd node(::openat(toDir, to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (node.valid()) {
                record->created(node.get());
            }
        }
        keepLinkOwnerAndTimes(toDir, to, st);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        Fd folder;
        std::vector<QByteArray> names;
        if (const int code = openFolderAt(dirFd, name, st, folder, names)) {
            noteUnreadable(from, code);
            return code;
        }
        if (::mkdirat(toDir, to.constData(), 0700) != 0) {
            return errno;
        }
        const Fd copied(::openat(toDir, to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!copied.valid()) {
            return errno;
        }
        if (record) {
            record->created(copied.get());
        }
        for (const QByteArray& child : names) {
            struct stat childSt {};
            if (::fstatat(folder.get(), child.constData(), &childSt, AT_SYMLINK_NOFOLLOW) != 0) {
                noteUnreadable(from + '/' + child, errno);
                return errno;  // a copy stops at its first failure
            }
            if (const int code =
                    copyTreeAt(folder.get(), child, from + '/' + child, childSt, copied.get(), child, nullptr, flush)) {
                return code;
            }
        }
        keepOwnerAttributesAndTimes(folder.get(), copied.get(), st);
        // What the folder holds must be on disk before the copy counts as made.
        if (flush) {
            return flushFolderAt(copied.get());
        }
        return 0;
    }
    // Pipes, sockets and devices are never copied.
    return EOPNOTSUPP;
}

// Whether the open file or folder `fd` is immutable or append-only, which
// keeps even root from removing it (or, for a folder, what it holds). File
// systems without such flags say so, and then nothing is pinned.
bool isPinned(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether entries can be removed from the open folder `fd`.
int takesRemovals(int fd)
{
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return errno;  // no permission, or a read-only disk
    }
    return isPinned(fd) ? EPERM : 0;
}

// Whether the entry `name` of the open folder `dirFd` (whose values are
// `dirSt`) can be removed with all it holds, as far as can be told without
// removing anything: no member is pinned, every folder takes removals, and
// no sticky folder keeps another user's entry. 0 when it can.
int removableAt(int dirFd, const struct stat& dirSt, const QByteArray& name, const struct stat& st)
{
    const uid_t user = ::geteuid();
    if ((dirSt.st_mode & S_ISVTX) != 0 && user != 0 && st.st_uid != user && dirSt.st_uid != user) {
        return EPERM;
    }
    if (S_ISREG(st.st_mode)) {
        Fd file;
        // A file that cannot be opened cannot be copied either; the copy says why.
        const bool opened = openAt(dirFd, name, st, O_RDONLY | O_NONBLOCK | O_NOCTTY, file) == 0;
        return opened && isPinned(file.get()) ? EPERM : 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        return 0;  // links cannot carry the flags
    }
    Fd folder;
    std::vector<QByteArray> names;
    if (const int code = openFolderAt(dirFd, name, st, folder, names)) {
        return code;
    }
    if (isPinned(folder.get())) {
        return EPERM;
    }
    if (!names.empty()) {
        if (const int code = takesRemovals(folder.get())) {
            return code;
        }
    }
    for (const QByteArray& child : names) {
        struct stat childSt {};
        if (::fstatat(folder.get(), child.constData(), &childSt, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno;
        }
        if (const int code = removableAt(folder.get(), st, child, childSt)) {
            return code;
        }
    }
    return 0;
}

// The same for an entry looked up through its parent folder.
int removable(const Entry& entry, const struct stat& st)
{
    struct stat parent {};
    if (::fstat(entry.parent.get(), &parent) != 0) {
        return errno;
    }
    if (const int code = takesRemovals(entry.parent.get())) {
        return code;
    }
    return removableAt(entry.parent.get(), parent, entry.name, st);
}

const QByteArray movePrefix = QByteArrayLiteral(".twinsweep-move-");

// A fresh name beside `to` for the copy in progress.
QByteArray temporaryNameBeside(const QByteArray& to)
{
    const QByteArray folder = dirName(to);
    for (;;) {
        const QByteArray candidate = folder + '/' + FileManager::temporaryName(movePrefix);
        struct stat st {};
        // Only a name in use is passed over: a look that fails otherwise (a
        // folder that cannot be read) must not keep the search going forever.
        if (::lstat(candidate.constData(), &st) != 0) {
            return candidate;
        }
    }
}

QByteArray unescapeLabel(const QByteArray& label)
{
    // udev writes unsafe characters of a label as \xHH.
    QByteArray out;
    for (int i = 0; i < label.size(); ++i) {
        if (label[i] == '\\' && i + 3 < label.size() && label[i + 1] == 'x') {
            bool ok = false;
            const int value = label.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(label[i]);
    }
    return out;
}

QByteArray resolved(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) {
        return {};
    }
    QByteArray result(real);
    ::free(real);
    return result;
}

// The label of the device mounted from `source`, through /dev/disk/by-label.
QString labelOf(const QByteArray& source)
{
    if (!source.startsWith('/')) {
        return {};
    }
    const QByteArray device = resolved(source);
    if (device.isEmpty()) {
        return {};
    }
    const QByteArray folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        return {};
    }
    QString label;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray n(entry->d_name);
        if (n == "." || n == "..") {
            continue;
        }
        if (resolved(folder + '/' + n) == device) {
            label = QString::fromUtf8(unescapeLabel(n));
            break;
        }
    }
    ::closedir(dir);
    return label;
}

}  // namespace

FileManager& FileManager::default_()
{
    static FileManager manager;
    return manager;
}

void FileManager::setFaults(FileManagerFaults faults)
{
    std::lock_guard lock(faultsMutex);
    currentFaults = std::make_shared<const FileManagerFaults>(std::move(faults));
    haveFaults.store(true);
}

void FileManager::clearFaults()
{
    std::lock_guard lock(faultsMutex);
    currentFaults.reset();
    haveFaults.store(false);
}

int FileManager::injectedFailure(FileStep step, const QByteArray& path)
{
    const auto f = faults();
    return f && f->fail ? f->fail(step, path) : 0;
}

Error FileManager::posixError(int code, const QString& description)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    return Error::make(QStringLiteral("NSPOSIXErrorDomain"), code,
                       description + QStringLiteral(" (") + reason + QLatin1Char(')'), reason);
}

QByteArray FileManager::temporaryName(const QByteArray& prefix)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    return prefix + QByteArray::number(::getpid()) + '-' + QByteArray::number(counter.fetch_add(1)) + '-' +
           QByteArray::number(static_cast<quint32>(random()), 16);
}

bool FileManager::isIndirectFileSystem(unsigned long fsType, dev_t device)
{
    switch (fsType) {
    case FUSE_SUPER_MAGIC:
        return ::major(device) == 0;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

namespace {

// A file system type of the FAT family, as a mount table or a FUSE
// daemon names it.
bool isFatName(const QByteArray& name)
{
    static const QByteArray names[] = {"vfat", "msdos", "umsdos", "fat", "exfat", "fusefat", "exfat-fuse", "fuse-exfat"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// What the FUSE daemon serving the disk mounted at `mountPoint` says of it
// by its program's name (mount.exfat-fuse, fusefat, ntfs-3g); nullopt when
// no daemon of this machine names that mount point.
std::optional<bool> keepsOwnChangeTimesByDaemon(const QByteArray& mountPoint)
{
    // Only a daemon of such a disk is asked which mount it serves: the
    // words of another program may lead anywhere, a stalled mount too.
    bool fat = false;
    const QList<QByteArray> words = MountOrigin::daemonCommandLine(mountPoint, [&](const QByteArray& program) {
        const QByteArray name = program.toLower();
        fat = name.contains("fat");
        return fat || name.contains("ntfs");
    });
    if (words.isEmpty()) {
        return std::nullopt;
    }
    return !fat;
}

// Answers per mount, asked once: the daemon's look-up walks every process.
// A mount is known by its id with its device, place and source, so another
// disk mounted later in its place is asked anew.
std::mutex ownChangeTimesMutex;
std::map<std::tuple<int, dev_t, QByteArray, QByteArray>, bool> ownChangeTimes;

}  // namespace

std::optional<bool> FileManager::keepsOwnChangeTimesByType(const QByteArray& mountType)
{
    const QByteArray type = mountType.toLower();
    if (type == "fuse" || type == "fuseblk") {
        return std::nullopt;
    }
    const QByteArray name = type.startsWith("fuse.") ? type.mid(5) : type.startsWith("fuseblk.") ? type.mid(8) : type;
    return !isFatName(name);
}

std::optional<bool> FileManager::keepsOwnChangeTimesByBootSector(const QByteArray& sector)
{
    if (sector.size() < 90) {
        return std::nullopt;
    }
    if (sector.mid(3, 8) == "EXFAT   ") {
        return false;
    }
    if (sector.mid(3, 8) == "NTFS    ") {
        return true;
    }
    // FAT12 and FAT16 name themselves at 54, FAT32 at 82; the boot
    // signature 0x29 tells the name is there.
    const bool fat16 = sector[38] == char(0x29) && sector.mid(54, 3) == "FAT";
    const bool fat32 = sector[66] == char(0x29) && sector.mid(82, 5) == "FAT32";
    if (fat16 || fat32) {
        return false;
    }
    return std::nullopt;
}

bool FileManager::keepsOwnChangeTimes(const QByteArray& path)
{
    const int fd = path.isEmpty() ? -1 : DeepPath::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const bool keeps = fd >= 0 && keepsOwnChangeTimesOf(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return keeps;
}

bool FileManager::keepsOwnChangeTimesOf(int fd)
{
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        return false;
    case FUSE_SUPER_MAGIC:
        break;
    default:
        return true;
    }
    const auto mounts = MountTable::read();
    const MountEntry* entry = mounts->entryForDevice(st.st_dev);
    if (!entry) {
        return false;
    }
    if (const std::optional<bool> byType = keepsOwnChangeTimesByType(entry->fileSystemType)) {
        return *byType;
    }
    const auto key = std::make_tuple(entry->mountId, st.st_dev, entry->mountPoint, entry->source);
    {
        std::lock_guard lock(ownChangeTimesMutex);
        if (const auto it = ownChangeTimes.find(key); it != ownChangeTimes.end()) {
            return it->second;
        }
    }
    std::optional<bool> told;
    if (entry->fileSystemType == "fuseblk" && entry->source.startsWith("/dev/")) {
        // Read without waiting on the device: a disk that went away says so.
        const int disk = ::open(entry->source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (disk >= 0) {
            struct stat device {};
            if (::fstat(disk, &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == st.st_dev) {
                char sector[512];
                const ssize_t got = ::pread(disk, sector, sizeof sector, 0);
                if (got == ssize_t(sizeof sector)) {
                    told = keepsOwnChangeTimesByBootSector(QByteArray(sector, sizeof sector));
                }
            }
            ::close(disk);
        }
    }
    if (!told) {
        told = keepsOwnChangeTimesByDaemon(entry->mountPoint);
    }
    const bool keeps = told.value_or(false);
    std::lock_guard lock(ownChangeTimesMutex);
    ownChangeTimes[key] = keeps;
    return keeps;
}

bool FileManager::fileExists(const QByteArray& path) const
{
    struct stat st {};
    return !path.isEmpty() && DeepPath::lstat(path.constData(), &st) == 0;
}

Error FileManager::partlyMovedError(int code, const QString& description)
{
    Error error = posixError(code, description);
    error.domain = QString::fromLatin1(partlyMovedDomain);
    return error;
}

Error FileManager::changedError()
{
    return Error::make(QStringLiteral("file has changed."), 2, localized("The file has changed since the scan."));
}

Error FileManager::unsentError()
{
    return Error::make(QStringLiteral("file has unsent changes."), 6,
                       localized("The file has changes its mount has not written yet."));
}

Error FileManager::uncheckedError()
{
    return Error::make(QStringLiteral("file cannot be checked."), 7,
                       localized("The file cannot be read past its mount\u2019s cache."));
}

namespace {

int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void appendRaw(QByteArray& out, uint64_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool ItemIdentity::matches(const struct stat& st) const
{
    if (!isKnown() || st.st_dev != device || st.st_ino != inode) {
        return false;
    }
    if (type != 0 && (st.st_mode & S_IFMT) != type) {
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        return st.st_size == size && (modificationTimeNs == 0 || nanoseconds(st.st_mtim) == modificationTimeNs) &&
               (statusChangeTimeNs == 0 || nanoseconds(st.st_ctim) == statusChangeTimeNs);
    }
    // A folder's size and times follow its contents; a link's say nothing.
    return true;
}

ItemIdentity ItemIdentity::of(const struct stat& st)
{
    ItemIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.type = st.st_mode & S_IFMT;
    identity.size = st.st_size;
    identity.modificationTimeNs = nanoseconds(st.st_mtim);
    identity.statusChangeTimeNs = nanoseconds(st.st_ctim);
    return identity;
}

bool FolderMembers::forEach(int dirFd, const Visit& visit)
{
    return forEachMemberBelow(dirFd, QByteArray(), visit);
}

void FolderMembers::add(const QByteArray& relativePath, const struct stat& st)
{
    // What ItemIdentity compares of each: a folder is its node (what it
    // holds is noted member by member), anything else its node, size and
    // times as well.
    QByteArray what;
    what.reserve(48);
    appendRaw(what, st.st_mode & S_IFMT);
    appendRaw(what, st.st_dev);
    appendRaw(what, st.st_ino);
    if (!S_ISDIR(st.st_mode)) {
        appendRaw(what, static_cast<uint64_t>(st.st_size));
        appendRaw(what, static_cast<uint64_t>(nanoseconds(st.st_mtim)));
        appendRaw(what, static_cast<uint64_t>(nanoseconds(st.st_ctim)));
    }
    members_.emplace_back(relativePath, std::move(what));
}

MembersDigest FolderMembers::digest() const
{
    std::vector<const std::pair<QByteArray, QByteArray>*> sorted;
    sorted.reserve(members_.size());
    for (const auto& member : members_) {
        sorted.push_back(&member);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const auto* member : sorted) {
        // Lengths make the encoding unambiguous whatever bytes the names hold.
        hash.addData(QByteArray::number(member->first.size()) + ':' + member->first +
                     QByteArray::number(member->second.size()) + ':' + member->second);
    }
    const QByteArray result = hash.result();
    MembersDigest out{};
    std::copy_n(result.constData(), std::min<size_t>(out.size(), size_t(result.size())), out.begin());
    return out;
}

std::optional<MembersDigest> FolderMembers::of(int dirFd)
{
    FolderMembers members;
    const bool whole = forEach(dirFd, [&](const QByteArray& path, int, const char*, const struct stat& st) {
        members.add(path, st);
        return true;
    });
    return whole ? std::optional<MembersDigest>(members.digest()) : std::nullopt;
}

namespace {

Error errorFor(int code, const QString& description)
{
    switch (code) {
    case FileManager::changedCode:
        return FileManager::changedError();
    case FileManager::unsentCode:
        return FileManager::unsentError();
    case FileManager::uncheckedCode:
        return FileManager::uncheckedError();
    default:
        return FileManager::posixError(code, description);
    }
}

// What a move that failed left at its destination.
enum class MoveLeft {
    nothing,        // the item is at its place, as it was
    partOfSource,   // the full copy arrived, part of the source stayed
    sourceGone,     // the full copy arrived, and the source was gone before it could be removed
    maybeBoth,      // the full copy arrived; the source's removal may or may not have been done
};

// What a record of a copy that took its final name keeps of the item it
// was made from: its identity when it was copied, its path, and the id of
// its file system, which tells that file system also when it comes back
// under another device number (after a restart, or a crash).
QByteArray arrivalNote(const QByteArray& sourcePath, const struct stat& st, uint64_t fileSystem)
{
    const ItemIdentity was = ItemIdentity::of(st);
    QByteArray note;
    for (const uint64_t value :
         {uint64_t(was.device), uint64_t(was.inode), uint64_t(was.type), uint64_t(was.size),
          uint64_t(was.modificationTimeNs), uint64_t(was.statusChangeTimeNs)}) {
        appendRaw(note, value);
    }
    // A path holds no NUL: what follows it is the file system's id.
    return note + sourcePath + '\0' + QByteArray::number(static_cast<qulonglong>(fileSystem));
}

bool readArrivalNote(const QByteArray& note, QByteArray& sourcePath, ItemIdentity& was, uint64_t& fileSystem)
{
    constexpr qsizetype fields = 6;
    if (note.size() <= fields * qsizetype(sizeof(uint64_t))) {
        return false;
    }
    uint64_t values[fields];
    std::memcpy(values, note.constData(), sizeof values);
    was.device = static_cast<dev_t>(values[0]);
    was.inode = static_cast<ino_t>(values[1]);
    was.type = static_cast<mode_t>(values[2]);
    was.size = static_cast<int64_t>(values[3]);
    was.modificationTimeNs = static_cast<int64_t>(values[4]);
    was.statusChangeTimeNs = static_cast<int64_t>(values[5]);
    sourcePath = note.mid(sizeof values);
    // A note of an earlier version ends with the path.
    fileSystem = 0;
    if (const qsizetype end = sourcePath.indexOf('\0'); end >= 0) {
        fileSystem = sourcePath.mid(end + 1).toULongLong();
        sourcePath.truncate(end);
    }
    return sourcePath.startsWith('/');
}

// What a copy has of its original, member by member (the item itself
// first): the path inside, the kind, and for a file its size and
// modification time, which the copy is given. A faithful copy and its
// original that did not change since show the same; nothing when it
// cannot be gone through whole.
std::optional<QByteArray> shapeOf(int dirFd, const QByteArray& name, const struct stat& st)
{
    std::vector<QByteArray> members;
    const auto note = [&members](const QByteArray& relativePath, const struct stat& member) {
        QByteArray what;
        appendRaw(what, uint64_t(relativePath.size()));
        what += relativePath;
        appendRaw(what, member.st_mode & S_IFMT);
        if (!S_ISDIR(member.st_mode)) {
            appendRaw(what, uint64_t(member.st_size));
        }
        if (S_ISREG(member.st_mode)) {
            appendRaw(what, uint64_t(nanoseconds(member.st_mtim)));
        }
        members.push_back(std::move(what));
        return true;
    };
    note(QByteArray(), st);
    if (S_ISDIR(st.st_mode)) {
        Fd folder;
        if (openAt(dirFd, name, st, O_RDONLY | O_DIRECTORY, folder) != 0 || !FolderMembers::forEach(folder.get(), [&](const QByteArray& path, int, const char*, const struct stat& member) { return note(path, member); })) {
            return std::nullopt;
        }
    }
    std::sort(members.begin(), members.end());
    QByteArray shape;
    for (const QByteArray& member : members) {
        shape += member;
    }
    return shape;
}

// Whether the entry `name` of the open folder `dirFd` (looked up as `st`),
// a copy that arrived whole, is no more than a second copy: the item it
// was made from is still at its place as it was copied, and the two are
// alike.
bool isSecondCopy(int dirFd, const QByteArray& name, const struct stat& st, const QByteArray& note)
{
    QByteArray sourcePath;
    ItemIdentity was;
    uint64_t fileSystem = 0;
    Entry source;
    if (!readArrivalNote(note, sourcePath, was, fileSystem) || openEntry(sourcePath, nullptr, source) != 0) {
        return false;
    }
    // Its disk mounted again since (after a crash) may have another device
    // number: the file system's own id tells it is the same one.
    if (source.st.st_dev != was.device && fileSystem != 0 &&
        TemporaryItems::fileSystemId(source.parent.get()) == fileSystem) {
        was.device = source.st.st_dev;
    }
    if (!DiskIdentity::isItem(was, source.st, source.path)) {
        return false;
    }
    const std::optional<QByteArray> copy = shapeOf(dirFd, name, st);
    return copy && copy == shapeOf(source.parent.get(), source.name, source.st);
}

// Removes the copy that arrived as the entry `name` of the open folder
// `dir`, while it is still `copy`, to undo a move whose source stays.
int takeBack(int dir, const QByteArray& name, const QByteArray& path, const struct stat& copy)
{
    struct stat now {};
    if (::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!sameNode(now, copy)) {
        return FileManager::changedCode;
    }
    return removeTreeAt(dir, name, path, now, false);
}

// A fresh name in the open folder `dir` for the copy in progress.
QByteArray temporaryNameIn(int dir)
{
    for (;;) {
        const QByteArray candidate = FileManager::temporaryName(movePrefix);
        struct stat st {};
        // A look that fails otherwise (a disk gone) ends the search: the
        // exclusive create that follows replaces nothing either way.
        if (::fstatat(dir, candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return candidate;
        }
    }
}

// Whether `path` still leads to the open folder `dir`: a disk unmounted
// (or pulled) since leaves the descriptor on a disk nobody sees any more,
// and a folder moved away leaves it elsewhere. 0 when it does, ENOENT when
// it leads nowhere or elsewhere, another errno when that cannot be told.
int stillLeadsTo(const QByteArray& path, int dir)
{
    // Also a folder nested too deep for its path to be taken whole.
    const Fd there(DeepPath::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!there.valid()) {
        return errno == ENOTDIR ? ENOENT : errno;
    }
    struct stat thereSt {};
    struct stat held {};
    if (::fstat(there.get(), &thereSt) != 0 || ::fstat(dir, &held) != 0) {
        return errno;
    }
    return sameNode(thereSt, held) ? 0 : ENOENT;
}

// Whether the files open as `a` and `b` hold the same bytes, read past the
// page cache: 1 when they do, 0 when not, -errno when one cannot be read.
int sameBytes(int a, int b)
{
    (void)::posix_fadvise(a, 0, 0, POSIX_FADV_DONTNEED);
    (void)::posix_fadvise(b, 0, 0, POSIX_FADV_DONTNEED);
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> left(kChunk);
    std::vector<char> right(kChunk);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(a, left.data(), kChunk, at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        // The other may answer in smaller pieces.
        ssize_t other = 0;
        while (other < got || got == 0) {
            const ssize_t piece = ::pread(b, right.data() + other, size_t(std::max<ssize_t>(got - other, 1)), at + other);
            if (piece < 0 && errno == EINTR) {
                continue;
            }
            if (piece < 0) {
                return -errno;
            }
            if (got == 0) {
                return piece == 0 ? 1 : 0;  // both ended here, or the other goes on
            }
            if (piece == 0) {
                return 0;  // the other ends first
            }
            other += piece;
        }
        if (std::memcmp(left.data(), right.data(), size_t(got)) != 0) {
            return 0;
        }
        at += got;
    }
}

// Reads the regular file `source` for a copy: `write` is given it open, and
// what it is, and writes the copy; `openCopy` opens what it wrote, for
// reading. A regular file on a FUSE or network mount of this machine
// (sshfs, rclone of a local folder) is read at the local file the mount
// shows: its daemon may answer with bytes it kept from an earlier read for
// as long as the file's size and time hold (rclone's full cache), and the
// copy would then hold those instead of what goes. The local file must
// show the size and modification time the mount shows for the item (only
// the size where the mount shows times of its own, rclone --no-modtime),
// and keep them while it is copied; otherwise it changed since the mount
// last looked (FileManager::changedCode), and nothing is moved. Where a
// write through the mount may still wait in its daemon's cache (rclone's
// cache modes), the mount must show what the local file holds (else
// FileManager::unsentCode). A mount of this machine that cannot be
// resolved to its local file is read through, and what the copy read must
// be what a fresh read past the kernel's cache reads; where its daemon
// keeps a cache of its own, no read gets past that, and nothing is moved
// (FileManager::uncheckedCode).
int readToCopy(const Entry& source, const std::function<int(int in, const struct stat& st)>& write,
               const std::function<Fd()>& openCopy)
{
    const auto throughTheMount = [&] {
        Fd in;
        if (const int code = openAt(source.parent.get(), source.name, source.st, O_RDONLY | O_NONBLOCK | O_NOCTTY, in)) {
            noteUnreadable(source.path, code);
            return code;
        }
        return write(in.get(), source.st);
    };
    struct statfs fs {};
    if (::fstatfs(source.parent.get(), &fs) != 0 ||
        !FileManager::isIndirectFileSystem(static_cast<unsigned long>(fs.f_type), source.st.st_dev)) {
        return throughTheMount();
    }
    MountOrigin origin;
    const std::optional<QByteArray> local = MountOrigin::localPathOf(source.path, origin);
    if (!local) {
        return throughTheMount();
    }
    const auto openSource = [&source] {
        return Fd(::openat(source.parent.get(), source.name.constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    };
    if (local->isEmpty()) {
        if (origin.ownCache) {
            return FileManager::uncheckedCode;
        }
        int code = throughTheMount();
        if (code == 0) {
            const Fd fresh = openSource();
            const Fd copy = openCopy();
            const int same = fresh.valid() && copy.valid() ? sameBytes(fresh.get(), copy.get()) : -errno;
            code = same == 1 ? 0 : same == 0 ? FileManager::changedCode : -same;
        }
        return code;
    }
    const Fd in(DeepPath::open(local->constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        noteUnreadable(source.path, errno);
        return errno == ENOENT ? FileManager::changedCode : errno;
    }
    // A mount may keep whole seconds only.
    const auto shows = [&source, &origin](const struct stat& now) {
        return S_ISREG(now.st_mode) && now.st_size == source.st.st_size &&
               (!origin.showsTimes || now.st_mtim.tv_sec == source.st.st_mtim.tv_sec);
    };
    if (!shows(st)) {
        return FileManager::changedCode;
    }
    if (origin.holdsWrites) {
        const Fd shown = openSource();
        const int same = shown.valid() ? sameBytes(shown.get(), in.get()) : -errno;
        if (same != 1) {
            return same == 0 ? FileManager::unsentCode : -same;
        }
    }
    int code = write(in.get(), st);
    struct stat after {};
    if (code == 0 && ::fstat(in.get(), &after) != 0) {
        code = errno;
    } else if (code == 0 && (!shows(after) || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec ||
                             after.st_ctim.tv_sec != st.st_ctim.tv_sec || after.st_ctim.tv_nsec != st.st_ctim.tv_nsec)) {
        code = FileManager::changedCode;  // written to while it was copied
    }
    return code;
}

// Copies the item `source` to the new entry `to` of the open folder `toDir`
// (see copyTreeAt); a regular file is read as readToCopy() says.
int copyItemAt(const Entry& source, int toDir, const QByteArray& to, TemporaryItems::Record* record, bool flush)
{
    if (!S_ISREG(source.st.st_mode)) {
        return copyTreeAt(source.parent.get(), source.name, source.path, source.st, toDir, to, record, flush);
    }
    return readToCopy(
        source, [&](int in, const struct stat& st) { return copyFile(in, source.path, toDir, to, st, record, flush); },
        [&] { return Fd(::openat(toDir, to.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); });
}

// Whether the item `source` may be copied to the entry `toName` of the open
// folder `dest`: nothing is there yet, and the item can leave its place
// whole (a member that is immutable or append-only, a folder that takes
// no removals keep it from being copied at all).
int mayCopy(const Entry& source, int dest, const QByteArray& toName)
{
    struct stat st {};
    if (::fstatat(dest, toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return removable(source, source.st);
}

// Takes away the copy made under the temporary name `copyName` of the open
// folder `dest` (at `temporary`), recorded by `record`; one that cannot be
// taken away keeps its record, for a later run that reaches that folder.
void takeAwayCopy(int dest, const QByteArray& copyName, const QByteArray& temporary, TemporaryItems::Record& record)
{
    struct stat made {};
    int stays = ::fstatat(dest, copyName.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (stays == 0) {
        stays = removeTreeAt(dest, copyName, temporary, made, false);
    }
    if (stays != 0 && stays != ENOENT) {
        record.leave();
    } else {
        record.forget();
    }
}

// Copies the item `source` beside its destination, into the open folder
// `dest` (at `toFolder`) under a temporary name (`copyName`), recorded
// (`record`) before it is made, so that a run killed meanwhile leaves
// something the next one can prove is its own. What a failed copy made
// is taken away.
int copyBeside(const Entry& source, int dest, const QByteArray& toFolder, QByteArray& copyName,
               TemporaryItems::Record& record, bool flush)
{
    copyName = temporaryNameIn(dest);
    const QByteArray temporary = toFolder + '/' + copyName;
    record = TemporaryItems::recordBefore(temporary, FileManager::temporaryCopyKind);
    const int code = copyItemAt(source, dest, copyName, &record, flush);
    if (code != 0) {
        takeAwayCopy(dest, copyName, temporary, record);
    }
    return code;
}

// What becomes of the record of a copy that arrived under its final name.
enum class RecordFate {
    forget,  // the move is settled
    keep,    // the next run looks at the copy (the source may yet go)
    leave,   // a later clean-up takes the copy back, also in this process
};

// The end of a move whose full copy arrived as `to` (an entry of the open
// folder `dest`, whose path is `toFolder`), looked up as `copy`. `code` is
// what the steps before said: 0 when the copy and its name are on disk.
// The source goes only then, while the destination is still where the
// user looks for it, and while the source is still what was copied (and
// can still go whole: its flags may have changed while it was copied).
// Otherwise the copy is taken back, so that the item is in one place,
// unless the source went meanwhile or may be going: `left` says what
// stays where, and `fate` what becomes of the record of the arrival.
int removeMovedSource(int code, const Entry& source, const ItemIdentity* expected, int dest, const QByteArray& toFolder,
                      const QByteArray& to, const struct stat& copy, MoveLeft& left, RecordFate& fate)
{
    left = MoveLeft::nothing;
    fate = RecordFate::forget;
    if (code == 0) {
        code = stillLeadsTo(toFolder, dest);
    }
    struct stat now {};
    RemoveMode mode;
    mode.stopAtFailure = true;
    if (code == 0) {
        if (::fstatat(source.parent.get(), source.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            code = errno;
        } else if (!DiskIdentity::isItem(ItemIdentity::of(source.st), now, source.path) ||
                   (expected && expected->members &&
                    !holdsMembers(source.parent.get(), source.name, now, *expected->members))) {
            code = FileManager::changedCode;
        } else if ((code = removable(source, now)) == 0) {
            code = removeTreeAt(source.parent.get(), source.name, source.path, now, mode);
        }
    }
    if (code == 0) {
        return 0;
    }
    // Looked at past the caches: a FUSE or network file system may have
    // removed the source and lost its answer, while the kernel still knows
    // the name.
    const bool maybeDone = mayBeDone(code, source.parent.get());
    const int look = mode.removed > 0 ? 0 : freshLookAt(source.parent.get(), source.name);
    if (mode.removed > 0) {
        // Part of it is gone already: the full copy stays where it arrived.
        left = MoveLeft::partOfSource;
    } else if (look == ENOENT && maybeDone) {
        // Its removal was done, only the answer was lost: moved.
        return 0;
    } else if (look == 0 && maybeDone) {
        // It may yet go (a reply still on its way): neither is taken back.
        left = MoveLeft::maybeBoth;
        fate = RecordFate::keep;
    } else if (look == 0) {
        // The source is whole: take the copy back so the item is in one
        // place. Should that fail, the record of the arrival stays, and a
        // later run that reaches the folder takes it back.
        if (takeBack(dest, baseName(to), to, copy) != 0) {
            fate = RecordFate::leave;
        }
    } else if (look == ENOENT) {
        // Taken from its place by other hands: the copy is all there is now.
        left = MoveLeft::sourceGone;
    } else {
        // Where the source is cannot be told: the copy stays, said so, and
        // its record lets the next run take it back once it can.
        left = MoveLeft::maybeBoth;
        fate = RecordFate::keep;
    }
    return code;
}

// Moves the item at `from` to `to`. When the item had to be copied and the
// move failed after the full copy arrived, `left` says what stays where.
// The destination's folder is held open for the whole move: what is made
// there is made, put in place and, on failure, taken away through it, also
// when its disk went meanwhile; the source goes only while the
// destination's path still leads there.
int moveEntry(const QByteArray& from, const QByteArray& to, const ItemIdentity* expected, MoveLeft& left)
{
    left = MoveLeft::nothing;
    unreadableSource.clear();
    if (from.isEmpty() || to.isEmpty()) {
        return ENOENT;
    }
    Entry source;
    if (const int code = openEntry(from, expected, source)) {
        return code;
    }
    if (const int code = FileManager::injectedFailure(FileStep::name, to)) {
        return code;
    }
    const QByteArray toFolder = dirName(to);
    const QByteArray toName = baseName(to);
    const Fd dest(DeepPath::open(toFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dest.valid()) {
        return errno;
    }
    int code = FileManager::injectedFailure(FileStep::rename, from);
    if (code == 0) {
        code = renameNoReplaceAt(source.parent.get(), source.name, dest.get(), toName);
        if (code == 0) {
            return 0;
        }
        // A rename whose answer was lost may have been done.
        if (mayBeDone(code, source.parent.get()) && freshLookAt(source.parent.get(), source.name) == ENOENT &&
            freshLookAt(dest.get(), toName) == 0) {
            return 0;
        }
    }
    if (code != EXDEV) {
        return code;
    }
    if (const int code = mayCopy(source, dest.get(), toName)) {
        return code;
    }
    // Across file systems: copy beside the destination, then put it in place.
    QByteArray copyName;
    TemporaryItems::Record record;
    if (const int code = copyBeside(source, dest.get(), toFolder, copyName, record, true)) {
        return code;
    }
    const QByteArray temporary = toFolder + '/' + copyName;
    code = flushFolderAt(dest.get());
    // Recorded before the copy takes its final name, with what it is a copy
    // of: a run killed after that, with the source still at its place,
    // tells the next one that this copy is a second one.
    TemporaryItems::Record arrival;
    struct stat copy {};
    if (code == 0) {
        arrival = TemporaryItems::recordBefore(
            to, FileManager::arrivedCopyKind,
            arrivalNote(source.path, source.st, TemporaryItems::fileSystemId(source.parent.get())));
        const Fd node(::openat(dest.get(), copyName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!node.valid() || ::fstat(node.get(), &copy) != 0) {
            code = errno;
        } else {
            arrival.created(node.get());
        }
    }
    if (code == 0) {
        code = FileManager::injectedFailure(FileStep::finalRename, temporary);
    }
    if (code == 0) {
        code = stillLeadsTo(toFolder, dest.get());
    }
    if (code == 0) {
        code = renameNoReplaceAt(dest.get(), copyName, dest.get(), toName);
    }
    if (code != 0) {
        takeAwayCopy(dest.get(), copyName, temporary, record);
        return code;
    }
    record.forget();
    // The source goes only once the copy's name is on disk.
    RecordFate fate = RecordFate::forget;
    code = removeMovedSource(flushFolderAt(dest.get()), source, expected, dest.get(), toFolder, to, copy, left, fate);
    if (fate == RecordFate::keep) {
        arrival.keep();
    } else if (fate == RecordFate::leave) {
        arrival.leave();
    }
    return code;
}

// The error of a move of `from` to `to` that failed with `code`, leaving
// what `left` says; `unreadable` is what could not be read for its copy
// (see noteUnreadable), when that was the cause.
Error moveError(int code, MoveLeft left, const QByteArray& from, const QByteArray& to,
                const QByteArray& unreadable = {})
{
    const QString item = display(baseName(from));
    const QString folder = display(dirName(to));
    switch (left) {
    case MoveLeft::partOfSource:
        return FileManager::partlyMovedError(
            code, localized("A full copy of \u201C%1\u201D is in \u201C%2\u201D, but part of it could not be removed and stayed at its place.")
                      .arg(item, folder));
    case MoveLeft::sourceGone:
        return Error::make(QString::fromLatin1(FileManager::sourceGoneDomain), code,
                           localized("\u201C%1\u201D was copied to \u201C%2\u201D, but meanwhile something else removed it from its place: the copy there is the only one left.")
                               .arg(item, folder));
    case MoveLeft::maybeBoth:
        return Error::make(QString::fromLatin1(FileManager::maybeBothDomain), code,
                           localized("\u201C%1\u201D was copied to \u201C%2\u201D, but whether it left its place cannot be told: it may now be in both places.")
                               .arg(item, folder));
    case MoveLeft::nothing:
        break;
    }
    Error error = errorFor(code, FileManager::notMovedText(from, folder, unreadable));
    if (!unreadable.isEmpty()) {
        error.userInfo.insert(QLatin1String(FileManager::unreadableKey), unreadable);
    }
    return error;
}

int removeEntry(const QByteArray& path, const ItemIdentity* expected)
{
    Entry entry;
    if (const int code = openEntry(path, expected, entry)) {
        return code;
    }
    const int code = removeTreeAt(entry.parent.get(), entry.name, entry.path, entry.st, true);
    // An answer lost on its way back: what a fresh look shows counts.
    if (mayBeDone(code, entry.parent.get()) && freshLookAt(entry.parent.get(), entry.name) == ENOENT) {
        return 0;
    }
    return code;
}

// Removes from the open folder `dir` the items of `kind` that the records
// prove a process that ended made there, and that `mayGo` lets go.
int clearRecorded(int dir, const QByteArray& folder, const char* kind,
                  const std::function<bool(const QByteArray& name, const struct stat& st,
                                           const TemporaryItems::Leftover& leftover)>& mayGo)
{
    int cleared = 0;
    for (const TemporaryItems::Leftover& leftover : TemporaryItems::leftoversIn(folder, kind)) {
        const QByteArray name = baseName(leftover.path);
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                TemporaryItems::forget(leftover);
            }
            continue;
        }
        if (!leftover.isStillAt(dir, name) || !mayGo(name, st, leftover)) {
            TemporaryItems::forget(leftover);
            continue;
        }
        // An item that cannot be removed whole keeps its record for next time.
        if (removeTreeAt(dir, name, folder + '/' + name, st, false) == 0) {
            TemporaryItems::forget(leftover);
            ++cleared;
        }
    }
    return cleared;
}

}  // namespace

int FileManager::clearLeftoverMoves(const QByteArray& folder) const
{
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return 0;
    }
    // A copy cut short is of no use to anyone. One that arrived whole goes
    // only while it is a second copy: with its original gone or changed it
    // is what the user has of it now.
    return clearRecorded(dir.get(), folder, temporaryCopyKind, [](auto&&...) { return true; }) +
           clearRecorded(dir.get(), folder, arrivedCopyKind,
                         [&dir](const QByteArray& name, const struct stat& st, const TemporaryItems::Leftover& leftover) {
                             return isSecondCopy(dir.get(), name, st, leftover.extra);
                         });
}

std::optional<bool> FileManager::takesName(const QByteArray& folder, const QByteArray& characters) const
{
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return std::nullopt;
    }
    const QByteArray name = temporaryName(movePrefix) + characters;
    TemporaryItems::Record record = TemporaryItems::recordBefore(folder + '/' + name, temporaryCopyKind);
    const Fd made(::openat(dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (made.valid()) {
        record.created(made.get());
        if (::unlinkat(dir.get(), name.constData(), 0) != 0 && errno != ENOENT) {
            record.keep();  // the next clean-up of the folder takes it
        }
        return true;
    }
    const int code = errno;
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_nlink == 0) {
        return std::nullopt;  // the folder itself went
    }
    switch (code) {
    case EINVAL:
    case ENOENT:
    case EPERM:
    case EILSEQ:
        return false;
    default:
        return std::nullopt;
    }
}

int FileManager::flushFolder(const QByteArray& path)
{
    return syncFolder(path);
}

bool FileManager::moveItem(const QByteArray& from, const QByteArray& to, Error* error) const
{
    return moveItem(from, to, nullptr, error);
}

bool FileManager::moveItem(const QByteArray& from, const QByteArray& to, const ItemIdentity& expected,
                           Error* error) const
{
    return moveItem(from, to, &expected, error);
}

bool FileManager::moveItem(const QByteArray& from, const QByteArray& to, const ItemIdentity* expected,
                           Error* error) const
{
    MoveLeft left = MoveLeft::nothing;
    const int code = moveEntry(from, to, expected, left);
    if (code != 0 && error) {
        // Only a move that left nothing anywhere failed at reading its source.
        *error = moveError(code, left, from, to,
                           left == MoveLeft::nothing ? std::exchange(unreadableSource, QByteArray()) : QByteArray());
    }
    return code == 0;
}

struct FileManager::MoveBatch::Folder {
    QByteArray path;
    std::shared_ptr<const int> fd;  // held open while the batch lives
};

struct FileManager::MoveBatch::Item {
    QByteArray from;
    QByteArray to;
    std::optional<MembersDigest> members;  // of the item expected, a bundle
    struct stat source {};                 // the source when it was copied
    uint64_t sourceFileSystem = 0;
    size_t folder = 0;                     // in folders_
    // The copy until it is named: open without a name, or (under the
    // temporary name `copyName`, recorded by `record`) as a path.
    Fd copy;
    bool unnamed = false;
    QByteArray copyName;
    TemporaryItems::Record record;
    struct stat made {};  // the copy as named
    int namingError = 0;
    enum class State {
        copied,   // whole at its destination, without its name
        named,    // under its name, its source at its place
        moved,    // its source gone
        arrived,  // the copy stays where it arrived, the source (or part of it) too, or gone by other hands
        dropped,  // nothing of ours stays
    } state = State::copied;
};

FileManager::MoveBatch::MoveBatch() = default;

FileManager::MoveBatch::~MoveBatch()
{
    finish();
}

size_t FileManager::MoveBatch::size() const
{
    return items_.size();
}

bool FileManager::MoveBatch::holds(const QByteArray& to) const
{
    return std::any_of(items_.begin(), items_.end(),
                       [&to](const Item& item) { return item.to == to && item.state == Item::State::copied; });
}

int FileManager::MoveBatch::namingError(size_t index) const
{
    return items_.at(index).namingError;
}

bool FileManager::MoveBatch::add(const QByteArray& from, const QByteArray& to, const ItemIdentity* expected,
                                 Error* error)
{
    unreadableSource.clear();
    const auto fail = [&](int code) {
        if (error) {
            *error = moveError(code, MoveLeft::nothing, from, to, std::exchange(unreadableSource, QByteArray()));
        }
        return false;
    };
    if (from.isEmpty() || to.isEmpty()) {
        return fail(ENOENT);
    }
    Entry source;
    if (const int code = openEntry(from, expected, source)) {
        return fail(code);
    }
    if (const int code = FileManager::injectedFailure(FileStep::name, to)) {
        return fail(code);
    }
    const QByteArray toFolder = dirName(to);
    Item item;
    item.folder = size_t(std::find_if(folders_.begin(), folders_.end(),
                                      [&toFolder](const Folder& folder) { return folder.path == toFolder; }) -
                         folders_.begin());
    if (item.folder == folders_.size()) {
        // Held open: what is made there is made, named and taken away
        // through it, also once its disk went.
        const int fd = DeepPath::open(toFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return fail(errno);
        }
        folders_.push_back({toFolder, Aside::holdFolder(fd)});
    }
    const int dest = *folders_[item.folder].fd;
    if (const int code = mayCopy(source, dest, baseName(to))) {
        return fail(code);
    }
    item.from = source.path;
    item.to = to;
    item.members = expected ? expected->members : std::nullopt;
    item.source = source.st;
    item.sourceFileSystem = TemporaryItems::fileSystemId(source.parent.get());
    if (S_ISREG(source.st.st_mode)) {
        // A file without a name: a kill before it is named leaves nothing.
        // Open for reading too: a copy read through a mount is compared.
        Fd out(::openat(dest, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (out.valid()) {
            const int code = readToCopy(
                source, [&](int in, const struct stat& st) { return fillCopy(in, source.path, out.get(), st, false); },
                [&] { return Fd(::dup(out.get())); });
            if (code != 0) {
                return fail(code);  // it goes with its descriptor
            }
            item.copy = std::move(out);
            item.unnamed = true;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return fail(errno);
        }
    }
    if (!item.unnamed) {
        // A folder, a link, or a disk without unnamed files (FAT, exFAT,
        // FUSE): under a temporary name, recorded before it is made.
        if (const int code = copyBeside(source, dest, toFolder, item.copyName, item.record, false)) {
            return fail(code);
        }
        item.copy = Fd(::openat(dest, item.copyName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!item.copy.valid()) {
            const int code = errno;
            takeAwayCopy(dest, item.copyName, toFolder + '/' + item.copyName, item.record);
            return fail(code);
        }
    }
    items_.push_back(std::move(item));
    return true;
}

void FileManager::MoveBatch::record()
{
    // Each copy under the name it is to take, with what it is a copy of:
    // once named, a copy whose source is still at its place as it was is
    // known for a second one.
    std::vector<TemporaryItems::Made> made;
    for (const Item& item : items_) {
        if (item.state == Item::State::copied) {
            made.push_back({item.to, item.copy.get(), arrivalNote(item.from, item.source, item.sourceFileSystem)});
        }
    }
    if (!made.empty()) {
        list_ = TemporaryItems::recordMade(FileManager::arrivedCopyKind, made);
    }
}

int FileManager::MoveBatch::flushDisks(const std::vector<QByteArray>& alsoPaths) const
{
    std::vector<dev_t> flushed;
    const auto flushDisk = [&flushed](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return errno;
        }
        if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) {
            return 0;
        }
        flushed.push_back(st.st_dev);
        return ::syncfs(fd) == 0 ? 0 : errno;
    };
    for (const Folder& folder : folders_) {
        if (const int code = flushDisk(*folder.fd)) {
            return code;
        }
    }
    std::vector<QByteArray> paths = alsoPaths;
    if (const QByteArray records = TemporaryItems::recordFolder(); !records.isEmpty()) {
        paths.push_back(records);
    }
    for (const QByteArray& path : paths) {
        const Fd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            return errno;
        }
        if (const int code = flushDisk(fd.get())) {
            return code;
        }
    }
    return 0;
}

void FileManager::MoveBatch::name()
{
    for (Item& item : items_) {
        if (item.state != Item::State::copied) {
            continue;
        }
        const Folder& folder = folders_[item.folder];
        const int dest = *folder.fd;
        const QByteArray toName = baseName(item.to);
        const QByteArray temporary = folder.path + '/' + item.copyName;
        int code = FileManager::injectedFailure(FileStep::finalRename, item.unnamed ? item.to : temporary);
        if (code == 0) {
            code = stillLeadsTo(folder.path, dest);
        }
        struct stat before {};
        if (code == 0 && item.unnamed) {
            // Through the descriptor's name in /proc, which needs no
            // privilege; link refuses a name that is taken.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(item.copy.get());
            code = ::linkat(AT_FDCWD, self.constData(), dest, toName.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        } else if (code == 0) {
            code = ::fstat(item.copy.get(), &before) == 0 ? renameNoReplaceAt(dest, item.copyName, dest, toName) : errno;
        }
        if (code == 0 && ::fstat(item.copy.get(), &item.made) != 0) {
            code = errno;
            // A daemon that knows files by their path (ntfs-3g) no longer
            // finds the node of the temporary name once a disk without
            // renames that refuse a taken name had it linked under the new
            // one and unlinked: the new name shows it, while it is still
            // the node copied.
            if (!item.unnamed && ::fstatat(dest, toName.constData(), &item.made, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameNode(item.made, before)) {
                code = 0;
            }
            // Otherwise not known as ours: it cannot be taken back, and stays.
        }
        if (code != 0) {
            item.namingError = code;
            if (!item.unnamed) {
                takeAwayCopy(dest, item.copyName, temporary, item.record);
            }
            item.copy = Fd();
            item.state = Item::State::dropped;
            continue;
        }
        item.copy = Fd();
        item.state = Item::State::named;
    }
}

int FileManager::MoveBatch::flush()
{
    record();
    if (const int code = flushDisks()) {
        return code;
    }
    name();
    return flushDisks();
}

bool FileManager::MoveBatch::move(size_t index, Error* error)
{
    Item& item = items_.at(index);
    const auto fail = [&](int code, MoveLeft left) {
        if (error) {
            *error = moveError(code, left, item.from, item.to);
        }
        return false;
    };
    if (item.state != Item::State::named) {
        return fail(item.namingError != 0 ? item.namingError : EINVAL, MoveLeft::nothing);
    }
    // Its name is no longer the temporary one.
    item.record.forget();
    const Folder& folder = folders_[item.folder];
    // The source is looked up again: it goes only while it is still what
    // was copied.
    ItemIdentity copied = ItemIdentity::of(item.source);
    copied.members = item.members;
    Entry source;
    int code = openEntry(item.from, &copied, source);
    MoveLeft left = MoveLeft::nothing;
    RecordFate fate = RecordFate::forget;
    if (!source.parent.valid()) {
        // Its folder is gone, or cannot be looked into: the copy stays.
        item.state = Item::State::arrived;
        if (code == ENOENT || code == ENOTDIR) {
            return fail(code, MoveLeft::sourceGone);
        }
        keepList_ = true;
        return fail(code, MoveLeft::maybeBoth);
    }
    code = removeMovedSource(code, source, &copied, *folder.fd, folder.path, item.to, item.made, left, fate);
    if (fate == RecordFate::keep) {
        keepList_ = true;
    } else if (fate == RecordFate::leave) {
        leaveList_ = true;
    }
    if (code == 0) {
        item.state = Item::State::moved;
        return true;
    }
    item.state = left == MoveLeft::nothing && fate != RecordFate::leave ? Item::State::dropped : Item::State::arrived;
    return fail(code, left);
}

bool FileManager::MoveBatch::drop(size_t index)
{
    Item& item = items_.at(index);
    const Folder& folder = folders_[item.folder];
    bool gone = true;
    if (item.state == Item::State::copied && !item.unnamed) {
        takeAwayCopy(*folder.fd, item.copyName, folder.path + '/' + item.copyName, item.record);
    } else if (item.state == Item::State::named) {
        // Taken back while it is still the copy made; one that cannot be
        // is left to a later clean-up, which takes it as a second copy.
        item.record.forget();
        const int code = takeBack(*folder.fd, baseName(item.to), item.to, item.made);
        gone = code == 0 || code == ENOENT || code == FileManager::changedCode;
        if (!gone) {
            leaveList_ = true;
        }
    } else if (item.state != Item::State::copied) {
        return true;
    }
    item.copy = Fd();
    item.state = gone ? Item::State::dropped : Item::State::arrived;
    return gone;
}

void FileManager::MoveBatch::finish()
{
    for (size_t i = 0; i < items_.size(); ++i) {
        (void)drop(i);
    }
    // The removals of the sources reach their disks before the record of
    // the copies goes: a crash that lost one then still finds the record,
    // and the next clean-up the copy a second one. On the records' own disk
    // the removals come first anyway.
    struct stat records {};
    const QByteArray recordFolder = TemporaryItems::recordFolder();
    const bool recordsKnown = !recordFolder.isEmpty() && ::stat(recordFolder.constData(), &records) == 0;
    std::vector<dev_t> flushed;
    for (const Item& item : items_) {
        const dev_t device = item.source.st_dev;
        if (item.state != Item::State::moved || (recordsKnown && device == records.st_dev) ||
            std::find(flushed.begin(), flushed.end(), device) != flushed.end()) {
            continue;
        }
        flushed.push_back(device);
        const Fd folder(DeepPath::open(dirName(item.from).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid()) {
            (void)::syncfs(folder.get());
        }
    }
    if (leaveList_) {
        list_.leave();
    } else if (keepList_) {
        list_.keep();
    }
    list_.forget();
    items_.clear();
    folders_.clear();
    keepList_ = false;
    leaveList_ = false;
}

QString FileManager::notMovedText(const QByteArray& from, const QString& folder, const QByteArray& unreadable)
{
    const QString item = display(baseName(from));
    if (unreadable.isEmpty()) {
        return folder.isEmpty() ? localized("\u201C%1\u201D couldn\u2019t be moved to the Trash.").arg(item)
                                : localized("\u201C%1\u201D couldn\u2019t be moved to \u201C%2\u201D.").arg(item, folder);
    }
    // The destination took it; what stopped it is the reading of its source.
    if (!unreadable.startsWith(from + '/')) {
        return folder.isEmpty()
                   ? localized("\u201C%1\u201D couldn\u2019t be moved to the Trash: it couldn\u2019t be read.").arg(item)
                   : localized("\u201C%1\u201D couldn\u2019t be moved to \u201C%2\u201D: it couldn\u2019t be read.")
                         .arg(item, folder);
    }
    const QString member = display(unreadable.mid(from.size() + 1));
    return folder.isEmpty()
               ? localized("\u201C%1\u201D couldn\u2019t be moved to the Trash: \u201C%2\u201D in it couldn\u2019t be read.")
                     .arg(item, member)
               : localized("\u201C%1\u201D couldn\u2019t be moved to \u201C%2\u201D: \u201C%3\u201D in it couldn\u2019t be read.")
                     .arg(item, folder, member);
}

bool FileManager::removeItem(const QByteArray& path, Error* error) const
{
    return removeItem(path, nullptr, error);
}

bool FileManager::removeItem(const QByteArray& path, const ItemIdentity& expected, Error* error) const
{
    return removeItem(path, &expected, error);
}

bool FileManager::removeItem(const QByteArray& path, const ItemIdentity* expected, Error* error) const
{
    const int code = removeEntry(path, expected);
    if (code != 0 && error) {
        *error = errorFor(code, localized("\u201C%1\u201D couldn\u2019t be deleted.").arg(display(baseName(path))));
    }
    return code == 0;
}

std::optional<bool> FileManager::isItem(const QByteArray& path, const ItemIdentity& expected) const
{
    Entry entry;
    const int code = openEntry(path, &expected, entry);
    if (code == 0 || code == changedCode) {
        return code == 0;
    }
    return std::nullopt;
}

bool FileManager::writeFileAtomically(const QByteArray& requested, const QByteArray& data, Error* error,
                                      mode_t mode) const
{
    const auto fail = [&](int code) {
        if (error) {
            *error = posixError(code, localized("\u201C%1\u201D couldn\u2019t be saved.").arg(display(baseName(requested))));
        }
        return false;
    };
    if (requested.isEmpty() || requested.endsWith('/')) {
        return fail(EINVAL);
    }
    // A file kept as a link elsewhere (a settings file in a dotfiles folder)
    // is replaced where it lies; the link stays.
    struct stat existing {};
    QByteArray path = requested;
    if (::lstat(requested.constData(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        if (const QByteArray target = resolved(requested); !target.isEmpty()) {
            path = target;
        }
    }
    const bool replaces = ::stat(path.constData(), &existing) == 0;
    const QByteArray temporary = temporaryNameBeside(path);
    Fd out(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid()) {
        return fail(errno);
    }
    int code = 0;
    qsizetype done = 0;
    while (code == 0 && done < data.size()) {
        code = injectedFailure(FileStep::writeData, path);
        if (code != 0) {
            break;
        }
        const ssize_t put = ::write(out.get(), data.constData() + done, static_cast<size_t>(data.size() - done));
        if (put < 0) {
            code = errno == EINTR ? 0 : errno;
            continue;
        }
        done += put;
    }
    if (code == 0) {
        code = injectedFailure(FileStep::writeData, path);
    }
    // The flush is where a full disk shows on some file systems.
    if (code == 0 && ::fsync(out.get()) != 0) {
        code = errno;
    }
    struct stat written {};
    if (code == 0 && ::fstat(out.get(), &written) != 0) {
        code = errno;
    } else if (code == 0 && written.st_size != data.size()) {
        code = EIO;
    }
    if (code == 0 && replaces) {
        (void)::fchmod(out.get(), existing.st_mode & 07777);
    }
    if (::close(out.release()) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(temporary.constData(), path.constData()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.constData());
        return fail(code);
    }
    (void)syncFolder(dirName(path));
    return true;
}

std::optional<uint64_t> FileManager::systemFreeSize(const QByteArray& path) const
{
    if (const auto f = faults(); f && f->freeSize) {
        return f->freeSize(path);
    }
    struct statvfs vfs {};
    if (path.isEmpty() || ::statvfs(path.constData(), &vfs) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

std::optional<VolumeInfo> FileManager::volume(const QByteArray& path) const
{
    const QByteArray real = path.isEmpty() ? QByteArray() : resolved(path);
    struct stat st {};
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0) {
        return std::nullopt;
    }
    const auto mounts = MountTable::read();
    const MountEntry* entry = mounts->volumeFor(real, st.st_dev);
    if (!entry) {
        return std::nullopt;
    }
    VolumeInfo v;
    v.mountPoint = entry->mountPoint;
    v.source = entry->source;
    v.fsType = entry->fileSystemType;
    v.isLocal = MountTable::isLocalFileSystem(entry->fileSystemType);
    v.name = labelOf(v.source);
    if (v.name.isEmpty()) {
        v.name = display(v.mountPoint);
    }
    return v;
}

std::optional<QByteArray> FileManager::volumePath(const QByteArray& path) const
{
    const auto v = volume(path);
    return v ? std::optional<QByteArray>(v->mountPoint) : std::nullopt;
}

std::optional<QString> FileManager::volumeName(const QByteArray& path) const
{
    const auto v = volume(path);
    return v ? std::optional<QString>(v->name) : std::nullopt;
}

std::optional<uint64_t> FileManager::linkCount(const QByteArray& path) const
{
    struct stat st {};
    if (path.isEmpty() || DeepPath::lstat(path.constData(), &st) != 0) {
        return std::nullopt;
    }
    return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_nlink) : 1;
}

const QByteArray FileManager::asidePrefix = QByteArrayLiteral(".twinsweep-aside-");

std::optional<FileManager::Aside> FileManager::moveAside(const QByteArray& path, const ItemIdentity& expected,
                                                         const QByteArray& asideName, Error* error) const
{
    Entry entry;
    int code = asideName.startsWith(asidePrefix) ? openEntry(path, &expected, entry) : EINVAL;
    Aside aside;
    if (code == 0) {
        aside.name = entry.name;
        aside.folderPath = dirName(entry.path);
        aside.asideName = asideName;
        const ItemIdentity was = ItemIdentity::of(entry.st);
        aside.device = was.device;
        aside.type = was.type;
        aside.size = was.size;
        aside.modificationTimeNs = was.modificationTimeNs;
        code = renameNoReplaceAt(entry.parent.get(), entry.name, entry.parent.get(), asideName);
    }
    if (code == 0) {
        // What it is once aside is what it must be to go back: some file
        // systems date a file anew when it is renamed (fusefat), which is no
        // change of the file's own.
        struct stat st {};
        if (::fstatat(entry.parent.get(), asideName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            ItemIdentity::of(st).type == aside.type) {
            aside.size = ItemIdentity::of(st).size;
            aside.modificationTimeNs = ItemIdentity::of(st).modificationTimeNs;
        }
    }
    if (code != 0) {
        if (error) {
            *error = errorFor(code, localized("\u201C%1\u201D couldn\u2019t be moved.").arg(display(baseName(path))));
        }
        return std::nullopt;
    }
    aside.folder = Aside::holdFolder(entry.parent.release());
    return aside;
}

std::shared_ptr<const int> FileManager::Aside::holdFolder(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
}

FileManager::Aside FileManager::Aside::of(int fd, const QByteArray& folderPath, const QByteArray& name,
                                          const QByteArray& asideName)
{
    Aside aside;
    aside.folder = holdFolder(fd);
    aside.folderPath = folderPath;
    aside.name = name;
    aside.asideName = asideName;
    return aside;
}

std::optional<ItemIdentity> FileManager::putBack(const Aside& aside, Error* error) const
{
    const int folder = aside.folder ? *aside.folder : -1;
    const auto fail = [&](int code) -> std::optional<ItemIdentity> {
        if (error) {
            *error = errorFor(code, localized("\u201C%1\u201D couldn\u2019t be moved.").arg(display(aside.name)));
        }
        return std::nullopt;
    };
    const auto same = [&aside](const struct stat& st) {
        const ItemIdentity now = ItemIdentity::of(st);
        if (aside.device != 0 && now.device != aside.device) {
            return false;
        }
        if (aside.type != 0 && now.type != aside.type) {
            return false;
        }
        return now.type != S_IFREG || aside.size == 0 ||
               (now.size == aside.size && now.modificationTimeNs == aside.modificationTimeNs);
    };
    struct stat st {};
    if (!aside.asideName.startsWith(asidePrefix) ||
        ::fstatat(folder, aside.asideName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno);
    }
    if (!same(st)) {
        return fail(changedCode);
    }
    if (const int code = renameNoReplaceAt(folder, aside.asideName, folder, aside.name)) {
        // Its answer may have been lost with the rename done.
        if (!mayBeDone(code, folder) || freshLookAt(folder, aside.asideName) != ENOENT ||
            freshLookAt(folder, aside.name) != 0) {
            return fail(code);
        }
    }
    if (::fstatat(folder, aside.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno);
    }
    return ItemIdentity::of(st);
}

std::optional<bool> FileManager::opensAs(const QByteArray& path, const ItemIdentity& expected, bool reading) const
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Non-blocking and without a terminal: a FIFO or a device that took the
    // item's place is not waited on (and is no regular file to read).
    Fd fd(DeepPath::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno == ELOOP ? std::optional<bool>(false) : std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::nullopt;
    }
    if (!DiskIdentity::isItem(expected, st, path)) {
        return false;
    }
    if (!reading) {
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        // Pages cached from an earlier read would answer without the daemon.
        char first[4096];
        (void)::posix_fadvise(fd.get(), 0, sizeof first, POSIX_FADV_DONTNEED);
        ssize_t got = 0;
        do {
            got = ::pread(fd.get(), first, sizeof first, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return std::nullopt;
        }
        // A file with nothing to read where it had bytes is not that file.
        return got > 0 || st.st_size == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* folder = ::fdopendir(fd.get());
        if (!folder) {
            return std::nullopt;
        }
        fd.release();
        errno = 0;
        const bool listed = ::readdir(folder) != nullptr || errno == 0;
        ::closedir(folder);
        return listed ? std::optional<bool>(true) : std::nullopt;
    }
    return true;
}

int FileManager::freshLook(const QByteArray& path) const
{
    if (path.isEmpty()) {
        return ENOENT;
    }
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
    const Fd dir(DeepPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return errno;
    }
    return freshLookAt(dir.get(), path.mid(slash + 1));
}

std::optional<bool> FileManager::lists(const QByteArray& folder, const QByteArray& name) const
{
    Fd fd(folder.isEmpty() ? -1 : DeepPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (!listing) {
        return std::nullopt;
    }
    fd.release();
    std::optional<bool> found = false;
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) {
                found.reset();
            }
            break;
        }
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}
