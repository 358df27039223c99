/*
 * Builds small files whose headers declare bigger or other pictures than the data they hold, for
 * tests of header reading and decode limits. The write functions put whole PNG, TIFF, Radiance and
 * BMP files straight on disk. The with… and declaring functions return an edited copy of a JPEG or
 * PNG held in memory, which the caller saves with writeBytes. Every TIFF writer uses one layout:
 * the header points at a single directory at offset 8, and out-of-line values and pixel data
 * follow at offsets worked out from the entry count. Both PNG chunk builders get their CRC from
 * zlib's crc32.
 */
#include "HostilePictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <zlib.h>

namespace hostile {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Opens the file for binary writing. The handle is null when fopen fails, and fclose runs when a
// non-null handle leaves scope, so each early return in a writer still closes the file.
File create(const std::string& path)
{
    return File(std::fopen(path.c_str(), "wb"), &std::fclose);
}

// Appends value most significant byte first, the order PNG uses for lengths and CRCs: 0x01020304
// becomes 01 02 03 04.
void putBe32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// Writes one PNG chunk: the data length, the four-byte type, the data, then a CRC. The CRC covers
// the type and the data but not the length, which is why the checksum starts four bytes into the
// assembled chunk. type must have at least four bytes. Returns false on a short write.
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

// Deflates the picture one row at a time and writes the output straight into IDAT chunks. Memory
// stays at one row plus a 64 KiB window, however large the declared size.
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
    // After a successful init, the stream is always freed by deflateEnd once the loop ends,
    // whether or not the loop failed.
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    // Filter byte and the row's bits, all zero.
    std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    // Each window that deflate fills becomes its own IDAT chunk. A reader joins the data of all
    // IDAT chunks into one zlib stream.
    std::vector<unsigned char> out(1 << 16);
    bool ok = true;
    // Runs height + 1 passes. Each of the first height passes feeds one row with no flush, and the
    // last pass feeds no input and asks for Z_FINISH. For height 2 the passes are: feed, feed,
    // finish.
    for (uint32_t y = 0; y <= height && ok; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        // A window left completely full (avail_out 0) may mean deflate has more output waiting, so
        // deflate is called again with the same input state until some space remains.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            ok = result != Z_STREAM_ERROR;
            // The number of bytes deflate placed in the window during this call.
            const size_t made = out.size() - stream.avail_out;
            if (made > 0) {
                ok = ok && writeChunk(file.get(), "IDAT", std::vector<unsigned char>(out.begin(), out.begin() + long(made)));
            }
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // IEND carries no data, so its chunk is just a zero length, the type and the CRC.
    return ok && writeChunk(file.get(), "IEND", {});
}

// Writes an uncompressed, chunky RGB TIFF with 8 bits per sample. Its strip byte count claims
// width × height × 3, capped at UINT32_MAX, but only one data byte follows. For 32768 × 32767 the
// claim is 3,221,127,168, which is below the cap.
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
    // The three bits-per-sample values sit right after the directory: 8 + 2 (entry count) + 10 ×
    // 12 (entries) + 4 (next-directory link) = 134. The pixel byte sits six bytes later, at 140.
    const uint32_t bitsAt = directory + 2 + entryCount * 12 + 4;
    const uint32_t dataAt = bitsAt + 6;
    // Entries are in ascending tag order. Type 3 is SHORT and type 4 is LONG. Tag 258 has a count
    // of 3, so its six bytes don't fit in the value field, and that field holds the offset bitsAt
    // instead.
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
    // Little-endian header: "II", the magic number 42, then offset 8 for the first directory.
    std::vector<unsigned char> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // le16 keeps only the low 16 bits of its argument. le32 writes the low half and then the high
    // half, so 0x12345678 becomes 78 56 34 12.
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
    // The three 8s land at bitsAt, because exactly 134 bytes have been written at this point.
    le16(8);
    le16(8);
    le16(8);
    bytes.push_back(0);
    File file = create(path);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// Writes a Radiance header for a height × width RLE RGBE picture, followed by one four-byte pixel.
// In "-Y height +X width", rows run from top to bottom.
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

// Reads the stream to its end. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing before the test makes a failed write show in the stream's state. The file closes
    // when out leaves scope.
    return bool(out.flush());
}

