/*
 * Reads the kernel's mount list into an immutable snapshot, fills an item's values from one lstat,
 * and offers path helpers that work on raw bytes. MountTable::read parses mountinfo lines into
 * MountEntry values, and fromEntries wraps any list the same way. ResourceValues::read takes an
 * lstat result through fromStat, repeats the access checks with the whole path, and then has
 * resolveVolume pick the item's mount through volumeFor on the normalised path. The FilePath
 * helpers never go through text except by way of percent-encoded file URLs or QFile::decodeName,
 * so names that are not UTF-8 keep their exact bytes.
 */
#include "ResourceValues.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
QByteArray unescapeMountField(const QByteArray& field)
{
    // Each \ooo becomes one byte, e.g. "\040" gives a blank (octal 40 is 32). A backslash not
    // followed by three octal digits is copied as it stands.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // The three digits sit at i+1..i+3, so i+3 must still be inside the field.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char d : oct) {
                ok = ok && d >= '0' && d <= '7';
            }
            if (ok) {
                out.append(static_cast<char>(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Compares whole components: "/home" is a prefix of "/home/x" but not of "/homework". A prefix of
// "/" matches every absolute path.
bool startsWithComponent(const QByteArray& path, const QByteArray& prefix)
{
    if (prefix == "/") {
        return path.startsWith('/');
    }
    return path.startsWith(prefix) && (path.size() == prefix.size() || path.at(prefix.size()) == '/');
}

bool endsWithApp(const QByteArray& name)
{
    // A bare ".app" is not counted; the name needs at least one byte before the suffix.
    return name.size() > 4 && name.endsWith(".app");
}

}  // namespace

// A missing or unreadable file gives an empty table rather than an error, and so does one whose
// lines cannot be parsed.
std::shared_ptr<const MountTable> MountTable::read(const QString& mountInfoPath)
{
    std::vector<MountEntry> entries;
    QFile file(mountInfoPath);
    if (file.open(QIODevice::ReadOnly)) {
        // /proc files report size 0: read until the end.
        const QByteArray all = file.readAll();
        // The empty text after the final newline has no "-" field and is skipped like any
        // malformed line.
        for (const QByteArray& line : all.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // id parent maj:min root mountpoint options [optional...] - type source superopts
            const qsizetype dash = fields.indexOf(QByteArray("-"));
            // The six fixed fields come before the optional ones, so the separator must be at
            // index 6 or later, and the file system type must follow it.
            if (dash < 6 || dash + 1 >= fields.size()) {
                continue;
            }
            const QList<QByteArray> majMin = fields.at(2).split(':');
            if (majMin.size() != 2) {
                continue;
            }
            bool okMajor = false;
            bool okMinor = false;
            const unsigned major = majMin.at(0).toUInt(&okMajor);
            const unsigned minor = majMin.at(1).toUInt(&okMinor);
            if (!okMajor || !okMinor) {
                continue;
            }
            MountEntry entry;
            bool okId = false;
            const int id = fields.at(0).toInt(&okId);
            entry.mountId = okId ? id : -1;
            entry.device = makedev(major, minor);
            entry.mountPoint = unescapeMountField(fields.at(4));
            // The check above already guarantees a type field; only the source and the super
            // options can be missing.
            entry.fileSystemType = dash + 1 < fields.size() ? fields.at(dash + 1) : QByteArray();
            entry.source = dash + 2 < fields.size() ? unescapeMountField(fields.at(dash + 2)) : QByteArray();
            entry.superOptions = dash + 3 < fields.size() ? fields.at(dash + 3) : QByteArray();
            entries.push_back(std::move(entry));
        }
    }
    return fromEntries(std::move(entries));
}

std::shared_ptr<const MountTable> MountTable::fromEntries(std::vector<MountEntry> entries)
{
    auto table = std::make_shared<MountTable>();
    table->entries_ = std::move(entries);
    return table;
}

// Example: with "/" on device 1 and "/home" on device 2, "/home/a/x" on device 2 gives "/home". On
// device 3, which no covering mount has, it falls back to "/home" as the longest prefix.
const MountEntry* MountTable::volumeFor(const QByteArray& path, dev_t device) const
{
    const MountEntry* onDevice = nullptr;
    const MountEntry* anyDevice = nullptr;
    // Later entries shadow earlier ones at the same point, so ">=" keeps the last.
    for (const MountEntry& entry : entries_) {
        if (!startsWithComponent(path, entry.mountPoint)) {
            continue;
        }
        if (!anyDevice || entry.mountPoint.size() >= anyDevice->mountPoint.size()) {
            anyDevice = &entry;
        }
        if (entry.device == device && (!onDevice || entry.mountPoint.size() >= onDevice->mountPoint.size())) {
            onDevice = &entry;
        }
    }
    return onDevice ? onDevice : anyDevice;
}

// A linear scan that keeps the last match, so a later mount of the same device replaces an earlier
// one.
const MountEntry* MountTable::entryForDevice(dev_t device) const
{
    const MountEntry* found = nullptr;
    for (const MountEntry& entry : entries_) {
        if (entry.device == device) {
            found = &entry;
        }
    }
    return found;
}

// Any type not in the list counts as local, e.g. "ext4" or an unknown one. Every FUSE type
// ("fuse", "fuseblk", "fuse.sshfs") counts as not local.
bool MountTable::isLocalFileSystem(const QByteArray& type)
{
    static const QByteArray network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
                                         "9p", "glusterfs", "lustre", "davfs", "coda", "gfs2", "ocfs2"};
    if (type == "fuse" || type == "fuseblk" || type.startsWith("fuse.")) {
        return false;
    }
    return std::find(std::begin(network), std::end(network), type) == std::end(network);
}

bool MountTable::isPseudoFileSystem(const QByteArray& type)
{
    static const QByteArray pseudo[] = {"proc",   "sysfs",     "devtmpfs", "debugfs",   "tracefs",
                                        "cgroup", "cgroup2",   "securityfs", "pstore",  "bpf",
                                        "autofs", "mqueue",    "hugetlbfs", "configfs", "fusectl",
                                        "binfmt_misc", "efivarfs", "devpts", "rpc_pipefs", "nsfs"};
    return std::find(std::begin(pseudo), std::end(pseudo), type) != std::end(pseudo);
}

// AT_EACCESS makes the checks use the effective user and group IDs. With a folder descriptor and a
// bare name, no path is resolved again from the root.
ResourceValues ResourceValues::fromStat(const struct stat& st, const QByteArray& name, int dirFd)
{
    ResourceValues v;
    v.name = name;
    v.isDirectory = S_ISDIR(st.st_mode);
    v.isRegularFile = S_ISREG(st.st_mode);
    v.isSymbolicLink = S_ISLNK(st.st_mode);
    // Everything that is neither a directory nor a regular file lands here: links, FIFOs, sockets
    // and devices.
    v.isAliasFile = !v.isDirectory && !v.isRegularFile;
    v.totalFileSize = static_cast<int64_t>(st.st_size);
    v.isHidden = name.startsWith('.');
    v.isApplication = v.isDirectory && endsWithApp(name);
    v.device = st.st_dev;
    v.inode = st.st_ino;
    // Both times become nanoseconds since the epoch, e.g. 2 s plus 5 ns gives 2000000005.
    v.modificationTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    v.statusChangeTimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    if (v.isSymbolicLink) {
        // The link itself, not its target: a dangling link is still an item.
        v.isReadable = true;
        v.isWritable = faccessat(dirFd, name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    } else {
        v.isReadable = faccessat(dirFd, name.constData(), R_OK, AT_EACCESS) == 0;
        v.isWritable = faccessat(dirFd, name.constData(), W_OK, AT_EACCESS) == 0;
    }
    return v;
}

std::optional<ResourceValues> ResourceValues::read(const QByteArray& path, const MountTable* mounts)
{
    struct stat st {};
    // lstat, not stat: a final link is described itself, so a dangling link still yields values.
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        return std::nullopt;
    }
    ResourceValues v = fromStat(st, FilePath::lastComponent(path), AT_FDCWD);
    // fromStat asked relative to the current folder with the bare name; ask
    // again with the whole path.
    if (v.isSymbolicLink) {
        v.isReadable = true;
        v.isWritable = faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    } else {
        v.isReadable = faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) == 0;
        v.isWritable = faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
    }
    if (mounts) {
        v.resolveVolume(path, *mounts);
    } else {
        // Without a table from the caller, each call reads mountinfo afresh, which costs a file
        // read per item.
        v.resolveVolume(path, *MountTable::read());
    }
    return v;
}

