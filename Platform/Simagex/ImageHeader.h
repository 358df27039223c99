#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a picture's header says about its pixels, read from its first bytes
// without decoding anything. Decoders allocate what the header declares, so a
// file of a few hundred bytes may ask for gigabytes: this is what tells them
// apart before any decode. Shared by the similar-image scan and the previews.
namespace simagex {

enum class ImageFormat { png, jpeg, tiff, radiance, webp, bmp, gif, pnm, sunRaster, jpeg2000, openExr };

struct ImageHeader {
    ImageFormat format = ImageFormat::png;
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 3;         // as stored (a palette counts as colour)
    int bytesPerSample = 1;   // 1 for up to 8 bits, 2 for 16, 4 for floats and 32-bit integers
    bool alpha = false;       // an alpha channel or a transparent colour
    // What the decoder holds beside the pixels it hands out: the coefficients
    // of a JPEG decoded scan by scan, the strip or tile buffer of a TIFF.
    uint64_t decoderBufferBytes = 0;

    uint64_t pixels() const { return uint64_t(width) * height; }
};

// A regular file opened for reading, closed with the object: a FIFO or a
// device is never opened (nor waited on), and counts as not open.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    // The regular file open at `fd`, read through a descriptor of its own.
    explicit RegularFile(int fd);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Reads the header of the regular file at `path` (the system's bytes) the way
// the decoder that will decode it reads it, so that the size granted is the
// size decoded: JPEG through libjpeg, a TIFF tag given twice counts once (the
// first, as libtiff keeps it), a Radiance header in lines of at most 127
// bytes (as OpenCV reads it). Never opens a FIFO or a device. nullopt for a format not listed above, a damaged
// header or a size of zero: the caller then knows nothing of the pixels.
std::optional<ImageHeader> readImageHeader(const std::string& path);
// The same, of the regular file open at `fd` (read from its start).
std::optional<ImageHeader> readImageHeaderOf(int fd);

}  // namespace simagex
