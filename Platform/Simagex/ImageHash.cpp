#include "ImageHash.h"

#include "DecodeBudget.h"
#include "JpegReader.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace simagex {

namespace {

thread_local uint64_t tAllocationBound = 0;

// OpenCV's own allocator, but refusing what passes this thread's bound.
class BoundedAllocator : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (!data && tAllocationBound > 0) {
            uint64_t bytes = uint64_t(CV_ELEM_SIZE(type));
            for (int i = 0; i < dims; ++i) {
                bytes *= uint64_t(std::max(0, sizes[i]));
            }
            if (bytes > tAllocationBound) {
                CV_Error(cv::Error::StsNoMem, "decode larger than granted");
            }
        }
        return standard()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return standard()->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { standard()->deallocate(data); }

private:
    static cv::MatAllocator* standard() { return cv::Mat::getStdAllocator(); }
};

void installBoundedAllocator()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static BoundedAllocator* allocator = new BoundedAllocator();  // never destroyed: matrices outlive us
        cv::Mat::setDefaultAllocator(allocator);
    });
}

// Turned as the EXIF orientation asks, the way OpenCV turns what it reads.
void applyOrientation(cv::Mat& image, int orientation)
{
    switch (orientation) {
    case 2: cv::flip(image, image, 1); break;
    case 3: cv::flip(image, image, -1); break;
    case 4: cv::flip(image, image, 0); break;
    case 5: cv::transpose(image, image); break;
    case 6: cv::transpose(image, image); cv::flip(image, image, 1); break;
    case 7: cv::transpose(image, image); cv::flip(image, image, -1); break;
    case 8: cv::transpose(image, image); cv::flip(image, image, 0); break;
    default: break;
    }
}

DecodeEnd endOf(JpegEnd end)
{
    switch (end) {
    case JpegEnd::whole: return DecodeEnd::decoded;
    case JpegEnd::damaged: return DecodeEnd::damaged;
    case JpegEnd::tooManyScans: return DecodeEnd::tooManyScans;
    case JpegEnd::tooLong: return DecodeEnd::tooLong;
    case JpegEnd::stopped: return DecodeEnd::stopped;
    case JpegEnd::tooLarge: return DecodeEnd::tooLarge;
    case JpegEnd::failed: break;
    }
    return DecodeEnd::unreadable;
}

// A JPEG through libjpeg directly: bounded in scans, time and memory, and
// told apart when its data runs out.
cv::Mat decodeJpeg(const std::string& path, int reduction, const DecodeControl& control, DecodeEnd& end)
{
    const RegularFile file(path);
    if (!file.isOpen()) {
        end = DecodeEnd::unreadable;
        return {};
    }
    JpegLimits limits;
    limits.stop = control.stop;
    limits.maxMemory = control.memory;
    cv::Mat decoded;
    int orientation = 1;
    const JpegEnd jpegEnd = decodeJpegBgr(
        file.fd(), reduction, limits,
        [&](uint32_t width, uint32_t height, size_t& step) -> unsigned char* {
            if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)
                || (control.memory > 0 && uint64_t(width) * height * 3 > control.memory)) {
                return nullptr;
            }
            decoded.create(int(height), int(width), CV_8UC3);
            step = decoded.step[0];
            return decoded.data;
        },
        &orientation);
    end = endOf(jpegEnd);
    if (end != DecodeEnd::decoded) {
        return {};
    }
    applyOrientation(decoded, orientation);
    return decoded;
}

// The grey copy hashed is never made smaller than this on its short side, so
// a reduced JPEG decode keeps enough detail for a 32x32 DCT.
constexpr int kMinReducedSide = 128;

cv::Mat toGrey8(const cv::Mat& image)
{
    cv::Mat grey;
    if (image.channels() == 1) {
        grey = image;
    } else if (image.channels() == 3) {
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    } else if (image.channels() == 4) {
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    } else {
        return {};
    }
    if (grey.depth() == CV_8U) {
        return grey;
    }
    cv::Mat out;
    switch (grey.depth()) {
    case CV_16U:
        grey.convertTo(out, CV_8U, 1.0 / 257.0);
        break;
    case CV_32F:
    case CV_64F:
        // Radiance and floating-point images: 0 ... 1 is the visible range.
        grey.convertTo(out, CV_8U, 255.0);
        break;
    default:
        grey.convertTo(out, CV_8U);
        break;
    }
    return out;
}

int colourMode(int reduction)
{
    // Decoders turn colour into grey each their own way (libpng with other
    // weights than libjpeg), which would move the hash of one picture
    // between formats; everything decodes in colour and is converted once.
    switch (reduction) {
    case 8: return cv::IMREAD_REDUCED_COLOR_8;
    case 4: return cv::IMREAD_REDUCED_COLOR_4;
    case 2: return cv::IMREAD_REDUCED_COLOR_2;
    default: return cv::IMREAD_COLOR;
    }
}

// Whether the picture may show transparency: only PNG and WebP are asked,
// the formats in which transparency is common and decoded reliably.
bool mayHoldTransparency(const ImageHeader& header)
{
    return header.alpha && (header.format == ImageFormat::png || header.format == ImageFormat::webp);
}