ItemIdentity ResourceValues::identity() const
{
    ItemIdentity id;
    id.device = device;
    id.inode = inode;
    // FIFOs, sockets and devices get type 0.
    id.type = isRegularFile ? S_IFREG : isDirectory ? S_IFDIR : isSymbolicLink ? S_IFLNK : 0;
    id.size = totalFileSize;
    id.modificationTimeNs = modificationTimeNs;
    id.statusChangeTimeNs = statusChangeTimeNs;
    id.members = members;
    return id;
}

void ResourceValues::resolveVolume(const QByteArray& path, const MountTable& mounts)
{
    if (const MountEntry* entry = mounts.volumeFor(FilePath::normalized(path), device)) {
        volumeURL = entry->mountPoint;
        volumeIsLocal = MountTable::isLocalFileSystem(entry->fileSystemType);
    } else {
        // A path no mount covers gets no volume and is treated as local.
        volumeURL.reset();
        volumeIsLocal = true;
    }
}

namespace FilePath {

QByteArray lastComponent(const QByteArray& path)
{
    QByteArray p = path;
    // Trailing slashes are dropped first, so "/a/b//" gives "b", while "/" and "//" give "".
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    if (p == "/") {
        return {};
    }
    const qsizetype slash = p.lastIndexOf('/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QByteArray parentFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a", "/a" gives "/". A path without a slash gives "/" as well, and "/a/b/"
    // gives "/a/b".
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray pathExtension(const QByteArray& path)
{
    const QByteArray name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at index 0 (".bashrc") or at the end ("a.") gives no extension; "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1) {
        return {};
    }
    return name.mid(dot + 1);
}

QByteArray normalized(const QByteArray& path)
{
    if (path.isEmpty()) {
        return path;
    }
    const bool absolute = path.startsWith('/');
    std::vector<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // At the root a ".." is dropped ("/../a" gives "/a"). In a relative path a leading one
            // is kept: "../a/../.." gives "../..".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    QByteArray out = absolute ? QByteArray("/") : QByteArray();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.append('/');
        }
        out.append(parts[i]);
    }
    // A relative path that cancels out entirely, e.g. "a/..", becomes "."; an absolute one already
    // reads "/".
    if (out.isEmpty()) {
        out = ".";
    }
    return out;
}

