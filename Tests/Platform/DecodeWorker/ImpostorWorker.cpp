// decode-impostor: speaks the decoding workers' protocol as a worker taken
// over by its file would, so that the tests see what the program makes of
// it. Each picture request's box width says how it misbehaves (Misdeed).
#include "DecodeProtocol.h"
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

constexpr int kSocket = kSocketDescriptor;

bool readAll(void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(kSocket, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

void writeAll(const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::send(kSocket, bytes, size, MSG_NOSIGNAL);
        if (put <= 0) {
            ::_exit(0);
        }
        bytes += put;
        size -= size_t(put);
    }
}

template <typename Body>
void send(Kind kind, const Body& body)
{
    Head head;
    head.kind = uint32_t(kind);
    head.length = sizeof body;
    writeAll(&head, sizeof head);
    writeAll(&body, sizeof body);
}

// A head, and the descriptor passed with it.
bool receive(Head& head, int& fd, bool withBody, void* body, size_t size)
{
    fd = -1;
    iovec part{&head, sizeof head};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC);
    if (got <= 0) {
        return false;
    }
    if (cmsghdr* passed = CMSG_FIRSTHDR(&message)) {
        std::memcpy(&fd, CMSG_DATA(passed), sizeof fd);
    }
    if (size_t(got) < sizeof head && !readAll(reinterpret_cast<char*>(&head) + got, sizeof head - size_t(got))) {
        return false;
    }
    return !withBody || readAll(body, size);
}

[[noreturn]] void misbehave()
{
    Hello hello;
    send(Kind::hello, hello);
    for (;;) {
        Head head;
        int fd = -1;
        PictureRequest request;
        if (!receive(head, fd, true, &request, sizeof request)) {
            ::_exit(0);
        }
        ::close(fd);
        PictureAnswer answer;
        switch (Misdeed(request.boxWidth)) {
        case Misdeed::garbage: {
            const char noise[64] = "no head of ours: just what a file may have made it write";
            writeAll(noise, sizeof noise);
            break;
        }
        case Misdeed::largerThanAsked:
            answer.format = uint32_t(PixelFormat::rgb32);
            answer.width = request.boxWidth + 100;
            answer.height = 1;
            send(Kind::pictureAnswer, answer);
            break;
        case Misdeed::endlessRows:
            answer.format = uint32_t(PixelFormat::rgb32);
            answer.width = 4;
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
            const uint32_t pixels[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
            writeAll(pixels, sizeof pixels);
            break;
        }
        }
    }
}

}  // namespace

int main()
{
    ::close_range(kSocket + 1, ~0U, 0);
    Hello hello;
    send(Kind::hello, hello);
    for (;;) {
        Head head;
        int fd = -1;
        Spawn spawn;
        if (!receive(head, fd, true, &spawn, sizeof spawn) || fd < 0) {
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
        Head answer;
        answer.kind = uint32_t(Kind::spawned);
        answer.length = sizeof spawned;
        char message[sizeof answer + sizeof spawned];
        std::memcpy(message, &answer, sizeof answer);
        std::memcpy(message + sizeof answer, &spawned, sizeof spawned);
        iovec part{message, sizeof message};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* passed = CMSG_FIRSTHDR(&header);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(passed), &pidfd, sizeof pidfd);
        ::sendmsg(kSocket, &header, MSG_NOSIGNAL);
        ::close(pidfd);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}
