#include "RemoveOperation.h"

#include "Foundation/Bundle.h"
#include "Foundation/DeepPath.h"
#include "Foundation/DiskIdentity.h"
#include "Foundation/FileManager.h"
#include "Foundation/MountOrigin.h"
#include "Foundation/ResourceValues.h"
#include "Foundation/TemporaryItems.h"
#include "Foundation/Trash.h"
#include "Main/Utilities.h"
#include "Manager/FreedSpace.h"
#include "Manager/UserPrompter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Enough attempts to get past names taken by others between look and move.
constexpr int maxNameAttempts = 100;

// A path in the messages and the log, as the screens show it.
QString text(const QByteArray& path)
{
    return shownName(path);
}

// What the destination folders' disks said of a time stamp's ':', by the
// folder's path and device: another disk mounted at the same place later
// is asked anew.
std::mutex colonFoldersMutex;
QHash<QByteArray, bool> colonFolders;

QByteArray colonKey(const QByteArray& folder)
{
    struct stat st {};
    const dev_t device = ::stat(folder.constData(), &st) == 0 ? st.st_dev : 0;
    return QByteArray::number(static_cast<quint64>(device)) + ':' + folder;
}

std::optional<bool> takesColons(const QByteArray& folder)
{
    std::lock_guard lock(colonFoldersMutex);
    const auto known = colonFolders.constFind(colonKey(folder));
    return known == colonFolders.cend() ? std::nullopt : std::optional<bool>(*known);
}

void rememberTakesColons(const QByteArray& folder, bool takes)
{
    std::lock_guard lock(colonFoldersMutex);
    colonFolders.insert(colonKey(folder), takes);
}

// Whether a failed move's error is one a disk gives for a name it does not
// allow: NTFS with Windows' rules says EINVAL, exFAT ENOENT, FAT EPERM.
bool mayBeRefusedName(const Error& error)
{
    if (error.domain != QLatin1String("NSPOSIXErrorDomain")) {
        return false;
    }
    return error.code == EINVAL || error.code == ENOENT || error.code == EPERM || error.code == EILSEQ;
}

// How often a waiting run looks whether it was stopped.
constexpr auto stopPoll = std::chrono::milliseconds(20);
// How often a long content read tells how far it got.
constexpr auto checkingInterval = std::chrono::milliseconds(100);
// How long a stopped run waits for the file in hand: a call that does not
// return (a stalled mount) is left behind after this, so the run's end shows
// at once.
constexpr auto stopGrace = std::chrono::milliseconds(600);

std::atomic<int64_t> dropped{0};

QByteArray pathIn(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

std::unique_lock<std::mutex> RemoveRun::settle()
{
    std::unique_lock lock(mutex_);
    if (ended_) {
        lock.unlock();
        dropped.fetch_add(1);
    }
    return lock;
}

bool RemoveRun::end()
{
    std::lock_guard lock(mutex_);
    return !std::exchange(ended_, true);
}

bool RemoveRun::ended() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

void RemoveRun::notify()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool RemoveRun::waitUntil(const std::function<bool()>& done, const std::atomic<bool>& stop)
{
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    while (!done()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, stopPoll);
        }
        if (!stop.load()) {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!giveUpAt) {
            giveUpAt = now + stopGrace;
        } else if (now >= *giveUpAt && !done()) {
            end();
            TSLOG(QStringLiteral("removal stopped with a file still in hand"));
            return false;
        }
    }
    return true;
}

int64_t RemoveRun::droppedOutcomes()
{
    return dropped.load();
}

std::optional<QByteArray> RemoveRun::volumePathOf(const QByteArray& folder)
{
    std::lock_guard lock(volumesMutex_);
    const auto known = volumes_.constFind(folder);
    if (known != volumes_.cend()) {
        return *known;
    }
    const std::optional<QByteArray> volume = FileManager::default_().volumePath(folder);
    volumes_.insert(folder, volume);
    return volume;
}

bool RemoveState::waitForOperations(const std::vector<std::shared_ptr<Operation>>& operations)
{
    // Only this run's: one an earlier run left behind may still be in the
    // queue. The run is woken at every file's outcome: the operations found
    // finished are not looked at again, as a finished one stays finished and
    // they mostly finish in the order queued.
    size_t firstOpen = 0;
    const auto done = [&operations, &firstOpen] {
        while (firstOpen < operations.size() && operations[firstOpen]->isFinished()) {
            ++firstOpen;
        }
        return firstOpen == operations.size();
    };
    if (run->waitUntil(done, removeStop)) {
        return true;
    }
    if (removeQueue) {
        removeQueue->cancelAllOperations();
    }
    for (const std::shared_ptr<Operation>& queued : operations) {
        auto* op = dynamic_cast<RemoveOperation*>(queued.get());
        if (!op || !op->isExecuting() || op->done_.load()) {
            continue;
        }
        // Whichever of this and the operation's own end sees the other
        // gives the worker back, once.
        op->lent_.store(true);
        lendWorker(+1);
        if (op->done_.load() && op->lent_.exchange(false)) {
            lendWorker(-1);
        }
    }
    return false;
}

void RemoveState::lendWorker(int change)
{
    static std::mutex widthMutex;
    std::lock_guard lock(widthMutex);
    lentWorkers += change;
    if (removeQueue) {
        removeQueue->setMaxConcurrentOperationCount(1 + std::max(0, lentWorkers));
    }
}

void RemoveState::reset()
{
    removeStop.store(false);
    forceRemove.store(false);
    freeSizeNotEnought.store(false);
    failedRemoveCount.store(0);
    if (removeQueue) {
        removeQueue->setSuspended(false);
    }
    hold.reset();
    run = std::make_shared<RemoveRun>();
}

