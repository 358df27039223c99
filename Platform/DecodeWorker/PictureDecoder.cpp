#include "PictureDecoder.h"

#include "FileCopy.h"

#include "DecodeBudget.h"
#include "ImageHeader.h"
#include "JpegReader.h"

#include <climits>

#include <QFile>
#include <QImageReader>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace decodeworker {

namespace {

using simagex::ImageFormat;
using simagex::ImageHeader;

// Bytes per pixel of the images Qt decodes to (32-bit ARGB at most).
constexpr quint64 kQtPixelBytes = 4;

// The file as Qt's readers read it, ending early once a JPEG has asked for
// more scans than any encoder writes (each scan is one more pass over the
// whole picture): the decoder then meets the end of its data and finishes
// at once, and what it made is not shown. Unbuffered, so that each read is
// one of the file at a known place: what Qt reads again after probing the
// format is not counted again.
class GuardedFile : public QFile {
public:
    void countScans(bool count) { countScans_ = count; }
    bool cut() const { return cut_; }

    bool seek(qint64 pos) override
    {
        if (!QFile::seek(pos)) {
            return false;
        }
        at_ = pos;
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (cut_) {
            return 0;
        }
        const qint64 got = QFile::readData(data, maxSize);
        if (got <= 0) {
            return got;
        }
        if (countScans_ && at_ + got > counted_) {
            // A scan starts at FF DA; inside scan data an FF is always
            // followed by 00 or a restart marker, so nothing else reads so.
            for (qint64 i = std::max<qint64>(0, counted_ - at_); i < got; ++i) {
                const auto byte = static_cast<unsigned char>(data[i]);
                if (afterFF_ && byte == 0xDA) {
                    ++scans_;
                }
                afterFF_ = byte == 0xFF;
            }
            counted_ = at_ + got;
            if (scans_ > simagex::kJpegScanLimit) {
                cut_ = true;
                return 0;
            }
        }
        at_ += got;
        return got;
    }

private:
    bool countScans_ = false;
    bool afterFF_ = false;
    int scans_ = 0;
    bool cut_ = false;
    qint64 at_ = 0;       // where the next read starts
    qint64 counted_ = 0;  // bytes before this were counted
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

cv::Mat readWithOpenCV(const std::string& path, int reduction)
{
    const int flags = reduction == 8   ? cv::IMREAD_REDUCED_COLOR_8
                      : reduction == 4 ? cv::IMREAD_REDUCED_COLOR_4
                      : reduction == 2 ? cv::IMREAD_REDUCED_COLOR_2
                                       : cv::IMREAD_COLOR;
    try {
        return cv::imread(path, flags);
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

DecodedPicture decodePicture(const FileCopy& copy, const QSize& box, uint64_t capacity, const Acquire& acquire)
{
    DecodedPicture result;
    if (box.isEmpty()) {
        return result;
    }
    GuardedFile file;
    if (!file.open(copy.fd(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        return result;
    }
    const std::optional<ImageHeader> header = simagex::readImageHeader(copy.path());
    file.countScans(header && header->format == ImageFormat::jpeg);
    // The whole picture must fit, but for a JPEG, which decodes reduced.
    const auto fits = [&](quint64 wholeBytes) {
        return wholeBytes <= capacity
            || (header && header->format == ImageFormat::jpeg
                && simagex::decodedPixels(*header, 8) * kQtPixelBytes + header->decoderBufferBytes <= capacity);
    };
    {
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(int(std::min<quint64>(capacity >> 20, INT_MAX)));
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
            if (bytes > capacity || !acquire(bytes)) {
                result.tooLarge = true;
                return result;
            }
            QImage image = reader.read();
            if (file.cut()) {
                return result;  // given up: a partial picture is not shown
            }
            if (!image.isNull()) {
                if (image.width() > box.width() || image.height() > box.height()) {
                    if (image.depth() < 32) {
                        // Smooth scaling turns the whole picture into 32-bit
                        // pixels first, four times what an 8-bit one was
                        // granted: it is taken down to twice the box as it
                        // is stored, and only that is scaled smoothly.
                        const QSize between = (box * 2).boundedTo(image.size());
                        image = image.scaled(between, Qt::KeepAspectRatio, Qt::FastTransformation);
                    }
                    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                }
                result.image = image;
                return result;
            }
        }
    }
    if (!header || file.cut()) {
        return result;  // no picture OpenCV would know either, or given up
    }
    // What Qt cannot read, OpenCV reads (reduced for a JPEG that needs it).
    const std::optional<int> reduction = simagex::reductionWithin(
        *header, capacity,
        [&](int r) { return simagex::colourDecodeBytes(*header, r) + pixelsOf(box) * kQtPixelBytes; });
    if (!reduction || !acquire(simagex::colourDecodeBytes(*header, *reduction) + pixelsOf(box) * kQtPixelBytes)) {
        result.tooLarge = true;
        return result;
    }
    result.image = fromMat(readWithOpenCV(copy.path(), *reduction), box);
    return result;
}

std::optional<QSize> pictureSize(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return std::nullopt;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const std::optional<ImageHeader> header = simagex::readImageHeaderOf(fd);
    const QSize size = shownSize(header ? &*header : nullptr, reader);
    if (!size.isValid() || size.isEmpty()) {
        return std::nullopt;
    }
    return size;
}

}  // namespace decodeworker
