// Thumbnails and sizes through Qt's readers, with OpenCV for the rest.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <climits>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>

#include "DeepTree.h"
#include "HostilePictures.h"
#include "ImageSet.h"
#include "MemoryBound.h"
#include "QLPreview.h"
#include "QLThumbnail.h"
#include "TurnedPictures.h"

namespace {

class QLThumbnailTest : public ::testing::Test {
protected:
    QByteArray write(const char* name, cv::Size size)
    {
        const QByteArray path = QFile::encodeName(dir_.path()) + "/" + name;
        EXPECT_TRUE(imageset::write(path.toStdString(), imageset::makeBase(imageset::Kind::shapes, 1, size)));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(QLThumbnailTest, thumbnailsFitTheBoxAndKeepTheShape)
{
    const QByteArray wide = write("wide.png", {800, 400});
    const QImage image = QuickLook::thumbnailImage(wide, QSize(60, 90), 1.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(60, 30));

    const QImage sharp = QuickLook::thumbnailImage(wide, QSize(60, 90), 2.0);
    EXPECT_EQ(sharp.size(), QSize(120, 60));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);

    // A small image is not blown up.
    const QByteArray tiny = write("tiny.jpg", {20, 10});
    EXPECT_EQ(QuickLook::thumbnailImage(tiny, QSize(60, 90)).size(), QSize(20, 10));
    EXPECT_EQ(QuickLook::imageDimensions(wide), QSize(800, 400));
}

// A phone stores a portrait photo as a landscape one with a tag saying how
// to turn it; the thumbnail is scaled while it is decoded, so the scale must
// be given for the picture as stored.
TEST_F(QLThumbnailTest, everyOrientationDrawsUprightInItsTrueProportions)
{
    const QSize upright(120, 160);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = dir_.path() + QStringLiteral("/turned%1.jpg").arg(orientation);
        ASSERT_TRUE(turned::writeTurnedJpeg(path, orientation, upright));
        const QByteArray name = QFile::encodeName(path);
        EXPECT_EQ(QuickLook::imageDimensions(name), upright);

        // Reduced while decoded (a box smaller than half the picture) and not.
        for (const QSize& box : {QSize(60, 60), QSize(100, 100), QSize(400, 400)}) {
            SCOPED_TRACE(box.width());
            const QuickLook::Thumbnail thumbnail = QuickLook::loadThumbnail(name, box, 1.0);
            EXPECT_EQ(thumbnail.pixelSize, upright);
            const QSize expected = upright.scaled(box, Qt::KeepAspectRatio).boundedTo(upright);
            EXPECT_EQ(thumbnail.image.size(), expected);
            EXPECT_TRUE(turned::showsUpright(thumbnail.image));
        }
        // At twice the scale as well.
        const QImage sharp = QuickLook::thumbnailImage(name, QSize(30, 40), 2.0);
        EXPECT_EQ(sharp.size(), QSize(60, 80));
        EXPECT_TRUE(turned::showsUpright(sharp));
    }
}

// A picture in a folder nested deeper than a path the system takes whole is
// opened by name in its folder, as the scan opens it: it shows its own
// thumbnail and size.
TEST_F(QLThumbnailTest, PicturesBelowThePathLimitShowTheirOwnThumbnails)
{
    const deeptree::Scoped tree(QFile::encodeName(dir_.path()), 220);
    const int bottom = tree.bottom();
    const QByteArray& bottomPath = tree.path();
    ASSERT_GE(bottom, 0);
    ASSERT_GT(bottomPath.size(), PATH_MAX);
    const QSize upright(120, 160);
    ASSERT_TRUE(deeptree::writeAt(bottom, "photo.jpg", turned::turnedJpeg(6, upright)));
    const QByteArray path = bottomPath + "/photo.jpg";

    EXPECT_EQ(QuickLook::imageDimensions(path), upright);
    const QuickLook::Thumbnail thumbnail = QuickLook::loadThumbnail(path, QSize(60, 60), 1.0);
    EXPECT_EQ(thumbnail.pixelSize, upright);
    EXPECT_EQ(thumbnail.image.size(), QSize(45, 60));
    EXPECT_TRUE(turned::showsUpright(thumbnail.image));

    // Something deep that is no regular file is still never opened as one.
    ASSERT_EQ(::mkfifoat(bottom, "pipe.jpg", 0644), 0);
    EXPECT_TRUE(QuickLook::thumbnailImage(bottomPath + "/pipe.jpg", QSize(60, 60)).isNull());
    EXPECT_FALSE(QuickLook::imageDimensions(bottomPath + "/missing.jpg"));
}

TEST_F(QLThumbnailTest, formatsQtCannotReadComeThroughOpenCV)
{
    const QByteArray raster = write("sun.ras", {300, 200});
    EXPECT_EQ(QuickLook::imageDimensions(raster), QSize(300, 200));
    const QImage image = QuickLook::thumbnailImage(raster, QSize(60, 90));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(60, 40));
}

