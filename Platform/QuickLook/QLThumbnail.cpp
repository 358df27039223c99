/*
 * Fits pictures into a pixel box and reads their sizes, passing decoding to the shared preview
 * workers under previewBudget and kPreviewSeconds. loadThumbnail opens a regular file, reads its
 * header itself, and falls back to the header's size whenever no decoded answer comes.
 * imageDimensions takes the header's size at once for formats without an orientation tag and asks
 * a worker only for the others. Both skip the worker for a handle that spentBefore reports, and
 * mark it after a tooLarge, tooLong or failed outcome.
 */
#include "QLThumbnail.h"

#include "QLDecoding.h"
#include "QLFile.h"
#include "QLPreview.h"

#include "DecodeBudget.h"
#include "ImageHeader.h"

#include <climits>

#include <QFile>

namespace QuickLook {

namespace {

using simagex::DecodeBudget;
using simagex::ImageFormat;
using simagex::ImageHeader;

// The formats that carry an orientation tag; the others show as stored.
bool mayTurn(ImageFormat format)
{
    return format == ImageFormat::jpeg || format == ImageFormat::tiff || format == ImageFormat::webp;
}

std::optional<QSize> sizeOf(const std::optional<ImageHeader>& header)
{
    if (!header) {
        return std::nullopt;
    }
    // Header sides are quint32; clamping to INT_MAX keeps a huge side from wrapping negative in
    // the int cast, so 3000000000 becomes 2147483647.
    return QSize(int(std::min<quint32>(header->width, INT_MAX)), int(std::min<quint32>(header->height, INT_MAX)));
}

}  // namespace

void prepareDecoders()
{
    previewWorkers();
}

void setPreviewDecodeBudgetForTesting(quint64 bytes)
{
    // Zero puts back the default simagex::kDecodeBudgetBytes.
    previewBudget().setCapacity(bytes > 0 ? bytes : simagex::kDecodeBudgetBytes);
}

Thumbnail loadThumbnail(const QByteArray& named, const QSize& maxSize, qreal scale, const std::function<bool()>& stop)
{
    Thumbnail result;
    if (maxSize.isEmpty()) {
        return result;
    }
    const ReachablePath reachable(named);
    QFile file;
    if (!openRegularFile(reachable.path(), file)) {
        return result;  // missing, or not a regular file (a FIFO would block a decoder)
    }
    const int fd = file.handle();
    // The header's word stands when the worker cannot tell.
    const std::optional<ImageHeader> header = simagex::readImageHeaderOf(fd);
    if (spentBefore(fd)) {
        result.pixelSize = sizeOf(header);
        return result;
    }
    // Points become pixels, clamped to 1..kLargestBoxSide per side: a 400×300 view at scale 2 asks
    // for 800×600, and a 1-point side at scale 0.2 rounds to 0 but still asks for 1.
    const QSize box(qBound(1, qRound(maxSize.width() * scale), int(decodeprotocol::kLargestBoxSide)),
                    qBound(1, qRound(maxSize.height() * scale), int(decodeprotocol::kLargestBoxSide)));
    decodeprotocol::PictureRequest request;
    request.boxWidth = uint32_t(box.width());
    request.boxHeight = uint32_t(box.height());
    request.budget = previewBudget().capacity();
    decodeworker::Asker asker = previewAsker(stop, kPreviewSeconds);
    asker.budget = &previewBudget();
    const decodeworker::PictureReply reply = previewWorkers().picture(fd, request, asker);
    if (reply.outcome != decodeworker::Outcome::answered) {
        // Given up: ended for it, or the caller moved on (then it may be
        // tried again). A worker that could not start says nothing of it.
        if (reply.outcome == decodeworker::Outcome::tooLarge || reply.outcome == decodeworker::Outcome::tooLong
            || reply.outcome == decodeworker::Outcome::failed) {
            markSpent(fd);
        }
        result.pixelSize = sizeOf(header);
        result.tooLarge = reply.outcome == decodeworker::Outcome::tooLarge;
        return result;
    }
    const decodeprotocol::PictureAnswer& answer = reply.answer;
    // On an answered reply the header is not consulted: an answer without a pixel size leaves
    // pixelSize empty.
    if (answer.hasPixelSize) {
        result.pixelSize = QSize(int(answer.pixelWidth), int(answer.pixelHeight));
    }
    result.tooLarge = answer.tooLarge != 0;
    result.image = imageOf(reply);
    if (!result.image.isNull()) {
        // With the ratio set to scale, the image lays out at maxSize points rather than at box
        // pixels.
        result.image.setDevicePixelRatio(scale);
    }
    return result;
}

QImage thumbnailImage(const QByteArray& path, const QSize& maxSize, qreal scale)
{
    return loadThumbnail(path, maxSize, scale).image;
}

std::optional<QSize> imageDimensions(const QByteArray& named)
{
    const ReachablePath reachable(named);
    QFile file;
    if (!openRegularFile(reachable.path(), file)) {
        return std::nullopt;
    }
    const int fd = file.handle();
    // The header answers at once, but for a picture that may be turned.
    const std::optional<ImageHeader> header = simagex::readImageHeaderOf(fd);
    if (header && !mayTurn(header->format)) {
        return sizeOf(header);
    }
    if (spentBefore(fd)) {
        return sizeOf(header);
    }
    // A worker is asked only for a format that may carry an orientation tag, or for a header that
    // could not be read; the asker has no stop callback, only the time limit.
    const decodeworker::SizeReply reply = previewWorkers().size(fd, previewAsker({}, kPreviewSeconds));
    if (reply.outcome == decodeworker::Outcome::answered && reply.answer.known) {
        return QSize(int(reply.answer.width), int(reply.answer.height));
    }
    // An unavailable worker leaves the handle unmarked, and so does an answered reply whose size
    // is not known.
    if (reply.outcome != decodeworker::Outcome::answered && reply.outcome != decodeworker::Outcome::unavailable) {
        markSpent(fd);
    }
    return sizeOf(header);
}

}  // namespace QuickLook
