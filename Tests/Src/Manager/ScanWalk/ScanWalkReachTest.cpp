// What the three scans' walks reach, and what they tell of what they could
// not: folders an ordinary user may not open, folders that change while the
// walk goes, and trees nested deeper than a path the system takes whole.

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "DeepTree.h"
#include "Foundation/FolderLoop.h"
#include "ImageSet.h"
#include "Foundation/Trash.h"
#include "Manager/LargeFilesManager.h"
#include "Manager/ScanImagesManager.h"
#include "ScanFixture.h"

#ifdef TWINSWEEP_HAVE_FUSE
#include "PassThroughFileSystem.h"
#endif

namespace {

using Reason = LeftOutFolder::Reason;

// The whole process acts as an ordinary user while this lives (the
// effective user of every thread changes), as when a user runs the program:
// the tests run as root, whom no permission stops.
class AsOrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;
    AsOrdinaryUser() : wasRoot_(::geteuid() == 0) { ok_ = !wasRoot_ || ::seteuid(kNobody) == 0; }
    ~AsOrdinaryUser() { suspend(); }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool ok() const { return ok_; }
    // Root again for what the test itself changes meanwhile.
    void suspend()
    {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    void resume()
    {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(kNobody), 0);
        }
    }

private:
    bool wasRoot_;
    bool ok_ = false;
};

class ScanWalkReachTest : public ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        // The temporary home is the test's own: an ordinary user may look in.
        ASSERT_EQ(::chmod(QFile::encodeName(home()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(scratch()));
        ScanImagesManager::shared().setThumbnailsEnabledForTesting(false);
    }
    void TearDown() override
    {
        ScanImagesManager::shared().setThumbnailsEnabledForTesting(true);
        ScanFixture::TearDown();
    }

    // Two copies of a text, a large film and two copies of a picture in
    // the open folder `at`.
    static void writeEachKind(int at)
    {
        ASSERT_TRUE(deeptree::writeAt(at, "one.txt", "the same words"));
        ASSERT_TRUE(deeptree::writeAt(at, "two.txt", "the same words"));
        const int big = ::openat(at, "film.mov", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(big, 0);
        ASSERT_EQ(::ftruncate(big, 20'000'000), 0);
        ::close(big);
        const QString picture = QDir::tempPath() + "/picture-" + QString::number(::getpid()) + ".png";
        ASSERT_TRUE(imageset::write(picture.toStdString(), imageset::makeBase(imageset::Kind::photo, 7, {240, 180})));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.remove();
        ASSERT_TRUE(deeptree::writeAt(at, "p1.png", bytes));
        ASSERT_TRUE(deeptree::writeAt(at, "p2.png", bytes));
    }
    // Runs each scan of `root`: every one finds the things of writeEachKind
    // in `folder` alone, and names `leftOut` as left out. (Paths are
    // compared as text, which a failure shows readably.)
    void expectEachScanFindsOnly(const QByteArray& root, const QByteArray& folder, const LeftOutFolder& leftOut)
    {
        using Paths = std::vector<std::string>;
        const auto named = [&](const QList<LeftOutFolder>& folders) {
            Paths out;
            for (const LeftOutFolder& f : folders) {
                out.push_back(f.path.toStdString() + (f == leftOut ? "" : " (another reason)"));
            }
            return out;
        };
        const std::string in = folder.toStdString();
        scan(QByteArrayList{root});
        std::vector<Paths> groups;
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            Paths paths;
            for (const FileInfoPtr& file : group->infos()) {
                paths.push_back(file->path().toStdString());
            }
            groups.push_back(paths);
        }
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, std::vector<Paths>({{in + "/one.txt", in + "/two.txt"}, {in + "/p1.png", in + "/p2.png"}}));
        EXPECT_EQ(named(engine().leftOutFolders()), Paths{leftOut.path.toStdString()});

        LargeFilesManager& large = LargeFilesManager::default_();
        large.setFolderList({root});
        large.scanLargeFile();
        Paths films;
        for (const FileInfoPtr& file : large.allFiles()[0]->infos()) {
            films.push_back(file->path().toStdString());
        }
        EXPECT_EQ(films, Paths{in + "/film.mov"});
        EXPECT_EQ(named(large.leftOutFolders()), Paths{leftOut.path.toStdString()});

        ScanImagesManager& images = ScanImagesManager::shared();
        images.findDuplicateImages({root});
        std::vector<Paths> pictures;
        for (const auto& group : images.dupImages()) {
            Paths paths;
            for (const auto& item : group->dupImageItems()) {
                paths.push_back(QFile::encodeName(item->imagePath()).toStdString());
            }
            std::sort(paths.begin(), paths.end());
            pictures.push_back(paths);
        }
        EXPECT_EQ(pictures, (std::vector<Paths>{{in + "/p1.png", in + "/p2.png"}}));
        EXPECT_EQ(named(images.leftOutFolders()), Paths{leftOut.path.toStdString()});
    }

    static QList<LeftOutFolder> walkLeftOut(const QByteArray& root,
                                            const std::function<void(const ScanManager::WalkItem&)>& found)
    {
        QList<LeftOutFolder> leftOut;
        ScanManager::WalkRules rules;
        rules.stop = [] { return false; };
        rules.leftOut = [&](const LeftOutFolder& folder) { leftOut.append(folder); };
        engine().setScanSetupObj(std::make_shared<PerferenceInfo>());
        engine().walk({root}, rules, found);
        return leftOut;
    }
};

}  // namespace

