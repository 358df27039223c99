#include "TemporaryItems.h"

#include "Bundle.h"
#include "DeepPath.h"
#include "FileManager.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "ResourceValues.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray recordPrefix = QByteArrayLiteral("item-");
const QByteArray partSuffix = QByteArrayLiteral(".new");
// A list record of a few hundred items stays well below it.
constexpr qint64 maxRecordSize = 1024 * 1024;
const QString itemsKey = QStringLiteral("Items");

// The whole of a small file; nothing when it cannot be read or is too big
// to be a record.
std::optional<QByteArray> readSmallFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || data.size() + got > maxRecordSize) {
            ::close(fd);
            return got == 0 ? std::optional<QByteArray>(data) : std::nullopt;
        }
        data.append(buffer, got);
    }
}

// Which process made a record: its pid, the boot it ran in and when it
// started, so a pid given to another process after a restart (or later in
// the same boot) is not taken for the one that made the record.
struct ProcessMark {
    qint64 pid = 0;
    QByteArray boot;
    qint64 started = 0;
};

QByteArray bootId()
{
    const std::optional<QByteArray> id = readSmallFile("/proc/sys/kernel/random/boot_id");
    return id ? id->trimmed() : QByteArray();
}

// The start time of a process in clock ticks since boot; 0 when unknown.
qint64 startOf(qint64 pid)
{
    const std::optional<QByteArray> stat = readSmallFile("/proc/" + QByteArray::number(pid) + "/stat");
    if (!stat) {
        return 0;
    }
    // The command name is in parentheses and may hold anything; the fields
    // after it start with the third, the state. The start time is the 22nd.
    const int close = stat->lastIndexOf(')');
    if (close < 0) {
        return 0;
    }
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}

const ProcessMark& thisProcess()
{
    static const ProcessMark mark{::getpid(), bootId(), startOf(::getpid())};
    return mark;
}

bool processGone(qint64 pid)
{
    return pid <= 0 || pid > INT_MAX || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Whether the process that made a record still runs. A process that cannot
// be told apart from it counts as running: its items may still be in use.
bool stillRuns(const ProcessMark& mark)
{
    if (mark.pid <= 0 || mark.pid > INT_MAX) {
        return false;
    }
    const ProcessMark& self = thisProcess();
    if (!self.boot.isEmpty() && !mark.boot.isEmpty() && mark.boot != self.boot) {
        return false;
    }
    if (mark.started != 0) {
        if (const qint64 started = startOf(mark.pid); started != 0) {
            return started == mark.started;
        }
    }
    return !processGone(mark.pid);
}

// The pid in a record's file name (item-<pid>-<n>-<hex>, perhaps with the
// suffix of one being written); 0 when there is none.
qint64 pidInName(const QByteArray& name)
{
    if (!name.startsWith(recordPrefix)) {
        return 0;
    }
    const int dash = name.indexOf('-', recordPrefix.size());
    bool ok = false;
    const qint64 pid = name.mid(recordPrefix.size(), dash - recordPrefix.size()).toLongLong(&ok);
    return ok ? pid : 0;
}

// What tells one node from another, also from a later one that was given
// the same inode number.
struct NodeMark {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    int64_t bornNs = 0;  // 0 when the file system keeps no birth time
    uint64_t fileSystem = 0;  // the file system's own id (statfs), 0 when not known
};

uint64_t fileSystemIdOf(const struct statfs& fs)
{
    uint64_t id = 0;
    static_assert(sizeof fs.f_fsid == sizeof id);
    std::memcpy(&id, &fs.f_fsid, sizeof id);
    return id;
}

// The id of the file system that holds the open item `fd`; 0 when unknown.
uint64_t fileSystemIdAt(int fd)
{
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 ? fileSystemIdOf(fs) : 0;
}

// The same for the entry `name` of `dirFd`, not followed.
uint64_t fileSystemIdAt(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const uint64_t id = fileSystemIdAt(fd);
    ::close(fd);
    return id;
}

// The mark of the entry `name` of `dirFd` (not followed), or of `dirFd`
// itself with AT_EMPTY_PATH; nothing, with errno set, when it cannot be read.
std::optional<NodeMark> markOf(int dirFd, const char* name, int flags = 0)
{
    struct statx sx {};
    if (::statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) {
        return std::nullopt;
    }
    NodeMark mark;
    mark.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    mark.inode = sx.stx_ino;
    mark.type = sx.stx_mode & S_IFMT;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        mark.bornNs = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    }
    return mark;
}

