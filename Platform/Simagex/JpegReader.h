#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// JPEG through libjpeg itself, so that what the header is taken to say is
// what the decoder will decode: its marker reader skips junk between
// segments that a hand-written walk would take for a length. The decode is
// bounded in memory (libjpeg's own buffers), in progressive scans and in
// processor time, and can be stopped from another thread.
namespace simagex {

struct JpegFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    int precision = 8;
    bool progressive = false;
    // The decoder keeps every block's coefficients until the end: a
    // progressive picture, or one whose components come in separate scans.
    bool wholeCoefficients = false;
    // What those coefficients take, at the full size whatever the reduction
    // (0 when they are not kept).
    uint64_t coefficientBytes = 0;
};

// The frame the decoder will decode, read by libjpeg from the regular file
// open at `fd` (read from its start; the offset is not used). nullopt when
// libjpeg finds no frame.
std::optional<JpegFrame> readJpegFrame(int fd);

// A file with more scans than this asks for endless work: every scan passes
// over every block of the picture. Encoders write about ten.
inline constexpr int kJpegScanLimit = 500;
// Processor time one decode may take; a 100-megapixel photo takes about one.
inline constexpr double kJpegCpuSeconds = 5.0;

struct JpegLimits {
    int maxScans = kJpegScanLimit;
    double cpuSeconds = kJpegCpuSeconds;
    uint64_t maxMemory = 0;     // bytes libjpeg may allocate for itself; 0: no bound
    std::function<bool()> stop;  // looked at often while decoding
};

enum class JpegEnd {
    whole,         // decoded, nothing missing
    damaged,       // decoded, but data ran out or was corrupt before the last row
    tooManyScans,  // given up: more progressive scans than the limit
    tooLong,       // given up: more processor time than the limit
    stopped,       // `stop` turned true
    tooLarge,      // more memory than allowed
    failed,        // not a JPEG libjpeg can decode
};

// Decodes to 8-bit BGR, each side 1/`reduction` (1, 2, 4 or 8), the way
// OpenCV's reader does (same library, same settings), so the pixels match
// its decode. `target` is told the output size and gives the first row and
// the bytes from one row to the next (at least width * 3), or null to
// refuse (too large). `orientation` receives the EXIF orientation (1 when none). The
// pixels are as stored: turning them is the caller's.
JpegEnd decodeJpegBgr(int fd, int reduction, const JpegLimits& limits,
                      const std::function<unsigned char*(uint32_t width, uint32_t height, size_t& step)>& target,
                      int* orientation = nullptr);

}  // namespace simagex