bool writeTiffSizedTwice(const std::string& path, uint32_t width, uint32_t height, uint32_t lastWidth,
                         uint32_t lastHeight, bool withData)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint16_t entryCount = 11;
    const uint32_t directory = 8;
    // Nothing is stored out of line, so the pixels start right after the directory: 8 + 2 + 11 ×
    // 12 + 4 = 146.
    const uint32_t dataAt = directory + 2 + entryCount * 12 + 4;
    const uint64_t pixels = uint64_t(width) * height;
    // Without data, one byte is written although StripByteCounts still claims width × height. With
    // data, the pixel count is cast to 32 bits, so callers keep the sizes small.
    const uint32_t dataBytes = withData ? uint32_t(pixels) : 1;
    // The repeated 256/257 pair makes the tag order step back from 257 to 256. All other entries
    // ascend.
    const Entry entries[entryCount] = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {256, 4, 1, lastWidth},
        {257, 4, 1, lastHeight},
        {258, 3, 1, 8},
        {259, 3, 1, 1},        // no compression
        {262, 3, 1, 1},        // black is zero
        {273, 4, 1, dataAt},   // the only strip
        {277, 3, 1, 1},
        {278, 4, 1, height},   // rows per strip
        {279, 4, 1, uint32_t(pixels > UINT32_MAX ? UINT32_MAX : pixels)},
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
    // Each row is a left-to-right ramp where pixel x gets x × 255 / (width − 1). Width 300 gives 0
    // at x 0 and 255 at x 299. The max with 1 keeps width 1 from dividing by zero.
    for (uint32_t i = 0; i < dataBytes; ++i) {
        bytes.push_back(static_cast<unsigned char>((i % width) * 255 / std::max<uint32_t>(1, width - 1)));
    }
    File file = create(path);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

