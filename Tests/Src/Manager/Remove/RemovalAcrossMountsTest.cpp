// The duplicate removal where one file has more than one name: a FUSE view
// of a folder scanned with it, a file on a mount that stopped answering, a
// file with a second hard link.
#include "Ext4Volume.h"
#include "FuseView.h"
#include "LockedFiles.h"
#include "LoopbackSsh.h"
#include "RcloneView.h"
#include "RemovalStepGate.h"
#include "RemoveDuplicateFilesFixture.h"
#include "SpawnedProcess.h"
#include "StickVolume.h"
#include "TwoNameMount.h"

#ifdef TWINSWEEP_HAVE_FUSE
#include "LostReplyFileSystem.h"
#include "PassThroughFileSystem.h"
#include "StalledRemoval.h"
#endif

#include "Foundation/TemporaryItems.h"
#include "Foundation/Trash.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>

#include <csignal>
#include <functional>
#include <memory>
#include <tuple>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RemovalAcrossMountsTest : public RemoveDuplicateFilesTest {
protected:
    // The reason each file that could not go gives, by its name.
    std::map<std::string, std::string> failureReasons()
    {
        std::map<std::string, std::string> reasons;
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            for (const FileInfoPtr& f : group->infos()) {
                if (f->removeError()) {
                    reasons[QString(f->name()).toStdString()] = f->removeError()->localizedDescription().toStdString();
                }
            }
        }
        return reasons;
    }
    // A scan of `folders` from no results: what it finds is all there is.
    void scan(const QString& folder) { scan(QStringList{folder}); }
    void scan(const QStringList& folders)
    {
        clearResults();
        const int finished = delegate.count("scanFinished");
        QList<QByteArray> list;
        for (const QString& folder : folders) {
            list.append(QFile::encodeName(folder));
        }
        engine().setFolderList(list);
        engine().scanDuplicateFile();
        ASSERT_TRUE(waitUntil([&] { return delegate.count("scanFinished") > finished && !engine().scaning(); },
                              std::chrono::seconds(60)));
        ASSERT_TRUE(engine().waitUntilIdle(60000));
    }
    void clearResults()
    {
        engine().updateResults([](ScanManager::Results& r) { r = ScanManager::Results(); });
    }
    // Picks in every group found the files `chosen` names, the others kept.
    void pick(const std::function<bool(const FileInfoPtr&)>& chosen)
    {
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            for (const FileInfoPtr& f : group->infos()) {
                f->setSelected(chosen(f));
            }
            group->setSelectState(ControlState::mixed);
        }
    }
    // One more run, however many came before it in this test.
    void runAndWait(const RemoveType& type)
    {
        const int finished = delegate.count("removeFinished");
        engine().removeDuplicateFiles(type);
        ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));
    }
    // Files a group for each (kept, chosen) pair of names of one file, as a
    // scan that met both names would (a scan leaves a view of a folder it
    // scans out). Gives the chosen ones.
    QList<FileInfoPtr> fileAsPairs(const QList<std::pair<QString, QString>>& pairs)
    {
        QList<FileInfoPtr> chosen;
        QList<DuplicateFilesPtr> groups;
        for (const auto& [keptPath, chosenPath] : pairs) {
            chosen.append(recorded(QFile::encodeName(chosenPath), true));
            groups.append(group({recorded(QFile::encodeName(keptPath), false), chosen.back()}, ControlState::mixed));
        }
        file(groups);
        return chosen;
    }
    // Everything that arrived at any destination.
    QStringList arrived()
    {
        return names(folderAt("chosen-folder")) + names(QFile::decodeName(Trash::filesFolder())) +
               names(QFile::decodeName(Trash::infoFolder()));
    }
#ifdef TWINSWEEP_HAVE_FUSE
    // Starts a run of `type` whose file in hand waits on `stalled`, and stops
    // it as the removal screen does on "Yes": the run ends at once.
    void stopWhileInHand(StalledRemoval& stalled, const RemoveType& type)
    {
        ASSERT_NO_FATAL_FAILURE(stalled.stopWhileInHand(
            [type] { engine().removeDuplicateFiles(type); },
            [] {
                engine().setRemoveStop(true);
                engine().removeQueue().cancelAllOperations();
            },
            [&] { return delegate.count("removeFinished") == 1; }));
    }
    // A run killed while the chosen file is aside: a child checks `chosen`
    // against the kept copy on `mount`, whose second opening never answers,
    // and is killed there. `aside` is the name the file was left under.
    void leaveAsideByAKilledRun(const QString& chosen, StalledFileSystem& mount, const QString& tmp, QString& aside)
    {
        const QString folder = QFileInfo(chosen).path();
        QDir().mkpath(tmp);
        SpawnedProcess child(QCoreApplication::applicationFilePath(), {"--gtest_filter=AsideChild.ChecksUntilKilled"},
                             {"TWINSWEEP_ASIDE_CHOSEN=" + chosen, "TWINSWEEP_ASIDE_KEPT=" + mount.path() + "/k.bin",
                              "TWINSWEEP_ASIDE_DATA_HOME=" + qEnvironmentVariable("XDG_DATA_HOME"), "TMPDIR=" + tmp});
        ASSERT_GT(child.pid(), 0);
        ASSERT_TRUE(mount.waitStalled());
        const QStringList left = names(folder);
        ASSERT_EQ(left.size(), 1);
        aside = left.first();
        EXPECT_TRUE(aside.startsWith(QStringLiteral(".twinsweep-aside-%1-").arg(child.pid())));
        // Killed while it waits; it ends once the mount answers, before it
        // can take one more step.
        ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
        mount.release();
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(names(folder), QStringList{aside});
        // The program's own record of it, with the name it gets back.
        const std::vector<TemporaryItems::Leftover> recorded = TemporaryItems::leftoversByPath(FileManager::asideKind);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded.front().path, QFile::encodeName(folder + '/' + aside));
        EXPECT_EQ(recorded.front().extra, QFile::encodeName(QFileInfo(chosen).fileName()));
    }
#endif
};

// A file's bytes; empty when it cannot be read.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string modeName(RemoveType::Kind kind)
{
    switch (kind) {
    case RemoveType::Kind::trash:
        return "Trash";
    case RemoveType::Kind::folder:
        return "Folder";
    case RemoveType::Kind::forever_:
        break;
    }
    return "Permanently";
}

// R/photos and a FUSE view of it at R/view, scanned as R: every photo shows
// up as a group of two, one name on each side. With the names on one side
// chosen, the removal would take the kept names with them: nothing goes,
// each chosen name says why, and the photos stay byte for byte.
class FuseViewRemovalTest : public RemovalAcrossMountsTest,
                            public ::testing::WithParamInterface<std::tuple<FuseView::Kind, RemoveType::Kind, bool>> {
};

TEST_P(FuseViewRemovalTest, NoChosenNameTakesTheKeptCopyWithIt)
{
    const auto [viewKind, removalKind, keptInView] = GetParam();
    writeFile("R/photos/a.jpg", QByteArray(300 * 1024, 'a'));
    writeFile("R/photos/b.jpg", QByteArray(300 * 1024, 'b'));
    const QString photos = scratch() + "/R/photos";
    FuseView view(viewKind, photos, scratch() + "/R/view");
    if (!view.mounted()) {
        GTEST_SKIP() << FuseView::name(viewKind) << " cannot mount here";
    }
    const auto before = treeSnapshot(photos);
    const QString p = photos + '/';
    const QString v = view.path() + '/';
    const QList<FileInfoPtr> chosen =
        keptInView ? fileAsPairs({{v + "a.jpg", p + "a.jpg"}, {v + "b.jpg", p + "b.jpg"}})
                   : fileAsPairs({{p + "a.jpg", v + "a.jpg"}, {p + "b.jpg", v + "b.jpg"}});
    ASSERT_EQ(chosen.size(), 2);

    runAndWait(removal(removalKind));

    // Nothing is left aside either.
    EXPECT_EQ(treeSnapshot(photos).keys(), before.keys());
    EXPECT_TRUE(treeSnapshot(photos) == before);
    EXPECT_TRUE(treeSnapshot(view.path()) == before);
    EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
    for (const FileInfoPtr& f : chosen) {
        ASSERT_TRUE(f->removeError().has_value()) << f->displayPath().toStdString();
        EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                  "This is the copy you kept, reached through another mount.");
        EXPECT_FALSE(f->selected());
    }
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    EXPECT_EQ(engine().succeedRemoveSize(), 0u);
    EXPECT_EQ(engine().failedRemoveCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    EachViewModeAndSide, FuseViewRemovalTest,
    ::testing::Combine(::testing::Values(FuseView::Kind::bindfs, FuseView::Kind::mergerfs),
                       ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(FuseView::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param)) +
               (std::get<2>(info.param) ? "KeptInView" : "ChosenInView");
    });

