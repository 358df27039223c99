/*
 * Runs a pool of decoding worker processes and carries each request through one of them. The first
 * worker is spawned with a socket pair and then forks every other worker on request, passing each
 * one its own socket. A request takes a worker (idle or freshly started), raises its address-space
 * limit, sends the request with the file's descriptor, and answers memory asks from the asker's
 * budget. It then returns once the answer's head arrives, so the caller can read the body. On an
 * in-order answer the worker goes back to the idle list; on any other outcome it is killed.
 * `mutex_` guards `busy_` and `idle_`, `firstMutex_` guards `first_`, and the testing settings
 * live under their own mutex.
 */
#include "DecodeClient.h"

#include "DecodeBudget.h"
#include "DecodeSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, copied (with one variable replaced) into the first worker's environment
// in startFirst.
extern char** environ;

namespace decodeworker {

using namespace decodeprotocol;

namespace {

using Steady = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitized worker loads its run-time first, and slowly; what it finds
// it reports on its error output.
constexpr auto kHelloWait = std::chrono::seconds(60);
// When true, startFirst leaves the worker's standard output and error pointing where the program's
// own do.
constexpr bool kKeepsErrorOutput = true;
#else
// Bounds each wait for a hello, and for the head and body of the first worker's reply to a spawn.
constexpr auto kHelloWait = std::chrono::seconds(20);
constexpr bool kKeepsErrorOutput = false;
#endif
// How often a wait looks at the asker's stop and at the clock.
constexpr int kPollMs = 20;
// An idle worker beyond the kept ones ends after this long.
constexpr auto kIdleLife = std::chrono::seconds(30);
// Memory asks one request may make: more is out of order.
constexpr int kMostNeeds = 4;

// These objects are allocated once and never deleted, so they stay usable in calls made while
// static objects are being destroyed.
std::mutex& testingMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::string& programForTesting()
{
    static std::string* path = new std::string;
    return *path;
}
DecodeWorkers::StartedHook& startedHook()
{
    static auto* hook = new DecodeWorkers::StartedHook;
    return *hook;
}
// 0 means Worker::allow sizes the limit from the grant; anything else replaces grant plus slack.
std::atomic<uint64_t> gMemoryForTesting{0};

// Returns the folder of the running executable, for example "/usr/bin" for "/usr/bin/app", or
// empty when the link can't be read or holds no slash. readlink writes no terminator, so the
// string is built from the returned length.
std::string ownFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether `socket` has something to read before `deadline`.
bool readableBefore(int socket, Steady::time_point deadline)
{
    // Polls in 20 ms slices so that an interrupted poll or a passed deadline is noticed. A closed
    // peer also makes poll return above 0, so true can mean end of stream.
    for (;;) {
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kPollMs);
        if (polled > 0) {
            return true;
        }
        if ((polled < 0 && errno != EINTR) || Steady::now() > deadline) {
            return false;
        }
    }
}

// The body of one message of `kind` from the first worker (which answers at
// once), with the descriptor passed alongside (-1: none).
bool receiveWithDescriptor(int socket, Kind kind, void* body, size_t size, int& fd)
{
    // Reset first so that the caller sees -1 on every failure path; a descriptor that came with a
    // head is closed again if the body then fails.
    fd = -1;
    // One deadline covers both waits, so head and body together must arrive within kHelloWait.
    const auto deadline = Steady::now() + kHelloWait;
    Head head;
    if (!readableBefore(socket, deadline) || !receiveHead(socket, head, fd) || !headIs(head, kind)
        || !readableBefore(socket, deadline) || !receiveAll(socket, body, size)) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        return false;
    }
    return true;
}

// Returns -1 when the clock can't be read; waitReadable ignores negative readings.
double cpuSecondsOf(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) {
        return -1;
    }
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Waits for our child to end (it was killed, or its socket closed); one
// still not ended after a while is left to a thread of its own to reap.
void reap(pid_t pid)
{
    // Polls with WNOHANG about every millisecond for up to 500 ms. An error other than EINTR (the
    // child already reaped, say) also ends the wait.
    const auto until = Steady::now() + std::chrono::milliseconds(500);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) {
            return;
        }
        if (Steady::now() >= until) {
            break;
        }
        ::usleep(1000);
    }
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace

