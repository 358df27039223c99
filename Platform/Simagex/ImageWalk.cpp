/*
 * Collects the image files under the given roots without ever following a link below a root,
 * opening each folder through its parent's open handle. The constructor normalizes the options,
 * reads /proc/self/mountinfo once for the pseudo and all mount points, and records the home Trash
 * by device and inode. run stats each root, skips excluded, Trash and pseudo-mount ones, and sends
 * folders to walkFolder and single files straight to the result. seenFolders_ and seenFiles_
 * persist across roots, so a folder or file met twice, even as a nested root, is taken once.
 * Failures go to missing_ and leftOut_, and the result is sorted by path.
 */
#include "ImageWalk.h"

#include "DeepPath.h"
#include "FolderLoop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simagex {

namespace {

// Compared exactly with the type field after the " - " separator of each mountinfo line; mount
// points of these types are never entered.
const char* const kPseudoTypes[] = {"proc", "sysfs", "devtmpfs", "debugfs", "tracefs", "cgroup", "cgroup2",
                                    "securityfs", "pstore", "bpf", "autofs", "mqueue", "hugetlbfs",
                                    "configfs", "fusectl", "devpts", "binfmt_misc", "efivarfs"};

// mountinfo escapes blanks, tabs, line breaks and backslashes as \ooo.
std::string unescapeMount(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit((unsigned char)text[i + 1])
            && std::isdigit((unsigned char)text[i + 2]) && std::isdigit((unsigned char)text[i + 3])) {
            // The three digits are octal: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
            out.push_back(char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string lowerExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".jpg" has none, "a.JPG" gives ".jpg"
    // and "photo" gives an empty string.
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string join(const std::string& folder, const char* name)
{
    // Keeps a child of the root from becoming "//name".
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

}  // namespace

std::string trimSlashes(const std::string& path)
{
    std::string out = path;
    // "/a//" becomes "/a"; "/" and "" are left as they are.
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

bool isInside(const std::string& path, const std::string& folder)
{
    if (folder.empty()) {
        return false;
    }
    if (folder == "/") {
        return !path.empty() && path[0] == '/';
    }
    // Component check: "/a/bc" is not inside "/a/b", because the byte after the prefix is 'c', not
    // '/'.
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == '/';
}

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (DeepPath::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        return std::nullopt;
    }
    const auto ns = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // Times in nanoseconds: seconds * 1000000000 + nanoseconds.
    return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {

// Each mount of a mountinfo text: its file system type and mount point.
template <typename Visit>
void forEachMount(const std::string& mountinfo, const Visit& visit)
{
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (fields >> part) {
            parts.push_back(part);
        }
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const auto dash = std::find(parts.begin(), parts.end(), "-");
        // The mount point is the fifth field, and the type is the field after "-", since the
        // optional fields before it vary in number. Lines without both are skipped. Only the mount
        // point is unescaped.
        if (parts.size() < 5 || dash == parts.end() || dash + 1 == parts.end()) {
            continue;
        }
        visit(*(dash + 1), unescapeMount(parts[4]));
    }
}

}  // namespace

std::set<std::string> pseudoMountPoints(const std::string& mountinfo)
{
    std::set<std::string> points;
    forEachMount(mountinfo, [&](const std::string& type, const std::string& point) {
        if (std::any_of(std::begin(kPseudoTypes), std::end(kPseudoTypes), [&](const char* t) { return type == t; })) {
            points.insert(point);
        }
    });
    return points;
}

std::set<std::string> allMountPoints(const std::string& mountinfo)
{
    std::set<std::string> points;
    forEachMount(mountinfo, [&](const std::string&, const std::string& point) { points.insert(point); });
    return points;
}

std::string homeTrashPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when absolute; otherwise HOME is used, and with HOME unset the
    // base is "/.local/share". A base of "/data/" gives "/data/Trash".
    std::string base = data && data[0] == '/' ? data : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share";
    return trimSlashes(base) + "/Trash";
}

ImageWalk::ImageWalk(WalkOptions options)
    : options_(std::move(options))
{
    for (auto& w : options_.whiteList) {
        w = trimSlashes(w);
    }
    // trimSlashes keeps "/", so only entries given empty are dropped here.
    options_.whiteList.erase(std::remove(options_.whiteList.begin(), options_.whiteList.end(), std::string()),
                             options_.whiteList.end());
    for (auto& e : options_.extensions) {
        // "JPG" becomes ".jpg", the form lowerExtension produces, so the lookup in wantedFile
        // matches.
        std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!e.empty() && e[0] != '.') {
            e.insert(e.begin(), '.');
        }
    }
    // If mountinfo cannot be read, both sets stay empty: no pseudo mount is skipped, and Trash
    // folders are then found only by the ".." test in trashFolder.
    std::ifstream info("/proc/self/mountinfo");
    std::stringstream text;
    text << info.rdbuf();
    pseudoMounts_ = pseudoMountPoints(text.str());
    mountPoints_ = allMountPoints(text.str());
    struct stat st {};
    // stat follows links, so the home Trash is recognized by identity under any path that reaches
    // it.
    if (::stat(homeTrashPath().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        homeTrash_ = std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino));
    }
}