// A FUSE view of a folder scanned with it (bindfs, mergerfs, rclone of this
// machine) is left out of the scan, and named with its reason: a single
// file is no duplicate of itself, and the totals count it once. Given as a
// folder of its own, beside what it shows, it is named the same way. The
// folders' names hold a space, which the mount table cannot show bindfs by.
TEST_F(RemovalAcrossMountsTest, AViewOfAScannedFolderIsScannedOnceAndNamed)
{
    const auto leftOutViews = [this] {
        QList<QByteArray> views;
        for (const LeftOutFolder& folder : engine().leftOutFolders()) {
            EXPECT_EQ(folder.reason, LeftOutFolder::Reason::viewOfScanned) << folder.path.toStdString();
            views.append(folder.path);
        }
        return views;
    };
    for (const FuseView::Kind kind : {FuseView::Kind::bindfs, FuseView::Kind::mergerfs}) {
        SCOPED_TRACE(FuseView::name(kind));
        const QString root = folderAt(FuseView::name(kind));
        writeFileBytes(QFile::encodeName(root + "/my photos/solo.bin"), "alone");
        FuseView view(kind, root + "/my photos", root + "/my view");
        if (view.mounted()) {
            scan(root);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(engine().totalFiles().isEmpty());
            EXPECT_EQ(leftOutViews(), QList<QByteArray>{QFile::encodeName(view.path())});

            scan(QStringList{root + "/my view", root + "/my photos"});
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(engine().totalFiles().isEmpty());
            EXPECT_EQ(leftOutViews(), QList<QByteArray>{QFile::encodeName(view.path())});
        }
    }
    for (const TwoNameMount::Kind kind : {TwoNameMount::Kind::rcloneLocal, TwoNameMount::Kind::rcloneSftp}) {
        SCOPED_TRACE(TwoNameMount::name(kind));
        TwoNameMount mount(kind, folderAt(TwoNameMount::name(kind)), {{"solo.bin", "alone"}});
        if (mount.mounted()) {
            scan(mount.root());
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(engine().totalFiles().isEmpty());
            EXPECT_EQ(leftOutViews().size(), 1);
        }
    }
}

// Files with two names through a mount that answers for a file it no
// longer reaches (rclone opens at the first read; libfuse answers the open
// of a daemon without one; a daemon may read by a handle it holds) or that
// reaches them twice under made-up inode numbers (sshfs), scanned whole:
// the chosen names would take the kept ones with them. None goes, in any
// mode, each says why, and the files stay byte for byte.
class TwoNameRemovalTest : public RemovalAcrossMountsTest,
                           public ::testing::WithParamInterface<std::tuple<TwoNameMount::Kind, RemoveType::Kind>> {
protected:
    // No chosen name goes where sshfs and rclone reach this machine as
    // `host`. With `readFirst`, the files are read through the mount first,
    // as the scan does: rclone's cache then holds the bytes.
    void expectNoChosenNameGoes(const QString& host, bool readFirst)
    {
        const auto [kind, removalKind] = GetParam();
        const std::map<QString, QByteArray> files{{"a.jpg", QByteArray(300 * 1024, 'a')},
                                                  {"b.jpg", QByteArray(300 * 1024, 'b')}};
        TwoNameMount mount(kind, scratch(), files, false, host);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why().toStdString();
        }
        const auto before = treeSnapshot(mount.files());
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(!readFirst || bytesOf(mount.kept(name)) == bytes) << name.toStdString();
        }
        const QList<FileInfoPtr> chosen = fileAsPairs(
            {{mount.kept("a.jpg"), mount.chosen("a.jpg")}, {mount.kept("b.jpg"), mount.chosen("b.jpg")}});
        ASSERT_EQ(chosen.size(), 2);

        runAndWait(removal(removalKind));

        EXPECT_TRUE(treeSnapshot(mount.files()) == before);
        EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
        for (const FileInfoPtr& f : chosen) {
            ASSERT_TRUE(f->removeError().has_value()) << f->displayPath().toStdString();
            EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                      "This is the copy you kept, reached through another mount.");
        }
        EXPECT_EQ(engine().succeedRemoveCount(), 0);
        EXPECT_EQ(engine().failedRemoveCount(), 2);
    }
};

TEST_P(TwoNameRemovalTest, NoChosenNameTakesTheKeptOneWithIt)
{
    expectNoChosenNameGoes(QStringLiteral("127.0.0.1"), false);
}

INSTANTIATE_TEST_SUITE_P(
    EachMountAndMode, TwoNameRemovalTest,
    ::testing::Combine(::testing::ValuesIn(TwoNameMount::kinds),
                       ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder)),
    [](const auto& info) {
        return std::string(TwoNameMount::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param));
    });

// The same, with sshfs and rclone reaching this machine at 0.0.0.0, which
// connects to it as the loopback does: the mount is still of this machine.
class TwoNameAtTheAnyAddressTest : public TwoNameRemovalTest {};

TEST_P(TwoNameAtTheAnyAddressTest, NoChosenNameTakesTheKeptOneWithIt)
{
    expectNoChosenNameGoes("0.0.0.0", true);
}

INSTANTIATE_TEST_SUITE_P(
    EachMountAndMode, TwoNameAtTheAnyAddressTest,
    ::testing::Combine(::testing::Values(TwoNameMount::Kind::rcloneSftpCaching, TwoNameMount::Kind::sshfsOverABind),
                       ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder)),
    [](const auto& info) {
        return std::string(TwoNameMount::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param));
    });

// rclone's full cache keeps the bytes the scan read through it and answers
// with them while a file's size and time stay, also once the file it shows
// (a folder of this machine) was rewritten. Both copies are read where they
// lie: a chosen copy so rewritten is no copy any more and stays, with its
// new bytes; a chosen copy whose kept one was so rewritten stays; a pair
// left alone goes.
class RcloneCacheRemovalTest : public RemovalAcrossMountsTest,
                               public ::testing::WithParamInterface<RemoveType::Kind> {};

