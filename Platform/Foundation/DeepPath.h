#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Paths longer than the system takes in one call (PATH_MAX, 4,096 bytes)
// still name files: a folder tree may be nested that deep. The calls here
// reach such a path through its folders' descriptors: the part of the path
// the system still takes whole is looked up as any path is (links included,
// a home folder may be reached through one); below it every folder is
// opened by its name in the one above, never following a link.
//
// Plain C++ without Qt, so the image library uses it too. Every function
// answers like the system call it stands for: -1 with errno set on failure.
namespace DeepPath {

// True when `path` is too long to be handed to the system whole.
bool tooLong(const char* path);

// Opens the folder that holds the last component of `path` with `flags`
// (O_DIRECTORY and O_CLOEXEC are added; O_PATH is enough for the *at calls)
// and sets `name` to that last component. A short path's folder is opened
// by its path.
int openParent(const char* path, int flags, std::string& name);

// open(2) for a path of any length. A long path's last component is never
// followed when it is a link.
int open(const char* path, int flags, mode_t mode = 0);

// lstat(2) for a path of any length.
int lstat(const char* path, struct stat* st);

}  // namespace DeepPath
