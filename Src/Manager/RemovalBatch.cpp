#include "RemovalBatch.h"

#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"
#include "Manager/RemoveOperation.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>

RemovalBatch::RemovalBatch(QByteArray folder, const std::atomic<bool>& stop, std::function<void()> waitWhileHeld,
                           std::shared_ptr<RemoveRun> run)
    : folder_(Trash::isFilesFolder(folder) ? Trash::filesFolder() : std::move(folder)),
      toTrash_(folder_ == Trash::filesFolder()),
      stop_(stop),
      waitWhileHeld_(std::move(waitWhileHeld)),
      run_(std::move(run))
{
    struct stat st {};
    if (::stat(folder_.constData(), &st) == 0) {
        folderDevice_ = st.st_dev;
        folderNode_ = std::make_pair(st.st_dev, st.st_ino);
    }
}

RemovalBatch::~RemovalBatch()
{
    abandon();
}

bool RemovalBatch::takes(dev_t device) const
{
    return toTrash_ || (folderDevice_ && *folderDevice_ != device);
}

bool RemovalBatch::stage(const QByteArray& path, const ItemIdentity& identity, std::vector<KeptCopy> kept,
                         uint64_t room, Land land, const void* key, std::function<void()> after, Error* error)
{
    const std::lock_guard work(work_);
    std::shared_ptr<TrashBatch> trash;
    std::shared_ptr<FileManager::MoveBatch> moves;
    {
        const std::lock_guard lock(mutex_);
        if (abandoned_) {
            return true;  // the run has ended: the file stays, untouched
        }
        if (toTrash_) {
            trash = trash_ ? trash_ : (trash_ = std::make_shared<TrashBatch>());
        } else {
            moves = moves_ ? moves_ : (moves_ = std::make_shared<FileManager::MoveBatch>());
        }
    }
    const auto copies = [&] { return trash ? trash->copies() : moves->size(); };
    const size_t copiesBefore = copies();
    if (!RemoveOperation::moveIntoFolder(path, identity, folder_, error, trash.get(), moves.get())) {
        return false;
    }
    const bool copied = copies() > copiesBefore;
    const std::lock_guard lock(mutex_);
    if (abandoned_) {
        return true;  // what was written for it goes with the batch
    }
    if (staged_.empty()) {
        firstAt_ = std::chrono::steady_clock::now();
    }
    staged_.push_back({path, identity, std::move(kept), std::move(land), key, std::move(after)});
    if (copied) {
        ++copies_;
        pendingRoom_ += room;
    }
    return true;
}

bool RemovalBatch::due() const
{
    const std::lock_guard lock(mutex_);
    return !staged_.empty() && (staged_.size() >= maxFiles || copies_ >= maxCopies ||
                                std::chrono::steady_clock::now() - firstAt_ >= maxWait);
}

uint64_t RemovalBatch::pendingRoom() const
{
    const std::lock_guard lock(mutex_);
    return pendingRoom_;
}

void RemovalBatch::abandon()
{
    Gathered gathered;
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        gathered = takeGatheredLocked();
    }
    // Going, the batches drop everything they wrote for files that did not move.
}

RemovalBatch::Gathered RemovalBatch::takeGatheredLocked()
{
    Gathered gathered{std::exchange(trash_, nullptr), std::exchange(moves_, nullptr), std::exchange(staged_, {})};
    copies_ = 0;
    pendingRoom_ = 0;
    return gathered;
}

bool RemovalBatch::stopped() const
{
    return stop_.load() || (run_ && run_->ended());
}

bool RemovalBatch::commit()
{
    const std::lock_guard work(work_);
    Gathered gathered;
    {
        const std::lock_guard lock(mutex_);
        gathered = takeGatheredLocked();
    }
    std::vector<Staged>& staged = gathered.staged;
    TrashBatch* const trash = gathered.trash.get();
    FileManager::MoveBatch* const moves = gathered.moves.get();
    if ((!trash && !moves) || staged.empty()) {
        return true;
    }
    // Nothing moves while the user is asked whether to stop.
    if (waitWhileHeld_) {
        waitWhileHeld_();
    }
    if (stopped()) {
        return false;  // the batch going drops what it wrote
    }
    const int flushed = trash ? trash->flush() : moves->flush();
    const auto drop = [&](size_t i) { trash ? trash->drop(i) : (void)moves->drop(i); };
    const auto movesAlone = [&](size_t i) { return trash ? trash->movesAlone(i) : moves->namingError(i) == EEXIST; };
    const FileManager& fm = FileManager::default_();
    std::vector<const void*> keys;
    bool left = false;
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged& file = staged[i];
        // A question asked while the batch moves holds it at the next file,
        // as it holds a removal that moves one file at a time: what the
        // user answers decides the files not yet moved.
        if (i > 0 && waitWhileHeld_) {
            waitWhileHeld_();
        }
        if (stopped()) {
            left = true;
            break;
        }
        Error error;
        bool moved = false;
        if (flushed != 0) {
            // Nothing leaves its place before what it needs is on disk.
            drop(i);
            error = RemoveOperation::moveError(flushed, file.path, folder_);
        } else if (!file.kept.empty() && std::none_of(file.kept.begin(), file.kept.end(), [&fm](const KeptCopy& copy) {
                       return fm.isItem(copy.path, copy.identity).value_or(false);
                   })) {
            // The copy kept went while the file waited for its turn.
            drop(i);
            error = RemoveOperation::keptCopyGoneError();
        } else if (movesAlone(i)) {
            // Its name (or its information file's) was taken meanwhile: on
            // its own, under a name free now.
            drop(i);
            moved = RemoveOperation::moveIntoFolder(file.path, file.identity, folder_, &error);
        } else {
            moved = trash ? trash->move(i, &error) : moves->move(i, &error);
            if (!moved && error.domain == QLatin1String("NSPOSIXErrorDomain") && error.code == EEXIST &&
                fm.fileExists(file.path)) {
                // Somebody took its name meanwhile: on its own under another name.
                moved = RemoveOperation::moveIntoFolder(file.path, file.identity, folder_, &error);
            } else if (!moved) {
                error = RemoveOperation::moveFailure(error, file.path, folder_, folderNode_);
            }
        }
        file.land(moved, error);
        if (file.after && std::find(keys.begin(), keys.end(), file.key) == keys.end()) {
            keys.push_back(file.key);
        }
    }
    trash ? trash->finish() : moves->finish();
    for (const void* key : keys) {
        const auto first = std::find_if(staged.begin(), staged.end(), [key](const Staged& s) { return s.key == key; });
        first->after();
    }
    return !left;
}
