#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSize>

// Thumbnails and pixel sizes of image files. Paths are the bytes the system
// gave, so names that are not UTF-8 work too. Sizes come from the picture's
// header. Pictures are decoded by a decoding worker (DecodeWorker), never in
// the program: a decode holds its pixels within one budget shared by every
// preview of the process, reduced where the format allows; a picture that
// cannot fit is not decoded at all. Qt's readers come first (with scaled
// decoding); OpenCV reads what Qt cannot (JPEG 2000, Radiance, Sun raster, ...).
namespace QuickLook {

struct Thumbnail {
    QImage image;                  // null when the file could not be shown
    std::optional<QSize> pixelSize;  // from the header; none when it is no picture
    bool tooLarge = false;         // a picture whose pixels do not fit in the budget
};

// An image no larger than `maxSize` points at `scale` pixels per point,
// keeping the aspect ratio, with the picture's size. The decode is given up
// (a null image, its worker ended) as soon as `stop` turns true or the
// program is closing, after kPreviewSeconds, when its worker dies or runs
// out of memory, and when a JPEG asks for more scans than any encoder
// writes. A file given up so, other than by `stop`, is not decoded again
// while it stays as it is.
Thumbnail loadThumbnail(const QByteArray& path, const QSize& maxSize, qreal scale = 1.0,
                        const std::function<bool()>& stop = {});

// The image alone; a null image when the file cannot be shown.
QImage thumbnailImage(const QByteArray& path, const QSize& maxSize, qreal scale = 1.0);

// Width and height in pixels as the picture shows (its orientation tag
// counted), from its header; nullopt when the file is not a picture.
std::optional<QSize> imageDimensions(const QByteArray& path);

// Starts what starts the decoding workers, in the background, so that the
// first preview finds it ready. Any thread.
void prepareDecoders();

// The time every preview's decode may take (0: each its own); tests shorten it.
void setPreviewSecondsForTesting(double seconds);

// The bytes of decoded pixels that previews may hold at once; tests lower it.
void setPreviewDecodeBudgetForTesting(quint64 bytes);

}  // namespace QuickLook
