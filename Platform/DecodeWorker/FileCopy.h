#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Md5.h"

// A file read once, whole, into the worker's own memory: what it decodes
// then cannot change under it, the digest taken is of the very bytes the
// decoders read, and decoders that open files by name open this copy (the
// only file the worker may open) by its descriptor's name.
namespace decodeworker {

class FileCopy {
public:
    enum class Failure { none, tooLarge, unreadable };

    // Reads the regular file open at `fd` from its start to its end;
    // with `digest`, its MD5 is taken as it is read. Null when it cannot
    // be read (`why` says whether for want of memory).
    static std::unique_ptr<FileCopy> of(int fd, bool digest, Failure* why);
    ~FileCopy();
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;

    int fd() const { return fd_; }
    // "/proc/self/fd/N": the copy, for decoders that take a name.
    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    const std::optional<Md5Digest>& digest() const { return digest_; }

private:
    FileCopy() = default;
    int fd_ = -1;
    std::string path_;
    uint64_t size_ = 0;
    std::optional<Md5Digest> digest_;
};

}  // namespace decodeworker
