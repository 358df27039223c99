// A large duplicate removal from the program's window beside the engine's
// removal alone, over the same real tree: groups of two to four small files
// spread over thousands of folders, Auto select, Remove to the Trash.

#include "RemovalBench.h"

#include "BenchSupport.h"
#include "WindowSupport.h"

#include "Foundation/Trash.h"
#include "Main/MainMenu.h"
#include "Main/MainViewController.h"
#include "Manager/RemoveType.h"
#include "Manager/ScanManager.h"
#include "View/DataDispaly/LeftData/LeftDataViewController.h"
#include "View/FileDelete/FileRemovingViewController.h"
#include "View/FolderSetViewController.h"
#include "View/LoadingView/LoadingViewController.h"
#include "View/ScanViewController.h"
#include "Window/FinishWindowController.h"
#include "QVLibrary/RYTButton.h"
#include "Window/SheetWindowController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using State = ScanViewController::DisplayViewType;

// The tree's shape: group g holds 2 + g % 3 copies, each in its own folder,
// of a file whose first bytes name the group, of 100 to 4,000 bytes.
struct TreeShape {
    int files = 0;
    int folders = 0;

    int copiesOf(int group) const { return 2 + group % 3; }
    QByteArray folderOf(int group, int copy) const
    {
        return QByteArray::number((group * 7 + copy * 131) % folders).rightJustified(5, '0');
    }
    QByteArray contentOf(int group) const
    {
        QByteArray bytes = "group " + QByteArray::number(group) + '\n';
        const int size = 100 + (group * 37) % 3900;
        bytes.reserve(size);
        while (bytes.size() < size) {
            bytes += char('a' + (group + bytes.size()) % 26);
        }
        return bytes;
    }
};

// Writes what is missing of the tree (all of it the first time; what a
// removal took, after one). Gives the number of groups.
int makeTree(const QByteArray& root, const TreeShape& shape)
{
    int files = 0;
    int group = 0;
    std::vector<char> madeFolder(static_cast<size_t>(shape.folders), 0);
    for (; files < shape.files; ++group) {
        const QByteArray content = shape.contentOf(group);
        for (int copy = 0; copy < shape.copiesOf(group) && files < shape.files; ++copy, ++files) {
            const QByteArray folderName = shape.folderOf(group, copy);
            const QByteArray folder = root + '/' + folderName;
            if (!madeFolder[static_cast<size_t>(folderName.toInt())]) {
                ::mkdir(folder.constData(), 0755);
                madeFolder[static_cast<size_t>(folderName.toInt())] = 1;
            }
            const QByteArray path = folder + "/f" + QByteArray::number(group) + ".dat";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                continue;  // there already
            }
            if (::write(fd, content.constData(), static_cast<size_t>(content.size())) != content.size()) {
                std::fprintf(stderr, "cannot write %s\n", path.constData());
            }
            ::close(fd);
        }
    }
    return group;
}

// The files a removal chooses, as Auto select chooses them (every copy of a
// group but the first by path), one path after the other, each ended by a
// zero byte: what the peer tools are given.
QByteArray chosenList(const QByteArray& root, const TreeShape& shape)
{
    QByteArray list;
    int files = 0;
    for (int group = 0; files < shape.files; ++group) {
        QByteArrayList copies;
        for (int copy = 0; copy < shape.copiesOf(group) && files < shape.files; ++copy, ++files) {
            copies.append(root + '/' + shape.folderOf(group, copy) + "/f" + QByteArray::number(group) + ".dat");
        }
        std::sort(copies.begin(), copies.end());
        for (qsizetype i = 1; i < copies.size(); ++i) {
            list += copies[i] + '\0';
        }
    }
    return list;
}

// Empties the Trash of the private home between runs (not timed): its
// folders are renamed into `graveyard`, on the same disk, and deleted only
// at the end. A disk mounted with online discard (as this virtual machine's
// is) waits for the device at every file deleted, minutes for 100,000.
void emptyTrash(const QString& graveyard)
{
    static int buried = 0;
    QDir().mkpath(graveyard);
    for (const QByteArray& folder : {Trash::filesFolder(), Trash::infoFolder()}) {
        const QByteArray to = QFile::encodeName(graveyard) + '/' + QByteArray::number(buried++);
        if (::rename(folder.constData(), to.constData()) != 0) {
            QDir(QFile::decodeName(folder)).removeRecursively();
        }
    }
    QDir().mkpath(QFile::decodeName(Trash::filesFolder()));
    QDir().mkpath(QFile::decodeName(Trash::infoFolder()));
}

double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

bool resultsSelectable(ScanViewController* s)
{
    return s && s->displayViewType() != State::displayViewTypeScanning && !s->loadingViewCtr()->isLoading() &&
           s->loadingViewCtr()->isHidden();
}

struct Removal {
    double ms = 0;
    qsizetype chosen = 0;
    long long removed = 0;
};