TEST_F(QLThumbnailTest, oddNamesNonImagesAndSpecialFiles)
{
    const QByteArray odd = write("caf\xe9.png", {100, 50});
    EXPECT_EQ(QuickLook::imageDimensions(odd), QSize(100, 50));
    EXPECT_FALSE(QuickLook::thumbnailImage(odd, QSize(60, 90)).isNull());

    const QByteArray text = QFile::encodeName(dir_.path()) + "/notes.png";
    QFile file(QFile::decodeName(text));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    EXPECT_FALSE(QuickLook::imageDimensions(text).has_value());
    EXPECT_TRUE(QuickLook::thumbnailImage(text, QSize(60, 90)).isNull());

    // A FIFO is never opened for reading (which would block).
    const QByteArray fifo = QFile::encodeName(dir_.path()) + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(QuickLook::imageDimensions(fifo).has_value());
    EXPECT_TRUE(QuickLook::thumbnailImage(fifo, QSize(60, 90)).isNull());
    EXPECT_FALSE(QuickLook::imageDimensions(QFile::encodeName(dir_.path()) + "/missing.png").has_value());
}

// Pictures that declare gigapixels: their sizes come from the header, and
// no preview decodes them, in a child whose address space is capped.
TEST_F(QLThumbnailTest, picturesDeclaringGigapixelsGiveTheirSizeAndNoDecode)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    }
    const QByteArray root = QFile::encodeName(dir_.path()) + "/";
    ASSERT_TRUE(hostile::writePngBomb((root + "bomb.png").toStdString(), 32768, 32767));
    ASSERT_TRUE(hostile::writeTiffDeclared((root + "declared.tif").toStdString(), 32768, 32767));
    ASSERT_TRUE(hostile::writeHdrDeclared((root + "huge.hdr").toStdString(), 16384, 16384));
    // Headers that a reader walking them by hand takes for 100 x 100.
    ASSERT_TRUE(hostile::writeTiffSizedTwice((root + "twice.tif").toStdString(), 24000, 24000, 100, 100, false));
    ASSERT_TRUE(hostile::writeHdrLongLine((root + "long.hdr").toStdString(), 12000, 12000, 100, 100, false));
    const auto child = [&] {
        memorybound::capAddressSpace(uint64_t(2) << 30);
        const uint64_t start = memorybound::startPeak();
        bool ok = true;
        for (const auto& [name, size] : {std::pair{"bomb.png", QSize(32768, 32767)},
                                         std::pair{"declared.tif", QSize(32768, 32767)},
                                         std::pair{"huge.hdr", QSize(16384, 16384)},
                                         std::pair{"twice.tif", QSize(24000, 24000)},
                                         std::pair{"long.hdr", QSize(12000, 12000)}}) {
            const QByteArray path = root + name;
            const QuickLook::Thumbnail cell = QuickLook::loadThumbnail(path, QSize(60, 90), 2.0);
            const QuickLook::PreviewContent pane = QuickLook::loadPreview(path, QSize(480, 360));
            const bool right = QuickLook::imageDimensions(path) == size && cell.tooLarge && cell.image.isNull()
                && cell.pixelSize == size && pane.kind == QuickLook::PreviewContent::Kind::card
                && pane.pixelSize == size;
            if (!right) {
                std::fprintf(stderr, "%s: not sized from its header, or decoded\n", name);
                ok = false;
            }
        }
        const uint64_t growth = memorybound::peakGrowth(start);
        std::fprintf(stderr, "peak growth %llu MiB\n", (unsigned long long)(growth >> 20));
        return ok && growth < (uint64_t(64) << 20);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(QLThumbnailTest, overTheBudgetAJpegDecodesReducedAndOtherPicturesNotAtAll)
{
    const QByteArray jpeg = write("photo.jpg", {3000, 2000});
    const QByteArray png = write("photo.png", {3000, 2000});
    // A progressive JPEG keeps its coefficients at the full size, about
    // 18 MB for this one, whatever the reduction.
    const QByteArray progressive = QFile::encodeName(dir_.path()) + "/progressive.jpg";
    ASSERT_TRUE(cv::imwrite(progressive.toStdString(), imageset::makeBase(imageset::Kind::shapes, 1, {3000, 2000}),
                            {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    QuickLook::setPreviewDecodeBudgetForTesting(8 << 20);
    const QuickLook::Thumbnail reduced = QuickLook::loadThumbnail(jpeg, QSize(300, 300));
    const QuickLook::Thumbnail whole = QuickLook::loadThumbnail(png, QSize(300, 300));
    const QuickLook::Thumbnail coefficients = QuickLook::loadThumbnail(progressive, QSize(300, 300));
    QuickLook::setPreviewDecodeBudgetForTesting(0);
    EXPECT_TRUE(coefficients.image.isNull());
    EXPECT_TRUE(coefficients.tooLarge);
    EXPECT_EQ(QuickLook::loadThumbnail(progressive, QSize(300, 300)).image.size(), QSize(300, 200));
    EXPECT_EQ(reduced.image.size(), QSize(300, 200));
    EXPECT_FALSE(reduced.tooLarge);
    EXPECT_TRUE(whole.image.isNull());
    EXPECT_TRUE(whole.tooLarge);
    EXPECT_EQ(whole.pixelSize, QSize(3000, 2000));
}

}  // namespace