void RemoveState::startBatch(const QByteArray& folder)
{
    batch = std::make_shared<RemovalBatch>(folder, removeStop, [this] { waitWhileHeld(); }, run);
}

std::shared_ptr<Operation> RemoveState::batchCommit() const
{
    return std::make_shared<BlockOperation>([batch = batch] {
        if (batch) {
            batch->commit();
        }
    });
}

void RemoveState::endBatch()
{
    if (batch) {
        batch->abandon();
        batch.reset();
    }
}

void RemoveState::addLate(LateRemoval removal)
{
    {
        std::lock_guard lock(lateMutex_);
        late_.push_back(std::move(removal));
    }
    if (toldLate) {
        toldLate();
    }
}

std::vector<LateRemoval> RemoveState::takeLate()
{
    std::lock_guard lock(lateMutex_);
    return std::exchange(late_, {});
}

RemoveOperation::RemoveOperation(DuplicateFilesPtr files, QByteArray folder, RemoveState& state)
    : files_(std::move(files)), folder_(std::move(folder)), state_(state), run_(state.run), batch_(state.batch)
{
    // The operations of a run are made as it starts: the folder the user
    // chose is the one there now, on the disk there now.
    struct stat st {};
    if (!folder_.isEmpty() && ::stat(folder_.constData(), &st) == 0) {
        folderNode_ = std::make_pair(st.st_dev, st.st_ino);
    }
}

Error RemoveOperation::keptCopyReachedError()
{
    return Error::make(QStringLiteral("kept copy reached."), 5,
                       localized("This is the copy you kept, reached through another mount."));
}

void RemoveOperation::dropRemovedFiles(DuplicateFiles& group)
{
    QList<FileInfoPtr> kept;
    for (const FileInfoPtr& file : group.infos()) {
        if (!file->deleted()) {
            kept.append(file);
        }
    }
    if (kept.size() != group.infos().size()) {
        group.setInfos(std::move(kept));
    }
}

namespace {

// Where an item really is: its own node on a disk of this machine, or the
// node of the local file a mount of this machine shows for it.
struct LocalNode {
    enum class Kind { local, resolved, unknown, unresolved } kind;
    dev_t device = 0;
    ino_t inode = 0;
};

LocalNode localNodeOf(const QByteArray& path, dev_t device, ino_t inode, bool indirect)
{
    if (!indirect) {
        return {LocalNode::Kind::local, device, inode};
    }
    const std::optional<QByteArray> local = MountOrigin::localPathOf(path);
    if (!local) {
        return {LocalNode::Kind::unknown};  // other storage, or a view told apart otherwise
    }
    struct stat st {};
    if (local->isEmpty() || ::stat(local->constData(), &st) != 0) {
        return {LocalNode::Kind::unresolved};
    }
    return {LocalNode::Kind::resolved, st.st_dev, st.st_ino};
}

}  // namespace

