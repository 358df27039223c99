#include "HostilePictures.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

namespace hostile {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File create(const std::string& path)
{
    return File(std::fopen(path.c_str(), "wb"), &std::fclose);
}

void putBe32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

bool writeChunk(FILE* file, const char* type, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> chunk;
    putBe32(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    putBe32(chunk, uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
}

}  // namespace

bool writePngBomb(const std::string& path, uint32_t width, uint32_t height)
{
    File file = create(path);
    if (!file || std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file.get()) != 8) {
        return false;
    }
    std::vector<unsigned char> ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, filter 0, no interlace
    if (!writeChunk(file.get(), "IHDR", ihdr)) {
        return false;
    }
    z_stream stream {};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    // Filter byte and the row's bits, all zero.
    std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    std::vector<unsigned char> out(1 << 16);
    bool ok = true;
    for (uint32_t y = 0; y <= height && ok; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            ok = result != Z_STREAM_ERROR;
            const size_t made = out.size() - stream.avail_out;
            if (made > 0) {
                ok = ok && writeChunk(file.get(), "IDAT", std::vector<unsigned char>(out.begin(), out.begin() + long(made)));
            }
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return ok && writeChunk(file.get(), "IEND", {});
}

bool writeTiffDeclared(const std::string& path, uint32_t width, uint32_t height)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Pixel data at the end: the one byte after the directory and the
    // bits-per-sample triple.
    const uint16_t entryCount = 10;
    const uint32_t directory = 8;
    const uint32_t bitsAt = directory + 2 + entryCount * 12 + 4;
    const uint32_t dataAt = bitsAt + 6;
    const Entry entries[entryCount] = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, 3, bitsAt},
        {259, 3, 1, 1},        // no compression
        {262, 3, 1, 2},        // RGB
        {273, 4, 1, dataAt},   // the only strip
        {277, 3, 1, 3},
        {278, 4, 1, height},   // rows per strip
        {279, 4, 1, uint32_t(uint64_t(width) * height * 3 > UINT32_MAX ? UINT32_MAX : uint64_t(width) * height * 3)},
        {284, 3, 1, 1},        // chunky
    };
    std::vector<unsigned char> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto le16 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto le32 = [&](uint32_t v) { le16(v & 0xffff); le16(v >> 16); };
    le16(entryCount);
    for (const Entry& e : entries) {
        le16(e.tag);
        le16(e.type);
        le32(e.count);
        le32(e.value);
    }
    le32(0);  // no next directory
    le16(8);
    le16(8);
    le16(8);
    bytes.push_back(0);
    File file = create(path);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool writeHdrDeclared(const std::string& path, uint32_t width, uint32_t height)
{
    File file = create(path);
    if (!file) {
        return false;
    }
    std::fprintf(file.get(), "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %u +X %u\n", height, width);
    const unsigned char pixel[4] = {128, 128, 128, 128};
    return std::fwrite(pixel, 1, 4, file.get()) == 4;
}

}  // namespace hostile