TEST_P(RcloneCacheRemovalTest, TheCacheDoesNotAnswerForARewrittenCopy)
{
    const QByteArray a(20'000, 'a');
    const QByteArray b(20'000, 'b');
    const QByteArray d(20'000, 'd');
    TwoNameMount mount(TwoNameMount::Kind::rcloneSftpCaching, scratch(), {{"a.bin", a}, {"b.bin", b}, {"d.bin", d}},
                       true);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why().toStdString();
    }
    scan(mount.root());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(engine().totalFiles().size(), 3);
    // a.bin: the copy on the mount is kept; b.bin, d.bin: the copy on the mount is chosen.
    pick([&](const FileInfoPtr& f) { return f->displayPath().startsWith(mount.kept("")) == (f->name() != "a.bin"); });
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/a.bin"), "A"));
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/b.bin"), "B"));
    const QByteArray newA = bytesOf(mount.files() + "/a.bin");
    const QByteArray newB = bytesOf(mount.files() + "/b.bin");
    ASSERT_NE(newA, a);
    ASSERT_NE(newB, b);
    // What the mount answers: still the bytes of the scan.
    ASSERT_EQ(bytesOf(mount.kept("b.bin")), b);

    runAndWait(removal(GetParam()));

    EXPECT_EQ(bytesOf(mount.files() + "/a.bin"), newA);
    EXPECT_EQ(bytesOf(mount.files() + "/b.bin"), newB);
    EXPECT_EQ(bytesOf(mount.chosen("a.bin")), a);
    EXPECT_FALSE(QFile::exists(mount.files() + "/d.bin"));
    EXPECT_EQ(bytesOf(mount.chosen("d.bin")), d);
    EXPECT_EQ(arrived().filter("a.bin").size() + arrived().filter("b.bin").size(), 0)
        << arrived().join(", ").toStdString();
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    for (const DuplicateFilesPtr& group : engine().totalFiles()) {
        for (const FileInfoPtr& f : group->infos()) {
            if (f->name() == "a.bin" && f->selected() == false && f->removeError()) {
                EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                          "The copy you kept has changed or is gone since the scan.");
            }
            if (f->name() == "b.bin" && f->removeError()) {
                EXPECT_EQ(f->removeError()->localizedDescription().toStdString(), "The file has changed since the scan.");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachMode, RcloneCacheRemovalTest,
                         ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder),
                         [](const auto& info) { return modeName(info.param); });

// The kept copy lies in a view that reads by the handles it holds and now
// fails to list its folder, so whether it is the chosen file cannot be
// told: the chosen file stays, and says why.
TEST_F(RemovalAcrossMountsTest, AChosenFileStaysWhenTheKeptCopyCannotBeToldApart)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(100 * 1024, 'u');
    auto chosen = scanned("photos/u.bin", body, true);
    PassThroughFileSystem view(scratch() + "/photos", scratch() + "/view", true);
    if (!view.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    auto kept = recorded(QFile::encodeName(scratch() + "/view/u.bin"), false);
    file({group({kept, chosen}, ControlState::mixed)});
    view.setListing(false);

    runAndWait(RemoveType::forever_());

    EXPECT_TRUE(exists(chosen));
    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(chosen->removeError()->localizedDescription(),
              QString("The copy you kept, \u201C%1\u201D, cannot be checked.").arg(scratch() + "/view/u.bin"));
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
#endif
}

// A real copy on another file system is no view: the chosen copy there goes,
// as does a chosen copy beside a kept one on the same device, and the check
// leaves nothing of its own behind.
TEST_F(RemovalAcrossMountsTest, ACopyOnAnotherFileSystemStillGoes)
{
    SmallFileSystem other(2048);
    if (!other.mounted()) {
        GTEST_SKIP() << "a second file system needs root";
    }
    const QByteArray body(100 * 1024, 'c');
    auto kept = scanned("keep/c.bin", body, false);
    const QString farPath = other.path() + "/c.bin";
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(farPath), body));
    auto far = recorded(QFile::encodeName(farPath), true);
    auto near = scanned("near/c.bin", body, true);
    file({group({kept, far, near}, ControlState::mixed)});
    const uint64_t freed = allocatedBytes(far->path()) + allocatedBytes(near->path());

    runAndWait(RemoveType::forever_());

    EXPECT_FALSE(exists(far));
    EXPECT_FALSE(exists(near));
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(names(other.path()).isEmpty());
    EXPECT_EQ(engine().succeedRemoveCount(), 2);
    EXPECT_EQ(engine().succeedRemoveSize(), freed);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
}

// A chosen name whose file has another link outside the scan frees nothing:
// it is removed and counted, and the saving holds only what really went.
TEST_F(RemovalAcrossMountsTest, ANameOfAFileWithAnotherLinkFreesNothing)
{
    for (const RemoveType::Kind removalKind : {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
        SCOPED_TRACE(modeName(removalKind));
        const QByteArray linked(50'000, 'l');
        const QByteArray single(30'000, 's');
        auto linkedKept = scanned("in/linked-keep.bin", linked, false);
        const QString linkedPath = writeFile("in/linked.bin", linked);
        const QString outside = scratch() + "/outside/linked-too.bin";
        QDir().mkpath(scratch() + "/outside");
        ASSERT_EQ(::link(QFile::encodeName(linkedPath).constData(), QFile::encodeName(outside).constData()), 0);
        auto linkedChosen = recorded(QFile::encodeName(linkedPath), true);
        auto singleKept = scanned("in/single-keep.bin", single, false);
        auto singleChosen = scanned("in/single.bin", single, true);
        clearResults();
        file({group({linkedKept, linkedChosen}, ControlState::mixed), group({singleKept, singleChosen}, ControlState::mixed)});
        // A move within the file system frees nothing either.
        const uint64_t freed = removalKind == RemoveType::Kind::folder ? 0 : allocatedBytes(singleChosen->path());

        runAndWait(removal(removalKind));

        EXPECT_FALSE(exists(linkedChosen));
        EXPECT_FALSE(exists(singleChosen));
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_EQ(engine().succeedRemoveCount(), 2);
        EXPECT_EQ(engine().succeedRemoveSize(), freed);
        // The lists lose both names whole.
        EXPECT_EQ(engine().results().totalFilesCount, 0);
        EXPECT_EQ(engine().results().totalFilesSize, 0u);
        QDir(scratch() + "/in").removeRecursively();
        QDir(scratch() + "/outside").removeRecursively();
    }
}

// The chosen copy lies on a mount whose daemon stopped answering: its move
// to the Trash waits on a read that does not return. A stop ends the run at
// once all the same; when the mount answers again, the file's late outcome
// changes nothing the screen was shown, and no later run waits behind it.
TEST_F(RemovalAcrossMountsTest, AStopEndsTheRunWhileAFileWaitsOnAStalledMount)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(50'001, 'm');
    StalledRemoval stalled(scratch() + "/mount", {{"k.bin", body}, {"m.bin", body}}, "m.bin");
    StalledFileSystem& mount = stalled.mount();
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    auto kept = recorded(QFile::encodeName(mount.path() + "/k.bin"), false);
    auto stuck = recorded(QFile::encodeName(mount.path() + "/m.bin"), true);
    auto laterKept = scanned("later/keep.bin", "later bytes", false);
    auto later = scanned("later/chosen.bin", "later bytes", true);
    // The stuck group goes first (smaller), the other waits behind it.
    file({group({kept, stuck}, ControlState::mixed)});

    ASSERT_NO_FATAL_FAILURE(stopWhileInHand(stalled, RemoveType::trash()));
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
    EXPECT_FALSE(stuck->removeError().has_value());

    // A new run is not held up by the file still in hand.
    clearResults();
    file({group({laterKept, later}, ControlState::mixed)});
    runAndWait(RemoveType::forever_());
    EXPECT_FALSE(exists(later));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_TRUE(mount.stalled());

    // The mount answers: the move fails there (it is read-only), and that
    // comes too late to count anywhere.
    ASSERT_NO_FATAL_FAILURE(stalled.answerLate());
    ASSERT_TRUE(waitUntil([&] { return engine().removeQueue().operationCount() == 0; }));
    EXPECT_EQ(delegate.count("removeFinished"), 2);
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
    EXPECT_FALSE(stuck->removeError().has_value());
    EXPECT_TRUE(exists(stuck));
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(names(QFile::decodeName(Trash::filesFolder())).isEmpty());
    EXPECT_TRUE(names(QFile::decodeName(Trash::infoFolder())).isEmpty());
#endif
}

// The kept copy lies on a mount that stopped answering, so the check that it
// is not the chosen file itself waits on its opening. A stop ends the run;
// a later run clears the stop; when the mount answers at last, the check
// comes back to a run that has ended, and the chosen file stays.
TEST_F(RemovalAcrossMountsTest, AStoppedRunRemovesNothingWhenItsCheckComesBackLate)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(50'002, 'c');
    StalledRemoval stalled(scratch() + "/mount", {{"k.bin", body}}, "k.bin", 1);
    StalledFileSystem& mount = stalled.mount();
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    auto kept = recorded(QFile::encodeName(mount.path() + "/k.bin"), false);
    auto chosen = scanned("in/chosen.bin", body, true);
    auto laterKept = scanned("later/keep.bin", "later bytes", false);
    auto later = scanned("later/chosen.bin", "later bytes", true);
    file({group({kept, chosen}, ControlState::mixed)});

    ASSERT_NO_FATAL_FAILURE(stopWhileInHand(stalled, RemoveType::forever_()));

    // A new run clears the stop.
    clearResults();
    file({group({laterKept, later}, ControlState::mixed)});
    runAndWait(RemoveType::forever_());
    EXPECT_FALSE(exists(later));

    ASSERT_NO_FATAL_FAILURE(stalled.answerLate());
    ASSERT_TRUE(waitUntil([&] { return engine().removeQueue().operationCount() == 0; }));
    EXPECT_TRUE(exists(chosen));
    EXPECT_FALSE(chosen->removeError().has_value());
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
#endif
}

// Run as a child by the test below, never on its own: checks a chosen file
// against a kept copy on another device whose second opening never answers,
// so it is killed while the chosen file is aside.
TEST(AsideChild, ChecksUntilKilled)
{
    const QByteArray chosen = qgetenv("TWINSWEEP_ASIDE_CHOSEN");
    if (chosen.isEmpty()) {
        GTEST_SKIP() << "run by the killed-while-aside test only";
    }
    qputenv("XDG_DATA_HOME", qgetenv("TWINSWEEP_ASIDE_DATA_HOME"));
    const QByteArray kept = qgetenv("TWINSWEEP_ASIDE_KEPT");
    const auto chosenValues = ResourceValues::read(chosen);
    const auto keptValues = ResourceValues::read(kept);
    ASSERT_TRUE(chosenValues && keptValues);
    ItemIdentity identity = chosenValues->identity();
    Error error;
    RemoveOperation::isApartFromKept(chosen, identity, {{kept, keptValues->identity()}}, &error);
    ADD_FAILURE() << "the check was to be killed before it ended";
}

// A program killed while a chosen file is aside leaves it under a name of
// its own; the next removal run puts it back under its name, whole.
TEST_F(RemovalAcrossMountsTest, AFileLeftAsideByAKilledRunIsPutBackByTheNext)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(20'001, 'k');
    StalledFileSystem mount(scratch() + "/mount", {{"k.bin", body}}, "k.bin", 2);
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    const QString chosen = writeFile("photos/k.bin", body);
    QString aside;
    leaveAsideByAKilledRun(chosen, mount, scratch() + "/child-tmp", aside);
    ASSERT_FALSE(HasFatalFailure());

    // A start while its folder takes no renames (read-only for now) cannot
    // put it back: it stays recorded, hidden, for the next one.
    if (const ReadOnlyBind readOnly(scratch() + "/photos"); readOnly.mounted()) {
        EXPECT_EQ(RemoveOperation::putBackAsideItems(), 0);
        EXPECT_EQ(TemporaryItems::leftoversByPath(FileManager::asideKind).size(), 1u);
    }

    runAndWait(RemoveType::forever_());

    EXPECT_EQ(names(scratch() + "/photos"), QStringList{"k.bin"});
    QFile back(chosen);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), body);
    // Nothing is left to put back.
    EXPECT_EQ(RemoveOperation::putBackAsideItems(), 0);
    EXPECT_TRUE(TemporaryItems::leftoversByPath(FileManager::asideKind).empty());
#endif
}

// The file was left aside in a FUSE view that is mounted again before the
// next run: the view now has another device number and, for mergerfs,
// gives the file another inode number. It is put back all the same.
class AsideInARemountedViewTest : public RemovalAcrossMountsTest,
                                  public ::testing::WithParamInterface<FuseView::Kind> {};

TEST_P(AsideInARemountedViewTest, AFileLeftAsideInAViewMountedAgainIsPutBack)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    const QByteArray body(20'001, 'v');
    writeFile("photos/k.bin", body);
    const QString photos = scratch() + "/photos";
    const QString viewPath = scratch() + "/view";
    auto view = std::make_unique<FuseView>(GetParam(), photos, viewPath);
    if (!view->mounted()) {
        GTEST_SKIP() << FuseView::name(GetParam()) << " cannot mount here";
    }
    StalledFileSystem mount(scratch() + "/mount", {{"k.bin", body}}, "k.bin", 2);
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    QString aside;
    leaveAsideByAKilledRun(viewPath + "/k.bin", mount, scratch() + "/child-tmp", aside);
    ASSERT_FALSE(HasFatalFailure());
    const auto asideFile = QFile::encodeName(viewPath + '/' + aside);
    struct stat before {};
    ASSERT_EQ(::lstat(asideFile.constData(), &before), 0);

    // Taken off and mounted again. A folder of the old view held open keeps
    // it alive, off its place, and with it its device number, which is so
    // not given out again at once.
    const std::shared_ptr<int> oldView(new int(::open(QFile::encodeName(viewPath).constData(), O_RDONLY | O_DIRECTORY)),
                                       [](const int* fd) {
                                           ::close(*fd);
                                           delete fd;
                                       });
    ASSERT_GE(*oldView, 0);
    view.reset();
    view = std::make_unique<FuseView>(GetParam(), photos, viewPath);
    ASSERT_TRUE(view->mounted());
    struct stat after {};
    ASSERT_EQ(::lstat(asideFile.constData(), &after), 0);
    EXPECT_NE(after.st_dev, before.st_dev);

    EXPECT_EQ(RemoveOperation::putBackAsideItems(), 1);

    EXPECT_EQ(names(viewPath), QStringList{"k.bin"});
    EXPECT_EQ(names(photos), QStringList{"k.bin"});
    QFile back(photos + "/k.bin");
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), body);
    EXPECT_TRUE(TemporaryItems::leftoversByPath(FileManager::asideKind).empty());
#endif
}

