// The decoding workers: what the program makes of a worker that answers out
// of order, dies, runs out of memory or time, or is given up; and the walls
// a real worker stands behind.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecodeBudget.h"
#include "DecodeClient.h"
#include "ImpostorMisdeeds.h"
#include "TestSupport.h"
#include "WorkerSandbox.h"

using decodeworker::DecodeWorkers;
using decodeworker::Outcome;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

std::string besideThisProgram(const std::string& name)
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, size_t(std::max<ssize_t>(0, length)));
    return path.substr(0, path.rfind('/') + 1) + name;
}


// A file to hand over (its content is the impostor's to ignore).
class FileToHand {
public:
    FileToHand()
    {
        path_ = dir_.filePath(QStringLiteral("file")).toStdString();
        std::ofstream(path_) << "some bytes";
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~FileToHand() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    QTemporaryDir dir_;
    std::string path_;
    int fd_ = -1;
};

class ImpostorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DecodeWorkers::setProgramForTesting(besideThisProgram("decode-impostor"));
        DecodeWorkers::setStartedHookForTesting([this](pid_t pid, decodeprotocol::Kind, const std::string&) {
            lastWorker_.store(pid);
        });
    }
    void TearDown() override
    {
        DecodeWorkers::setStartedHookForTesting({});
        DecodeWorkers::setProgramForTesting({});
    }

    decodeworker::PictureReply ask(Misdeed misdeed, decodeworker::Asker asker = {})
    {
        decodeprotocol::PictureRequest request;
        request.boxWidth = uint32_t(misdeed);
        request.boxHeight = 50;
        request.budget = budget_.capacity();
        asker.budget = &budget_;
        return workers_.picture(file_.fd(), request, asker);
    }

    simagex::DecodeBudget budget_{uint64_t(64) << 20};
    DecodeWorkers workers_{2, 2};
    FileToHand file_;
    std::atomic<pid_t> lastWorker_{0};
};

// Whatever a worker says out of order, the program takes nothing of it but
// that the file could not be decoded: it ends that worker, and the next
// file gets a fresh one that answers as it should.
TEST_F(ImpostorTest, answersOutOfOrderEndTheWorkerAndTheNextFileGetsAFreshOne)
{
    const decodeworker::PictureReply good = ask(Misdeed::none);
    ASSERT_EQ(good.outcome, Outcome::answered);
    EXPECT_EQ(good.answer.width, 2u);
    EXPECT_EQ(good.pixels.size(), 16u);

    const std::pair<Misdeed, Outcome> misdeeds[] = {
        {Misdeed::garbage, Outcome::failed},           {Misdeed::largerThanAsked, Outcome::failed},
        {Misdeed::endlessRows, Outcome::failed},       {Misdeed::dies, Outcome::failed},
        {Misdeed::asksForEverything, Outcome::failed}, {Misdeed::asksAgainAndAgain, Outcome::failed},
        {Misdeed::outOfMemory, Outcome::tooLarge},     {Misdeed::wrongKind, Outcome::failed},
    };
    for (const auto& [misdeed, outcome] : misdeeds) {
        SCOPED_TRACE(int(misdeed));
        const decodeworker::PictureReply bad = ask(misdeed);
        EXPECT_EQ(bad.outcome, outcome);
        EXPECT_TRUE(bad.pixels.empty());
        const pid_t ended = lastWorker_.load();
        EXPECT_TRUE(waitUntil([&] { return !processRunning(ended); }, std::chrono::seconds(5))) << "the worker was left running";

        const decodeworker::PictureReply next = ask(Misdeed::none);
        EXPECT_EQ(next.outcome, Outcome::answered);
        EXPECT_NE(lastWorker_.load(), ended);
    }
    EXPECT_EQ(budget_.held(), 0u);
}

// A worker that never answers is ended once its time is up, and at once
// when the asker gives up (the pane moved on, the program is closing).
TEST_F(ImpostorTest, aSilentWorkerIsEndedByItsClockOrWhenTheAskerGivesUp)
{
    decodeworker::Asker timed;
    timed.clock.wallSeconds = 0.3;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(Misdeed::silent, timed).outcome, Outcome::tooLong);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const pid_t timedOut = lastWorker_.load();
    EXPECT_TRUE(waitUntil([&] { return !processRunning(timedOut); }, std::chrono::seconds(5)));

    std::atomic<bool> leave{false};
    decodeworker::Asker leaving;
    leaving.stop = [&] { return leave.load(); };
    DecodeWorkers::setStartedHookForTesting([&](pid_t pid, decodeprotocol::Kind, const std::string&) {
        lastWorker_.store(pid);
        leave.store(true);  // the user moves on as soon as the decode starts
    });
    EXPECT_EQ(ask(Misdeed::silent, leaving).outcome, Outcome::stopped);
    const pid_t left = lastWorker_.load();
    EXPECT_TRUE(waitUntil([&] { return !processRunning(left); }, std::chrono::seconds(5))) << "the worker outlived the preview";
}

