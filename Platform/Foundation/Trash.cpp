#include "Trash.h"

#include "Bundle.h"
#include "FileManager.h"
#include "ResourceValues.h"
#include "ShownName.h"
#include "TemporaryItems.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray infoSuffix = QByteArrayLiteral(".trashinfo");

// mkdir -p, each missing level private to the user. On failure `failedAt`
// is the level that could not be made or is no folder.
int makePath(const QByteArray& path, QByteArray* failedAt = nullptr)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        if (failedAt) {
            *failedAt = path;
        }
        return ENOTDIR;
    }
    const int slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const int code = makePath(path.left(slash), failedAt)) {
            return code;
        }
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (failedAt) {
            *failedAt = path;
        }
        return errno;
    }
    return 0;
}

// Why the Trash cannot take files, told by the folder that stops it.
QString unusableText(int code, const QByteArray& folder)
{
    const QString name = shownName(folder);
    switch (code) {
    case ENOTDIR:
    case EEXIST:
        return localized("The Trash cannot be used: \u201C%1\u201D is not a folder. Nothing was moved.").arg(name);
    case EACCES:
    case EPERM:
        return localized("The Trash cannot be used: you are not allowed to write in \u201C%1\u201D. Nothing was moved.")
            .arg(name);
    case EROFS:
        return localized("The Trash cannot be used: \u201C%1\u201D lies on a disk that is read-only. Nothing was moved.")
            .arg(name);
    default:
        return localized("The Trash cannot be used: \u201C%1\u201D cannot be made or opened (%2). Nothing was moved.")
            .arg(name, QString::fromLocal8Bit(std::strerror(code)));
    }
}

int writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += put;
    }
    return 0;
}

// What an information file says of its item: nothing when it cannot be
// read; an empty path when it holds none (a file cut short before it was
// written), else the original path. Reached by its bytes: a name need not
// be valid UTF-8.
std::optional<QByteArray> originalPath(const QByteArray& info)
{
    const int fd = ::open(info.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray data(64 * 1024, '\0');
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                ::close(fd);
                return std::nullopt;
            }
            break;
        }
        got += n;
    }
    ::close(fd);
    data.truncate(got);
    for (const QByteArray& line : data.split('\n')) {
        if (line.startsWith("Path=")) {
            return QByteArray::fromPercentEncoding(line.mid(5));
        }
    }
    return QByteArray();
}

// Makes the information file `info` with `data`, whole before it takes its
// name, so that a kill never leaves one half made: the data goes into an
// unnamed file in its folder (flushed with `flush`; a batch flushes its
// files all at once later), which is then linked under the name
// (refusing one that is taken). A file system without unnamed files gets
// the file made under its name and then filled. `record` learns of the file
// as soon as it exists; `named` tells whether one of ours is under the name.
int writeInformation(const QByteArray& info, const QByteArray& data, TemporaryItems::Record& record, bool& named,
                     bool flush)
{
    named = false;
    const auto fill = [&](int fd) {
        record.created(fd);
        const int code = writeAll(fd, data);
        return code == 0 && flush && ::fsync(fd) != 0 ? errno : code;
    };
    const QByteArray folder = FilePath::parentFolder(info);
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        int code = fill(fd);
        if (code == 0) {
            // Through the descriptor's name in /proc, which needs no privilege.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            code = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, info.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            named = code == 0;
        }
        ::close(fd);
        if (code != ENOENT) {
            return code;  // an unnamed file that was not linked goes with its descriptor
        }
        // No /proc: made under its name after all.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
    fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    named = true;
    int code = fill(fd);
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    return code;
}

// Said as every failed move to the Trash says it, whichever disk the item
// at `path` was on (the Trash's own folder means nothing to a user), naming
// what could not be read where that stopped it.
Error trashError(const QByteArray& path, int code, const QByteArray& unreadable = {})
{
    return FileManager::posixError(code, FileManager::notMovedText(path, QString(), unreadable));
}

// Puts on disk everything written to the file system that holds `path`.
int syncFileSystemOf(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int code = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return code;
}