bool RemoveOperation::isApartFromKept(const QByteArray& path, ItemIdentity& identity, const std::vector<KeptCopy>& kept,
                                      Error* error)
{
    const auto fail = [error](const Error& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    // A kept copy on another device may be this very item seen through a
    // view (bindfs, mergerfs, rclone). On the item's own device a kept copy
    // is another inode, so another file, unless the file system makes up
    // its inode numbers. Those are looked at with the item aside.
    // A kept copy with the item's own device and inode is the item under
    // another name (a file mounted over another, a link), whatever the
    // file system.
    for (const KeptCopy& copy : kept) {
        if (copy.identity.device == identity.device && copy.identity.inode == identity.inode) {
            return fail(keptCopyReachedError());
        }
    }
    struct Look {
        const KeptCopy* copy;
        bool indirect;  // its file system may answer for it from what it knew
    };
    std::vector<Look> looks;
    std::optional<bool> ownDeviceIndirect;
    const auto ownIndirect = [&] {
        if (!ownDeviceIndirect) {
            ownDeviceIndirect = DiskIdentity::servesIndirectly(path, identity.device);
        }
        return *ownDeviceIndirect;
    };
    // A mount of this machine (sshfs or rclone of it, a daemon that may
    // answer from its cache) is looked through to the local file it shows:
    // that tells whether a kept copy is the item, where no probe of the
    // mount can. One that cannot be resolved leaves the item unproven.
    std::optional<LocalNode> own;
    const auto ownNode = [&] {
        if (!own) {
            own = localNodeOf(path, identity.device, identity.inode, ownIndirect());
        }
        return *own;
    };
    for (const KeptCopy& copy : kept) {
        const bool sameDevice = copy.identity.device == identity.device;
        const bool indirect = sameDevice ? ownIndirect() : DiskIdentity::servesIndirectly(copy.path, copy.identity.device);
        if (!indirect && !ownIndirect()) {
            if (!sameDevice) {
                looks.push_back({&copy, false});
            }
            continue;
        }
        const LocalNode node = localNodeOf(copy.path, copy.identity.device, copy.identity.inode, indirect);
        const LocalNode mine = ownNode();
        if (mine.kind == LocalNode::Kind::unresolved) {
            return fail(keptCopyUncheckedError(path, false));
        }
        if (node.kind == LocalNode::Kind::unresolved) {
            return fail(keptCopyUncheckedError(copy.path, true));
        }
        if (node.kind != LocalNode::Kind::unknown && mine.kind != LocalNode::Kind::unknown) {
            if (node.device == mine.device && node.inode == mine.inode) {
                return fail(keptCopyReachedError());
            }
            continue;  // two files of this machine
        }
        if (!sameDevice || indirect) {
            looks.push_back({&copy, indirect});
        }
    }
    if (looks.empty()) {
        return true;
    }
    FileManager& fm = FileManager::default_();
    // Where the daemon may answer the open itself, or open the file only
    // at its first read, the copy's first bytes are read too.
    const auto reads = [&fm](const Look& look) {
        return fm.opensAs(look.copy->path, look.copy->identity, look.indirect) == std::optional<bool>(true);
    };
    // A daemon that holds the file by a handle reads it still, but no
    // longer lists it under its name once the item is aside.
    const auto listed = [&fm](const Look& look) {
        return fm.lists(FilePath::parentFolder(look.copy->path), FilePath::lastComponent(look.copy->path));
    };
    // What cannot be reached as itself now tells nothing once the item is aside.
    for (const Look& look : looks) {
        if (!reads(look)) {
            return fail(keptCopyGoneError());
        }
    }
    const QByteArray folder = FilePath::parentFolder(path);
    const QByteArray name = FilePath::lastComponent(path);
    const QByteArray asideName = FileManager::temporaryName(FileManager::asidePrefix);
    // Recorded before it goes aside: a kill at any point after leaves the
    // record, with the name to give back.
    TemporaryItems::Record record =
        TemporaryItems::recordBefore(pathIn(folder, asideName), FileManager::asideKind, name);
    if (!record.isRecorded()) {
        return fail(keptCopyUncheckedError(path, false));
    }
    Error asideError;
    const std::optional<FileManager::Aside> aside = fm.moveAside(path, identity, asideName, &asideError);
    if (!aside) {
        // A rename whose answer was lost may have been done: the item is put
        // back, or stays recorded for the next run to put back.
        const QByteArray asidePath = pathIn(folder, asideName);
        const int look = fm.freshLook(asidePath);
        if (look == 0) {
            const int fd = DeepPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int openError = fd < 0 ? errno : 0;
            Error backError;
            if (fd < 0 || !fm.putBack(FileManager::Aside::of(fd, folder, name, asideName), &backError)) {
                record.keep();
                TSLOG(QStringLiteral("an item could not be put back from aside: "), QFile::decodeName(path));
                return fail(leftAsideError(name, asideName, fd < 0 ? openError : backError.code));
            }
        } else if (look != ENOENT ||
                   (FileManager::leavesDoneOpen(asideError.code) && fm.freshLook(path) != 0)) {
            // Not seen aside, but not seen at its own name either after an
            // answer that was lost: a cache may hide where it is. The record
            // stays; the next start puts it back, or drops it once the
            // name aside is surely free.
            record.keep();
            return fail(asideError);
        }
        record.forget();
        if (asideError.domain == QLatin1String("NSPOSIXErrorDomain")) {
            asideError.domain = QString::fromLatin1(notSetAsideDomain);
        }
        return fail(asideError);
    }
    bool reached = false;
    std::vector<const Look*> unlisted;
    for (const Look& look : looks) {
        if (!reads(look)) {
            reached = true;
            break;
        }
        if (look.indirect && listed(look) != std::optional<bool>(true)) {
            unlisted.push_back(&look);
        }
    }
    Error backError;
    const std::optional<ItemIdentity> back = fm.putBack(*aside, &backError);
    if (!back) {
        // Left under the name aside, and recorded: the next run puts it back.
        record.keep();
        TSLOG(QStringLiteral("an item could not be put back from aside: "), QFile::decodeName(path),
              QStringLiteral(", "), backError.localizedDescription());
        return fail(leftAsideError(name, asideName, backError.code));
    }
    record.forget();
    if (reached) {
        return fail(keptCopyReachedError());
    }
    // A name that is listed again now that the item is back was the item's;
    // one listed neither way cannot be told.
    for (const Look* look : unlisted) {
        if (listed(*look) != std::optional<bool>(true)) {
            return fail(keptCopyUncheckedError(look->copy->path, true));
        }
    }
    if (!unlisted.empty()) {
        return fail(keptCopyReachedError());
    }
    // Going aside and back renamed the item, not what a bundle holds.
    const std::optional<MembersDigest> members = identity.members;
    identity = *back;
    identity.members = members;
    return true;
}

bool RemoveOperation::holdsContent(const QString& digest, const QByteArray& path, const ItemIdentity& identity,
                                   const std::vector<KeptCopy>& kept, Error* error,
                                   const std::function<void(double share)>& checking, const std::atomic<bool>* stop,
                                   bool* read)
{
    if (identity.type == S_IFDIR) {
        return true;  // a bundle's members are its identity
    }
    const bool readsItem = DiskIdentity::readsContent(path, identity.device);
    std::vector<const KeptCopy*> toRead;
    for (const KeptCopy& copy : kept) {
        if (copy.identity.type == S_IFDIR || !DiskIdentity::readsContent(copy.path, copy.identity.device)) {
            toRead.clear();  // one copy whose identity proves it
            break;
        }
        toRead.push_back(&copy);
    }
    const bool provenByIdentity = toRead.empty();
    // A group whose files the scan only compared with each other has no
    // digest: the item's bytes, read now, are then what a kept copy must
    // hold, and an item read through a mount may have changed since, so
    // even a kept copy whose identity is proven is read.
    const bool compared = digest.isEmpty();
    if (compared && !readsItem && provenByIdentity) {
        return true;
    }
    if (compared && provenByIdentity) {
        for (const KeptCopy& copy : kept) {
            if (copy.identity.type != S_IFDIR) {
                toRead.push_back(&copy);
            }
        }
    }

    // What the reading will take, for its share: one kept copy (the first
    // mostly holds the content), and the item.
    const int64_t planned =
        std::max<int64_t>(1, identity.size) * ((readsItem || compared ? 1 : 0) + (toRead.empty() ? 0 : 1));
    if (read) {
        *read = readsItem || compared || !toRead.empty();
    }
    int64_t done = 0;
    DiskIdentity::ContentRead how;
    how.stop = stop;
    if (checking) {
        how.read = [&](int64_t bytes) {
            done += bytes;
            checking(std::min(0.99, static_cast<double>(done) / static_cast<double>(planned)));
        };
    }
    const auto stopped = [stop] { return stop && stop->load(); };
    const auto fail = [error](const Error& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };

    // The copies kept are read first, the item last, right before it goes:
    // a write landing on the item while the copies are read is then seen,
    // and the identity check of its removal follows at once. Every check
    // reads anew: a copy kept may be written to between two files' turns.
    QList<QString> keptContents;
    bool keptHolds = toRead.empty();
    for (const KeptCopy* copy : toRead) {
        // A copy whose mount shows other bytes than it holds (a write the
        // daemon has not sent yet) is about to hold those: it keeps nothing.
        const DiskIdentity::Content content = DiskIdentity::contentOf(copy->path, how);
        if (stopped()) {
            return fail(keptCopyGoneError());
        }
        if (content.unsent) {
            continue;
        }
        if (!compared && content.digest == digest) {
            keptHolds = true;
            break;
        }
        if (!content.digest.isEmpty()) {
            keptContents.append(content.digest);
        }
    }
    if (!compared && !keptHolds) {
        return fail(keptCopyGoneError());
    }
    if (compared || readsItem) {
        const DiskIdentity::Content content = DiskIdentity::contentOf(path, how);
        if (stopped()) {
            return fail(keptCopyGoneError());
        }
        if (content.digest.isEmpty() || (!compared && content.digest != digest)) {
            return fail(changedError());
        }
        if (content.unsent) {
            return fail(FileManager::unsentError());
        }
        if (compared && !toRead.empty() && !keptContents.contains(content.digest)) {
            return fail(keptCopyGoneError());
        }
    }
    return true;
}

int RemoveOperation::putBackAsideItems()
{
    FileManager& fm = FileManager::default_();
    int putBack = 0;
    // By path alone, whatever node the item is now: the put-back only ever
    // renames it back to its own name, never over a name taken meanwhile,
    // and never deletes anything. That holds also for an item on a FUSE
    // file system, which may have given it another inode number under the
    // name aside and, mounted again since, another device number. Only this
    // program makes such a name, and the record proves it made this one.
    for (const TemporaryItems::Leftover& leftover : TemporaryItems::leftoversByPath(FileManager::asideKind)) {
        const QByteArray folder = FilePath::parentFolder(leftover.path);
        const QByteArray asideName = FilePath::lastComponent(leftover.path);
        const QByteArray& name = leftover.extra;
        if (name.isEmpty() || name.contains('/') || name == "." || name == ".." ||
            !asideName.startsWith(FileManager::asidePrefix)) {
            TemporaryItems::forget(leftover);  // not a record this program writes
            continue;
        }
        const int fd = DeepPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;  // tried again at a later run
        }
        Error error;
        if (fm.putBack(FileManager::Aside::of(fd, folder, name, asideName), &error)) {
            ++putBack;
            TSLOG(QStringLiteral("put back from aside: "), QFile::decodeName(pathIn(folder, name)));
        } else if (error.code == EEXIST) {
            // Its name was taken meanwhile: it waits aside, still recorded.
            TSLOG(QStringLiteral("cannot put back from aside, the name is taken: "),
                  QFile::decodeName(pathIn(folder, name)));
            continue;
        } else if (error.code != ENOENT || fm.freshLook(leftover.path) != ENOENT) {
            // A mount not answering yet, a folder not writable: the item may
            // still be aside, and only the record knows its name.
            TSLOG(QStringLiteral("cannot put back from aside now: "), QFile::decodeName(pathIn(folder, name)));
            continue;
        }
        TemporaryItems::forget(leftover);
    }
    return putBack;
}

