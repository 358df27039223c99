#include "DiskIdentity.h"

#include "DeepPath.h"
#include "MountOrigin.h"
#include "ResourceValues.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The folders an overlay mounted with `options` stacks (its lower, upper
// and data layers), as mountinfo spells them; none when it names none.
QList<QByteArray> overlayLayers(const QByteArray& options)
{
    QList<QByteArray> layers;
    // mountinfo writes a ',', ' ', '=' or '\\' of a name as '\\' and three octal digits.
    const auto unescape = [](const QByteArray& text) {
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            bool octal = false;
            const int code = text[i] == '\\' ? text.mid(i + 1, 3).toInt(&octal, 8) : 0;
            if (octal && text.mid(i + 1, 3).size() == 3) {
                out.append(char(code));
                i += 3;
            } else {
                out.append(text[i]);
            }
        }
        return out;
    };
    for (const QByteArray& option : options.split(',')) {
        const qsizetype equals = option.indexOf('=');
        const QByteArray key = option.left(equals);
        if (equals < 0 || !(key == "lowerdir" || key == "lowerdir+" || key == "upperdir" || key == "datadir+")) {
            continue;
        }
        // Layers of one lowerdir are parted by ':' (one inside a name is "\\:").
        QByteArray layer;
        const QByteArray value = option.mid(equals + 1);
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ':') {
                layer.append(':');
                ++i;
            } else if (value[i] == ':' && key == "lowerdir") {
                layers.append(unescape(layer));
                layer.clear();
            } else {
                layer.append(value[i]);
            }
        }
        layers.append(unescape(layer));
    }
    layers.removeAll(QByteArray());
    return layers;
}

// The disk of the item at `path`; nothing when it cannot be examined.
// With `indirectOnly`, only Disk::indirect is told: the rest costs a look
// at the mount table on a FUSE disk, which a removal would pay per file.
std::optional<DiskIdentity::Disk> diskOf(const QByteArray& path, dev_t device, int depth, bool indirectOnly = false)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Also an item nested too deep for its path to be taken whole.
    const int fd = DeepPath::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct statfs fs {};
    const bool known = ::fstatfs(fd, &fs) == 0;
    const bool ownChangeTimes = known && !indirectOnly && FileManager::keepsOwnChangeTimesOf(fd);
    ::close(fd);
    if (!known) {
        return std::nullopt;
    }
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == OVERLAYFS_SUPER_MAGIC || type == ECRYPTFS_SUPER_MAGIC) {
        // It keeps what all its layers keep; one that cannot be read keeps nothing.
        const QByteArray real = FilePath::real(path);
        const auto mounts = MountTable::read();
        const MountEntry* entry = real.isEmpty() ? nullptr : mounts->volumeFor(real, device);
        if (!entry || depth > 8) {
            return DiskIdentity::Disk();
        }
        const QList<QByteArray> layers = entry->fileSystemType == "overlay"    ? overlayLayers(entry->superOptions)
                                         : entry->fileSystemType == "ecryptfs" ? QList<QByteArray>{entry->source}
                                                                               : QList<QByteArray>();
        if (layers.isEmpty()) {
            return DiskIdentity::Disk();
        }
        DiskIdentity::Disk stacked;
        stacked.indirect = false;
        stacked.ownChangeTimes = stacked.ownNumbers = stacked.keepsHoles = true;
        for (const QByteArray& layer : layers) {
            struct stat st {};
            const std::optional<DiskIdentity::Disk> below =
                ::stat(layer.constData(), &st) == 0 ? diskOf(layer, st.st_dev, depth + 1, indirectOnly) : std::nullopt;
            const DiskIdentity::Disk disk = below.value_or(DiskIdentity::Disk());
            stacked.indirect = stacked.indirect || disk.indirect;
            stacked.ownChangeTimes = stacked.ownChangeTimes && disk.ownChangeTimes;
            stacked.ownNumbers = stacked.ownNumbers && disk.ownNumbers;
            stacked.keepsHoles = stacked.keepsHoles && disk.keepsHoles;
        }
        return stacked;
    }
    DiskIdentity::Disk disk;
    disk.indirect = FileManager::isIndirectFileSystem(type, device);
    // FAT and exFAT (or a disk's daemon that cannot be told) keep neither
    // change times nor numbers of their own, nor holes.
    disk.ownChangeTimes = ownChangeTimes;
    disk.keepsHoles = ownChangeTimes;
    // A FUSE daemon (not a disk's, whose device is the disk's) numbers the
    // files it serves as it meets them, unless it passes on the numbers of
    // what it serves, which nothing outside it can tell.
    disk.ownNumbers = ownChangeTimes && !(type == FUSE_SUPER_MAGIC && ::major(device) == 0);
    return disk;
}

