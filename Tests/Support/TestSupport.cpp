#include "TestSupport.h"

#include "Foundation/IoBatch.h"
#include "Foundation/UserDefaults.h"
#include "QVBaseLib/Helper.h"
#include "QVBaseLib/RYLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The thread sanitizer runs the program several times slower, and a screen
// test's chain of worker hand-overs can then take longer than a bound chosen
// for the normal build. The waits are for conditions, so a longer bound costs
// nothing when the condition comes.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 2;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
}  // namespace

int sanitizerSlowdown()
{
    return kSanitizerSlowdown;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    timeout *= kSanitizerSlowdown;
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

namespace {
const char* const kFusermount = "/usr/bin/fusermount3";
const char* const kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};

bool unlockedOne = false;

void removeTree(const QByteArray& top)
{
    // A folder a test locked (mode 0, say) is opened again first, by its
    // owner, one level deeper each pass: the walk does not enter what it
    // cannot read.
    const auto unlock = [](const char* path, const struct stat* st, int type, struct FTW*) {
        if ((type == FTW_DNR || type == FTW_D) && (st->st_mode & S_IRWXU) != S_IRWXU &&
            ::chmod(path, (st->st_mode & 07777) | S_IRWXU) == 0) {
            unlockedOne = true;
        }
        return 0;
    };
    for (int pass = 0; pass < 64; ++pass) {
        unlockedOne = false;
        nftw(top.constData(), unlock, 32, FTW_PHYS | FTW_MOUNT);
        if (!unlockedOne) {
            break;
        }
    }
    // Removed by bytes: names that are not UTF-8 defeat a removal by text.
    // Never inside a file system still mounted there (a bind mount of a
    // system folder a failed test left).
    const auto removeOne = [](const char* path, const struct stat*, int, struct FTW*) {
        ::remove(path);
        return 0;  // go on whatever one item does
    };
    nftw(top.constData(), removeOne, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// Ends every process still running, detached in a session of its own, with
// `home` as its home: what the program started and left behind (the usage
// helper) would otherwise write into the folder once it is gone, and make
// part of it again. Children in the program's own session are left alone:
// a library's helper (the media back end's plug-in scanner) may still be
// talking to a thread of the program as it ends, and ends with it.
void endProcessesLivingIn(const QByteArray& home)
{
    const QByteArray needle = "HOME=" + home;
    const pid_t self = ::getpid();
    const pid_t session = ::getsid(0);
    for (int round = 0; round < 100; ++round) {
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) {
            return;
        }
        bool found = false;
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || pid == self || ::getsid(pid_t(pid)) == session) {
                continue;
            }
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(needle)) {
                ::kill(pid_t(pid), SIGKILL);
                found = true;
            }
        }
        ::closedir(proc);
        if (!found) {
            return;
        }
        ::usleep(20000);  // until the kernel has ended them
    }
}

}  // namespace

QByteArray realUserHome()
{
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
}

ProgramScratchHome::ProgramScratchHome()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty() || !base.startsWith('/')) {
        base = "/tmp";
    }
    QByteArray folder = base + "/twinsweep-test-home-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "No scratch home could be made in %s (%s); no test runs against the real home.\n",
                     base.constData(), std::strerror(errno));
        return;
    }
    path_ = folder;
    // The media back end's list of plug-ins is kept in one file for every
    // test program of this user, not in each scratch home: it is written
    // by a thread the program's end does not wait for, which would make
    // the home's cache folder again once the home is gone.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY")) {
        const QByteArray registry = "twinsweep-test-media-plugins-" + QByteArray::number(::getuid()) + ".bin";
        qputenv("GST_REGISTRY", base + '/' + registry);
        // The library writes the list under a temporary name first; a write
        // a program's end cut short leaves that file. None is being written
        // for ten minutes: those go.
        const QDateTime stale = QDateTime::currentDateTime().addSecs(-600);
        const QFileInfoList left = QDir(QFile::decodeName(base))
                                       .entryInfoList({QFile::decodeName(registry) + QStringLiteral(".tmp*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : left) {
            if (file.lastModified() < stale && file.isWritable()) {
                QFile::remove(file.absoluteFilePath());
            }
        }
    }
    const struct {
        const char* name;
        const char* below;
    } vars[] = {{"HOME", ""},
                {"XDG_DATA_HOME", "/.local/share"},
                {"XDG_CONFIG_HOME", "/.config"},
                {"XDG_CACHE_HOME", "/.cache"},
                {"XDG_STATE_HOME", "/.local/state"},
                {"XDG_RUNTIME_DIR", "/run"},
                {"TMPDIR", "/tmp"}};
    for (const auto& var : vars) {
        const QByteArray value = path_ + var.below;
        QDir().mkpath(QFile::decodeName(value));
        qputenv(var.name, value);
    }
    // Every temporary folder a test makes, and what the programs it starts
    // make (a test program started by a test makes its scratch home here),
    // lies in the scratch home and goes with it, also after a failed test
    // or a killed child. Like /tmp, anyone may pass and write there: a test
    // acting as another user reaches its folders. The runtime folder (the
    // sound server's, the link's port file) is the user's alone.
    ::chmod(path_.constData(), 0711);
    ::chmod((path_ + "/tmp").constData(), 01777);
    ::chmod((path_ + "/run").constData(), 0700);
    // Qt reads HOME afresh each time; the check that it now answers the
    // scratch home is what lets the tests run.
    ready_ = QDir::homePath() == QFile::decodeName(path_) && path_ != realUserHome();
    if (!ready_) {
        std::fprintf(stderr, "The home is still %s, not the scratch home %s; no test runs.\n",
                     qPrintable(QDir::homePath()), path_.constData());
    }
}