std::string withFakeFrame(const std::string& jpeg, uint16_t fakeWidth, uint16_t fakeHeight)
{
    // After the start marker: the junk, then a comment whose text begins
    // where the junk's "length" leads, with a frame header in it.
    const std::string frame{'\xFF', '\xC0', 0, 17, 8, char(fakeHeight >> 8), char(fakeHeight & 0xFF),
                            char(fakeWidth >> 8), char(fakeWidth & 0xFF), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    // The comment's length counts its own two length bytes plus the 19-byte frame, giving 21. The
    // frame's own length, 17, is 8 + 3 components × 3.
    std::string comment{'\xFF', '\xFE', 0, char(2 + frame.size())};
    comment += frame;
    // Inserts FF 00 00 06 after the two-byte start marker. A segment walk reads it as a length of
    // 6 and jumps 2 + 6 = 8 bytes, past this filler and the comment's marker and length. It lands
    // on the FF C0 frame inside the comment text.
    return jpeg.substr(0, 2) + std::string("\xFF\x00\x00\x06", 4) + comment + jpeg.substr(2);
}

// Walks the segments from offset 2, stepping 2 + length each time, assuming every step lands on a
// marker. It overwrites the height and width of the first C0–C2 frame it meets and leaves the scan
// data as it was. If fewer than ten bytes remain before any frame is found, the copy comes back
// unchanged.
std::string declaring(const std::string& jpeg, uint16_t width, uint16_t height)
{
    std::string out = jpeg;
    for (size_t at = 2; at + 9 < out.size();) {
        const unsigned char code = static_cast<unsigned char>(out[at + 1]);
        const size_t length = size_t(static_cast<unsigned char>(out[at + 2])) << 8 | static_cast<unsigned char>(out[at + 3]);
        // In these frames, after the marker, the two length bytes and the precision byte, the
        // height sits at +5 and the width at +7, both big-endian.
        if (code >= 0xC0 && code <= 0xC2) {
            out[at + 5] = char(height >> 8);
            out[at + 6] = char(height & 0xFF);
            out[at + 7] = char(width >> 8);
            out[at + 8] = char(width & 0xFF);
            break;
        }
        at += 2 + length;
    }
    return out;
}

bool writeHdrLongLine(const std::string& path, uint32_t width, uint32_t height, uint32_t plantedWidth,
                      uint32_t plantedHeight, bool withData)
{
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + std::string(127, '#') + "\n-Y "
        + std::to_string(height) + " +X " + std::to_string(width) + "\n";
    // Flat pixels (the picture is narrower than eight, or read as such).
    const uint64_t pixels = withData ? uint64_t(width) * height : 1;
    for (uint64_t i = 0; i < pixels; ++i) {
        // Each pixel is the same four bytes, written flat with no run-length coding. At 300 × 200
        // that is 240,000 bytes.
        bytes += std::string("\x80\x40\x20\x81", 4);
    }
    bytes += "\n\n-Y " + std::to_string(plantedHeight) + " +X " + std::to_string(plantedWidth) + "\n";
    return writeBytes(path, bytes);
}

// Each comment has FF FE and a length of 2, which counts only the length bytes, so it carries no
// text. A count of 0 returns the JPEG unchanged.
std::string withEmptyComments(const std::string& jpeg, int count)
{
    std::string comments;
    for (int i = 0; i < count; ++i) {
        comments += std::string("\xFF\xFE\x00\x02", 4);
    }
    return jpeg.substr(0, 2) + comments + jpeg.substr(2);
}

std::string withEmptyScans(const std::string& progressiveJpeg, int scans)
{
    // A refinement of the first component's DC bits: it needs no Huffman
    // table, and each one visits every block.
    const std::string scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x10", 10);
    // Drops the last two bytes, taken to be FF D9, appends the scans, and then puts FF D9 back. A
    // JPEG that does not end in FF D9 still loses its last two bytes.
    std::string out = progressiveJpeg.substr(0, progressiveJpeg.size() - 2);
    out.reserve(out.size() + size_t(scans) * scan.size() + 2);
    for (int i = 0; i < scans; ++i) {
        out += scan;
    }
    return out + "\xFF\xD9";
}

namespace {

// Gives the four bytes of value most significant first, the string counterpart of putBe32.
std::string be32Bytes(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// String-building twin of writeChunk: the CRC covers the type and the data, and the data length
// goes in front.
std::string pngChunk(const char* type, const std::string& data)
{
    std::string body = std::string(type, 4) + data;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32Bytes(uint32_t(data.size())) + body + be32Bytes(crc);
}

void le16To(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

// Writes the low half and then the high half, so the whole value is little-endian.
void le32To(std::string& out, uint32_t value)
{
    le16To(out, value & 0xFFFF);
    le16To(out, value >> 16);
}

struct TiffEntry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A little-endian TIFF of one directory at offset 8 whose entries are given
// (sorted by tag), followed by `after` (at the offset the caller computed:
// directoryEnd(entries)).
std::string tiffWith(const std::vector<TiffEntry>& entries, const std::string& after)
{
    std::string out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    le16To(out, uint32_t(entries.size()));
    for (const TiffEntry& e : entries) {
        le16To(out, e.tag);
        le16To(out, e.type);
        le32To(out, e.count);
        le32To(out, e.value);
    }
    le32To(out, 0);
    return out + after;
}

// Gives the offset just past a directory at offset 8. For 12 entries: 8 + 2 + 144 + 4 = 158.
uint32_t directoryEnd(size_t entries)
{
    return uint32_t(8 + 2 + entries * 12 + 4);
}

}  // namespace

// Compresses textBytes spaces once and repeats the same zTXt chunk chunks times. The file grows
// only by the packed size per chunk, but each chunk inflates back to textBytes.
std::string withTextBombs(const std::string& png, int chunks, size_t textBytes)
{
    const std::string text(textBytes, ' ');
    // compressBound gives the most space compress2 can need. compress2 sets packedSize to the
    // length it actually produced, which then trims the buffer.
    uLongf packedSize = compressBound(uLong(text.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);
    // Keyword, its end, the compression method, then the zlib stream.
    const std::string chunk = pngChunk("zTXt", std::string("Comment") + '\0' + '\0' + packed);
    // After the signature and IHDR (8 + 25 bytes).
    std::string out = png.substr(0, 33);
    out.reserve(png.size() + chunk.size() * size_t(chunks));
    for (int i = 0; i < chunks; ++i) {
        out += chunk;
    }
    return out + png.substr(33);
}

// Each segment is FF E1 with a length of 2, an APP1 marker with no bytes after its length. A count
// of 0 leaves the JPEG unchanged.
std::string withEmptyExifSegments(const std::string& jpeg, int count)
{
    std::string segments;
    segments.reserve(size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        segments += std::string("\xFF\xE1\x00\x02", 4);
    }
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

std::string withComments(const std::string& jpeg, int count, size_t bytes)
{
    // The 16-bit length includes its own two bytes, so the text is capped at 65533 to keep bytes +
    // 2 within 65535. For example, 1000 bytes gives a length of 03 EA.
    bytes = std::min<size_t>(bytes, 65533);
    const std::string segment = std::string{'\xFF', '\xFE', char((bytes + 2) >> 8), char((bytes + 2) & 0xFF)}
        + std::string(bytes, 'c');
    std::string out = jpeg.substr(0, 2);
    out.reserve(jpeg.size() + segment.size() * size_t(count));
    for (int i = 0; i < count; ++i) {
        out += segment;
    }
    return out + jpeg.substr(2);
}

bool writeTiffOneHugeTile(const std::string& path, uint32_t width, uint32_t height, uint32_t tileSide,
                          uint32_t dataBytes)
{
    const size_t count = 12;
    // The three bits-per-sample shorts sit right after the 12-entry directory, at 158. The tile
    // data starts six bytes later, at 164, as dataBytes copies of 0x40.
    const uint32_t bitsAt = directoryEnd(count);
    const uint32_t dataAt = bitsAt + 6;
    // Sorted by tag. Tags 322–325 are TileWidth, TileLength, TileOffsets and TileByteCounts, and
    // 339 is SampleFormat.
    const std::vector<TiffEntry> entries = {
        {256, 4, 1, width},       {257, 4, 1, height},  {258, 3, 3, bitsAt},     {259, 3, 1, 1},
        {262, 3, 1, 2},           {277, 3, 1, 3},       {284, 3, 1, 1},          {322, 4, 1, tileSide},
        {323, 4, 1, tileSide},    {324, 4, 1, dataAt},  {325, 4, 1, dataBytes},  {339, 3, 1, 1},
    };
    std::string after;
    le16To(after, 8);
    le16To(after, 8);
    le16To(after, 8);
    after += std::string(dataBytes, '\x40');
    return writeBytes(path, tiffWith(entries, after));
}

bool writeTiffOfJpegTiles(const std::string& path, uint32_t side, uint32_t tile, const std::string& tileJpeg)
{
    // Rounds up to whole tiles per side: side 1000 with tile 256 gives 4 × 4 = 16 tiles.
    const uint32_t across = (side + tile - 1) / tile;
    const uint32_t tiles = across * across;
    const size_t count = 11;
    const uint32_t offsetsAt = directoryEnd(count);
    // The offsets array starts at 146, right after the 11-entry directory. The counts array
    // follows, then the tile data, and each array takes four bytes per tile.
    const uint32_t countsAt = offsetsAt + tiles * 4;
    const uint32_t dataAt = countsAt + tiles * 4;
    // With a count of tiles, the value fields of 324 and 325 hold the offsets of the two arrays,
    // not the values themselves.
    const std::vector<TiffEntry> entries = {
        {256, 4, 1, side},  {257, 4, 1, side},       {258, 3, 1, 8},        {259, 3, 1, 7},  // JPEG
        {262, 3, 1, 1},     {277, 3, 1, 1},          {284, 3, 1, 1},        {322, 4, 1, tile},
        {323, 4, 1, tile},  {324, 4, tiles, offsetsAt}, {325, 4, tiles, countsAt},
    };
    std::string after;
    for (uint32_t i = 0; i < tiles; ++i) {
        // Tile i starts i JPEG lengths after dataAt, matching the order in which the copies are
        // appended below.
        le32To(after, dataAt + i * uint32_t(tileJpeg.size()));
    }
    for (uint32_t i = 0; i < tiles; ++i) {
        le32To(after, uint32_t(tileJpeg.size()));
    }
    after.reserve(after.size() + size_t(tiles) * tileJpeg.size());
    for (uint32_t i = 0; i < tiles; ++i) {
        after += tileJpeg;
    }
    return writeBytes(path, tiffWith(entries, after));
}

bool writeBmpRle8(const std::string& path, uint32_t width, uint32_t height)
{
    std::string pixels;
    // Each row is runs of at most 255 pixels of one palette index, then 00 00. The index is y / 64
    // mod 256, which gives bands 64 rows tall. Width 600 gives runs of 255, 255 and 90.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; x += 255) {
            pixels.push_back(char(std::min<uint32_t>(255, width - x)));
            pixels.push_back(char((y / 64) & 0xFF));
        }
        pixels += std::string("\x00\x00", 2);  // end of the row
    }
    pixels += std::string("\x00\x01", 2);  // end of the picture
    // The 14-byte file header and the 40-byte info header come first, then 256 four-byte palette
    // entries, so the pixels start at 1078.
    const uint32_t paletteAt = 14 + 40;
    const uint32_t dataAt = paletteAt + 256 * 4;
    std::string out = "BM";
    // File size, then the two reserved words written as a single zero, then the pixel offset.
    le32To(out, dataAt + uint32_t(pixels.size()));
    le32To(out, 0);
    le32To(out, dataAt);
    // Info header: its size (40), width, height (positive, so rows are stored bottom-up), one
    // plane, 8 bits per pixel.
    le32To(out, 40);
    le32To(out, width);
    le32To(out, height);
    le16To(out, 1);
    le16To(out, 8);
    le32To(out, 1);  // RLE8
    // Size of the compressed data, 2835 pixels per metre both ways, 256 colours used, and 0
    // important colours.
    le32To(out, uint32_t(pixels.size()));
    le32To(out, 2835);
    le32To(out, 2835);
    le32To(out, 256);
    le32To(out, 0);
    // Grey palette: entry i has blue, green and red all equal to i, plus a zero byte.
    for (uint32_t i = 0; i < 256; ++i) {
        out += {char(i), char(i), char(i), 0};
    }
    return writeBytes(path, out + pixels);
}

}  // namespace hostile
