// The large-file removal where a file has more than one name (a hard link
// outside the scan), lies on a mount that stopped answering, or on a mount
// whose daemon answers from its cache.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"
#include "LargeFilesSupport.h"
#include "Manager/RemoveOperation.h"
#include "RcloneView.h"
#include "StickVolume.h"
#include "TwoNameMount.h"

#ifdef TWINSWEEP_HAVE_FUSE
#include "LostReplyFileSystem.h"
#include "PassThroughFileSystem.h"
#include "StalledRemoval.h"
#endif

namespace {

using G = LargeFilesManager;

// A file's bytes; empty when it cannot be read.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LargeFilesAcrossMountsTest : public LargeFilesTest {
protected:
    void selectAll()
    {
        for (const FileInfoPtr& file : engine().allFiles()[G::allGroup]->infos()) {
            file->setSelected(true);
        }
    }
    void remove(const RemoveType& type)
    {
        const int finished = delegate.count("removeFinished");
        engine().removeDuplicateFiles(type);
        ASSERT_TRUE(engine().waitUntilRemoveIdle(20000));
        ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));
    }
};

// A file with a second link outside the scan frees nothing when it goes: the
// finish window's saving is what the other file freed; both count as removed.
TEST_F(LargeFilesAcrossMountsTest, AFileWithAnotherLinkFreesNothing)
{
    for (const RemoveType& type : {RemoveType::forever_(), RemoveType::trash(),
                                   RemoveType::folder(QFile::encodeName(scratch() + "/dest"))}) {
        QDir().mkpath(scratch() + "/dest");
        const QString linked = sparseFile("big/linked.bin", 50'000'000);
        const QString single = sparseFile("big/single.bin", 30'000'000);
        {
            // Some blocks of its own, for its removal to give back.
            QFile file(single);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(256 * 1024, 's'));
        }
        QDir().mkpath(scratch() + "/outside");
        ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                         QFile::encodeName(scratch() + "/outside/linked.bin").constData()),
                  0);
        scan({scratch() + "/big"});
        ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 2);
        selectAll();
        const uint64_t freed = type.kind() == RemoveType::Kind::folder ? 0 : allocatedBytes(QFile::encodeName(single));
        ASSERT_TRUE(type.kind() == RemoveType::Kind::folder || freed >= 256 * 1024);

        remove(type);

        EXPECT_EQ(engine().removesucceedCount(), 2);
        EXPECT_EQ(engine().removesucceedSize(), freed);
        EXPECT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 0);
        EXPECT_TRUE(QFile::exists(scratch() + "/outside/linked.bin"));
        QDir(scratch() + "/outside").removeRecursively();
        QDir(scratch() + "/big").removeRecursively();
    }
}

// The chosen file lies on a mount that stopped answering, so its move to the
// Trash waits on a read. A stop ends the removal at once all the same; when
// the mount answers, the late outcome changes none of the figures shown.
TEST_F(LargeFilesAcrossMountsTest, AStopEndsTheRemovalWhileAFileWaitsOnAStalledMount)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    StalledRemoval stalled(scratch() + "/mount", {{"huge.bin", QByteArray(10'000'001, 'h')}}, "huge.bin");
    StalledFileSystem& mount = stalled.mount();
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    scan({mount.path()});
    ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
    selectAll();

    ASSERT_NO_FATAL_FAILURE(stalled.stopWhileInHand([&] { engine().removeDuplicateFiles(RemoveType::trash()); },
                                                    [&] { engine().stopRemove(); },
                                                    [&] { return delegate.count("removeFinished") == 1; }));
    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_EQ(engine().removesucceedSize(), 0u);
    const QStringList calls = delegate.calls();

    ASSERT_NO_FATAL_FAILURE(stalled.answerLate());
    ASSERT_TRUE(engine().waitUntilRemoveIdle(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.calls(), calls);
    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
    EXPECT_TRUE(QFile::exists(mount.path() + "/huge.bin"));
#endif
}

