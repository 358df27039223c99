/*
 * Carries protocol messages over a connected stream socket, looping until every byte has gone or
 * come. sendMessage puts a head and its body in one buffer. When a descriptor goes along, it is
 * sent with sendmsg and an SCM_RIGHTS control message, and any bytes left over go as plain bytes.
 * receiveHead reads only the head, through recvmsg, so a passed descriptor is caught with its
 * first bytes. The caller checks the head before reading the body with receiveAll.
 */
#include "DecodeSocket.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace decodeprotocol {

bool sendAll(int socket, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error here rather than as SIGPIPE, so the
        // sender gets false instead of dying.
        const ssize_t put = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes sent counts as failure too, so the loop cannot spin without progress.
        if (put <= 0) {
            return false;
        }
        bytes += put;
        size -= size_t(put);
    }
    return true;
}

bool receiveAll(int socket, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 means the other end closed mid-message, so the read can never complete.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

bool sendMessage(int socket, Kind kind, const void* body, size_t size, int fd)
{
    // Head and body share one buffer so a descriptor rides with the head's first bytes: a Need
    // body of 16 bytes gives a 32-byte message.
    std::vector<char> message(sizeof(Head) + size);
    Head head;
    head.kind = uint32_t(kind);
    head.length = uint32_t(size);
    std::memcpy(message.data(), &head, sizeof head);
    if (size > 0) {
        std::memcpy(message.data() + sizeof head, body, size);
    }
    if (fd < 0) {
        return sendAll(socket, message.data(), message.size());
    }
    iovec part{message.data(), message.size()};
    // Room for exactly one descriptor; the alignment is what CMSG_FIRSTHDR needs.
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
    std::memcpy(CMSG_DATA(passed), &fd, sizeof fd);
    ssize_t put = -1;
    do {
        put = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (put < 0 && errno == EINTR);
    if (put <= 0) {
        return false;
    }
    // The descriptor went with the first byte; the rest as plain bytes.
    return size_t(put) == message.size() || sendAll(socket, message.data() + put, message.size() - size_t(put));
}

bool receiveHead(int socket, Head& head, int& fd)
{
    // Stays -1 unless a descriptor comes with the head's first bytes.
    fd = -1;
    iovec part{&head, sizeof head};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        // MSG_CMSG_CLOEXEC marks every received descriptor close-on-exec as it arrives.
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    // Only a control message holding exactly one descriptor is taken; the first is kept and any
    // further one is closed so none stays open unseen.
    for (cmsghdr* passed = CMSG_FIRSTHDR(&message); passed; passed = CMSG_NXTHDR(&message, passed)) {
        if (passed->cmsg_level != SOL_SOCKET || passed->cmsg_type != SCM_RIGHTS
            || passed->cmsg_len != CMSG_LEN(sizeof(int))) {
            continue;
        }
        int received = -1;
        std::memcpy(&received, CMSG_DATA(passed), sizeof received);
        if (fd < 0) {
            fd = received;
        } else {
            ::close(received);
        }
    }
    // After a short first read, the rest of the head comes as plain bytes; any descriptor has
    // already been taken.
    return size_t(got) == sizeof head || receiveAll(socket, reinterpret_cast<char*>(&head) + got, sizeof head - size_t(got));
}

}  // namespace decodeprotocol