// No worker program: every request says so, and none hangs.
TEST_F(ImpostorTest, withoutAWorkerProgramRequestsAreUnavailable)
{
    DecodeWorkers::setProgramForTesting(besideThisProgram("no-such-worker"));
    DecodeWorkers alone(1, 1);
    decodeprotocol::PictureRequest request;
    request.boxWidth = 10;
    request.boxHeight = 10;
    EXPECT_EQ(alone.picture(file_.fd(), request, {}).outcome, Outcome::unavailable);
}

// The real worker, found beside the test as beside the program: it decodes
// what it is handed and stands behind its walls while it does.
TEST(RealWorkerTest, decodesWhatItIsHandedBehindItsWalls)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("red.ppm")).toStdString();
    {
        std::ofstream picture(path, std::ios::binary);
        picture << "P6\n4 2\n255\n" << std::string(4 * 2 * 3, '\0');
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<pid_t> worker{0};
    std::string status;
    DecodeWorkers::setStartedHookForTesting([&](pid_t pid, decodeprotocol::Kind, const std::string&) {
        worker.store(pid);
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        status.assign(std::istreambuf_iterator<char>(in), {});
    });
    simagex::DecodeBudget budget(uint64_t(64) << 20);
    DecodeWorkers workers(1, 1);
    decodeprotocol::PictureRequest request;
    request.boxWidth = 40;
    request.boxHeight = 40;
    request.budget = budget.capacity();
    decodeworker::Asker asker;
    asker.budget = &budget;
    const decodeworker::PictureReply reply = workers.picture(fd, request, asker);
    DecodeWorkers::setStartedHookForTesting({});
    ::close(fd);

    ASSERT_EQ(reply.outcome, Outcome::answered);
    EXPECT_EQ(reply.answer.width, 4u);
    EXPECT_EQ(reply.answer.height, 2u);
    EXPECT_EQ(reply.pixels.size(), 4u * 2 * 4);
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos);
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos);
    const std::string walls = workers.walls();
    EXPECT_NE(walls.find("no new privileges"), std::string::npos) << walls;
    EXPECT_NE(walls.find("seccomp"), std::string::npos) << walls;
    EXPECT_EQ(walls.find("an address-space ceiling") != std::string::npos, !kUnderSanitizer) << walls;
}

// What a worker may and may not do once its walls are up: checked in a
// child of the test, which walls itself in the same way.
TEST(WorkerSandboxTest, aWalledWorkerReadsWhatItWasGivenAndNothingElse)
{
    QTemporaryDir dir;
    const std::string given = dir.filePath(QStringLiteral("given")).toStdString();
    const std::string other = dir.filePath(QStringLiteral("other")).toStdString();
    std::ofstream(given) << "given bytes";
    std::ofstream(other) << "other bytes";
    const auto child = [&] {
        const int handed = ::open(given.c_str(), O_RDONLY | O_CLOEXEC);
        const decodeworker::Sandbox sandbox = decodeworker::enterSandbox();
        const uint32_t limit = decodeworker::limitWorker(uint64_t(256) << 20);
        bool ok = (sandbox.bits & decodeprotocol::kSandboxNoNewPrivileges) != 0;
        // `holds` false: the worker could do what `what` says.
        const auto fails = [&](bool holds, const char* what) {
            if (!holds) {
                std::fprintf(stderr, "could: %s\n", what);
                ok = false;
            }
        };
        char bytes[16] = {};
        fails(::pread(handed, bytes, sizeof bytes, 0) > 0, "not read the file it was given");
        if (sandbox.bits & decodeprotocol::kSandboxLandlock) {
            fails(::open(other.c_str(), O_RDONLY | O_CLOEXEC) < 0, "open another file by name");
            fails(::open(("/proc/self/fd/" + std::to_string(handed)).c_str(), O_RDONLY | O_CLOEXEC) < 0,
                  "reopen the file it was given by name");
        }
        if (sandbox.bits & decodeprotocol::kSandboxSeccomp) {
            fails(::socket(AF_INET, SOCK_STREAM, 0) < 0, "make a network socket");
            fails(::socket(AF_UNIX, SOCK_STREAM, 0) < 0, "make a local socket");
            fails(::open(other.c_str(), O_WRONLY | O_CLOEXEC) < 0, "open a file for writing");
            fails(::unlink(other.c_str()) != 0, "remove a file");
            fails(::rename(other.c_str(), given.c_str()) != 0, "rename a file");
            fails(::fchmod(handed, 0777) != 0, "change the mode of the file it was given");
            fails(::kill(::getppid(), 0) != 0, "signal another process");
            char* arguments[] = {const_cast<char*>("/bin/true"), nullptr};
            fails(::execv("/bin/true", arguments) != 0, "start a program");
        }
        fails(::memfd_create("copy", MFD_CLOEXEC) >= 0, "not make a file in memory of its own");
        if (!kUnderSanitizer) {
            fails((limit & decodeprotocol::kSandboxAddressLimit) != 0, "not hold its address space");
            fails(std::malloc(size_t(512) << 20) == nullptr, "take more memory than its ceiling");
        }
        return ok;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