// One worker process and the parent's end of its socket; the struct owns both, and destroying it
// kills the process.
struct DecodeWorkers::Worker {
    pid_t pid = -1;
    int pidfd = -1;  // a worker's; the first one (our own child) has none
    int socket = -1;
    // Meaningful only when hasCpuClock is true; start sets both from clock_getcpuclockid.
    clockid_t cpuClock = CLOCK_MONOTONIC;
    bool hasCpuClock = false;
    uint64_t addressSpace = 0;  // as it said last
    bool limited = false;       // an address-space limit holds it
    // The hard RLIMIT_AS read when the worker started; allow never sets the soft limit above it.
    rlim_t hardLimit = RLIM_INFINITY;
    // Set by give; take compares it with kIdleLife to end idle workers.
    Steady::time_point idleSince;

    // Killing here lets any unique_ptr dropped on a failure path end its process without further
    // code.
    ~Worker() { end(true); }

    // Ends the process (killed first when `kill`); closing its socket lets a
    // worker end by itself. The first worker, our child, is reaped here;
    // the others are its children, and it reaps them.
    void end(bool kill)
    {
        // A pid of 0 or less marks a worker already ended or never started, so end can be called
        // again safely.
        if (pid <= 0) {
            return;
        }
        if (kill) {
            // Signalling through the pidfd reaches this exact process even if its pid number has
            // been reused.
            if (pidfd >= 0) {
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            } else {
                ::kill(pid, SIGKILL);
            }
        }
        if (socket >= 0) {
            ::close(socket);
            socket = -1;
        }
        if (pidfd >= 0) {
            ::close(pidfd);
            pidfd = -1;
        } else {
            reap(pid);
        }
        pid = -1;
    }

    // A pidfd becomes readable once its process exits. Without one, waitpid returns 0 only while
    // our own child runs; a return of the pid reaps it and reports false.
    bool alive() const
    {
        if (pid <= 0) {
            return false;
        }
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            return ::poll(&ended, 1, 0) == 0;
        }
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // What the worker may hold from now: its size plus `bytes`.
    void allow(uint64_t size, uint64_t bytes)
    {
        // Does nothing for a worker without an address-space limit or one already gone; the
        // prlimit result is not checked.
        if (!limited || !alive()) {
            return;
        }
        const uint64_t testing = gMemoryForTesting.load();
        // Example: size 200 MiB and bytes 100 MiB give 200 + 100 + 48 = 348 MiB; with a testing
        // value of 10 MiB the same call gives 210 MiB.
        const uint64_t wanted = size + (testing > 0 ? testing : bytes + kSlackBytes);
        rlimit limit{};
        limit.rlim_max = hardLimit;
        // The soft limit may not exceed the hard one, so it is capped there unless the hard limit
        // is unlimited.
        limit.rlim_cur = hardLimit == RLIM_INFINITY ? rlim_t(wanted) : std::min<rlim_t>(wanted, hardLimit);
        ::prlimit(pid, RLIMIT_AS, &limit, nullptr);
    }
};

// One request under way: its clock and the memory it was granted.
struct DecodeWorkers::Exchange {
    Worker* worker = nullptr;
    const Asker* asker = nullptr;
    double cpuStart = 0;
    Steady::time_point wallStart;
    // Held while the request runs; run clears it before each new ask, so only the latest grant is
    // kept.
    std::vector<simagex::DecodeBudget::Grant> grants;
    // Stays `answered` until a wait or read fails; callers turn a failed read that left it
    // `answered` into `failed`.
    Outcome ended = Outcome::answered;

    // Waits until the worker has something to read; false, with `ended`
    // set, when the asker gave up, the clock ran out or the worker died.
    bool waitReadable()
    {
        // Checks in this order on every 20 ms slice: the asker's stop, the wall clock, the
        // worker's CPU clock, and only then the socket.
        for (;;) {
            if (asker->stop && asker->stop()) {
                ended = Outcome::stopped;
                return false;
            }
            const Clock& clock = asker->clock;
            // run moves wallStart forward by each budget wait, so time spent waiting for memory
            // isn't counted here.
            if (clock.wallSeconds > 0
                && std::chrono::duration<double>(Steady::now() - wallStart).count() > clock.wallSeconds) {
                ended = Outcome::tooLong;
                return false;
            }
            // CPU time is measured from cpuStart, and only when the worker's CPU clock could be
            // obtained.
            if (clock.cpuSeconds > 0 && worker->hasCpuClock) {
                const double used = cpuSecondsOf(worker->cpuClock);
                if (used >= 0 && used - cpuStart > clock.cpuSeconds) {
                    ended = Outcome::tooLong;
                    return false;
                }
            }
            pollfd ready{worker->socket, POLLIN, 0};
            const int polled = ::poll(&ready, 1, kPollMs);
            if (polled < 0 && errno != EINTR) {
                ended = Outcome::failed;
                return false;
            }
            if (polled > 0) {
                return true;  // bytes, or the end of the stream: the read tells
            }
        }
    }