INSTANTIATE_TEST_SUITE_P(EachView, AsideInARemountedViewTest,
                         ::testing::Values(FuseView::Kind::bindfs, FuseView::Kind::mergerfs),
                         [](const auto& info) { return std::string(FuseView::name(info.param)); });

// One file under two names on one disk: real/A/f.jpg mounted over
// real/B/g.jpg, the folder given through a link. The scan finds it once;
// and a removal told that one name is kept never takes the other, in any
// mode, whatever file system holds it.
TEST_F(RemovalAcrossMountsTest, AFileMountedOverAnotherNameIsOneFile)
{
    const QByteArray body(40'000, 'f');
    const QString chosenPath = writeFile("real/A/f.jpg", body);
    const QString keptPath = writeFile("real/B/g.jpg", "placeholder");
    ASSERT_TRUE(QFile::link(scratch() + "/real", scratch() + "/link"));
    const BindMount bound(chosenPath, keptPath);
    if (!bound.mounted()) {
        GTEST_SKIP() << "a bind mount needs root";
    }

    scan(scratch() + "/link");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(engine().totalFiles().isEmpty());

    for (const RemoveType::Kind removalKind : {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
        SCOPED_TRACE(modeName(removalKind));
        clearResults();
        auto kept = recorded(QFile::encodeName(scratch() + "/link/B/g.jpg"), false);
        auto chosen = recorded(QFile::encodeName(scratch() + "/link/A/f.jpg"), true);
        file({group({kept, chosen}, ControlState::mixed)});

        runAndWait(removal(removalKind));

        QFile still(chosenPath);
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), body);
        EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
        ASSERT_TRUE(chosen->removeError().has_value());
        EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(),
                  "This is the copy you kept, reached through another mount.");
        EXPECT_EQ(engine().succeedRemoveCount(), 0);
    }
}

// A destination folder that is the Trash's own folder spelled another way
// is the Trash: what goes there gets its information file.
TEST_F(RemovalAcrossMountsTest, TheTrashSpelledAnotherWayIsTheTrash)
{
    ASSERT_TRUE(Trash::createFolders());
    const QString files = QFile::decodeName(Trash::filesFolder());
    ASSERT_TRUE(QFile::link(files, scratch() + "/trash-link"));
    QStringList spellings{scratch() + "/trash-link", files + "/", files + "/./", QString(files).replace("/files", "//files")};
    BindMount bound(files);
    if (bound.mounted()) {
        spellings.append(bound.path());
    }
    int n = 0;
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        const QString name = QStringLiteral("t%1.bin").arg(n++);
        auto kept = scanned("keep/" + name, name.toLatin1(), false);
        auto chosen = scanned("chosen/" + name, name.toLatin1(), true);
        clearResults();
        file({group({kept, chosen}, ControlState::mixed)});

        runAndWait(RemoveType::folder(QFile::encodeName(spelling)));

        EXPECT_FALSE(exists(chosen));
        EXPECT_TRUE(QFile::exists(files + '/' + name));
        EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::infoFolder()) + '/' + name + ".trashinfo"));
    }
}

#ifdef TWINSWEEP_HAVE_FUSE
// The chosen copy lies on a network-like mount that loses its replies.
class LostReplyTest : public RemovalAcrossMountsTest {
protected:
    void SetUp() override
    {
        RemovalAcrossMountsTest::SetUp();
        server = folderAt("server");
        mount = std::make_unique<LostReplyFileSystem>(server, scratch() + "/mount");
    }
    void TearDown() override
    {
        mount.reset();
        RemovalAcrossMountsTest::TearDown();
    }
    // A kept copy on this disk, the chosen one on the mount.
    FileInfoPtr chooseOnMount(const QByteArray& body)
    {
        EXPECT_TRUE(writeFileBytes(QFile::encodeName(server + "/c.bin"), body));
        auto kept = scanned("keep/c.bin", body, false);
        auto chosen = recorded(QFile::encodeName(scratch() + "/mount/c.bin"), true);
        file({group({kept, chosen}, ControlState::mixed)});
        return chosen;
    }

    QString server;
    std::unique_ptr<LostReplyFileSystem> mount;
};

class LostReplyRemovalTest : public LostReplyTest, public ::testing::WithParamInterface<RemoveType::Kind> {};

