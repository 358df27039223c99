/*
 * Reads an image file's size, channel count, bytes per sample and transparency from its header
 * alone, without decoding pixels. readImageHeader and readImageHeaderOf wrap a path or descriptor
 * in a RegularFile, which refuses anything but a regular file. readHeader then picks one format
 * parser from the first twelve bytes. Each parser reads through HeaderFile, which serves fixed
 * offsets from a small cache of 4096-byte pages, and passes its numbers to made(), which rejects
 * zero or over-32-bit sizes and clamps channels to 1..4. The JPEG and TIFF parsers also set
 * decoderBufferBytes.
 */
#include "ImageHeader.h"

#include "JpegReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simagex {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat then turns away anything
// that is not a regular file, leaving fd_ at -1 and the size at 0.
RegularFile::RegularFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
{
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    // The size is taken once, here. HeaderFile::read refuses anything past it even if the file
    // grows later.
    size_ = fd_ >= 0 ? uint64_t(st.st_size) : 0;
}

// The caller's descriptor is duplicated with close-on-exec, so the destructor closes only the
// copy. A negative fd gives a RegularFile that is not open.
RegularFile::RegularFile(int fd)
    : fd_(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
{
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = fd_ >= 0 ? uint64_t(st.st_size) : 0;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

// A regular file read at given offsets.
class HeaderFile {
public:
    explicit HeaderFile(const std::string& path) : file_(path) {}
    explicit HeaderFile(int fd) : file_(fd) {}

    bool isOpen() const { return file_.isOpen(); }
    uint64_t size() const { return file_.size(); }
    int fd() const { return file_.fd(); }

    // Exactly `count` bytes at `offset`, or false. The file is read in
    // whole pages, each once: a header takes a few small reads close
    // together, and a network file system answers pages from its cache.
    bool read(uint64_t offset, void* out, size_t count) const
    {
        // Written as count > size - offset rather than offset + count > size so a huge count
        // cannot wrap around. With size 100 and offset 90, a count of 20 fails because 20 > 10.
        if (offset > size() || count > size() - offset) {
            return false;
        }
        auto* bytes = static_cast<unsigned char*>(out);
        while (count > 0) {
            // Rounds down to the page start. Offset 5000 gives page 4096, and copying starts at
            // byte 904 of that page.
            const uint64_t pageStart = offset / kPage * kPage;
            const std::vector<unsigned char>* page = pageAt(pageStart);
            // A page shorter than the wanted position means the file ended sooner than size()
            // said. The read fails rather than copy bytes that are not there.
            if (!page || offset - pageStart >= page->size()) {
                return false;
            }
            // A read that crosses a page boundary takes the rest of this page and loops. Offset
            // 4090 with count 10 takes 6 bytes here and 4 from the page at 4096.
            const size_t taken = std::min<size_t>(count, page->size() - size_t(offset - pageStart));
            std::memcpy(bytes, page->data() + (offset - pageStart), taken);
            bytes += taken;
            offset += taken;
            count -= taken;
        }
        return true;
    }

    // Up to `count` bytes from `offset` (fewer at the end of the file).
    std::vector<unsigned char> head(uint64_t offset, size_t count) const
    {
        // Both an offset at or past the end and a failed read give an empty vector, so callers
        // cannot tell the two apart.
        if (offset >= size()) {
            return {};
        }
        std::vector<unsigned char> bytes(size_t(std::min<uint64_t>(count, size() - offset)));
        if (!read(offset, bytes.data(), bytes.size())) {
            return {};
        }
        return bytes;
    }

private:
    static constexpr uint64_t kPage = 4096;

    const std::vector<unsigned char>* pageAt(uint64_t start) const
    {
        // A linear search, since the cache never holds more than 16 pages.
        for (const auto& [at, page] : pages_) {
            if (at == start) {
                return &page;
            }
        }
        // One read of the whole page: a regular file gives less only at its end.
        std::vector<unsigned char> page(kPage);
        // pread is retried on EINTR. It leaves the file position alone, which matters because a
        // duplicated descriptor shares its position with the caller's.
        ssize_t got = -1;
        do {
            got = ::pread(file_.fd(), page.data(), kPage, off_t(start));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return nullptr;
        }
        // A short read at the end of the file stores a shorter page. read() checks offsets against
        // the page's real size.
        page.resize(size_t(got));
        // At most 16 pages (64 KiB) are kept, and the oldest inserted is dropped first. A pointer
        // returned here is good only until the next call, because erase and emplace_back move the
        // entries.
        if (pages_.size() >= 16) {
            pages_.erase(pages_.begin());
        }
        pages_.emplace_back(start, std::move(page));
        return &pages_.back().second;
    }

    RegularFile file_;
    // Mutable so that the const read() can fill the cache.
    mutable std::vector<std::pair<uint64_t, std::vector<unsigned char>>> pages_;
};

// In the byte-order readers, be* take the most significant byte first and le* the least. Each
// reads exactly its width from b with no bound check, so callers pass buffers at least that long.
uint16_t be16(const unsigned char* b)
{
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t be32(const unsigned char* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

uint64_t be64(const unsigned char* b)
{
    return uint64_t(be32(b)) << 32 | be32(b + 4);
}

uint16_t le16(const unsigned char* b)
{
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t le24(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
}

uint32_t le32(const unsigned char* b)
{
    return le24(b) | uint32_t(b[3]) << 24;
}

uint64_t le64(const unsigned char* b)
{
    return uint64_t(le32(b)) | uint64_t(le32(b + 4)) << 32;
}

// Bits per sample to bytes: up to 8 (zero included) gives 1, 9 to 16 gives 2, anything more gives
// 4. A 12-bit JPEG gives 2.
int sampleBytes(unsigned bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

// Every parser ends here. A zero or over-32-bit width or height gives nullopt. Channels are
// clamped, so a PAM depth of 0 becomes 1 and 16 TIFF samples become 4.
std::optional<ImageHeader> made(ImageFormat format, uint64_t width, uint64_t height, int channels,
                                int bytesPerSample = 1, bool alpha = false)
{
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
        return std::nullopt;
    }
    ImageHeader header;
    header.format = format;
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.channels = std::clamp(channels, 1, 4);
    header.bytesPerSample = bytesPerSample;
    header.alpha = alpha;
    return header;
}

std::optional<ImageHeader> png(const HeaderFile& file)
{
    // This buffer holds the 8-byte signature, the first chunk's length and type, and the 13-byte
    // IHDR body. Width is at 16, height at 20, bit depth at 24 and colour type at 25.
    unsigned char ihdr[8 + 8 + 13];
    if (!file.read(0, ihdr, sizeof ihdr) || std::memcmp(ihdr + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const unsigned depth = ihdr[24];
    const int colourType = ihdr[25];
    // The table is indexed by colour type. A type above 6, or one whose entry is 0, gives nullopt.
    static const int channelsOf[] = {1, 0, 3, 3, 2, 0, 4};
    if (colourType > 6 || channelsOf[colourType] == 0) {
        return std::nullopt;
    }
    int channels = channelsOf[colourType];
    bool alpha = colourType == 4 || colourType == 6;
    // A transparent colour (tRNS) comes before the first image data.
    uint64_t offset = 8 + 8 + 13 + 4;
    // Walks the chunks after IHDR's CRC, at most 1024 of them, and stops at IDAT, IEND, a failed
    // read, or once alpha is known. Each step skips the 8-byte header, the data and the 4-byte
    // CRC.
    for (int chunks = 0; chunks < 1024 && !alpha; ++chunks) {
        unsigned char chunk[8];
        if (!file.read(offset, chunk, 8) || std::memcmp(chunk + 4, "IDAT", 4) == 0
            || std::memcmp(chunk + 4, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(chunk + 4, "tRNS", 4) == 0) {
            alpha = true;
            // tRNS adds an alpha channel: one channel becomes 2, and three (palette included)
            // becomes 4.
            channels = channels == 1 ? 2 : 4;
        }
        // A length that points past the end of the file makes the next read fail, and the walk
        // stops there.
        offset += 8 + uint64_t(be32(chunk)) + 4;
    }
    return made(ImageFormat::png, be32(ihdr + 16), be32(ihdr + 20), channels, sampleBytes(depth), alpha);
}

std::optional<ImageHeader> jpeg(const HeaderFile& file)
{
    // libjpeg's own marker reader: a walk of our own would read junk
    // between segments (which libjpeg skips) as a length and could land on
    // a frame planted in a comment.
    const std::optional<JpegFrame> frame = readJpegFrame(file.fd());
    // readJpegFrame reads the descriptor directly rather than through the page cache.
    if (!frame) {
        return std::nullopt;
    }
    std::optional<ImageHeader> header =
        made(ImageFormat::jpeg, frame->width, frame->height, frame->components, sampleBytes(unsigned(frame->precision)));
    if (header) {
        // The frame's coefficientBytes is carried over as the decoder's buffer size.
        header->decoderBufferBytes = frame->coefficientBytes;
    }
    return header;
}

std::optional<ImageHeader> tiff(const HeaderFile& file)
{
    unsigned char head[16];
    if (!file.read(0, head, 8)) {
        return std::nullopt;
    }
    // readHeader has already checked the magic, so 'I' means little-endian and anything else
    // big-endian.
    const bool little = head[0] == 'I';
    const auto u16 = [little](const unsigned char* b) { return little ? le16(b) : be16(b); };
    const auto u32 = [little](const unsigned char* b) { return little ? le32(b) : be32(b); };
    const auto u64 = [little](const unsigned char* b) { return little ? le64(b) : be64(b); };
    // Version 43 is BigTIFF: the first directory offset is 8 bytes at 8, the entry count takes 8
    // bytes, and entries are 20 bytes with 8 inline. Classic TIFF has a 4-byte offset at 4, a
    // 2-byte count and 12-byte entries.
    const bool big = u16(head + 2) == 43;
    uint64_t ifd = 0;
    if (big) {
        if (!file.read(0, head, 16)) {
            return std::nullopt;
        }
        ifd = u64(head + 8);
    } else {
        ifd = u32(head + 4);
    }
    const size_t entrySize = big ? 20 : 12;
    const size_t inlineBytes = big ? 8 : 4;
    unsigned char countBytes[8];
    if (!file.read(ifd, countBytes, big ? 8 : 2)) {
        return std::nullopt;
    }
    // The count is capped at 4096, so at most 4096 × 20 bytes are read. If fewer entries fit in
    // the file, the read fails and there is no header.
    const uint64_t count = std::min<uint64_t>(big ? u64(countBytes) : u16(countBytes), 4096);
    std::vector<unsigned char> entries(size_t(count) * entrySize);
    if (!file.read(ifd + (big ? 8 : 2), entries.data(), entries.size())) {
        return std::nullopt;
    }
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits = 1;
    int samples = 1;
    bool floats = false;
    bool extra = false;
    uint64_t rowsPerStrip = UINT32_MAX;
    uint64_t tileWidth = 0;
    uint64_t tileHeight = 0;
    // libtiff keeps the first of a tag given twice and ignores the rest.
    std::vector<unsigned> seen;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* entry = entries.data() + i * entrySize;
        const unsigned tag = u16(entry);
        const unsigned type = u16(entry + 2);
        const uint64_t values = big ? u64(entry + 4) : u32(entry + 4);
        const unsigned char* field = entry + (big ? 12 : 8);
        // The first value, inline or where the field points to.
        const size_t width1 = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : type == 1 ? 1 : 0;
        if (width1 == 0 || values == 0) {
            continue;
        }
        unsigned char first[8] = {};
        // Values that fit in the entry's inline field are read from it; otherwise the field is an
        // offset. In classic TIFF, two 2-byte values (4 bytes) sit inline, while three (6 bytes)
        // are read from the offset.
        if (values * width1 <= inlineBytes) {
            std::memcpy(first, field, width1);
        } else if (!file.read(big ? u64(field) : u32(field), first, width1)) {
            continue;
        }
        const uint64_t value = width1 == 1 ? first[0] : width1 == 2 ? u16(first) : width1 == 4 ? u32(first) : u64(first);
        // The seen check comes after a successful read. A first copy that cannot be read is never
        // marked, so a later copy of the same tag is used.
        if (std::find(seen.begin(), seen.end(), tag) != seen.end()) {
            continue;
        }
        seen.push_back(tag);
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        // These caps keep bit and sample counts small. made() then clamps samples to 4.
        case 258: bits = unsigned(std::min<uint64_t>(value, 64)); break;
        case 277: samples = int(std::min<uint64_t>(value, 16)); break;
        case 278: rowsPerStrip = value; break;
        case 322: tileWidth = value; break;
        case 323: tileHeight = value; break;
        case 338: extra = true; break;
        // Value 3 sets floats, taken as four bytes a sample.
        case 339: floats = value == 3; break;
        default: break;
        }
    }
    std::optional<ImageHeader> header =
        made(ImageFormat::tiff, width, height, samples, floats ? 4 : sampleBytes(bits), extra || samples == 2 || samples > 3);
    if (header) {
        // The decoder reads a strip (or a tile) at a time into a buffer of
        // its own, four bytes a pixel at least; a TIFF without the tag is
        // one strip of the whole picture.
        const uint64_t stripWidth = tileWidth > 0 && tileHeight > 0 ? std::min(tileWidth, width) : width;
        const uint64_t stripRows = std::min(tileWidth > 0 && tileHeight > 0 ? tileHeight : rowsPerStrip, height);
        const uint64_t pixelBytes = std::max<uint64_t>(4, uint64_t(header->channels) * uint64_t(header->bytesPerSample));
        // Take a 1000-pixel-wide image with no tiles, 16 rows a strip and 3 one-byte channels.
        // pixelBytes is max(4, 3) = 4, so the buffer is 1000 × 16 × 4 = 64000 bytes.
        header->decoderBufferBytes = stripWidth * std::max<uint64_t>(1, stripRows) * pixelBytes;
    }
    return header;
}

std::optional<ImageHeader> radiance(const HeaderFile& file)
{
    // Read line by line as OpenCV's reader does: into 128 bytes, so a line
    // longer than 127 bytes is taken as several, and its last piece may be
    // the blank line that ends the header. The header must name the RGBE
    // format before that blank line; the next line is "-Y <rows> +X
    // <columns>" (that reader knows no other order of the axes).
    const std::vector<unsigned char> bytes = file.head(0, 64 * 1024);
    // Only the first 10 bytes, or fewer in a shorter file, are checked for either signature.
    const std::string start(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<size_t>(bytes.size(), 10)));
    if (start.rfind("#?RADIANCE", 0) != 0 && start.rfind("#?RGBE", 0) != 0) {
        return std::nullopt;
    }
    size_t at = 0;
    const auto nextLine = [&]() -> std::optional<std::string> {
        if (at >= bytes.size()) {
            return std::nullopt;
        }
        size_t end = at;
        // A line keeps its newline and is cut at 127 bytes. A 200-byte line comes back as 127
        // bytes and then 73.
        while (end < bytes.size() && end - at < 127) {
            if (bytes[end++] == '\n') {
                break;
            }
        }
        std::string line(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(end));
        at = end;
        return line;
    };
    nextLine();  // the signature
    bool format = false;
    for (;;) {
        const std::optional<std::string> line = nextLine();
        if (!line) {
            return std::nullopt;
        }
        // A line that starts with a newline or a NUL byte ends the header. It is accepted only if
        // the format line came before it.
        if (line->c_str()[0] == '\0' || line->c_str()[0] == '\n') {
            if (!format) {
                return std::nullopt;
            }
            break;
        }
        // The match must be the whole line with its newline. strcmp stops at an embedded NUL, so
        // such a line never matches.
        format = format || std::strcmp(line->c_str(), "FORMAT=32-bit_rle_rgbe\n") == 0;
    }
    const std::optional<std::string> line = nextLine();
    int rows = 0;
    int columns = 0;
    // Both numbers are required, rows first. A zero or negative value gives nullopt.
    if (!line || std::sscanf(line->c_str(), "-Y %d +X %d", &rows, &columns) < 2 || rows <= 0 || columns <= 0) {
        return std::nullopt;
    }
    return made(ImageFormat::radiance, uint64_t(columns), uint64_t(rows), 3, 4);
}

std::optional<ImageHeader> webp(const HeaderFile& file)
{
    // This buffer holds the 12-byte RIFF header, the first chunk's type and size, and 10 bytes of
    // that chunk's data.
    unsigned char head[12 + 8 + 10];
    if (!file.read(0, head, sizeof head) || std::memcmp(head + 8, "WEBP", 4) != 0) {
        return std::nullopt;
    }
    const unsigned char* chunk = head + 12;
    const unsigned char* data = chunk + 8;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // Lossy chunk: three fixed bytes must match. The 14-bit width and height follow, with the
        // top two bits of each 16-bit field masked off. No alpha is reported.
        if (data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a) {
            return std::nullopt;
        }
        return made(ImageFormat::webp, le16(data + 6) & 0x3fff, le16(data + 8) & 0x3fff, 3);
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (data[0] != 0x2f) {
            return std::nullopt;
        }
        // Lossless chunk: after one fixed byte, 14 bits hold width minus one and 14 bits height
        // minus one, and bit 28 marks alpha. A width field of 0x3fff gives 16384.
        const uint32_t bits = le32(data + 1);
        const bool alpha = (bits >> 28) & 1;
        return made(ImageFormat::webp, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1, alpha ? 4 : 3, 1, alpha);
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        const bool alpha = (data[0] & 0x10) != 0;
        // Extended chunk: 24-bit width and height minus one sit at data+4 and data+7, and flag bit
        // 0x10 marks alpha.
        return made(ImageFormat::webp, uint64_t(le24(data + 4)) + 1, uint64_t(le24(data + 7)) + 1, alpha ? 4 : 3, 1,
                    alpha);
    }
    return std::nullopt;
}

std::optional<ImageHeader> bmp(const HeaderFile& file)
{
    unsigned char head[30];
    if (!file.read(0, head, 26)) {
        return std::nullopt;
    }
    // The info header size at 14 picks the layout. A size of 12 has 16-bit width and height.
    const uint32_t infoSize = le32(head + 14);
    if (infoSize == 12) {
        return made(ImageFormat::bmp, le16(head + 18), le16(head + 20), 3);
    }
    // Larger headers need all 30 bytes for the signed 32-bit sizes and the bit count at 28. A size
    // below 16 gives nullopt.
    if (infoSize < 16 || !file.read(0, head, sizeof head)) {
        return std::nullopt;
    }
    const int64_t width = int32_t(le32(head + 18));
    const int64_t height = int32_t(le32(head + 22));  // negative: stored top down
    const unsigned bitsPerPixel = le16(head + 28);
    if (width <= 0) {
        return std::nullopt;
    }
    // A negative height counts by its absolute value, and a zero height fails in made(). Only 32
    // bits a pixel gives 4 channels with alpha; every other depth gives 3.
    return made(ImageFormat::bmp, uint64_t(width), uint64_t(height < 0 ? -height : height),
                bitsPerPixel == 32 ? 4 : 3, 1, bitsPerPixel == 32);
}

std::optional<ImageHeader> gif(const HeaderFile& file)
{
    unsigned char head[10];
    if (!file.read(0, head, sizeof head)) {
        return std::nullopt;
    }
    // The screen size is at 6 and 8. Every GIF is reported as 4 channels with alpha, whatever it
    // holds.
    return made(ImageFormat::gif, le16(head + 6), le16(head + 8), 4, 1, true);
}

// Netpbm: "P1" ... "P6" and then numbers between blanks and comments; "P7"
// (PAM) with named header lines.
std::optional<ImageHeader> pnm(const HeaderFile& file)
{
    const std::vector<unsigned char> bytes = file.head(0, 4096);
    const std::string text(bytes.begin(), bytes.end());
    // The kind is the second byte. readHeader lets only '1' to '7' through.
    const char kind = text.size() > 1 ? text[1] : 0;
    if (kind == '7') {
        unsigned long width = 0, height = 0, depth = 0, maxValue = 255;
        // Each PAM line is tried against all four keys, and a later line overwrites an earlier
        // value. A header that does not reach ENDHDR within the first 4096 bytes gives nullopt.
        size_t at = 2;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind("ENDHDR", 0) == 0) {
                // A maximum value above 255 means 2 bytes a sample. Depth 2 or 4 is taken as
                // having alpha.
                return made(ImageFormat::pnm, width, height, int(depth), maxValue > 255 ? 2 : 1,
                            depth == 2 || depth == 4);
            }
            std::sscanf(line.c_str(), "WIDTH %lu", &width);
            std::sscanf(line.c_str(), "HEIGHT %lu", &height);
            std::sscanf(line.c_str(), "DEPTH %lu", &depth);
            std::sscanf(line.c_str(), "MAXVAL %lu", &maxValue);
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        return std::nullopt;
    }
    // Bitmaps (P1, P4) give no maximum value, so only width and height are read, and the default
    // 255 keeps one byte a sample.
    const bool bitmap = kind == '1' || kind == '4';
    const int wanted = bitmap ? 2 : 3;
    unsigned long numbers[3] = {0, 0, 255};
    int found = 0;
    size_t at = 2;
    while (found < wanted && at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '#') {
            // Skips to the comment's newline; the ++at below then steps past it.
            at = text.find('\n', at);
            if (at == std::string::npos) {
                return std::nullopt;
            }
        } else if (c >= '0' && c <= '9') {
            unsigned long value = 0;
            // Digits stop being taken once the value reaches 0xffffffff, and any digits left start
            // the next number. made() rejects any size above UINT32_MAX.
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 0xffffffffUL) {
                value = value * 10 + unsigned(text[at] - '0');
                ++at;
            }
            numbers[found++] = value;
            continue;
        } else if (!std::isspace(c)) {
            return std::nullopt;
        }
        ++at;
    }
    if (found < wanted) {
        return std::nullopt;
    }
    const bool colour = kind == '3' || kind == '6';
    // P3 and P6 give 3 channels; the other kinds give 1.
    return made(ImageFormat::pnm, numbers[0], numbers[1], colour ? 3 : 1, numbers[2] > 255 ? 2 : 1);
}

std::optional<ImageHeader> sunRaster(const HeaderFile& file)
{
    unsigned char head[16];
    if (!file.read(0, head, sizeof head)) {
        return std::nullopt;
    }
    // Width is at 4 and height at 8. A depth of 32 at 12 gives 4 channels, anything else 3, and
    // alpha is never set.
    return made(ImageFormat::sunRaster, be32(head + 4), be32(head + 8), be32(head + 12) == 32 ? 4 : 3);
}

std::optional<ImageHeader> jpeg2000Codestream(const HeaderFile& file, uint64_t offset)
{
    // SOC, then SIZ: length, capabilities, the grid's end and its origin.
    unsigned char siz[42];
    // Both markers must open the data, or there is no header.
    if (!file.read(offset, siz, sizeof siz) || be16(siz) != 0xFF4F || be16(siz + 2) != 0xFF51) {
        return std::nullopt;
    }
    const uint32_t right = be32(siz + 8);
    const uint32_t bottom = be32(siz + 12);
    const uint32_t left = be32(siz + 16);
    const uint32_t top = be32(siz + 20);
    if (left >= right || top >= bottom) {
        return std::nullopt;
    }
    // The size is the grid's end minus its origin: right 1024 with left 24 gives width 1000. The
    // component count at 40 becomes the channel count, clamped by made().
    return made(ImageFormat::jpeg2000, right - left, bottom - top, be16(siz + 40));
}

std::optional<ImageHeader> jpeg2000(const HeaderFile& file)
{
    unsigned char magic[4];
    if (!file.read(0, magic, 4)) {
        return std::nullopt;
    }
    // A bare codestream starts at offset 0 with no boxes.
    if (be16(magic) == 0xFF4F) {
        return jpeg2000Codestream(file, 0);
    }
    // Boxes: length, type; the image header box sits in the header superbox.
    uint64_t offset = 0;
    uint64_t end = file.size();
    // Reads at most 1024 box headers. A length of 1 means a 64-bit length follows the type. A
    // length of 0 runs to the current end, which is the file's end or the superbox's.
    for (int boxes = 0; boxes < 1024 && offset + 8 <= end; ++boxes) {
        unsigned char box[16];
        if (!file.read(offset, box, 8)) {
            return std::nullopt;
        }
        uint64_t length = be32(box);
        uint64_t body = offset + 8;
        if (length == 1) {
            if (!file.read(offset + 8, box + 8, 8)) {
                return std::nullopt;
            }
            length = be64(box + 8);
            body += 8;
        } else if (length == 0) {
            length = end - offset;
        }
        // A box shorter than its own header is rejected. This also guarantees offset grows by at
        // least 8 each step.
        if (length < body - offset) {
            return std::nullopt;
        }
        // The header superbox narrows the end to itself and is stepped into rather than over.
        if (std::memcmp(box + 4, "jp2h", 4) == 0) {
            end = std::min(end, offset + length);
            offset = body;  // into the superbox
            continue;
        }
        if (std::memcmp(box + 4, "ihdr", 4) == 0) {
            unsigned char ihdr[11];
            if (!file.read(body, ihdr, sizeof ihdr)) {
                return std::nullopt;
            }
            // The image header holds height at 0, width at 4 and components at 8. Byte 10 holds
            // the bit depth minus one in its low seven bits.
            return made(ImageFormat::jpeg2000, be32(ihdr + 4), be32(ihdr), be16(ihdr + 8),
                        sampleBytes((ihdr[10] & 0x7f) + 1u));
        }
        if (std::memcmp(box + 4, "jp2c", 4) == 0) {
            return jpeg2000Codestream(file, body);
        }
        offset += length;
    }
    return std::nullopt;
}

// OpenEXR: attributes (name, type, size, value) after the version field; the
// data window gives the size and the channel list the channels.
std::optional<ImageHeader> openExr(const HeaderFile& file)
{
    // Up to 256 KiB of header is read. The first 8 bytes are skipped before the attributes start.
    const std::vector<unsigned char> bytes = file.head(0, 256 * 1024);
    size_t at = 8;
    std::optional<std::pair<uint64_t, uint64_t>> size;
    int channels = 0;
    bool alpha = false;
    // Returns the text up to the next NUL and moves from past it. With no NUL left in the buffer
    // it gives nullopt.
    const auto text = [&](size_t& from) -> std::optional<std::string> {
        const auto nul = std::find(bytes.begin() + std::ptrdiff_t(std::min(from, bytes.size())), bytes.end(), 0);
        if (nul == bytes.end()) {
            return std::nullopt;
        }
        std::string out(bytes.begin() + std::ptrdiff_t(from), nul);
        from = size_t(nul - bytes.begin()) + 1;
        return out;
    };
    for (int attributes = 0; attributes < 1024; ++attributes) {
        const std::optional<std::string> name = text(at);
        // An empty name ends the attribute list.
        if (!name || name->empty()) {
            break;
        }
        const std::optional<std::string> type = text(at);
        if (!type || at + 4 > bytes.size()) {
            return std::nullopt;
        }
        const uint32_t length = le32(bytes.data() + at);
        at += 4;
        // An attribute that runs past the bytes read makes the whole header unreadable.
        if (length > bytes.size() - at) {
            return std::nullopt;
        }
        if (*name == "dataWindow" && *type == "box2i" && length == 16) {
            const int64_t xMin = int32_t(le32(bytes.data() + at));
            const int64_t yMin = int32_t(le32(bytes.data() + at + 4));
            const int64_t xMax = int32_t(le32(bytes.data() + at + 8));
            const int64_t yMax = int32_t(le32(bytes.data() + at + 12));
            if (xMax < xMin || yMax < yMin) {
                return std::nullopt;
            }
            // The bounds are inclusive and read as 64-bit, so the difference cannot overflow: xMin
            // 0 and xMax 1919 give 1920.
            size = std::make_pair(uint64_t(xMax - xMin + 1), uint64_t(yMax - yMin + 1));
        } else if (*name == "channels" && *type == "chlist") {
            size_t in = at;
            // Each channel entry is a name followed by 16 more bytes. A channel named exactly "A"
            // marks alpha.
            while (in < at + length) {
                const std::optional<std::string> channel = text(in);
                if (!channel || channel->empty()) {
                    break;
                }
                ++channels;
                alpha = alpha || *channel == "A";
                in += 16;
            }
        }
        at += length;
    }
    if (!size) {
        return std::nullopt;
    }
    // Samples are always taken as 4 bytes. A missing or empty channel list counts as 3 channels.
    return made(ImageFormat::openExr, size->first, size->second, channels == 0 ? 3 : channels, 4, alpha);
}

std::optional<ImageHeader> readHeader(const HeaderFile& file)
{
    unsigned char magic[12] = {};
    // Only as many bytes as the file has are read, so a short file does not fail the read; then a
    // file under 4 bytes is refused. The zeroed buffer makes longer signatures fail to match in
    // short files.
    if (!file.isOpen() || !file.read(0, magic, std::min<uint64_t>(sizeof magic, file.size())) || file.size() < 4) {
        return std::nullopt;
    }
    // The first matching signature decides the parser. If that parser fails, no other format is
    // tried.
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return png(file);
    }
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        return jpeg(file);
    }
    if (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0
        || std::memcmp(magic, "II+\0", 4) == 0 || std::memcmp(magic, "MM\0+", 4) == 0) {
        return tiff(file);
    }
    if (magic[0] == '#' && magic[1] == '?') {
        return radiance(file);
    }
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        return webp(file);
    }
    if (magic[0] == 'B' && magic[1] == 'M') {
        return bmp(file);
    }
    if (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0) {
        return gif(file);
    }
    if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') {
        return pnm(file);
    }
    if (be32(magic) == 0x59a66a95) {
        return sunRaster(file);
    }
    if (std::memcmp(magic, "\0\0\0\x0cjP  \r\n\x87\n", 12) == 0 || be16(magic) == 0xFF4F) {
        return jpeg2000(file);
    }
    if (le32(magic) == 20000630) {
        return openExr(file);
    }
    return std::nullopt;
}

}  // namespace

// Opens the path itself; the file is closed when the HeaderFile goes out of scope.
std::optional<ImageHeader> readImageHeader(const std::string& path)
{
    return readHeader(HeaderFile(path));
}

// Works on a duplicate of fd, so the caller keeps its descriptor open. Reads use pread, so the
// shared file position is left where it was.
std::optional<ImageHeader> readImageHeaderOf(int fd)
{
    return readHeader(HeaderFile(fd));
}

}  // namespace simagex