// The file lies on a network-like mount whose daemon removes it once the
// copy arrived in the Trash or the folder, and loses its answer: the copy
// stays where it arrived, and the file counts as removed.
TEST_F(LargeFilesAcrossMountsTest, ARemovalWhoseAnswerWasLostLeavesTheFileWhereItWent)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    for (const RemoveType& type : {RemoveType::trash(), RemoveType::folder(QFile::encodeName(dest))}) {
        const QString server = scratch() + "/server";
        QDir().mkpath(server);
        QFile big(server + "/huge.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(10'000'001));
        big.close();
        LostReplyFileSystem mount(server, scratch() + "/mount");
        if (!mount.mounted()) {
            GTEST_SKIP() << "no FUSE file system could be mounted here";
        }
        mount.loseReplyTo(LostReplyFileSystem::Lost::unlink);
        scan({scratch() + "/mount"});
        ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
        selectAll();

        remove(type);

        EXPECT_FALSE(QFile::exists(server + "/huge.bin"));
        const QString arrived = (type.kind() == RemoveType::Kind::trash ? QFile::decodeName(Trash::filesFolder()) : dest) +
                                "/huge.bin";
        EXPECT_EQ(QFileInfo(arrived).size(), 10'000'001);
        EXPECT_EQ(engine().removesucceedCount(), 1);
    }
#endif
}

// rclone's full cache keeps the bytes read through it and answers with them
// while a file's size and time stay, also once the file it shows (a folder
// of this machine) was rewritten. A file so rewritten, which the mount
// shows otherwise than it lies (as it shows one whose writes through it the
// daemon holds still), stays: neither its cached bytes nor its current ones
// go to the Trash or a folder in its place.
class LargeFilesCachingMountTest : public LargeFilesAcrossMountsTest,
                                   public ::testing::WithParamInterface<RemoveType::Kind> {};

TEST_P(LargeFilesCachingMountTest, AFileRewrittenBehindTheCacheStays)
{
    QByteArray old(10'000'000, 'o');
    for (int i = 0; i < old.size(); i += 4096) {
        old[i] = char('a' + (i / 4096) % 26);  // no run of one byte, whose pages a disk could share
    }
    TwoNameMount mount(TwoNameMount::Kind::rcloneSftpCaching, scratch(), {{"big.bin", old}}, true);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why().toStdString();
    }
    // Read through the mount, as a preview or an earlier copy would: the
    // cache then holds every byte.
    ASSERT_EQ(bytesOf(mount.kept("big.bin")), old);
    scan({QFileInfo(mount.kept("big.bin")).path()});
    ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
    selectAll();
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/big.bin"), "NEW BYTES"));
    const QByteArray current = bytesOf(mount.files() + "/big.bin");
    ASSERT_NE(current, old);
    // What the mount answers: still the bytes read before.
    ASSERT_EQ(bytesOf(mount.kept("big.bin")), old);

    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    const bool toTrash = GetParam() == RemoveType::Kind::trash;
    remove(toTrash ? RemoveType::trash() : RemoveType::folder(QFile::encodeName(dest)));

    const QString arrived = (toTrash ? QFile::decodeName(Trash::filesFolder()) : dest) + "/big.bin";
    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_TRUE(bytesOf(mount.files() + "/big.bin") == current);
    EXPECT_FALSE(QFile::exists(arrived)) << "the copy holds the bytes the cache kept";
    const FileInfoPtr file = engine().allFiles()[G::allGroup]->infos().value(0);
    ASSERT_TRUE(file && file->removeError());
    EXPECT_EQ(file->removeError()->localizedDescription().toStdString(),
              "The file has changes its mount has not written yet.");
}

// The file was rewritten at its place with another time, which the mount's
// listing does not show yet: what the mount shows is no longer that file,
// and it stays, with its current bytes, as a changed file does elsewhere.
TEST_P(LargeFilesCachingMountTest, AFileTheMountShowsAsItWasStays)
{
    const QByteArray old(10'000'000, 'o');
    TwoNameMount mount(TwoNameMount::Kind::rcloneSftpCaching, scratch(), {{"big.bin", old}}, true);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why().toStdString();
    }
    ASSERT_EQ(bytesOf(mount.kept("big.bin")), old);
    scan({QFileInfo(mount.kept("big.bin")).path()});
    ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
    selectAll();
    const QByteArray server = QFile::encodeName(mount.files() + "/big.bin");
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(server, "NEW BYTES"));
    struct stat st {};
    ASSERT_EQ(::stat(server.constData(), &st), 0);
    const struct timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, server.constData(), later, 0), 0);
    const QByteArray current = bytesOf(mount.files() + "/big.bin");
    struct stat shown {};
    ASSERT_EQ(::stat(QFile::encodeName(mount.kept("big.bin")).constData(), &shown), 0);
    if (shown.st_mtim.tv_sec != st.st_mtim.tv_sec) {
        GTEST_SKIP() << "the mount showed the new time at once";
    }

    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    const bool toTrash = GetParam() == RemoveType::Kind::trash;
    remove(toTrash ? RemoveType::trash() : RemoveType::folder(QFile::encodeName(dest)));

    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_TRUE(bytesOf(mount.files() + "/big.bin") == current);
    EXPECT_FALSE(QFile::exists((toTrash ? QFile::decodeName(Trash::filesFolder()) : dest) + "/big.bin"));
    const FileInfoPtr file = engine().allFiles()[G::allGroup]->infos().value(0);
    ASSERT_TRUE(file && file->removeError());
    EXPECT_EQ(file->removeError()->localizedDescription().toStdString(), "The file has changed since the scan.");
}