// The removal of the chosen copy is done, but its answer is lost: the
// copy that arrived in the Trash or the folder stays, and the file counts
// as removed.
TEST_P(LostReplyRemovalTest, ARemovalWhoseAnswerWasLostCountsAsDone)
{
    if (!mount->mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    const QByteArray body(30'000, 'l');
    auto chosen = chooseOnMount(body);
    mount->loseReplyTo(LostReplyFileSystem::Lost::unlink);

    runAndWait(removal(GetParam()));

    EXPECT_FALSE(QFile::exists(server + "/c.bin"));
    EXPECT_EQ(arrived().size(), GetParam() == RemoveType::Kind::trash ? 2 : GetParam() == RemoveType::Kind::folder ? 1 : 0)
        << arrived().join(", ").toStdString();
    EXPECT_FALSE(chosen->removeError().has_value());
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    EXPECT_EQ(engine().failedRemoveCount(), 0);
}

// The move aside of the check is done, but its answer is lost: the chosen
// file is back under its own name, nothing is left aside, nothing goes.
TEST_P(LostReplyRemovalTest, AMoveAsideWhoseAnswerWasLostIsPutBack)
{
    if (!mount->mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    auto chosen = chooseOnMount(QByteArray(30'000, 'a'));
    mount->loseReplyTo(LostReplyFileSystem::Lost::rename);

    runAndWait(removal(GetParam()));

    EXPECT_EQ(names(server), QStringList{"c.bin"});
    EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
    EXPECT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    EXPECT_EQ(RemoveOperation::putBackAsideItems(), 0);
}

// The check set the chosen file aside and could not give it its name back:
// the file is not lost from sight, its error names where it is.
TEST_F(LostReplyTest, AFileThatCannotGetItsNameBackSaysWhereItIs)
{
    if (!mount->mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    auto chosen = chooseOnMount(QByteArray(30'000, 'n'));
    mount->failRenamesTo("/c.bin", EACCES);

    runAndWait(RemoveType::forever_());

    const QStringList left = names(server);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.front().startsWith(".twinsweep-aside-")) << left.front().toStdString();
    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(),
              ("\u201Cc.bin\u201D was set aside as \u201C" + left.front() +
               "\u201D in its folder for a check and could not get its name back. A removal after Twinsweep "
               "next starts gives it back. (Permission denied)")
                  .toStdString());
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    EXPECT_EQ(engine().failedRemoveCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachMode, LostReplyRemovalTest,
                         ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder),
                         [](const auto& info) { return modeName(info.param); });

// A move within a file system without renames that refuse to replace is a
// new link and a removal of the old one; when that removal fails, the move
// failed: the file is under its own name only. So too when the failure is
// one that could be a lost answer, but the old name is still listed.
TEST_F(LostReplyTest, AMoveWhoseOldNameStaysIsNoMove)
{
    if (!mount->mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    QDir().mkpath(server + "/dest");
    mount->refuseNoReplace(true);
    for (const int code : {EPERM, EIO}) {
        SCOPED_TRACE(code);
        // Chosen whole, so that no check moves it aside first.
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(server + "/c.bin"), "moved"));
        clearResults();
        auto chosen = recorded(QFile::encodeName(scratch() + "/mount/c.bin"), true);
        file({group({chosen})});
        mount->failRemovalsOf("/c.bin", code);

        runAndWait(RemoveType::folder(QFile::encodeName(scratch() + "/mount/dest")));

        EXPECT_EQ(names(server), (QStringList{"c.bin", "dest"}));
        EXPECT_TRUE(names(server + "/dest").isEmpty());
        EXPECT_TRUE(chosen->removeError().has_value());
        EXPECT_EQ(engine().succeedRemoveCount(), 0);
    }
}
#endif

// sshfs shows a file's status-change time as its modification time: a copy
// on it rewritten in place with its size and time kept still shows as
// scanned. The kept copy so rewritten no longer holds the content, and the
// chosen copy so rewritten is no copy any more: neither chosen file goes.
// c.bin, d.bin and e.bin are the only pairs of their sizes, which elsewhere
// are compared at the scan and never hashed: on a mount they are hashed all
// the same, so the removal tells which copy changed (the kept one of c.bin,
// the chosen one of d.bin, and of e.bin, both of whose copies are on the
// mount).
TEST_F(RemovalAcrossMountsTest, ACopyRewrittenOnAMountWithItsTimeKeptIsSeen)
{
    for (const RemoveType::Kind removalKind : {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
        SCOPED_TRACE(modeName(removalKind));
        const QString area = folderAt(QString::fromStdString(modeName(removalKind)));
        TwoNameMount mount(TwoNameMount::Kind::sshfsOverABind, area,
                           {{"a.bin", QByteArray(20'000, 'a')},
                            {"b.bin", QByteArray(20'000, 'b')},
                            {"c.bin", QByteArray(25'000, 'c')},
                            {"d.bin", QByteArray(30'000, 'd')}},
                           true);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why().toStdString();
        }
        for (const char* copy : {"/x-e.bin", "/y-e.bin"}) {
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(mount.files() + copy), QByteArray(35'000, 'e')));
        }
        scan(mount.root());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(engine().totalFiles().size(), 5);
        const auto chosenOnMount = [](const QString& name) {
            return name == "b.bin" || name == "d.bin" || name == "y-e.bin";
        };
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            EXPECT_FALSE(group->contentDigest().isEmpty());
        }
        // a.bin, c.bin: the copy on the mount is kept; b.bin, d.bin: the copy on the mount is chosen.
        // x-e.bin, y-e.bin: both on the mount, y-e.bin chosen.
        pick([&](const FileInfoPtr& f) {
            return f->name().endsWith("e.bin") ? f->name() == "y-e.bin"
                                               : f->displayPath().startsWith(mount.kept("")) == chosenOnMount(f->name());
        });
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/a.bin"), "A"));
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/b.bin"), "B"));
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/c.bin"), "C"));
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/d.bin"), "D"));
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(QFile::encodeName(mount.files() + "/y-e.bin"), "E"));
        const auto before = treeSnapshot(mount.root() + "/local");

        runAndWait(removal(removalKind));

        EXPECT_EQ(treeSnapshot(mount.root() + "/local"), before);
        EXPECT_TRUE(QFile::exists(mount.files() + "/b.bin"));
        EXPECT_TRUE(QFile::exists(mount.files() + "/d.bin"));
        EXPECT_TRUE(QFile::exists(mount.files() + "/y-e.bin"));
        EXPECT_TRUE(arrived().isEmpty()) << arrived().join(", ").toStdString();
        EXPECT_EQ(engine().succeedRemoveCount(), 0);
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            for (const FileInfoPtr& f : group->infos()) {
                if (f->removeError()) {
                    EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                              chosenOnMount(f->name()) ? "The file has changed since the scan."
                                                   : "The copy you kept has changed or is gone since the scan.");
                }
            }
        }
    }
}

// Copies on an exFAT or FAT stick (through FUSE, as such sticks are here),
// scanned there. The kept copy of a.bin and the chosen copy of b.bin are
// rewritten in place with their times put back, which such a disk cannot
// tell by any time: neither chosen copy goes, each with the reason of the
// copy that changed. e.bin, untouched, goes; so does every check leave the
// chosen files under their own names (fusefat dates a file anew when it is
// renamed, which is no change of the file). All the same when the disk's
// driver numbered its files anew since the scan (its caches dropped, the
// stick mounted again), which is no change of them either.
class StickRemovalTest
    : public RemovalAcrossMountsTest,
      public ::testing::WithParamInterface<std::tuple<StickVolume::Kind, RemoveType::Kind, Renumbering>> {};

TEST_P(StickRemovalTest, ACopyRewrittenWithItsTimePutBackIsSeen)
{
    const auto [stickKind, removalKind, renumbering] = GetParam();
    StickVolume stick(stickKind);
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QString k = stick.path() + "/k/";
    const QString c = stick.path() + "/c/";
    QDir().mkpath(k);
    QDir().mkpath(c);
    const std::map<QString, QByteArray> files = {
        {"a.bin", QByteArray(20'000, 'a')}, {"b.bin", QByteArray(20'000, 'b')}, {"e.bin", QByteArray(30'000, 'e')}};
    // Dated long ago, as files on a stick mostly are: a rename that dates
    // a file anew then shows.
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const auto& [name, bytes] : files) {
        for (const QString& folder : {k, c}) {
            QFile out(folder + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
            out.close();
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + name).constData(), longAgo, 0), 0);
        }
    }
    scan(stick.path());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(engine().totalFiles().size(), 3);
    pick([&](const FileInfoPtr& f) { return f->displayPath().startsWith(c); });
    QString why;
    if (!renumber(stick, renumbering, &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    if (renumbering != Renumbering::none) {
        for (const DuplicateFilesPtr& group : engine().totalFiles()) {
            for (const FileInfoPtr& f : group->infos()) {
                struct stat st {};
                ASSERT_EQ(::lstat(f->path().constData(), &st), 0);
                ASSERT_NE(st.st_ino, f->identity().inode) << f->displayPath().toStdString();
            }
        }
    }
    ASSERT_TRUE(rewriteShowingNoChange(QFile::encodeName(k + "a.bin"), "A"));
    ASSERT_TRUE(rewriteShowingNoChange(QFile::encodeName(c + "b.bin"), "B"));

    runAndWait(removal(removalKind));

    EXPECT_EQ(names(c), (QStringList{"a.bin", "b.bin"}));
    EXPECT_EQ(names(k), (QStringList{"a.bin", "b.bin", "e.bin"}));
    EXPECT_EQ(treeSnapshot(c).value("a.bin"), "file: " + files.at("a.bin"));
    EXPECT_EQ(treeSnapshot(c).value("b.bin"), "file: B" + files.at("b.bin").mid(1));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    if (removalKind != RemoveType::Kind::forever_) {
        EXPECT_TRUE(arrived().filter(".twinsweep").isEmpty()) << arrived().join(", ").toStdString();
        EXPECT_EQ(arrived().filter("e.bin").size(), removalKind == RemoveType::Kind::trash ? 2 : 1);
    }
    EXPECT_EQ(failureReasons(), (std::map<std::string, std::string>{
                           {"a.bin", "The copy you kept has changed or is gone since the scan."},
                           {"b.bin", "The file has changed since the scan."}}));
}

INSTANTIATE_TEST_SUITE_P(EachStickAndMode, StickRemovalTest,
                         ::testing::Combine(::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                                            ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash,
                                                              RemoveType::Kind::folder),
                                            ::testing::Values(Renumbering::none, Renumbering::cachesDropped,
                                                              Renumbering::mountedAgain)),
                         [](const auto& info) {
                             return std::string(StickVolume::name(std::get<0>(info.param))) +
                                    modeName(std::get<1>(info.param)) + renumberingName(std::get<2>(info.param));
                         });

// Another program writes on a stick while a removal runs there; such a disk
// shows no write whose time was put back, so only the content tells.
class StickRaceTest : public RemovalAcrossMountsTest, public ::testing::WithParamInterface<StickVolume::Kind> {};

// Three copies, two chosen. The kept copy is rewritten, its time put back,
// while the first chosen copy goes: the second is checked against the kept
// copy as it is then, not as it read for the first, and stays.
TEST_P(StickRaceTest, AKeptCopyRewrittenAfterTheFirstRemovalKeepsTheSecond)
{
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QByteArray body(300'000, 'k');
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const char* name : {"/k.bin", "/c1.bin", "/c2.bin"}) {
        const QByteArray path = QFile::encodeName(stick.path() + name);
        ASSERT_TRUE(writeFileBytes(path, body));
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), longAgo, 0), 0);
    }
    scan(stick.path());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(engine().totalFiles().size(), 1);
    pick([](const FileInfoPtr& f) { return f->name().startsWith("c"); });
    const QByteArray kept = QFile::encodeName(stick.path() + "/k.bin");
    RemovalStepGate gate(
        {QFile::encodeName(stick.path() + "/c1.bin"), QFile::encodeName(stick.path() + "/c2.bin")}, {1},
        {FileStep::remove});
    const int finished = delegate.count("removeFinished");

    engine().removeDuplicateFiles(RemoveType::forever_());
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    ASSERT_TRUE(rewriteShowingNoChange(kept, "K"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));

    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    const QStringList left = names(stick.path());
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_EQ(bytesOf(stick.path() + "/k.bin"), "K" + body.mid(1));
    const QString second = left.contains("c1.bin") ? "c1.bin" : "c2.bin";
    EXPECT_EQ(bytesOf(stick.path() + "/" + second), body);
    for (const FileInfoPtr& f : engine().totalFiles().value(0)->infos()) {
        if (f->name() == second) {
            ASSERT_TRUE(f->removeError().has_value());
            EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                      "The copy you kept has changed or is gone since the scan.");
        }
    }
}

// The same with the chosen copies on the Trash's own disk, where a move to
// the Trash would wait in a batch: a file whose kept copy was read goes at
// once, so that the second is checked against the kept copy as it is after
// the first went, not moved later on the strength of a check made before.
TEST_P(StickRaceTest, AKeptCopyRewrittenAfterTheFirstGoesToTheTrashKeepsTheSecond)
{
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QString home = folderAt("on-home");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(Trash::filesFolder())));
    const QByteArray body(300'000, 'k');
    const QByteArray kept = QFile::encodeName(stick.path() + "/k.bin");
    ASSERT_TRUE(writeFileBytes(kept, body));
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kept.constData(), longAgo, 0), 0);
    QList<FileInfoPtr> files{recorded(kept, false)};
    QSet<QByteArray> chosen;
    for (const char* name : {"/c1.bin", "/c2.bin"}) {
        chosen.insert(QFile::encodeName(home + name));
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(home + name), body));
        files.append(recorded(QFile::encodeName(home + name), true));
    }
    DuplicateFilesPtr copies = group(files, ControlState::mixed);
    copies->setContentDigest(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    file({copies});
    RemovalStepGate gate(chosen, {1}, {FileStep::rename});
    const int finished = delegate.count("removeFinished");

    engine().removeDuplicateFiles(RemoveType::trash());
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    ASSERT_TRUE(rewriteShowingNoChange(kept, "K"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));

    EXPECT_EQ(engine().succeedRemoveCount(), 1);
    const QStringList left = names(home);
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    EXPECT_EQ(bytesOf(home + "/" + left[0]), body);
    for (const FileInfoPtr& f : files) {
        if (f->name() == left[0]) {
            ASSERT_TRUE(f->removeError().has_value());
            EXPECT_EQ(f->removeError()->localizedDescription().toStdString(),
                      "The copy you kept has changed or is gone since the scan.");
        }
    }
}

// The chosen copy on the stick is rewritten, its time put back, while its
// kept copy (on a FUSE mount that holds the read of its last bytes) is
// read: the chosen copy is read after that, right before it would go, and
// stays.
TEST_P(StickRaceTest, AChosenCopyRewrittenWhileTheKeptOneIsReadStays)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QByteArray body(1024 * 1024 + 1, 'c');
    StalledFileSystem mount(folderAt("kept-mount"), {{"k.bin", body}}, "k.bin");
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    const QByteArray path = QFile::encodeName(stick.path() + "/c.bin");
    ASSERT_TRUE(writeFileBytes(path, body));
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), longAgo, 0), 0);
    auto chosen = recorded(path, true);
    auto kept = recorded(QFile::encodeName(mount.path() + "/k.bin"), false);
    DuplicateFilesPtr pair = group({kept, chosen}, ControlState::mixed);
    pair->setContentDigest(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    file({pair});

    engine().removeDuplicateFiles(RemoveType::forever_());
    ASSERT_TRUE(mount.waitStalled());
    ASSERT_TRUE(rewriteShowingNoChange(path, "C"));
    mount.release();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") == 1; }));

    EXPECT_EQ(bytesOf(stick.path() + "/c.bin"), "C" + body.mid(1));
    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(), "The file has changed since the scan.");
    EXPECT_EQ(engine().succeedRemoveCount(), 0);
#endif
}