// Scales a channel of any depth OpenCV decodes PNG and WebP to (8 or 16
// bits) to floats 0 ... 1.
cv::Mat unitFloats(const cv::Mat& channel)
{
    cv::Mat out;
    channel.convertTo(out, CV_32F, channel.depth() == CV_16U ? 1.0 / 65535.0 : 1.0 / 255.0);
    return out;
}

// Rows composited at a time: a multiple of 64, so that every band but the
// last holds a whole number of vector lanes and the arithmetic matches that
// over the whole picture pixel for pixel.
int bandRows(int cols)
{
    return std::max(64, ((1 << 20) / std::max(1, cols)) / 64 * 64);
}

// An image with an alpha channel hashed as it shows over the fixed
// background; nullopt when it is wholly opaque (then it is hashed like any
// other image, so its result does not change). The floats are made a band
// of rows at a time and the decoded pixels let go once composited: a large
// picture costs little more than its decode.
std::optional<ImageHash> hashTransparent(cv::Mat decoded)
{
    if (decoded.channels() != 2 && decoded.channels() != 4) {
        return std::nullopt;
    }
    const int step = bandRows(decoded.cols);
    double lowest = 1.0;
    for (int top = 0; top < decoded.rows; top += step) {
        cv::Mat alpha;
        cv::extractChannel(decoded.rowRange(top, std::min(decoded.rows, top + step)), alpha, decoded.channels() - 1);
        double bandLowest = 1.0;
        cv::minMaxLoc(unitFloats(alpha), &bandLowest);
        lowest = std::min(lowest, bandLowest);
    }
    if (lowest >= 1.0) {
        return std::nullopt;
    }
    cv::Mat composite(decoded.size(), CV_8UC3);
    cv::Mat outline(decoded.size(), CV_8U);
    for (int top = 0; top < decoded.rows; top += step) {
        const cv::Range rows(top, std::min(decoded.rows, top + step));
        std::vector<cv::Mat> channels;
        cv::split(decoded.rowRange(rows), channels);
        const cv::Mat alpha = unitFloats(channels.back());
        channels.pop_back();
        if (channels.size() == 1) {
            channels = {channels[0], channels[0], channels[0]};
        }
        const cv::Mat opaque(alpha.size(), CV_32F, cv::Scalar(1.0));
        const cv::Mat clear = opaque - alpha;
        std::vector<cv::Mat> shown;
        for (const cv::Mat& channel : channels) {
            const cv::Mat value = unitFloats(channel).mul(alpha) + clear * kTransparencyBackground;
            cv::Mat eight;
            value.convertTo(eight, CV_8U, 255.0);
            shown.push_back(eight);
        }
        cv::Mat compositeBand = composite.rowRange(rows);
        cv::merge(shown, compositeBand);
        cv::Mat outlineBand = outline.rowRange(rows);
        alpha.convertTo(outlineBand, CV_8U, -255.0, 255.0);
    }
    decoded.release();
    ImageHash hash = hashColour(composite);
    if (hash.flat) {
        // Nothing shows over the background (a shape in the background's own
        // colour), yet the image is not blank: its outline is hashed, as it
        // would show drawn dark on the background. A wholly even image,
        // outline included, stays flat.
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(outline, mean, deviation);
        if (deviation[0] >= kFlatDeviation) {
            const std::array<double, 3> colour = hash.meanColour;
            hash = hashGrey(outline);
            hash.flat = false;
            hash.meanColour = colour;
        }
    }
    return hash;
}

}  // namespace

int hammingDistance(uint64_t a, uint64_t b)
{
    return std::popcount(a ^ b);
}

ImageHash hashGrey(const cv::Mat& grey)
{
    ImageHash hash;

    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(grey, mean, deviation);
    hash.flat = deviation[0] < kFlatDeviation;
    hash.meanColour = {mean[0], mean[0], mean[0]};

    cv::Mat small;
    cv::resize(grey, small, cv::Size(32, 32), 0, 0, cv::INTER_AREA);
    cv::Mat floats;
    small.convertTo(floats, CV_32F);
    cv::Mat frequencies;
    cv::dct(floats, frequencies);
    std::array<float, 64> low{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            low[size_t(y * 8 + x)] = frequencies.at<float>(y, x);
        }
    }
    std::array<float, 64> sorted = low;
    std::nth_element(sorted.begin(), sorted.begin() + 32, sorted.end());
    const float upper = sorted[32];
    const float lower = *std::max_element(sorted.begin(), sorted.begin() + 32);
    const float median = (upper + lower) / 2.0f;
    for (size_t i = 0; i < 64; ++i) {
        if (low[i] > median) {
            hash.dct |= uint64_t(1) << i;
        }
    }

    cv::Mat steps;
    cv::resize(grey, steps, cv::Size(9, 8), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < 8; ++y) {
        const uint8_t* row = steps.ptr<uint8_t>(y);
        for (int x = 0; x < 8; ++x) {
            if (row[x] < row[x + 1]) {
                hash.gradient |= uint64_t(1) << (y * 8 + x);
            }
        }
    }
    return hash;
}

