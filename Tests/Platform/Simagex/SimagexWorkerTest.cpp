// Pictures decoded in workers: a worker that dies or runs out of memory or
// time costs that picture alone. It is left out and named with the results
// and in the log, and the search goes on with a fresh worker.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "HostilePictures.h"
#include "ImageSet.h"
#include "MemoryBound.h"
#include "SearchRecorder.h"
#include "Simagex.h"
#include "SimagexTesting.h"
#include "TestSupport.h"

using imageset::Kind;

namespace {

class SimagexWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path().toStdString() + "/pictures";
        std::filesystem::create_directory(root_);
        logFolder_ = dir_.path().toStdString() + "/logs";
        ASSERT_EQ(InitImageDuplicate(logFolder_.c_str(), ""), kOk);
        // The good pair beside every hostile picture.
        const cv::Mat photo = imageset::makeBase(Kind::photo, 3, {640, 480});
        ASSERT_TRUE(imageset::write(path("pair.png"), photo));
        ASSERT_TRUE(imageset::write(path("pair.jpg"), photo, 80));
    }
    void TearDown() override
    {
        SimagexSetWorkerHookForTesting(nullptr, nullptr);
        SimagexSetWorkerMemoryForTesting(0);
        SimagexSetDecodeSecondsForTesting(0);
    }

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    std::string log() const
    {
        QFile file(QString::fromStdString(logFolder_ + "/SimagexSDK.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    SearchRecord search() const
    {
        SearchSetup setup;
        setup.folders = {root_};
        return runSearch(setup);
    }
    // Whether the pair is found together, with nothing else.
    static bool pairFound(const SearchRecord& record)
    {
        for (const auto& group : record.nameGroups()) {
            if (group.count("pair.png") || group.count("pair.jpg")) {
                return group == std::set<std::string>{"pair.png", "pair.jpg"};
            }
        }
        return false;
    }

    QTemporaryDir dir_;
    std::string root_;
    std::string logFolder_;
};

// Ends the worker of one picture as soon as it has the picture in hand.
struct WorkerKiller {
    std::string victim;
    std::mutex mutex;
    std::vector<int> killed;

    static void hook(const char* path, int worker, void* context)
    {
        auto* self = static_cast<WorkerKiller*>(context);
        if (std::string(path) == self->victim) {
            ::kill(worker, SIGKILL);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->killed.push_back(worker);
        }
    }
};

// A worker killed in the middle of a decode: its picture is named as not
// read, the pictures after it are decoded by fresh workers, and it is not
// tried again in that search. The next search reads it as any other.
TEST_F(SimagexWorkerTest, aWorkerKilledMidDecodeCostsItsPictureAlone)
{
    const cv::Mat shapes = imageset::makeBase(Kind::shapes, 5, {1600, 1200});
    ASSERT_TRUE(imageset::write(path("victim.png"), shapes));
    ASSERT_TRUE(imageset::write(path("victim twin.jpg"), shapes, 85));
    for (unsigned seed = 10; seed < 16; ++seed) {
        const cv::Mat other = imageset::makeBase(Kind::texture, seed, {320, 240});
        ASSERT_TRUE(imageset::write(path("other" + std::to_string(seed) + ".png"), other));
        ASSERT_TRUE(imageset::write(path("other" + std::to_string(seed) + ".jpg"), other, 85));
    }
    WorkerKiller killer;
    killer.victim = path("victim.png");
    SimagexSetWorkerHookForTesting(&WorkerKiller::hook, &killer);

    const SearchRecord record = search();

    ASSERT_EQ(record.code, kOk);
    EXPECT_EQ(record.finals, 1);
    EXPECT_EQ(killer.killed.size(), 1u) << "a picture that ended its worker was tried again";
    EXPECT_TRUE(pairFound(record));
    // Every other pair is found: nothing else was lost with the worker.
    EXPECT_EQ(record.nameGroups().size(), 7u);
    EXPECT_EQ(record.unread, (std::map<std::string, std::string>{{path("victim.png"), "unreadable"}}));
    EXPECT_NE(log().find("could not be read, its decoder died: " + path("victim.png")), std::string::npos);

    SimagexSetWorkerHookForTesting(nullptr, nullptr);
    const SearchRecord again = search();
    EXPECT_TRUE(again.unread.empty());
    EXPECT_EQ(again.nameGroups().size(), 8u);
}

// A worker starved of memory: the picture that needs more than it may have
// is named as too large to read; the smaller ones decode as before.
TEST_F(SimagexWorkerTest, aWorkerStarvedOfMemoryNamesThePictureAsTooLarge)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own: no worker's can be capped";
    }
    const cv::Mat panorama = imageset::makeBase(Kind::shapes, 9, {4000, 3000});
    ASSERT_TRUE(imageset::write(path("panorama.png"), panorama));
    // Each worker may grow 24 MiB, whatever its picture was granted: the
    // panorama's decode takes 36.
    SimagexSetWorkerMemoryForTesting(uint64_t(24) << 20);

    const SearchRecord record = search();

    ASSERT_EQ(record.code, kOk);
    EXPECT_TRUE(pairFound(record));
    EXPECT_EQ(record.unread, (std::map<std::string, std::string>{{path("panorama.png"), "too large"}}));
    EXPECT_NE(log().find("too large to read"), std::string::npos);
}