// The stick's daemon dies while a file moves from the stick to the Trash:
// the copy there is whole, and whether the file left the stick cannot be
// told. The copy stays, with its information file, and the user reads that
// the file may now be in both places.
TEST_P(StickRaceTest, AStickWhoseDaemonDiesMidMoveSaysTheFileMayBeInBothPlaces)
{
    StickVolume stick(GetParam());
    if (!stick.mounted()) {
        GTEST_SKIP() << stick.why().toStdString();
    }
    const QByteArray body(100'000, 'm');
    const QByteArray path = QFile::encodeName(stick.path() + "/m.bin");
    ASSERT_TRUE(writeFileBytes(path, body));
    auto chosen = recorded(path, true);
    file({group({scanned("kept/m.bin", body, false), chosen}, ControlState::mixed)});
    const pid_t daemon = stick.daemonPid();
    ASSERT_GT(daemon, 0);
    RemovalStepGate gate({path}, {1}, {FileStep::remove});

    engine().removeDuplicateFiles(RemoveType::trash());
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return stick.daemonPid() == 0; }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") == 1; }));

    EXPECT_EQ(engine().succeedRemoveCount(), 0);
    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(),
              "\u201Cm.bin\u201D was copied to the Trash, but whether it left its place cannot be told: it may now "
              "be in both places.");
    EXPECT_EQ(bytesOf(QFile::decodeName(Trash::filesFolder()) + "/m.bin"), body);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::infoFolder()) + "/m.bin.trashinfo"));
}

INSTANTIATE_TEST_SUITE_P(EachStick, StickRaceTest, ::testing::Values(StickVolume::Kind::exfat, StickVolume::Kind::fat),
                         [](const auto& info) { return std::string(StickVolume::name(info.param)); });

// The kept copy lies on a FUSE mount whose reads are slow: reading it for
// the content check moves the progress within the file's step, and a stop
// during that reading ends the run at once, with the chosen file untouched
// and not counted as failed.
TEST_F(RemovalAcrossMountsTest, ReadingAKeptCopyOnAMountShowsInTheProgressAndStops)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    // Not a whole number of pages: its last read, which the mount holds,
    // comes after several chunks read.
    const QByteArray body(16 * 1024 * 1024 + 1, 'p');
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        const QString place = stop ? "stop" : "whole";
        StalledFileSystem mount(folderAt(place + "-mount"), {{"k.bin", body}}, "k.bin");
        if (!mount.mounted()) {
            GTEST_SKIP() << "no FUSE file system could be mounted here";
        }
        if (stop) {
            mount.holdReadsFrom(2 * 1024 * 1024);  // most of the file is still to read
        }
        auto chosen = scanned(place + "/k.bin", body, true);
        auto kept = recorded(QFile::encodeName(mount.path() + "/k.bin"), false);
        DuplicateFilesPtr pair = group({kept, chosen}, ControlState::mixed);
        pair->setContentDigest(digest);
        file({pair});
        progress.clear();
        const int finished = delegate.count("removeFinished");

        engine().removeDuplicateFiles(RemoveType::forever_());

        ASSERT_TRUE(mount.waitStalled());
        ASSERT_TRUE(waitUntil([&] { return !progress.isEmpty(); }));
        EXPECT_GT(progress.back(), 0.0);
        EXPECT_LT(progress.back(), 1.0);
        if (stop) {
            const auto asked = std::chrono::steady_clock::now();
            engine().setRemoveStop(true);
            engine().removeQueue().cancelAllOperations();
            // The held read answers: the reading sees the stop before its
            // next chunk, and reads no further.
            mount.release();
            ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1) * sanitizerSlowdown());
            EXPECT_LT(mount.furthestRead(), 4 * 1024 * 1024);
            EXPECT_TRUE(exists(chosen));
            EXPECT_FALSE(chosen->removeError().has_value());
            EXPECT_EQ(engine().succeedRemoveCount(), 0);
        } else {
            mount.release();
            ASSERT_TRUE(waitUntil([&] { return delegate.count("removeFinished") > finished; }));
            EXPECT_FALSE(exists(chosen));
            EXPECT_EQ(engine().succeedRemoveCount(), 1);
            // The engine's thread tells of the end at once; the progress, as
            // the screen's answer to that end, comes through the main queue,
            // where the file's last step was put before it.
            EXPECT_TRUE(waitUntil([&] { return progress.back() == 1.0; })) << progress.back();
        }
        engine().setRemoveStop(false);
    }
#endif
}