// `now` as looked up: its file system's id is asked only when the device
// differs. A disk mounted again after a crash or a restart may get another
// device number (btrfs gives each mount a new one, a loop or USB disk may
// come back under another): there the file system's own id (made of its
// UUID) tells the same file system, as the device did.
bool sameNode(const NodeMark& recorded, const NodeMark& now, const std::function<uint64_t()>& fileSystemNow = {})
{
    if (recorded.inode != now.inode || recorded.type != now.type ||
        (recorded.bornNs != 0 && now.bornNs != 0 && recorded.bornNs != now.bornNs)) {
        return false;
    }
    if (recorded.device == now.device) {
        return true;
    }
    return recorded.fileSystem != 0 && fileSystemNow && fileSystemNow() == recorded.fileSystem;
}

struct RecordContents {
    QByteArray kind;
    QByteArray path;
    QByteArray extra;
    ProcessMark process;
    std::optional<NodeMark> made;
    bool left = false;  // given up on by its process
    bool inList = false;  // one item of a list record
};

// The keys of a node's mark in a record's dictionary.
void insertMark(PlistDict& dict, const NodeMark& made)
{
    // Device and inode numbers are kept as the 64 bits they are.
    dict.insert(QStringLiteral("Device"), static_cast<qint64>(static_cast<quint64>(made.device)));
    dict.insert(QStringLiteral("Inode"), static_cast<qint64>(static_cast<quint64>(made.inode)));
    dict.insert(QStringLiteral("Type"), static_cast<qint64>(made.type));
    dict.insert(QStringLiteral("Born"), static_cast<qint64>(made.bornNs));
    if (made.fileSystem != 0) {
        dict.insert(QStringLiteral("FileSystem"), static_cast<qint64>(made.fileSystem));
    }
}

std::optional<NodeMark> markIn(const PlistDict& dict)
{
    if (!dict.contains(QStringLiteral("Inode"))) {
        return std::nullopt;
    }
    NodeMark made;
    made.device = static_cast<dev_t>(static_cast<quint64>(dict.value(QStringLiteral("Device")).toLongLong()));
    made.inode = static_cast<ino_t>(static_cast<quint64>(dict.value(QStringLiteral("Inode")).toLongLong()));
    made.type = static_cast<mode_t>(dict.value(QStringLiteral("Type")).toLongLong());
    made.bornNs = dict.value(QStringLiteral("Born")).toLongLong();
    made.fileSystem = static_cast<uint64_t>(dict.value(QStringLiteral("FileSystem")).toLongLong());
    return made;
}

QByteArray serialized(const RecordContents& r)
{
    PlistDict dict{{QStringLiteral("Kind"), QString::fromLatin1(r.kind)},
                   {QStringLiteral("Path"), r.path},
                   {QStringLiteral("Process"), r.process.pid},
                   {QStringLiteral("Boot"), QString::fromLatin1(r.process.boot)},
                   {QStringLiteral("Started"), r.process.started}};
    if (!r.extra.isEmpty()) {
        dict.insert(QStringLiteral("Extra"), r.extra);
    }
    if (r.left) {
        dict.insert(QStringLiteral("Left"), true);
    }
    if (r.made) {
        insertMark(dict, *r.made);
    }
    return PropertyList::serialize(QVariant::fromValue(dict), PropertyList::Format::xml).value_or(QByteArray());
}

std::optional<RecordContents> parsedDict(const PlistDict& dict);

// The items a record names: its one item, or each of a list record's;
// none when it is no record.
std::vector<RecordContents> parsed(const QByteArray& data)
{
    std::vector<RecordContents> records;
    const std::optional<QVariant> value = PropertyList::parse(data);
    if (!value || !value->canConvert<PlistDict>()) {
        return records;
    }
    const PlistDict dict = value->value<PlistDict>();
    if (!dict.contains(itemsKey)) {
        if (std::optional<RecordContents> one = parsedDict(dict)) {
            records.push_back(std::move(*one));
        }
        return records;
    }
    for (const QVariant& item : dict.value(itemsKey).toList()) {
        PlistDict entry = dict;
        entry.remove(itemsKey);
        const PlistDict own = item.value<PlistDict>();
        for (const PlistDict::Item& field : own.items()) {
            entry.insert(field.first, field.second);
        }
        if (std::optional<RecordContents> one = parsedDict(entry)) {
            one->inList = true;
            records.push_back(std::move(*one));
        }
    }
    return records;
}

