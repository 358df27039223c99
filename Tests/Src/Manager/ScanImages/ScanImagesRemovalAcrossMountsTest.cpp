// Removal of the chosen images where one image has more than one name: a
// FUSE view searched with its folder, an image with a second hard link, an
// image on a mount that stopped answering.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"
#include "Manager/RemoveOperation.h"
#include "QVBaseLib/Helper.h"
#include "FuseView.h"
#include "RcloneView.h"
#include "RemovalStepGate.h"
#include "StickVolume.h"
#include "TwoNameMount.h"
#include "ScanImagesRemoveFixture.h"
#include "TestSupport.h"

#ifdef TWINSWEEP_HAVE_FUSE
#include "StalledFileSystem.h"
#include "StalledRemoval.h"
#endif

namespace {

class ScanImagesAcrossMountsTest : public ScanImagesRemoveTest {
protected:
    QString dest() const { return scratch() + "/dest"; }

    // A search of `root` that reports each list of paths as one group.
    ScanImagesGroupList searchPaths(const QString& root, const QList<QStringList>& groups)
    {
        ScriptedLibrary::script = [groups](FoundDupCallback found, ProgressCallback progress) {
            for (const auto& g : groups) {
                sendFound(found, g.first(), g);
            }
            sendProgress(progress, 1, 1, 0, QString());
            return kOk;
        };
        manager_->findDuplicateImages({QFile::encodeName(root)});
        return manager_->dupImages();
    }
    // Picks the images whose path passes `pick`; gives them.
    static QList<ScanImagesItemPtr> pick(const ScanImagesGroupList& groups, const std::function<bool(const QString&)>& pick)
    {
        QList<ScanImagesItemPtr> picked;
        for (const auto& g : groups) {
            for (const auto& item : g->dupImageItems()) {
                item->setIsSelect(pick(item->imagePath()));
                if (item->isSelect()) {
                    picked.append(item);
                }
            }
        }
        return picked;
    }
    void removeAs(const ScanImagesGroupList& groups, uint mode)
    {
        QDir().mkpath(dest());
        manager_->setRemoveType(mode);
        manager_->setRemovePath(QFile::encodeName(dest()));
        removeAndWait(groups);
    }
    QStringList arrived() const
    {
        return QDir(dest()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
               QDir(QFile::decodeName(Trash::filesFolder())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

std::string modeName(uint mode)
{
    return mode == 0 ? "Trash" : mode == 1 ? "Permanently" : "Folder";
}

// R/photos and a FUSE view of it at R/view, searched as R: each picture is a
// group of its two names. The names picked on one side would take the kept
// ones with them: none goes, in any mode, and each says why.
class ScanImagesFuseViewTest : public ScanImagesAcrossMountsTest,
                               public ::testing::WithParamInterface<std::tuple<FuseView::Kind, uint, bool>> {};

TEST_P(ScanImagesFuseViewTest, NoPickedNameTakesTheKeptImageWithIt)
{
    const auto [kind, mode, keptInView] = GetParam();
    writeFile("R/photos/a.png", QByteArray(3000, 'a'));
    writeFile("R/photos/b.png", QByteArray(3000, 'b'));
    const QString photos = scratch() + "/R/photos";
    FuseView view(kind, photos, scratch() + "/R/view");
    if (!view.mounted()) {
        GTEST_SKIP() << FuseView::name(kind) << " cannot mount here";
    }
    const auto before = treeSnapshot(photos);
    const QString v = view.path();
    const auto groups = searchPaths(scratch() + "/R", {{photos + "/a.png", v + "/a.png"}, {photos + "/b.png", v + "/b.png"}});
    ASSERT_EQ(groups.size(), 2);
    const auto picked = pick(groups, [&](const QString& path) { return path.startsWith(v + "/") != keptInView; });
    ASSERT_EQ(picked.size(), 2);

    removeAs(groups, mode);

    EXPECT_TRUE(treeSnapshot(photos) == before);
    EXPECT_EQ(treeSnapshot(photos).keys(), before.keys());
    EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
    for (const auto& item : picked) {
        EXPECT_TRUE(item->isRemoveFailed());
        ASSERT_TRUE(item->removeError().has_value());
        EXPECT_EQ(item->removeError()->localizedDescription().toStdString(),
                  "This is the copy you kept, reached through another mount.");
    }
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
    EXPECT_EQ(manager_->removeImagesSuccessSize(), 0);
    EXPECT_EQ(manager_->dupImages().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(EachViewModeAndSide, ScanImagesFuseViewTest,
                         ::testing::Combine(::testing::Values(FuseView::Kind::bindfs, FuseView::Kind::mergerfs),
                                            ::testing::Values(0u, 1u, 2u), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(FuseView::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "KeptInView" : "PickedInView");
                         });

// Images with two names through a mount that answers for a file it no
// longer reaches, or that reaches them twice (see TwoNameMount): the names
// picked would take the kept ones with them. None goes, in any mode.
class ScanImagesTwoNameTest : public ScanImagesAcrossMountsTest,
                              public ::testing::WithParamInterface<std::tuple<TwoNameMount::Kind, uint>> {};

TEST_P(ScanImagesTwoNameTest, NoPickedNameTakesTheKeptImageWithIt)
{
    const auto [kind, mode] = GetParam();
    TwoNameMount mount(kind, scratch(), {{"a.png", QByteArray(3000, 'a')}, {"b.png", QByteArray(3000, 'b')}});
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why().toStdString();
    }
    const auto before = treeSnapshot(mount.files());
    const auto groups = searchPaths(mount.root(), {{mount.kept("a.png"), mount.chosen("a.png")},
                                                   {mount.kept("b.png"), mount.chosen("b.png")}});
    ASSERT_EQ(groups.size(), 2);
    const auto picked = pick(groups, [&](const QString& path) { return path.startsWith(mount.chosen("")); });
    ASSERT_EQ(picked.size(), 2);

    removeAs(groups, mode);

    EXPECT_TRUE(treeSnapshot(mount.files()) == before);
    EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
    for (const auto& item : picked) {
        ASSERT_TRUE(item->removeError().has_value());
        EXPECT_EQ(item->removeError()->localizedDescription().toStdString(),
                  "This is the copy you kept, reached through another mount.");
    }
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachMountAndMode, ScanImagesTwoNameTest,
    ::testing::Combine(::testing::ValuesIn(TwoNameMount::kinds),
                       ::testing::Values(0u, 1u, 2u)),
    [](const auto& info) { return std::string(TwoNameMount::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param)); });

// The reasons the images that stayed give, by name.
std::map<std::string, std::string> reasonsOf(const ScanImagesGroupList& groups)
{
    std::map<std::string, std::string> reasons;
    for (const auto& g : groups) {
        for (const auto& item : g->dupImageItems()) {
            if (item->removeError()) {
                reasons[item->imageName().toStdString()] = item->removeError()->localizedDescription().toStdString();
            }
        }
    }
    return reasons;
}

const std::map<std::string, std::string> rewrittenReasons = {
    {"a.png", "The copy you kept has changed or is gone since the scan."},
    {"b.png", "The file has changed since the scan."}};

// Pictures on an exFAT or FAT stick (through FUSE, as such sticks are
// here), in pairs k/x and c/x, c/x picked. The kept a.png and the picked
// b.png are rewritten in place with their times put back, which such a
// disk cannot tell by any time: neither picked picture goes, each with the
// reason of the one that changed; e.png, untouched, goes. All the same when
// the disk's driver numbered its files anew since the search (its caches
// dropped, the stick mounted again).
class ScanImagesStickTest : public ScanImagesAcrossMountsTest,
                            public ::testing::WithParamInterface<std::tuple<StickVolume::Kind, uint, Renumbering>> {};

TEST_P(ScanImagesStickTest, APictureRewrittenWithItsTimePutBackIsSeen)
{
    const auto [kind, mode, renumbering] = GetParam();
    StickVolume stick(kind);
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QString k = stick.path() + "/k/";
    const QString c = stick.path() + "/c/";
    QDir().mkpath(k);
    QDir().mkpath(c);
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    QList<QStringList> pairs;
    for (const QString& name : QStringList{"a.png", "b.png", "e.png"}) {
        for (const QString& folder : {k, c}) {
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(folder + name), QByteArray(3000, name[0].toLatin1())));
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + name).constData(), longAgo, 0), 0);
        }
        pairs.append({k + name, c + name});
    }
    const auto groups = searchPaths(stick.path(), pairs);
    ASSERT_EQ(groups.size(), 3);
    ASSERT_EQ(pick(groups, [&](const QString& path) { return path.startsWith(c); }).size(), 3);
    QString why;
    if (!renumber(stick, renumbering, &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    for (const auto& group : groups) {
        for (const auto& item : group->dupImageItems()) {
            struct stat st {};
            ASSERT_EQ(::lstat(item->rawPath().constData(), &st), 0);
            ASSERT_TRUE(renumbering == Renumbering::none || st.st_ino != item->identity().inode);
        }
    }
    ASSERT_TRUE(rewriteShowingNoChange(QFile::encodeName(k + "a.png"), "A"));
    ASSERT_TRUE(rewriteShowingNoChange(QFile::encodeName(c + "b.png"), "B"));

    removeAs(groups, mode);

    EXPECT_EQ(QDir(c).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.png", "b.png"}));
    EXPECT_EQ(QDir(k).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.png", "b.png", "e.png"}));
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 1);
    EXPECT_EQ(reasonsOf(groups), rewrittenReasons);
}

INSTANTIATE_TEST_SUITE_P(EachStickAndMode, ScanImagesStickTest,
                         ::testing::Combine(::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                                            ::testing::Values(0u, 1u, 2u),
                                            ::testing::Values(Renumbering::none, Renumbering::cachesDropped,
                                                              Renumbering::mountedAgain)),
                         [](const auto& info) {
                             return std::string(StickVolume::name(std::get<0>(info.param))) +
                                    modeName(std::get<1>(info.param)) + renumberingName(std::get<2>(info.param));
                         });

// Three copies of a picture on a stick, two picked. The kept one is
// rewritten, its time put back, while the first picked goes: the second is
// checked against the kept one as it is then, not as it read for the
// first, and stays.
class ScanImagesStickRaceTest : public ScanImagesAcrossMountsTest,
                                public ::testing::WithParamInterface<StickVolume::Kind> {};

TEST_P(ScanImagesStickRaceTest, AKeptPictureRewrittenAfterTheFirstRemovalKeepsTheSecond)
{
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QString top = stick.path();
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    const QByteArray body(3000, 'p');
    for (const char* name : {"/k.png", "/p1.png", "/p2.png"}) {
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(top + name), body));
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(top + name).constData(), longAgo, 0), 0);
    }
    const auto groups = searchPaths(top, {{top + "/k.png", top + "/p1.png", top + "/p2.png"}});
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(pick(groups, [](const QString& path) { return !path.endsWith("k.png"); }).size(), 2);
    RemovalStepGate gate({QFile::encodeName(top + "/p1.png"), QFile::encodeName(top + "/p2.png")}, {1},
                         {FileStep::remove});
    manager_->setRemoveType(1);

    manager_->removeDuplicatesImages(groups);
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    ASSERT_TRUE(rewriteShowingNoChange(QFile::encodeName(top + "/k.png"), "K"));
    gate.open();
    manager_->waitForRemoval();

    EXPECT_EQ(manager_->removeImagesSuccessCount(), 1);
    const QStringList left = QDir(top).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    const QString second = left.contains("p1.png") ? "p1.png" : "p2.png";
    EXPECT_EQ(reasonsOf(groups), (std::map<std::string, std::string>{
                                     {second.toStdString(), "The copy you kept has changed or is gone since the scan."}}));
}