// One copy lies on an rclone mount of a remote named in a configuration
// that is gone since: whether it shows this machine's other copy cannot be
// known, so the chosen one stays, and says which file could not be
// checked: the copy kept on the mount, or the chosen one on it beside a
// kept copy that is an ordinary file here.
TEST_F(RemovalAcrossMountsTest, ACopyOnAMountThatCannotBeResolvedLeavesTheChosenOne)
{
    const QByteArray body(10'000, 'r');
    for (const bool keptOnTheMount : {true, false}) {
        SCOPED_TRACE(keptOnTheMount ? "the kept copy on the mount" : "the chosen copy on the mount");
        const QString side = keptOnTheMount ? "kept" : "chosen";
        auto local = scanned(side + "/photos/r.bin", body, keptOnTheMount);
        const QString config = scratch() + "/" + side + "/rclone.conf";
        const QString view = folderAt(side + "/view");
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(config), "[mine]\ntype = local\n"));
        // The chosen copy's mount shows a folder of its own, not the kept file.
        const QString shown = keptOnTheMount ? scratch() + "/kept/photos" : folderAt("chosen/elsewhere");
        if (!keptOnTheMount) {
            writeFile("chosen/elsewhere/r.bin", body);
        }
        if (::geteuid() != 0 || ::access("/usr/bin/rclone", X_OK) != 0 ||
            !runToEnd("/usr/bin/rclone", {"mount", "--daemon", "--config", config, "mine:" + shown, view})) {
            GTEST_SKIP() << "rclone cannot mount here";
        }
        const std::shared_ptr<void> unmount(nullptr,
                                            [&](void*) { ::umount2(QFile::encodeName(view).constData(), MNT_DETACH); });
        ASSERT_TRUE(QFile::remove(config));
        auto onTheMount = recorded(QFile::encodeName(view + "/r.bin"), !keptOnTheMount);
        file({group({onTheMount, local}, ControlState::mixed)});
        const FileInfoPtr chosen = keptOnTheMount ? local : onTheMount;

        runAndWait(RemoveType::forever_());

        EXPECT_TRUE(exists(chosen));
        ASSERT_TRUE(chosen->removeError().has_value());
        EXPECT_EQ(chosen->removeError()->localizedDescription(),
                  keptOnTheMount ? QString("The copy you kept, \u201C%1\u201D, cannot be checked.").arg(view + "/r.bin")
                                 : QString("\u201Cr.bin\u201D cannot be checked against the copy you kept."));
        EXPECT_EQ(engine().succeedRemoveCount(), 0);
    }
}

// A chosen file whose kept copy lies on another disk is moved aside and
// back to be told apart from it, which moves its status-change time. When
// it then stays (its removal fails), a later run still knows it as the
// file scanned, and removes it.
TEST_F(RemovalAcrossMountsTest, AFileCheckedAgainstACopyOnAnotherDiskIsRemovedByALaterRun)
{
    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QByteArray body(30'000, 'd');
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(volume.path() + "/keep.bin"), body));
    auto kept = recorded(QFile::encodeName(volume.path() + "/keep.bin"), false);
    auto chosen = scanned("photos/d.bin", body, true);
    file({group({kept, chosen}, ControlState::mixed)});
    FileManagerFaults faults;
    faults.fail = [](FileStep step, const QByteArray&) { return step == FileStep::remove ? EPERM : 0; };
    FileManager::setFaults(faults);

    runAndWait(RemoveType::forever_());

    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_TRUE(exists(chosen));
    EXPECT_TRUE(names(scratch() + "/photos") == QStringList{"d.bin"});
    FileManager::clearFaults();
    chosen->setSelected(true);

    runAndWait(RemoveType::forever_());

    EXPECT_FALSE(exists(chosen));
    EXPECT_TRUE(exists(kept));
    EXPECT_EQ(engine().succeedRemoveCount(), 1);
}

// A mount of other storage (here an rclone mount of another folder) that
// holds true copies: the chosen copies on this disk go, in every mode.
TEST_F(RemovalAcrossMountsTest, TrueCopiesOnAMountOfOtherStorageLetTheLocalOnesGo)
{
    for (const RemoveType::Kind removalKind : {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
        SCOPED_TRACE(modeName(removalKind));
        const QString area = folderAt(QString::fromStdString(modeName(removalKind)));
        TwoNameMount mount(TwoNameMount::Kind::rcloneSftp, area,
                           {{"a.bin", QByteArray(20'000, 'a')}, {"b.bin", QByteArray(20'000, 'b')}}, true);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why().toStdString();
        }
        scan(mount.root());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(engine().totalFiles().size(), 2);
        pick([&](const FileInfoPtr& f) { return f->displayPath().startsWith(mount.chosen("")); });

        runAndWait(removal(removalKind));

        EXPECT_TRUE(names(mount.root() + "/local").isEmpty());
        EXPECT_EQ(names(mount.files()), (QStringList{"a.bin", "b.bin"}));
        EXPECT_EQ(engine().succeedRemoveCount(), 2);
        EXPECT_EQ(engine().failedRemoveCount(), 0);
    }
}

// sshfs and rclone views of the folder that holds a scanned one, given as
// folders to scan of their own, show that one again: each is left out and
// named, as a view of the scanned folder itself is, and no file is a
// duplicate of itself.
TEST_F(RemovalAcrossMountsTest, AViewOfTheFolderAboveAScannedOneIsNamedAndLeftOut)
{
    const QString above = folderAt("above");
    const QString scanned = above + "/photos";
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(scanned + "/solo.bin"), "alone"));
    const QString sshfsView = scratch() + "/sshfs-view";
    const QString rcloneView = scratch() + "/rclone-view";
    SshfsView sshfs(scratch(), above, sshfsView);
    RcloneView rclone(rcloneView, scratch(), {"--config", "/dev/null", above, rcloneView});
    bool any = false;
    for (const auto& [name, view, mounted] : {std::tuple{"sshfs", sshfsView, sshfs.mounted()},
                                              std::tuple{"rclone", rcloneView, rclone.mounted()}}) {
        SCOPED_TRACE(name);
        if (!mounted) {
            continue;
        }
        any = true;
        scan(QStringList{scanned, view});
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(engine().totalFiles().isEmpty());
        EXPECT_EQ(engine().leftOutFolders(),
                  (QList<LeftOutFolder>{{QFile::encodeName(view), LeftOutFolder::Reason::viewOfScanned}}));
    }
    if (!any) {
        GTEST_SKIP() << sshfs.why().toStdString() << "; " << rclone.why().toStdString();
    }
}