TEST_F(ScanWalkReachTest, EachScanNamesTheFoldersAnOrdinaryUserMayNotOpen)
{
    writeFile("top/a.txt", "the same words");
    writeFile("top/b.txt", "the same words");
    writeFile("top/locked/c.txt", "the same words");
    writeFile("top/.hidden-locked/d.txt", "the same words");
    const QByteArray top = bytesOf("top");
    // Another user's folder that lets nobody in, as a lost+found or a
    // container's volume; a hidden one is never entered anyway.
    ASSERT_EQ(::chmod(bytesOf("top/locked").constData(), 0), 0);
    ASSERT_EQ(::chmod(bytesOf("top/.hidden-locked").constData(), 0), 0);
    const QList<LeftOutFolder> expected{{bytesOf("top/locked"), Reason::unreadable, EACCES}};

    AsOrdinaryUser user;
    ASSERT_TRUE(user.ok());
    engine().setScanSetupObj(std::make_shared<PerferenceInfo>());
    const ScanManager::SizeMap sizes = engine().filterSameSize({top});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.begin()->second.size(), 2u);
    EXPECT_EQ(engine().leftOutFolders(), expected);

    LargeFilesManager& large = LargeFilesManager::default_();
    large.setFolderList({top});
    large.scanLargeFile();
    EXPECT_EQ(large.leftOutFolders(), expected);

    // The image search enters hidden folders unless told not to: with no
    // settings file. The default settings the scans above wrote tell it not
    // to, to whoever may read them.
    user.suspend();
    QFile::remove(PerferenceInfo::settingsPath());
    ASSERT_FALSE(QFile::exists(PerferenceInfo::settingsPath()));
    user.resume();
    ScanImagesManager& images = ScanImagesManager::shared();
    images.findDuplicateImages({top});
    QList<LeftOutFolder> imagesLeftOut = images.leftOutFolders();
    std::sort(imagesLeftOut.begin(), imagesLeftOut.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(imagesLeftOut, QList<LeftOutFolder>({{bytesOf("top/.hidden-locked"), Reason::unreadable, EACCES},
                                                   expected[0]}));
}

TEST_F(ScanWalkReachTest, FoldersMadeUnreadableOrDeletedWhileTheWalkGoesAreNamedSo)
{
    writeFile("top/first.txt", "words");
    writeFile("top/shut/a.txt", "words");
    writeFile("top/gone/b.txt", "words");
    writeFile("top/swapped/c.txt", "words");
    ASSERT_TRUE(QDir().mkpath(scratch() + "/elsewhere"));
    AsOrdinaryUser user;
    ASSERT_TRUE(user.ok());
    bool changed = false;
    // The top folder is listed, its sub-folders are not opened yet.
    const QList<LeftOutFolder> leftOut = walkLeftOut(bytesOf("top"), [&](const ScanManager::WalkItem& item) {
        if (changed || item.path() != bytesOf("top/first.txt")) {
            return;
        }
        changed = true;
        user.suspend();
        EXPECT_EQ(::chmod(bytesOf("top/shut").constData(), 0), 0);
        EXPECT_TRUE(QDir(scratch() + "/top/gone").removeRecursively());
        EXPECT_EQ(::rename(bytesOf("top/swapped").constData(), bytesOf("moved").constData()), 0);
        EXPECT_EQ(::rename(bytesOf("elsewhere").constData(), bytesOf("top/swapped").constData()), 0);
        user.resume();
    });
    ASSERT_TRUE(changed);
    QList<LeftOutFolder> sorted = leftOut;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(sorted, QList<LeftOutFolder>({{bytesOf("top/gone"), Reason::vanished, ENOENT},
                                            {bytesOf("top/shut"), Reason::unreadable, EACCES},
                                            {bytesOf("top/swapped"), Reason::vanished, -1}}));
}

