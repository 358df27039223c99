/*
 * Tests for FileManager moves, removals, atomic writes, free-space and volume queries, using
 * byte-string paths in a per-test temporary folder. forceCopy is called before moves that are
 * meant to take the cross-device copy way. FileManagerFaults hooks inject an errno at a given
 * FileStep, or a fake free size, through the static setFaults. TearDown clears them, so no hook
 * leaks into the next test. Failures come back through Error, whose code is an errno value.
 */
#include "Foundation/FileManager.h"
#include "Foundation/ResourceValues.h"

#include "ForceCopy.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts a QString path to the local file-name encoding that FileManager takes.
QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Raw system calls: names need not be valid UTF-8.
void writeBytes(const QByteArray& path, const QByteArray& contents)
{
    // O_TRUNC lets the same helper rewrite an existing file. A failing ASSERT here returns from
    // this helper only, not from the calling test.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, contents.constData(), static_cast<size_t>(contents.size())), contents.size());
    ::close(fd);
}

QByteArray readBytes(const QByteArray& path)
{
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY);
    // A missing file and an empty file both give an empty array. AutoCloseHandle makes QFile close
    // the descriptor.
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return {};
    }
    return f.readAll();
}

// Names in a folder, the temporary copies of a move included.
QStringList entries(const QString& folder)
{
    // Hidden and System entries are included, so a leftover dot-file or dangling link still shows
    // when a test checks that nothing was left behind.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class FileManagerTest : public ::testing::Test {
protected:
    // Faults are static, set through setFaults, so they are cleared after every test.
    void TearDown() override { FileManager::clearFaults(); }

    QTemporaryDir dir_;
    QByteArray root() const { return bytes(dir_.path()); }
    // All tests share the default FileManager instance.
    FileManager& fm = FileManager::default_();
};

