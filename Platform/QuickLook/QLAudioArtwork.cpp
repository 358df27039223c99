/*
 * Finds the cover picture embedded in an audio file's tags and decodes it into a QImage through
 * the previews' decoding workers. Each reader walks one container format (ID3 tags, FLAC metadata
 * blocks, Ogg Vorbis or Opus comments, MP4 boxes), checking every length against the bytes it
 * holds, and offers each picture it finds to a shared PicturePick. The pick keeps a front cover
 * over any other picture and lets the readers stop early once it holds one. audioArtwork reads
 * only the part of a file that holds the tag, and decode writes the chosen bytes to an in-memory
 * file that a worker decodes, at most 1024 pixels on a side.
 */
#include "QLAudioArtwork.h"

#include "QLDecoding.h"
#include "QLFile.h"
#include "QLPreview.h"

#include "DecodeBudget.h"

#include <QFile>

#include <cerrno>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace QuickLook {

namespace {

// Tags larger than this are not read.
constexpr qint64 kMaxTagBytes = 16 * 1024 * 1024;

// Covers are decoded no larger than this on either side.
constexpr uint32_t kArtworkSide = 1024;

// A picture found in a tag: its bytes and whether it is the front cover.
struct Picture {
    QByteArray data;
    bool front = false;
};

// Keeps the front cover, else the first picture.
struct PicturePick {
    std::optional<Picture> best;
    // Empty pictures are ignored. A picture replaces the held one only when nothing is held yet,
    // or when it is a front cover and the held one is not. For offers of A (not front), B (not
    // front), C (front) and D (front), the pick keeps A, then C.
    void offer(Picture picture)
    {
        if (picture.data.isEmpty()) {
            return;
        }
        if (!best || (picture.front && !best->front)) {
            best = std::move(picture);
        }
    }
    // The readers loop while this is false, so they stop at the first front cover.
    bool done() const { return best && best->front; }
};

uint32_t be32(const char* p)
{
    // Bytes are read as unsigned so that values above 0x7f do not sign-extend into the upper bits.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

uint32_t be24(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 16) | (uint32_t(u[1]) << 8) | uint32_t(u[2]);
}

uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[3]) << 24) | (uint32_t(u[2]) << 16) | (uint32_t(u[1]) << 8) | uint32_t(u[0]);
}

uint64_t be64(const char* p)
{
    return (uint64_t(be32(p)) << 32) | be32(p + 4);
}

uint32_t syncsafe(const char* p)
{
    // ID3 sizes keep the top bit of each byte clear, so each byte gives 7 bits of a 28-bit value:
    // bytes 00 00 02 01 give (2 << 7) | 1 = 257.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0] & 0x7f) << 21) | (uint32_t(u[1] & 0x7f) << 14) | (uint32_t(u[2] & 0x7f) << 7) |
           uint32_t(u[3] & 0x7f);
}

