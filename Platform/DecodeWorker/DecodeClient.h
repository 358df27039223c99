#pragma once

// The program's side of the decoding workers: a few twinsweep-decode
// processes kept running, each handed one file at a time as an open
// descriptor. A worker runs under limits the kernel keeps (an address space
// sized to what the budget granted, no new privileges, no network, no file
// but the one it was given); this side keeps its clock and ends it when it
// takes too long, when the asker gives up, or when it says anything out of
// order. A worker that dies, or that had to be ended, is an answer about
// that file, never the program's end: the next file gets a fresh worker.
//
// Plain C++ (no Qt): the image-comparison library and the previews each keep
// a pool of their own.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "DecodeProtocol.h"

namespace simagex {
class DecodeBudget;
}

namespace decodeworker {

// How a request ended.
enum class Outcome {
    answered,     // the worker answered, and the answer was in order
    tooLarge,     // the worker ran out of the memory it was given, and died of it
    tooLong,      // past its time: the worker was ended
    failed,       // the worker died, or said something out of order: ended
    stopped,      // the asker gave up (moved on, stopped, closing): ended at once
    unavailable,  // no worker could be started
};

// The clock of one request: processor time the worker may spend on it, and
// time on the wall (0: none), both from when it was handed over (a wait for
// the budget does not count).
struct Clock {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

struct HashReply {
    Outcome outcome = Outcome::unavailable;
    decodeprotocol::HashAnswer answer;
};

struct PictureReply {
    Outcome outcome = Outcome::unavailable;
    decodeprotocol::PictureAnswer answer;
    std::vector<uint8_t> pixels;  // answer.height rows of answer.width * 4 bytes
};

struct SizeReply {
    Outcome outcome = Outcome::unavailable;
    decodeprotocol::SizeAnswer answer;
};

// What the memory a worker asks for is granted from, and what may stop it.
struct Asker {
    simagex::DecodeBudget* budget = nullptr;  // none: every ask is refused
    std::function<bool()> stop;               // looked at while waiting, about every 20 ms
    Clock clock;
    std::string tag;  // what tests are told the request is about (a path)
};

class DecodeWorkers {
public:
    // At most `capacity` workers at once, and at most `idle` of them kept
    // running once they have nothing to do.
    DecodeWorkers(unsigned capacity, unsigned idle);
    ~DecodeWorkers();
    DecodeWorkers(const DecodeWorkers&) = delete;
    DecodeWorkers& operator=(const DecodeWorkers&) = delete;

    // Each hands `fd` (a regular file open for reading, which the caller
    // keeps) to a worker and waits for its answer. `memory` is what the
    // request was granted already (the search's own admission); the worker
    // may ask the asker's budget for more.
    HashReply hash(int fd, const decodeprotocol::HashRequest& request, const Asker& asker);
    PictureReply picture(int fd, const decodeprotocol::PictureRequest& request, const Asker& asker);
    PictureReply pdfPage(int fd, const decodeprotocol::PdfRequest& request, const Asker& asker);
    PictureReply svg(int fd, const decodeprotocol::SvgRequest& request, const Asker& asker);
    SizeReply size(int fd, const Asker& asker);

    // Starts what starts the workers, in the background, so that the first
    // request finds it ready.
    void prepare();
    // Workers running now, busy or idle.
    unsigned running() const;
    // What held the last worker started, in words ("an address-space
    // ceiling, no new privileges, Landlock 7 (files and network), seccomp");
    // empty before any started.
    std::string walls() const;
    // Ends the idle workers (the busy ones end with their request).
    void endIdle();

    // Where the worker program lies: beside the running program, in
    // ../libexec, as it is built and installed.
    static std::string program();

    // Tests: another program in the worker's place (empty: the real one).
    static void setProgramForTesting(const std::string& path);
    // Tests: called with the worker's process id, the request's kind and
    // the asker's tag once a request is handed over (the worker is at work
    // on it).
    using StartedHook = std::function<void(pid_t worker, decodeprotocol::Kind kind, const std::string& tag)>;
    static void setStartedHookForTesting(StartedHook hook);
    // Tests: the memory a worker gets beyond its own size for any request,
    // whatever it was granted (0: the grant).
    static void setMemoryForTesting(uint64_t bytes);

    // What a worker gets beyond its grant: its libraries' own allocations.
    static constexpr uint64_t kSlackBytes = uint64_t(48) << 20;
    // The most a worker may ever grow beyond its size at start.
    static constexpr uint64_t kMostBytes = uint64_t(1) << 30;

private:
    struct Worker;
    struct Exchange;
    std::unique_ptr<Worker> start();
    static std::unique_ptr<Worker> startFirst();
    static bool readHello(Worker& worker, decodeprotocol::Hello& hello);
    std::unique_ptr<Worker> take(const std::function<bool()>& stop);
    void give(std::unique_ptr<Worker> worker);
    Outcome run(Worker& worker, decodeprotocol::Kind kind, const void* body, size_t bodySize, int fd,
                const Asker& asker, uint64_t memory, Exchange& exchange);
    // A picture, PDF page or SVG drawing, fitted into a box.
    PictureReply drawn(decodeprotocol::Kind kind, int fd, const void* body, size_t size, uint32_t boxWidth,
                       uint32_t boxHeight, const Asker& asker);
    template <typename Reply>
    Reply ask(decodeprotocol::Kind kind, const void* body, size_t size, int fd, const Asker& asker, uint64_t memory,
              const std::function<Outcome(Worker&, Exchange&, Reply&)>& read);

    const unsigned capacity_;
    const unsigned idleKept_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    unsigned busy_ = 0;
    std::vector<std::unique_ptr<Worker>> idle_;
    std::mutex firstMutex_;
    std::unique_ptr<Worker> first_;  // forks the others
    std::atomic<uint32_t> sandbox_{0};
    std::atomic<uint32_t> landlockVersion_{0};
    std::atomic<bool> started_{false};
};

}  // namespace decodeworker