QByteArray real(const QByteArray& path)
{
    // realpath with a null buffer allocates its result, which free releases below. free on null
    // does nothing.
    char* resolved = path.isEmpty() ? nullptr : ::realpath(path.constData(), nullptr);
    const QByteArray result = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    return result;
}

QByteArray absolute(const QByteArray& path)
{
    if (path.isEmpty() || path.startsWith('/')) {
        return normalized(path);
    }
    QByteArray folder(4096, '\0');
    // The buffer doubles on ERANGE, from 4096 bytes until it passes 1 MiB, and then the path is
    // returned only normalised.
    while (::getcwd(folder.data(), size_t(folder.size())) == nullptr) {
        if (errno != ERANGE || folder.size() > (1 << 20)) {
            return normalized(path);  // no current folder to resolve against
        }
        folder.resize(folder.size() * 2);
    }
    // getcwd leaves a NUL terminator in a buffer sized larger, so the size is cut back to the
    // string's length.
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return normalized(folder + '/' + path);
}

bool isSameOrBelow(const QByteArray& path, const QByteArray& ancestor)
{
    return !ancestor.isEmpty() && startsWithComponent(path, ancestor);
}

QUrl fileUrl(const QByteArray& path)
{
    if (path.isEmpty()) {
        return {};
    }
    const QByteArray encoded = path.toPercentEncoding("/");
    return QUrl::fromEncoded(path.startsWith('/') ? "file://" + encoded : "file:" + encoded, QUrl::StrictMode);
}

