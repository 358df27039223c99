#pragma once

// What the small FUSE file systems of the tests that show a real folder at
// another place share: the folder's attributes and listings, passed on as
// they are. Include after <fuse.h>.

#include <cerrno>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace FuseMirror {

inline int attributesOf(const std::string& path, struct stat* st)
{
    return ::lstat(path.c_str(), st) == 0 ? 0 : -errno;
}

inline int listFolder(const std::string& path, void* buffer, fuse_fill_dir_t fill)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        return -errno;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    }
    ::closedir(dir);
    return 0;
}

}  // namespace FuseMirror
