#include "FolderLoop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FolderLoop {

namespace {

// Mixes the bits of a 64-bit value (splitmix64's finaliser).
uint64_t mix(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// How many levels below a folder that repeats one above it are looked at.
constexpr int kLevelsLookedAt = 8;
// A way back longer than this is left to maxDepth.
constexpr int kLongestWayBack = 64;

// The listing of the folder `name` in the open folder `at`, which stays open
// as `opened` (-1 when it cannot be opened or listed).
uint64_t listingOf(int at, const char* name, int& opened)
{
    opened = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return 0;
    }
    const int listed = ::dup(opened);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) {
            ::close(listed);
        }
        ::close(opened);
        opened = -1;
        return 0;
    }
    Listing listing;
    while (const dirent* entry = ::readdir(dir)) {
        const char* entryName = entry->d_name;
        if (entryName[0] == '.' && (entryName[1] == 0 || (entryName[1] == '.' && entryName[2] == 0))) {
            continue;
        }
        listing.add(entryName, std::strlen(entryName), entry->d_type);
    }
    ::closedir(dir);
    return listing.value();
}

}  // namespace

void Listing::add(const char* name, size_t length, unsigned char type)
{
    // FNV-1a over the name and its kind; the mixed values are added up, so
    // the order of the entries does not count.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 0x100000001b3ULL;
    }
    hash = (hash ^ type) * 0x100000001b3ULL;
    sum_ += mix(hash);
    ++count_;
}

uint64_t Listing::value() const
{
    return mix(sum_ ^ mix(count_));
}

bool seemsToLoop(const Folder& folder, int fd)
{
    if (folder.depth > maxDepth) {
        return true;
    }
    // The way from a folder above down to this one, nearest first.
    std::vector<const Folder*> way{&folder};
    for (const Folder* above = folder.parent.get(); above && int(way.size()) <= kLongestWayBack;
         above = above->parent.get()) {
        if (above->device != folder.device || above->listing != folder.listing) {
            way.push_back(above);
            continue;
        }
        // This folder stands where `above` stood: the folders below it
        // should list what those below `above` did, level by level.
        std::vector<const Folder*> cycle(way.rbegin(), way.rend());  // from below `above` down to this folder
        const int levels = std::max(kLevelsLookedAt, int(cycle.size()));
        int at = ::dup(fd);
        bool repeats = at >= 0;
        for (int level = 0; repeats && level < levels; ++level) {
            const Folder& expected = *cycle[size_t(level) % cycle.size()];
            int opened = -1;
            const uint64_t listing = listingOf(at, expected.name.c_str(), opened);
            ::close(at);
            at = opened;
            repeats = opened >= 0 && listing == expected.listing;
        }
        if (at >= 0) {
            ::close(at);
        }
        if (repeats) {
            return true;
        }
        way.push_back(above);
    }
    return false;
}

}  // namespace FolderLoop
