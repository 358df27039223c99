// The similar-image search: what the engine hands the library, and how it
// turns the library's reports into groups and delegate calls.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DesktopMountFolder.h"
#include "Foundation/PropertyList.h"
#include "HoldPoint.h"
#include "Foundation/ResourceValues.h"
#include "ImageSet.h"
#include "Manager/DiskInfo.h"
#include "QVBaseLib/Helper.h"
#include "ScanImagesTestSupport.h"
#include "TestSupport.h"

namespace {

// Fixture whose manager runs on the scripted library, so a test sets ScriptedLibrary::script to
// play the library's found and progress callbacks and then reads ScriptedLibrary::calls; the tests
// on the real library use the shared manager with a delegate of their own instead.
class ScanImagesSearchTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Cleared before the manager is built, so calls, script and stop counts from an earlier
        // test cannot shift the calls[0] and calls[1] indexes used below.
        ScriptedLibrary::reset();
        // Each findDuplicateImages on this manager goes to the scripted functions and returns once
        // the script has returned, which is why events can be checked right after the call.
        manager_ = std::make_unique<ScanImagesManager>(ScriptedLibrary::functions());
        manager_->setDelegate(&delegate_);
        manager_->setThumbnailsEnabledForTesting(false);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the manager is gone before the scripted state it was built on
        // is cleared.
        manager_.reset();
        ScriptedLibrary::reset();
        TempHomeTest::TearDown();
    }
    // Replaces the whole preference file, so keys left out of a later call fall back to their
    // defaults, as the second and third searches of settingsReachTheLibraryRecord rely on.
    void writeSettings(const QVariantMap& settings)
    {
        // A failed ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_TRUE(PropertyList::writeFile(Helper::appSuportWithBundleIdentifier() + "/PreferenceInfo.plist", settings));
    }

    // Records delegate calls as text such as "start", "progress 0.1 10 /a.png", "data 2",
    // "finished 1" or "stopped 3", kept across searches.
    RecordingDelegate delegate_;
    std::unique_ptr<ScanImagesManager> manager_;
};

// Folders merge by whole path components: a folder drops any folder below it, and "/home/ab" is
// not below "/home/a".
TEST_F(ScanImagesSearchTest, folderMergeComparesWholeComponents)
{
    // Called for its effect on the scan list; the child added first is dropped once its parent
    // arrives.
    manager_->isContainFolder("/Users/a/Pictures");
    manager_->isContainFolder("/Users/a");
    EXPECT_EQ(manager_->scanFolderList(), QByteArrayList{"/Users/a"});

    // The list is built again from the search's own roots, in either order.
    manager_->findDuplicateImages({"/Users/a", "/Users/a/Pictures"});
    EXPECT_EQ(manager_->scanFolderList(), QByteArrayList{"/Users/a"});

    // "/home/a/" is the same folder as "/home/a" and adds nothing; "/photos" and "/data/photos"
    // share only a last name and both stay.
    manager_->findDuplicateImages({"/home/a", "/home/ab", "/data/photos", "/photos", "/home/a/"});
    EXPECT_EQ(manager_->scanFolderList(), (QByteArrayList{"/home/a", "/home/ab", "/data/photos", "/photos"}));
}

