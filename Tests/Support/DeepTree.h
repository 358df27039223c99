#pragma once

// Folders nested deeper than a path the system takes whole (PATH_MAX), made
// and removed by name in the folder above, as no path to them could be
// handed over whole.
#include <QByteArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace deeptree {

// A folder `depth` levels below `top`, each level 21 bytes of path. Returns
// the bottom folder's descriptor (-1 on failure) and sets its path.
inline int make(const QByteArray& top, int depth, QByteArray& path)
{
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path = top;
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        const QByteArray name = QByteArray("nested-folder-") + QByteArray::number(100000 + level);
        if (::mkdirat(fd, name.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        path += '/' + name;
    }
    return fd;
}

// Removes `name` in `folder` and everything below it; true when it is gone.
// It goes down one level at a time and comes back up by "..", holding two
// descriptors at most: a tree deeper than the descriptors a user may hold
// open (1024 by default) goes too.
inline bool removeAt(int folder, const char* name)
{
    std::vector<std::string> below;  // the folders entered under `name`
    int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd >= 0) {
        std::string sub;
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                    continue;
                }
                if (::unlinkat(fd, entry->d_name, 0) != 0 && sub.empty()) {
                    sub = entry->d_name;  // a folder: entered next
                }
            }
            ::closedir(dir);
        }
        if (!sub.empty()) {
            const int child = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                break;
            }
            ::close(fd);
            fd = child;
            below.push_back(sub);
            continue;
        }
        // Empty now: back up, and remove it from there.
        if (below.empty()) {
            break;
        }
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd < 0 || ::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) {
            break;
        }
        below.pop_back();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

// Removes the first level of a tree made under `top` by make().
inline bool remove(const QByteArray& top)
{
    const int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool gone = removeAt(fd, "nested-folder-100000");
    ::close(fd);
    return gone;
}

inline bool writeAt(int folder, const char* name, const QByteArray& bytes)
{
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// A tree made by make() below `top`: its bottom folder open while it lives,
// the whole tree removed when it goes, also after a failed assertion.
class Scoped {
public:
    Scoped(const QByteArray& top, int depth)
        : top_(top)
        , bottom_(make(top, depth, path_))
    {
    }
    ~Scoped()
    {
        if (bottom_ >= 0) {
            ::close(bottom_);
        }
        EXPECT_TRUE(remove(top_)) << "a deep tree was left behind";
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    // The bottom folder's descriptor, -1 when it could not be made.
    int bottom() const { return bottom_; }
    // Its path, too long to be handed to the system whole.
    const QByteArray& path() const { return path_; }

private:
    QByteArray top_;
    QByteArray path_;
    int bottom_ = -1;
};

}  // namespace deeptree
