// The generic previewer's loading and the artwork reader, on files made
// here.

#include "HostilePictures.h"
#include "ImageSet.h"
#include "QLAudioArtwork.h"
#include "QLPdfPage.h"
#include "QLPreview.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

using QuickLook::PreviewContent;

namespace {

// A square of one solid colour, side by side pixels, encoded as PNG in memory. Its centre colour
// identifies which picture a reader returned.
QByteArray pngBytes(const QColor& color, int side = 8)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PDF of one 100-point page from its objects (numbered from 1: the
// catalogue, the page list, the page, then the rest), with a true table of
// their places.
QByteArray pdfOf(const QList<QByteArray>& objects)
{
    // Each object's byte offset is recorded before the object is written. For example, the first
    // object starts at 9, just after the 9-byte header. The cross-reference table then has a free
    // entry for object 0 and one 10-digit offset per object. Because of that entry, /Size is the
    // object count plus one, and startxref holds the offset where the table begins.
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> places;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        places.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype place : places) {
        out += QByteArray::number(place).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

QByteArray pdfStream(const QByteArray& dictionary, const QByteArray& data)
{
    // /Length is the exact byte count of the data, so a reader can skip the stream without
    // searching for its end.
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

QList<QByteArray> pdfPage(const QByteArray& resources, const QByteArray& content)
{
    // Returns objects 1 to 4 in the order pdfOf numbers them: catalogue, page list, page, content.
    // The resources are placed in the page, so any objects a caller adds start at 5.
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << " + resources +
                " >> /Contents 4 0 R >>",
            pdfStream("", content)};
}

// A page drawing a form that draws the next one twice, 25 levels deep:
// 2^25 squares from 5 KB.
QByteArray pdfOfNestedForms()
{
    // The page draws form 5. Form 5+level names object 6+level as /F and draws it twice at half
    // size, into the lower-left and upper-right quarters. Only the last form draws a filled
    // square.
    QList<QByteArray> objects = pdfPage("/XObject << /F 5 0 R >>", "/F Do");
    constexpr int depth = 25;
    for (int level = 0; level < depth; ++level) {
        const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 100 100]";
        objects.append(level == depth - 1
                           ? pdfStream(form, "0 0 50 50 re f")
                           : pdfStream(form + " /Resources << /XObject << /F " + QByteArray::number(6 + level) +
                                           " 0 R >> >>",
                                       "q 0.5 0 0 0.5 0 0 cm /F Do Q q 0.5 0 0 0.5 50 50 cm /F Do Q"));
    }
    return pdfOf(objects);
}

// A page holding one black-and-white image of 60000 x 60000 pixels, whose
// zeros compress to 2 MB.
QByteArray pdfOfHugeImage()
{
    // At one bit per pixel a row is 60000 / 8 = 7500 bytes. The buffer holds 1000 zero rows, about
    // 7.5 MB. Passes 0 to 59 feed it, giving 60000 rows, and pass 60 feeds nothing and finishes
    // the stream. Level 1 is deflate's fastest setting.
    constexpr int side = 60000;
    const std::vector<Bytef> rows(size_t(side / 8) * 1000, 0);
    z_stream zip{};
    EXPECT_EQ(deflateInit(&zip, 1), Z_OK);
    QByteArray packed;
    std::vector<Bytef> out(1 << 20);
    for (int block = 0; block <= side / 1000; ++block) {
        const bool last = block == side / 1000;
        // zlib's input pointer is not const, though deflate only reads through it.
        zip.next_in = const_cast<Bytef*>(rows.data());
        zip.avail_in = last ? 0 : uInt(rows.size());
        // deflate is called again for as long as it fills the whole 1 MB output buffer, so no
        // compressed output is left behind before the next feed.
        do {
            zip.next_out = out.data();
            zip.avail_out = uInt(out.size());
            deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - zip.avail_out));
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    QList<QByteArray> objects = pdfPage("/XObject << /I 5 0 R >>", "q 100 0 0 100 0 0 cm /I Do Q");
    objects.append(pdfStream("/Type /XObject /Subtype /Image /Width 60000 /Height 60000 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 1 /Filter /FlateDecode",
                             packed));
    return pdfOf(objects);
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Seven bits per byte with the top bit clear, most significant byte first. For example, 300 gives
// 00 00 02 2C: 300 & 0x7f is 0x2C, and 300 >> 7 is 2. Bits above the 28th are lost.
QByteArray syncsafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[3 - i] = char(value & 0x7f);
        value >>= 7;
    }
    return bytes;
}

// An ID3v2.3 tag made only of APIC frames. A frame body is a text encoding byte, "image/png"
// ending in a zero byte, the picture type, "desc" ending in a zero byte, then the image. Frame
// sizes are plain big-endian, while the tag size is syncsafe.
QByteArray id3v23(const QList<QPair<int, QByteArray>>& pictures)
{
    QByteArray frames;
    for (const auto& picture : pictures) {
        const QByteArray body = QByteArray(1, '\0') + "image/png" + QByteArray(1, '\0') + char(picture.first) +
                                "desc" + QByteArray(1, '\0') + picture.second;
        frames += "APIC" + be32(quint32(body.size())) + QByteArray(2, '\0') + body;
    }
    return "ID3" + QByteArray("\x03\x00\x00", 3) + syncsafe(quint32(frames.size())) + frames;
}

QByteArray flacPictureBlock(int type, const QByteArray& image)
{
    // A FLAC picture block in big-endian fields: type, MIME length 9 and "image/png", an empty
    // description, 8 x 8 at 24 bits, no palette, then the image length and bytes. The stated size
    // is 8 x 8 whatever the image really is.
    return be32(quint32(type)) + be32(9) + "image/png" + be32(0) + be32(8) + be32(8) + be32(24) + be32(0) +
           be32(quint32(image.size())) + image;
}

QByteArray flacFile(const QList<QPair<int, QByteArray>>& pictures)
{
    // After "fLaC" comes a zeroed STREAMINFO of 34 bytes. Its header byte is 0, so it is never
    // flagged last; with no pictures the file has no last block.
    QByteArray file = "fLaC";
    file += char(0) + QByteArray("\x00\x00\x22", 3) + QByteArray(34, '\0');  // STREAMINFO
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QByteArray block = flacPictureBlock(pictures[i].first, pictures[i].second);
        const bool last = i + 1 == pictures.size();
        QByteArray header = be32(quint32(block.size()));
        // The high byte of the 32-bit size is replaced by the block type 6, plus 0x80 on the last
        // block. That leaves a 24-bit length.
        header[0] = char((last ? 0x80 : 0) | 6);
        file += header + block;
    }
    return file;
}

