// Pixel sizes from the headers of every format the image search accepts.
#include <fstream>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "HostilePictures.h"
#include "ImageHeader.h"
#include "ImageSet.h"

using simagex::ImageFormat;
using simagex::readImageHeader;

namespace {

// Saves one 301 × 157 picture in every listed format this OpenCV build can write, and checks that
// readImageHeader reports that format and that size. Formats with no writer are skipped, not
// failed.
TEST(ImageHeaderTest, sizesOfEveryFormatWithoutDecoding)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const cv::Mat colour = imageset::makeBase(imageset::Kind::shapes, 1, {301, 157});
    struct Case {
        const char* name;
        ImageFormat format;
    };
    for (const Case& c : {Case{"a.png", ImageFormat::png}, Case{"a.jpg", ImageFormat::jpeg},
                          Case{"a.bmp", ImageFormat::bmp}, Case{"a.tiff", ImageFormat::tiff},
                          Case{"a.webp", ImageFormat::webp}, Case{"a.ppm", ImageFormat::pnm},
                          Case{"a.pgm", ImageFormat::pnm}, Case{"a.pbm", ImageFormat::pnm},
                          Case{"a.ras", ImageFormat::sunRaster}, Case{"a.hdr", ImageFormat::radiance},
                          Case{"a.jp2", ImageFormat::jpeg2000}}) {
        const std::string path = root + c.name;
        if (!cv::haveImageWriter(path)) {
            continue;
        }
        cv::Mat image = colour;
        // Radiance stores floats, so the 8-bit picture is scaled into 0–1. PGM and PBM hold one
        // channel, so the picture is made grey first.
        if (c.format == ImageFormat::radiance) {
            colour.convertTo(image, CV_32FC3, 1.0 / 255);
        } else if (path.ends_with(".pgm") || path.ends_with(".pbm")) {
            cv::cvtColor(colour, image, cv::COLOR_BGR2GRAY);
        }
        ASSERT_TRUE(cv::imwrite(path, image)) << c.name;
        const auto header = readImageHeader(path);
        ASSERT_TRUE(header.has_value()) << c.name;
        EXPECT_EQ(header->format, c.format) << c.name;
        EXPECT_EQ(header->width, 301u) << c.name;
        EXPECT_EQ(header->height, 157u) << c.name;
    }

    // Transparency and depth, which the decode's cost depends on.
    cv::Mat withAlpha(40, 30, CV_16UC4, cv::Scalar(1000, 2000, 3000, 40000));
    // A 16-bit, four-channel PNG must report alpha, four channels and two bytes per sample. The
    // three-channel a.png from the loop must report no alpha.
    ASSERT_TRUE(cv::imwrite(root + "alpha.png", withAlpha));
    const auto alpha = readImageHeader(root + "alpha.png");
    ASSERT_TRUE(alpha.has_value());
    EXPECT_TRUE(alpha->alpha);
    EXPECT_EQ(alpha->channels, 4);
    EXPECT_EQ(alpha->bytesPerSample, 2);
    EXPECT_FALSE(readImageHeader(root + "a.png")->alpha);

    // A GIF's logical screen.
    std::ofstream(root + "a.gif", std::ios::binary).write("GIF89a\x2d\x01\x9d\x00\x00\x00\x00;", 14);
    // After the six-byte signature, the width is stored little-endian as 2D 01 = 301, and the
    // height as 9D 00 = 157.
    EXPECT_EQ(readImageHeader(root + "a.gif")->width, 301u);

    // Declared sizes, whatever the file holds.
    ASSERT_TRUE(hostile::writePngBomb(root + "bomb.png", 32768, 32767));
    ASSERT_TRUE(hostile::writeTiffDeclared(root + "declared.tif", 32768, 32767));
    ASSERT_TRUE(hostile::writeHdrDeclared(root + "huge.hdr", 16384, 16000));
    for (const auto& [name, width, height] : {std::tuple{"bomb.png", 32768u, 32767u},
                                              std::tuple{"declared.tif", 32768u, 32767u},
                                              std::tuple{"huge.hdr", 16384u, 16000u}}) {
        const auto header = readImageHeader(root + name);
        ASSERT_TRUE(header.has_value()) << name;
        EXPECT_EQ(header->width, width) << name;
        EXPECT_EQ(header->height, height) << name;
    }
}

