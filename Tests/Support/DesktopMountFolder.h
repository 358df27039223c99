#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "Manager/SystemFolders.h"

// A fresh folder where the desktop mounts network shares and phones for its
// user, below a stand-in for /run that the scans judge as /run while the
// object lives: the rest of the stand-in is a system folder, its user/<uid>
// is not. A machine without a login session has no /run/user/<uid>, and
// only root may make one; the stand-in goes with the object, also when a
// test fails.
class DesktopMountFolder {
public:
    DesktopMountFolder()
    {
        if (!root_.isValid()) {
            return;
        }
        run_ = QFile::encodeName(root_.path()) + "/run";
        QByteArray folder = run_ + "/user/" + QByteArray::number(::getuid());
        if (!QDir().mkpath(QFile::decodeName(folder)) || ::chmod(folder.constData(), 0700) != 0) {
            return;
        }
        folder += "/twinsweep-XXXXXX";
        if (::mkdtemp(folder.data())) {
            path_ = folder;
            SystemFolders::setRunFolderForTesting(run_);
        }
    }
    ~DesktopMountFolder() { SystemFolders::setRunFolderForTesting({}); }
    DesktopMountFolder(const DesktopMountFolder&) = delete;
    DesktopMountFolder& operator=(const DesktopMountFolder&) = delete;

    bool valid() const { return !path_.isEmpty(); }
    QByteArray path() const { return path_; }
    // The folder that stands in for /run.
    QByteArray runFolder() const { return run_; }

private:
    QTemporaryDir root_;
    QByteArray run_;
    QByteArray path_;
};