TEST_F(ScanWalkReachTest, FilesBelowPathsTooLongToOpenWholeAreFoundByEachScan)
{
    QByteArray bottomPath;
    const int bottom = deeptree::make(QFile::encodeName(scratch()), 300, bottomPath);
    ASSERT_GE(bottom, 0);
    ASSERT_GT(bottomPath.size(), 6300);
    ASSERT_EQ(::access(bottomPath.constData(), F_OK), -1);
    ASSERT_EQ(errno, ENAMETOOLONG);
    ASSERT_TRUE(deeptree::writeAt(bottom, "one.txt", "deep words"));
    ASSERT_TRUE(deeptree::writeAt(bottom, "two.txt", "deep words"));
    const int big = ::openat(bottom, "film.mov", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(::ftruncate(big, 20'000'000), 0);
    ::close(big);
    const cv::Mat picture = imageset::makeBase(imageset::Kind::photo, 7, {240, 180});
    for (const char* name : {"p1.png", "p2.png"}) {
        ASSERT_TRUE(imageset::write((scratch() + "/" + name).toStdString(), picture));
        ASSERT_EQ(::renameat(AT_FDCWD, bytesOf(name).constData(), bottom, name), 0);
    }
    ::close(bottom);
    const QByteArray root = bytesOf("nested-folder-100000");

    // Removed as any tree is, by name in its folder.
    const std::shared_ptr<void> removeTree(nullptr,
                                           [root](void*) { EXPECT_TRUE(deeptree::removeAt(AT_FDCWD, root.constData())); });

    scan(QByteArrayList{root});
    std::vector<QByteArrayList> groups;
    for (const DuplicateFilesPtr& group : engine().totalFiles()) {
        QByteArrayList paths;
        for (const FileInfoPtr& file : group->infos()) {
            paths << file->path();
        }
        groups.push_back(paths);
    }
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, std::vector<QByteArrayList>({{bottomPath + "/one.txt", bottomPath + "/two.txt"},
                                                   {bottomPath + "/p1.png", bottomPath + "/p2.png"}}));
    EXPECT_TRUE(engine().leftOutFolders().isEmpty());

    LargeFilesManager& large = LargeFilesManager::default_();
    large.setFolderList({root});
    large.scanLargeFile();
    ASSERT_EQ(large.allFiles()[0]->fileCount(), 1);
    EXPECT_EQ(large.allFiles()[0]->infos()[0]->path(), bottomPath + "/film.mov");
    EXPECT_EQ(large.allFiles()[0]->totalSize(), 20'000'000u);

    ScanImagesManager& images = ScanImagesManager::shared();
    images.findDuplicateImages({root});
    const auto found = images.dupImages();
    ASSERT_EQ(found.size(), 1);
    const auto items = found[0]->dupImageItems();
    ASSERT_EQ(items.size(), 2);
    for (const auto& item : items) {
        EXPECT_TRUE(QFile::encodeName(item->imagePath()).startsWith(bottomPath + "/p"));
        EXPECT_GT(item->imageSize(), 0);
    }
    EXPECT_TRUE(images.leftOutFolders().isEmpty());
}

