#pragma once

#include <cstddef>

#include "DecodeProtocol.h"

// Messages of the protocol over a connected stream socket, for both ends.
// These block; the program's end waits for a worker's readiness with poll
// and a clock of its own before it reads.
namespace decodeprotocol {

// Every byte, or false (the other end gone).
bool sendAll(int socket, const void* data, size_t size);
bool receiveAll(int socket, void* data, size_t size);

// A head of `kind` and its body in one message, with `fd` passed alongside
// when it is not -1.
bool sendMessage(int socket, Kind kind, const void* body, size_t size, int fd = -1);

template <typename Body>
bool send(int socket, Kind kind, const Body& body, int fd = -1)
{
    return sendMessage(socket, kind, &body, sizeof body, fd);
}

// The next head, and the descriptor passed with it (-1: none; a second one
// passed is closed). Descriptors arrive closed on exec.
bool receiveHead(int socket, Head& head, int& fd);

}  // namespace decodeprotocol
