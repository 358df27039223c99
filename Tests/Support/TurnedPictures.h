#pragma once

// JPEGs that carry an EXIF orientation, as phones write them: the pixels are
// stored turned or mirrored and the tag says how to show them. Upright, each
// shows red in its top-left quarter and blue elsewhere, so a picture drawn
// turned or mirrored the wrong way shows it, and one squashed shows the
// wrong shape.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QSize>

namespace turned {

inline bool quarterTurn(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Where the stored pixel (x, y) of a `stored` picture shows, for an EXIF
// orientation of 1 to 8.
inline QPoint shownAt(int orientation, const QSize& stored, int x, int y)
{
    const int w = stored.width();
    const int h = stored.height();
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
    }
}

inline bool markedAt(const QSize& upright, const QPoint& shown)
{
    return shown.x() < upright.width() / 2 && shown.y() < upright.height() / 2;
}

// The APP1 segment holding a big-endian TIFF directory with the one tag.
inline QByteArray exifSegment(int orientation)
{
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                  // one entry
    tiff += QByteArray("\x01\x12\x00\x03", 4);          // Orientation, SHORT
    tiff += QByteArray("\x00\x00\x00\x01", 4);          // one value
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);          // no next directory
    const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return segment + body;
}

// The bytes of a JPEG that shows `upright` big with the orientation tag;
// empty when it cannot be made.
inline QByteArray turnedJpeg(int orientation, const QSize& upright)
{
    const QSize stored = quarterTurn(orientation) ? upright.transposed() : upright;
    QImage image(stored, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            const bool marked = markedAt(upright, shownAt(orientation, stored, x, y));
            image.setPixel(x, y, marked ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 95) || !jpeg.startsWith("\xFF\xD8")) {
        return {};
    }
    jpeg.insert(2, exifSegment(orientation));
    return jpeg;
}

inline bool writeTurnedJpeg(const QString& path, int orientation, const QSize& upright)
{
    const QByteArray jpeg = turnedJpeg(orientation, upright);
    QFile file(path);
    return !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

inline bool reddish(QRgb pixel)
{
    return qRed(pixel) > 150 && qBlue(pixel) < 100;
}

inline bool bluish(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 100;
}

// True when `drawn` shows the picture upright: red in the middle of its
// top-left quarter and blue in the middle of the other three.
inline bool showsUpright(const QImage& drawn)
{
    if (drawn.isNull()) {
        return false;
    }
    const int w = drawn.width();
    const int h = drawn.height();
    return reddish(drawn.pixel(w / 4, h / 4)) && bluish(drawn.pixel(3 * w / 4, h / 4))
        && bluish(drawn.pixel(w / 4, 3 * h / 4)) && bluish(drawn.pixel(3 * w / 4, 3 * h / 4));
}

}  // namespace turned