// A large file on an exFAT or FAT stick whose driver numbered its files
// anew since the scan (its caches dropped, the stick mounted again): that
// is no change of the file, which goes, deleted or moved to the Trash.
class LargeFilesStickTest : public LargeFilesAcrossMountsTest,
                            public ::testing::WithParamInterface<std::tuple<StickVolume::Kind, Renumbering>> {};

TEST_P(LargeFilesStickTest, AFileTheDiskNumberedAnewGoes)
{
    const auto [kind, renumbering] = GetParam();
    StickVolume stick(kind);
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QString path = stick.path() + "/big.bin";
    const QByteArray body(10'100'000, 'b');
    for (const RemoveType& type : {RemoveType::forever_(), RemoveType::trash()}) {
        SCOPED_TRACE(type.kind() == RemoveType::Kind::trash ? "trash" : "forever");
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(path), body));
        scan({stick.path()});
        ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
        selectAll();
        QString why;
        if (!renumber(stick, renumbering, &why)) {
            GTEST_SKIP() << why.toStdString();
        }
        // A file still open (its icon read on the engine's queue) keeps
        // its number until it is closed and the caches are dropped again.
        const ino_t scanned = engine().allFiles()[G::allGroup]->infos().value(0)->identity().inode;
        const auto renumbered = [&] {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_ino != scanned;
        };
        ASSERT_TRUE(renumbered() || (renumbering == Renumbering::cachesDropped &&
                                     waitUntil([&] { return dropCachedInodes(nullptr) && renumbered(); })));

        remove(type);

        EXPECT_EQ(engine().removesucceedCount(), 1);
        EXPECT_FALSE(QFile::exists(path));
        const FileInfoPtr file = engine().allFiles()[G::allGroup]->infos().value(0);
        EXPECT_FALSE(file && file->removeError()) << file->removeError()->localizedDescription().toStdString();
    }
    EXPECT_EQ(bytesOf(QFile::decodeName(Trash::filesFolder()) + "/big.bin"), body);
}

INSTANTIATE_TEST_SUITE_P(EachStick, LargeFilesStickTest,
                         ::testing::Combine(::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                                            ::testing::Values(Renumbering::cachesDropped, Renumbering::mountedAgain)),
                         [](const auto& info) {
                             return std::string(StickVolume::name(std::get<0>(info.param))) +
                                    renumberingName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(TrashAndFolder, LargeFilesCachingMountTest,
                         ::testing::Values(RemoveType::Kind::trash, RemoveType::Kind::folder),
                         [](const auto& info) {
                             return std::string(info.param == RemoveType::Kind::trash ? "Trash" : "Folder");
                         });

// 10 MB with no run of one byte, whose pages a disk could share.
QByteArray largeBytes()
{
    QByteArray bytes(10'000'000, 'o');
    for (int i = 0; i < bytes.size(); i += 4096) {
        bytes[i] = char('a' + (i / 4096) % 26);
    }
    return bytes;
}

// Mounts of this machine of D/photos at D/view, made the ways a user makes
// them.
class LargeFilesLocalMountTest : public LargeFilesAcrossMountsTest {
protected:
    // big.bin and other.bin in D/photos, read once through `view` (the cache
    // then holds every byte), scanned and chosen; big.bin is then rewritten
    // behind the cache with its times put back. Gives its bytes now.
    QByteArray chooseARewrittenFile(const RcloneView& view)
    {
        const QByteArray old = largeBytes();
        for (const char* name : {"/big.bin", "/other.bin"}) {
            EXPECT_EQ(bytesOf(view.path() + name), old);
        }
        scan({view.path()});
        EXPECT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 2);
        selectAll();
        EXPECT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(scratch() + "/D/photos/big.bin"), "NEW BYTES"));
        const QByteArray current = bytesOf(scratch() + "/D/photos/big.bin");
        EXPECT_NE(current, old);
        EXPECT_EQ(bytesOf(view.path() + "/big.bin"), old) << "the mount answers from its cache";
        return current;
    }
    void writeFiles()
    {
        for (const char* name : {"/big.bin", "/other.bin"}) {
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(scratch() + "/D/photos" + name), largeBytes()));
        }
    }
    QString writeConfig(const QByteArray& text)
    {
        const QString config = scratch() + "/elsewhere.conf";
        EXPECT_TRUE(writeFileBytes(QFile::encodeName(config), text));
        return config;
    }
    static QString trashed(const char* name) { return QFile::decodeName(Trash::filesFolder()) + '/' + name; }
    // The reason the file `name` stayed.
    std::string reason(const char* name)
    {
        for (const FileInfoPtr& file : engine().allFiles()[G::allGroup]->infos()) {
            if (file->path().endsWith(name)) {
                return file->removeError() ? file->removeError()->localizedDescription().toStdString() : "none";
            }
        }
        return "gone";
    }
};

