/*
 * Draws a PDF's first page in a shared preview worker. An empty box, a side beyond
 * kLargestBoxSide, or a handle that spentBefore reports gives a null image without a request. A
 * tooLarge, tooLong or failed reply marks the handle with markSpent.
 */
#include "QLPdfPage.h"

#include "QLDecoding.h"

namespace QuickLook {

QImage renderPdfFirstPage(QFile& file, const QSize& box, const std::function<bool()>& abandoned)
{
    if (box.isEmpty() || box.width() > int(decodeprotocol::kLargestBoxSide)
        || box.height() > int(decodeprotocol::kLargestBoxSide) || spentBefore(file.handle())) {
        return {};
    }
    decodeprotocol::PdfRequest request;
    request.boxWidth = uint32_t(box.width());
    request.boxHeight = uint32_t(box.height());
    // The page's own limit, kPdfPageSeconds, replaces the picture limit kPreviewSeconds.
    const decodeworker::Asker asker = previewAsker(abandoned, double(kPdfPageSeconds.count()));
    const decodeworker::PictureReply reply = previewWorkers().pdfPage(file.handle(), request, asker);
    if (reply.outcome == decodeworker::Outcome::tooLarge || reply.outcome == decodeworker::Outcome::tooLong
        || reply.outcome == decodeworker::Outcome::failed) {
        markSpent(file.handle());
    }
    return imageOf(reply);
}

}  // namespace QuickLook
