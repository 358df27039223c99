#include "PassThroughFileSystem.h"

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include "FuseMirror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

struct PassThroughFileSystem::State {
    std::string folder;
    bool holdsFiles = false;
    std::string loopName;  // empty: no loop
    std::atomic<bool> listing{true};
    std::mutex mutex;
    std::map<std::string, int> held;  // path inside → the file first read there

    ~State()
    {
        for (const auto& [path, fd] : held) {
            ::close(fd);
        }
    }
};

namespace {

PassThroughFileSystem::State& stateOf()
{
    return *static_cast<PassThroughFileSystem::State*>(fuse_get_context()->private_data);
}

// Where the looping folder shows ("" for the top, else "/sub"), and its name.
std::pair<std::string, std::string> loopPlace()
{
    const std::string& loop = stateOf().loopName;
    const size_t slash = loop.rfind('/');
    if (slash == std::string::npos) {
        return {std::string(), loop};
    }
    return {'/' + loop.substr(0, slash), loop.substr(slash + 1)};
}

// The path of the folder's file that `path` (inside the mount) shows: a
// step into the looping folder leads back to the top.
std::string under(const char* path)
{
    const PassThroughFileSystem::State& state = stateOf();
    if (state.loopName.empty()) {
        return state.folder + path;
    }
    const auto [loopIn, loopName] = loopPlace();
    std::string inside;
    const std::string whole(path);
    for (size_t start = 1; start <= whole.size();) {
        const size_t end = std::min(whole.find('/', start), whole.size());
        const std::string step = whole.substr(start, end - start);
        if (inside == loopIn && step == loopName) {
            inside.clear();
        } else if (!step.empty()) {
            inside += '/' + step;
        }
        start = end + 1;
    }
    return state.folder + inside;
}

// Whether the looping folder shows in the folder at `path`: in the folder
// it lies in, and in each one shown again below the top it leads back to, down to a depth that a walk that does
// not tell such a loop still reaches soon, and then ends.
bool showsTheLoop(const char* path)
{
    constexpr size_t kLevels = 40;
    const std::string whole(path);
    return under(path) == stateOf().folder + loopPlace().first && size_t(std::count(whole.begin(), whole.end(), '/')) < kLevels;
}

void* start(struct fuse_conn_info*, struct fuse_config* config)
{
    config->entry_timeout = 600;
    config->attr_timeout = 600;
    // A removal removes at once: the kernel tells of a closed file a moment
    // later, and meanwhile the library would answer the removal of a file it
    // still counts open with a rename to a hidden name, which this file
    // system does not do (and which would leave the file in its folder).
    config->hard_remove = 1;
    return fuse_get_context()->private_data;
}

int getAttributes(const char* path, struct stat* st, struct fuse_file_info*)
{
    return FuseMirror::attributesOf(under(path), st);
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags)
{
    if (!stateOf().listing.load()) {
        return -EIO;
    }
    const int listed = FuseMirror::listFolder(under(path), buffer, fill);
    if (listed == 0 && !stateOf().loopName.empty() && showsTheLoop(path)) {
        fill(buffer, loopPlace().second.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    }
    return listed;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info*)
{
    PassThroughFileSystem::State& state = stateOf();
    if (state.holdsFiles) {
        std::lock_guard lock(state.mutex);
        auto it = state.held.find(path);
        if (it == state.held.end()) {
            const int fd = ::open(under(path).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return -errno;
            }
            it = state.held.emplace(path, fd).first;
        }
        const ssize_t got = ::pread(it->second, buffer, size, offset);
        return got < 0 ? -errno : int(got);
    }
    const int fd = ::open(under(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    const ssize_t got = ::pread(fd, buffer, size, offset);
    const int code = got < 0 ? -errno : int(got);
    ::close(fd);
    return code;
}

// An open of its own, which tells the kernel to keep the pages it read.
int openKeepingPages(const char* path, struct fuse_file_info* info)
{
    const int fd = ::open(under(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    ::close(fd);
    info->keep_cache = 1;
    return 0;
}

int removeFile(const char* path)
{
    return ::unlink(under(path).c_str()) == 0 ? 0 : -errno;
}

}  // namespace

namespace {

// Its operations; keeping pages, with an open and a deletion of its own.
const struct fuse_operations& operationsOf(bool keepingPages)
{
    static const auto make = [](bool withOpen) {
        struct fuse_operations ops {};
        ops.init = start;
        ops.getattr = getAttributes;
        ops.readdir = readFolder;
        ops.read = readFile;
        if (withOpen) {
            ops.open = openKeepingPages;
            ops.unlink = removeFile;
        }
        return ops;
    };
    static const struct fuse_operations plain = make(false);
    static const struct fuse_operations keeping = make(true);
    return keepingPages ? keeping : plain;
}

}  // namespace

PassThroughFileSystem::PassThroughFileSystem(const QString& folder, const QString& mountPoint, KeepingPages,
                                             const QStringList& options)
    : state_(std::make_shared<State>())
{
    state_->folder = QFile::encodeName(folder).toStdString();
    server_ = std::make_unique<FuseServer>(mountPoint, operationsOf(true), state_.get(), options);
}

PassThroughFileSystem::PassThroughFileSystem(const QString& folder, const QString& mountPoint, bool holdsFiles,
                                             const QString& loopName)
    : state_(std::make_shared<State>())
{
    state_->folder = QFile::encodeName(folder).toStdString();
    state_->holdsFiles = holdsFiles;
    state_->loopName = QFile::encodeName(loopName).toStdString();
    // Holding files it is read-only, as such views often are: a read then
    // does not make the kernel ask for the file's times again.
    server_ = std::make_unique<FuseServer>(mountPoint, operationsOf(false), state_.get(),
                                           holdsFiles ? QStringList{"ro"} : QStringList{});
}

PassThroughFileSystem::~PassThroughFileSystem() = default;

void PassThroughFileSystem::setListing(bool listing)
{
    state_->listing.store(listing);
}