ImageHash hashColour(const cv::Mat& image)
{
    // The grey copy goes once hashed: a large picture holds its decode and
    // one plane at most.
    ImageHash hash = hashGrey(toGrey8(image));
    if (image.channels() < 3) {
        return hash;
    }
    cv::Mat eight = image;
    if (image.depth() != CV_8U) {
        image.convertTo(eight, CV_8U, image.depth() == CV_16U ? 1.0 / 257.0 : 255.0);
    }
    if (hash.flat) {
        // Even brightness is not yet one colour: a pattern of colours of equal
        // brightness is flat in grey. Such a picture is hashed on its liveliest
        // colour channel instead.
        cv::Scalar means, deviations;
        cv::meanStdDev(eight, means, deviations);
        double best = 0;
        int bestIndex = 0;
        for (int i = 0; i < 3 && i < eight.channels(); ++i) {
            if (deviations[i] > best) {
                best = deviations[i];
                bestIndex = i;
            }
        }
        if (best >= kFlatDeviation) {
            cv::Mat channel;
            cv::extractChannel(eight, channel, bestIndex);
            hash = hashGrey(channel);
            hash.flat = false;
        }
    }
    const cv::Scalar mean = cv::mean(eight);
    hash.meanColour = {mean[0], mean[1], mean[2]};
    return hash;
}

int preferredReduction(const ImageHeader& header)
{
    if (header.format != ImageFormat::jpeg) {
        return 1;
    }
    const uint32_t shortSide = std::min(header.width, header.height);
    for (int reduction = 8; reduction > 1; reduction /= 2) {
        if (shortSide / uint32_t(reduction) >= uint32_t(kMinReducedSide)) {
            return reduction;
        }
    }
    return 1;
}

uint64_t hashingBytes(const ImageHeader& header, int reduction)
{
    // One plane beside the decode: the grey copy, or the liveliest colour
    // of an evenly bright picture.
    uint64_t bytes = colourDecodeBytes(header, reduction) + decodedPixels(header, reduction);
    if (mayHoldTransparency(header)) {
        // The decode as stored beside the composite and its outline (the
        // decode goes before the composite is hashed), and the floats of one
        // band.
        const uint64_t transparent = unchangedDecodeBytes(header) + header.pixels() * 4
            + uint64_t(bandRows(int(std::min<uint32_t>(header.width, INT32_MAX)))) * header.width * 40;
        bytes = std::max(bytes, transparent);
    }
    return bytes;
}

std::optional<ImageHash> hashFile(const std::string& path)
{
    const std::optional<ImageHeader> header = readImageHeader(path);
    if (!header) {
        return std::nullopt;
    }
    return hashFile(path, *header, preferredReduction(*header));
}

OpenCvAllocationBound::OpenCvAllocationBound(uint64_t bytes)
    : previous_(tAllocationBound)
{
    installBoundedAllocator();
    tAllocationBound = bytes;
}

OpenCvAllocationBound::~OpenCvAllocationBound()
{
    tAllocationBound = previous_;
}

std::optional<ImageHash> hashFile(const std::string& path, const ImageHeader& header, int reduction,
                                  const DecodeControl& control, DecodeEnd* end)
{
    DecodeEnd ignored = DecodeEnd::decoded;
    DecodeEnd& ended = end ? *end : ignored;
    ended = DecodeEnd::unreadable;
    const OpenCvAllocationBound bound(control.memory);
    try {
        if (header.format == ImageFormat::jpeg) {
            const cv::Mat decoded = decodeJpeg(path, reduction, control, ended);
            if (decoded.empty()) {
                return std::nullopt;
            }
            return hashColour(decoded);
        }
        if (mayHoldTransparency(header)) {
            // What lies under transparent pixels is not part of the picture
            // (often one colour all over, or black): dropping the alpha made
            // every such icon the same blank image.
            cv::Mat withAlpha = cv::imread(path, cv::IMREAD_UNCHANGED);
            if (!withAlpha.empty() && withAlpha.cols > 0 && withAlpha.rows > 0) {
                if (std::optional<ImageHash> hash = hashTransparent(std::move(withAlpha))) {
                    ended = DecodeEnd::decoded;
                    return hash;
                }
            }
        }
        // Colour is kept (at the reduced size it costs little) so that two
        // pictures of one layout but different colours stay apart.
        const cv::Mat decoded = cv::imread(path, colourMode(reduction));
        if (decoded.empty() || decoded.cols <= 0 || decoded.rows <= 0) {
            return std::nullopt;
        }
        if (toGrey8(decoded).empty()) {
            return std::nullopt;
        }
        ended = DecodeEnd::decoded;
        return hashColour(decoded);
    } catch (const cv::Exception& e) {
        ended = e.code == cv::Error::StsNoMem ? DecodeEnd::tooLarge : DecodeEnd::unreadable;
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        ended = DecodeEnd::tooLarge;
        return std::nullopt;
    } catch (const std::exception&) {
        ended = DecodeEnd::unreadable;
        return std::nullopt;
    }
}

}  // namespace simagex
