// JPEG decoded through libjpeg directly: the same pixels as OpenCV's reader,
// told apart when its data runs out, and bounded in scans, time and memory.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <jpeglib.h>

#include "DecodeBudget.h"
#include "HostilePictures.h"
#include "ImageHash.h"
#include "ImageHeader.h"
#include "ImageSet.h"
#include "JpegReader.h"

using simagex::JpegEnd;
using simagex::JpegLimits;

namespace {

// An EXIF segment holding only the orientation tag, put after the start.
std::string withOrientation(const std::string& jpeg, int orientation)
{
    std::string exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif += char(orientation);
    exif += std::string(7, '\0');
    const size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + exif + jpeg.substr(2);
}

JpegEnd decode(const std::string& path, const JpegLimits& limits = {}, int reduction = 1)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> pixels;
    const JpegEnd end = simagex::decodeJpegBgr(fd, reduction, limits, [&](uint32_t width, uint32_t height, size_t& step) {
        pixels.resize(size_t(width) * height * 3);
        step = size_t(width) * 3;
        return pixels.data();
    });
    ::close(fd);
    return end;
}

// A four-ink JPEG, as print work and some scanners save them.
bool writeCmykJpeg(const std::string& path, const cv::Mat& bgr)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(bgr.cols);
    info.image_height = JDIMENSION(bgr.rows);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(bgr.cols) * 4);
    for (int y = 0; y < bgr.rows; ++y) {
        const unsigned char* in = bgr.ptr<unsigned char>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const int b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
            const int k = 255 - std::max({r, g, b});
            row[size_t(x) * 4 + 0] = static_cast<unsigned char>(255 - r);
            row[size_t(x) * 4 + 1] = static_cast<unsigned char>(255 - g);
            row[size_t(x) * 4 + 2] = static_cast<unsigned char>(255 - b);
            row[size_t(x) * 4 + 3] = static_cast<unsigned char>(255 - k);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

class JpegReaderTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
    QTemporaryDir dir_;
};