TEST_F(ScanWalkReachTest, EachRemovalReachesAFileNestedTooDeepForItsPath)
{
    const QString chosen = home() + "/chosen-folder";
    ASSERT_TRUE(QDir().mkpath(chosen));
    for (const RemoveType& mode : {RemoveType::trash(), RemoveType::forever_(), RemoveType::folder(QFile::encodeName(chosen))}) {
        QByteArray bottomPath;
        const int bottom = deeptree::make(QFile::encodeName(scratch()), 300, bottomPath);
        ASSERT_GE(bottom, 0);
        ASSERT_TRUE(deeptree::writeAt(bottom, "kept.txt", "deep words"));
        ASSERT_TRUE(deeptree::writeAt(bottom, "removed.txt", "deep words"));
        const QByteArray root = bytesOf("nested-folder-100000");
        const std::shared_ptr<void> removeTree(nullptr, [root, bottom](void*) {
            ::close(bottom);
            EXPECT_TRUE(deeptree::removeAt(AT_FDCWD, root.constData()));
        });
        delegate.events.clear();
        scan(QByteArrayList{root});
        ASSERT_EQ(engine().totalFiles().size(), 1);
        const DuplicateFilesPtr group = engine().totalFiles()[0];
        group->setSelectState(ControlState::on);
        for (const FileInfoPtr& file : group->infos()) {
            file->setSelected(file->path().endsWith("/removed.txt"));
        }
        engine().removeDuplicateFiles(mode);
        ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") == 1; }, std::chrono::seconds(30)));
        engine().removeQueue().waitUntilAllOperationsAreFinished();

        struct stat st {};
        EXPECT_EQ(::fstatat(bottom, "removed.txt", &st, AT_SYMLINK_NOFOLLOW), -1);
        EXPECT_EQ(::fstatat(bottom, "kept.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
        EXPECT_EQ(engine().succeedRemoveCount(), 1);
        if (mode.kind() == RemoveType::Kind::trash) {
            QFile arrived(QFile::decodeName(Trash::filesFolder()) + "/removed.txt");
            ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
            EXPECT_EQ(arrived.readAll(), QByteArray("deep words"));
            arrived.remove();
            // The information file keeps the whole original path.
            QFile info(QFile::decodeName(Trash::infoFolder()) + "/removed.txt.trashinfo");
            ASSERT_TRUE(info.open(QIODevice::ReadOnly));
            const QByteArray text = info.readAll();
            const qsizetype at = text.indexOf("Path=");
            ASSERT_GE(at, 0);
            const QByteArray encoded = text.mid(at + 5, text.indexOf('\n', at) - at - 5);
            EXPECT_EQ(QByteArray::fromPercentEncoding(encoded), bottomPath + "/removed.txt");
            info.remove();
        } else if (mode.kind() == RemoveType::Kind::folder) {
            QFile arrived(chosen + "/removed.txt");
            ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
            EXPECT_EQ(arrived.readAll(), QByteArray("deep words"));
            arrived.remove();
        }
    }
}

// A damaged stick whose folder "a", or "sub/back", leads back to its top,
// shown under fresh inode numbers at every level as exfat-fuse shows such a
// disk: each scan meets the stick's files once, and names the folder that
// loops, where the walk would otherwise go on for ever, meeting the same
// files again.
TEST_F(ScanWalkReachTest, EachScanStopsAtAFolderThatLeadsBackAndNamesIt)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    ASSERT_TRUE(QDir().mkpath(scratch() + "/disk/sub"));
    const int disk = ::open(bytesOf("disk").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(disk, 0);
    writeEachKind(disk);
    ::close(disk);
    ASSERT_FALSE(HasFatalFailure());
    writeFile("disk/sub/other.txt", "other words");
    for (const QByteArray loop : {"a", "sub/back"}) {
        SCOPED_TRACE(loop.toStdString());
        delegate.events.clear();  // a scan waits for its own end
        PassThroughFileSystem stick(scratch() + "/disk", scratch() + "/stick", false, QString::fromUtf8(loop));
        if (!stick.mounted()) {
            GTEST_SKIP() << "no FUSE file system could be mounted here";
        }
        const QByteArray top = bytesOf("stick");
        const QByteArray twice = top + '/' + loop + '/' + loop;
        struct stat level[3] = {};
        ASSERT_EQ(::stat(top.constData(), &level[0]), 0);
        ASSERT_EQ(::stat((top + '/' + loop).constData(), &level[1]), 0);
        ASSERT_EQ(::stat((twice + '/' + loop).constData(), &level[2]), 0);
        ASSERT_NE(level[0].st_ino, level[1].st_ino);
        ASSERT_NE(level[1].st_ino, level[2].st_ino);

        expectEachScanFindsOnly(top, top, {top + '/' + loop, Reason::seemsToLoop, FolderLoop::leftOutCode});
    }
#endif
}

// A tree deeper than any real one is walked down to that depth, and the
// folder below it is named as one that seems to loop.
TEST_F(ScanWalkReachTest, EachScanStopsBelowTheDepthNoRealTreeHas)
{
    deeptree::Scoped tree(QFile::encodeName(scratch()), FolderLoop::maxDepth + 1);
    ASSERT_GE(tree.bottom(), 0);
    writeEachKind(tree.bottom());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(::mkdirat(tree.bottom(), "deeper", 0755), 0);
    const int deeper = ::openat(tree.bottom(), "deeper", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deeper, 0);
    EXPECT_TRUE(deeptree::writeAt(deeper, "three.txt", "the same words"));
    ::close(deeper);

    expectEachScanFindsOnly(bytesOf("nested-folder-100000"), tree.path(),
                            {tree.path() + "/deeper", Reason::seemsToLoop, FolderLoop::leftOutCode});
}