INSTANTIATE_TEST_SUITE_P(EachStick, ScanImagesStickRaceTest,
                         ::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                         [](const auto& info) { return std::string(StickVolume::name(info.param)); });

// The same over sshfs, whose change time is the file's modification time:
// the pictures are on the mount, with true copies on this disk. The picked
// b.png on the mount and the kept a.png on the mount are rewritten on the
// server with their size and time kept.
TEST_F(ScanImagesAcrossMountsTest, APictureRewrittenOnAMountWithItsTimeKeptIsSeen)
{
    for (const uint mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(modeName(mode));
        const QString area = scratch() + "/" + QString::fromStdString(modeName(mode));
        QDir().mkpath(area);
        TwoNameMount mount(TwoNameMount::Kind::sshfsOverABind, area,
                           {{"a.png", QByteArray(3000, 'a')}, {"b.png", QByteArray(3000, 'b')}, {"e.png", QByteArray(3000, 'e')}},
                           true);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why().toStdString();
        }
        QList<QStringList> pairs;
        for (const QString& name : QStringList{"a.png", "b.png", "e.png"}) {
            pairs.append({mount.kept(name), mount.chosen(name)});
        }
        const auto groups = searchPaths(area, pairs);
        ASSERT_EQ(groups.size(), 3);
        // a.png: the picture on the mount is kept; b.png, e.png: the one on the mount is picked.
        ASSERT_EQ(pick(groups, [&](const QString& path) {
                      return path.startsWith(mount.kept("")) != path.endsWith("a.png");
                  }).size(),
                  3);
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/a.png"), "A"));
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/b.png"), "B"));

        removeAs(groups, mode);

        EXPECT_TRUE(QFile::exists(mount.files() + "/a.png"));
        EXPECT_TRUE(QFile::exists(mount.files() + "/b.png"));
        EXPECT_FALSE(QFile::exists(mount.files() + "/e.png"));
        EXPECT_EQ(manager_->removeImagesSuccessCount(), 1);
        EXPECT_EQ(reasonsOf(groups), rewrittenReasons);
    }
}