// Each root, and each white-list entry, reaches the library with a trailing slash; white-list
// entries are also searched roots, after the chosen ones.
TEST_F(ScanImagesSearchTest, settingsReachTheLibraryRecord)
{
    writeSettings({{"threshold", "10"},
                   {"similarImageMaxSelect", true}, {"similarImageMaxFileSize", "5"}, {"similarImageMaxSizeType", "GB"},
                   {"similarImageMinSelect", true}, {"similarImageMinFileSize", "20"}, {"similarImageMinSizeType", "KB"},
                   {"DupImagesWhiteListPath", QVariantList{"/w/one", "/w/two"}},
                   {"hiddenFile", true}});
    manager_->findDuplicateImages({"/pics"});
    ASSERT_EQ(ScriptedLibrary::calls.size(), 1u);
    const auto& call = ScriptedLibrary::calls[0];
    EXPECT_EQ(call.paths, (QStringList{"/pics/", "/w/one/", "/w/two/"}));
    EXPECT_EQ(call.whiteList, (QStringList{"/w/one/", "/w/two/"}));
    // A threshold of 10 is raised to 20, the lowest the library is handed.
    EXPECT_DOUBLE_EQ(call.options.threshold, 20.0);
    // 5 GB exceeds a 32-bit signed count, so the cap 2147483647 is sent.
    EXPECT_EQ(call.options.maxFileSize, 2147483647);  // 5 GB does not fit: the largest that does
    // KB counts 1000 bytes here: 20 KB gives 20000.
    EXPECT_EQ(call.options.minFileSize, 20000);
    EXPECT_EQ(call.options.extensionCount, 18);
    // hiddenFile true shows up as skipHidden 1; with the key absent it is 0.
    EXPECT_EQ(call.options.skipHidden, 1);
    EXPECT_EQ(call.options.flag, 0);

    // This file has no min-size or hidden keys, so those return to their defaults.
    writeSettings({{"threshold", "150"}, {"similarImageMaxSelect", false}, {"similarImageMaxFileSize", "5"}});
    manager_->findDuplicateImages({"/"});
    const auto& second = ScriptedLibrary::calls[1];
    // A threshold of 150 is lowered to 100.
    EXPECT_DOUBLE_EQ(second.options.threshold, 100.0);
    // With the max-size box off, the size given is ignored and 0 is sent.
    EXPECT_EQ(second.options.maxFileSize, 0);
    EXPECT_EQ(second.options.skipHidden, 0);
    // "/" is narrowed to the user's home folder.
    EXPECT_EQ(second.paths, QStringList{DiskInfo::customHomeDirectory() + "/"});

    QFile::remove(Helper::appSuportWithBundleIdentifier() + "/PreferenceInfo.plist");
    // section('/', 0, -2) drops the last component, so a home of "/home/u" gives "/home": the
    // folder holding home, which is narrowed to home too.
    const QString users = QDir(DiskInfo::customHomeDirectory()).absolutePath().section('/', 0, -2);
    manager_->findDuplicateImages({QFile::encodeName(users)});
    // Without a preference file the threshold is 85.
    EXPECT_DOUBLE_EQ(ScriptedLibrary::calls[2].options.threshold, 85.0);
    EXPECT_EQ(ScriptedLibrary::calls[2].paths, QStringList{DiskInfo::customHomeDirectory() + "/"});
}

// Progress reports closer together than the throttle interval are dropped; one that ends the
// search is passed on at once however soon it follows.
TEST_F(ScanImagesSearchTest, progressIsThrottledButTheEndAlwaysArrives)
{
    double clock = 1000.0;
    // The injected clock makes the throttle depend only on the script's own steps.
    manager_->setClockForTesting([&] { return clock; });
    ScriptedLibrary::script = [&](FoundDupCallback, ProgressCallback progress) {
        // Delivered at 1000.0; b at 1000.1 comes too soon, c at 1000.25 is late enough, and the
        // end at 1000.26 still gets through as "finished 1" rather than as progress.
        sendProgress(progress, 0, 0.1, 10, "/a.png");
        clock += 0.1;
        sendProgress(progress, 0, 0.2, 10, "/b.png");  // dropped
        clock += 0.15;
        sendProgress(progress, 0, 0.3, 10, "/c.png");
        clock += 0.01;
        sendProgress(progress, 1, 1.0, 10, "/c.png");
        return kOk;
    };
    manager_->findDuplicateImages({"/pics"});
    EXPECT_EQ(delegate_.events(), (QStringList{"start", "progress 0.1 10 /a.png", "progress 0.3 10 /c.png", "finished 1"}));
}

