#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ImageHeader.h"

namespace cv {
class Mat;
}

namespace simagex {

// The perceptual fingerprint of one image.
struct ImageHash {
    uint64_t dct = 0;       // 8x8 low frequencies of a 32x32 DCT against their median
    uint64_t gradient = 0;  // left/right brightness steps of a 9x8 copy
    bool flat = false;      // nearly one colour: the hashes carry no shape
    std::array<double, 3> meanColour{};  // B, G, R means
};

// Grey standard deviation below which an image counts as flat.
inline constexpr double kFlatDeviation = 2.0;

// Where an image has transparency it is hashed as it shows over this
// opaque background (white, 0 ... 1), the way viewers and a flattened copy
// show it.
inline constexpr double kTransparencyBackground = 1.0;

// Hashes of an 8-bit grey image (any size above zero).
ImageHash hashGrey(const cv::Mat& grey);

// Hashes and mean colour of an 8-bit (or deeper) BGR or grey image.
ImageHash hashColour(const cv::Mat& image);

// How a decode for hashing ended.
enum class DecodeEnd {
    decoded,
    unreadable,    // no picture the decoders can read
    tooLarge,      // more memory than granted
    damaged,       // a JPEG whose data runs out (or is corrupt) before its last row
    tooManyScans,  // a JPEG given up: more progressive scans than kJpegScanLimit
    tooLong,       // a JPEG given up: more processor time than kJpegCpuSeconds
    stopped,       // `stop` turned true
};

struct DecodeControl {
    std::function<bool()> stop;  // a JPEG decode looks at it often; the others do not
    // What the decode was granted. Beside the header's word, the decoders
    // themselves are held to it: OpenCV's allocations on this thread and
    // libjpeg's own buffers (0: no bound).
    uint64_t memory = 0;
};

// Decodes the file, each side reduced by `reduction` (JPEG only), and hashes
// it; nullopt when it cannot be read as an image, and `end` says why. A PNG
// or WebP with transparency is hashed as it shows over the background above.
// `header` is the file's own (readImageHeader).
std::optional<ImageHash> hashFile(const std::string& path, const ImageHeader& header, int reduction,
                                  const DecodeControl& control = {}, DecodeEnd* end = nullptr);
// The same at preferredReduction(), without any bound on memory.
std::optional<ImageHash> hashFile(const std::string& path);

// The reduction a JPEG is hashed at for speed: its short side still keeps
// enough detail for the hashes. 1 for other formats.
int preferredReduction(const ImageHeader& header);

// The most memory hashFile() holds for the picture at `reduction`.
uint64_t hashingBytes(const ImageHeader& header, int reduction);

int hammingDistance(uint64_t a, uint64_t b);

// While one lives, no single OpenCV allocation on this thread may exceed
// `bytes` (a decoder asked for more throws, and the decode fails): the
// second line behind a header that says less than the decoder reads.
class OpenCvAllocationBound {
public:
    explicit OpenCvAllocationBound(uint64_t bytes);
    ~OpenCvAllocationBound();
    OpenCvAllocationBound(const OpenCvAllocationBound&) = delete;
    OpenCvAllocationBound& operator=(const OpenCvAllocationBound&) = delete;

private:
    uint64_t previous_;
};

}  // namespace simagex