// The pictures that spend a decoder's memory or time on what no count of
// pixels sees, each beside the good pair: the pair is found, each of them
// is compared or named, and the search ends.
TEST_F(SimagexWorkerTest, picturesSpendingMemoryAndTimeBeyondTheirPixelsCostThemselvesAlone)
{
    // The clock of a worker is shortened, so that the slow ones end soon.
    SimagexSetDecodeSecondsForTesting(1.0);
    const auto made = [](unsigned seed, cv::Size size) { return imageset::makeBase(Kind::texture, seed, size); };
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", made(20, {320, 240}), png));
    ASSERT_TRUE(hostile::writeBytes(path("text bombs.png"),
                                    hostile::withTextBombs(std::string(png.begin(), png.end()), 100, 7900000)));
    ASSERT_TRUE(hostile::writeBytes(path("text bombs twin.png"), std::string(png.begin(), png.end())));
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", made(21, {320, 240}), jpeg));
    ASSERT_TRUE(hostile::writeBytes(path("exif segments.jpg"),
                                    hostile::withEmptyExifSegments(std::string(jpeg.begin(), jpeg.end()), 100000)));
    ASSERT_TRUE(cv::imencode(".jpg", made(22, {320, 240}), jpeg));
    ASSERT_TRUE(hostile::writeBytes(path("comments.jpg"),
                                    hostile::withComments(std::string(jpeg.begin(), jpeg.end()), 256, 65533)));
    std::vector<uchar> progressive;
    ASSERT_TRUE(cv::imencode(".jpg", made(23, {4096, 4096}), progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(hostile::writeBytes(path("many scans.jpg"),
                                    hostile::withEmptyScans(std::string(progressive.begin(), progressive.end()), 499)));
    ASSERT_TRUE(hostile::writeTiffOneHugeTile(path("huge tile.tif"), 16, 16, 18912, 1 << 20));
    std::vector<uchar> tile;
    cv::Mat grey;
    cv::cvtColor(made(24, {256, 256}), grey, cv::COLOR_BGR2GRAY);
    ASSERT_TRUE(cv::imencode(".jpg", grey, tile, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(hostile::writeTiffOfJpegTiles(path("progressive tiles.tif"), 2048, 256,
                                              hostile::withEmptyScans(std::string(tile.begin(), tile.end()), 90)));

    const SearchRecord record = search();

    ASSERT_EQ(record.code, kOk);
    EXPECT_EQ(record.finals, 1);
    EXPECT_TRUE(pairFound(record));
    // The decoder asked for hundreds of passes over 16 million pixels runs
    // out of time; the tile of a gigabyte is never granted.
    for (const char* name : {"many scans.jpg", "huge tile.tif"}) {
        EXPECT_TRUE(record.unread.count(path(name))) << name << " was not named; the log:\n" << log();
    }
    EXPECT_EQ(record.unread.at(path("many scans.jpg")), "too long");
    // The PNG's hundred texts of 7.9 MB each: within its worker's ceiling
    // the decoder drops each text it has no room for, and the picture is
    // compared and meets its twin; or, where unpacking them takes the whole
    // second of the clock first (a slower or busier machine), it is named.
    if (!record.nameGroups().count({"text bombs.png", "text bombs twin.png"})) {
        ASSERT_TRUE(record.unread.count(path("text bombs.png"))) << "neither compared nor named; the log:\n" << log();
        const std::string why = record.unread.at(path("text bombs.png"));
        EXPECT_TRUE(why == "too long" || why == "too large") << why;
    }
    // What holds a whole picture is compared as any picture: also behind
    // 100,000 empty EXIF segments, each passed over once (well within the
    // second of the clock).
    EXPECT_FALSE(record.unread.count(path("comments.jpg")));
    EXPECT_FALSE(record.unread.count(path("exif segments.jpg")));
}

}  // namespace
