// Removal of the chosen images: Trash, folder, permanent; failures and stop.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "Foundation/FileManager.h"
#include "Foundation/Trash.h"
#include "GA/QVDAEventObserver.h"
#include "Main/GACollectionManager.h"
#include "QVBaseLib/Helper.h"
#include "ScanImagesRemoveFixture.h"
#include "ScanImagesTestSupport.h"
#include "TestSupport.h"
#include "BtrfsVolume.h"
#include "WindowsNamesVolume.h"

namespace {

// A folder swapped for a link after the search never leads a removal to the
// image that stays, in any mode; a file swapped for a link is refused too.
TEST_F(ScanImagesRemoveTest, aFolderOrFileSwappedForALinkIsNeverRemovedThrough)
{
    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    const QString r = scratch() + "/R";
    // Remove types 0, 1 and 2 are tried with the folder swapped for a link; 3 is not a remove type
    // but the case where the file itself is swapped, and it runs as type 1 (see 598).
    for (uint mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        const QString kept = writeFile("R/A/y.png", QByteArray(100, 'x'));
        const QString chosen = writeFile("R/B/y.png", QByteArray(100, 'x'));
        // The chosen copy gets the kept copy's times, so that before the swap the two copies
        // differ in no time stamp.
        copyTimes(kept, chosen);
        // The script captures by reference, so it reads this iteration's kept and chosen; each
        // iteration installs a new script before it searches.
        ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
            sendFound(found, kept, {kept, chosen});
            sendProgress(progress, 1, 1, 0, QString());
            return kOk;
        };
        manager_->findDuplicateImages({QFile::encodeName(r)});
        const auto groups = manager_->dupImages();
        ASSERT_EQ(groups.size(), 1);
        // An empty list clears every selection, so after 588 only the chosen copy is picked.
        select(groups, {});
        ScanImagesItemPtr item;
        for (const auto& i : groups[0]->dupImageItems()) {
            if (i->imagePath() == chosen) {
                item = i;
            }
        }
        ASSERT_TRUE(item);
        item->setIsSelect(true);
        if (mode == 3) {
            // The file itself became a link to the one that stays.
            ASSERT_TRUE(QFile::remove(chosen));
            ASSERT_TRUE(QFile::link(kept, chosen));
        } else {
            // After this, R/B is a link to R/A, so the path R/B/y.png that the search reported now
            // names the kept image; following it would remove the copy meant to stay.
            ASSERT_TRUE(QDir(r).rename("B", "B.moved"));
            ASSERT_TRUE(QFile::link(r + "/A", r + "/B"));
        }
        // The snapshot is taken after the swap, so the check at 602 shows that the removal changed
        // nothing, the new link included.
        const auto before = treeSnapshot(r);
        manager_->setRemoveType(mode == 3 ? 1 : mode);
        manager_->setRemovePath(QFile::encodeName(dest));
        removeAndWait(groups);

        EXPECT_EQ(treeSnapshot(r), before);
        EXPECT_TRUE(QDir(dest).isEmpty());
        EXPECT_TRUE(QDir(QFile::decodeName(Trash::filesFolder())).isEmpty());
        EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
        EXPECT_TRUE(item->isRemoveFailed());
        ASSERT_TRUE(item->removeError().has_value());
        EXPECT_EQ(item->removeError()->localizedDescription(), "The file has changed since the scan.");
        // Clearing R lets the next mode write fresh files and make its own swap.
        QDir(r).removeRecursively();
    }
}