ProgramScratchHome::~ProgramScratchHome()
{
    if (!path_.isEmpty()) {
        endProcessesLivingIn(path_);
        removeTree(path_);
    }
}

void TempHomeTest::SetUp()
{
    ASSERT_TRUE(home_.isValid());
    for (int i = 0; i < 5; ++i) {
        saved_[i] = qgetenv(kVars[i]);
    }
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(cacheHome());
    QDir().mkpath(scratch());
    UserDefaults::resetStandardUserDefaults();
    RYLog::shared().resetForTesting();
    // No usage event leaves a test unless it says the network is reachable
    // (and then observes the events with a recorder).
    Helper::setNetworkReachableOverride(false);
}

void TempHomeTest::TearDown()
{
    for (int i = 0; i < 4; ++i) {
        if (saved_[i].isNull()) {
            qunsetenv(kVars[i]);
        } else {
            qputenv(kVars[i], saved_[i]);
        }
    }
    RYLog::shared().resetForTesting();
    UserDefaults::resetStandardUserDefaults();
    Helper::setNetworkReachableOverride(std::nullopt);
    removeTree(QFile::encodeName(home_.path()));
}

QString TempHomeTest::writeFile(const QString& relativePath, const QByteArray& contents)
{
    const QString path = scratch() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    file.write(contents);
    return path;
}