TEST(ImageHeaderTest, whatIsNoPictureOrNoRegularFileGivesNothing)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    // Text under a picture name, signatures cut short, a TIFF whose directory offset points past
    // the end, a FIFO and a missing path must each give no header.
    std::ofstream(root + "text.png") << "not a picture";
    // Signatures with the header cut off.
    std::ofstream(root + "cut.png", std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\x0dIH", 14);
    std::ofstream(root + "cut.jpg", std::ios::binary).write("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    std::ofstream(root + "empty.tif", std::ios::binary).write("II*\0\x08\0\0\0", 8);
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened this name
    // that way would hang the test.
    ASSERT_EQ(::mkfifo((root + "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"text.png", "cut.png", "cut.jpg", "empty.tif", "pipe.png", "missing.png"}) {
        EXPECT_FALSE(readImageHeader(root + name).has_value()) << name;
    }
}

// Files whose headers, walked by hand, tell another size than the decoder
// decodes: the size read must be the decoder's, so the budget is granted for
// what is decoded.
TEST(ImageHeaderTest, theSizeReadIsTheSizeTheDecoderDecodes)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 2, {300, 200});
    ASSERT_TRUE(cv::imwrite(root + "photo.jpg", photo));
    const std::string jpeg = hostile::readBytes(root + "photo.jpg");
    // Each hostile file holds a decodable 300 × 200 picture plus a planted 100 × 100 size: a fake
    // frame, 5000 empty comments, doubled TIFF size tags, or a planted Radiance line.
    ASSERT_TRUE(hostile::writeBytes(root + "junk.jpg", hostile::withFakeFrame(jpeg, 100, 100)));
    ASSERT_TRUE(hostile::writeBytes(root + "comments.jpg", hostile::withEmptyComments(jpeg, 5000)));
    ASSERT_TRUE(hostile::writeTiffSizedTwice(root + "twice.tif", 300, 200, 100, 100, true));
    ASSERT_TRUE(hostile::writeHdrLongLine(root + "long.hdr", 300, 200, 100, 100, true));
    for (const char* name : {"junk.jpg", "comments.jpg", "twice.tif", "long.hdr"}) {
        // The decode confirms the real size first, so the header is checked against what OpenCV
        // actually produces, not against an assumption.
        const cv::Mat decoded = cv::imread(root + name, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(decoded.size(), cv::Size(300, 200)) << name << ": the decoder's own size";
        const auto header = readImageHeader(root + name);
        ASSERT_TRUE(header.has_value()) << name;
        EXPECT_EQ(header->width, 300u) << name;
        EXPECT_EQ(header->height, 200u) << name;
    }

    // The same at sizes that would take gigabytes: the header's claim, not
    // the planted one, and nothing decoded to find it.
    ASSERT_TRUE(hostile::writeBytes(root + "hugejunk.jpg", hostile::withFakeFrame(hostile::declaring(jpeg, 24000, 24000), 100, 100)));
    ASSERT_TRUE(hostile::writeTiffSizedTwice(root + "hugetwice.tif", 24000, 24000, 100, 100, false));
    // Without data, the planted line follows a single pixel, while the header declares 12000 ×
    // 12000.
    ASSERT_TRUE(hostile::writeHdrLongLine(root + "hugelong.hdr", 12000, 12000, 100, 100, false));
    for (const auto& [name, side] : {std::pair{"hugejunk.jpg", 24000u}, std::pair{"hugetwice.tif", 24000u},
                                     std::pair{"hugelong.hdr", 12000u}}) {
        const auto header = readImageHeader(root + name);
        ASSERT_TRUE(header.has_value()) << name;
        EXPECT_EQ(header->width, side) << name;
        EXPECT_EQ(header->height, side) << name;
    }
    // The strip a TIFF decoder reads into is counted beside its pixels.
    EXPECT_GE(readImageHeader(root + "hugetwice.tif")->decoderBufferBytes, uint64_t(24000) * 24000);
}

// OpenCV's Radiance reader, line for line: whatever it decodes, the header
// gives the same size, and what it refuses gives none.
TEST(ImageHeaderTest, radianceHeadersAreReadAsOpenCvReadsThem)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    // 24 flat RGBE pixels, enough for the 6 × 4 size that every case declares in its first
    // resolution line.
    std::string pixels;
    for (int i = 0; i < 6 * 4; ++i) {
        pixels += std::string("\x80\x80\x80\x81", 4);
    }
    const std::string line127(127, 'A');
    const std::string format = "FORMAT=32-bit_rle_rgbe\n";
    // The cases vary the signature, the format line, the size line, and where 127-byte lines fall.
    // The test does not fix which cases are accepted, only that the header agrees with OpenCV's
    // decode.
    const std::pair<const char*, std::string> cases[] = {
        {"plain", "#?RADIANCE\n" + format + "\n-Y 4 +X 6\n"},
        {"other signature", "#?RGBE\n" + format + "\n-Y 4 +X 6\n"},
        {"unknown signature", "#?XYZ\n" + format + "\n-Y 4 +X 6\n"},
        {"long first line", "#?RADIANCE" + std::string(130, 'C') + "\n" + format + "\n-Y 4 +X 6\n"},
        {"lines after the format", "#?RADIANCE\n" + format + "EXPOSURE=1\nSOFTWARE=x\n\n-Y 4 +X 6\n"},
        {"127 bytes after the format", "#?RADIANCE\n" + format + line127 + "\n-Y 4 +X 6\n"},
        {"127 bytes before the format", "#?RADIANCE\n" + line127 + "\n" + format + "\n-Y 4 +X 6\n"},
        {"format after 127 bytes", "#?RADIANCE\n" + line127 + format + "\n-Y 4 +X 6\n"},
        {"format split", "#?RADIANCE\n" + std::string(105, 'B') + format + "\n-Y 4 +X 6\n"},
        {"no format", "#?RADIANCE\n\n-Y 4 +X 6\n"},
        {"another format", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 4 +X 6\n"},
        {"format with more", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe x\n\n-Y 4 +X 6\n"},
        {"axes swapped", "#?RADIANCE\n" + format + "\n+X 6 -Y 4\n"},
        {"size indented", "#?RADIANCE\n" + format + "\n -Y 4 +X 6\n"},
        {"size after 127 bytes", "#?RADIANCE\n" + format + "\n" + line127 + "-Y 4 +X 6\n"},
        {"planted after a long line", "#?RADIANCE\n" + line127 + "\n-Y 4 +X 6\n\n\n-Y 2 +X 2\n"},
    };
    for (const auto& [name, head] : cases) {
        const std::string path = root + "case.hdr";
        // Every case overwrites the same file, with the same pixels after each head.
        ASSERT_TRUE(hostile::writeBytes(path, head + pixels));
        const cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
        const auto header = readImageHeader(path);
        // Agreement runs both ways: a header exactly when OpenCV decodes, and then the same width
        // and height.
        EXPECT_EQ(header.has_value(), !decoded.empty()) << name;
        if (header && !decoded.empty()) {
            EXPECT_EQ(int(header->width), decoded.cols) << name;
            EXPECT_EQ(int(header->height), decoded.rows) << name;
        }
    }
}

}  // namespace