QByteArray box(const QByteArray& type, const QByteArray& body)
{
    // The size counts the 8-byte header as well as the body.
    return be32(quint32(8 + body.size())) + type + body;
}

QByteArray mp4File(const QByteArray& image)
{
    // The cover is a data box whose two 32-bit fields come before the image bytes.
    const QByteArray data = box("data", be32(14) + be32(0) + image);
    // meta starts with four zero bytes of version and flags before its children, so a reader that
    // treats meta as a plain box will miss hdlr and ilst.
    const QByteArray meta = box("meta", QByteArray(4, '\0') + box("hdlr", QByteArray(25, '\0')) +
                                            box("ilst", box("covr", data)));
    // 100 bytes of mdat come before moov, so the reader has to skip by box sizes to reach the
    // cover.
    return box("ftyp", "M4A " + be32(0)) + box("mdat", QByteArray(100, 'x')) + box("moov", box("udta", meta));
}

QByteArray oggPage(const QByteArray& packet, int sequence)
{
    QByteArray lacing;
    qsizetype left = packet.size();
    // The packet is split into lacing values of 255 each plus the remainder. For example, 600
    // bytes give 255, 255, 90. A size that is a multiple of 255 ends with a 0.
    while (left >= 255) {
        lacing += char(255);
        left -= 255;
    }
    lacing += char(left);
    // The header fields are the page marker, version and type 0, an 8-byte zero granule, serial 1,
    // the sequence number and a zero checksum, then the lacing table and the packet.
    return "OggS" + QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(8, '\0') + le32(1) +
           le32(quint32(sequence)) + le32(0) + char(lacing.size()) + lacing + packet;
}