QByteArray absolute(const QByteArray& path)
{
    if (path.startsWith('/')) {
        return path;
    }
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
        return path;
    }
    return QByteArray(cwd) + '/' + path;
}

}  // namespace

QByteArray Trash::homeTrash()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/')) {
        data = qgetenv("HOME") + "/.local/share";
    }
    while (data.size() > 1 && data.endsWith('/')) {
        data.chop(1);
    }
    return data + "/Trash";
}

QByteArray Trash::filesFolder()
{
    return homeTrash() + "/files";
}

bool Trash::isFilesFolder(const QByteArray& folder)
{
    if (folder == filesFolder()) {
        return true;
    }
    struct stat given {};
    struct stat files {};
    return !folder.isEmpty() && ::stat(folder.constData(), &given) == 0 && S_ISDIR(given.st_mode) &&
           ::stat(filesFolder().constData(), &files) == 0 && given.st_dev == files.st_dev &&
           given.st_ino == files.st_ino;
}

QByteArray Trash::infoFolder()
{
    return homeTrash() + "/info";
}

bool Trash::createFolders(Error* error)
{
    int code = makePath(filesFolder());
    if (code == 0) {
        code = makePath(infoFolder());
    }
    if (code != 0) {
        if (error) {
            *error = FileManager::posixError(code, localized("The Trash folder couldn\u2019t be created."));
        }
        return false;
    }
    return true;
}

bool Trash::checkUsable(Error* error)
{
    QByteArray failedAt;
    int code = makePath(filesFolder(), &failedAt);
    if (code == 0) {
        code = makePath(infoFolder(), &failedAt);
    }
    for (const QByteArray& folder : {filesFolder(), infoFolder()}) {
        if (code != 0) {
            break;
        }
        // Both take new entries: the item and its information file.
        if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
            code = errno;
            failedAt = folder;
        }
    }
    if (code != 0) {
        if (error) {
            *error = Error::make(QStringLiteral("NSPOSIXErrorDomain"), code, unusableText(code, failedAt),
                                 QString::fromLocal8Bit(std::strerror(code)));
        }
        return false;
    }
    return true;
}

bool Trash::isNameTaken(const QByteArray& name)
{
    const FileManager& fm = FileManager::default_();
    return fm.fileExists(filesFolder() + '/' + name) || fm.fileExists(infoFolder() + '/' + name + infoSuffix);
}

QByteArray Trash::trashInfo(const QByteArray& originalPath, const QDateTime& deletionDate)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + absolute(originalPath).toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           deletionDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

int Trash::maxNameLength()
{
    return NAME_MAX - static_cast<int>(infoSuffix.size());
}

bool Trash::trashItem(const QByteArray& path, const QByteArray& name, Error* error)
{
    return trashItem(path, name, nullptr, error);
}

bool Trash::trashItem(const QByteArray& path, const QByteArray& name, const ItemIdentity& expected, Error* error)
{
    return trashItem(path, name, &expected, error);
}

bool Trash::trashItem(const QByteArray& path, const QByteArray& name, const ItemIdentity* expected, Error* error)
{
    // One item on its own: its information file flushed by itself.
    TrashBatch one(TrashBatch::Flush::eachItem);
    if (!one.add(path, name, expected, error)) {
        return false;
    }
    if (const int code = one.flush()) {
        one.drop(0);
        if (error) {
            *error = trashError(path, code);
        }
        return false;
    }
    const bool moved = one.move(0, error);
    one.finish();
    return moved;
}

int Trash::clearLeftovers()
{
    const FileManager& fm = FileManager::default_();
    int cleared = fm.clearLeftoverMoves(filesFolder());
    for (const TemporaryItems::Leftover& leftover : TemporaryItems::leftoversIn(infoFolder(), movingInformationKind)) {
        const QByteArray file = FilePath::lastComponent(leftover.path);
        const QByteArray name = file.endsWith(infoSuffix) ? file.chopped(infoSuffix.size()) : QByteArray();
        // Only an information file whose item never arrived is taken back:
        // one that leads to the item still where it came from, or one cut
        // short before it said where (the item had not started to move).
        if (!name.isEmpty() && !fm.fileExists(filesFolder() + '/' + name)) {
            const std::optional<QByteArray> original = originalPath(leftover.path);
            const bool mayGo =
                original && (original->isEmpty() || (original->startsWith('/') && fm.fileExists(*original)));
            if (mayGo && leftover.isStill()) {
                if (::unlink(leftover.path.constData()) != 0) {
                    continue;  // its record stays for the next run
                }
                ++cleared;
            }
        }
        TemporaryItems::forget(leftover);
    }
    return cleared;
}