// The same on an rclone mount of this machine that holds writes in its
// cache until it sends them: the kept a.png and the picked b.png on the
// mount are rewritten through it, their size and time kept, so that the
// local files hold the old bytes still. Neither picked picture goes.
TEST_F(ScanImagesAcrossMountsTest, APictureRewrittenThroughAMountThatHoldsWritesIsSeen)
{
    for (const uint mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(modeName(mode));
        const QString area = scratch() + "/" + QString::fromStdString(modeName(mode));
        QList<QStringList> pairs;
        for (const QString& name : QStringList{"a.png", "b.png", "e.png"}) {
            const QByteArray bytes(3000, name[0].toLatin1());
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/served/" + name), bytes));
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/R/local/" + name), bytes));
            pairs.append({area + "/R/view/" + name, area + "/R/local/" + name});
        }
        RcloneView view(area + "/R/view", area,
                        {"--config", "/dev/null", "served", "--vfs-cache-mode", "writes", "--vfs-write-back", "1h",
                         "--cache-dir", area + "/cache", "R/view"});
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        const auto groups = searchPaths(area + "/R", pairs);
        ASSERT_EQ(groups.size(), 3);
        // a.png: the picture on the mount is kept; b.png, e.png: the one on the mount is picked.
        ASSERT_EQ(pick(groups, [&](const QString& path) {
                      return path.startsWith(view.path()) != path.endsWith("a.png");
                  }).size(),
                  3);
        ASSERT_TRUE(view.rewriteKeepingTimes("a.png", "A"));
        ASSERT_TRUE(view.rewriteKeepingTimes("b.png", "B"));

        removeAs(groups, mode);

        EXPECT_TRUE(QFile::exists(area + "/R/local/a.png"));
        EXPECT_TRUE(QFile::exists(view.path() + "/b.png"));
        EXPECT_FALSE(QFile::exists(area + "/served/e.png"));
        EXPECT_EQ(manager_->removeImagesSuccessCount(), 1);
        EXPECT_EQ(reasonsOf(groups), (std::map<std::string, std::string>{
                                         {"a.png", "The copy you kept has changed or is gone since the scan."},
                                         {"b.png", "The file has changes its mount has not written yet."}}));
    }
}