QByteArray removeUnsynchronisation(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    // ID3 unsynchronisation puts a zero byte after each 0xFF byte; this drops any zero that
    // directly follows 0xFF, so FF 00 E0 becomes FF E0.
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        if (uchar(data[i]) == 0xff && i + 1 < data.size() && data[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

// Skips a text in the given ID3 encoding and its terminator; -1 when it runs
// past the end.
qsizetype skipEncodedText(const QByteArray& body, qsizetype at, char encoding)
{
    // Encodings 1 and 2 are UTF-16, which ends on two zero bytes at an even offset from `at`. The
    // other encodings end on a single zero byte.
    const bool wide = encoding == 1 || encoding == 2;
    if (!wide) {
        const qsizetype end = body.indexOf('\0', at);
        return end < 0 ? -1 : end + 1;
    }
    for (qsizetype i = at; i + 1 < body.size(); i += 2) {
        if (body[i] == '\0' && body[i + 1] == '\0') {
            return i + 2;
        }
    }
    return -1;
}

// APIC (2.3/2.4): encoding, MIME type, picture type, description, data.
// PIC (2.2): encoding, three-letter format, picture type, description, data.
std::optional<Picture> id3Picture(const QByteArray& body, bool v22)
{
    if (body.size() < 4) {
        return std::nullopt;
    }
    const char encoding = body[0];
    qsizetype at = 1;
    // PIC has a fixed three-byte format. APIC has a zero-terminated MIME type, which is searched
    // for as single-byte text whatever the encoding.
    if (v22) {
        at += 3;
    } else {
        const qsizetype end = body.indexOf('\0', at);
        if (end < 0) {
            return std::nullopt;
        }
        at = end + 1;
    }
    if (at >= body.size()) {
        return std::nullopt;
    }
    // Picture type 3 is the front cover.
    const bool front = uchar(body[at]) == 3;
    at = skipEncodedText(body, at + 1, encoding);
    // An `at` at or past the end means the description left no image bytes.
    if (at < 0 || at >= body.size()) {
        return std::nullopt;
    }
    return Picture{body.mid(at), front};
}

void readId3(const QByteArray& data, PicturePick& pick)
{
    // The tag header is 10 bytes: "ID3", the major version, the revision, the flags, and a
    // four-byte syncsafe size that excludes the header.
    if (data.size() < 10 || !data.startsWith("ID3")) {
        return;
    }
    const int major = uchar(data[3]);
    if (major < 2 || major > 4) {
        return;
    }
    const uchar flags = uchar(data[5]);
    const qsizetype size = syncsafe(data.constData() + 6);
    // mid() clips to the bytes present, so a tag that runs past a truncated read only gets
    // shorter.
    QByteArray tag = data.mid(10, size);
    // Whole-tag unsynchronisation (flag 0x80) is undone here only for versions 2.2 and 2.3. In 2.4
    // it is marked per frame and is handled below.
    if (major < 4 && (flags & 0x80)) {
        tag = removeUnsynchronisation(tag);
    }
    qsizetype at = 0;
    // Flag 0x40 marks an extended header. In 2.3 its big-endian size leaves out its own four-byte
    // field, hence the + 4. In 2.4 the syncsafe size includes that field.
    if (major >= 3 && (flags & 0x40) && tag.size() >= 4) {
        const qsizetype extended = major == 3 ? qsizetype(be32(tag.constData())) + 4 : syncsafe(tag.constData());
        at = extended;
    }
    const bool v22 = major == 2;
    // A 2.2 frame header has a 3-byte ID and a 3-byte size. Later versions have a 4-byte ID, a
    // 4-byte size and 2 flag bytes.
    const int headerSize = v22 ? 6 : 10;
    while (at >= 0 && at + headerSize <= tag.size() && !pick.done()) {
        const char* frame = tag.constData() + at;
        if (frame[0] == '\0') {
            break;  // padding
        }
        qsizetype frameSize = 0;
        QByteArray id;
        uchar formatFlags = 0;
        if (v22) {
            id = QByteArray(frame, 3);
            frameSize = be24(frame + 3);
        } else {
            id = QByteArray(frame, 4);
            // 2.4 frame sizes are syncsafe; 2.3 frame sizes are plain big-endian.
            frameSize = major == 4 ? syncsafe(frame + 4) : be32(frame + 4);
            formatFlags = uchar(frame[9]);
        }
        const qsizetype bodyAt = at + headerSize;
        // A zero-size frame, or one that runs past the tag, ends the walk, because no later offset
        // can be found from it.
        if (frameSize <= 0 || bodyAt + frameSize > tag.size()) {
            break;
        }
        if (id == (v22 ? QByteArray("PIC") : QByteArray("APIC"))) {
            QByteArray body = tag.mid(bodyAt, frameSize);
            // These bodies are skipped: in 2.3, the second flag byte's 0x80 (compression) or 0x40
            // (encryption); in 2.4, 0x08 (compression) or 0x04 (encryption).
            const bool compressedOrEncrypted = major == 3 ? (uchar(frame[9]) & 0xc0) : (formatFlags & 0x0c);
            if (!compressedOrEncrypted) {
                // In 2.4, flag 0x01 puts a four-byte data length before the body, and flag 0x02
                // marks the body as unsynchronised.
                if (major == 4 && (formatFlags & 0x01)) {
                    body = body.mid(4);  // data length indicator
                }
                if (major == 4 && (formatFlags & 0x02)) {
                    body = removeUnsynchronisation(body);
                }
                if (auto picture = id3Picture(body, v22)) {
                    pick.offer(std::move(*picture));
                }
            }
        }
        at = bodyAt + frameSize;
    }
}

// A FLAC picture block (also base64 inside Ogg comments).
std::optional<Picture> flacPicture(const QByteArray& block)
{
    // The block holds the picture type, a length-prefixed MIME type, a length-prefixed
    // description, four 32-bit fields that are not used here, and then the length-prefixed image
    // data. Type 3 marks the front cover.
    qsizetype at = 0;
    // Returns false, leaving `at` unchanged, when fewer than four bytes remain.
    auto take32 = [&](uint32_t& value) {
        if (at + 4 > block.size()) {
            return false;
        }
        value = be32(block.constData() + at);
        at += 4;
        return true;
    };
    uint32_t type = 0, length = 0, unused = 0;
    if (!take32(type) || !take32(length) || qsizetype(length) > block.size() - at) {
        return std::nullopt;
    }
    at += length;  // MIME type
    if (!take32(length) || qsizetype(length) > block.size() - at) {
        return std::nullopt;
    }
    at += length;  // description
    for (int i = 0; i < 4; ++i) {
        if (!take32(unused)) {
            return std::nullopt;
        }
    }
    if (!take32(length) || qsizetype(length) > block.size() - at) {
        return std::nullopt;
    }
    return Picture{block.mid(at, length), type == 3};
}

void readFlac(const QByteArray& data, PicturePick& pick)
{
    if (!data.startsWith("fLaC")) {
        return;
    }
    qsizetype at = 4;
    // After "fLaC", each metadata block has a one-byte header (top bit set on the last block,
    // block type in the low 7 bits) and a 24-bit length. Type 6 is a picture block.
    while (at + 4 <= data.size() && !pick.done()) {
        const uchar header = uchar(data[at]);
        const qsizetype length = be24(data.constData() + at + 1);
        at += 4;
        // A block that runs past the bytes held, as in a truncated read, ends the walk.
        if (length > data.size() - at) {
            break;
        }
        if ((header & 0x7f) == 6) {
            if (auto picture = flacPicture(data.mid(at, length))) {
                pick.offer(std::move(*picture));
            }
        }
        at += length;
        if (header & 0x80) {
            break;  // last block
        }
    }
}

// Boxes of an MP4 file: walks moov/udta/meta/ilst/covr/data.
void readMp4Boxes(const QByteArray& data, qsizetype begin, qsizetype end, int depth, bool inCovr, PicturePick& pick)
{
    // The depth limit bounds the recursion on nested boxes.
    if (depth > 8) {
        return;
    }
    qsizetype at = begin;
    while (at + 8 <= end && !pick.done()) {
        uint64_t size = be32(data.constData() + at);
        const QByteArray type(data.constData() + at + 4, 4);
        qsizetype header = 8;
        // A size of 1 means a 64-bit size follows the type, making the header 16 bytes. A size of
        // 0 means the box runs to the end of the enclosing range.
        if (size == 1) {
            if (at + 16 > end) {
                return;
            }
            size = be64(data.constData() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(end - at);
        }
        // A size smaller than its own header, or one past the range, ends the walk at this level.
        if (size < uint64_t(header) || size > uint64_t(end - at)) {
            return;
        }
        const qsizetype boxEnd = at + qsizetype(size);
        // Images in covr data boxes count as front covers. A data box starts with a four-byte type
        // indicator and a four-byte locale, so it needs more than 8 bytes to hold any image.
        if (inCovr && type == "data") {
            // type indicator and locale, then the image
            if (boxEnd - (at + header) > 8) {
                pick.offer(Picture{data.mid(at + header + 8, boxEnd - (at + header) - 8), true});
            }
        } else if (type == "moov" || type == "udta" || type == "ilst") {
            readMp4Boxes(data, at + header, boxEnd, depth + 1, false, pick);
        } else if (type == "meta") {
            // meta is a full box: four bytes of version and flags come before its children.
            readMp4Boxes(data, at + header + 4, boxEnd, depth + 1, false, pick);  // a full box
        } else if (type == "covr") {
            readMp4Boxes(data, at + header, boxEnd, depth + 1, true, pick);
        }
        at = boxEnd;
    }
}

// The comment packet of an Ogg Vorbis or Opus stream.
QByteArray oggCommentPacket(const QByteArray& data)
{
    // Each Ogg page has a 27-byte header whose byte 26 is the segment count, followed by that many
    // lacing values and then the segment bytes. A packet ends at the first lacing value below 255
    // and may span pages, so laces of 255, 255 and 10 make one 520-byte packet. Packet 0 is the
    // stream's identification header and packet 1 is the comment header.
    QByteArray packet;
    int packetIndex = 0;
    qsizetype at = 0;
    while (at + 27 <= data.size()) {
        if (!QByteArray::fromRawData(data.constData() + at, 4).startsWith("OggS")) {
            return {};
        }
        const int segments = uchar(data[at + 26]);
        const qsizetype tableAt = at + 27;
        if (tableAt + segments > data.size()) {
            return {};
        }
        qsizetype bodyAt = tableAt + segments;
        for (int i = 0; i < segments; ++i) {
            const int lace = uchar(data[tableAt + i]);
            if (bodyAt + lace > data.size()) {
                return {};
            }
            if (packetIndex == 1) {
                packet.append(data.constData() + bodyAt, lace);
                if (packet.size() > kMaxTagBytes) {
                    return {};
                }
            }
            bodyAt += lace;
            if (lace < 255) {
                if (packetIndex == 1) {
                    // Returns as soon as the comment packet ends, without reading later pages.
                    return packet;
                }
                ++packetIndex;
            }
        }
        at = bodyAt;
    }
    return {};
}

void readOgg(const QByteArray& data, PicturePick& pick)
{
    if (!data.startsWith("OggS")) {
        return;
    }
    const QByteArray packet = oggCommentPacket(data);
    qsizetype at = 0;
    // A Vorbis comment header starts with byte 3 and "vorbis" (7 bytes), and an Opus one with
    // "OpusTags" (8 bytes). Next come a little-endian vendor length, the vendor string, and the
    // comment count.
    if (packet.startsWith("\x03vorbis")) {
        at = 7;
    } else if (packet.startsWith("OpusTags")) {
        at = 8;
    } else {
        return;
    }
    if (at + 4 > packet.size()) {
        return;
    }
    const qsizetype vendor = le32(packet.constData() + at);
    at += 4;
    if (vendor > packet.size() - at) {
        return;
    }
    at += vendor;
    if (at + 4 > packet.size()) {
        return;
    }
    uint32_t count = le32(packet.constData() + at);
    at += 4;
    // Besides the count the file gives, the loop is also bounded by the bytes left and by the pick
    // being done.
    while (count-- > 0 && at + 4 <= packet.size() && !pick.done()) {
        const qsizetype length = le32(packet.constData() + at);
        at += 4;
        if (length > packet.size() - at) {
            return;
        }
        const QByteArray comment = packet.mid(at, length);
        at += length;
        const qsizetype equals = comment.indexOf('=');
        if (equals < 0) {
            continue;
        }
        // Keys are upper-cased, so they match in any case. The values of both keys are base64:
        // METADATA_BLOCK_PICTURE holds a FLAC picture block, while COVERART holds bare image bytes
        // that are not marked as the front cover.
        const QByteArray key = comment.left(equals).toUpper();
        const QByteArray value = QByteArray::fromBase64(comment.mid(equals + 1));
        if (key == "METADATA_BLOCK_PICTURE") {
            if (auto picture = flacPicture(value)) {
                pick.offer(std::move(*picture));
            }
        } else if (key == "COVERART") {
            pick.offer(Picture{value, false});
        }
    }
}

// Cover art is the file's content too: decoded by a decoding worker, handed
// over as a file in memory of its own.
QImage decode(const PicturePick& pick)
{
    if (!pick.best || pick.best->data.isEmpty()) {
        return {};
    }
    // An anonymous in-memory file, closed on exec.
    const int fd = ::memfd_create("twinsweep-artwork", MFD_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const QByteArray& data = pick.best->data;
    qsizetype written = 0;
    // Interrupted writes are retried and partial writes continue. A write that returns zero or
    // fails closes the file and gives a null image.
    while (written < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            ::close(fd);
            return {};
        }
        written += put;
    }
    // The request asks for at most kArtworkSide on each side within the whole preview budget. The
    // asker brings no stop test of its own, so it stops only when the previews close or the time
    // runs out.
    decodeprotocol::PictureRequest request;
    request.boxWidth = kArtworkSide;
    request.boxHeight = kArtworkSide;
    request.budget = previewBudget().capacity();
    decodeworker::Asker asker = previewAsker({}, kPreviewSeconds);
    asker.budget = &previewBudget();
    const decodeworker::PictureReply reply = previewWorkers().picture(fd, request, asker);
    ::close(fd);
    return imageOf(reply);
}

}  // namespace

QImage audioArtworkFromData(const QByteArray& data)
{
    // Each reader first checks its own signature at the start of the data, so the readers for
    // other formats return at once. MP4 is recognised by "ftyp" as the type of the first box, at
    // offset 4.
    PicturePick pick;
    readId3(data, pick);
    readFlac(data, pick);
    readOgg(data, pick);
    if (data.size() >= 8 && QByteArray::fromRawData(data.constData() + 4, 4) == "ftyp") {
        readMp4Boxes(data, 0, data.size(), 0, false, pick);
    }
    return decode(pick);
}

QImage audioArtwork(const QByteArray& path)
{
    QFile file;
    if (!openRegularFile(path, file)) {
        return {};
    }
    // peek() leaves the read position at 0, so the reads below start at the file's start.
    const QByteArray head = file.peek(10);
    qint64 wanted = 1024 * 1024;
    if (head.startsWith("ID3") && head.size() == 10) {
        wanted = qint64(syncsafe(head.constData() + 6)) + 10;
    } else if (head.size() >= 8 && head.mid(4, 4) == "ftyp") {
        // The cover lies in the "moov" box, which may sit after the media
        // data; walk the top-level boxes and read only that one.
        qint64 at = 0;
        const qint64 size = file.size();
        // Walks the top-level boxes by reading up to 16 header bytes at each box and then seeking
        // past it. Any size that does not fit gives a null image.
        while (at + 8 <= size) {
            if (!file.seek(at)) {
                return {};
            }
            const QByteArray box = file.read(16);
            if (box.size() < 8) {
                return {};
            }
            uint64_t boxSize = be32(box.constData());
            if (boxSize == 1 && box.size() == 16) {
                boxSize = be64(box.constData() + 8);
            } else if (boxSize == 0) {
                boxSize = uint64_t(size - at);
            }
            if (boxSize < 8 || boxSize > uint64_t(size - at)) {
                return {};
            }
            if (box.mid(4, 4) == "moov") {
                // A moov box larger than kMaxTagBytes is not read.
                if (boxSize > uint64_t(kMaxTagBytes) || !file.seek(at)) {
                    return {};
                }
                // Handed over as a file of its own: a moov box and nothing else.
                QByteArray moov = file.read(qint64(boxSize));
                PicturePick pick;
                readMp4Boxes(moov, 0, moov.size(), 0, false, pick);
                return decode(pick);
            }
            at += qint64(boxSize);
        }
        return {};
    }
    if (head.startsWith("fLaC")) {
        // Metadata blocks one by one; only picture blocks are read whole.
        PicturePick pick;
        // Reads each block's four-byte header and reads the body only for picture blocks of at
        // most kMaxTagBytes. Other blocks are skipped by advancing 4 + length. The walk stops on a
        // failed seek or short read, on the last-block flag, or at a front cover.
        qint64 at = 4;
        while (!pick.done()) {
            if (!file.seek(at)) {
                break;
            }
            const QByteArray header = file.read(4);
            if (header.size() < 4) {
                break;
            }
            const qint64 length = be24(header.constData() + 1);
            if ((uchar(header[0]) & 0x7f) == 6 && length <= kMaxTagBytes) {
                if (auto picture = flacPicture(file.read(length))) {
                    pick.offer(std::move(*picture));
                }
            }
            if (uchar(header[0]) & 0x80) {
                break;
            }
            at += 4 + length;
        }
        return decode(pick);
    }
    if (head.startsWith("OggS")) {
        // Files in other formats get the 1 MiB prefix.
        wanted = 4 * 1024 * 1024;  // a comment packet with a large cover spans many pages
    }
    wanted = qMin(wanted, kMaxTagBytes);
    return audioArtworkFromData(file.read(wanted));
}

}  // namespace QuickLook