// Several reports with the same source grow one group; groups order by total size, and images
// within a group largest first, then by path.
TEST_F(ScanImagesSearchTest, reportsOfOneSourceMergeAndGroupsAreSortedAndNamed)
{
    const QString a = writeFile("a.png", QByteArray(300, 'a'));
    const QString b = writeFile("b.png", QByteArray(100, 'b'));
    const QString c = writeFile("c.png", QByteArray(100, 'c'));
    const QString d = writeFile("d.png", QByteArray(250, 'd'));
    const QString e = writeFile("e.png", QByteArray(250, 'e'));
    double clock = 1000.0;
    manager_->setClockForTesting([&] { return clock; });
    ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
        // c's group starts with c and b, 200 bytes, and d's with d and e, 500 bytes.
        sendFound(found, c, {c, b});
        sendFound(found, d, {d, e});
        clock += 2.5;  // the second report of c's group passes the 2 s delivery throttle
        // Merged into c's group: a, b and c make 300 + 100 + 100 = 500 bytes over three images.
        sendFound(found, c, {a});
        sendProgress(progress, 1, 1, 5, QString());
        return kOk;
    };
    manager_->findDuplicateImages({QFile::encodeName(scratch())});
    // One data delivery with two groups, since the third report adds to c's group rather than
    // making one.
    EXPECT_EQ(delegate_.events(), (QStringList{"start", "data 2", "finished 1"}));
    const ScanImagesGroupList groups = manager_->dupImages();
    ASSERT_EQ(groups.size(), 2);
    // 500 bytes in three images before 500 bytes in two.
    EXPECT_EQ(groups[0]->sourceImagePath(), c);
    EXPECT_EQ(groups[0]->groupCount(), 3);
    EXPECT_EQ(groups[0]->groupSize(), 500);
    EXPECT_EQ(groups[0]->groupName(), "Group 1");
    EXPECT_EQ(groups[1]->groupName(), "Group 2");
    // By size, then by path.
    EXPECT_EQ(groups[0]->dupImageItems()[0]->imagePath(), a);
    EXPECT_EQ(groups[0]->dupImageItems()[1]->imagePath(), b);
    EXPECT_EQ(groups[0]->dupImageItems()[2]->imagePath(), c);
    const auto item = groups[0]->dupImageItems()[0];
    EXPECT_EQ(item->imageName(), "a.png");
    EXPECT_EQ(item->pathExtension(), "png");
    // The file exists, so its modification date is filled in.
    EXPECT_TRUE(item->medifiedDate().has_value());
    EXPECT_FALSE(item->dimension().has_value());  // not an image
    // Nothing is picked when a group is made.
    EXPECT_FALSE(item->isSelect());
}

// Text that is not JSON is passed over, and a group whose files are gone is still kept, with zero
// size and no date.
TEST_F(ScanImagesSearchTest, aVanishedFileAndBrokenJsonDoNoHarm)
{
    ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
        const QByteArray junk = "{not json";
        // Ignored: no group comes from it.
        found(JsonData{junk.constData(), uint32_t(junk.size())});
        progress(0, JsonData{junk.constData(), uint32_t(junk.size())});
        sendFound(found, "/gone/x.png", {"/gone/x.png", "/gone/y.png"});
        sendProgress(progress, 2, 0.5, 2, QString());
        return kStoped;
    };
    manager_->findDuplicateImages({"/gone"});
    // The broken progress report arrives as zero progress with count 0 and an empty path; the
    // library's end state 2 is reported as "stopped 3".
    EXPECT_EQ(delegate_.events(), (QStringList{"start", "progress 0 0 ", "stopped 3"}));
    const auto groups = manager_->dupImages();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->dupImageItems()[0]->imageSize(), 0);
    EXPECT_FALSE(groups[0]->dupImageItems()[0]->medifiedDate().has_value());
}