namespace {

// Whether the disk that held an item at `path` on `device` is gone from
// where it was: a look on the way there fails as a pulled stick or an ended
// daemon makes it fail, or the nearest folder still there lies on another
// disk (the disk was unmounted from beneath it).
bool diskGone(const QByteArray& path, dev_t device)
{
    for (QByteArray at = FilePath::parentFolder(path); !at.isEmpty(); at = FilePath::parentFolder(at)) {
        struct stat st {};
        if (::stat(at.constData(), &st) == 0) {
            return st.st_dev != device;
        }
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
            return errno != EACCES && errno != EPERM;
        }
        if (at == "/") {
            break;
        }
    }
    return false;
}

}  // namespace

Error RemoveOperation::vanishedError(const QByteArray& path, dev_t device)
{
    const QString name = text(FilePath::lastComponent(path));
    return Error::make(QStringLiteral("file path does not exist."), 1,
                       diskGone(path, device)
                           ? localized("\u201C%1\u201D is no longer there: the disk that held it may have been removed.").arg(name)
                           : localized("\u201C%1\u201D is no longer there: it was moved or deleted since the scan.").arg(name),
                       localized("The folder does not exist. Please choose another one. It may be moved, renamed or deleted."));
}

Error RemoveOperation::changedError()
{
    return FileManager::changedError();
}

Error RemoveOperation::keptCopyGoneError()
{
    return Error::make(QStringLiteral("kept copy changed."), 4,
                       localized("The copy you kept has changed or is gone since the scan."));
}