bool ImageWalk::insideTrash(const std::string& root) const
{
    // Links are resolved first, so a root that leads into a Trash through a link is caught. A root
    // that cannot be resolved counts as outside.
    char* real = ::realpath(root.c_str(), nullptr);
    if (!real) {
        return false;
    }
    std::string folder = real;
    std::free(real);
    while (folder.size() > 1) {
        const auto slash = folder.rfind('/');
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && trashFolder(folder, folder.substr(slash + 1), st)) {
            return true;
        }
        // Drops one component at a time: "/a/b/c", then "/a/b", then "/a". Checking stops at "/".
        folder.resize(slash == 0 ? 1 : slash);
    }
    return false;
}

bool ImageWalk::trashFolder(const std::string& path, const std::string& name, const struct stat& st) const
{
    // What lies in the Trash the user has already removed.
    if (homeTrash_ && *homeTrash_ == std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino))) {
        return true;
    }
    // ".Trash" and ".Trash-1000" match. ".Trash-" and ".Trash-x" do not.
    const bool trashName = name == ".Trash" ||
        (name.size() > 7 && name.compare(0, 7, ".Trash-") == 0 &&
         std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (!trashName) {
        return false;
    }
    const auto slash = path.rfind('/');
    const std::string parent = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    struct stat top {}, above {};
    // Such a name counts only at the top of a volume: its parent is "/" or a listed mount point,
    // its parent's ".." is on another device, or the parent is its own ".." (a file system root).
    return parent == "/" || mountPoints_.count(parent) > 0 ||
        (::stat(parent.c_str(), &top) == 0 && ::stat((parent + "/..").c_str(), &above) == 0 &&
         (top.st_dev != above.st_dev || top.st_ino == above.st_ino));
}

bool ImageWalk::excluded(const std::string& path) const
{
    return std::any_of(options_.whiteList.begin(), options_.whiteList.end(),
                       [&](const std::string& w) { return isInside(path, w); });
}

bool ImageWalk::pseudoMount(const std::string& path) const
{
    return pseudoMounts_.count(path) > 0;
}

bool ImageWalk::wantedFile(const std::string& name, int64_t size) const
{
    const std::string ext = lowerExtension(name);
    if (ext.empty() || std::find(options_.extensions.begin(), options_.extensions.end(), ext) == options_.extensions.end()) {
        return false;
    }
    // Both bounds are inclusive: with minSize 100, a file of 100 bytes is taken.
    if (options_.minSize > 0 && size < options_.minSize) {
        return false;
    }
    if (options_.maxSize > 0 && size > options_.maxSize) {
        return false;
    }
    return true;
}

