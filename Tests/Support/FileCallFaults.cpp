/*
 * Defines fsync(), syncfs() and write() in the test program so that calls from anywhere in it
 * arrive here. Each call looks up the C library's own function once through dlsym(RTLD_NEXT) and
 * reads the patterns from the environment on first use. It then finds the descriptor's path
 * through /proc/self/fd and matches it against the patterns. The pattern lists and the held mark
 * share one mutex. Atomic flags let calls skip the lock and the readlink() when no patterns are
 * set.
 */
#include "FileCallFaults.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

namespace {

struct Pattern {
    QByteArray glob;
    // The default of 1 makes every matching call a hit; `seen` counts the matching calls so far.
    int from = 1;  // the first matching call that is hit
    int seen = 0;
};

std::mutex mutex;
std::vector<Pattern> flushes;  // guarded by mutex
std::vector<Pattern> holds;    // guarded by mutex
QByteArray heldMark;           // guarded by mutex
std::atomic<bool> flushesSet{false};
std::atomic<int> flushCount{0};
std::atomic<bool> holdsSet{false};
std::once_flag environmentRead;

std::vector<Pattern> parsed(const QByteArrayList& lines)
{
    std::vector<Pattern> patterns;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        Pattern pattern{line};
        const qsizetype at = line.lastIndexOf('@');
        bool number = false;
        const int from = at > 0 ? line.mid(at + 1).toInt(&number) : 0;
        if (number && from > 0) {
            pattern.glob = line.left(at);
            pattern.from = from;
        }
        patterns.push_back(pattern);
    }
    return patterns;
}

void readEnvironment()
{
    // failFlushes() calls this before setting its own patterns, so a later first flush or write
    // cannot overwrite them with the environment's.
    std::call_once(environmentRead, [] {
        std::lock_guard lock(mutex);
        flushes = parsed(qgetenv(FileCallFaults::failFlushesVariable).split('\n'));
        holds = parsed(qgetenv(FileCallFaults::holdWritesVariable).split('\n'));
        heldMark = qgetenv(FileCallFaults::heldVariable);
        flushesSet.store(!flushes.empty());
        holdsSet.store(!holds.empty());
    });
}

QByteArray pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink() writes no terminating zero, so the byte count sets the length; a failed lookup
    // gives an empty path.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QByteArray(target, static_cast<qsizetype>(n)) : QByteArray();
}

// Whether a call on the descriptor at `path` is hit; counts it.
bool hits(std::vector<Pattern>& patterns, const QByteArray& path)
{
    bool hit = false;
    for (Pattern& pattern : patterns) {
        // An empty path matches nothing and is not counted. With flags 0, '*' also matches '/'.
        if (!path.isEmpty() && ::fnmatch(pattern.glob.constData(), path.constData(), 0) == 0) {
            // The increment comes before the ||, so every matching pattern counts the call even
            // after an earlier one has hit. With from 3, the first two matches pass and the third
            // and later ones hit.
            hit = ++pattern.seen >= pattern.from || hit;
        }
    }
    return hit;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void FileCallFaults::failFlushes(const QByteArrayList& patterns)
{
    readEnvironment();
    std::lock_guard lock(mutex);
    // Setting the patterns again also restarts every `seen` count at zero.
    flushes = parsed(patterns);
    flushesSet.store(!flushes.empty());
}

void FileCallFaults::clear()
{
    failFlushes({});
}

int FileCallFaults::takeFlushCount()
{
    // Reads the count and resets it in one atomic step, so no flush is lost between the two.
    return flushCount.exchange(0);
}

namespace {

// A flush of the descriptor `fd` by the system's `real` call, unless it is hit.
int flush(int (*real)(int), int fd)
{
    // Every flush is counted, whether or not it is hit.
    flushCount.fetch_add(1);
    readEnvironment();
    if (flushesSet.load()) {
        const QByteArray path = pathOf(fd);
        std::lock_guard lock(mutex);
        if (hits(flushes, path)) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

}  // namespace

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    return flush(real, fd);
}

extern "C" int syncfs(int fd)
{
    static const auto real = next<int (*)(int)>("syncfs");
    return flush(real, fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    readEnvironment();
    if (holdsSet.load()) {
        const QByteArray path = pathOf(fd);
        QByteArray mark;
        bool hold = false;
        {
            std::lock_guard lock(mutex);
            hold = hits(holds, path);
            // The mark is copied under the lock, so the file is made and the wait runs without
            // holding the mutex, and other threads' calls still go on.
            mark = heldMark;
        }
        if (hold) {
            if (!mark.isEmpty()) {
                ::close(::open(mark.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            }
            // pause() returns after a signal that was handled, so the loop waits again; only a
            // signal that ends the program leaves it.
            for (;;) {
                ::pause();
            }
        }
    }
    return real(fd, data, size);
}
