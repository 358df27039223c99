/*
 * Decides whether a path lies in the operating system's folders. Three fixed text prefixes come
 * first, then whole-component tests against linuxFolders(), excluding anything inside
 * userPlacesInside(). A folder set through setRunFolderForTesting is first mapped onto /run, under
 * a mutex shared with the setter.
 */
#include "Manager/SystemFolders.h"

#include <algorithm>
#include <mutex>

#include "Foundation/ResourceValues.h"

namespace {

std::mutex runStandInMutex;
QByteArray runStandIn;

}  // namespace

void SystemFolders::setRunFolderForTesting(const QByteArray& folder)
{
    std::lock_guard lock(runStandInMutex);
    // Stored normalized so it compares in the same form as the normalized path in isSystemFolder;
    // empty switches the mapping off.
    runStandIn = folder.isEmpty() ? QByteArray() : FilePath::normalized(folder);
}

const QByteArrayList& SystemFolders::linuxFolders()
{
    static const QByteArrayList folders{"/usr",   "/etc",   "/boot",    "/opt",     "/bin",  "/sbin",
                                        "/lib",   "/lib32", "/lib64",   "/libx32",  "/var/lib",
                                        "/proc",  "/sys",   "/dev",     "/snap",    "/run"};
    return folders;
}

const QByteArrayList& SystemFolders::userPlacesInside()
{
    static const QByteArrayList places{"/run/media", "/run/user"};
    return places;
}

bool SystemFolders::isSystemFolder(const QByteArray& path)
{
    if (path.startsWith("/System") || path.startsWith("/Applications") || path.startsWith("/Library")) {
        return true;
    }
    QByteArray normal = FilePath::normalized(path);
    {
        std::lock_guard lock(runStandInMutex);
        if (!runStandIn.isEmpty() && FilePath::isSameOrBelow(normal, runStandIn)) {
            // With the folder "/tmp/x", "/tmp/x/user/1/gvfs" becomes "/run/user/1/gvfs" and so is
            // judged a user place.
            normal = "/run" + normal.mid(runStandIn.size());
        }
    }
    const auto below = [&](const QByteArray& folder) { return FilePath::isSameOrBelow(normal, folder); };
    const QByteArrayList& places = userPlacesInside();
    // Both must hold: "/usr/lib" is true, but "/run/media/disk" is false because it is also below
    // "/run/media".
    return std::any_of(linuxFolders().begin(), linuxFolders().end(), below) &&
           std::none_of(places.begin(), places.end(), below);
}