std::optional<RecordContents> parsedDict(const PlistDict& dict)
{
    RecordContents r;
    r.kind = dict.value(QStringLiteral("Kind")).toString().toLatin1();
    r.path = dict.value(QStringLiteral("Path")).toByteArray();
    r.extra = dict.value(QStringLiteral("Extra")).toByteArray();
    r.process.pid = dict.value(QStringLiteral("Process")).toLongLong();
    r.process.boot = dict.value(QStringLiteral("Boot")).toString().toLatin1();
    r.process.started = dict.value(QStringLiteral("Started")).toLongLong();
    r.left = dict.value(QStringLiteral("Left")).toBool();
    if (r.kind.isEmpty() || !r.path.startsWith('/') || r.process.pid <= 0) {
        return std::nullopt;
    }
    r.made = markIn(dict);
    return r;
}

// Writes the record under a name of its own and renames it into place, so
// the record is always either its old or its new self. Data in the page
// cache survives a kill; a power failure may lose a record that was not
// flushed since (a Trash batch flushes its records with its information
// files), which only leaves its item uncleared.
bool writeRecordData(const QByteArray& file, const QByteArray& data)
{
    if (data.isEmpty()) {
        return false;
    }
    const QByteArray part = file + partSuffix;
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A single record is far smaller than a page: one write puts all of it,
    // or the disk is full and nothing is recorded. A list may take more.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += put;
    }
    const bool written = done == data.size();
    const bool whole = ::close(fd) == 0 && written;
    if (!whole || ::rename(part.constData(), file.constData()) != 0) {
        ::unlink(part.constData());
        return false;
    }
    return true;
}

bool writeRecord(const QByteArray& file, const RecordContents& contents)
{
    return writeRecordData(file, serialized(contents));
}

}  // namespace

TemporaryItems::Record::Record(Record&& other) noexcept
    : file_(std::exchange(other.file_, QByteArray())),
      path_(std::move(other.path_)),
      kind_(std::move(other.kind_)),
      extra_(std::move(other.extra_))
{
}

TemporaryItems::Record& TemporaryItems::Record::operator=(Record&& other) noexcept
{
    if (this != &other) {
        forget();
        file_ = std::exchange(other.file_, QByteArray());
        path_ = std::move(other.path_);
        kind_ = std::move(other.kind_);
        extra_ = std::move(other.extra_);
    }
    return *this;
}

TemporaryItems::Record::~Record()
{
    forget();
}

namespace {

// A record that keeps only the path proves nothing, so its item is then
// never cleared: no loss, only a leftover.
void writeMade(const QByteArray& file, RecordContents contents, const std::optional<NodeMark>& made)
{
    if (!file.isEmpty() && made) {
        contents.made = made;
        (void)writeRecord(file, contents);
    }
}

}  // namespace

void TemporaryItems::Record::created(int fd)
{
    std::optional<NodeMark> mark = markOf(fd, "", AT_EMPTY_PATH);
    if (mark) {
        mark->fileSystem = fileSystemIdAt(fd);
    }
    writeMade(file_, RecordContents{kind_, path_, extra_, thisProcess(), std::nullopt}, mark);
}

void TemporaryItems::Record::created()
{
    std::optional<NodeMark> mark = markOf(AT_FDCWD, path_.constData());
    if (mark) {
        mark->fileSystem = fileSystemIdAt(AT_FDCWD, path_.constData());
    }
    writeMade(file_, RecordContents{kind_, path_, extra_, thisProcess(), std::nullopt}, mark);
}

void TemporaryItems::Record::forget()
{
    if (!file_.isEmpty()) {
        ::unlink(file_.constData());
        file_.clear();
    }
}

void TemporaryItems::Record::keep()
{
    file_.clear();
}

