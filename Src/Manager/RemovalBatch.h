#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>

#include "Foundation/Error.h"
#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"

class RemoveRun;

// The files of a removal run on their way into the Trash or into a folder
// on another disk, gathered so that one flush of the disk serves many: a
// file whose checks passed is staged (into the Trash: its information file
// written (TrashBatch), and a file of another disk copied there; into a
// folder on another disk: copied there (FileManager::MoveBatch)), and once
// a few hundred are staged, or the first of them waited ~100 ms, commit()
// flushes what they wrote at once, moves them (or removes the sources of
// their copies), and lands each file's outcome through the closure it was
// staged with. Nothing moves while the run is held for its stop question;
// after a stop, or once the run has ended, the files staged stay where they
// are, untouched and still chosen, and what was written for them goes.
// Staging and committing may come from the run's different threads, one at
// a time; abandon() may come from any thread at any time.
class RemovalBatch {
public:
    // How many files wait at most, and how long the first of them waits.
    static constexpr size_t maxFiles = 256;
    static constexpr std::chrono::milliseconds maxWait{100};
    // How many copies wait at most: each holds a descriptor until it is
    // named (with its information file's, for the Trash), and the process
    // may have no more than 1,024 open.
    static constexpr size_t maxCopies = 128;

    // A copy the user kept, one of which must still be there as scanned
    // when the file moves: the check was made at staging.
    struct KeptCopy {
        QByteArray path;
        ItemIdentity identity;
    };
    // Lands a file's outcome: moved, or not with the reason.
    using Land = std::function<void(bool moved, const Error& error)>;

    // Into `folder` (Trash::filesFolder() for the Trash). `stop` is the
    // run's stop request, `waitWhileHeld` holds the calling thread while the
    // run's stop question is open, `run` the run whose end makes the files
    // staged stay.
    RemovalBatch(QByteArray folder, const std::atomic<bool>& stop, std::function<void()> waitWhileHeld,
                 std::shared_ptr<RemoveRun> run);
    ~RemovalBatch();
    RemovalBatch(const RemovalBatch&) = delete;
    RemovalBatch& operator=(const RemovalBatch&) = delete;

    const QByteArray& folder() const { return folder_; }
    // Whether a file on `device` goes through the batch: into the Trash,
    // every file (one of the Trash's own disk moved by a rename, one of
    // another copied); into a folder, one of another disk (copied there).
    // (A rename into a folder on its own disk flushes nothing.)
    bool takes(dev_t device) const;

    // Stages the file at `path`, still `identity`, under a name free in the
    // folder (as RemoveOperation::moveIntoFolder picks it); `room` is what
    // its copy takes on the folder's disk (0 when it is not copied). False,
    // with the reason, when it cannot be staged: the file stays, and its
    // outcome is the caller's to land. `after` (keyed by `key`, run once per
    // key and commit) follows the outcomes of a commit.
    bool stage(const QByteArray& path, const ItemIdentity& identity, std::vector<KeptCopy> kept, uint64_t room,
               Land land, const void* key, std::function<void()> after, Error* error);
    // Whether enough waits, or waited long enough, for a commit.
    bool due() const;
    // The room the copies staged take on the folder's disk, which its free
    // space may not show before they are flushed.
    uint64_t pendingRoom() const;
    // Moves what is staged (see above); false when a stop left some of it
    // where it was.
    bool commit();
    // Drops what is staged: the files stay where they are, untouched.
    void abandon();

private:
    struct Staged {
        QByteArray path;
        ItemIdentity identity;
        std::vector<KeptCopy> kept;
        Land land;
        const void* key = nullptr;
        std::function<void()> after;
    };
    // What a commit takes over: the batch and the files staged into it.
    struct Gathered {
        std::shared_ptr<TrashBatch> trash;
        std::shared_ptr<FileManager::MoveBatch> moves;
        std::vector<Staged> staged;
    };
    // Takes what is gathered over, under `mutex_`.
    Gathered takeGatheredLocked();
    bool stopped() const;

    const QByteArray folder_;
    const bool toTrash_;
    std::optional<dev_t> folderDevice_;
    // The folder's device and inode when the run started: a disk pulled
    // meanwhile leaves nothing to move into.
    std::optional<std::pair<dev_t, ino_t>> folderNode_;
    const std::atomic<bool>& stop_;
    std::function<void()> waitWhileHeld_;
    std::shared_ptr<RemoveRun> run_;

    std::mutex work_;           // held by stage() and commit() throughout
    mutable std::mutex mutex_;  // guards what follows, held briefly
    std::shared_ptr<TrashBatch> trash_;
    std::shared_ptr<FileManager::MoveBatch> moves_;
    std::vector<Staged> staged_;
    size_t copies_ = 0;
    uint64_t pendingRoom_ = 0;
    bool abandoned_ = false;
    std::chrono::steady_clock::time_point firstAt_;
};
