#include "QLThumbnail.h"

#include "QLFile.h"
#include "QLPreview.h"

#include "DecodeBudget.h"
#include "ImageHeader.h"
#include "JpegReader.h"

#include <QFile>
#include <QImageReader>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace QuickLook {

namespace {

using simagex::DecodeBudget;
using simagex::ImageFormat;
using simagex::ImageHeader;

DecodeBudget& previewBudget()
{
    // Never destroyed: a preview still decoding as the program ends gives
    // its grant back to it.
    static DecodeBudget* budget = new DecodeBudget();
    return *budget;
}

// Bytes per pixel of the images Qt decodes to (32-bit ARGB at most).
constexpr quint64 kQtPixelBytes = 4;

// The file as Qt's readers read it, ending early once the decode is given
// up: when its preview is left, when the program is closing, or when a JPEG
// has asked for more scans than any encoder writes (each scan is one more
// pass over the whole picture). The decoder then meets the end of its data
// and finishes at once; what it made is not shown.
class GuardedFile : public QFile {
public:
    explicit GuardedFile(const std::function<bool()>& stop)
        : stop_(stop)
    {
    }

    void countScans(bool count) { countScans_ = count; }
    bool cut() const { return cut_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (cut_ || previewsClosing() || (stop_ && stop_())) {
            cut_ = true;
            return 0;
        }
        const qint64 got = QFile::readData(data, maxSize);
        if (countScans_ && got > 0) {
            // A scan starts at FF DA; inside scan data an FF is always
            // followed by 00 or a restart marker, so nothing else reads so.
            for (qint64 i = 0; i < got; ++i) {
                const auto byte = static_cast<unsigned char>(data[i]);
                if (afterFF_ && byte == 0xDA) {
                    ++scans_;
                }
                afterFF_ = byte == 0xFF;
            }
            if (scans_ > simagex::kJpegScanLimit) {
                cut_ = true;
                return 0;
            }
        }
        return got;
    }

private:
    const std::function<bool()>& stop_;
    bool countScans_ = false;
    bool afterFF_ = false;
    int scans_ = 0;
    bool cut_ = false;
};

quint64 pixelsOf(const QSize& size)
{
    return size.isValid() ? quint64(size.width()) * quint64(size.height()) : 0;
}

// Scaled down to `box` before leaving OpenCV, so the picture is never held
// twice at its full size.
QImage fromMat(cv::Mat decoded, const QSize& box)
{
    if (decoded.empty()) {
        return {};
    }
    const QSize fitted = QSize(decoded.cols, decoded.rows).scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (fitted.width() < decoded.cols) {
        cv::Mat small;
        cv::resize(decoded, small, cv::Size(fitted.width(), fitted.height()), 0, 0, cv::INTER_AREA);
        decoded = small;
    }
    cv::Mat eight = decoded;
    if (decoded.depth() != CV_8U) {
        decoded.convertTo(eight, CV_8U, decoded.depth() == CV_16U ? 1.0 / 257.0 : 255.0);
    }
    cv::Mat rgb;
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, rgb, cv::COLOR_GRAY2RGB); break;
    case 4: cv::cvtColor(eight, rgb, cv::COLOR_BGRA2RGB); break;
    default: cv::cvtColor(eight, rgb, cv::COLOR_BGR2RGB); break;
    }
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

cv::Mat readWithOpenCV(const QByteArray& path, int reduction)
{
    const int flags = reduction == 8   ? cv::IMREAD_REDUCED_COLOR_8
                      : reduction == 4 ? cv::IMREAD_REDUCED_COLOR_4
                      : reduction == 2 ? cv::IMREAD_REDUCED_COLOR_2
                                       : cv::IMREAD_COLOR;
    try {
        return cv::imread(path.toStdString(), flags);
    } catch (const cv::Exception&) {
        return {};
    }
}

// The picture's size as it shows: an orientation tag may swap the sides
// (JPEG, TIFF and WebP carry one). The header decides; Qt's own reading of it
// stands in for the formats it alone knows (an icon, a pixmap), and Qt gives
// the stored size.
QSize shownSize(const ImageHeader* header, QImageReader& reader)
{
    const bool turns = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (!header) {
        const QSize stored = reader.size();
        return turns ? stored.transposed() : stored;
    }
    QSize size(int(std::min<quint32>(header->width, INT_MAX)), int(std::min<quint32>(header->height, INT_MAX)));
    const ImageFormat format = header->format;
    if (turns && (format == ImageFormat::jpeg || format == ImageFormat::tiff || format == ImageFormat::webp)) {
        size.transpose();
    }
    return size;
}