struct TrashBatch::Item {
    QByteArray path;
    QByteArray name;
    std::optional<ItemIdentity> expected;
    TemporaryItems::Record record;  // of an information file made under its name
    int unnamed = -1;               // an information file made without a name yet, open
    int namingError = 0;            // why it could not take its name
    int copy = -1;                  // in copies_, for an item of another disk
    enum class State { written, moved, dropped } state = State::written;
};

TrashBatch::TrashBatch(Flush flush) : flush_(flush) {}

TrashBatch::~TrashBatch()
{
    finish();
}

size_t TrashBatch::size() const
{
    return items_.size();
}

size_t TrashBatch::copies() const
{
    return copies_.size();
}

QByteArray TrashBatch::infoOf(const Item& item)
{
    return Trash::infoFolder() + '/' + item.name + infoSuffix;
}

bool TrashBatch::add(const QByteArray& path, const QByteArray& name, const ItemIdentity* expected, Error* error)
{
    const auto fail = [&](int code) {
        if (error) {
            *error = trashError(path, code);
        }
        return false;
    };
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") {
        return fail(EINVAL);
    }
    if (name.size() > Trash::maxNameLength()) {
        return fail(ENAMETOOLONG);
    }
    if (expected) {
        // Nothing is written for an item that is no longer the one meant.
        const std::optional<bool> same = FileManager::default_().isItem(path, *expected);
        if (!same) {
            return fail(ENOENT);
        }
        if (!*same) {
            if (error) {
                *error = FileManager::changedError();
            }
            return false;
        }
    }
    if (!foldersMade_) {
        if (!Trash::createFolders(error)) {
            return false;
        }
        foldersMade_ = true;
    }
    Item item{path, name, expected ? std::optional<ItemIdentity>(*expected) : std::nullopt, {}};
    const QByteArray info = infoOf(item);
    // A name another item of the batch waits to take is taken too.
    if (FileManager::default_().fileExists(Trash::filesFolder() + '/' + name) || holdsName(name)) {
        return fail(EEXIST);
    }
    int code = FileManager::injectedFailure(FileStep::name, info);
    if (code == 0) {
        code = FileManager::injectedFailure(FileStep::createInfo, info);
    }
    if (code != 0) {
        return fail(code);
    }
    const QByteArray data = Trash::trashInfo(path, QDateTime::currentDateTime());
    if (flush_ == Flush::batch) {
        // Made without a name: it takes its name in flush(), once the
        // batch's record names it, so that no kill leaves one unrecorded.
        if (FileManager::default_().fileExists(info)) {
            return fail(EEXIST);
        }
        // An item of another disk is copied into the Trash now, its copy
        // flushed and named with the batch's information files.
        struct stat itemSt {};
        struct stat filesSt {};
        if (::lstat(path.constData(), &itemSt) == 0 && ::stat(Trash::filesFolder().constData(), &filesSt) == 0 &&
            itemSt.st_dev != filesSt.st_dev) {
            Error copyError;
            if (!copies_.add(path, Trash::filesFolder() + '/' + name, expected, &copyError)) {
                if (error) {
                    *error = copyError.domain == QLatin1String("NSPOSIXErrorDomain") ? trashError(name, copyError.code)
                                                                                       : copyError;
                }
                return false;
            }
            item.copy = int(copies_.size() - 1);
        }
        const auto undoCopy = [&](int code) {
            if (item.copy >= 0) {
                (void)copies_.drop(size_t(item.copy));
            }
            return fail(code);
        };
        const int fd = ::open(Trash::infoFolder().constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (const int written = writeAll(fd, data)) {
                ::close(fd);
                return undoCopy(written);
            }
            item.unnamed = fd;
            items_.push_back(std::move(item));
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return undoCopy(errno);
        }
        // A file system without unnamed files: made under its name at once.
    }

    // While the item moves, the program's own record names the information
    // file: one killed meanwhile leaves a file whose item never arrived, and
    // the record tells the next run that the file is its own.
    item.record = TemporaryItems::recordBefore(info, Trash::movingInformationKind);
    // The information file claims the name before anything moves.
    bool named = false;
    code = writeInformation(info, data, item.record, named, true);
    if (code != 0) {
        if (named) {
            dropInfo(item);
        } else if (item.copy >= 0) {
            (void)copies_.drop(size_t(item.copy));
        }
        return fail(code);
    }
    items_.push_back(std::move(item));
    return true;
}