TEST_F(ScanImagesRemoveTest, toTheTrashWithInformationAndGroupsThatKeepTwo)
{
    QVDAEventRecorder recorder;
    auto groups = search({{"a.png", "b.png", "c.png"}, {"d.png", "e.png", "f.png"}});
    select(groups, {"a.png", "b.png", "d.png"});
    manager_->setRemoveType(0);
    // Each picked file's allocated bytes are summed before it goes, because the success size
    // counts blocks freed, not the 100-byte lengths that groupSize adds up.
    qint64 freed = 0;
    for (const char* name : {"/pics/a.png", "/pics/b.png", "/pics/d.png"}) {
        freed += qint64(allocatedBytes(QFile::encodeName(scratch() + name)));
    }
    ASSERT_GT(freed, 0);
    removeAndWait(groups);

    // Taking the events from removeStart on skips those of the search, so exactly a start and a
    // finish must follow, with no stop.
    EXPECT_EQ(delegate_.events().mid(delegate_.events().indexOf("removeStart")), (QStringList{"removeStart", "removeFinish"}));
    // A finished removal leaves scan state 8; a stopped one leaves 7 (see 748).
    EXPECT_EQ(manager_->scanState(), 8u);
    EXPECT_EQ(manager_->removeImagesTotalCount(), 3);
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 3);
    EXPECT_EQ(manager_->removeImagesSuccessSize(), freed);
    // Progress is reported once per image: with three images, that is 1/3, 2/3, then 1.
    EXPECT_EQ(delegate_.progress(), (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::filesFolder()) + "/a.png"));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(Trash::infoFolder()) + "/a.png.trashinfo"));
    EXPECT_FALSE(QFile::exists(scratch() + "/pics/a.png"));

    // The group left with one image is gone; the other keeps two, unselected.
    const auto left = manager_->dupImages();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(names(left), (QStringList{"e.png", "f.png"}));
    // The a/b/c group kept only c and was dropped, so the d/e/f group is now the first and is
    // renamed; its size is 2 × 100 bytes.
    EXPECT_EQ(left[0]->groupName(), "Group 1");
    EXPECT_EQ(left[0]->groupCount(), 2);
    EXPECT_EQ(left[0]->groupSize(), 200);
    EXPECT_EQ(left[0]->isSelect(), 0);
    EXPECT_TRUE(recorder.contains("AfterDeleter", "SuccessRemove", "3_3_Image"));

    // A second removal adds to the counts; a new search clears them.
    select(left, {"e.png"});
    removeAndWait(left);
    // Counts add up across removals: 3 from the first removal and 1 from this one give 4.
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 4);
    search({{"g.png", "h.png"}});
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
}

TEST_F(ScanImagesRemoveTest, toAFolderNeverReplacingAndPermanently)
{
    auto groups = search({{"a.png", "b.png", "c.png"}});
    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    // A file with other bytes already takes the name a.png in the folder, to prove that the move
    // picks another name rather than replacing it.
    QFile taken(dest + "/a.png");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    select(groups, {"a.png"});
    manager_->setRemoveType(2);
    manager_->setRemovePath(QFile::encodeName(dest));
    removeAndWait(groups);
    QStringList inDest = QDir(dest).entryList(QDir::Files);
    inDest.sort();
    ASSERT_EQ(inDest.size(), 2);
    // After sorting, the stamped name comes first: the space after "a" (0x20) sorts before the dot
    // of "a.png" (0x2E).
    EXPECT_EQ(inDest[1], "a.png");
    EXPECT_TRUE(QRegularExpression(R"(^a \d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\.png$)").match(inDest[0]).hasMatch()) << inDest[0].toStdString();
    QFile kept(dest + "/a.png");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    // Called directly, the name is stamped because dest/a.png is taken.
    const QString stamped = manager_->setRemoveDestPath(dest, "a.png");
    EXPECT_TRUE(stamped.startsWith(dest + "/a ")) << stamped.toStdString();
    // Creating dest/a takes the bare name too, so the next call must stamp it.
    QFile bare(dest + "/a");
    ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
    // A name without an extension takes the stamp and no dot.
    EXPECT_TRUE(QRegularExpression(R"(/a \d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}$)")
                    .match(manager_->setRemoveDestPath(dest, "a"))
                    .hasMatch());

    // The groups are read again, since a.png left them in the first removal.
    groups = manager_->dupImages();
    select(groups, {"b.png"});
    manager_->setRemoveType(1);
    removeAndWait(groups);
    EXPECT_FALSE(QFile::exists(scratch() + "/pics/b.png"));
    // Type 1 deletes for good, so nothing reaches the Trash.
    EXPECT_EQ(QDir(QFile::decodeName(Trash::filesFolder())).entryList(QDir::Files).size(), 0);
}