    // Fills exactly `size` bytes. MSG_DONTWAIT keeps a spurious wake-up from blocking: EAGAIN just
    // goes back to waitReadable and its checks.
    bool read(void* data, size_t size)
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            if (!waitReadable()) {
                return false;
            }
            const ssize_t got = ::recv(worker->socket, bytes, size, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // A return of 0 is the end of the stream.
            if (got <= 0) {
                ended = Outcome::failed;  // closed: it died, or ended itself
                return false;
            }
            bytes += got;
            size -= size_t(got);
        }
        return true;
    }

    // Reads the struct's raw bytes as the worker sent them, so Body must be a plain layout shared
    // with the protocol.
    template <typename Body>
    bool readBody(Body& body)
    {
        return read(&body, sizeof body);
    }
};

// Capacity is at least 1 and the kept idle count at most the capacity: (0, 5) gives capacity 1 and
// one kept.
DecodeWorkers::DecodeWorkers(unsigned capacity, unsigned idle)
    : capacity_(std::max(1u, capacity))
    , idleKept_(std::min(idle, std::max(1u, capacity)))
{
}

// Idle workers are ended first; resetting first_ under its lock kills and reaps the first worker.
// Busy workers belong to their requests.
DecodeWorkers::~DecodeWorkers()
{
    endIdle();
    std::lock_guard<std::mutex> lock(firstMutex_);
    first_.reset();
}

// A testing path takes precedence. Otherwise, for a program in "/opt/app/bin" this gives
// "/opt/app/bin/../libexec/twinsweep-decode", or empty when the own folder is unknown, in which
// case startFirst gives up.
std::string DecodeWorkers::program()
{
    {
        std::lock_guard<std::mutex> lock(testingMutex());
        if (!programForTesting().empty()) {
            return programForTesting();
        }
    }
    const std::string folder = ownFolder();
    return folder.empty() ? std::string() : folder + "/../libexec/twinsweep-decode";
}

void DecodeWorkers::setProgramForTesting(const std::string& path)
{
    std::lock_guard<std::mutex> lock(testingMutex());
    programForTesting() = path;
}

void DecodeWorkers::setStartedHookForTesting(StartedHook hook)
{
    std::lock_guard<std::mutex> lock(testingMutex());
    startedHook() = std::move(hook);
}

void DecodeWorkers::setMemoryForTesting(uint64_t bytes)
{
    gMemoryForTesting.store(bytes);
}

// busy_ also counts slots reserved by take while a worker is still being started.
unsigned DecodeWorkers::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ + unsigned(idle_.size());
}

// started_ is set only after a forked worker's hello, and the bits are those of the last one
// started.
std::string DecodeWorkers::walls() const
{
    if (!started_.load()) {
        return {};
    }
    const uint32_t bits = sandbox_.load();
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (bits & kSandboxAddressLimit) {
        add("an address-space ceiling");
    }
    if (bits & kSandboxNoNewPrivileges) {
        add("no new privileges");
    }
    if (bits & kSandboxLandlock) {
        add("Landlock " + std::to_string(landlockVersion_.load())
            + ((bits & kSandboxLandlockNetwork) ? " (files and network)" : " (files)"));
    }
    if (bits & kSandboxSeccomp) {
        add("seccomp");
    }
    // "nothing" means a worker started with none of the known bits set.
    return text.empty() ? std::string("nothing") : text;
}

// The list is swapped out under the lock and ended outside it, so take and give aren't held up.
void DecodeWorkers::endIdle()
{
    std::vector<std::unique_ptr<Worker>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending.swap(idle_);
    }
    // Closing its end lets a worker go by itself.
    for (auto& worker : ending) {
        // No kill: closing the socket lets each worker end by itself; those with a pidfd are
        // reaped by the first worker.
        worker->end(false);
    }
}