// One image mounted over another name (real/A/f.png over real/B/g.png),
// searched through a link to its folder: the name picked is the image kept,
// and stays, in every mode.
TEST_F(ScanImagesAcrossMountsTest, AnImageMountedOverAnotherNameIsOneImage)
{
    const QByteArray body(4000, 'f');
    const QString picked = writeFile("real/A/f.png", body);
    const QString kept = writeFile("real/B/g.png", "placeholder");
    ASSERT_TRUE(QFile::link(scratch() + "/real", scratch() + "/link"));
    const BindMount bound(picked, kept);
    if (!bound.mounted()) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    for (uint mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        const QString link = scratch() + "/link";
        const auto groups = searchPaths(link, {{link + "/B/g.png", link + "/A/f.png"}});
        const auto chosen = pick(groups, [&](const QString& path) { return path.endsWith("f.png"); });
        ASSERT_EQ(chosen.size(), 1);

        removeAs(groups, mode);

        QFile still(picked);
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), body);
        EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
        ASSERT_TRUE(chosen.front()->removeError().has_value());
        EXPECT_EQ(chosen.front()->removeError()->localizedDescription().toStdString(),
                  "This is the copy you kept, reached through another mount.");
    }
}

// An image with a second link outside the search frees nothing when it goes;
// it still counts as removed.
TEST_F(ScanImagesAcrossMountsTest, AnImageWithAnotherLinkFreesNothing)
{
    for (uint mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        const QString linked = writeFile("pics/linked.png", QByteArray(5000, 'l'));
        writeFile("pics/linked-keep.png", QByteArray(5000, 'l'));
        const QString single = writeFile("pics/single.png", QByteArray(3000, 's'));
        writeFile("pics/single-keep.png", QByteArray(3000, 's'));
        QDir().mkpath(scratch() + "/outside");
        ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                         QFile::encodeName(scratch() + "/outside/linked.png").constData()),
                  0);
        const QString p = scratch() + "/pics/";
        auto groups = searchPaths(scratch() + "/pics", {{p + "linked-keep.png", linked}, {p + "single-keep.png", single}});
        pick(groups, [&](const QString& path) { return path == linked || path == single; });
        const qint64 sizeBefore = manager_->removeImagesSuccessSize();
        const qint64 countBefore = manager_->removeImagesSuccessCount();
        // Its blocks, unless it only moves within its file system.
        const qint64 freed = mode == 2 ? 0 : qint64(allocatedBytes(QFile::encodeName(single)));

        removeAs(groups, mode);

        EXPECT_FALSE(QFile::exists(linked));
        EXPECT_FALSE(QFile::exists(single));
        EXPECT_TRUE(QFile::exists(scratch() + "/outside/linked.png"));
        EXPECT_EQ(manager_->removeImagesSuccessCount() - countBefore, 2);
        EXPECT_EQ(manager_->removeImagesSuccessSize() - sizeBefore, freed);
        QDir(scratch() + "/pics").removeRecursively();
        QDir(scratch() + "/outside").removeRecursively();
    }
}