// Scans the tree in the window, Auto select, Remove to the Trash, and times
// the removal from the answer "Yes" to its finish window.
Removal windowRemoval(MainMenu& nib, const QString& tree)
{
    FolderSetViewController::setIsScanLargeFile(false);
    root(nib)->folderSetViewController()->startScanClosure()(QByteArrayList{QFile::encodeName(tree)});
    drain([&] { return resultsSelectable(screen(nib)); }, 3600000);
    ScanViewController* s = screen(nib);
    s->automaticSelectionAction();
    drain([s] { return resultsSelectable(s) && s->leftDataViewCtr()->reloadsInFlight() == 0; }, 600000);
    Removal run;
    for (const DuplicateFilesPtr& group : ScanManager::default_().totalFiles()) {
        run.chosen += group->fileCount() - 1;
    }
    s->startAction();
    drain([] {
        SheetWindowController* sheet = SheetWindowController::globalSheetController();
        return sheet && sheet->isShowing();
    }, 60000);
    QElapsedTimer wall;
    wall.start();
    answerSheet(QStringLiteral("Yes"));
    // To the engine's end, as the engine alone is timed; the finish window
    // follows a second later by design.
    drain([] { return ScanManager::default_().removeFinished(); }, 3600000);
    run.ms = double(wall.nsecsElapsed()) / 1e6;
    run.removed = ScanManager::default_().succeedRemoveCount();
    drain([&] {
        FileRemovingViewController* removing = screen(nib)->fileRemovingViewCtr();
        return removing && removing->finishWindowController();
    }, 10000);
    return run;
}

class EngineDelegate : public ScanManagerProtocol {
public:
    void startScan() override {}
    void stopScan() override {}
    void scaningPath(const QString&) override {}
    void scanProgress(double) override {}
    void scanFinished() override { scanned = true; }
    void startRemove() override {}
    void stopRemove() override {}
    void removeFinished() override { removed = true; }

    std::atomic<bool> scanned{false};
    std::atomic<bool> removed{false};
};

// The same through the engine alone: its scan, every file but the first of
// each group chosen, and its removal (to the Trash unless told) timed to its end.
Removal engineRemoval(const QString& tree, const RemoveType& type = RemoveType::trash())
{
    ScanManager& engine = ScanManager::default_();
    EngineDelegate delegate;
    engine.setDelegate(&delegate);
    engine.setFolderList({QFile::encodeName(tree)});
    engine.scanDuplicateFile();
    drain([&] { return delegate.scanned.load(); }, 3600000);
    drain([&] { return !engine.scaning(); }, 60000);
    const DuplicateFilesList groups = engine.totalFiles();
    selectAllButFirst(groups);
    Removal run;
    for (const DuplicateFilesPtr& group : groups) {
        group->setSelectState(ControlState::mixed);
        run.chosen += group->fileCount() - 1;
    }
    QElapsedTimer wall;
    wall.start();
    engine.removeDuplicateFiles(type);
    drain([&] { return delegate.removed.load(); }, 3600000);
    run.ms = double(wall.nsecsElapsed()) / 1e6;
    run.removed = engine.succeedRemoveCount();
    engine.setDelegate(nullptr);
    return run;
}

// A peer tool given the chosen files (`list`, ended by zero bytes) through
// xargs, in the private home, timed to its end.
Removal peerRemoval(const QString& base, const QByteArray& list, const QString& tool)
{
    const QString listFile = base + QStringLiteral("/chosen.list");
    QFile out(listFile);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(list);
        out.close();
    }
    Removal run;
    run.chosen = list.count('\0');
    QElapsedTimer wall;
    wall.start();
    const QByteArray command = "xargs -0 -n 4000 " + QFile::encodeName(tool) + " < '" + QFile::encodeName(listFile) + "'";
    const int status = std::system(command.constData());
    run.ms = double(wall.nsecsElapsed()) / 1e6;
    if (status != 0) {
        std::printf("  (%s ended with status %d)\n", qPrintable(tool), status);
    }
    run.removed = run.chosen;  // counted below from what is left
    QFile::remove(listFile);
    return run;
}

// Another program writing to the same disk for as long as it lives: fio
// writing 1 MiB blocks in turn over a 2 GB file, through the page cache,
// as a download or a copy does.
class DiskWriter {
public:
    DiskWriter(const QString& base, bool on)
    {
        if (!on) {
            return;
        }
        const QByteArray file = QFile::encodeName(base) + "/writer.bin";
        pid_ = ::fork();
        if (pid_ == 0) {
            const QByteArray name = "--filename=" + file;
            ::execlp("fio", "fio", "--name=writer", name.constData(), "--size=2G", "--rw=write", "--bs=1M",
                     "--ioengine=psync", "--time_based", "--runtime=86400", "--output=/dev/null", nullptr);
            ::_exit(127);
        }
        file_ = file;
    }
    ~DiskWriter()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
    QByteArray file_;
};