// Copies kept on an sshfs (-o follow_symlinks) or rclone sftp mount of this
// machine, where the files served are links to the copies: the mount shows
// what they lead to, and so are they read. The chosen local copy of a.bin
// goes; so does the chosen copy of b.bin on the mount (the link it is).
TEST_F(RemovalAcrossMountsTest, CopiesServedAsLinksAreReadWhereTheyLead)
{
    for (const bool byRclone : {false, true}) {
        for (const RemoveType::Kind removalKind :
             {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
            SCOPED_TRACE((byRclone ? "rclone " : "sshfs ") + modeName(removalKind));
            const QString area = folderAt(QString(byRclone ? "rclone-" : "sshfs-") + QString::fromStdString(modeName(removalKind)));
            const QByteArray a(20'000, 'a');
            const QByteArray b(30'000, 'b');
            // The server's folder holds links to the copies, which lie beside it.
            for (const auto& [name, bytes] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
                ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/real/" + name), bytes));
                ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/R/local/" + name), bytes));
                ASSERT_TRUE(QDir().mkpath(area + "/served"));
                ASSERT_TRUE(QFile::link(QStringLiteral("../real/") + name, area + "/served/" + name));
            }
            const QString view = area + "/R/view";
            std::unique_ptr<SshfsView> sshfs;
            std::unique_ptr<LoopbackSsh> server;
            std::unique_ptr<RcloneView> rclone;
            if (byRclone) {
                server = std::make_unique<LoopbackSsh>(area + "/ssh");
                if (server->running()) {
                    rclone = std::make_unique<RcloneView>(view, area,
                                                          QStringList{"--config", "/dev/null",
                                                                      server->rcloneRemote(area + "/served"), view});
                }
                if (!rclone || !rclone->mounted()) {
                    GTEST_SKIP() << (rclone ? rclone->why().toStdString() : "no sshd could be started");
                }
            } else {
                sshfs = std::make_unique<SshfsView>(area, area + "/served", view, "127.0.0.1",
                                                    QStringList{"follow_symlinks"});
                if (!sshfs->mounted()) {
                    GTEST_SKIP() << sshfs->why().toStdString();
                }
            }
            scan(area + "/R");
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(engine().totalFiles().size(), 2);
            pick([&](const FileInfoPtr& f) { return f->displayPath().startsWith(view) == (f->name() == "b.bin"); });

            runAndWait(removal(removalKind));

            EXPECT_EQ(engine().succeedRemoveCount(), 2);
            for (const DuplicateFilesPtr& group : engine().totalFiles()) {
                for (const FileInfoPtr& f : group->infos()) {
                    EXPECT_FALSE(f->removeError().has_value())
                        << f->displayPath().toStdString() << ": " << f->removeError()->localizedDescription().toStdString();
                }
            }
            EXPECT_FALSE(QFile::exists(area + "/R/local/a.bin"));
            EXPECT_EQ(bytesOf(area + "/R/local/b.bin"), b);
            EXPECT_EQ(bytesOf(area + "/real/a.bin"), a);
            EXPECT_EQ(bytesOf(area + "/real/b.bin"), b);
        }
    }
}

// Copies kept on an rclone mount of other storage (here its memory) made
// with an option between the remote and the mount point: other storage
// still, so the chosen local copies go.
TEST_F(RemovalAcrossMountsTest, CopiesOnOtherStorageMountedWithAnOptionBetweenLetTheLocalOnesGo)
{
    const QString view = scratch() + "/R/memory";
    // Without a cache: a copy written through it has arrived once closed.
    RcloneView memory(view, scratch(), {"--config", "/dev/null", ":memory:", "--dir-cache-time", "1m", "R/memory"});
    if (!memory.mounted()) {
        GTEST_SKIP() << memory.why().toStdString();
    }
    const QByteArray a(20'000, 'a');
    const QByteArray b(30'000, 'b');
    for (const auto& [name, bytes] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(scratch() + "/R/local/" + name), bytes));
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(view + '/' + name), bytes));
    }
    scan(scratch() + "/R");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(engine().totalFiles().size(), 2);
    pick([&](const FileInfoPtr& f) { return !f->displayPath().startsWith(view); });

    runAndWait(RemoveType::forever_());

    EXPECT_EQ(engine().succeedRemoveCount(), 2);
    for (const DuplicateFilesPtr& group : engine().totalFiles()) {
        for (const FileInfoPtr& f : group->infos()) {
            EXPECT_FALSE(f->removeError().has_value())
                << f->displayPath().toStdString() << ": " << f->removeError()->localizedDescription().toStdString();
        }
    }
    EXPECT_TRUE(names(scratch() + "/R/local").isEmpty());
    EXPECT_EQ(bytesOf(view + "/a.bin"), a);
    EXPECT_EQ(bytesOf(view + "/b.bin"), b);
}

// A name the hosts file gives this machine, other than its own name and
// "localhost" (a container's, a distribution's alias of the loopback), as
// the system's resolver gives it; empty when the hosts file has none.
QString loopbackAliasOfTheHostsFile()
{
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly)) {
        return {};
    }
    char own[256] = {};
    ::gethostname(own, sizeof own - 1);
    for (QByteArray line : hosts.readAll().split('\n')) {
        line = line.left(line.contains('#') ? line.indexOf('#') : line.size()).simplified();
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[0].startsWith("127.")) {
            continue;
        }
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QByteArray name = fields[i].toLower();
            if (name != "localhost" && !name.endsWith(".localhost") && name != QByteArray(own).toLower() &&
                !name.startsWith(QByteArray(own).toLower() + '.') && !QByteArray(own).toLower().startsWith(name + '.')) {
                return QString::fromLatin1(fields[i]);
            }
        }
    }
    return {};
}

// rclone with its full cache, reaching this machine by a name the hosts
// file gives it: a mount of this machine, looked through to the local
// file, though its cache answers for the file aside. No chosen name takes
// the kept one with it.
class TwoNameByAHostsAliasTest : public TwoNameAtTheAnyAddressTest {};

TEST_P(TwoNameByAHostsAliasTest, NoChosenNameTakesTheKeptOneWithIt)
{
    const QString alias = loopbackAliasOfTheHostsFile();
    if (alias.isEmpty()) {
        GTEST_SKIP() << "the hosts file names the loopback by no name but this machine's own and localhost";
    }
    expectNoChosenNameGoes(alias, true);
}

INSTANTIATE_TEST_SUITE_P(
    EachMode, TwoNameByAHostsAliasTest,
    ::testing::Combine(::testing::Values(TwoNameMount::Kind::rcloneSftpCaching),
                       ::testing::Values(RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder)),
    [](const auto& info) {
        return std::string(TwoNameMount::name(std::get<0>(info.param))) + modeName(std::get<1>(info.param));
    });

// Copies on an rclone mount of this machine that holds writes in its cache
// until it sends them (here for an hour), with true copies on this disk. The
// kept a.bin and the chosen b.bin on the mount are rewritten through it,
// their size and time kept: until the daemon writes them, the new bytes are
// only in its cache, and the local files hold the old ones. Neither chosen
// copy goes: the kept a.bin is no longer a copy, and b.bin has changes its
// mount has not written yet. d.bin, untouched, goes.
TEST_F(RemovalAcrossMountsTest, ACopyRewrittenThroughAMountThatHoldsWritesIsSeen)
{
    for (const RemoveType::Kind removalKind : {RemoveType::Kind::forever_, RemoveType::Kind::trash, RemoveType::Kind::folder}) {
        SCOPED_TRACE(modeName(removalKind));
        const QString area = folderAt(QString::fromStdString(modeName(removalKind)));
        const std::map<QString, QByteArray> files{
            {"a.bin", QByteArray(20'000, 'a')}, {"b.bin", QByteArray(25'000, 'b')}, {"d.bin", QByteArray(30'000, 'd')}};
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/served/" + name), bytes));
            ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/R/local/" + name), bytes));
        }
        RcloneView view(area + "/R/view", area,
                        {"--config", "/dev/null", "served", "--vfs-cache-mode", "writes", "--vfs-write-back", "1h",
                         "--cache-dir", area + "/cache", "R/view"});
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        scan(area + "/R");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(engine().totalFiles().size(), 3);
        const auto chosenOnMount = [](const QString& name) { return name != "a.bin"; };
        pick([&](const FileInfoPtr& f) { return f->displayPath().startsWith(view.path()) == chosenOnMount(f->name()); });
        ASSERT_TRUE(view.rewriteKeepingTimes("a.bin", "A"));
        ASSERT_TRUE(view.rewriteKeepingTimes("b.bin", "B"));
        ASSERT_EQ(bytesOf(area + "/served/b.bin"), files.at("b.bin")) << "the daemon wrote the change at once";

        runAndWait(removal(removalKind));

        EXPECT_EQ(engine().succeedRemoveCount(), 1);
        EXPECT_FALSE(QFile::exists(area + "/served/d.bin"));
        EXPECT_EQ(bytesOf(area + "/R/local/a.bin"), files.at("a.bin"));
        EXPECT_EQ(bytesOf(view.path() + "/a.bin"), "A" + files.at("a.bin").mid(1));
        EXPECT_EQ(bytesOf(view.path() + "/b.bin"), "B" + files.at("b.bin").mid(1));
        EXPECT_TRUE(arrived().filter("a.bin").isEmpty() && arrived().filter("b.bin").isEmpty())
            << arrived().join(", ").toStdString();
        EXPECT_EQ(failureReasons(), (std::map<std::string, std::string>{
                               {"a.bin", "The copy you kept has changed or is gone since the scan."},
                               {"b.bin", "The file has changes its mount has not written yet."}}));
    }
}

// True copies kept on rclone mounts of this machine made the ways a user
// makes them (a local remote whose path is the folder its daemon started
// in, a configuration or a remote named only in its environment, an option
// between the remote and the mount point): each is looked through to the
// folder it shows, so the chosen local copies go.
TEST_F(RemovalAcrossMountsTest, TrueCopiesOnAMountOfThisMachineHoweverItWasMadeLetTheLocalOnesGo)
{
    const QString config = scratch() + "/elsewhere.conf";
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(config), "[srv]\ntype = local\n"));
    struct Form {
        const char* what;
        bool inServed;  // started in the folder served
        QStringList words;
        QStringList environment;
    };
    const Form forms[] = {
        {"started in the folder", true, {"--config", config, "srv:", "../R/view"}, {}},
        {"configured in its environment", false, {"srv:served", "R/view"}, {"RCLONE_CONFIG=" + config}},
        {"a remote only in its environment", false, {"mine:served", "R/view"}, {"RCLONE_CONFIG_MINE_TYPE=local"}},
        {"an option between", false, {"--config", config, "srv:served", "--dir-cache-time", "1m", "R/view"}, {}},
    };
    int made = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const QString area = folderAt("form" + QString::number(++made));
        const QByteArray a(20'000, 'a');
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/served/a.bin"), a));
        ASSERT_TRUE(writeFileBytes(QFile::encodeName(area + "/R/local/a.bin"), a));
        RcloneView view(area + "/R/view", form.inServed ? area + "/served" : area, form.words, form.environment);
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        scan(area + "/R");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(engine().totalFiles().size(), 1);
        pick([&](const FileInfoPtr& f) { return !f->displayPath().startsWith(view.path()); });

        runAndWait(RemoveType::forever_());

        EXPECT_EQ(engine().succeedRemoveCount(), 1);
        EXPECT_FALSE(QFile::exists(area + "/R/local/a.bin"));
        EXPECT_EQ(bytesOf(area + "/served/a.bin"), a);
    }
}

}  // namespace