// A move within one file system refuses to replace: an existing destination gives EEXIST and both
// files keep their contents, and a missing source gives ENOENT.
TEST_F(FileManagerTest, MoveWithinOneFileSystemNeverReplaces)
{
    writeBytes(root() + "/a", "source");
    writeBytes(root() + "/b", "already there");

    Error error;
    EXPECT_FALSE(fm.moveItem(root() + "/a", root() + "/b", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(readBytes(root() + "/a"), "source");
    EXPECT_EQ(readBytes(root() + "/b"), "already there");

    EXPECT_TRUE(fm.moveItem(root() + "/a", root() + "/c", &error));
    EXPECT_FALSE(fm.fileExists(root() + "/a"));
    EXPECT_EQ(readBytes(root() + "/c"), "source");

    EXPECT_FALSE(fm.moveItem(root() + "/missing", root() + "/d", &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileManagerTest, NamesThatAreNotUtf8AreMovedAndRemoved)
{
    // The bytes 0xe9, 0xfe and 0xff are not valid UTF-8. Because the paths stay QByteArray, they
    // reach the system calls unchanged.
    const QByteArray odd = root() + "/caf\xe9 \xff.txt";
    writeBytes(odd, "latin-1 name");
    ASSERT_TRUE(fm.fileExists(odd));
    const QByteArray moved = root() + "/\xfe-moved";
    ASSERT_TRUE(fm.moveItem(odd, moved));
    EXPECT_EQ(readBytes(moved), "latin-1 name");
    EXPECT_TRUE(fm.removeItem(moved));
    EXPECT_FALSE(fm.fileExists(moved));
}

TEST_F(FileManagerTest, CopyAcrossDevicesKeepsContentModeAndTimes)
{
    // The size, 3 MiB and 17 bytes, is odd, and the byte pattern (i * 31) varies, so a short,
    // missing or misplaced piece of the copy changes the content.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 31);
    }
    const QByteArray from = root() + "/big.bin";
    writeBytes(from, big);
    ASSERT_EQ(::chmod(from.constData(), 0640), 0);
    // The access time is 1000000000 s plus 5 ns and the modification time 1200000000 s plus
    // 123456789 ns. Only the modification time is checked down to the nanosecond.
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.constData(), times, 0), 0);

    forceCopy();
    ASSERT_TRUE(QDir().mkdir(dir_.path() + "/dest"));
    const QByteArray to = root() + "/dest/big.bin";
    Error error;
    ASSERT_TRUE(fm.moveItem(from, to, &error)) << error.localizedDescription().toStdString();

    EXPECT_FALSE(fm.fileExists(from));
    struct stat st {};
    ASSERT_EQ(::stat(to.constData(), &st), 0);
    EXPECT_EQ(readBytes(to), big);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    // The destination folder holds only the moved file, with no temporary copy left.
    EXPECT_EQ(entries(dir_.path() + "/dest"), QStringList{"big.bin"});
}

TEST_F(FileManagerTest, CopyAcrossDevicesMovesFoldersAndLinks)
{
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/Tool.app/Contents/MacOS"));
    writeBytes(root() + "/Tool.app/Contents/Info", "info");
    writeBytes(root() + "/Tool.app/Contents/MacOS/tool", "binary");
    // The relative link is checked by its text, so it must be copied as a link and not followed.
    ASSERT_EQ(::symlink("MacOS/tool", (root() + "/Tool.app/Contents/link").constData()), 0);

    forceCopy();
    const QByteArray to = root() + "/Moved.app";
    ASSERT_TRUE(fm.moveItem(root() + "/Tool.app", to));
    EXPECT_FALSE(fm.fileExists(root() + "/Tool.app"));
    EXPECT_EQ(readBytes(to + "/Contents/MacOS/tool"), "binary");
    EXPECT_EQ(readBytes(to + "/Contents/Info"), "info");
    // The buffer is zeroed and readlink is given one byte less than its size, because readlink
    // does not add a terminating NUL.
    char target[64] = {};
    ASSERT_GT(::readlink((to + "/Contents/link").constData(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "MacOS/tool");
}

// A failure at any step of a copy leaves the source whole and nothing (not
// even the temporary copy) at the destination.
TEST_F(FileManagerTest, FailedCopyLeavesSourceAndNoPartialFile)
{
    const QByteArray big(2 * 1024 * 1024 + 5, 'x');
    ASSERT_TRUE(QDir().mkdir(dir_.path() + "/dest"));
    const QByteArray to = root() + "/dest/file";

    // Failing at the final remove means the copy finished but the source could not be deleted;
    // even then the destination must end up empty. The calls counter is declared inside the loop,
    // so each round starts at zero.
    for (const FileStep failing : {FileStep::copyData, FileStep::finalRename, FileStep::remove}) {
        const QByteArray from = root() + "/file";
        writeBytes(from, big);
        int calls = 0;
        forceCopy([&](FileStep step, const QByteArray&) {
            // Fail the second block of the copy, i.e. in the middle of it.
            if (step == failing && (step != FileStep::copyData || ++calls == 2)) {
                return step == FileStep::copyData ? ENOSPC : EIO;
            }
            return 0;
        });
        Error error;
        EXPECT_FALSE(fm.moveItem(from, to, &error)) << int(failing);
        EXPECT_NE(error.code, 0);
        EXPECT_EQ(readBytes(from), big) << int(failing);
        EXPECT_TRUE(entries(dir_.path() + "/dest").isEmpty()) << entries(dir_.path() + "/dest").join(',').toStdString();
        // Faults are cleared each round so that the next forceCopy installs only that round's
        // hook.
        FileManager::clearFaults();
    }
}

TEST_F(FileManagerTest, CopyAcrossDevicesRefusesAnExistingDestination)
{
    writeBytes(root() + "/a", "mine");
    writeBytes(root() + "/b", "theirs");
    forceCopy();
    Error error;
    EXPECT_FALSE(fm.moveItem(root() + "/a", root() + "/b", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(readBytes(root() + "/a"), "mine");
    EXPECT_EQ(readBytes(root() + "/b"), "theirs");
}

TEST_F(FileManagerTest, MoveBetweenRealFileSystems)
{
    struct stat a {};
    struct stat b {};
    // The test runs only when /dev/shm is on a different device, so the move crosses file systems
    // without forceCopy.
    if (::stat("/dev/shm", &b) != 0 || ::stat(root().constData(), &a) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    }
    QTemporaryDir shm(QStringLiteral("/dev/shm/twinsweep-test-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QByteArray from = bytes(shm.path()) + "/photo.jpg";
    writeBytes(from, QByteArray(100000, 'p'));
    ASSERT_EQ(::chmod(from.constData(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat(from.constData(), &before), 0);

    const QByteArray to = root() + "/photo.jpg";
    ASSERT_TRUE(fm.moveItem(from, to));
    EXPECT_FALSE(fm.fileExists(from));
    struct stat after {};
    ASSERT_EQ(::stat(to.constData(), &after), 0);
    EXPECT_EQ(after.st_size, 100000);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Back again, now with an injected failure in the middle.
    FileManagerFaults faults;
    // Every copyData step fails with EIO, so the move back must keep the file where it is and
    // leave the shm folder empty.
    faults.fail = [](FileStep step, const QByteArray&) { return step == FileStep::copyData ? EIO : 0; };
    FileManager::setFaults(faults);
    EXPECT_FALSE(fm.moveItem(to, from));
    EXPECT_TRUE(fm.fileExists(to));
    EXPECT_TRUE(entries(shm.path()).isEmpty());
}

TEST_F(FileManagerTest, RemoveDeletesFilesFoldersAndLinksButNotTheirTargets)
{
    writeBytes(root() + "/kept", "target");
    ASSERT_EQ(::symlink((root() + "/kept").constData(), (root() + "/link").constData()), 0);
    ASSERT_EQ(::symlink("/nowhere", (root() + "/dangling").constData()), 0);
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/tree/a/b"));
    writeBytes(root() + "/tree/a/b/f", "f");

    // fileExists is true for a dangling link, so it looks at the link itself and not at its
    // target.
    EXPECT_TRUE(fm.fileExists(root() + "/dangling"));
    EXPECT_TRUE(fm.removeItem(root() + "/link"));
    EXPECT_TRUE(fm.removeItem(root() + "/dangling"));
    EXPECT_TRUE(fm.removeItem(root() + "/tree"));
    // Only "kept" remains: removing the link did not touch its target.
    EXPECT_EQ(entries(dir_.path()), QStringList{"kept"});

    Error error;
    EXPECT_FALSE(fm.removeItem(root() + "/tree", &error));
    EXPECT_EQ(error.code, ENOENT);

    FileManagerFaults faults;
    // An EACCES at the remove step is reported as the error code, and the file stays.
    faults.fail = [](FileStep step, const QByteArray&) { return step == FileStep::remove ? EACCES : 0; };
    FileManager::setFaults(faults);
    EXPECT_FALSE(fm.removeItem(root() + "/kept", &error));
    EXPECT_EQ(error.code, EACCES);
    EXPECT_TRUE(fm.fileExists(root() + "/kept"));
}

// A folder of a tree being deleted that is swapped for a link half-way must
// not lead the deletion out of the tree.
TEST_F(FileManagerTest, RemovingATreeNeverFollowsAFolderSwappedForALinkOnTheWay)
{
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/tree/sub"));
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/outside"));
    for (const char* name : {"one", "two"}) {
        writeBytes(root() + "/tree/sub/" + name, "inside");
        writeBytes(root() + "/outside/" + name, "keep me");
    }
    const QByteArray tree = root() + "/tree";
    bool swapped = false;
    FileManagerFaults faults;
    // The hook never fails a step. It works as a trigger: at the first remove of a path under
    // tree/sub, it renames sub away and puts a link to "outside" in its place. The move's result
    // is not checked, only that "outside" is untouched.
    faults.fail = [&](FileStep step, const QByteArray& path) {
        if (step == FileStep::remove && !swapped && path.startsWith(tree + "/sub/")) {
            swapped = true;
            ::rename((tree + "/sub").constData(), (tree + "/sub.moved").constData());
            (void)::symlink((root() + "/outside").constData(), (tree + "/sub").constData());
        }
        return 0;
    };
    FileManager::setFaults(faults);

    (void)fm.removeItem(tree);

    EXPECT_TRUE(swapped);
    EXPECT_EQ(readBytes(root() + "/outside/one"), "keep me");
    EXPECT_EQ(readBytes(root() + "/outside/two"), "keep me");
}

// Given what the scan saw of an item, the operations act on that item only:
// not on a file rewritten or replaced since, nor on one reached through a
// folder that became a link.
TEST_F(FileManagerTest, OperationsGivenAnIdentityActOnlyOnThatItem)
{
    // lstat is used, so the identity of a link is that of the link itself.
    const auto identityOf = [](const QByteArray& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.constData(), &st), 0);
        return ItemIdentity::of(st);
    };
    const QByteArray file = root() + "/f";
    writeBytes(file, "12345");
    const ItemIdentity seen = identityOf(file);
    ASSERT_TRUE(QDir().mkdir(dir_.path() + "/dest"));
    Error error;

    // Rewritten with another size: neither removed nor moved.
    writeBytes(file, "123456");
    // A change of size since the identity was taken makes the operation refuse, with this message.
    EXPECT_FALSE(fm.removeItem(file, seen, &error));
    EXPECT_EQ(error.localizedDescription(), "The file has changed since the scan.");
    EXPECT_FALSE(fm.moveItem(file, root() + "/dest/f", seen, &error));
    // The same refusal must also happen on the copy way.
    forceCopy();
    EXPECT_FALSE(fm.moveItem(file, root() + "/dest/f", seen, &error));
    FileManager::clearFaults();
    EXPECT_EQ(readBytes(file), "123456");
    EXPECT_TRUE(entries(dir_.path() + "/dest").isEmpty());
    // isItem has three outcomes: false for a different item, nullopt when nothing is at the path.
    EXPECT_EQ(fm.isItem(file, seen), std::optional<bool>(false));
    EXPECT_EQ(fm.isItem(root() + "/none", seen), std::nullopt);

    // Replaced by another file of the same size and time.
    const ItemIdentity now = identityOf(file);
    writeBytes(root() + "/g", "123456");
    // The new file gets the same size and the same modification time, split into seconds and
    // nanoseconds. The refusal must therefore rest on something else the identity holds.
    const struct timespec times[2] = {{1000, 0}, {now.modificationTimeNs / 1000000000, now.modificationTimeNs % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root() + "/g").constData(), times, 0), 0);
    ASSERT_EQ(::rename((root() + "/g").constData(), file.constData()), 0);
    EXPECT_FALSE(fm.removeItem(file, now, &error));
    EXPECT_EQ(readBytes(file), "123456");

    // Reached through a folder swapped for a link to an equal file.
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/B"));
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/A"));
    writeBytes(root() + "/B/y", "same");
    writeBytes(root() + "/A/y", "same");
    const ItemIdentity chosen = identityOf(root() + "/B/y");
    // B/y now resolves through the link to A/y, an equal file that is not the chosen item, so
    // removal must refuse.
    ASSERT_EQ(::rename((root() + "/B").constData(), (root() + "/B.moved").constData()), 0);
    ASSERT_EQ(::symlink((root() + "/A").constData(), (root() + "/B").constData()), 0);
    EXPECT_FALSE(fm.removeItem(root() + "/B/y", chosen, &error));
    EXPECT_EQ(readBytes(root() + "/A/y"), "same");

    // The very item: removed, moved, also across devices, and a folder
    // whose contents changed is still the folder.
    const QByteArray moved = root() + "/B.moved/y";
    // Through the real folder, B.moved, the chosen item is moved.
    EXPECT_TRUE(fm.moveItem(moved, root() + "/dest/y", chosen, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/app.app/Contents"));
    // The folder's identity is taken before a file is added inside it; the copy-way move must
    // still accept it.
    const ItemIdentity bundle = identityOf(root() + "/app.app");
    writeBytes(root() + "/app.app/Contents/binary", "new");
    forceCopy();
    EXPECT_TRUE(fm.moveItem(root() + "/app.app", root() + "/dest/app.app", bundle, &error));
    FileManager::clearFaults();
    EXPECT_EQ(readBytes(root() + "/dest/app.app/Contents/binary"), "new");
    EXPECT_TRUE(fm.removeItem(root() + "/dest/y", identityOf(root() + "/dest/y"), &error));
    EXPECT_EQ(entries(dir_.path() + "/dest"), QStringList{"app.app"});
    // Nothing is known of an empty identity, so it matches nothing.
    EXPECT_FALSE(fm.removeItem(root() + "/A/y", ItemIdentity(), &error));
    EXPECT_TRUE(fm.fileExists(root() + "/A/y"));
}

TEST_F(FileManagerTest, AtomicWritesAreWholeOrLeaveTheOldFile)
{
    const QByteArray path = root() + "/settings";
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    Error error;
    ASSERT_TRUE(fm.writeFileAtomically(path, "new contents", &error));
    EXPECT_EQ(readBytes(path), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // The replacement file keeps the old file's 0600 permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file keeps its permissions";

    // Out of space at the first write or at the flush: the old file stays.
    for (int failAt : {1, 2}) {
        int calls = 0;
        FileManagerFaults faults;
        faults.fail = [&](FileStep step, const QByteArray&) {
            // failAt 1 fails the first writeData step and failAt 2 the second one. Either way the
            // error is ENOSPC, and the old contents must stay.
            return step == FileStep::writeData && ++calls == failAt ? ENOSPC : 0;
        };
        FileManager::setFaults(faults);
        EXPECT_FALSE(fm.writeFileAtomically(path, "lost", &error));
        EXPECT_EQ(error.code, ENOSPC);
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        EXPECT_EQ(readBytes(path), "new contents");
        EXPECT_EQ(entries(dir_.path()), QStringList{"settings"}) << "no temporary file is left";
    }
    FileManager::clearFaults();

    // A file kept as a link is replaced where it lies; the link stays.
    ASSERT_TRUE(QDir().mkdir(dir_.path() + "/dotfiles"));
    writeBytes(root() + "/dotfiles/real", "one");
    ASSERT_EQ(::symlink((root() + "/dotfiles/real").constData(), (root() + "/linked").constData()), 0);
    // Writing through a link replaces the target's contents and leaves the link in place.
    ASSERT_TRUE(fm.writeFileAtomically(root() + "/linked", "two", &error));
    EXPECT_EQ(readBytes(root() + "/dotfiles/real"), "two");
    ASSERT_EQ(::lstat((root() + "/linked").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A path through a file, which no name beside it can take, fails at
    // once: it does not look for a free temporary name forever.
    EXPECT_FALSE(fm.writeFileAtomically(root() + "/settings/inside", "never", &error));
    // The call fails at once with ENOTDIR, and the file in the way is unchanged.
    EXPECT_EQ(error.code, ENOTDIR);
    EXPECT_EQ(readBytes(path), "new contents");
}

TEST_F(FileManagerTest, FreeSpaceIsReadOrInjected)
{
    // The real query gives a positive size for an existing folder and nullopt for a missing one.
    const auto real = fm.systemFreeSize(root());
    ASSERT_TRUE(real.has_value());
    EXPECT_GT(*real, 0u);
    EXPECT_FALSE(fm.systemFreeSize(root() + "/no/such/folder").has_value());

    FileManagerFaults faults;
    // While the hook is set, every path reports 42 free bytes except one ending in "/full", which
    // reports none.
    faults.freeSize = [](const QByteArray& path) -> std::optional<uint64_t> {
        return path.endsWith("/full") ? std::nullopt : std::optional<uint64_t>(42);
    };
    FileManager::setFaults(faults);
    EXPECT_EQ(fm.systemFreeSize(root()), std::optional<uint64_t>(42));
    EXPECT_FALSE(fm.systemFreeSize(root() + "/full").has_value());
}

TEST_F(FileManagerTest, VolumeIsTheMountHoldingThePath)
{
    // The root is its own volume; a missing path has no volume.
    EXPECT_EQ(fm.volumePath("/"), std::optional<QByteArray>("/"));
    EXPECT_FALSE(fm.volumePath(root() + "/missing").has_value());
    const auto here = fm.volume(root());
    ASSERT_TRUE(here.has_value());
    EXPECT_FALSE(here->name.isEmpty());
    EXPECT_TRUE(root().startsWith(here->mountPoint));
    // The walk's idea of a file's volume and ours of its folder agree.
    writeBytes(root() + "/f", "f");
    // The walk's volumeURL for a file must equal volumePath of its folder.
    EXPECT_EQ(ResourceValues::read(root() + "/f")->volumeURL, fm.volumePath(root()));

    struct stat shm {};
    struct stat proc {};
    // The checks run only when /dev/shm is a mount of its own, on a device other than that of
    // /dev.
    if (::stat("/dev/shm", &shm) == 0 && ::stat("/dev", &proc) == 0 && shm.st_dev != proc.st_dev) {
        EXPECT_EQ(fm.volumePath("/dev/shm"), std::optional<QByteArray>("/dev/shm"));
        // tmpfs has no label: the volume is named by its mount point.
        EXPECT_EQ(fm.volumeName("/dev/shm"), std::optional<QString>("/dev/shm"));
        // A tmpfs volume counts as local.
        EXPECT_TRUE(fm.volume("/dev/shm")->isLocal);
    }
}

}  // namespace