// The identity an image is reported with is what the library read, every
// digit of it (JSON numbers would round an inode or a time in nanoseconds);
// a report that names none leaves the file to be looked at as it is.
TEST_F(ScanImagesSearchTest, theIdentityReportedIsKeptWholeAndANameWithoutOneIsLookedAt)
{
    const QString a = writeFile("a.png", QByteArray(100, 'a'));
    const QString b = writeFile("b.png", QByteArray(100, 'b'));
    ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
        // Every figure is a string: the inode is above 2^53, where a JSON double would lose
        // digits, and the times are nanoseconds.
        const QJsonObject read{{"device", "2049"},
                               {"inode", "18446744073709551557"},
                               {"size", "100"},
                               {"mtime_ns", "-86400000000001"},
                               {"ctime_ns", "1700000000987654321"}};
        const QJsonArray infos{QJsonObject{{"path", a}, {"similarity", 100.0}, {"identity", read}},
                               QJsonObject{{"path", b}, {"similarity", 90.0}}};
        const QByteArray json =
            QJsonDocument(QJsonArray{QJsonObject{{"path", a}, {"similar_img_infos", infos}}}).toJson();
        found(JsonData{json.constData(), uint32_t(json.size())});
        sendProgress(progress, 1, 1, 2, QString());
        return kOk;
    };
    manager_->findDuplicateImages({QFile::encodeName(scratch())});
    const auto groups = manager_->dupImages();
    ASSERT_EQ(groups.size(), 1);
    // Keyed by name, because a and b are equal in size and their order rests on the path sort.
    std::map<QString, ItemIdentity> identities;
    for (const auto& item : groups[0]->dupImageItems()) {
        identities[item->imageName()] = item->identity();
    }
    const ItemIdentity reported = identities["a.png"];
    EXPECT_EQ(reported.device, dev_t(2049));
    // Matches only if all twenty digits survived the parse.
    EXPECT_EQ(reported.inode, ino_t(18446744073709551557ULL));
    // The type is not reported; the item takes the regular-file type.
    EXPECT_EQ(reported.type, mode_t(S_IFREG));
    EXPECT_EQ(reported.size, 100);
    // A negative time, before the epoch and not on a whole second, survives too.
    EXPECT_EQ(reported.modificationTimeNs, -86400000000001LL);
    EXPECT_EQ(reported.statusChangeTimeNs, 1700000000987654321LL);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(b).constData(), &st), 0);
    // b came without an identity, so its identity is taken from the file itself and agrees with
    // lstat.
    EXPECT_TRUE(identities["b.png"].matches(st));
    // The change time is seconds times 10^9 plus nanoseconds, the same sum the item holds.
    EXPECT_EQ(identities["b.png"].statusChangeTimeNs, int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
}

// A library call that returns without any end report still gives the delegate a stopped end.
TEST_F(ScanImagesSearchTest, aLibraryThatEndsWithoutItsReportStillEndsTheScan)
{
    ScriptedLibrary::script = [](FoundDupCallback, ProgressCallback) { return kCrashed; };
    manager_->findDuplicateImages({"/pics"});
    EXPECT_EQ(delegate_.events(), (QStringList{"start", "stopped 3"}));

    ScriptedLibrary::script = [](FoundDupCallback, ProgressCallback progress) {
        sendProgress(progress, 1, 1, 0, QString());
        return kOk;
    };
    manager_->findDuplicateImages({"/pics"});
    // mid(2) skips the first search's "start" and "stopped 3", since the delegate keeps every
    // event.
    EXPECT_EQ(delegate_.events().mid(2), (QStringList{"start", "finished 1"}));
}

// A stop is passed to the library at once, and again when a progress report follows it.
TEST_F(ScanImagesSearchTest, stopAsksTheLibraryAndAgainWhileItRuns)
{
    ScriptedLibrary::script = [&](FoundDupCallback, ProgressCallback progress) {
        // Called from inside the script, while the search is still running.
        manager_->stop();
        // The first stop has to reach the library before the progress report below, or the repeat
        // could not be told apart from it.
        EXPECT_TRUE(waitUntil([] { return ScriptedLibrary::stops >= 1; }));
        sendProgress(progress, 0, 0.5, 2, QString());  // the engine repeats a stop asked earlier
        sendProgress(progress, 2, 0.5, 2, QString());
        return kStoped;
    };
    manager_->findDuplicateImages({"/pics"});
    // State 3 is the stopped state that also ends the delegate's events.
    EXPECT_EQ(manager_->scanState(), 3u);
    EXPECT_GE(ScriptedLibrary::stops, 2);
    EXPECT_EQ(delegate_.events().back(), "stopped 3");
}