int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

DiskIdentity::Disk DiskIdentity::of(const QByteArray& path, dev_t device)
{
    return diskOf(path, device, 0).value_or(Disk());
}

DiskIdentity::Disk DiskIdentity::ofFolder(const QByteArray& folder)
{
    const QByteArray real = FilePath::real(folder);
    struct stat st {};
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0) {
        return Disk();
    }
    return of(real, st.st_dev);
}

bool DiskIdentity::servesIndirectly(const QByteArray& path, dev_t device)
{
    return diskOf(path, device, 0, true).value_or(Disk()).indirect;
}

bool DiskIdentity::readsContent(const QByteArray& path, dev_t device)
{
    return of(path, device).readsContent();
}

bool DiskIdentity::isItem(const ItemIdentity& expected, const struct stat& st, const QByteArray& path)
{
    if (expected.matches(st)) {
        return true;
    }
    // Only the numbers may differ: the rest must hold as it does anywhere.
    const mode_t type = st.st_mode & S_IFMT;
    if (!expected.isKnown() || (expected.type != 0 && type != expected.type) || expected.members) {
        return false;
    }
    if (S_ISREG(st.st_mode) &&
        (st.st_size != expected.size ||
         (expected.modificationTimeNs != 0 && nanoseconds(st.st_mtim) != expected.modificationTimeNs))) {
        return false;
    }
    // Asked only now, as it costs a look at the disk: most checks match.
    const std::optional<Disk> disk = diskOf(path, st.st_dev, 0);
    if (!disk || disk->ownNumbers) {
        return false;
    }
    // Where a change time is the file's own, it still tells a rewrite.
    return !S_ISREG(st.st_mode) || !disk->ownChangeTimes || expected.statusChangeTimeNs == 0 ||
           nanoseconds(st.st_ctim) == expected.statusChangeTimeNs;
}

QByteArray DiskIdentity::contentPathOf(const QByteArray& path)
{
    const std::optional<QByteArray> local = MountOrigin::localPathOf(path);
    return local && !local->isEmpty() ? *local : path;
}

namespace {

// The MD5 digest of the regular file at `readAt` (see contentOf).
QString digestAt(const QByteArray& readAt, const DiskIdentity::ContentRead& how)
{
    const int fd = DeepPath::open(readAt.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QString digest;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Pages cached from an earlier reading would answer for the file.
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        QCryptographicHash hash(QCryptographicHash::Md5);
        std::vector<char> buffer(1 << 20);
        int64_t total = 0;
        for (;;) {
            if (how.stop && how.stop->load()) {
                ::close(fd);
                return {};
            }
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0 && total == st.st_size) {
                    digest = total == 0 ? QStringLiteral("0") : QString::fromLatin1(hash.result().toHex());
                }
                break;
            }
            hash.addData(QByteArrayView(buffer.data(), got));
            total += got;
            if (how.read) {
                how.read(got);
            }
        }
    }
    ::close(fd);
    return digest;
}

}  // namespace

DiskIdentity::Content DiskIdentity::contentOf(const QByteArray& path, const ContentRead& how)
{
    MountOrigin origin;
    const std::optional<QByteArray> local = MountOrigin::localPathOf(path, origin);
    const bool resolved = local && !local->isEmpty();
    Content content;
    content.digest = digestAt(resolved ? *local : path, how);
    if (resolved && origin.holdsWrites && !content.digest.isEmpty()) {
        content.unsent = digestAt(path, how) != content.digest;
    }
    return content;
}
