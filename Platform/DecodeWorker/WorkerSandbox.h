#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The walls a decoding worker puts up around itself before it reads any
// file, each where the kernel allows it without rights: no new privileges,
// no core dumps, and with Landlock and a seccomp filter no network, no file
// opened but the fonts' (read only, for the text of PDF pages and SVG
// drawings), nothing written, renamed or removed, no program started and no
// other process signalled; then a ceiling on its address space.
namespace decodeworker {

struct Sandbox {
    uint32_t bits = 0;  // decodeprotocol::kSandbox…
    uint32_t landlockVersion = 0;
};

// Folders the worker may read below: the system's and the user's fonts.
std::vector<std::string> fontFolders();

// The walls every worker shares: put up by the first, before it forks the
// others (which keep them).
Sandbox enterSandbox();

// Each worker's own, after the fork: signals to itself only, and a ceiling
// on its address space `most` bytes above its size now (the program lowers
// it to each request's grant). The kSandboxAddressLimit bit when it holds.
uint32_t limitWorker(uint64_t most);

// The process's size: bytes of its address space now.
uint64_t addressSpaceNow();

}  // namespace decodeworker