QByteArrayList entryNames(const QByteArray& folder)
{
    QByteArrayList names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") {
                names.append(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint64_t allocatedBytes(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

bool writeFileBytes(const QByteArray& path, const QByteArray& contents)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = path.left(slash);
        if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    return ::close(fd) == 0 && written;
}

QMap<QString, QByteArray> treeSnapshot(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            entries.insert(relative, "link to " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(relative, "folder");
        } else {
            QFile file(path);
            entries.insert(relative, "file: " + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?")));
        }
    }
    return entries;
}

void copyTimes(const QString& from, const QString& to)
{
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(from).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes `bytes` over the start of the regular file at `path`, whose values
// before are left in `before`; false when it is no such file, `bytes` is
// longer, or the write fails.
bool overwriteStart(const QByteArray& path, const QByteArray& bytes, struct stat& before)
{
    if (::lstat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode) || bytes.size() > before.st_size) {
        return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    ::close(fd);
    return written;
}

}  // namespace

bool rewriteInPlaceKeepingTimes(const QByteArray& path, const QByteArray& bytes)
{
    struct stat before {};
    if (!overwriteStart(path, bytes, before)) {
        return false;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        struct stat after {};
        if (::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::lstat(path.constData(), &after) != 0) {
            return false;
        }
        if (!sameTime(after.st_ctim, before.st_ctim)) {
            return after.st_size == before.st_size && sameTime(after.st_mtim, before.st_mtim);
        }
        // A coarse clock may give the write the time of the last change;
        // setting the times again moves it once the clock has moved on.
        if (clock.elapsed() > 5000) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
}

bool rewriteShowingNoChange(const QByteArray& path, const QByteArray& bytes)
{
    struct stat before {};
    if (!overwriteStart(path, bytes, before)) {
        return false;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after {};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::lstat(path.constData(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
           after.st_size == before.st_size && sameTime(after.st_mtim, before.st_mtim) &&
           sameTime(after.st_ctim, before.st_ctim);
}

SmallFileSystem::SmallFileSystem(int kilobytes)
{
    if (!folder_.isValid() || !runningAsRoot()) {
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_) {
        ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
}

void SmallFileSystem::fill()
{
    const int fd = ::open(QFile::encodeName(path() + QStringLiteral("/.filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // What is left is less than a block; take it byte by byte.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

namespace {

bool bindOver(const QString& source, const QString& target)
{
    return runningAsRoot() &&
           ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

}  // namespace

BindMount::BindMount(const QString& source) : folder_(std::make_unique<QTemporaryDir>())
{
    if (folder_->isValid()) {
        target_ = folder_->path();
        mounted_ = bindOver(source, target_);
    }
}

BindMount::BindMount(const QString& source, const QString& target) : target_(target)
{
    mounted_ = bindOver(source, target_);
}

BindMount::~BindMount()
{
    if (mounted_) {
        ::umount2(QFile::encodeName(target_).constData(), MNT_DETACH);
    }
}

bool fuseMountsAllowed()
{
    return ::access("/dev/fuse", R_OK | W_OK) == 0 && (::geteuid() == 0 || ::access(kFusermount, X_OK) == 0);
}

bool unmountFuse(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    if (::geteuid() == 0) {
        return ::umount2(target.constData(), MNT_DETACH) == 0;
    }
    const char* const argv[] = {kFusermount, "-u", "-z", "-q", "--", target.constData(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, kFusermount, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uid_t anotherPersonsUid(int index)
{
    uid_t uid = 1001;
    for (;; ++uid) {
        if (uid != ::geteuid() && index-- == 0) {
            return uid;
        }
    }
}

QStringList reachableCopies(const QStringList& files, const QString& folder)
{
    const QDir build(QDir::cleanPath(QStringLiteral(TWINSWEEP_TEST_RESOURCE_DIR "/../..")));
    QStringList copies;
    QStringList wanted = files;
    for (const QString& name : QDir(build.filePath(QStringLiteral("lib"))).entryList({QStringLiteral("*.so*")}, QDir::Files)) {
        wanted << build.filePath(QStringLiteral("lib/") + name);
    }
    for (const QString& file : wanted) {
        const QString to = folder + QLatin1Char('/') + build.relativeFilePath(file);
        if (build.relativeFilePath(file).startsWith(QLatin1String("..")) || !QDir().mkpath(QFileInfo(to).path()) ||
            !QFile::copy(file, to)) {
            return {};
        }
        copies << to;
    }
    for (const char* suppressions : {TWINSWEEP_TSAN_SUPPRESSIONS, TWINSWEEP_LSAN_SUPPRESSIONS}) {
        const QString from = QString::fromUtf8(suppressions);
        QFile::copy(from, folder + QLatin1Char('/') + QFileInfo(from).fileName());
    }
    QStringList everything{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        everything << it.next();
    }
    for (const QString& path : everything) {
        const QFileInfo info(path);
        if (::chmod(QFile::encodeName(path).constData(), info.isDir() || info.isExecutable() ? 0755 : 0644) != 0) {
            return {};
        }
    }
    return copies.mid(0, files.size());
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

bool processRunning(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

int boundUnixSocket(const QByteArray& path)
{
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return -1;
    }
    const qsizetype slash = path.lastIndexOf('/');
    const bool fits = path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
    const QByteArray name = fits ? path : path.mid(slash + 1);
    const int here = fits ? -1 : ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool bound = false;
    if (name.size() < qsizetype(sizeof address.sun_path) && (fits || here >= 0)) {
        // The working folder is the process's own: it is put back at once.
        if (fits || ::chdir(slash > 0 ? path.left(slash).constData() : "/") == 0) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            const int error = errno;
            if (here >= 0 && ::fchdir(here) != 0) {
                bound = false;
            }
            errno = error;
        }
    }
    const int error = errno;
    if (here >= 0) {
        ::close(here);
    }
    if (!bound) {
        ::close(sock);
        errno = error;
        return -1;
    }
    return sock;
}

qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong() + qint64(IoBatch::bytesReadThroughRing());
        }
    }
    return -1;
}
