/*
 * Gives open and lstat for paths of any length. A short path goes to the system whole. For a long
 * one, the parent folder is reached in steps: the longest head cut at a slash is opened whole,
 * then each folder below it is opened by name in the one above. The last name is then opened or
 * statted relative to that folder.
 */
#include "DeepPath.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace DeepPath {

namespace {

// Opens the folder `path[0, length)` (no trailing slash but for "/").
int openFolder(const char* path, size_t length, int flags)
{
    flags |= O_DIRECTORY | O_CLOEXEC;
    if (length < PATH_MAX) {
        const std::string folder(path, length);
        return ::open(folder.c_str(), flags);
    }
    // The longest leading part, cut at a slash, that the system takes whole.
    size_t cut = PATH_MAX - 1;
    // Starting at PATH_MAX − 1 keeps the head, with its terminating null, within PATH_MAX;
    // stepping back to a slash makes it end on a folder's name.
    while (cut > 0 && path[cut] != '/') {
        --cut;
    }
    if (cut == 0) {
        errno = ENAMETOOLONG;  // a single name longer than any path
        return -1;
    }
    const std::string head(path, cut);
    int fd = ::open(head.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = cut;
    // Each step closes the folder above once its child is tried; a failed openat leaves fd at -1,
    // which ends the walk and is returned with that call's errno.
    while (fd >= 0) {
        while (at < length && path[at] == '/') {
            ++at;
        }
        if (at >= length) {
            break;
        }
        size_t end = at;
        while (end < length && path[end] != '/') {
            ++end;
        }
        size_t next = end;
        while (next < length && path[next] == '/') {
            ++next;
        }
        const bool last = next >= length;
        const std::string name(path + at, end - at);
        // Folders on the way are opened with O_PATH only; the caller's flags go to the last one.
        const int child = ::openat(fd, name.c_str(), (last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
        // close may overwrite errno, so the openat error is kept across it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = child;
        at = end;
        if (last) {
            return fd;
        }
    }
    return fd;
}

}  // namespace

bool tooLong(const char* path)
{
    return std::strlen(path) >= PATH_MAX;
}

int openParent(const char* path, int flags, std::string& name)
{
    size_t length = std::strlen(path);
    while (length > 1 && path[length - 1] == '/') {
        --length;
    }
    const char* slash = static_cast<const char*>(::memrchr(path, '/', length));
    if (length == 0 || (slash && slash == path + length - 1)) {
        errno = ENOENT;  // empty, or "/" itself: no folder holds it
        return -1;
    }
    const size_t start = slash ? size_t(slash - path) + 1 : 0;
    name.assign(path + start, length - start);
    if (!slash) {
        return ::open(".", flags | O_DIRECTORY | O_CLOEXEC);
    }
    // A slash at the start means the parent is "/", so its length is 1: "/a" opens "/". Otherwise
    // the slash is left out: "/x/y" opens "/x".
    return openFolder(path, slash == path ? 1 : size_t(slash - path), flags);
}

int open(const char* path, int flags, mode_t mode)
{
    if (!tooLong(path)) {
        return ::open(path, flags, mode);
    }
    std::string name;
    const int folder = openParent(path, O_PATH, name);
    if (folder < 0) {
        return -1;
    }
    // O_NOFOLLOW keeps a link in the last component from being followed.
    const int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW, mode);
    const int saved = errno;
    ::close(folder);
    errno = saved;
    return fd;
}

int lstat(const char* path, struct stat* st)
{
    if (!tooLong(path)) {
        return ::lstat(path, st);
    }
    std::string name;
    const int folder = openParent(path, O_PATH, name);
    if (folder < 0) {
        return -1;
    }
    const int answer = ::fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
    const int saved = errno;
    ::close(folder);
    errno = saved;
    return answer;
}

}  // namespace DeepPath