int TrashBatch::flush()
{
    if (items_.empty()) {
        return 0;
    }
    if (flush_ == Flush::eachItem) {
        // Its file was flushed as it was written; its name with the folder.
        return FileManager::flushFolder(Trash::infoFolder());
    }
    // One record names every information file made without a name, and one
    // flush of the disk puts it there with their data; only then do they
    // take their names, and a second flush puts the names there: two waits
    // for the file system's journal for the whole batch, however large,
    // where each file had one of its own. A crash before the names are on
    // disk leaves no information file; one after, each with its record.
    std::vector<TemporaryItems::Made> made;
    for (const Item& item : items_) {
        if (item.unnamed >= 0) {
            made.push_back({infoOf(item), item.unnamed, {}});
        }
    }
    if (!made.empty()) {
        list_ = TemporaryItems::recordMade(Trash::movingInformationKind, made);
    }
    // The copies of other disks' items are recorded too, and flushed with
    // the information files: the Trash's disk is theirs.
    copies_.record();
    int code = syncDisks();
    for (Item& item : items_) {
        if (item.unnamed < 0) {
            continue;
        }
        if (code == 0) {
            // Through the descriptor's name in /proc, which needs no privilege.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(item.unnamed);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, infoOf(item).constData(), AT_SYMLINK_FOLLOW) != 0) {
                item.namingError = errno;
            }
        }
        ::close(item.unnamed);
        item.unnamed = -1;
    }
    if (code != 0) {
        return code;
    }
    // A copy takes its name only beside its information file.
    for (const Item& item : items_) {
        if (item.copy >= 0 && item.namingError != 0) {
            (void)copies_.drop(size_t(item.copy));
        }
    }
    copies_.name();
    return syncDisks();
}

int TrashBatch::syncDisks() const
{
    if (copies_.size() > 0) {
        return copies_.flushDisks({Trash::infoFolder()});
    }
    int code = syncFileSystemOf(Trash::infoFolder());
    const QByteArray records = TemporaryItems::recordFolder();
    struct stat info {};
    struct stat kept {};
    if (code == 0 && !records.isEmpty() && ::stat(records.constData(), &kept) == 0 &&
        ::stat(Trash::infoFolder().constData(), &info) == 0 && kept.st_dev != info.st_dev) {
        code = syncFileSystemOf(records);
    }
    return code;
}

bool TrashBatch::holdsName(const QByteArray& name) const
{
    return std::any_of(items_.begin(), items_.end(), [&name](const Item& item) {
        return item.name == name && item.state == Item::State::written;
    });
}

bool TrashBatch::movesAlone(size_t index) const
{
    const Item& item = items_.at(index);
    return item.state == Item::State::written &&
           (item.namingError != 0 || (item.copy >= 0 && copies_.namingError(size_t(item.copy)) == EEXIST));
}