Error RemoveOperation::leftAsideError(const QByteArray& name, const QByteArray& asideName, int code)
{
    Error error = FileManager::posixError(
        code, localized("\u201C%1\u201D was set aside as \u201C%2\u201D in its folder for a check and could not get its "
                        "name back. A removal after Twinsweep next starts gives it back.")
                  .arg(text(name), text(asideName)));
    error.domain = QString::fromLatin1(leftAsideDomain);
    return error;
}

Error RemoveOperation::keptCopyUncheckedError(const QByteArray& path, bool kept)
{
    // The chosen file and its copy often share a name: the copy is named
    // with its folder.
    return Error::make(QStringLiteral("kept copy unchecked."), 6,
                       kept ? localized("The copy you kept, \u201C%1\u201D, cannot be checked.").arg(text(path))
                            : localized("\u201C%1\u201D cannot be checked against the copy you kept.")
                                  .arg(text(FilePath::lastComponent(path))));
}

Error RemoveOperation::destinationGoneError(const QByteArray& folder)
{
    return Error::make(QStringLiteral("destination gone."), 7,
                       localized("\u201C%1\u201D is no longer there: the disk that held it may have been removed.")
                           .arg(text(folder)));
}

Error RemoveOperation::freeSizeUnknownError()
{
    return Error::make(QStringLiteral("free size unknown."), 3,
                       localized("The free space of the destination cannot be read."));
}

QByteArray RemoveOperation::renamePath(const QByteArray& folder, const QByteArray& path)
{
    return renamePath(folder, path,
                      [](const QByteArray& candidate) { return FileManager::default_().fileExists(candidate); });
}

QByteArray RemoveOperation::renamePath(const QByteArray& folder, const QByteArray& path,
                                       const std::function<bool(const QByteArray&)>& isTaken, int maxNameLength,
                                       char timeSeparator)
{
    const QByteArray name = FilePath::lastComponent(path);
    QByteArray candidate = folder + '/' + FilePath::fittedName(name, maxNameLength);
    if (!isTaken(candidate)) {
        return candidate;
    }
    const QByteArray extension = FilePath::pathExtension(path);
    const QByteArray stem = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    QByteArray last;
    do {
        // Calendar year: a file removed on 31 December carries that year.
        const QByteArray stamp = QDateTime::currentDateTime()
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"))
                                     .toLatin1()
                                     .replace(':', timeSeparator);
        // A name without an extension takes the stamp alone: a bare final
        // dot is refused by some disks and restored by none.
        const QByteArray tail = extension.isEmpty() ? ' ' + stamp : ' ' + stamp + '.' + extension;
        // A long name gives way to the stamp, which tells the copies apart.
        const QByteArray stamped = tail.size() < maxNameLength
                                       ? FilePath::fittedName(stem, maxNameLength - static_cast<int>(tail.size())) + tail
                                       : FilePath::fittedName(stem + tail, maxNameLength);
        candidate = folder + '/' + stamped;
        if (candidate == last) {
            continue;  // same millisecond as the last try
        }
        last = candidate;
    } while (isTaken(candidate));
    return candidate;
}

namespace {

// Whether a failed move of `path` into `folder` met a name the
// destination's disk does not allow (NTFS with Windows' rules, FAT and
// exFAT refuse '?', a trailing '.', "CON"…). Such disks say so with errors
// that have other causes too: EINVAL also refuses a folder moved into
// itself; ENOENT and EPERM also come of a source or folder gone, a member
// that cannot leave, or a folder that takes nothing new. For those the
// folder must take a new name of plain characters of ours, and refuse one
// that ends in the item's name.
bool isRefusedName(const Error& error, const QByteArray& path, const QByteArray& folder)
{
    if (!mayBeRefusedName(error)) {
        return false;
    }
    if (error.code == EINVAL) {
        const QByteArray item = FilePath::real(path);
        const QByteArray into = FilePath::real(folder);
        return item.isEmpty() || into.isEmpty() || (into != item && !into.startsWith(item + '/'));
    }
    const FileManager& fm = FileManager::default_();
    return fm.fileExists(path) && fm.takesName(folder, FilePath::lastComponent(path)) == false &&
           fm.takesName(folder, QByteArray()) == true;
}

Error refusedNameError(const QByteArray& path, const QByteArray& folder, bool toTrash)
{
    const QString disk = FileManager::default_().volumeName(folder).value_or(text(folder));
    const QString name = text(FilePath::lastComponent(path));
    const QString description =
        toTrash ? localized("\u201C%1\u201D couldn\u2019t be moved to the Trash: its name is not allowed on the disk \u201C%2\u201D.")
                      .arg(name, disk)
                : localized("\u201C%1\u201D couldn\u2019t be moved to \u201C%2\u201D: its name is not allowed on the disk \u201C%3\u201D.")
                      .arg(name, text(folder), disk);
    return Error::make(QStringLiteral("NSPOSIXErrorDomain"), EINVAL, description,
                       localized("The name is not allowed on the disk \u201C%1\u201D.").arg(disk));
}

// Whether the folder at `folder` is gone, or is no longer the node `was`.
// A folder that cannot be looked at for another reason is not called gone.
bool isGone(const QByteArray& folder, const std::optional<std::pair<dev_t, ino_t>>& was = std::nullopt)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return was && (st.st_dev != was->first || st.st_ino != was->second);
}