void TemporaryItems::Record::leave()
{
    if (file_.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> data = readSmallFile(file_);
    std::vector<RecordContents> contents = data ? parsed(*data) : std::vector<RecordContents>();
    if (contents.size() == 1) {
        contents[0].left = true;
        (void)writeRecord(file_, contents[0]);
    }
    file_.clear();
}

bool TemporaryItems::Leftover::isStillAt(int dirFd, const QByteArray& name) const
{
    const std::optional<NodeMark> now = markOf(dirFd, name.constData());
    return now && sameNode(NodeMark{device, inode, type, bornNs, fileSystem}, *now,
                           [&] { return fileSystemIdAt(dirFd, name.constData()); });
}

bool TemporaryItems::Leftover::isStill() const
{
    return isStillAt(AT_FDCWD, path);
}

QByteArray TemporaryItems::recordFolder()
{
    QByteArray base = qgetenv("XDG_DATA_HOME");
    if (base.isEmpty() || !base.startsWith('/')) {
        base = qgetenv("HOME") + "/.local/share";
    }
    const QByteArray support = base + '/' + QFile::encodeName(Bundle::main().bundleIdentifier());
    if (!QDir().mkpath(QFile::decodeName(support))) {
        return {};
    }
    // Records decide what gets deleted: nobody else may write them.
    const QByteArray folder = support + "/TemporaryItems";
    return ensurePrivateFolder(folder) ? folder : QByteArray();
}

TemporaryItems::Record TemporaryItems::recordBefore(const QByteArray& path, const QByteArray& kind,
                                                   const QByteArray& extra)
{
    Record record;
    record.path_ = path;
    record.kind_ = kind;
    record.extra_ = extra;
    const QByteArray folder = recordFolder();
    if (folder.isEmpty() || !path.startsWith('/')) {
        return record;
    }
    const QByteArray file = folder + '/' + FileManager::temporaryName(recordPrefix);
    if (writeRecord(file, RecordContents{kind, path, extra, thisProcess(), std::nullopt})) {
        record.file_ = file;
    }
    return record;
}

namespace {

// Calls `use` with each record of `kind` whose process no longer runs or gave
// its item up, and its file. On the way the damaged records of gone processes go.
template <typename Use>
void forEachRecordOfGoneProcesses(const QByteArray& records, const QByteArray& kind, Use use)
{
    DIR* dir = ::opendir(records.constData());
    if (!dir) {
        return;
    }
    std::vector<QByteArray> names;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(recordPrefix)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);

    for (const QByteArray& name : names) {
        const QByteArray file = records + '/' + name;
        const std::optional<QByteArray> data = name.endsWith(partSuffix) ? std::nullopt : readSmallFile(file);
        const std::vector<RecordContents> items = data ? parsed(*data) : std::vector<RecordContents>();
        if (items.empty()) {
            // Half written, or no record at all: of a process that is gone
            // it is of no use to anyone. It lies in our own folder.
            if (processGone(pidInName(name))) {
                ::unlink(file.constData());
            }
            continue;
        }
        const RecordContents& first = items.front();
        if (first.kind == kind && (first.left || !stillRuns(first.process))) {
            for (const RecordContents& record : items) {
                use(file, record);
            }
        }
    }
}

TemporaryItems::Leftover leftoverOf(const QByteArray& file, const RecordContents& record)
{
    const NodeMark made = record.made.value_or(NodeMark{});
    return TemporaryItems::Leftover{record.path, made.device, made.inode, made.type,  made.bornNs,
                                    made.fileSystem, file, record.extra, record.inList};
}

}  // namespace

std::vector<TemporaryItems::Leftover> TemporaryItems::leftoversIn(const QByteArray& folder, const QByteArray& kind)
{
    std::vector<Leftover> found;
    struct stat wanted {};
    const QByteArray records = recordFolder();
    if (records.isEmpty() || ::stat(folder.constData(), &wanted) != 0) {
        return found;
    }
    forEachRecordOfGoneProcesses(records, kind, [&](const QByteArray& file, const RecordContents& record) {
        struct stat parent {};
        if (::stat(FilePath::parentFolder(record.path).constData(), &parent) != 0 || parent.st_dev != wanted.st_dev ||
            parent.st_ino != wanted.st_ino) {
            return;  // another folder's, or one that cannot be reached now
        }
        const std::optional<NodeMark> now = markOf(AT_FDCWD, record.path.constData());
        if (!now && errno != ENOENT) {
            return;  // cannot tell now
        }
        Leftover leftover = leftoverOf(file, record);
        if (record.made && now &&
            sameNode(*record.made, *now, [&] { return fileSystemIdAt(AT_FDCWD, record.path.constData()); })) {
            found.push_back(std::move(leftover));
        } else {
            // Never made, gone, or replaced by something that is not ours.
            forget(leftover);
        }
    });
    return found;
}

std::vector<TemporaryItems::Leftover> TemporaryItems::leftoversByPath(const QByteArray& kind)
{
    std::vector<Leftover> found;
    const QByteArray records = recordFolder();
    if (records.isEmpty()) {
        return found;
    }
    forEachRecordOfGoneProcesses(records, kind, [&](const QByteArray& file, const RecordContents& record) {
        struct stat st {};
        // Items nested past the system's path limit are reached folder by folder.
        const QByteArray parent = FilePath::parentFolder(record.path);
        if (DeepPath::lstat(record.path.constData(), &st) == 0) {
            found.push_back(leftoverOf(file, record));
        } else if (errno == ENOENT && (DeepPath::tooLong(parent.constData()) ? DeepPath::lstat(parent.constData(), &st)
                                                                               : ::stat(parent.constData(), &st)) == 0) {
            forget(leftoverOf(file, record));  // gone, or never made
        }
        // Otherwise its folder is gone or cannot be reached now (unmounted,
        // unplugged): it may come back.
    });
    return found;
}