TEST_F(JpegReaderTest, hashesMatchOpenCvsDecodeAtEveryReductionAndOrientation)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 5, {1200, 900});
    cv::Mat grey;
    cv::extractChannel(photo, grey, 1);
    ASSERT_TRUE(cv::imwrite(path("baseline.jpg"), photo));
    ASSERT_TRUE(cv::imwrite(path("progressive.jpg"), photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(cv::imwrite(path("grey.jpg"), grey));
    ASSERT_TRUE(writeCmykJpeg(path("cmyk.jpg"), photo));
    const std::string baseline = hostile::readBytes(path("baseline.jpg"));
    std::vector<std::string> names = {"baseline.jpg", "progressive.jpg", "grey.jpg", "cmyk.jpg"};
    for (int orientation = 2; orientation <= 8; ++orientation) {
        names.push_back("turned" + std::to_string(orientation) + ".jpg");
        ASSERT_TRUE(hostile::writeBytes(path(names.back()), withOrientation(baseline, orientation)));
    }
    // The first EXIF segment turns the picture, also behind empty APP1
    // segments and one of other data (as XMP is), as the previews turn it;
    // OpenCV's reader does not find it there: it is compared with OpenCV's
    // decode of the picture without them.
    const std::string xmpBody = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    const std::string xmp = std::string("\xFF\xE1", 2) + char((xmpBody.size() + 2) >> 8)
        + char((xmpBody.size() + 2) & 0xFF) + xmpBody;
    const std::string turned = hostile::withEmptyExifSegments(withOrientation(baseline, 6), 1000);
    names.push_back("turned behind segments.jpg");
    ASSERT_TRUE(hostile::writeBytes(path(names.back()), turned.substr(0, 2) + xmp + turned.substr(2)));
    // OpenCV turns them: the comparison below covers the turn.
    ASSERT_EQ(cv::imread(path("turned6.jpg")).size(), cv::Size(900, 1200));
    for (const std::string& name : names) {
        const std::string asOpenCvReads = name == "turned behind segments.jpg" ? "turned6.jpg" : name;
        const auto header = simagex::readImageHeader(path(name));
        ASSERT_TRUE(header.has_value()) << name;
        for (int reduction : {1, 2, 4, 8}) {
            const int mode = reduction == 8   ? cv::IMREAD_REDUCED_COLOR_8
                             : reduction == 4 ? cv::IMREAD_REDUCED_COLOR_4
                             : reduction == 2 ? cv::IMREAD_REDUCED_COLOR_2
                                              : cv::IMREAD_COLOR;
            const simagex::ImageHash expected = simagex::hashColour(cv::imread(path(asOpenCvReads), mode));
            simagex::DecodeEnd end = simagex::DecodeEnd::unreadable;
            const auto hash = simagex::hashFile(path(name), *header, reduction, {}, &end);
            ASSERT_TRUE(hash.has_value()) << name << " at 1/" << reduction;
            EXPECT_EQ(end, simagex::DecodeEnd::decoded);
            EXPECT_EQ(hash->dct, expected.dct) << name << " at 1/" << reduction;
            EXPECT_EQ(hash->gradient, expected.gradient) << name << " at 1/" << reduction;
            EXPECT_EQ(hash->meanColour, expected.meanColour) << name << " at 1/" << reduction;
        }
    }
}

// Data that runs out before the last row is damage, also when the end marker
// was put back; a whole picture followed by other data is whole.
TEST_F(JpegReaderTest, aPictureCutAndClosedAgainIsDamagedAndDataAfterTheEndIsNot)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 3, {640, 480});
    ASSERT_TRUE(cv::imwrite(path("whole.jpg"), photo));
    ASSERT_TRUE(cv::imwrite(path("progressive.jpg"), photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::string whole = hostile::readBytes(path("whole.jpg"));
    const std::string progressive = hostile::readBytes(path("progressive.jpg"));
    const auto closed = [](const std::string& bytes, double share) {
        return bytes.substr(0, size_t(double(bytes.size()) * share)) + "\xFF\xD9";
    };
    ASSERT_TRUE(hostile::writeBytes(path("closed.jpg"), closed(whole, 0.97)));
    ASSERT_TRUE(hostile::writeBytes(path("closedprogressive.jpg"), closed(progressive, 0.6)));
    ASSERT_TRUE(hostile::writeBytes(path("cut.jpg"), whole.substr(0, whole.size() * 9 / 10)));
    ASSERT_TRUE(hostile::writeBytes(path("motion.jpg"), whole + std::string("\0\0\0\x18" "ftypmp42\xFF\xD8\xFF", 15)));
    ASSERT_TRUE(hostile::writeBytes(path("junk.jpg"), hostile::withFakeFrame(whole, 100, 100)));

    EXPECT_EQ(decode(path("whole.jpg")), JpegEnd::whole);
    EXPECT_EQ(decode(path("progressive.jpg")), JpegEnd::whole);
    EXPECT_EQ(decode(path("motion.jpg")), JpegEnd::whole);
    // Junk between segments is skipped, and the picture is still whole.
    EXPECT_EQ(decode(path("junk.jpg")), JpegEnd::whole);
    for (int reduction : {1, 8}) {
        EXPECT_EQ(decode(path("closed.jpg"), {}, reduction), JpegEnd::damaged) << reduction;
        EXPECT_EQ(decode(path("closedprogressive.jpg"), {}, reduction), JpegEnd::damaged) << reduction;
        EXPECT_EQ(decode(path("cut.jpg"), {}, reduction), JpegEnd::damaged) << reduction;
    }
}

TEST_F(JpegReaderTest, endlessScansTooMuchTimeAndAStopEndTheDecode)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 3, {640, 480});
    ASSERT_TRUE(cv::imwrite(path("progressive.jpg"), photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::string progressive = hostile::readBytes(path("progressive.jpg"));
    ASSERT_TRUE(hostile::writeBytes(path("endless.jpg"), hostile::withEmptyScans(progressive, 3000)));

    EXPECT_EQ(decode(path("endless.jpg")), JpegEnd::tooManyScans);
    JpegLimits noTime;
    noTime.cpuSeconds = 0;
    EXPECT_EQ(decode(path("progressive.jpg"), noTime), JpegEnd::tooLong);
    int looks = 0;
    JpegLimits stopped;
    stopped.stop = [&looks] { return ++looks > 3; };
    EXPECT_EQ(decode(path("progressive.jpg"), stopped), JpegEnd::stopped);
    JpegLimits stoppedAtOnce;
    stoppedAtOnce.stop = [] { return true; };
    EXPECT_EQ(decode(path("progressive.jpg"), stoppedAtOnce), JpegEnd::stopped);
    // Within the limits the same file decodes.
    EXPECT_EQ(decode(path("progressive.jpg")), JpegEnd::whole);
}

// The coefficients of a progressive picture are held whole until its last
// scan: libjpeg is held to what the decode was granted.
TEST_F(JpegReaderTest, libjpegsOwnBuffersStayWithinTheGrant)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 3, {1600, 1200});
    ASSERT_TRUE(cv::imwrite(path("progressive.jpg"), photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const auto header = simagex::readImageHeader(path("progressive.jpg"));
    ASSERT_TRUE(header.has_value());
    // Full-size luma blocks and chroma at half of each side, two bytes each.
    EXPECT_EQ(header->decoderBufferBytes, uint64_t(200 * 150 + 2 * 100 * 75) * 64 * 2);
    JpegLimits small;
    small.maxMemory = 1 << 20;
    EXPECT_EQ(decode(path("progressive.jpg"), small, 8), JpegEnd::tooLarge);
    JpegLimits granted;
    granted.maxMemory = simagex::colourDecodeBytes(*header, 8);
    EXPECT_EQ(decode(path("progressive.jpg"), granted, 8), JpegEnd::whole);
}

// Should a decoder read a larger picture than the header it was granted
// for said, its allocation fails instead of passing the grant.
TEST_F(JpegReaderTest, aDecoderReadingMoreThanItWasGrantedFails)
{
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 3, {1000, 800});
    ASSERT_TRUE(cv::imwrite(path("big.png"), photo));
    ASSERT_TRUE(cv::imwrite(path("big.jpg"), photo));
    for (const char* name : {"big.png", "big.jpg"}) {
        auto header = simagex::readImageHeader(path(name));
        ASSERT_TRUE(header.has_value());
        simagex::DecodeControl control;
        control.memory = simagex::hashingBytes(*header, 1);
        EXPECT_TRUE(simagex::hashFile(path(name), *header, 1, control).has_value()) << name;
        // The same file, as if its header had said 100 x 80.
        header->width = 100;
        header->height = 80;
        control.memory = simagex::hashingBytes(*header, 1);
        simagex::DecodeEnd end = simagex::DecodeEnd::decoded;
        EXPECT_FALSE(simagex::hashFile(path(name), *header, 1, control, &end).has_value()) << name;
        EXPECT_EQ(end, simagex::DecodeEnd::tooLarge) << name;
    }
}

}  // namespace
