#include "FuseView.h"

#include "SpawnedProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

FuseView::FuseView(Kind kind, const QString& folder, const QString& mountPoint) : mountPoint_(mountPoint)
{
    const QString program = kind == Kind::bindfs ? QStringLiteral("/usr/bin/bindfs") : QStringLiteral("/usr/bin/mergerfs");
    // mergerfs mounts through a fusermount of its own, which only root may
    // use here.
    const bool asRoot = ::geteuid() == 0;
    if (!fuseMountsAllowed() || (kind == Kind::mergerfs && !asRoot) ||
        ::access(QFile::encodeName(program).constData(), X_OK) != 0 || !QDir().mkpath(mountPoint)) {
        return;
    }
    // Both start their daemon and return once the view is mounted. bindfs
    // lets other users in unless told not to, which a user may not ask for
    // on a machine that keeps that to root.
    QStringList arguments{folder, mountPoint};
    if (kind == Kind::bindfs && !asRoot) {
        arguments.prepend(QStringLiteral("--no-allow-other"));
    }
    if (!runToEnd(program, arguments)) {
        return;
    }
    const dev_t view = deviceOf(mountPoint);
    mounted_ = view != 0 && view != deviceOf(folder);
    if (!mounted_) {
        unmountFuse(mountPoint);
    }
}

FuseView::~FuseView()
{
    if (mounted_) {
        unmountFuse(mountPoint_);
    }
}