void TemporaryItems::forget(const Leftover& leftover)
{
    if (leftover.record.isEmpty()) {
        return;
    }
    if (leftover.inList) {
        // The list keeps its other items.
        const std::optional<QByteArray> data = readSmallFile(leftover.record);
        const std::optional<QVariant> value = data ? PropertyList::parse(*data) : std::nullopt;
        if (value && value->canConvert<PlistDict>()) {
            PlistDict dict = value->value<PlistDict>();
            QVariantList items;
            for (const QVariant& item : dict.value(itemsKey).toList()) {
                if (item.value<PlistDict>().value(QStringLiteral("Path")).toByteArray() != leftover.path) {
                    items.append(item);
                }
            }
            if (!items.isEmpty()) {
                dict.insert(itemsKey, items);
                const std::optional<QByteArray> rest =
                    PropertyList::serialize(QVariant::fromValue(dict), PropertyList::Format::binary);
                if (rest && writeRecordData(leftover.record, *rest)) {
                    return;
                }
            }
        }
    }
    ::unlink(leftover.record.constData());
}

TemporaryItems::ListRecord::ListRecord(ListRecord&& other) noexcept : file_(std::exchange(other.file_, QByteArray())) {}

TemporaryItems::ListRecord& TemporaryItems::ListRecord::operator=(ListRecord&& other) noexcept
{
    if (this != &other) {
        forget();
        file_ = std::exchange(other.file_, QByteArray());
    }
    return *this;
}

TemporaryItems::ListRecord::~ListRecord()
{
    forget();
}

void TemporaryItems::ListRecord::forget()
{
    if (!file_.isEmpty()) {
        ::unlink(file_.constData());
        file_.clear();
    }
}

void TemporaryItems::ListRecord::keep()
{
    file_.clear();
}

void TemporaryItems::ListRecord::leave()
{
    if (file_.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> data = readSmallFile(file_);
    const std::optional<QVariant> value = data ? PropertyList::parse(*data) : std::nullopt;
    if (value && value->canConvert<PlistDict>()) {
        // Every item of the list reads the list's own keys as its own.
        PlistDict dict = value->value<PlistDict>();
        dict.insert(QStringLiteral("Left"), true);
        if (const std::optional<QByteArray> left =
                PropertyList::serialize(QVariant::fromValue(dict), PropertyList::Format::binary)) {
            (void)writeRecordData(file_, *left);
        }
    }
    file_.clear();
}

uint64_t TemporaryItems::fileSystemId(int fd)
{
    return fileSystemIdAt(fd);
}

TemporaryItems::ListRecord TemporaryItems::recordMade(const QByteArray& kind, const std::vector<Made>& items)
{
    ListRecord record;
    const QByteArray folder = recordFolder();
    if (folder.isEmpty() || items.empty()) {
        return record;
    }
    const ProcessMark& process = thisProcess();
    QVariantList list;
    for (const Made& item : items) {
        std::optional<NodeMark> mark = markOf(item.fd, "", AT_EMPTY_PATH);
        if (!mark || !item.path.startsWith('/')) {
            continue;  // not proven: never cleared
        }
        mark->fileSystem = fileSystemIdAt(item.fd);
        PlistDict entry{{QStringLiteral("Path"), item.path}};
        if (!item.extra.isEmpty()) {
            entry.insert(QStringLiteral("Extra"), item.extra);
        }
        insertMark(entry, *mark);
        list.append(QVariant::fromValue(entry));
    }
    const PlistDict dict{{QStringLiteral("Kind"), QString::fromLatin1(kind)},
                         {QStringLiteral("Process"), process.pid},
                         {QStringLiteral("Boot"), QString::fromLatin1(process.boot)},
                         {QStringLiteral("Started"), process.started},
                         {itemsKey, list}};
    const std::optional<QByteArray> data = PropertyList::serialize(QVariant::fromValue(dict), PropertyList::Format::binary);
    const QByteArray file = folder + '/' + FileManager::temporaryName(recordPrefix);
    if (data && writeRecordData(file, *data)) {
        record.file_ = file;
    }
    return record;
}