// A worker's hello, within a while; false when none came.
bool DecodeWorkers::readHello(Worker& worker, Hello& hello)
{
    // The Asker has no budget and a zero clock, so only its stop deadline can end the wait.
    Asker patient;
    const auto deadline = Steady::now() + kHelloWait;
    patient.stop = [deadline] { return Steady::now() > deadline; };
    Exchange reader;
    reader.worker = &worker;
    reader.asker = &patient;
    Head head;
    // Evaluated left to right: the hello body is read only after a hello head.
    return reader.read(&head, sizeof head) && headIs(head, Kind::hello) && reader.readBody(hello);
}

// Starts the program: the first worker, which starts the others.
std::unique_ptr<DecodeWorkers::Worker> DecodeWorkers::startFirst()
{
    const std::string path = program();
    if (path.empty()) {
        return nullptr;
    }
    int pair[2];
    // Close-on-exec keeps both ends out of any other child; the child's copy at kSocketDescriptor
    // is made by dup2, which clears the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return nullptr;
    }
    int childEnd = pair[1];
    if (childEnd == kSocketDescriptor) {
        // dup2 onto itself would keep its close-on-exec mark.
        childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kSocketDescriptor + 1);
        ::close(pair[1]);
        if (childEnd < 0) {
            ::close(pair[0]);
            return nullptr;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy dup2 makes at kSocketDescriptor has close-on-exec cleared, so the worker keeps the
    // socket across exec.
    posix_spawn_file_actions_adddup2(&actions, childEnd, kSocketDescriptor);
    // Standard input reads /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!kKeepsErrorOutput) {
        // A decoder's warnings are the file's words: a picture must not
        // fill the program's own output with them.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // An empty mask and default handling for every signal, so the worker inherits none of this
    // process's blocked or ignored signals.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The program's own environment (the desktop's fonts, a sanitizer's
    // settings), with Qt drawing off any screen.
    std::vector<std::string> variables;
    // Any existing QT_QPA_PLATFORM entry is dropped (16 is the length of "QT_QPA_PLATFORM="), so
    // the single value added after the loop is the only one.
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0) {
            variables.emplace_back(*variable);
        }
    }
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> environment;
    // `environment` points into `variables`, which must live until posix_spawn returns.
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    // Copies because posix_spawn takes non-const char pointers.
    std::string name = path;
    std::string flag = "--most";
    std::string most = std::to_string(kMostBytes);
    char* arguments[] = {name.data(), flag.data(), most.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (spawned != 0) {
        ::close(pair[0]);
        return nullptr;
    }
    // If the hello fails, dropping this pointer runs end(true), which kills and, with no pidfd,
    // reaps the child.
    auto first = std::make_unique<Worker>();
    first->pid = pid;
    first->socket = pair[0];
    Hello hello;
    if (!readHello(*first, hello)) {
        return nullptr;  // its destructor ends it
    }
    return first;
}

// A new worker, forked by the first one, with its hello read; null when
// none could be had.
std::unique_ptr<DecodeWorkers::Worker> DecodeWorkers::start()
{
    // pair[1] goes to the first worker inside the spawn message; the new worker's side is pair[0].
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return nullptr;
    }
    auto worker = std::make_unique<Worker>();
    worker->socket = pair[0];
    {
        std::lock_guard<std::mutex> lock(firstMutex_);
        // At most two tries: a dead or misbehaving first worker is replaced once. Example: the
        // first send fails, first_ is reset, and the second try starts a fresh first worker.
        for (int attempt = 0; attempt < 2 && worker->pid <= 0; ++attempt) {
            if (!first_ || !first_->alive()) {
                first_ = startFirst();
                if (!first_) {
                    break;
                }
            }
            const Spawn spawn;
            Spawned spawned;
            int pidfd = -1;
            // Short-circuits: the reply is read only after the send succeeds, and a pid of 0 or
            // less counts as failure.
            if (sendMessage(first_->socket, Kind::spawn, &spawn, sizeof spawn, pair[1])
                && receiveWithDescriptor(first_->socket, Kind::spawned, &spawned, sizeof spawned, pidfd)
                && spawned.pid > 0) {
                worker->pid = spawned.pid;
                worker->pidfd = pidfd;
            } else {
                if (pidfd >= 0) {
                    ::close(pidfd);
                }
                first_.reset();  // out of order: a fresh one
            }
        }
    }
    ::close(pair[1]);
    if (worker->pid <= 0) {
        return nullptr;
    }
    // When the CPU clock can't be had, this worker's requests are timed by the wall clock only.
    worker->hasCpuClock = ::clock_getcpuclockid(worker->pid, &worker->cpuClock) == 0;
    Hello hello;
    if (!readHello(*worker, hello)) {
        return nullptr;
    }
    worker->addressSpace = hello.addressSpace;
    // A limit holds only if the hello says so and the current hard limit can be read; otherwise
    // allow does nothing for this worker.
    worker->limited = (hello.sandbox & kSandboxAddressLimit) != 0;
    // Each start overwrites these, so walls reports the most recently started worker.
    sandbox_.store(hello.sandbox);
    landlockVersion_.store(hello.landlockVersion);
    started_.store(true);
    rlimit current{};
    if (worker->limited && ::prlimit(worker->pid, RLIMIT_AS, nullptr, &current) == 0) {
        worker->hardLimit = current.rlim_max;
    } else {
        worker->limited = false;
    }
    return worker;
}