// The least reduction at which Qt's reader decodes the picture for `fitted`
// pixels: the JPEG reader scales by 1/2 to 1/8 while decoding, PNG reads row
// by row into the scaled image, the others decode whole and scale after.
quint64 qtDecodeBytes(const ImageHeader* header, const QSize& full, const QSize& fitted, bool scales)
{
    const quint64 out = pixelsOf(fitted) * kQtPixelBytes;
    if (!scales) {
        return pixelsOf(full) * kQtPixelBytes + out + (header ? header->decoderBufferBytes : 0);
    }
    if (header && header->format == ImageFormat::jpeg) {
        int reduction = 1;
        while (reduction < 8 && full.width() / (reduction * 2) >= fitted.width()
               && full.height() / (reduction * 2) >= fitted.height()) {
            reduction *= 2;
        }
        // A progressive JPEG keeps its coefficients at the full size.
        return pixelsOf(full / reduction) * kQtPixelBytes + out + header->decoderBufferBytes;
    }
    return out + quint64(full.width()) * 8;
}

}  // namespace

void setPreviewDecodeBudgetForTesting(quint64 bytes)
{
    previewBudget().setCapacity(bytes > 0 ? bytes : simagex::kDecodeBudgetBytes);
}

Thumbnail loadThumbnail(const QByteArray& named, const QSize& maxSize, qreal scale, const std::function<bool()>& stop)
{
    Thumbnail result;
    if (maxSize.isEmpty()) {
        return result;
    }
    const ReachablePath reachable(named);
    const QByteArray& path = reachable.path();
    const QSize box(qMax(1, qRound(maxSize.width() * scale)), qMax(1, qRound(maxSize.height() * scale)));
    GuardedFile file(stop);
    if (!openRegularFile(path, file)) {
        return result;  // missing, or not a regular file (a FIFO would block a decoder)
    }
    DecodeBudget& budget = previewBudget();
    const std::optional<ImageHeader> header = simagex::readImageHeader(path.toStdString());
    file.countScans(header && header->format == ImageFormat::jpeg);
    const auto givenUp = [&stop] { return previewsClosing() || (stop && stop()); };
    // The whole picture must fit, but for a JPEG, which decodes reduced.
    const auto fits = [&](quint64 wholeBytes) {
        return wholeBytes <= budget.capacity()
            || (header && header->format == ImageFormat::jpeg
                && simagex::decodedPixels(*header, 8) * kQtPixelBytes + header->decoderBufferBytes
                       <= budget.capacity());
    };
    {
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(int(std::min<quint64>(budget.capacity() >> 20, INT_MAX)));
        const QSize full = shownSize(header ? &*header : nullptr, reader);
        if (full.isValid() && !full.isEmpty()) {
            result.pixelSize = full;
            if (!fits(pixelsOf(full) * kQtPixelBytes)) {
                result.tooLarge = true;
                return result;
            }
        }
        if (reader.canRead() && full.isValid() && !full.isEmpty()) {
            const QSize fitted = full.scaled(box, Qt::KeepAspectRatio).boundedTo(full).expandedTo(QSize(1, 1));
            const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize);
            if (scales) {
                // Qt scales the picture as stored and turns it after: a
                // quarter turn wants the sides of the stored picture.
                const bool turns = reader.transformation() & QImageIOHandler::TransformationRotate90;
                reader.setScaledSize(turns ? fitted.transposed() : fitted);
            }
            const quint64 bytes = qtDecodeBytes(header ? &*header : nullptr, full, fitted, scales);
            // Qt's reader is held to what this picture is granted, should its
            // decoder read another size than the header said.
            reader.setAllocationLimit(int(std::min<quint64>((bytes >> 20) + 1, INT_MAX)));
            if (std::optional<DecodeBudget::Grant> grant = budget.acquire(bytes, givenUp)) {
                QImage image = reader.read();
                if (file.cut()) {
                    return result;  // given up: a partial picture is not shown
                }
                if (!image.isNull()) {
                    if (image.width() > box.width() || image.height() > box.height()) {
                        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    }
                    image.setDevicePixelRatio(scale);
                    result.image = image;
                    return result;
                }
            } else {
                result.tooLarge = true;
                return result;
            }
        }
    }
    if (!header || file.cut() || givenUp()) {
        return result;  // no picture OpenCV would know either, or given up
    }
    // What Qt cannot read, OpenCV reads (reduced for a JPEG that needs it).
    const std::optional<int> reduction = simagex::reductionWithin(
        *header, budget.capacity(),
        [&](int r) { return simagex::colourDecodeBytes(*header, r) + pixelsOf(box) * kQtPixelBytes; });
    if (!reduction) {
        result.tooLarge = true;
        return result;
    }
    std::optional<DecodeBudget::Grant> grant =
        budget.acquire(simagex::colourDecodeBytes(*header, *reduction) + pixelsOf(box) * kQtPixelBytes, givenUp);
    if (!grant) {
        result.tooLarge = true;
        return result;
    }
    QImage image = fromMat(readWithOpenCV(path, *reduction), box);
    if (!image.isNull()) {
        image.setDevicePixelRatio(scale);
        result.image = image;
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
    const QByteArray& path = reachable.path();
    QFile file;
    if (!openRegularFile(path, file)) {
        return std::nullopt;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const std::optional<ImageHeader> header = simagex::readImageHeader(path.toStdString());
    const QSize size = shownSize(header ? &*header : nullptr, reader);
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return size;
}

}  // namespace QuickLook