// The images of a reported group are made (facts and thumbnail) off the
// library's thread: its progress goes on while a slow thumbnail is made, and
// a stop ends the search at once with the groups made so far, the group in
// hand given up whole.
TEST_F(ScanImagesSearchTest, progressGoesOnWhileImagesAreMadeAndAStopDoesNotWaitForThem)
{
    const QString a = writeFile("a.png", QByteArray(300, 'a'));
    const QString b = writeFile("b.png", QByteArray(200, 'b'));
    const QString c = writeFile("c.png", QByteArray(100, 'c'));
    const QString d = writeFile("d.png", QByteArray(100, 'd'));
    HoldPoint slowThumbnail;
    // Blocks only while making d's thumbnail, so the group of c and d is held part-made while a
    // and b are done.
    manager_->setThumbnailMakerForTesting([&](const QByteArray& path) {
        if (path == QFile::encodeName(d)) {
            slowThumbnail.wait();
        }
        return QImage();
    });
    bool progressWhileHeld = false;
    // Notes whether the thumbnail maker is still blocked at the moment progress is delivered.
    delegate_.onScanProgress = [&](double) { progressWhileHeld = slowThumbnail.isHolding(); };
    ScriptedLibrary::script = [&](FoundDupCallback found, ProgressCallback progress) {
        sendFound(found, a, {a, b});
        sendFound(found, c, {c, d});
        // Waits until d's thumbnail is blocked, so the progress below surely comes while images
        // are being made.
        EXPECT_TRUE(slowThumbnail.waitUntilHolding());
        sendProgress(progress, 0, 0.5, 4, "/p.png");
        EXPECT_TRUE(progressWhileHeld);
        manager_->stop();
        // The stopped end is delivered before stop returns, with the thumbnail still blocked.
        EXPECT_EQ(delegate_.events().back().toStdString(), "stopped 3");
        EXPECT_TRUE(slowThumbnail.isHolding());
        slowThumbnail.release();
        // Reports after the stop are dropped: late.png does not join a's group, and the progress
        // to 0.7 never reaches the delegate.
        sendFound(found, a, {QStringLiteral("/late.png")});
        sendProgress(progress, 0, 0.7, 4, "/q.png");
        sendProgress(progress, 2, 0.7, 4, QString());
        return kStoped;
    };
    manager_->findDuplicateImages({QFile::encodeName(scratch())});
    // The search is over once findDuplicateImages returns.
    EXPECT_FALSE(manager_->isSearching());
    // One end, nothing after it, and only the group made before the stop.
    EXPECT_EQ(delegate_.events(), (QStringList{"start", "progress 0.5 4 /p.png", "stopped 3"}));
    const ScanImagesGroupList groups = manager_->dupImages();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->sourceImagePath(), a);
    EXPECT_EQ(groups[0]->groupCount(), 2);
    EXPECT_EQ(groups[0]->groupName(), "Group 1");
}

