// Previews of pictures whose decoders spend memory or time on what no count
// of pixels sees: each shows its picture or its card, costs the program
// nothing of its own memory, and ends its worker when the pane moves on.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <fstream>
#include <thread>

#include "DecodeClient.h"
#include "HostilePictures.h"
#include "ImageSet.h"
#include "MemoryBound.h"
#include "QLPreview.h"
#include "QLThumbnail.h"
#include "TestSupport.h"

using QuickLook::PreviewContent;

namespace {


class QLWorkerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QuickLook::setPreviewSecondsForTesting(0);
        decodeworker::DecodeWorkers::setStartedHookForTesting({});
    }
    QByteArray path(const char* name) const { return QFile::encodeName(dir_.path()) + "/" + name; }
    static std::string bytesOf(const std::vector<uchar>& encoded) { return std::string(encoded.begin(), encoded.end()); }
    static cv::Mat made(unsigned seed, cv::Size size) { return imageset::makeBase(imageset::Kind::texture, seed, size); }

    QTemporaryDir dir_;
};

TEST_F(QLWorkerTest, hostilePicturesShowTheirPictureOrCardAndCostTheProgramNothing)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    }
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", made(20, {320, 240}), png));
    ASSERT_TRUE(hostile::writeBytes(path("text bombs.png").toStdString(),
                                    hostile::withTextBombs(bytesOf(png), 100, 7900000)));
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", made(21, {320, 240}), jpeg));
    ASSERT_TRUE(hostile::writeBytes(path("exif segments.jpg").toStdString(),
                                    hostile::withEmptyExifSegments(bytesOf(jpeg), 100000)));
    ASSERT_TRUE(hostile::writeBytes(path("comments.jpg").toStdString(), hostile::withComments(bytesOf(jpeg), 512, 65533)));
    std::vector<uchar> progressive;
    ASSERT_TRUE(cv::imencode(".jpg", made(23, {4096, 4096}), progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(hostile::writeBytes(path("many scans.jpg").toStdString(), hostile::withEmptyScans(bytesOf(progressive), 499)));
    ASSERT_TRUE(hostile::writeTiffOneHugeTile(path("huge tile.tif").toStdString(), 16, 16, 18912, 1 << 20));
    std::vector<uchar> tile;
    cv::Mat grey;
    cv::cvtColor(made(24, {256, 256}), grey, cv::COLOR_BGR2GRAY);
    ASSERT_TRUE(cv::imencode(".jpg", grey, tile, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(hostile::writeTiffOfJpegTiles(path("progressive tiles.tif").toStdString(), 4096, 256,
                                              hostile::withEmptyScans(bytesOf(tile), 90)));
    const QList<QByteArray> pictures = {path("text bombs.png"), path("exif segments.jpg"), path("comments.jpg"),
                                        path("many scans.jpg"), path("huge tile.tif"), path("progressive tiles.tif")};
    // The clock of a worker is shortened, so that the slow ones end soon.
    QuickLook::setPreviewSecondsForTesting(1.0);
    const auto child = [&] {
        QuickLook::prepareDecoders();
        const uint64_t start = memorybound::startPeak();
        bool ok = true;
        for (const QByteArray& picture : pictures) {
            const PreviewContent pane = QuickLook::loadPreview(picture, QSize(480, 360), 2.0);
            const QuickLook::Thumbnail cell = QuickLook::loadThumbnail(picture, QSize(60, 90), 2.0);
            if (pane.kind != PreviewContent::Kind::image && pane.kind != PreviewContent::Kind::card) {
                std::fprintf(stderr, "%s: neither picture nor card\n", picture.constData());
                ok = false;
            }
        }
        const uint64_t growth = memorybound::peakGrowth(start);
        std::fprintf(stderr, "the program grew %llu MiB\n", (unsigned long long)(growth >> 20));
        return ok && growth < (uint64_t(48) << 20);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Leaving the pane ends the worker still decoding for it: nothing of the
// decode goes on once the user has moved on.
TEST_F(QLWorkerTest, leavingAPreviewEndsItsWorker)
{
    QuickLook::setPreviewSecondsForTesting(60);
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", made(21, {320, 240}), jpeg));
    const QByteArray slow = path("exif segments.jpg");
    ASSERT_TRUE(hostile::writeBytes(slow.toStdString(), hostile::withEmptyExifSegments(bytesOf(jpeg), 200000)));
    std::atomic<pid_t> worker{0};
    decodeworker::DecodeWorkers::setStartedHookForTesting(
        [&](pid_t pid, decodeprotocol::Kind, const std::string&) { worker.store(pid); });
    std::atomic<bool> left{false};
    std::atomic<bool> ended{false};
    std::thread pane([&] {
        QuickLook::loadPreview(slow, QSize(480, 360), 1.0, [&] { return left.load(); });
        ended.store(true);
    });
    ASSERT_TRUE(waitUntil([&] { return worker.load() != 0; }, std::chrono::seconds(30)));
    const pid_t decoding = worker.load();
    EXPECT_TRUE(processRunning(decoding));
    left.store(true);
    EXPECT_TRUE(waitUntil([&] { return ended.load() && !processRunning(decoding); }, std::chrono::seconds(5)));
    pane.join();
}

// Large pictures in a large pane, where Qt scales and converts on several
// threads: the worker, held to its memory, still shows them (a thread that
// could not start left Qt waiting for ever, and the card showed).
TEST_F(QLWorkerTest, largePicturesShowInALargePane)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 4, {3000, 2250});
    ASSERT_TRUE(imageset::write(path("photo.jpg").toStdString(), photo, 90));
    ASSERT_TRUE(imageset::write(path("photo.png").toStdString(), photo));
    for (const char* name : {"photo.jpg", "photo.png"}) {
        const QuickLook::Thumbnail shown = QuickLook::loadThumbnail(path(name), QSize(960, 720), 2.0);
        EXPECT_FALSE(shown.image.isNull()) << name;
        EXPECT_EQ(shown.image.size(), QSize(1920, 1440)) << name;
    }
}

// A BMP in runs of 8-bit colours is decoded whole, then scaled to its
// box: within what its decode was granted, so that its picture shows.
TEST_F(QLWorkerTest, anRle8BmpShowsItsPictureWithinItsGrant)
{
    ASSERT_TRUE(hostile::writeBmpRle8(path("runs.bmp").toStdString(), 7000, 7000));
    const QuickLook::Thumbnail shown = QuickLook::loadThumbnail(path("runs.bmp"), QSize(480, 360), 1.0);
    EXPECT_FALSE(shown.image.isNull());
    EXPECT_FALSE(shown.tooLarge);
    EXPECT_EQ(shown.pixelSize, QSize(7000, 7000));
}

}  // namespace