std::vector<WalkedFile> ImageWalk::run(const std::atomic<bool>& stop,
                                       const std::function<void(size_t, const std::string&)>& onProgress)
{
    for (const std::string& given : options_.roots) {
        if (stop.load()) {
            break;
        }
        const std::string root = trimSlashes(given);
        struct stat st {};
        // Only an empty given path trims to empty. stat follows links, so a root may itself be a
        // link.
        if (root.empty() || ::stat(root.c_str(), &st) != 0) {
            missing_.push_back(given);
            continue;
        }
        if (excluded(root)) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (insideTrash(root)) {
                continue;
            }
            // Inserting before walking skips a root repeated, or already reached from an earlier
            // root.
            if (!pseudoMount(root) && seenFolders_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) {
                walkFolder(root, stop, onProgress);
            }
        } else if (S_ISREG(st.st_mode)) {
            const auto slash = root.rfind('/');
            const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
            if (wantedFile(name, st.st_size) && seenFiles_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) {
                files_.push_back({root, int64_t(st.st_size)});
            }
        } else {
            missing_.push_back(given);
        }
    }
    // Byte-wise order of the paths. files_ is moved out as the result.
    std::sort(files_.begin(), files_.end(), [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
    return std::move(files_);
}

namespace {

// A folder the walk has open; the folders below it are opened by their
// names in it, so that no path is ever too long to open.
struct OpenFolder {
    DIR* dir = nullptr;
    explicit OpenFolder(DIR* d) : dir(d) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { ::closedir(dir); }
};

struct PendingFolder {
    std::string path;
    // Shared with each pending child so that the parent's directory stays open until the last
    // child has been opened by name from it.
    std::shared_ptr<OpenFolder> parent;  // none for the root
    std::string name;
    uint64_t device = 0;
    uint64_t inode = 0;
    // The folder it lies in on the way down from the root (none for the root).
    std::shared_ptr<const FolderLoop::Folder> above;
    int depth = 0;
};

// An entry of a folder the walk listed, and what it is.
struct ListedEntry {
    std::string name;
    struct stat st;
};

}  // namespace

void ImageWalk::walkFolder(const std::string& top, const std::atomic<bool>& stop,
                           const std::function<void(size_t, const std::string&)>& onProgress)
{
    // Used as a stack, so the walk is depth-first. The root entry has no parent and no name, so it
    // is opened by path and may be a link.
    std::vector<PendingFolder> pending(1);
    pending[0].path = top;
    auto lastReport = std::chrono::steady_clock::now();
    while (!pending.empty() && !stop.load()) {
        PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        int fd = -1;
        if (folder.parent) {
            // O_NOFOLLOW makes a link that took the folder's place since the listing fail instead
            // of being entered.
            fd = ::openat(::dirfd(folder.parent->dir), folder.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        int error = fd < 0 ? errno : 0;
        // Releases this child's hold, so the parent closes once none of its pending children still
        // need it.
        folder.parent.reset();
        struct stat opened {};
        // The root has no listed identity to compare against. For the others, a device or inode
        // different from the one seen while listing the parent leaves the folder out.
        if (fd >= 0 && !folder.name.empty() &&
            (::fstat(fd, &opened) != 0 || uint64_t(opened.st_dev) != folder.device ||
             uint64_t(opened.st_ino) != folder.inode)) {
            error = -1;  // another folder took its place since it was listed
        }
        // On success fdopendir owns fd and closedir closes it. On failure fd is closed below.
        DIR* dir = error == 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (error == 0) {
                error = errno;
            }
            if (fd >= 0) {
                ::close(fd);
            }
            // Its images are missing from the results: the folder is named.
            leftOut_.push_back({folder.path, error});
            continue;
        }
        const auto held = std::make_shared<OpenFolder>(dir);
        const int dirFd = ::dirfd(dir);
        int listError = 0;
        // Listed whole first: a folder that leads back into one above it
        // (a damaged disk, under a fresh inode number) adds nothing.
        FolderLoop::Listing listing;
        std::vector<ListedEntry> entries;
        for (;;) {
            // Cleared so that a null readdir at the end of the folder is told apart from a
            // failure. Only the first error is kept.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                listError = listError ? listError : errno;
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            // Recorded before the hidden filter, so the loop check sees every name and kind in the
            // folder.
            listing.add(name, std::strlen(name), entry->d_type);
            if (options_.skipHidden && name[0] == '.') {
                continue;
            }
            struct stat st {};
            // Links are looked at as links. ENOENT means the entry vanished since it was listed,
            // which is not a listing error.
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT && listError == 0) {
                    listError = errno;  // its items cannot be looked at
                }
                continue;
            }
            entries.push_back({name, st});
        }
        if (folder.name.empty()) {
            ::fstat(dirFd, &opened);  // the root's device
        }
        auto here = std::make_shared<FolderLoop::Folder>();
        here->parent = std::move(folder.above);
        here->device = dev_t(opened.st_dev);
        here->listing = listing.value();
        here->depth = folder.depth;
        // The root is never checked. A folder that seems to loop is left out whole, with none of
        // its entries taken, and no progress is reported for it.
        if (!folder.name.empty() && FolderLoop::seemsToLoop(*here, dirFd, folder.path)) {
            leftOut_.push_back({folder.path, FolderLoop::leftOutCode});
            continue;
        }
        for (const ListedEntry& entry : entries) {
            const char* name = entry.name.c_str();
            const struct stat& st = entry.st;
            if (S_ISDIR(st.st_mode)) {
                std::string path = join(folder.path, name);
                // Checked on the unfollowed stat, before the folder is queued.
                if (excluded(path) || pseudoMount(path) || trashFolder(path, name, st)) {
                    continue;
                }
                // Marking at queue time keeps a folder reached twice, such as through a bind
                // mount, from being queued twice.
                if (seenFolders_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) {
                    pending.push_back({std::move(path), held, name, uint64_t(st.st_dev), uint64_t(st.st_ino), here,
                                       folder.depth + 1});
                }
            } else if (S_ISREG(st.st_mode)) {
                // The name and size are checked before the path is built, since most entries fail
                // here.
                if (!wantedFile(name, st.st_size)) {
                    continue;
                }
                std::string path = join(folder.path, name);
                if (excluded(path)) {
                    continue;
                }
                if (seenFiles_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) {
                    files_.push_back({std::move(path), int64_t(st.st_size)});
                }
            }
            // Links, FIFOs, sockets and devices are never opened.
        }
        // Entries read before the error are still used. After a stop, a failed listing is not
        // reported.
        if (listError != 0 && !stop.load()) {
            leftOut_.push_back({folder.path, listError});
        }
        const auto now = std::chrono::steady_clock::now();
        // At most one call every 100 ms, looked at after each folder. It reports the latest file,
        // or the current folder while none has been found.
        if (onProgress && now - lastReport >= std::chrono::milliseconds(100)) {
            lastReport = now;
            onProgress(files_.size(), files_.empty() ? folder.path : files_.back().path);
        }
    }
}

}  // namespace simagex