TEST_F(ScanImagesRemoveTest, missingFilesFailingMovesAndUnknownModesCountAsFailed)
{
    QVDAEventRecorder recorder;
    auto groups = search({{"a.png", "b.png", "c.png"}});
    select(groups, {"a.png", "b.png", "c.png"});
    // a.png is deleted after it was picked, which gives the "no longer there" error checked at
    // 714–717.
    QFile::remove(scratch() + "/pics/a.png");
    FileManagerFaults faults;
    // Only a rename of a path ending in b.png fails, with EACCES; the move to the Trash of b.png
    // fails that way and b.png stays (720).
    faults.fail = [](FileStep step, const QByteArray& path) {
        return step == FileStep::rename && path.endsWith("b.png") ? EACCES : 0;
    };
    FileManager::setFaults(faults);
    ScanImagesItemPtr a, b, c;
    for (const auto& item : groups[0]->dupImageItems()) {
        (item->imageName() == "a.png" ? a : item->imageName() == "b.png" ? b : c) = item;
    }
    manager_->setRemoveType(0);
    removeAndWait(groups);

    EXPECT_TRUE(a->isRemoveFailed());
    // A failed image is unselected as well as marked.
    EXPECT_FALSE(a->isSelect());
    ASSERT_TRUE(a->removeError().has_value());
    EXPECT_EQ(a->removeError()->domain, "file path does not exist.");
    EXPECT_EQ(a->removeError()->code, 1);
    EXPECT_EQ(a->removeError()->localizedDescription(),
              "\u201Ca.png\u201D is no longer there: it was moved or deleted since the scan.");
    EXPECT_TRUE(b->isRemoveFailed());
    EXPECT_TRUE(b->removeError().has_value());
    EXPECT_TRUE(QFile::exists(scratch() + "/pics/b.png"));
    EXPECT_FALSE(c->isRemoveFailed());
    // The two failures recorded are a.png and b.png.
    EXPECT_EQ(recorder.count("AfterDeleter", "Fail"), 2);
    EXPECT_EQ(delegate_.events().back(), "removeFinish");
    // Failed images stay in their group; the removed one leaves it.
    EXPECT_EQ(names(manager_->dupImages()), (QStringList{"a.png", "b.png"}));

    FileManager::clearFaults();
    groups = search({{"x.png", "y.png"}});
    select(groups, {"x.png"});
    const auto items = groups[0]->dupImageItems();
    // Type 7 is none of 0, 1 or 2: nothing is removed, the picked image is marked failed and
    // progress ends at 0.
    manager_->setRemoveType(7);
    removeAndWait(groups);
    EXPECT_TRUE(QFile::exists(scratch() + "/pics/x.png"));
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
    // Only x.png is picked, but either item may be x.png, hence the test on both.
    EXPECT_TRUE(items[0]->isRemoveFailed() || items[1]->isRemoveFailed());
    EXPECT_EQ(delegate_.progress().back(), 0.0);
}

TEST_F(ScanImagesRemoveTest, aStopTakesRemovedImagesOutBeforeItIsReported)
{
    auto groups = search({{"a.png", "b.png"}, {"c.png", "d.png", "e.png"}});
    select(groups, {"a.png", "c.png", "d.png"});
    // The stop comes on the first progress report, so exactly one image goes (749).
    delegate_.onRemoveProgress = [&](double) { manager_->stopRemove(); };
    manager_->setRemoveType(1);
    removeAndWait(groups);
    EXPECT_EQ(delegate_.events().back(), "removeStop");
    EXPECT_EQ(delegate_.events().filter("removeFinish").size(), 0);
    EXPECT_EQ(manager_->scanState(), 7u);
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 1);
    // Whichever went first is no longer listed; the others stay selected.
    const auto left = manager_->dupImages();
    const QStringList listed = names(left);
    // Five images were listed before. If a.png went, b.png is left alone, its group drops out, and
    // c, d and e remain: 3 + 1 + 1 = 5. If c.png or d.png went, both groups stay with four names:
    // 4 + 1 = 5.
    EXPECT_EQ(listed.size() + 1 + (left.size() < 2 ? 1 : 0), 5);
    for (const auto& g : left) {
        EXPECT_GE(g->groupCount(), 2);
        for (const auto& item : g->dupImageItems()) {
            // Every image still listed exists on disk, so no removed image is left on show.
            EXPECT_TRUE(QFile::exists(QFile::decodeName(item->rawPath())));
        }
    }
}

