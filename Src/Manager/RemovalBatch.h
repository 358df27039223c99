#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>

#include "Foundation/Error.h"
#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"

class RemoveRun;

// The files of a removal run on their way into the Trash, gathered so that
// one flush of the disk serves many (TrashBatch): a file whose checks passed
// is staged (its information file written), and once a few hundred are
// staged, or the first of them waited ~100 ms, commit() flushes their
// information files at once, moves them, and lands each file's outcome
// through the closure it was staged with. Nothing moves while the run is
// held for its stop question; after a stop, or once the run has ended,
// the files staged stay where they are, untouched and still chosen, and
// lose their information file. Staging and committing may come from the
// run's different threads, one at a time.
class RemovalBatch {
public:
    // How many files wait at most, and how long the first of them waits.
    static constexpr size_t maxFiles = 256;
    static constexpr std::chrono::milliseconds maxWait{100};

    // A copy the user kept, one of which must still be there as scanned
    // when the file moves: the check was made at staging.
    struct KeptCopy {
        QByteArray path;
        ItemIdentity identity;
    };
    // Lands a file's outcome: moved, or not with the reason.
    using Land = std::function<void(bool moved, const Error& error)>;

    // `stop` is the run's stop request, `waitWhileHeld` holds the calling
    // thread while the run's stop question is open, `run` the run whose end
    // makes the files staged stay.
    RemovalBatch(const std::atomic<bool>& stop, std::function<void()> waitWhileHeld, std::shared_ptr<RemoveRun> run);
    ~RemovalBatch();
    RemovalBatch(const RemovalBatch&) = delete;
    RemovalBatch& operator=(const RemovalBatch&) = delete;

    // Stages the file at `path`, still `identity`, for the Trash under a
    // name free there (as RemoveOperation::moveIntoFolder picks it). False,
    // with the reason, when its information file cannot be written: the
    // file stays, and its outcome is the caller's to land. `after` (keyed by
    // `key`, run once per key and commit) follows the outcomes of a commit.
    bool stage(const QByteArray& path, const ItemIdentity& identity, std::vector<KeptCopy> kept, Land land,
               const void* key, std::function<void()> after, Error* error);
    // Whether enough waits, or waited long enough, for a commit.
    bool due() const;
    // Moves what is staged (see above).
    void commit();
    // Drops what is staged: the files stay where they are, untouched.
    void abandon();

    // Whether a file on `device` goes through a batch into the Trash: one on
    // the Trash's own file system, moved by a rename. (Another disk's
    // files are copied, each flushed before its source goes.)
    static bool takes(dev_t device);

private:
    struct Staged {
        QByteArray path;
        ItemIdentity identity;
        std::vector<KeptCopy> kept;
        Land land;
        const void* key = nullptr;
        std::function<void()> after;
    };

    const std::atomic<bool>& stop_;
    std::function<void()> waitWhileHeld_;
    std::shared_ptr<RemoveRun> run_;

    mutable std::mutex mutex_;  // guards what follows
    std::unique_ptr<TrashBatch> trash_;
    std::vector<Staged> staged_;
    std::chrono::steady_clock::time_point firstAt_;
};