bool TrashBatch::move(size_t index, Error* error)
{
    Item& item = items_.at(index);
    if (item.state != Item::State::written || item.unnamed >= 0 || item.namingError != 0) {
        const int code = item.namingError != 0 ? item.namingError : EINVAL;
        drop(index);
        if (error) {
            *error = trashError(item.path, code);
        }
        return false;
    }
    const QByteArray target = Trash::filesFolder() + '/' + item.name;
    Error moveError;
    const bool moved = item.copy >= 0 ? copies_.move(size_t(item.copy), &moveError)
                       : item.expected ? FileManager::default_().moveItem(item.path, target, *item.expected, &moveError)
                                       : FileManager::default_().moveItem(item.path, target, &moveError);
    if (moved) {
        item.state = Item::State::moved;
        movedAny_ = true;
        return true;
    }
    // A copy of ours that arrived keeps its information file, so that it
    // can be shown and put back. Any other failure left nothing of ours
    // under the name: what may be there now (a name taken by somebody else
    // since the information file was written) is not described by ours.
    const bool arrived = moveError.domain == QLatin1String(FileManager::partlyMovedDomain) ||
                         moveError.domain == QLatin1String(FileManager::sourceGoneDomain) ||
                         moveError.domain == QLatin1String(FileManager::maybeBothDomain);
    if (arrived) {
        item.state = Item::State::moved;
        movedAny_ = true;
    } else {
        dropInfo(item);
    }
    if (error) {
        const QString shown = shownName(FilePath::lastComponent(item.path));
        if (moveError.domain == QLatin1String(FileManager::partlyMovedDomain)) {
            *error = FileManager::partlyMovedError(
                moveError.code,
                localized("A full copy of \u201C%1\u201D is in the Trash, but part of it could not be removed and stayed at its place.")
                    .arg(shown));
        } else if (moveError.domain == QLatin1String(FileManager::sourceGoneDomain)) {
            *error = Error::make(moveError.domain, moveError.code,
                                 localized("\u201C%1\u201D was copied to the Trash, but meanwhile something else removed it from its place: the copy in the Trash is the only one left.")
                                     .arg(shown));
        } else if (moveError.domain == QLatin1String(FileManager::maybeBothDomain)) {
            *error = Error::make(moveError.domain, moveError.code,
                                 localized("\u201C%1\u201D was copied to the Trash, but whether it left its place cannot be told: it may now be in both places.")
                                     .arg(shown));
        } else if (moveError.domain == QLatin1String("NSPOSIXErrorDomain")) {
            *error = trashError(item.path, moveError.code,
                                moveError.userInfo.value(QLatin1String(FileManager::unreadableKey)).toByteArray());
        } else {
            *error = moveError;
        }
    }
    return false;
}

void TrashBatch::drop(size_t index)
{
    Item& item = items_.at(index);
    if (item.state == Item::State::written) {
        dropInfo(item);
    }
}

void TrashBatch::dropInfo(Item& item)
{
    item.state = Item::State::dropped;
    if (item.copy >= 0 && !copies_.drop(size_t(item.copy))) {
        // Its copy could not be taken back from the Trash: its information
        // file stays beside it, and its record for the next run, which
        // takes the copy back (a second one) and then this file.
        item.record.keep();
        keepList_ = true;
        return;
    }
    if (item.unnamed >= 0) {
        ::close(item.unnamed);  // never named: it goes with its descriptor
        item.unnamed = -1;
        return;
    }
    if (item.namingError != 0) {
        return;  // nothing of ours under the name
    }
    if (::unlink(infoOf(item).constData()) != 0 && errno != ENOENT) {
        item.record.keep();
        keepList_ = true;
    } else {
        item.record.forget();
    }
}

void TrashBatch::finish()
{
    for (Item& item : items_) {
        if (item.state == Item::State::written) {
            dropInfo(item);
        }
    }
    // The moves reach the disk before their records go: a crash then finds
    // each information file either with its item or with its record. The
    // whole disk, not the Trash's folder alone: a file system that logs a
    // folder's flush (btrfs) would bring the items back in both places.
    if (movedAny_ && flush_ == Flush::batch) {
        (void)syncDisks();
    }
    // The copies' sources removed reach their disks before the records of
    // the copies and of their information files go.
    copies_.finish();
    items_.clear();
    movedAny_ = false;
    if (keepList_) {
        // An information file that could not be taken away: the list stays
        // for the next run, which clears what it can prove.
        list_.keep();
        keepList_ = false;
    }
    list_.forget();
}