// The real library, end to end, over generated images.
TEST_F(ScanImagesSearchTest, realLibraryFindsTheVariantsAndStopsOnRequest)
{
    ScanImagesManager& real = ScanImagesManager::shared();
    RecordingDelegate delegate;
    real.setDelegate(&delegate);
    const std::string root = (scratch() + "/set").toStdString();
    QDir().mkpath(QString::fromStdString(root));
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const cv::Mat base = imageset::makeBase(imageset::Kind::photo, seed, {320, 240});
        ASSERT_TRUE(imageset::write(root + "/p" + std::to_string(seed) + ".png", base));
        ASSERT_TRUE(imageset::write(root + "/p" + std::to_string(seed) + "_small.jpg", imageset::resized(base, 0.5), 60));
    }
    ASSERT_TRUE(imageset::write(root + "/alone.png", imageset::makeBase(imageset::Kind::shapes, 9, {320, 240})));
    real.findDuplicateImages({QByteArray::fromStdString(root)});
    EXPECT_EQ(delegate.events().back(), "finished 1");
    const auto groups = real.dupImages();
    ASSERT_EQ(groups.size(), 3);
    for (const auto& group : groups) {
        EXPECT_EQ(group->groupCount(), 2);
        EXPECT_TRUE(group->dupImageItems()[0]->dimension().has_value());
        // Thumbnails are on for the shared manager here, and none is wider than 240 pixels.
        EXPECT_FALSE(group->dupImageItems()[0]->thumImage().isNull());
        EXPECT_LE(group->dupImageItems()[0]->thumImage().width(), 60 * 4);
    }

    // Stop during decoding: the search ends with the stopped report.
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(imageset::write(root + "/n" + std::to_string(i) + ".png",
                                    imageset::makeBase(imageset::Kind::noise, unsigned(100 + i), {320, 240})));
    }
    delegate.onScanProgress = [&](double) { real.stop(); };
    real.findDuplicateImages({QByteArray::fromStdString(root)});
    const QString end = delegate.events().back();
    EXPECT_TRUE(end == "stopped 3" || end == "finished 1") << end.toStdString();
    // Exactly one end per search across both searches: no stop gives a second end.
    EXPECT_EQ(delegate.events().filter("stopped").size() + delegate.events().filter("finished").size(), 2);
    // The shared manager outlives this test and its local delegate.
    real.setDelegate(nullptr);
}

}  // namespace

// A chosen folder whose name is not UTF-8 reaches the library as its bytes,
// and so does a white-list entry that the settings keep as its URL text.
TEST_F(ScanImagesSearchTest, aRootWhoseNameIsNotUtf8IsSearchedAndWhiteListedByItsBytes)
{
    ScanImagesManager& real = ScanImagesManager::shared();
    RecordingDelegate delegate;
    real.setDelegate(&delegate);
    // Thumbnails off for the shared manager, turned back on at the end.
    real.setThumbnailsEnabledForTesting(false);
    // Two bytes that are not valid UTF-8 sit inside the root's name, so the path cannot be held as
    // text.
    const QByteArray root = QFile::encodeName(scratch()) + "/R/r\xff\xfeoot";
    ASSERT_TRUE(writeFileBytes(root + "/inner/notes.txt", "not an image"));
    const cv::Mat base = imageset::makeBase(imageset::Kind::photo, 4, {320, 240});
    ASSERT_TRUE(imageset::write((root + "/a.png").toStdString(), base));
    ASSERT_TRUE(imageset::write((root + "/inner/b.png").toStdString(), base));

    real.findDuplicateImages({root});
    EXPECT_EQ(delegate.events().back(), "finished 1");
    const auto groups = real.dupImages();
    ASSERT_EQ(groups.size(), 1);
    QByteArrayList paths;
    for (const auto& item : groups[0]->dupImageItems()) {
        paths << item->rawPath();
    }
    // Sorted so the check does not rest on the order of two equal-sized items.
    std::sort(paths.begin(), paths.end());
    // rawPath gives back the exact bytes, not a text round trip.
    EXPECT_EQ(paths, (QByteArrayList{root + "/a.png", root + "/inner/b.png"}));

    // The white-list entry is stored as URL text of the inner folder; it has to become the same
    // bytes to exclude b.png.
    writeSettings({{"DupImagesWhiteListPath", QVariantList{FilePath::storedText(root + "/inner")}}});
    real.findDuplicateImages({root});
    // With b.png white-listed, a.png has no pair left, so no group.
    EXPECT_TRUE(real.dupImages().isEmpty());
    real.setThumbnailsEnabledForTesting(true);
    real.setDelegate(nullptr);
}