// The result events are counted on a worker while the removal rewrites the
// very groups they were given: the events work on their own copy.
TEST_F(ScanImagesRemoveTest, resultEventsCountTheGroupsAsGivenWhileARemovalRewritesThem)
{
    QVDAEventRecorder recorder;
    QList<QStringList> sets;
    for (int g = 0; g < 8; ++g) {
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            // Even-numbered groups hold jpg images and odd-numbered ones png images, four groups
            // each.
            names << QStringLiteral("g%1_%2.%3").arg(g).arg(i).arg(g % 2 ? "png" : "jpg");
        }
        sets << names;
    }
    // A ninth group of two .ras images supplies the unsupported pair.
    sets << QStringList{"r1.ras", "r2.ras"};
    const auto groups = search(sets);
    ASSERT_EQ(groups.size(), 9);
    QStringList chosen{"r1.ras", "r2.ras"};
    for (int g = 0; g < 8; ++g) {
        // Images 6 to 11 are picked in each group of twelve, plus both .ras images: the .ras group
        // goes whole, and 8 × 6 = 48 names stay (796).
        for (int i = 6; i < 12; ++i) {
            chosen << QStringLiteral("g%1_%2.%3").arg(g).arg(i).arg(g % 2 ? "png" : "jpg");
        }
    }
    select(groups, chosen);
    manager_->setRemoveType(1);

    // The events are asked for before the removal starts; they are counted while the removal
    // rewrites these same groups.
    GACollectionManager::default_().collectionResultGA(groups, *manager_);
    removeAndWait(groups);
    // The events are counted on a worker, so the test waits for them.
    ASSERT_TRUE(waitUntil([&] { return recorder.contains("Result", "unsupport"); }));
    // As the groups were when the events were asked for, the removed
    // group of two unsupported images included.
    EXPECT_TRUE(recorder.contains("Result", "unsupport", "1_2"));
    EXPECT_TRUE(recorder.contains("Result", "FormatSN", "jpg_1"));
    EXPECT_TRUE(recorder.contains("Result", "FormatSN", "png_2"));
    EXPECT_TRUE(recorder.contains("Result", "FormatSN", "ras_3"));
    EXPECT_EQ(names(manager_->dupImages()).size(), 8 * 6);
}

// An image the user picked goes only while one not picked in its group is
// still what the search saw, whatever the mode; a group picked whole goes.
TEST_F(ScanImagesRemoveTest, pickedImagesStayWhenNoImageLeftUnpickedIsAsFound)
{
    const QString dest = scratch() + "/dest";
    QDir().mkpath(dest);
    for (uint mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        const QString m = QString::number(mode);
        // The mode number in each name keeps the rounds from reusing names in the shared pics
        // folder.
        auto groups = search({{m + "del-keep.png", m + "del-pick.png"},
                              {m + "rew-keep.png", m + "rew-pick.png"},
                              {m + "gone-keep.png", m + "still-keep.png", m + "ok-pick.png"},
                              {m + "all-a.png", m + "all-b.png"}});
        select(groups, {m + "del-pick.png", m + "rew-pick.png", m + "ok-pick.png", m + "all-a.png", m + "all-b.png"});
        ASSERT_TRUE(QFile::remove(scratch() + "/pics/" + m + "del-keep.png"));
        // rew-keep keeps its 100-byte size but gets new bytes and a fixed past modification time;
        // its access time is left as it was (UTIME_OMIT).
        writeFile("pics/" + m + "rew-keep.png", QByteArray(100, 'y'));
        const struct timespec times[2] = {{UTIME_OMIT, 0}, {1500000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(scratch() + "/pics/" + m + "rew-keep.png").constData(),
                              times, 0),
                  0);
        // gone-keep goes, but still-keep stays unpicked and as found, so ok-pick may still go.
        ASSERT_TRUE(QFile::remove(scratch() + "/pics/" + m + "gone-keep.png"));
        QList<ScanImagesItemPtr> refused;
        for (const auto& g : groups) {
            for (const auto& item : g->dupImageItems()) {
                if (item->imageName() == m + "del-pick.png" || item->imageName() == m + "rew-pick.png") {
                    refused.append(item);
                }
            }
        }
        const qint64 before = manager_->removeImagesSuccessCount();
        manager_->setRemoveType(mode);
        manager_->setRemovePath(QFile::encodeName(dest));

        removeAndWait(groups);

        // The three that go are ok-pick and the group picked whole, all-a and all-b.
        EXPECT_EQ(manager_->removeImagesSuccessCount() - before, 3);
        ASSERT_EQ(refused.size(), 2);
        for (const auto& item : refused) {
            EXPECT_TRUE(QFile::exists(item->imagePath())) << item->imagePath().toStdString();
            EXPECT_TRUE(item->isRemoveFailed());
            EXPECT_FALSE(item->isSelect());
            ASSERT_TRUE(item->removeError().has_value());
            EXPECT_EQ(item->removeError()->localizedDescription(),
                      "The copy you kept has changed or is gone since the scan.");
        }
        for (const char* goneName : {"ok-pick.png", "all-a.png", "all-b.png"}) {
            EXPECT_FALSE(QFile::exists(scratch() + "/pics/" + m + goneName)) << goneName;
        }
        EXPECT_TRUE(QFile::exists(scratch() + "/pics/" + m + "still-keep.png"));
        // The refused images stay on show, with their marks.
        EXPECT_EQ(names(manager_->dupImages()).filter(QRegularExpression("^" + m + "(del|rew)-pick")).size(), 2);
    }
    // Over the three rounds, folder mode put three images in dest and Trash mode put three in the
    // Trash; permanent mode added to neither.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(QFile::decodeName(Trash::filesFolder())).entryList(QDir::Files).size(), 3);
}