// The picked image lies on a mount that stopped answering, so its move to
// the Trash waits on a read. A stop ends the removal at once all the same,
// and the late outcome, when the mount answers, is reported nowhere.
TEST_F(ScanImagesAcrossMountsTest, AStopEndsTheRemovalWhileAnImageWaitsOnAStalledMount)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(20'001, 'p');
    StalledRemoval stalled(scratch() + "/mount", {{"keep.png", body}, {"stuck.png", body}}, "stuck.png");
    StalledFileSystem& mount = stalled.mount();
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    const QString m = mount.path();
    // The search reads the pictures whole while the mount answers.
    mount.release();
    const auto groups = searchPaths(m, {{m + "/keep.png", m + "/stuck.png"}});
    mount.hold();
    ASSERT_EQ(groups.size(), 1);
    const auto picked = pick(groups, [&](const QString& path) { return path == m + "/stuck.png"; });
    ASSERT_EQ(picked.size(), 1);

    manager_->setRemoveType(0);
    ASSERT_NO_FATAL_FAILURE(stalled.stopWhileInHand([&] { manager_->removeDuplicatesImages(groups); },
                                                    [&] { manager_->stopRemove(); },
                                                    [&] { return delegate_.events().contains("removeStop"); }));
    manager_->waitForRemoval();
    EXPECT_TRUE(mount.stalled());
    const QStringList events = delegate_.events();
    EXPECT_EQ(manager_->scanState(), 7u);
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
    EXPECT_FALSE(picked.first()->isRemoveFailed());

    ASSERT_NO_FATAL_FAILURE(stalled.answerLate());
    EXPECT_EQ(delegate_.events(), events);
    EXPECT_EQ(manager_->scanState(), 7u);
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
    EXPECT_FALSE(picked.first()->isRemoveFailed());
    EXPECT_EQ(manager_->dupImages().size(), 1);
    EXPECT_TRUE(QFile::exists(m + "/stuck.png"));
#endif
}

// The kept image lies on a mount that stopped answering, so the check that
// the picked one is not that very image waits on it. The removal is stopped
// and ends without it, and the next removal starts before the mount answers:
// the late check does not take the picked image, whose removal was stopped.
TEST_F(ScanImagesAcrossMountsTest, AStoppedRemovalRemovesNothingWhenItsCheckComesBackLate)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(20'001, 'k');
    // Read by the search while the mount answers; then every opening is held.
    StalledFileSystem mount(scratch() + "/mount", {{"keep.png", body}}, "keep.png", 1);
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    const QString picked = writeFile("pics/pick.png", body);
    mount.release();
    const auto groups = searchPaths(scratch(), {{mount.path() + "/keep.png", picked}});
    mount.hold();
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(pick(groups, [&](const QString& path) { return path == picked; }).size(), 1);
    const int64_t droppedBefore = RemoveRun::droppedOutcomes();

    manager_->setRemoveType(1);
    manager_->removeDuplicatesImages(groups);
    ASSERT_TRUE(mount.waitStalled());
    manager_->stopRemove();
    manager_->waitForRemoval();
    EXPECT_EQ(manager_->scanState(), 7u);
    removeAndWait({});
    ASSERT_FALSE(manager_->removalRuns());

    mount.release();
    ASSERT_TRUE(waitUntil([&] { return RemoveRun::droppedOutcomes() > droppedBefore; }));
    EXPECT_TRUE(QFile::exists(picked));
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
#endif
}

}  // namespace