QByteArray fromFileUrl(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString storedText(const QByteArray& path)
{
    const QString text = QString::fromUtf8(path);
    // Bytes that do not survive a UTF-8 round trip, and any text starting with "file:", which
    // fromStoredText would take for a URL, are stored as a URL.
    if (text.toUtf8() == path && !text.startsWith(QLatin1String("file:"))) {
        return text;
    }
    return QString::fromLatin1(fileUrl(path).toEncoded());
}

QByteArray fromStoredText(const QString& text)
{
    if (text.startsWith(QLatin1String("file:"))) {
        return fromFileUrl(QUrl::fromEncoded(text.toUtf8()));
    }
    return text.toUtf8();
}

namespace {
// The first `bytes` bytes of `text`, less the start of a character cut through.
QByteArray cutAt(const QByteArray& text, qsizetype bytes)
{
    bytes = std::clamp<qsizetype>(bytes, 0, text.size());
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands before a lead byte.
    // For "aé" (61 C3 A9) cut at 2, the byte at 2 is A9, so only "a" is kept.
    while (bytes > 0 && bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.left(bytes);
}
}  // namespace

QByteArray fittedName(const QByteArray& name, int maxBytes)
{
    if (name.size() <= maxBytes) {
        return name;
    }
    const QByteArray extension = pathExtension(name);
    // Example: "longname.txt" with maxBytes 10. The extension plus dot is 4, less than 5, so the
    // stem is cut to 6 and the result is "longna.txt". With maxBytes 6, 4 is not less than 3, and
    // the whole name is cut to "longna".
    if (!extension.isEmpty() && extension.size() + 1 < maxBytes / 2) {
        const QByteArray stem = name.left(name.size() - extension.size() - 1);
        return cutAt(stem, maxBytes - extension.size() - 1) + '.' + extension;
    }
    return cutAt(name, maxBytes);
}

QByteArray onDisk(const QByteArray& path)
{
    struct stat st {};
    // Relative paths and paths that already exist are returned as given; only an absolute path
    // that fails lstat is searched for.
    if (path.isEmpty() || path[0] != '/' || ::lstat(path.constData(), &st) == 0) {
        return path;
    }
    QByteArray resolved;
    for (const QByteArray& component : path.split('/')) {
        if (component.isEmpty()) {
            continue;
        }
        const QByteArray folder = resolved.isEmpty() ? QByteArray("/") : resolved;
        QByteArray candidate = resolved + '/' + component;
        // Components that exist keep their bytes; only a missing one is matched by its decoded
        // name in the folder built so far.
        if (::lstat(candidate.constData(), &st) != 0) {
            // Only one entry may decode to the same text, else the choice is not ours to make.
            const QString wanted = QFile::decodeName(component);
            QByteArray match;
            int matches = 0;
            if (DIR* dir = ::opendir(folder.constData())) {
                while (const dirent* entry = ::readdir(dir)) {
                    const QByteArray name(entry->d_name);
                    if (name != "." && name != ".." && QFile::decodeName(name) == wanted) {
                        match = name;
                        ++matches;
                    }
                }
                ::closedir(dir);
            }
            // No match, or more than one entry that decodes to the same text, leaves the original
            // path, so no guess is made.
            if (matches != 1) {
                return path;
            }
            candidate = resolved + '/' + match;
        }
        resolved = candidate;
    }
    return resolved.isEmpty() ? path : resolved;
}

}  // namespace FilePath
