#include "RemovalBatch.h"

#include "Foundation/Bundle.h"
#include "Foundation/FileManager.h"
#include "Foundation/ShownName.h"
#include "Foundation/Trash.h"
#include "Manager/RemoveOperation.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>

RemovalBatch::RemovalBatch(const std::atomic<bool>& stop, std::function<void()> waitWhileHeld,
                           std::shared_ptr<RemoveRun> run)
    : stop_(stop), waitWhileHeld_(std::move(waitWhileHeld)), run_(std::move(run))
{
}

RemovalBatch::~RemovalBatch()
{
    abandon();
}

bool RemovalBatch::takes(dev_t device)
{
    struct stat st {};
    return ::stat(Trash::filesFolder().constData(), &st) == 0 && st.st_dev == device;
}

bool RemovalBatch::stage(const QByteArray& path, const ItemIdentity& identity, std::vector<KeptCopy> kept, Land land,
                         const void* key, std::function<void()> after, Error* error)
{
    std::lock_guard lock(mutex_);
    if (!trash_) {
        trash_ = std::make_unique<TrashBatch>();
    }
    if (!RemoveOperation::moveIntoFolder(path, identity, Trash::filesFolder(), error, trash_.get())) {
        return false;
    }
    if (staged_.empty()) {
        firstAt_ = std::chrono::steady_clock::now();
    }
    staged_.push_back({path, identity, std::move(kept), std::move(land), key, std::move(after)});
    return true;
}

bool RemovalBatch::due() const
{
    std::lock_guard lock(mutex_);
    return !staged_.empty() &&
           (staged_.size() >= maxFiles || std::chrono::steady_clock::now() - firstAt_ >= maxWait);
}

void RemovalBatch::abandon()
{
    std::unique_ptr<TrashBatch> trash;
    {
        std::lock_guard lock(mutex_);
        trash = std::move(trash_);
        staged_.clear();
    }
    // Going, it drops every information file it wrote that has no item.
}

void RemovalBatch::commit()
{
    std::unique_ptr<TrashBatch> trash;
    std::vector<Staged> staged;
    {
        std::lock_guard lock(mutex_);
        trash = std::move(trash_);
        staged = std::exchange(staged_, {});
    }
    if (!trash || staged.empty()) {
        return;
    }
    // Nothing moves while the user is asked whether to stop.
    if (waitWhileHeld_) {
        waitWhileHeld_();
    }
    const auto stopped = [this] { return stop_.load() || (run_ && run_->ended()); };
    if (stopped()) {
        return;  // the batch going drops their information files
    }
    const int flushed = trash->flush();
    const FileManager& fm = FileManager::default_();
    std::vector<const void*> keys;
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged& file = staged[i];
        // A stop asked while a file of the batch was in hand holds the rest
        // of the batch too: the removal ends after the file in hand.
        if (waitWhileHeld_) {
            waitWhileHeld_();
        }
        if (stopped()) {
            break;
        }
        Error error;
        bool moved = false;
        if (flushed != 0) {
            // Without its information file on disk nothing leaves its place.
            trash->drop(i);
            error = FileManager::posixError(
                flushed, localized("\u201C%1\u201D couldn\u2019t be moved to the Trash.")
                             .arg(shownName(FilePath::lastComponent(file.path))));
        } else if (!file.kept.empty() && std::none_of(file.kept.begin(), file.kept.end(), [&fm](const KeptCopy& copy) {
                       return fm.isItem(copy.path, copy.identity).value_or(false);
                   })) {
            // The copy kept went while the file waited for its turn.
            trash->drop(i);
            error = RemoveOperation::keptCopyGoneError();
        } else if (trash->movesAlone(i)) {
            // Its information file could not take its name with the batch's:
            // on its own, under a name free now.
            trash->drop(i);
            moved = RemoveOperation::moveIntoFolder(file.path, file.identity, Trash::filesFolder(), &error);
        } else {
            moved = trash->move(i, &error);
            if (!moved && error.domain == QLatin1String("NSPOSIXErrorDomain") && error.code == EEXIST &&
                fm.fileExists(file.path)) {
                // Somebody took its name in the Trash meanwhile: on its own
                // under another name.
                moved = RemoveOperation::moveIntoFolder(file.path, file.identity, Trash::filesFolder(), &error);
            }
        }
        file.land(moved, error);
        if (file.after && std::find(keys.begin(), keys.end(), file.key) == keys.end()) {
            keys.push_back(file.key);
        }
    }
    trash->finish();
    for (const void* key : keys) {
        const auto first = std::find_if(staged.begin(), staged.end(), [key](const Staged& s) { return s.key == key; });
        first->after();
    }
}
