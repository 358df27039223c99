#include "ImageCompleteness.h"

#include "ImageHeader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace simagex {

namespace {

// Reads a file forwards through a buffer; skips are seeks where they leave
// the buffer. Every read past the end fails, which is all a truncated file
// needs to show.
class ByteReader {
public:
    explicit ByteReader(const std::string& path) : file_(path) {}

    bool ok() const { return file_.isOpen(); }

    // The next byte, or -1 at the end.
    int get()
    {
        if (pos_ == end_ && !fill()) {
            return -1;
        }
        return buffer_[pos_++];
    }

    bool read(unsigned char* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const int c = get();
            if (c < 0) {
                return false;
            }
            out[i] = static_cast<unsigned char>(c);
        }
        return true;
    }

    // Passes over `count` bytes; false when the file ends first.
    bool skip(uint64_t count)
    {
        const uint64_t buffered = end_ - pos_;
        if (count <= buffered) {
            pos_ += size_t(count);
            return true;
        }
        const uint64_t target = offset_ + (count - buffered);
        if (target > file_.size()) {
            return false;
        }
        offset_ = target;
        pos_ = end_ = 0;
        return true;
    }

    // Passes over bytes up to the next 0xFF and takes it; false at the end.
    bool nextFF()
    {
        for (;;) {
            if (pos_ == end_ && !fill()) {
                return false;
            }
            const void* hit = std::memchr(buffer_.data() + pos_, 0xFF, end_ - pos_);
            if (hit) {
                pos_ = size_t(static_cast<const unsigned char*>(hit) - buffer_.data()) + 1;
                return true;
            }
            pos_ = end_;
        }
    }

    uint64_t size() const { return file_.size(); }

    void rewind()
    {
        offset_ = 0;
        pos_ = end_ = 0;
    }

private:
    bool fill()
    {
        buffer_.resize(kChunk);
        for (;;) {
            const ssize_t got = ::pread(file_.fd(), buffer_.data(), kChunk, off_t(offset_));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            offset_ += uint64_t(got);
            pos_ = 0;
            end_ = size_t(got);
            return true;
        }
    }

    static constexpr size_t kChunk = 256 * 1024;
    RegularFile file_;
    uint64_t offset_ = 0;  // of the byte after the buffer's last
    std::vector<unsigned char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

uint32_t be32(const unsigned char* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Follows the markers from the start to the end-of-image marker after the
// scans. Scan data is passed over by its markers: a 0xFF in it is followed
// by 0x00 (a stuffed byte), a restart marker or more 0xFF fill; any other
// byte starts the next segment. Zeros where data was never written read as
// scan data to the file's end, so such a picture never reaches its end.
bool jpegComplete(ByteReader& in)
{
    if (in.get() != 0xFF || in.get() != 0xD8) {
        return true;  // not a JPEG after all: its decoder judges
    }
    bool scanned = false;
    int marker = -1;  // one already met at the end of scan data
    for (;;) {
        if (marker < 0) {
            // Between segments only a marker is expected; stray bytes are
            // passed over as decoders do.
            if (!in.nextFF()) {
                return false;
            }
            marker = 0xFF;
        }
        while (marker == 0xFF) {
            marker = in.get();
        }
        if (marker < 0) {
            return false;
        }
        if (marker == 0xD9) {
            return scanned;
        }
        const int current = marker;
        marker = -1;
        if (current == 0x00 || current == 0x01 || (current >= 0xD0 && current <= 0xD8)) {
            continue;  // no length follows
        }
        const int hi = in.get();
        const int lo = in.get();
        if (hi < 0 || lo < 0) {
            return false;
        }
        const int length = (hi << 8) | lo;
        if (length < 2 || !in.skip(uint64_t(length - 2))) {
            return false;
        }
        if (current != 0xDA) {
            continue;
        }
        scanned = true;
        while (marker < 0) {
            if (!in.nextFF()) {
                return false;
            }
            int next = in.get();
            while (next == 0xFF) {
                next = in.get();
            }
            if (next < 0) {
                return false;
            }
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                marker = next;
            }
        }
    }
}

bool pngComplete(ByteReader& in)
{
    unsigned char signature[8];
    if (!in.read(signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) {
        return true;
    }
    bool imageData = false;
    for (;;) {
        unsigned char header[8];
        if (!in.read(header, 8)) {
            return false;
        }
        for (int i = 4; i < 8; ++i) {
            const unsigned char c = header[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                return false;  // not a chunk: zeros or other bytes where the file stopped
            }
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            return imageData;
        }
        if (std::memcmp(header + 4, "IDAT", 4) == 0) {
            imageData = true;
        }
        const uint32_t length = be32(header);
        if (length > 0x7fffffffu || !in.skip(uint64_t(length) + 4)) {
            return false;
        }
    }
}

// A RIFF file is as long as its header says (and one byte of padding
// at most): a WebP cut short is shorter.
bool webpComplete(ByteReader& in)
{
    unsigned char header[12];
    if (!in.read(header, 12) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WEBP", 4) != 0) {
        return true;
    }
    const uint64_t declared = uint64_t(header[4]) | uint64_t(header[5]) << 8 | uint64_t(header[6]) << 16 |
                              uint64_t(header[7]) << 24;
    return in.size() >= declared + 8;
}

}  // namespace

bool imageDataComplete(const std::string& path)
{
    ByteReader in(path);
    unsigned char magic[4] = {};
    if (!in.ok() || !in.read(magic, 4)) {
        return true;
    }
    in.rewind();
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        return jpegComplete(in);
    }
    if (std::memcmp(magic, "\x89PNG", 4) == 0) {
        return pngComplete(in);
    }
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        return webpComplete(in);
    }
    return true;
}

}  // namespace simagex