QByteArray oggVorbis(const QByteArray& image)
{
    // The picture rides as a base64 FLAC picture block of type 3 inside a Vorbis comment.
    const QByteArray comment = "METADATA_BLOCK_PICTURE=" + flacPictureBlock(3, image).toBase64();
    // The comment packet holds a 6-byte vendor, a count of 2, a TITLE comment of 11 bytes, then
    // the picture comment.
    const QByteArray comments = "\x03vorbis" + le32(6) + "vendor" + le32(2) + le32(11) + "TITLE=tone!" +
                                le32(quint32(comment.size())) + comment;
    return oggPage("\x01vorbis" + QByteArray(23, '\0'), 0) + oggPage(comments, 1);
}

QColor centre(const QImage& image)
{
    // A null image gives an invalid colour, which never equals a real one, so a failed read fails
    // the comparison.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(QLAudioArtworkTest, EachTagFormatGivesItsFrontCover)
{
    const QByteArray red = pngBytes(Qt::red);
    const QByteArray blue = pngBytes(Qt::blue);
    // The front cover (type 3) wins over a picture listed before it.
    EXPECT_EQ(centre(QuickLook::audioArtworkFromData(id3v23({{0, blue}, {3, red}}) + QByteArray(64, '\xff'))),
              QColor(Qt::red));
    // With no front cover, the only picture there is still comes back.
    EXPECT_EQ(centre(QuickLook::audioArtworkFromData(id3v23({{0, blue}}))), QColor(Qt::blue));
    EXPECT_EQ(centre(QuickLook::audioArtworkFromData(flacFile({{5, blue}, {3, red}}))), QColor(Qt::red));
    EXPECT_EQ(centre(QuickLook::audioArtworkFromData(mp4File(red))), QColor(Qt::red));
    EXPECT_EQ(centre(QuickLook::audioArtworkFromData(oggVorbis(blue))), QColor(Qt::blue));
    EXPECT_TRUE(QuickLook::audioArtworkFromData(id3v23({})).isNull());
    // A WAV header carries no tag these readers know, so no picture comes back.
    EXPECT_TRUE(QuickLook::audioArtworkFromData("RIFF....WAVEfmt ").isNull());
}

// Every cut of a valid tag, and every byte of it spoiled, is read without
// going past the data (the address sanitizer watches).
TEST(QLAudioArtworkTest, TruncatedAndDamagedTagsAreSafe)
{
    // Results are ignored. Only out-of-bounds reads matter here, and the sanitizer reports them as
    // failures.
    const QByteArray image = pngBytes(Qt::green, 4);
    for (const QByteArray& valid : {id3v23({{3, image}}), flacFile({{3, image}}), mp4File(image), oggVorbis(image)}) {
        for (qsizetype cut = 0; cut < valid.size(); ++cut) {
            QuickLook::audioArtworkFromData(valid.left(cut));
        }
        // Each of the first 120 bytes is set once to 0xff and once to 0x7f: one value with the top
        // bit set, one without. Both are tried because sizes and flags read from those bytes
        // change with it.
        for (qsizetype at = 0; at < qMin<qsizetype>(valid.size(), 120); ++at) {
            QByteArray spoiled = valid;
            spoiled[at] = char(0xff);
            QuickLook::audioArtworkFromData(spoiled);
            spoiled[at] = char(0x7f);
            QuickLook::audioArtworkFromData(spoiled);
        }
    }
}

TEST(QLAudioArtworkTest, FilesAreReadOnlyWhereTheTagsLie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile is closed before reading, so all bytes are on disk when the reader opens the path.
    file.write(mp4File(pngBytes(Qt::red)));
    file.close();
    EXPECT_EQ(centre(QuickLook::audioArtwork(QFile::encodeName(path))), QColor(Qt::red));
    const QString flac = dir.filePath(QStringLiteral("song.flac"));
    QFile second(flac);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    // 4096 bytes follow the FLAC header. The cover must still come from the blocks at the start.
    second.write(flacFile({{3, pngBytes(Qt::blue)}}) + QByteArray(4096, 'a'));
    second.close();
    EXPECT_EQ(centre(QuickLook::audioArtwork(QFile::encodeName(flac))), QColor(Qt::blue));
    // A file that does not exist gives a null image rather than an error.
    EXPECT_TRUE(QuickLook::audioArtwork(QFile::encodeName(dir.filePath(QStringLiteral("missing.mp3")))).isNull());
}

class QLPreviewTest : public ::testing::Test {
protected:
    QByteArray write(const QString& name, const QByteArray& bytes)
    {
        // Files live in a temporary folder removed with the fixture. The QFile closes as the
        // function returns, so the bytes are written before the caller loads the path.
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QFile::encodeName(path);
    }
    QTemporaryDir dir;
};

TEST_F(QLPreviewTest, TextShowsItsBeginning)
{
    // Text is decoded as UTF-8, so the accented letter comes back unchanged.
    const PreviewContent small = QuickLook::loadPreview(write(QStringLiteral("a.txt"), "héllo\nworld\n"), QSize(300, 200));
    EXPECT_EQ(small.kind, PreviewContent::Kind::text);
    EXPECT_EQ(small.text, QStringLiteral("héllo\nworld\n"));
    EXPECT_FALSE(small.textTruncated);
    const PreviewContent big =
        QuickLook::loadPreview(write(QStringLiteral("b.log"), QByteArray(QuickLook::kPreviewTextBytes + 10, 'x')), QSize(300, 200));
    EXPECT_EQ(big.kind, PreviewContent::Kind::text);
    // The file is all ASCII, so the byte cap equals the character count, and the text is cut to
    // exactly that many.
    EXPECT_EQ(big.text.size(), QuickLook::kPreviewTextBytes);
    EXPECT_TRUE(big.textTruncated);
}

TEST_F(QLPreviewTest, PicturesSvgAndPdfPagesAreFittedIntoTheView)
{
    // An 800-pixel square must fit inside 200 x 100 in both directions.
    const PreviewContent png = QuickLook::loadPreview(write(QStringLiteral("p.png"), pngBytes(Qt::red, 800)), QSize(200, 100));
    ASSERT_EQ(png.kind, PreviewContent::Kind::image);
    EXPECT_LE(png.image.width(), 200);
    EXPECT_LE(png.image.height(), 100);

    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                           "<rect width='40' height='20' fill='#00ff00'/></svg>";
    // At ratio 2.0, the 40 x 20 drawing is fitted into 200 x 200 as 200 x 100, then doubled to 400
    // x 200 pixels.
    const PreviewContent drawing = QuickLook::loadPreview(write(QStringLiteral("d.svg"), svg), QSize(200, 200), 2.0);
    ASSERT_EQ(drawing.kind, PreviewContent::Kind::image);
    EXPECT_EQ(drawing.image.size(), QSize(400, 200));
    EXPECT_EQ(centre(drawing.image), QColor(Qt::green));

    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
    }
    // The height rules below allow the rendered page to stand a little short of the full 300-pixel
    // view.
    const PreviewContent page = QuickLook::loadPreview(QFile::encodeName(pdf), QSize(300, 300));
    ASSERT_EQ(page.kind, PreviewContent::Kind::image);
    EXPECT_LE(page.image.height(), 300);
    EXPECT_GT(page.image.height(), 250);
    EXPECT_EQ(centre(page.image), QColor(Qt::blue));
}

