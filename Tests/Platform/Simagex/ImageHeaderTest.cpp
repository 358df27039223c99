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
    ASSERT_TRUE(cv::imwrite(root + "alpha.png", withAlpha));
    const auto alpha = readImageHeader(root + "alpha.png");
    ASSERT_TRUE(alpha.has_value());
    EXPECT_TRUE(alpha->alpha);
    EXPECT_EQ(alpha->channels, 4);
    EXPECT_EQ(alpha->bytesPerSample, 2);
    EXPECT_FALSE(readImageHeader(root + "a.png")->alpha);

    // A GIF's logical screen.
    std::ofstream(root + "a.gif", std::ios::binary).write("GIF89a\x2d\x01\x9d\x00\x00\x00\x00;", 14);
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
    std::ofstream(root + "text.png") << "not a picture";
    // Signatures with the header cut off.
    std::ofstream(root + "cut.png", std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\x0dIH", 14);
    std::ofstream(root + "cut.jpg", std::ios::binary).write("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    std::ofstream(root + "empty.tif", std::ios::binary).write("II*\0\x08\0\0\0", 8);
    ASSERT_EQ(::mkfifo((root + "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"text.png", "cut.png", "cut.jpg", "empty.tif", "pipe.png", "missing.png"}) {
        EXPECT_FALSE(readImageHeader(root + name).has_value()) << name;
    }
}

}  // namespace
