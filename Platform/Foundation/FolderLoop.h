#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <sys/types.h>

// A walk's guard against a folder that leads back into one it lies in,
// where the disk does not tell by its inode numbers: on a damaged FAT or
// exFAT disk a folder's entry may point back at a folder above it, and a
// daemon that numbers each path anew (exfat-fuse), or a view that follows
// links, shows it under a fresh number at every level. Such a folder lists
// what the folder it leads back to lists, at every level down: a walk that
// entered it would run for ever, and meet each file again and again.
//
// Plain C++ without Qt, so the image library's walk uses it too.
namespace FolderLoop {

// The code a walk names such a folder with, where it names a folder it could
// not open with an errno value.
constexpr int leftOutCode = -2;

// How deep below a folder the user chose a walk goes: deeper than any real
// tree (the system's path limit holds 2,048 one-letter folders), and where
// a loop the listings do not betray (entries that change at every level)
// still ends.
constexpr int maxDepth = 1024;

// What a folder's listing holds: the name and kind (d_type) of each entry
// but "." and "..", in whatever order the disk gives them.
class Listing {
public:
    void add(const char* name, size_t length, unsigned char type);
    uint64_t value() const;

private:
    uint64_t sum_ = 0;
    uint64_t count_ = 0;
};

// A folder a walk entered, on the way down from the folder the user chose.
struct Folder {
    std::shared_ptr<const Folder> parent;  // none for the folder chosen
    dev_t device = 0;
    uint64_t listing = 0;  // Listing::value() of its listing
    int depth = 0;         // 0 for the folder chosen
};

// Whether `folder`, just listed and open as `fd`, at `path`, leads back into
// one it lies in, or lies deeper than maxDepth: it lists what a folder above
// it on its disk lists, and the folders below it, opened by the names that
// led from that one down to it (the last ones of `path`), list what those
// did, for as many levels as that way is long and at least eight. A real
// tree that merely repeats a few levels (a/a/a made at one go on a disk that
// keeps its times in seconds) ends before that.
bool seemsToLoop(const Folder& folder, int fd, std::string_view path);

}  // namespace FolderLoop