void DecodeWorkers::prepare()
{
    // If no thread can be made, the first request starts the first worker itself in start.
    try {
        std::thread([this] {
            std::lock_guard<std::mutex> lock(firstMutex_);
            if (!first_ || !first_->alive()) {
                first_ = startFirst();
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

// Waits while all slots are busy, waking on freed_ or every 20 ms to check `stop`. It reserves a
// slot under the lock, then starts a worker without the lock if none is idle.
std::unique_ptr<DecodeWorkers::Worker> DecodeWorkers::take(const std::function<bool()>& stop)
{
    std::vector<std::unique_ptr<Worker>> expired;
    std::unique_ptr<Worker> worker;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (busy_ >= capacity_) {
            if (stop && stop()) {
                return nullptr;
            }
            freed_.wait_for(lock, std::chrono::milliseconds(kPollMs));
        }
        ++busy_;
        // The most recently used first; those idle too long beyond the kept
        // ones go.
        const auto now = Steady::now();
        // The back of idle_ holds the most recently given worker.
        if (!idle_.empty()) {
            worker = std::move(idle_.back());
            idle_.pop_back();
        }
        // give appends in time order, so the front is the oldest. Example: idleKept_ 1, three left
        // after the pop, front idle 40 s: it goes, and the loop stops at a younger front or at one
        // left.
        while (idle_.size() > idleKept_ && now - idle_.front()->idleSince > kIdleLife) {
            expired.push_back(std::move(idle_.front()));
            idle_.erase(idle_.begin());
        }
    }
    for (auto& old : expired) {
        old->end(false);
    }
    if (worker && !worker->alive()) {
        worker.reset();  // ended meanwhile (memory pressure, say): not this file's doing
    }
    if (!worker) {
        worker = start();
    }
    // Without a worker the reserved slot is released and a waiter woken.
    if (!worker) {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
        freed_.notify_one();
    }
    return worker;
}

// A null worker only frees the slot. The idle list is kept to capacity_, with the oldest ended
// first.
void DecodeWorkers::give(std::unique_ptr<Worker> worker)
{
    std::unique_ptr<Worker> surplus;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
        if (worker) {
            worker->idleSince = Steady::now();
            idle_.push_back(std::move(worker));
            if (idle_.size() > capacity_) {
                surplus = std::move(idle_.front());
                idle_.erase(idle_.begin());
            }
        }
    }
    freed_.notify_one();
    if (surplus) {
        surplus->end(false);
    }
}

// Sends the request and answers the worker's memory asks until a head that isn't an ask arrives.
// `answered` means only that the right answer head was read; the body is the caller's to read.
Outcome DecodeWorkers::run(Worker& worker, Kind kind, const void* body, size_t bodySize, int fd, const Asker& asker,
                           uint64_t memory, Exchange& exchange)
{
    exchange.worker = &worker;
    exchange.asker = &asker;
    struct stat st {};
    // 0 with no descriptor, a failed fstat or an empty file.
    const uint64_t fileBytes = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    // What it holds at first: the file, read once into its memory, and what
    // the request was granted.
    worker.allow(worker.addressSpace, fileBytes + memory);
    exchange.cpuStart = worker.hasCpuClock ? cpuSecondsOf(worker.cpuClock) : 0;
    exchange.wallStart = Steady::now();
    if (!sendMessage(worker.socket, kind, body, bodySize, fd)) {
        return Outcome::failed;
    }
    {
        // The hook is copied under the lock and called outside it, so a hook may itself set a hook
        // without deadlocking.
        StartedHook hook;
        {
            std::lock_guard<std::mutex> lock(testingMutex());
            hook = startedHook();
        }
        if (hook) {
            hook(worker.pid, kind, asker.tag);
        }
    }
    int needs = 0;
    for (;;) {
        Head head;
        if (!exchange.read(&head, sizeof head)) {
            return exchange.ended;
        }
        if (headIs(head, Kind::outOfMemory)) {
            return Outcome::tooLarge;
        }
        if (!headIs(head, Kind::need)) {
            // The answer's head: the caller reads its body.
            const Kind answer = kind == Kind::hashRequest ? Kind::hashAnswer
                              : kind == Kind::sizeRequest ? Kind::sizeAnswer
                                                          : Kind::pictureAnswer;
            return headIs(head, answer) ? Outcome::answered : Outcome::failed;
        }
        Need need;
        // A fifth ask, an unreadable ask body or an ask above kMostBytes ends the request; a
        // failed read's own outcome is kept.
        if (++needs > kMostNeeds || !exchange.readBody(need) || need.bytes > kMostBytes) {
            return exchange.ended == Outcome::answered ? Outcome::failed : exchange.ended;
        }
        Grant grant;
        grant.answer = uint32_t(GrantAnswer::refused);
        // Dropping the earlier grant first means the worker holds at most one grant at a time.
        exchange.grants.clear();  // what it asked for before is done with
        if (asker.budget) {
            // The wait is the budget's: the worker's clock stands still.
            const auto waitStart = Steady::now();
            std::optional<simagex::DecodeBudget::Grant> granted = asker.budget->acquire(need.bytes, asker.stop);
            exchange.wallStart += Steady::now() - waitStart;
            // A stop during the budget's wait ends the request whether or not memory was granted.
            if (asker.stop && asker.stop()) {
                return Outcome::stopped;
            }
            if (granted) {
                exchange.grants.push_back(std::move(*granted));
                grant.answer = uint32_t(GrantAnswer::granted);
                // The new limit builds on the size the worker reports in its ask, not on the size
                // at the start.
                worker.allow(need.addressSpace, need.bytes);
            }
        }
        // A refusal is sent too, so the worker is never left waiting for a reply.
        if (!sendMessage(worker.socket, Kind::grant, &grant, sizeof grant, -1)) {
            return Outcome::failed;
        }
    }
}

// Takes a worker, runs the request, lets `read` take the answer's body, then returns the worker to
// the pool or kills it.
template <typename Reply>
Reply DecodeWorkers::ask(Kind kind, const void* body, size_t size, int fd, const Asker& asker, uint64_t memory,
                         const std::function<Outcome(Worker&, Exchange&, Reply&)>& read)
{
    Reply reply;
    std::unique_ptr<Worker> worker = take(asker.stop);
    if (!worker) {
        reply.outcome = asker.stop && asker.stop() ? Outcome::stopped : Outcome::unavailable;
        return reply;
    }
    // A description of the file of the worker's own, read from its start,
    // so that its reading moves nothing of the caller's.
    const int own = fd >= 0 ? ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                            : -1;
    Exchange exchange;
    reply.outcome = run(*worker, kind, body, size, own >= 0 ? own : fd, asker, memory, exchange);
    if (own >= 0) {
        ::close(own);
    }
    // The body is read only after an in-order answer head.
    if (reply.outcome == Outcome::answered) {
        reply.outcome = read(*worker, exchange, reply);
    }
    if (reply.outcome == Outcome::answered) {
        give(std::move(worker));
        return reply;
    }
    // Ended: given up by the asker or the clock, dead already, or out of
    // order. The next request gets a fresh worker.
    worker->end(true);
    worker.reset();
    give(nullptr);
    return reply;
}

HashReply DecodeWorkers::hash(int fd, const HashRequest& request, const Asker& asker)
{
    // request.memory is passed to run as the memory already granted.
    return ask<HashReply>(Kind::hashRequest, &request, sizeof request, fd, asker, request.memory,
                          [](Worker& worker, Exchange& exchange, HashReply& reply) {
                              if (!exchange.readBody(reply.answer)) {
                                  return exchange.ended == Outcome::answered ? Outcome::failed : exchange.ended;
                              }
                              const HashAnswer& answer = reply.answer;
                              // end may not exceed kLastHashEnd, and the flags must be 0 or 1.
                              if (answer.end > kLastHashEnd || answer.flat > 1 || answer.hasDigest > 1) {
                                  return Outcome::failed;
                              }
                              // The reported size becomes the base of the next request's limit.
                              worker.addressSpace = answer.addressSpace;
                              return Outcome::answered;
                          });
}

namespace {

// A template, so the class's private nested types arrive by deduction instead of being named here.
template <typename Worker, typename Exchange>
Outcome readPicture(Worker& worker, Exchange& exchange, PictureReply& reply, uint32_t boxWidth, uint32_t boxHeight)
{
    if (!exchange.readBody(reply.answer)) {
        return exchange.ended == Outcome::answered ? Outcome::failed : exchange.ended;
    }
    // An answer that answerFits rejects for the requested box fails the request.
    if (!answerFits(reply.answer, boxWidth, boxHeight)) {
        return Outcome::failed;
    }
    worker.addressSpace = reply.answer.addressSpace;
    const uint64_t bytes = pixelBytes(reply.answer);
    if (bytes == 0) {
        return Outcome::answered;
    }
    // A failed allocation fails the request, and ask then kills the worker with its pixels still
    // unread.
    try {
        reply.pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return Outcome::failed;
    }
    // On failure the buffer is emptied so no partial picture is returned.
    if (!exchange.read(reply.pixels.data(), reply.pixels.size())) {
        reply.pixels.clear();
        return exchange.ended == Outcome::answered ? Outcome::failed : exchange.ended;
    }
    return Outcome::answered;
}

bool boxFits(uint32_t width, uint32_t height)
{
    // Example: a width of 0, or any side above kLargestBoxSide, fails.
    return width > 0 && height > 0 && width <= kLargestBoxSide && height <= kLargestBoxSide;
}

}  // namespace

PictureReply DecodeWorkers::drawn(Kind kind, int fd, const void* body, size_t size, uint32_t boxWidth,
                                   uint32_t boxHeight, const Asker& asker)
{
    // A bad box is refused before any worker is taken.
    if (!boxFits(boxWidth, boxHeight)) {
        PictureReply refused;
        refused.outcome = Outcome::failed;
        return refused;
    }
    return ask<PictureReply>(kind, body, size, fd, asker, 0,
                             [boxWidth, boxHeight](Worker& worker, Exchange& exchange, PictureReply& reply) {
                                 return readPicture(worker, exchange, reply, boxWidth, boxHeight);
                             });
}

PictureReply DecodeWorkers::picture(int fd, const PictureRequest& request, const Asker& asker)
{
    return drawn(Kind::pictureRequest, fd, &request, sizeof request, request.boxWidth, request.boxHeight, asker);
}

PictureReply DecodeWorkers::pdfPage(int fd, const PdfRequest& request, const Asker& asker)
{
    return drawn(Kind::pdfRequest, fd, &request, sizeof request, request.boxWidth, request.boxHeight, asker);
}

PictureReply DecodeWorkers::svg(int fd, const SvgRequest& request, const Asker& asker)
{
    return drawn(Kind::svgRequest, fd, &request, sizeof request, request.boxWidth, request.boxHeight, asker);
}

SizeReply DecodeWorkers::size(int fd, const Asker& asker)
{
    const SizeRequest request;
    return ask<SizeReply>(Kind::sizeRequest, &request, sizeof request, fd, asker, 0,
                          [](Worker& worker, Exchange& exchange, SizeReply& reply) {
                              if (!exchange.readBody(reply.answer)) {
                                  return exchange.ended == Outcome::answered ? Outcome::failed : exchange.ended;
                              }
                              const SizeAnswer& answer = reply.answer;
                              // known must be 0 or 1; when it is 1, each side must lie between 1
                              // and INT32_MAX.
                              if (answer.known > 1
                                  || (answer.known
                                      && (answer.width == 0 || answer.height == 0 || answer.width > INT32_MAX
                                          || answer.height > INT32_MAX))) {
                                  return Outcome::failed;
                              }
                              worker.addressSpace = answer.addressSpace;
                              return Outcome::answered;
                          });
}

}  // namespace decodeworker
