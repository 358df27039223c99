#include "QLPreview.h"

#include "QLDecoding.h"
#include "QLFile.h"
#include "QLPdfPage.h"
#include "QLThumbnail.h"

#include "ImageHeader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <atomic>

namespace QuickLook {

namespace {

std::atomic<bool> gClosing{false};

// SVG files are read whole; beyond this they are shown as a card.
constexpr qint64 kSvgBytes = 32 * 1024 * 1024;

QSize pixelBox(const QSize& viewSize, qreal scale)
{
    return QSize(qMax(1, qRound(viewSize.width() * scale)), qMax(1, qRound(viewSize.height() * scale)));
}

bool looksBinary(const QByteArray& head)
{
    return head.contains('\0');
}

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // A cut at the end of the read may split a character; anything else
    // that is not UTF-8 is shown as Latin-1 rather than not at all.
    QStringDecoder retry(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = retry.decode(bytes.left(qMax<qsizetype>(0, bytes.size() - 3)));
    if (!retry.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

// Drawn by a decoding worker: an SVG is XML, with its own ways of asking
// for endless work.
QImage renderSvg(QFile& file, const QSize& box, qreal scale, const std::function<bool()>& abandoned)
{
    if (file.size() > kSvgBytes || spentBefore(file.handle())) {
        return {};
    }
    decodeprotocol::SvgRequest request;
    request.boxWidth = uint32_t(qBound(1, box.width(), int(decodeprotocol::kLargestBoxSide)));
    request.boxHeight = uint32_t(qBound(1, box.height(), int(decodeprotocol::kLargestBoxSide)));
    const decodeworker::PictureReply reply =
        previewWorkers().svg(file.handle(), request, previewAsker(abandoned, kPreviewSeconds));
    if (reply.outcome == decodeworker::Outcome::tooLarge || reply.outcome == decodeworker::Outcome::tooLong
        || reply.outcome == decodeworker::Outcome::failed) {
        markSpent(file.handle());
    }
    QImage image = imageOf(reply);
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

void setPreviewsClosing(bool closing)
{
    gClosing.store(closing);
}

bool previewsClosing()
{
    return gClosing.load();
}

PreviewContent loadPreview(const QByteArray& path, const QSize& viewSize, qreal scale,
                           const std::function<bool()>& abandoned)
{
    PreviewContent content;
    if (path.isEmpty()) {
        return content;
    }
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    content.kind = PreviewContent::Kind::card;
    content.name = name;

    QFile file;
    const bool readable = openRegularFile(path, file);
    QByteArray head;
    if (readable) {
        content.size = uint64_t(qMax<qint64>(0, file.size()));
        head = file.peek(kPreviewTextBytes);
    }
    static const QMimeDatabase database;
    const QMimeType mime = readable ? database.mimeTypeForFileNameAndData(name, head)
                                    : database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    content.typeDescription = mime.comment();
    content.iconName = mime.iconName();
    content.genericIconName = mime.genericIconName();
    if (!readable) {
        return content;
    }

    const QSize box = pixelBox(viewSize.isEmpty() ? QSize(400, 300) : viewSize, scale);
    const QString type = mime.name();
    if (type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/"))) {
        content.kind = PreviewContent::Kind::media;
        return content;
    }
    if (mime.inherits(QStringLiteral("image/svg+xml"))) {
        content.image = renderSvg(file, box, scale, abandoned);
    } else if (mime.inherits(QStringLiteral("application/pdf"))) {
        // A file named as a PDF without the signature in its first kilobyte
        // (where readers look for it) is no PDF: the library would rebuild
        // it by scanning every byte, gigabytes for a large one, holding a
        // worker and the program's end for as long.
        if (head.left(1024).contains("%PDF-")) {
            content.image = renderPdfFirstPage(file, box, [&abandoned] {
                return gClosing.load() || (abandoned && abandoned());
            });
            content.image.setDevicePixelRatio(scale);
        }
    } else if (mime.name().startsWith(QLatin1String("image/")) || simagex::readImageHeader(path.toStdString())) {
        // A picture by its signature too: the type database takes a Radiance
        // picture for subtitles by its name.
        file.close();
        Thumbnail picture = loadThumbnail(path, viewSize.isEmpty() ? QSize(400, 300) : viewSize, scale,
                                          [&abandoned] { return abandoned && abandoned(); });
        content.image = picture.image;
        content.pixelSize = picture.pixelSize;
    } else if (mime.inherits(QStringLiteral("text/plain")) && !looksBinary(head)) {
        content.kind = PreviewContent::Kind::text;
        content.text = decodeText(head);
        content.textTruncated = *content.size > uint64_t(head.size());
        return content;
    }
    if (!content.image.isNull()) {
        content.kind = PreviewContent::Kind::image;
    }
    return content;
}

}  // namespace QuickLook