// The move of moveIntoFolder(), without the telling of a refused name.
bool moveUnderFreeName(const QByteArray& path, const ItemIdentity& identity, const QByteArray& folder, Error* error,
                       TrashBatch* staging, FileManager::MoveBatch* copies)
{
    const bool toTrash = folder == Trash::filesFolder();
    // A name a file of the batch waits to take is taken too.
    const auto isTaken = [toTrash, staging, copies](const QByteArray& candidate) {
        const QByteArray name = FilePath::lastComponent(candidate);
        return toTrash ? Trash::isNameTaken(name) || (staging && staging->holdsName(name))
                       : FileManager::default_().fileExists(candidate) || (copies && copies->holds(candidate));
    };
    const int maxName = toTrash ? Trash::maxNameLength() : NAME_MAX;
    const QByteArray plainName = folder + '/' + FilePath::fittedName(FilePath::lastComponent(path), maxName);
    std::optional<bool> colons = takesColons(folder);
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        if (!colons && isTaken(plainName)) {
            // The name needs a stamp: whether the disk takes its ':' is
            // asked with a file of ours, never with the item's move. For
            // the Trash it is asked beside the information files, which
            // take the name too and which no file manager shows.
            colons = FileManager::default_().takesName(toTrash ? Trash::infoFolder() : folder, QByteArrayLiteral(":"));
            if (colons) {
                rememberTakesColons(folder, *colons);
            }
        }
        // Where that cannot be told, the stamp every disk takes.
        const bool dotted = colons != true;
        const QByteArray destination = RemoveOperation::renamePath(folder, path, isTaken, maxName, dotted ? '.' : ':');
        const QByteArray name = FilePath::lastComponent(destination);
        const bool moved = toTrash  ? (staging ? staging->add(path, name, &identity, error)
                                               : Trash::trashItem(path, name, identity, error))
                           : copies ? copies->add(path, destination, &identity, error)
                                    : FileManager::default_().moveItem(path, destination, identity, error);
        if (moved) {
            return true;
        }
        const bool posix = error && error->domain == QLatin1String("NSPOSIXErrorDomain");
        if (!posix || !FileManager::default_().fileExists(path)) {
            return false;
        }
        if (mayBeRefusedName(*error) && !dotted && destination != plainName) {
            // The volume refuses the stamp's ':' after all.
            colons = false;
            rememberTakesColons(folder, false);
            continue;
        }
        // Somebody took the name between the look and the move: try another.
        if (error->code != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace

bool RemoveOperation::moveIntoFolder(const QByteArray& path, const ItemIdentity& identity, const QByteArray& given,
                                     Error* error, TrashBatch* staging, FileManager::MoveBatch* copies)
{
    // The Trash reached under another spelling is the Trash: what goes
    // there gets its information file, or no file manager can restore it.
    const QByteArray folder = Trash::isFilesFolder(given) ? Trash::filesFolder() : given;
    const bool toTrash = folder == Trash::filesFolder();
    Error failure;
    if (moveUnderFreeName(path, identity, folder, &failure, toTrash ? staging : nullptr, toTrash ? nullptr : copies)) {
        return true;
    }
    if (error) {
        *error = moveFailure(failure, path, folder);
    }
    return false;
}

Error RemoveOperation::moveFailure(const Error& failure, const QByteArray& path, const QByteArray& folder,
                                   const std::optional<std::pair<dev_t, ino_t>>& folderNode)
{
    // A move that found no destination folder, while the item is still
    // there, lost its destination on the way; so did one whose folder's
    // path no longer leads to the folder chosen.
    const bool posix = failure.domain == QLatin1String("NSPOSIXErrorDomain");
    if (posix && ((failure.code == ENOENT && FileManager::default_().fileExists(path) && isGone(folder)) ||
                  (folderNode && isGone(folder, folderNode)))) {
        return destinationGoneError(folder);
    }
    if (isRefusedName(failure, path, folder)) {
        return refusedNameError(path, folder, folder == Trash::filesFolder());
    }
    return failure;
}

void RemoveOperation::clearLeftovers(const QByteArray& folder)
{
    const int cleared =
        Trash::isFilesFolder(folder) ? Trash::clearLeftovers() : FileManager::default_().clearLeftoverMoves(folder);
    if (cleared > 0) {
        TSLOG(QStringLiteral("cleared leftovers of an interrupted move: "), QString::number(cleared));
    }
}

void RemoveOperation::main()
{
    run();
    // Whichever of this and a run that left the operation behind sees the
    // other gives the lent worker back.
    done_.store(true);
    if (lent_.exchange(false)) {
        state_.lendWorker(-1);
    }
    run_->notify();
}

void RemoveOperation::run()
{
    if (isCancelled() || state_.removeStop.load() || !files_ || run_->ended()) {
        return;
    }
    const QList<FileInfoPtr> infos = files_->infos();
    if (infos.isEmpty()) {
        return;
    }
    const FileType groupType = files_->fileType();
    FileManager& fm = FileManager::default_();
    if (!folder_.isEmpty()) {
        folderVolume_ = run_->volumePathOf(folder_);
    }
    // Files moved into the Trash, or copied into a folder on another disk,
    // gather in the run's batch, when it has one: what they need on disk
    // reaches it together.
    const std::shared_ptr<const RemoveOperation> self = batch_ ? weak_from_this().lock() : nullptr;
    const bool gathers = self && !folder_.isEmpty() &&
                         (batch_->folder() == folder_ ||
                          (batch_->folder() == Trash::filesFolder() && Trash::isFilesFolder(folder_)));

    // The choice as it stood when the group's turn came: a file that fails
    // on the way is unselected, which must not make a group chosen whole
    // look like one with a copy kept.
    std::vector<char> chosen;
    chosen.reserve(static_cast<size_t>(infos.size()));
    for (const FileInfoPtr& file : infos) {
        chosen.push_back(file->selected() ? 1 : 0);
    }
    const bool chosenWhole = std::find(chosen.begin(), chosen.end(), 0) == chosen.end();
    const auto wasChosen = [&](qsizetype i) { return chosen[static_cast<size_t>(i)] != 0; };
    const auto where = [&](qsizetype i) { return std::pair(infos[i]->path(), infos[i]->identity()); };

    // Every outcome is recorded as one step of the run; false when the run
    // has ended without this operation, which then leaves everything alone.
    const auto fail = [this](const FileInfoPtr& file, const Error& error) {
        const std::unique_lock settled = run_->settle();
        if (!settled.owns_lock()) {
            return false;
        }
        state_.failedRemoveCount.fetch_add(1);
        file->setRemoveError(error);
        file->setSelected(false);
        return true;
    };

    for (qsizetype i = 0; i < infos.size(); ++i) {
        const FileInfoPtr& file = infos[i];
        state_.waitWhileHeld();
        if (state_.removeStop.load()) {
            break;
        }
        // Nothing is asked of a file that was not chosen: gone or not, it
        // has not failed.
        if (!file->selected()) {
            continue;
        }
        // What waited long enough in the batch moves before the next file.
        if (gathers && batch_->due()) {
            batch_->commit();
        }
        // Looked up in its own folder: a folder on the way that became a
        // link leads to another file, which is never taken for this one.
        const std::optional<bool> same = fm.isItem(file->path(), file->identity());
        if (!same) {
            if (!fail(file, vanishedError(file->path(), file->identity().device))) {
                return;
            }
            continue;
        }
        if (!*same) {
            // It may no longer be a duplicate of anything: keep it.
            if (!fail(file, changedError())) {
                return;
            }
            continue;
        }
        ItemIdentity identity = file->identity();
        std::vector<KeptCopy> keptNow;  // checked now, and again as the batch moves it
        bool readContent = false;
        const bool permanently = folder_.isEmpty() || state_.forceRemove.load();
        if (!permanently && folderNode_ && isGone(folder_, folderNode_)) {
            // Its disk went mid-run: nothing more goes there, whatever is
            // at that path now.
            if (!fail(file, destinationGoneError(folder_))) {
                return;
            }
            continue;
        }
        const bool staged = gathers && !permanently && batch_->takes(identity.device);
        uint64_t room = 0;
        if (!permanently && !state_.freeSizeNotEnought.load()) {
            // A move within one file system takes no space.
            const std::optional<QByteArray>& volume = file->resourceValue().resourceValues.volumeURL;
            const bool needsSpace = !folderVolume_ || !volume || *volume != *folderVolume_;
            if (needsSpace) {
                // A copy keeps the holes of a sparse file: it needs the
                // room of its data, not of its length (but on a disk that
                // stores holes as zeros).
                room = FreedSpace::roomForCopy(file->path(), file->size(), FreedSpace::holesTakeRoomIn(folder_));
                std::optional<uint64_t> free = fm.systemFreeSize(folder_);
                // The copies waiting in the batch may not show in the free
                // space before they are flushed: one that might not fit
                // beside them waits until they are.
                if (free && staged && room + batch_->pendingRoom() > *free) {
                    batch_->commit();
                    free = fm.systemFreeSize(folder_);
                }
                if (!free) {
                    if (!fail(file, freeSizeUnknownError())) {
                        return;
                    }
                    continue;
                }
                if (room > *free) {
                    notEnoughSpace(room - *free);
                    // The file in hand does not fit: it stays where it is,
                    // and says why, as the files that fail after it do.
                    if (!fail(file, noSpaceError(file->path()))) {
                        return;
                    }
                    continue;
                }
            }
        }

        const uint64_t freed = FreedSpace::freedBy(file->path(), permanently ? QByteArray() : folder_);
        if (keepsACopy_ && !chosenWhole) {
            // Removing it must neither take the last copy of the content
            // nor a copy kept that is this very file seen elsewhere. Its
            // content, and that of the copies kept, is read last, right
            // before it goes; its identity is compared again as it goes.
            keptNow = keptCopies(infos.size(), wasChosen, where);
            const std::vector<KeptCopy>& kept = keptNow;
            Error error = keptCopyGoneError();
            // A read through a slow mount takes a while: the progress shows
            // it going, a few times a second.
            std::chrono::steady_clock::time_point lastShown;
            const auto checking = [&](double share) {
                const auto now = std::chrono::steady_clock::now();
                if (checkingBlock_ && now - lastShown >= checkingInterval) {
                    lastShown = now;
                    checkingBlock_(file, share);
                }
            };
            bool keeps = !kept.empty() && isApartFromKept(file->path(), identity, kept, &error);
            if (keeps) {
                // The check may have moved it aside and back: should it stay
                // now, a later run still knows it for what it is.
                file->setIdentity(identity);
                keeps = holdsContent(files_->contentDigest(), file->path(), identity, kept, &error, checking,
                                     &state_.removeStop, &readContent);
            }
            if (!keeps) {
                // A file the check could not give its name back says where
                // it is, stop or not.
                const bool leftAside = error.domain == QLatin1String(leftAsideDomain);
                if (state_.removeStop.load() && !leftAside) {
                    break;  // a stop cut the reading short: the file stays, untouched
                }
                const bool permanently = folder_.isEmpty() || state_.forceRemove.load();
                if (!fail(file, refusedError(error, file->path(), permanently ? QByteArray() : folder_))) {
                    return;
                }
                if (state_.removeStop.load()) {
                    break;
                }
                continue;
            }
        }

        // A stop that came while it was being checked: it stays. So it
        // does when the run ended meanwhile, a check on a stalled mount
        // coming back late, after a new run may have cleared the stop.
        {
            const std::unique_lock settled = run_->settle();
            if (!settled.owns_lock()) {
                return;
            }
            if (state_.removeStop.load()) {
                break;
            }
        }
        // A file whose content, or that of a copy kept, was read goes at
        // once: the batch would move it later, after a write it cannot see.
        if (staged && !readContent) {
            // Its outcome lands when its batch is committed, one of the
            // next files' turns or the run's last.
            Error error;
            const bool inBatch = batch_->stage(
                file->path(), identity, std::move(keptNow), room,
                [self, file, groupType, freed](bool moved, const Error& reason) {
                    (void)self->land(file, groupType, moved, reason, freed);
                },
                self.get(),
                [self] {
                    const std::unique_lock settled = self->run_->settle();
                    if (settled.owns_lock()) {
                        dropRemovedFiles(*self->files_);
                    }
                },
                &error);
            if (!inBatch && !land(file, groupType, false, error, freed)) {
                return;
            }
            continue;
        }
        Error error;
        const bool removed = removeFile(*file, identity, permanently, &error);
        if (!land(file, groupType, removed, error, freed)) {
            return;
        }
    }

    const std::unique_lock settled = run_->settle();
    if (settled.owns_lock()) {
        dropRemovedFiles(*files_);
    }
}

Error RemoveOperation::refusedError(const Error& error, const QByteArray& path, const QByteArray& folder)
{
    if (error.domain != QLatin1String(notSetAsideDomain)) {
        return error;
    }
    return moveError(error.code, path, folder);
}

Error RemoveOperation::moveError(int code, const QByteArray& path, const QByteArray& folder)
{
    const QString description =
        folder.isEmpty() ? localized("\u201C%1\u201D couldn\u2019t be deleted.").arg(text(FilePath::lastComponent(path)))
                         : FileManager::notMovedText(path, folder == Trash::filesFolder() ? QString() : text(folder));
    return FileManager::posixError(code, description);
}

Error RemoveOperation::noSpaceError(const QByteArray& path) const
{
    return moveError(ENOSPC, path, folder_);
}

bool RemoveOperation::land(const FileInfoPtr& file, FileType groupType, bool removed, const Error& error,
                           uint64_t freed) const
{
    const std::unique_lock settled = run_->settle();
    if (!settled.owns_lock()) {
        TSLOG(QStringLiteral("a removal that ended without it came back: "), file->displayPath(),
              removed ? QStringLiteral(" went") : QStringLiteral(" stayed"));
        // What stayed stays as shown; what went must leave the lists.
        if (removed) {
            state_.addLate({files_, file, groupType, freed});
        }
        return false;
    }
    if (removed) {
        file->setDeleted(true);
        const uint64_t total = files_->totalSize();
        files_->setTotalSize(total >= file->size() ? total - file->size() : 0);
        if (removeBlock_) {
            removeBlock_(file, groupType, freed);
        }
    } else {
        state_.failedRemoveCount.fetch_add(1);
        file->setRemoveError(error);
        file->setSelected(false);
        TSLOG(QStringLiteral("移除文件失败，源路径："), file->displayPath(), QStringLiteral("，目标路径："), text(folder_),
              QStringLiteral("，错误描述："), error.localizedDescription());
        asyncGALog(QStringLiteral("AfterDeleter"), QStringLiteral("Fail"), error.localizedDescription());
    }
    return true;
}

bool RemoveOperation::removeFile(const FileInfo& file, const ItemIdentity& identity, bool permanently,
                                 Error* error) const
{
    // Both act only on the file the scan recorded, through its folder. The
    // move removed the source already, also from a network volume; deleting
    // at that path again could hit a file that arrived since.
    if (permanently) {
        return FileManager::default_().removeItem(file.path(), identity, error);
    }
    Error failure;
    if (moveIntoFolder(file.path(), identity, folder_, &failure)) {
        return true;
    }
    // A disk pulled mid-move may leave an empty mount point at the path.
    if (failure.domain == QLatin1String("NSPOSIXErrorDomain") && folderNode_ && isGone(folder_, folderNode_)) {
        failure = destinationGoneError(folder_);
    }
    if (error) {
        *error = failure;
    }
    return false;
}

void RemoveOperation::notEnoughSpace(uint64_t shortBy)
{
    TSLOG(QStringLiteral("磁盘空间不足："), QString::number(shortBy));
    state_.freeSizeNotEnought.store(true);
    OperationQueue* queue = state_.removeQueue;
    if (queue) {
        queue->setSuspended(true);
    }
    // A volume without a label is named by its mount point; one that cannot
    // be read at all by the folder itself, so the question is always asked.
    const QString volume = FileManager::default_().volumeName(folder_).value_or(text(folder_));
    TSLOG(QStringLiteral("volumeName = "), volume);
    // A stop question that opened meanwhile is answered first: this one
    // would take its place on the screen. After a stop nothing is asked.
    state_.waitWhileHeld();
    if (state_.removeStop.load()) {
        if (queue) {
            queue->setSuspended(false);
        }
        return;
    }
    RemoveState* state = &state_;
    UserPrompter::shared().ask(
        UserPrompter::Kind::uncertain,
        localized("Some selected files will be permanently deleted because there is not enough space in %@. Are you sure to continue?")
            .replace(QStringLiteral("%@"), volume),
        localized("Yes"), localized("Cancel"), [state, queue](int answer) {
            if (answer == 1) {
                state->forceRemove.store(true);
            }
            if (queue) {
                queue->setSuspended(false);
            }
        });
}