TEST_F(QLPreviewTest, EverythingElseIsACardAndNothingBlocks)
{
    // Unknown bytes give a card carrying the file name and its size in bytes.
    const PreviewContent blob = QuickLook::loadPreview(write(QStringLiteral("x.bin"), QByteArray("\x00\x01\x02", 3)), QSize(100, 100));
    EXPECT_EQ(blob.kind, PreviewContent::Kind::card);
    EXPECT_EQ(blob.name, QStringLiteral("x.bin"));
    EXPECT_EQ(blob.size, 3u);
    // A damaged PDF or picture is a card too.
    EXPECT_EQ(QuickLook::loadPreview(write(QStringLiteral("bad.pdf"), "%PDF-1.4 broken"), QSize(100, 100)).kind,
              PreviewContent::Kind::card);
    EXPECT_EQ(QuickLook::loadPreview(write(QStringLiteral("bad.png"), "\x89PNG nope"), QSize(100, 100)).kind,
              PreviewContent::Kind::card);
    // A large file named as a PDF without being one is not read through.
    const QString hollow = dir.filePath(QStringLiteral("hollow.pdf"));
    {
        QFile file(hollow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes a 256 MB file without writing its data. It is named .pdf but holds no PDF.
        ASSERT_TRUE(file.resize(qint64(256) << 20));
    }
    // A negative count means the read total is unavailable, and the limit check is skipped.
    // Otherwise loading may read less than 1 MB of it.
    const qint64 before = bytesReadSoFar();
    EXPECT_EQ(QuickLook::loadPreview(QFile::encodeName(hollow), QSize(100, 100)).kind, PreviewContent::Kind::card);
    if (before >= 0) {
        EXPECT_LT(bytesReadSoFar() - before, qint64(1) << 20);
    }
    const PreviewContent missing = QuickLook::loadPreview(QFile::encodeName(dir.filePath(QStringLiteral("gone.txt"))), QSize(100, 100));
    EXPECT_EQ(missing.kind, PreviewContent::Kind::card);
    // A missing file has no size at all, which keeps it apart from an empty file.
    EXPECT_FALSE(missing.size.has_value()) << "a file that is gone has no size, not 0 bytes";
    // A FIFO is never opened for reading.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt")));
    // Opening a FIFO for reading would block with no writer, so the card must come from its type
    // alone.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(QuickLook::loadPreview(fifo, QSize(100, 100)).kind, PreviewContent::Kind::card);
    // An empty path gives no preview at all, not a card.
    EXPECT_EQ(QuickLook::loadPreview(QByteArray(), QSize(100, 100)).kind, PreviewContent::Kind::none);
    // 64 zero bytes named .mp3 are classed as media, without checking their content.
    EXPECT_EQ(QuickLook::loadPreview(write(QStringLiteral("s.mp3"), QByteArray(64, '\0')), QSize(100, 100)).kind,
              PreviewContent::Kind::media);
}

// A PDF page that would draw for a long time (forms that draw each other,
// an image of billions of pixels) is given up after a few seconds, and at
// once when the pane moves on: a card instead, and no work left behind.
TEST_F(QLPreviewTest, APdfPageThatDrawsForEverBecomesACard)
{
    using Clock = std::chrono::steady_clock;
    // The three test files: nested forms, a giant image, and one plain square that draws at once.
    const QByteArray forms = write(QStringLiteral("forms.pdf"), pdfOfNestedForms());
    const QByteArray image = write(QStringLiteral("image.pdf"), pdfOfHugeImage());
    const QByteArray plain = write(QStringLiteral("plain.pdf"), pdfOf(pdfPage("", "0 0 50 50 re f")));
    // The workers that draw pages are started once: a page drawn first.
    EXPECT_EQ(QuickLook::loadPreview(plain, QSize(100, 100)).kind, PreviewContent::Kind::image);
    // Moving on: the drawing under way (its fifth look at whether to go
    // on) is given up at once.
    for (const QByteArray& path : {forms, image}) {
        std::atomic<int> looks{0};
        const Clock::time_point start = Clock::now();
        const PreviewContent left =
            QuickLook::loadPreview(path, QSize(300, 300), 1.0, [&looks] { return ++looks > 5; });
        EXPECT_EQ(left.kind, PreviewContent::Kind::card) << path.constData();
        EXPECT_EQ(left.name, QFile::decodeName(path).section(QLatin1Char('/'), -1));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << path.constData();
    }
    // Left alone: given up after a few seconds.
    const Clock::time_point start = Clock::now();
    // With no callback, only the time limit stops the giant image. Two seconds of slack are
    // allowed over that limit.
    EXPECT_EQ(QuickLook::loadPreview(image, QSize(300, 300)).kind, PreviewContent::Kind::card);
    EXPECT_LT(Clock::now() - start, QuickLook::kPdfPageSeconds + std::chrono::seconds(2));
    // An ordinary page is still drawn in the meantime.
    EXPECT_EQ(QuickLook::loadPreview(plain, QSize(100, 100)).kind, PreviewContent::Kind::image);
}

// A picture whose decode asks for endless work (a progressive JPEG followed
// by thousands of empty scans) is given up; one the pane has left, or that
// is still decoding as the program closes, gives way at once. None of them
// shows a part-decoded picture.
TEST_F(QLPreviewTest, APictureWhoseDecodeIsLeftGivesWayAtOnce)
{
    // A 640 x 480 photo is saved as progressive JPEG, then copies get 200, 400, 520 and 30000
    // empty scans. 200 and 400 must still show as pictures, while 520 and 30000 must become cards.
    const cv::Mat photo = imageset::makeBase(imageset::Kind::photo, 3, {640, 480});
    const QString progressivePath = dir.filePath(QStringLiteral("progressive.jpg"));
    ASSERT_TRUE(cv::imwrite(progressivePath.toStdString(), photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const QByteArray progressive = QFile::encodeName(progressivePath);
    const std::string bytes = hostile::readBytes(progressivePath.toStdString());
    const QByteArray endless = write(QStringLiteral("endless.jpg"),
                                     QByteArray::fromStdString(hostile::withEmptyScans(bytes, 30000)));
    const QByteArray some = write(QStringLiteral("some scans.jpg"),
                                  QByteArray::fromStdString(hostile::withEmptyScans(bytes, 200)));
    // Each scan counts once, however often Qt reads the file's start again.
    const QByteArray many = write(QStringLiteral("many scans.jpg"),
                                  QByteArray::fromStdString(hostile::withEmptyScans(bytes, 400)));
    const QByteArray tooMany = write(QStringLiteral("too many scans.jpg"),
                                     QByteArray::fromStdString(hostile::withEmptyScans(bytes, 520)));

    EXPECT_EQ(QuickLook::loadPreview(endless, QSize(300, 300)).kind, PreviewContent::Kind::card);
    EXPECT_EQ(QuickLook::loadPreview(progressive, QSize(300, 300)).kind, PreviewContent::Kind::image);
    EXPECT_EQ(QuickLook::loadPreview(some, QSize(300, 300)).kind, PreviewContent::Kind::image);
    EXPECT_EQ(QuickLook::loadPreview(many, QSize(300, 300)).kind, PreviewContent::Kind::image);
    EXPECT_EQ(QuickLook::loadPreview(tooMany, QSize(300, 300)).kind, PreviewContent::Kind::card);

    // Left while its data is being read.
    int looks = 0;
    // The load is called off at the fourth check, while still decoding. The card has no image, not
    // even part of one.
    const PreviewContent left =
        QuickLook::loadPreview(some, QSize(300, 300), 1.0, [&looks] { return ++looks > 3; });
    EXPECT_EQ(left.kind, PreviewContent::Kind::card);
    EXPECT_TRUE(left.image.isNull());

    // The closing flag is global and is cleared right after, so later loads decode normally.
    QuickLook::setPreviewsClosing(true);
    const PreviewContent closing = QuickLook::loadPreview(some, QSize(300, 300));
    QuickLook::setPreviewsClosing(false);
    EXPECT_EQ(closing.kind, PreviewContent::Kind::card);
    EXPECT_TRUE(closing.image.isNull());
}

}  // namespace