// However the mount was made (a local remote whose path is the folder its
// daemon started in, so that the command line names none; a configuration
// named only in the daemon's environment; an option between the remote and
// the mount point), it is known for a mount of this machine: the untouched
// file goes, read where it lies, and the one rewritten behind the cache,
// which the mount shows otherwise than it lies, stays.
TEST_F(LargeFilesLocalMountTest, AFileOnAMountHoweverItWasMadeGoesWithTheBytesItHolds)
{
    const QString d = scratch() + "/D";
    writeFiles();
    const QString config = writeConfig("[srv]\ntype = local\n");
    const QStringList cache{"--vfs-cache-mode", "full", "--cache-dir", scratch() + "/cache"};
    struct Form {
        const char* what;
        QString folder;  // where the daemon starts
        QStringList words;
        QStringList environment;
    };
    const Form forms[] = {
        {"started in the folder", d + "/photos", QStringList{"--config", config, "srv:"} + cache + QStringList{"../view1"}, {}},
        {"configured in its environment", d, QStringList{"srv:photos"} + cache + QStringList{"view2"}, {"RCLONE_CONFIG=" + config}},
        {"an option between", d, QStringList{"--config", config, "srv:photos"} + cache + QStringList{"view3"}, {}},
    };
    int made = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        RcloneView view(d + "/view" + QString::number(++made), form.folder, form.words, form.environment);
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        const QByteArray current = chooseARewrittenFile(view);
        ASSERT_FALSE(HasFailure());

        remove(RemoveType::trash());

        EXPECT_EQ(engine().removesucceedCount(), 1);
        EXPECT_TRUE(bytesOf(trashed("other.bin")) == largeBytes());
        EXPECT_FALSE(QFile::exists(d + "/photos/other.bin"));
        EXPECT_FALSE(QFile::exists(trashed("big.bin"))) << "the copy holds the bytes the cache kept";
        EXPECT_TRUE(bytesOf(d + "/photos/big.bin") == current);
        EXPECT_EQ(reason("/big.bin"), "The file has changes its mount has not written yet.");
        QFile::remove(trashed("other.bin"));
        QFile::remove(QFile::decodeName(Trash::infoFolder()) + "/other.bin.trashinfo");
        writeFiles();
    }
}

// A mount of this machine whose folder cannot be told (its configuration is
// gone since) and that answers from a cache of its own: nothing can read
// the file past that cache, so it stays, and says why.
TEST_F(LargeFilesLocalMountTest, AFileOnAMountThatCannotBeResolvedAndCachesStays)
{
    const QString d = scratch() + "/D";
    writeFiles();
    const QString config = writeConfig("[mine]\ntype = local\n");
    RcloneView view(d + "/view", d,
                    {"--config", config, "mine:photos", "--vfs-cache-mode", "full", "--cache-dir", scratch() + "/cache", "view"});
    if (!view.mounted()) {
        GTEST_SKIP() << view.why().toStdString();
    }
    ASSERT_TRUE(QFile::remove(config));
    const QByteArray current = chooseARewrittenFile(view);
    ASSERT_FALSE(HasFailure());

    remove(RemoveType::trash());

    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_TRUE(bytesOf(d + "/photos/big.bin") == current);
    EXPECT_FALSE(QFile::exists(trashed("big.bin")));
    EXPECT_EQ(reason("/big.bin"), "The file cannot be read past its mount\u2019s cache.");
    EXPECT_EQ(reason("/other.bin"), "The file cannot be read past its mount\u2019s cache.");
}