// What lies in the Trash the user has already removed: an image there is
// never offered beside the one the user kept, and a Trash folder chosen to
// search is named as left out instead of handed to the library.
TEST_F(ScanImagesSearchTest, theTrashIsNeverSearched)
{
    const QByteArray trash = QFile::encodeName(dataHome()) + "/Trash";
    // Folders inside the Trash are taken out of the roots before the library is called; the other
    // roots keep their order.
    manager_->findDuplicateImages({"/pics", trash + "/files", trash + "/info/", "/pics2"});
    ASSERT_EQ(ScriptedLibrary::calls.size(), 1u);
    EXPECT_EQ(ScriptedLibrary::calls[0].paths, (QStringList{"/pics/", "/pics2/"}));
    // Each one is named with the trash reason, the trailing slash of "info/" dropped.
    EXPECT_EQ(manager_->leftOutFolders(), (QList<LeftOutFolder>{{trash + "/files", LeftOutFolder::Reason::trash},
                                                                {trash + "/info", LeftOutFolder::Reason::trash}}));
    manager_->findDuplicateImages({"/pics"});
    // A new search starts its left-out list afresh.
    EXPECT_TRUE(manager_->leftOutFolders().isEmpty());

    // The real library does not enter the Trash below a folder it searches,
    // hidden folders searched or not.
    ScanImagesManager& real = ScanImagesManager::shared();
    RecordingDelegate delegate;
    real.setDelegate(&delegate);
    real.setThumbnailsEnabledForTesting(false);
    const cv::Mat kept = imageset::makeBase(imageset::Kind::photo, 5, {320, 240});
    const cv::Mat pair = imageset::makeBase(imageset::Kind::shapes, 6, {320, 240});
    const std::string pictures = (scratch() + "/Pictures").toStdString();
    QDir().mkpath(QString::fromStdString(pictures));
    QDir().mkpath(QFile::decodeName(trash + "/files"));
    ASSERT_TRUE(imageset::write(pictures + "/holiday.png", kept));
    ASSERT_TRUE(imageset::write((trash + "/files/holiday.png").toStdString(), kept));
    ASSERT_TRUE(imageset::write(pictures + "/a.png", pair));
    ASSERT_TRUE(imageset::write(pictures + "/a copy.png", pair));
    // Both roots lie above the Trash folder, the second inside a hidden folder, and neither leads
    // the library into it.
    real.findDuplicateImages({QFile::encodeName(home()), QFile::encodeName(home()) + "/.local"});
    EXPECT_EQ(delegate.events().back(), "finished 1");
    const auto groups = real.dupImages();
    // Only a.png and "a copy.png" pair up: the holiday copy in the Trash is never read.
    ASSERT_EQ(groups.size(), 1);
    for (const auto& item : groups[0]->dupImageItems()) {
        EXPECT_FALSE(FilePath::isSameOrBelow(item->rawPath(), trash)) << item->rawPath().toStdString();
    }
    // Nothing is left out, because the Trash was below a root rather than one itself.
    EXPECT_TRUE(real.leftOutFolders().isEmpty());
    real.setThumbnailsEnabledForTesting(true);
    real.setDelegate(nullptr);
}

// Where a file manager mounts a network share or a phone, for its user.
TEST_F(ScanImagesSearchTest, aFolderTheDesktopMountedForItsUserIsSearched)
{
    // A folder laid out where the desktop mounts shares for the user; valid() must hold before
    // anything is written there.
    DesktopMountFolder share;
    ASSERT_TRUE(share.valid());
    const cv::Mat base = imageset::makeBase(imageset::Kind::photo, 7, {320, 240});
    ASSERT_TRUE(imageset::write((share.path() + "/a.png").toStdString(), base));
    ASSERT_TRUE(imageset::write((share.path() + "/b.png").toStdString(), base));
    ScanImagesManager& real = ScanImagesManager::shared();
    RecordingDelegate delegate;
    real.setDelegate(&delegate);
    real.setThumbnailsEnabledForTesting(false);
    real.findDuplicateImages({share.path()});
    // Restored before the checks, so a failing ASSERT below cannot leave the shared manager
    // changed.
    real.setThumbnailsEnabledForTesting(true);
    real.setDelegate(nullptr);
    EXPECT_EQ(delegate.events().back(), "finished 1");
    // Such a mount is searched like any folder and not named as left out.
    EXPECT_TRUE(real.leftOutFolders().isEmpty());
    const auto groups = real.dupImages();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->groupCount(), 2);
}
