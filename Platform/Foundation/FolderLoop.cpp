#include "FolderLoop.h"

#include <algorithm>
#include <cstring>
#include <string>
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
    // The name eight bytes at a time, and its kind; the mixed values are
    // added up, so the order of the entries does not count.
    uint64_t hash = 0x9e3779b97f4a7c15ULL ^ (uint64_t(type) << 56) ^ length;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, name + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, name + at, length - at);
    sum_ += mix(hash ^ tail);
    ++count_;
}

uint64_t Listing::value() const
{
    return mix(sum_ ^ mix(count_));
}

bool seemsToLoop(const Folder& folder, int fd, std::string_view path)
{
    if (folder.depth > maxDepth) {
        return true;
    }
    int steps = 1;  // from the folder above down to this one
    for (const Folder* above = folder.parent.get(); above && steps <= kLongestWayBack;
         above = above->parent.get(), ++steps) {
        if (above->device != folder.device || above->listing != folder.listing) {
            continue;
        }
        // This folder stands where `above` stood: the folders below it
        // should list what those below `above` did, level by level. The
        // names that led down from `above` are the last ones of the path.
        std::vector<const Folder*> cycle(size_t(steps), nullptr);  // from below `above` down to this folder
        std::vector<std::string> names(static_cast<size_t>(steps));
        const Folder* step = &folder;
        std::string_view rest = path;
        for (int i = steps - 1; i >= 0; --i, step = step->parent.get()) {
            cycle[size_t(i)] = step;
            const size_t slash = rest.rfind('/');
            names[size_t(i)] = std::string(rest.substr(slash == std::string_view::npos ? 0 : slash + 1));
            rest = rest.substr(0, slash == std::string_view::npos ? 0 : slash);
        }
        const int levels = std::max(kLevelsLookedAt, steps);
        int at = ::dup(fd);
        bool repeats = at >= 0;
        for (int level = 0; repeats && level < levels; ++level) {
            const size_t index = size_t(level % steps);
            int opened = -1;
            const uint64_t listing = listingOf(at, names[index].c_str(), opened);
            ::close(at);
            at = opened;
            repeats = opened >= 0 && listing == cycle[index]->listing;
        }
        if (at >= 0) {
            ::close(at);
        }
        if (repeats) {
            return true;
        }
    }
    return false;
}

}  // namespace FolderLoop
