/*
 * Makes a private in-memory copy of a regular file given by descriptor, reachable by a /proc path,
 * so decoders read bytes that cannot change under them. The copy is filled through a shared
 * mapping of a memfd, a megabyte at a time, and is optionally hashed on the way. A file cut short
 * during the read leaves a copy of what was there. The memfd is closed when the copy is destroyed.
 */
#include "FileCopy.h"

#include <algorithm>
#include <cerrno>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decodeworker {

namespace {

// Bytes per pread: a 5 MiB file is read in five calls.
constexpr size_t kChunk = size_t(1) << 20;

}  // namespace

std::unique_ptr<FileCopy> FileCopy::of(int fd, bool digest, Failure* why)
{
    *why = Failure::unreadable;
    struct stat st {};
    // Only regular files, whose fstat size tells how much to copy.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return nullptr;
    }
    std::unique_ptr<FileCopy> copy(new FileCopy);
    copy->fd_ = ::memfd_create("twinsweep-decode", MFD_CLOEXEC);
    // ENOMEM or EMFILE report tooLarge; any other error reports unreadable.
    if (copy->fd_ < 0) {
        *why = errno == ENOMEM || errno == EMFILE ? Failure::tooLarge : Failure::unreadable;
        return nullptr;
    }
    // Decoders open the copy by this path, which names the memfd only while fd_ is open.
    copy->path_ = "/proc/self/fd/" + std::to_string(copy->fd_);
    const uint64_t size = uint64_t(st.st_size);
    Md5 md5;
    // An empty file is not mapped, since mmap refuses a length of zero.
    if (size > 0) {
        if (::ftruncate(copy->fd_, off_t(size)) != 0) {
            *why = Failure::tooLarge;
            return nullptr;
        }
        // Mapped while it is filled, so that the worker's ceiling counts it.
        void* mapped = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, copy->fd_, 0);
        if (mapped == MAP_FAILED) {
            *why = Failure::tooLarge;
            return nullptr;
        }
        auto* bytes = static_cast<unsigned char*>(mapped);
        uint64_t at = 0;
        bool failed = false;
        while (at < size) {
            // pread at an explicit offset leaves the program's file offset as it was.
            const ssize_t got = ::pread(fd, bytes + at, size_t(std::min<uint64_t>(kChunk, size - at)), off_t(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) {
                break;  // cut short meanwhile: the program's own check after sees it
            }
            if (digest) {
                md5.add(bytes + at, size_t(got));
            }
            at += uint64_t(got);
        }
        ::munmap(mapped, size_t(size));
        if (failed) {
            return nullptr;
        }
        // Shrinks the copy to what was read: 3 MiB expected and 2 MiB read leaves a 2 MiB copy,
        // matching size_.
        if (at < size && ::ftruncate(copy->fd_, off_t(at)) != 0) {
            return nullptr;
        }
        copy->size_ = at;
    }
    // The digest covers the bytes actually copied, even when the file was cut short.
    if (digest) {
        copy->digest_ = md5.finish();
    }
    *why = Failure::none;
    return copy;
}

// Closing fd_ frees the copy; path_ names nothing after this.
FileCopy::~FileCopy()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace decodeworker