// An rclone mount of this machine with --no-modtime shows times of its own,
// not the local file's: a file moved off it goes all the same.
TEST_F(LargeFilesLocalMountTest, AFileOnAMountThatShowsTimesOfItsOwnGoes)
{
    const QString d = scratch() + "/D";
    const QString dest = scratch() + "/dest";
    ASSERT_TRUE(QDir().mkpath(dest));
    for (const RemoveType& type : {RemoveType::trash(), RemoveType::folder(QFile::encodeName(dest))}) {
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(d + "/photos/big.bin"), largeBytes()));
        const QString name = type.kind() == RemoveType::Kind::trash ? "trash-view" : "folder-view";
        RcloneView view(d + '/' + name, d, {"--config", "/dev/null", "photos", "--no-modtime", name});
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        scan({view.path()});
        ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
        selectAll();

        remove(type);

        EXPECT_EQ(engine().removesucceedCount(), 1);
        const QString arrived = (type.kind() == RemoveType::Kind::trash ? QFile::decodeName(Trash::filesFolder()) : dest) +
                                "/big.bin";
        EXPECT_TRUE(bytesOf(arrived) == largeBytes());
        EXPECT_FALSE(QFile::exists(d + "/photos/big.bin"));
    }
}

// A file rewritten through an rclone mount of this machine that holds
// writes in its cache (same size, its time put back) holds its new bytes
// only there until the daemon writes them: the local file still holds the
// old ones. Moved, it would arrive with those, and the new ones be lost:
// it stays, and says why.
TEST_F(LargeFilesLocalMountTest, AFileWhoseMountHasNotWrittenItsChangesStays)
{
    const QString d = scratch() + "/D";
    const QByteArray old = largeBytes();
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(d + "/photos/big.bin"), old));
    RcloneView view(d + "/view", d,
                    {"--config", "/dev/null", "photos", "--vfs-cache-mode", "writes", "--vfs-write-back", "1h",
                     "--cache-dir", scratch() + "/cache", "view"});
    if (!view.mounted()) {
        GTEST_SKIP() << view.why().toStdString();
    }
    scan({view.path()});
    ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 1);
    selectAll();
    ASSERT_TRUE(view.rewriteKeepingTimes("big.bin", "NEW BYTES"));
    const QByteArray rewritten = bytesOf(view.path() + "/big.bin");
    ASSERT_TRUE(rewritten.startsWith("NEW BYTES"));
    ASSERT_TRUE(bytesOf(d + "/photos/big.bin") == old) << "the daemon wrote the change at once";

    remove(RemoveType::trash());

    EXPECT_EQ(engine().removesucceedCount(), 0);
    EXPECT_TRUE(bytesOf(view.path() + "/big.bin") == rewritten);
    EXPECT_FALSE(QFile::exists(trashed("big.bin")));
    EXPECT_EQ(reason("/big.bin"), "The file has changes its mount has not written yet.");
}

// A mount of this machine whose folder cannot be told (an sshfs login as a
// user this machine does not know), whose kernel keeps the pages read: the
// file moved off it is read through it, and what the copy read must be what
// a fresh read past those pages reads. big.bin, rewritten behind the mount
// with its size and time kept, reads as before through the pages: it stays,
// with its bytes; other.bin, untouched, goes.
TEST_F(LargeFilesLocalMountTest, AFileOnAMountThatCannotBeResolvedIsReadPastTheKernelsCache)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QString d = scratch() + "/D";
    writeFiles();
    PassThroughFileSystem mount(d + "/photos", d + "/view", PassThroughFileSystem::KeepingPages(),
                                {"fsname=nobody-here-" + QString::number(::getpid()) + "@127.0.0.1:photos",
                                 "subtype=sshfs"});
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    for (const char* name : {"/big.bin", "/other.bin"}) {
        ASSERT_EQ(bytesOf(d + "/view" + name), largeBytes());
    }
    scan({d + "/view"});
    ASSERT_EQ(engine().allFiles()[G::allGroup]->fileCount(), 2);
    selectAll();
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(d + "/photos/big.bin"), "NEW BYTES"));
    const QByteArray current = bytesOf(d + "/photos/big.bin");
    if (bytesOf(d + "/view/big.bin") != largeBytes()) {
        GTEST_SKIP() << "the kernel kept no pages of the file";
    }

    remove(RemoveType::trash());

    EXPECT_EQ(engine().removesucceedCount(), 1) << reason("/other.bin");
    EXPECT_TRUE(bytesOf(trashed("other.bin")) == largeBytes());
    EXPECT_FALSE(QFile::exists(trashed("big.bin"))) << "the copy holds the bytes the kernel kept";
    EXPECT_TRUE(bytesOf(d + "/photos/big.bin") == current);
    EXPECT_EQ(reason("/big.bin"), "The file has changed since the scan.");
#endif
}

}  // namespace
