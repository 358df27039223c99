// decode-impostor: speaks the decoding workers' protocol as a worker taken
// over by its file would, so that the tests see what the program makes of
// it. Each picture request's box width says how it misbehaves (Misdeed).
#include "DecodeProtocol.h"
#include "DecodeSocket.h"
#include "ImpostorMisdeeds.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace decodeprotocol;

namespace {

// Every message goes over this one descriptor number: the spawner in main uses it, and each forked
// child has its own socket moved onto it before it misbehaves.
constexpr int kSocket = kSocketDescriptor;

bool readAll(void* data, size_t size)
{
    return receiveAll(kSocket, data, size);
}

// A send that fails ends the process with status 0, so the impostor never sees the failure as its
// own crash.
void writeAll(const void* data, size_t size)
{
    if (!sendAll(kSocket, data, size)) {
        ::_exit(0);
    }
}

template <typename Body>
void send(Kind kind, const Body& body)
{
    if (!decodeprotocol::send(kSocket, kind, body)) {
        ::_exit(0);
    }
}

// A head, the descriptor passed with it, and a body.
bool receive(Head& head, int& fd, void* body, size_t size)
{
    return receiveHead(kSocket, head, fd) && readAll(body, size);
}

// Runs in each forked child. It greets with hello, then serves requests until the socket closes.
// The descriptor passed with each request is closed unread, since the file's content does not
// matter here.
[[noreturn]] void misbehave()
{
    Hello hello;
    send(Kind::hello, hello);
    for (;;) {
        Head head;
        int fd = -1;
        PictureRequest request;
        if (!receive(head, fd, &request, sizeof request)) {
            ::_exit(0);
        }
        ::close(fd);
        PictureAnswer answer;
        // Any box width that is not a Misdeed falls to the default branch and answers like `none`.
        switch (Misdeed(request.boxWidth)) {
        case Misdeed::garbage: {
            // All 64 bytes, trailing zeros included, are written raw with no head before them.
            const char noise[64] = "no head of ours: just what a file may have made it write";
            writeAll(noise, sizeof noise);
            break;
        }
        case Misdeed::largerThanAsked:
            answer.format = uint32_t(PixelFormat::rgb32);
            // Box width 52 gives an answer 152 pixels wide.
            answer.width = request.boxWidth + 100;
            answer.height = 1;
            send(Kind::pictureAnswer, answer);
            break;
        case Misdeed::endlessRows:
            answer.format = uint32_t(PixelFormat::rgb32);
            answer.width = 4;
            // This announces 50 rows of width 4 at the test's box height, sends only four bytes,
            // and exits.
            answer.height = request.boxHeight;
            send(Kind::pictureAnswer, answer);
            writeAll("half", 4);
            ::_exit(0);  // the rows never come
        case Misdeed::silent:
            for (;;) {
                ::pause();
            }
        case Misdeed::dies:
            ::_exit(3);
        case Misdeed::asksForEverything: {
            Need need;
            need.bytes = UINT64_MAX;
            send(Kind::need, need);
            break;
        }
        case Misdeed::asksAgainAndAgain:
            // 100 one-byte needs in a row. The grant head and body are read after each one, and
            // the child exits if the socket fails.
            for (int i = 0; i < 100; ++i) {
                Need need;
                need.bytes = 1;
                send(Kind::need, need);
                Head grantHead;
                Grant grant;
                if (!readAll(&grantHead, sizeof grantHead) || !readAll(&grant, sizeof grant)) {
                    ::_exit(0);
                }
            }
            break;
        case Misdeed::outOfMemory: {
            // A bare head with length 0 and no body, then the out-of-memory exit status; the test
            // expects `tooLarge` from this.
            Head note;
            note.kind = uint32_t(Kind::outOfMemory);
            note.length = 0;
            writeAll(&note, sizeof note);
            ::_exit(kExitOutOfMemory);
        }
        case Misdeed::wrongKind: {
            SizeAnswer wrong;
            send(Kind::sizeAnswer, wrong);
            break;
        }
        case Misdeed::none:
        default: {
            answer.format = uint32_t(PixelFormat::rgb32);
            answer.width = 2;
            answer.height = 2;
            send(Kind::pictureAnswer, answer);
            // Four pixels at 4 bytes each make the 16 bytes the test expects for a 2 x 2 answer.
            const uint32_t pixels[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
            writeAll(pixels, sizeof pixels);
            break;
        }
        }
    }
}

}  // namespace

// Acts as the spawner. It closes every descriptor above kSocket and greets. Then, for each Spawn
// that comes with a socket, it forks a child that speaks over that socket, and answers with the
// child's pid and a pidfd.
int main()
{
    ::close_range(kSocket + 1, ~0U, 0);
    Hello hello;
    send(Kind::hello, hello);
    for (;;) {
        Head head;
        int fd = -1;
        Spawn spawn;
        // The spawner ends when its socket closes or a Spawn comes without a descriptor.
        if (!receive(head, fd, &spawn, sizeof spawn) || fd < 0) {
            return 0;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fd, kSocket);
            ::close(fd);
            misbehave();
        }
        ::close(fd);
        Spawned spawned;
        spawned.pid = pid;
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        decodeprotocol::send(kSocket, Kind::spawned, spawned, pidfd);
        ::close(pidfd);
        // WNOHANG reaps only children that have already ended, so none linger as zombies and the
        // loop never blocks.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}