// An NTFS folder with Windows' naming rules refuses a name holding '?':
// the image stays, marked with an error that says why.
TEST_F(ScanImagesRemoveTest, aNameTheFoldersDiskRefusesStaysAndSaysWhy)
{
    WindowsNamesVolume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString dest = volume.path() + "/dest";
    ASSERT_TRUE(QDir().mkpath(dest));
    // "b?.png" is a legal name on the scratch disk; only the disk that holds the destination
    // refuses it.
    auto groups = search({{"a.png", "b?.png", "c.png"}});
    select(groups, {"b?.png", "c.png"});
    manager_->setRemoveType(2);
    manager_->setRemovePath(QFile::encodeName(dest));

    removeAndWait(groups);

    EXPECT_TRUE(QFile::exists(scratch() + "/pics/b?.png"));
    EXPECT_FALSE(QFile::exists(scratch() + "/pics/c.png"));
    // Hidden entries are listed too, so no partial or leftover file from the refused move can pass
    // unseen.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"c.png"});
    ScanImagesItemPtr refused;
    for (const auto& item : groups[0]->dupImageItems()) {
        // The loop keeps the item named b?.png and leaves refused as it was for the others.
        refused = item->imageName() == "b?.png" ? item : refused;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isRemoveFailed());
    ASSERT_TRUE(refused->removeError().has_value());
    EXPECT_EQ(refused->removeError()->localizedDescription(),
              QString("\u201Cb?.png\u201D couldn\u2019t be moved to \u201C%1\u201D: its name is not allowed on the disk "
                      "\u201C%2\u201D.")
                  .arg(dest, volume.path()));
}

// A picture deleted for good from a read-only snapshot, its copy kept in
// the live subvolume, stays, and says that it could not be deleted.
TEST_F(ScanImagesRemoveTest, aPictureOfAReadOnlySnapshotCouldNotBeDeleted)
{
    BtrfsVolume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString live = volume.createSubvolume("home");
    ASSERT_FALSE(live.isEmpty());
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(live + "/a.png"), QByteArray(100, 'x')));
    const QString snapshot = volume.snapshotReadOnly(live, "home-monday");
    ASSERT_FALSE(snapshot.isEmpty());
    // The same picture is reached in the live subvolume and in its read-only snapshot; only the
    // snapshot copy is picked (912).
    const QStringList paths{live + "/a.png", snapshot + "/a.png"};
    ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
        sendFound(found, paths.first(), paths);
        sendProgress(progress, 1, 1, 0, QString());
        return kOk;
    };
    manager_->findDuplicateImages({QFile::encodeName(live), QFile::encodeName(snapshot)});
    const ScanImagesGroupList groups = manager_->dupImages();
    ASSERT_EQ(groups.size(), 1);
    ScanImagesItemPtr chosen;
    for (const auto& item : groups[0]->dupImageItems()) {
        item->setIsSelect(item->imagePath() == paths[1]);
        chosen = item->isSelect() ? item : chosen;
    }
    ASSERT_TRUE(chosen);
    // Type 1 deletes in place, so the delete meets the read-only file system and the error carries
    // the system's reason in brackets.
    manager_->setRemoveType(1);

    removeAndWait(groups);

    EXPECT_TRUE(QFile::exists(paths[1]));
    EXPECT_EQ(manager_->removeImagesSuccessCount(), 0);
    EXPECT_TRUE(chosen->isRemoveFailed());
    ASSERT_TRUE(chosen->removeError().has_value());
    EXPECT_EQ(chosen->removeError()->localizedDescription().toStdString(),
              "\u201Ca.png\u201D couldn\u2019t be deleted. (Read-only file system)");
}

}  // namespace