// Files of the list still at their place.
long long stillThere(const QByteArray& list)
{
    long long count = 0;
    for (const QByteArray& path : list.split('\0')) {
        if (!path.isEmpty() && ::access(path.constData(), F_OK) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

void removalBenchmark(int files, int runs, const QString& base, const RemovalBenchOptions& options)
{
    TreeShape shape;
    shape.files = files;
    shape.folders = std::max(10, files / 80);  // thousands of folders for a large tree
    const QString tree = base + QStringLiteral("/removal-%1").arg(files);
    const QString graveyard = base + QStringLiteral("/removal-%1-emptied").arg(files);
    QDir().mkpath(tree);
    QElapsedTimer made;
    made.start();
    const int groups = makeTree(QFile::encodeName(tree), shape);
    std::printf("Tree %s: %d files in %d groups of 2-4 over %d folders (made in %.1f s). Removal to the Trash "
                "after Auto select; each timed from \"Yes\" (or its call) to the engine's end.\n",
                qPrintable(tree), files, groups, shape.folders, double(made.elapsed()) / 1000.0);
    std::fflush(stdout);
    std::unique_ptr<MainMenu> nib = openWindow(QSize(1100, 700));
    settle(300);
    std::vector<double> window;
    std::vector<double> engine;
    // The window's run first, then the engine's: the window stays on its
    // finish as it is; the engine's run takes the engine's delegate.
    for (int turn = 0; turn < 1 + runs; ++turn) {
        emptyTrash(graveyard);
        makeTree(QFile::encodeName(tree), shape);
        const bool byWindow = turn == 0;
        const double loadBefore = loadAverage();
        const Removal run = byWindow ? windowRemoval(*nib, tree) : engineRemoval(tree);
        (byWindow ? window : engine).push_back(run.ms);
        std::printf("  %s: %.1f s for %lld of %lld chosen files (%.0f files/s); load %.1f before, %.1f after\n",
                    byWindow ? "window" : "engine alone", run.ms / 1000.0, run.removed, (long long)run.chosen,
                    run.ms > 0 ? double(run.removed) * 1000.0 / run.ms : 0.0, loadBefore, loadAverage());
        std::fflush(stdout);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    std::printf("removal of %d files: window %.1f s, engine alone %.1f s (medians, ratio %.2f)\n", files,
                median(window) / 1000.0, median(engine) / 1000.0,
                median(engine) > 0 ? median(window) / median(engine) : 0.0);
    std::fflush(stdout);

    if (options.peers) {
        // The engine beside trash-put and rm, turn by turn on the same tree
        // made whole again, calm and (with --writer) with another program
        // writing to the disk; each turn starts with the other side.
        const QByteArray list = chosenList(QFile::encodeName(tree), shape);
        struct Pair {
            const char* name;
            RemoveType type;
            const char* peer;
            bool writing;
        };
        std::vector<Pair> pairs{{"Trash", RemoveType::trash(), "trash-put", false},
                                {"permanently", RemoveType::forever_(), "rm -f", false}};
        if (options.writer) {
            pairs.push_back({"Trash, fio writing", RemoveType::trash(), "trash-put", true});
            pairs.push_back({"permanently, fio writing", RemoveType::forever_(), "rm -f", true});
        }
        for (const Pair& pair : pairs) {
            std::vector<double> ours;
            std::vector<double> theirs;
            for (int turn = 0; turn < 2 * runs; ++turn) {
                emptyTrash(graveyard);
                makeTree(QFile::encodeName(tree), shape);
                ::sync();
                const bool peerTurn = (turn % 2 == 0) == (turn / 2 % 2 == 0);
                const double loadBefore = loadAverage();
                Removal run;
                {
                    DiskWriter writer(base, pair.writing);
                    run = peerTurn ? peerRemoval(base, list, QString::fromLatin1(pair.peer))
                                   : engineRemoval(tree, pair.type);
                }
                if (peerTurn) {
                    run.removed = run.chosen - stillThere(list);
                }
                (peerTurn ? theirs : ours).push_back(run.ms);
                std::printf("  %s, %s: %.1f s for %lld of %lld chosen files (%.0f files/s); load %.1f before, %.1f after\n",
                            pair.name, peerTurn ? pair.peer : "engine alone", run.ms / 1000.0, run.removed,
                            (long long)run.chosen, run.ms > 0 ? double(run.removed) * 1000.0 / run.ms : 0.0,
                            loadBefore, loadAverage());
                std::fflush(stdout);
            }
            std::printf("%s: engine %.1f s, %s %.1f s (medians, ratio %.2f)\n", pair.name, median(ours) / 1000.0,
                        pair.peer, median(theirs) / 1000.0, median(theirs) > 0 ? median(ours) / median(theirs) : 0.0);
            std::fflush(stdout);
        }
        QFile::remove(base + QStringLiteral("/writer.bin"));
    }
    emptyTrash(graveyard);
    std::printf("deleting what the runs moved to the Trash (%s)...\n", qPrintable(graveyard));
    std::fflush(stdout);
    QDir(graveyard).removeRecursively();
}
