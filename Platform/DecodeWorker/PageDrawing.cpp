/*
 * Draws previews of documents into a box of pixels: a PDF's first page through poppler, at the
 * resolution that makes the page fill the box, and an SVG through Qt's renderer onto a transparent
 * image; any failure gives a null image.
 */
#include "PageDrawing.h"

#include <memory>

#include <QIODevice>
#include <QPainter>
#include <QSvgRenderer>

#include <poppler-qt6.h>

namespace decodeworker {

QImage drawPdfFirstPage(QIODevice& file, const QSize& box)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document || document->isLocked() || document->numPages() < 1) {
        return {};
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) {
        return {};
    }
    const QSizeF points = page->pageSizeF();  // 1/72 inch
    if (points.isEmpty()) {
        return {};
    }
    const QSizeF fitted = points.scaled(QSizeF(box), Qt::KeepAspectRatio);
    // The aspect ratio is kept, so the width ratio stands for both sides: a 612×792-point page in
    // a 300×300 box fits to about 231.8×300, giving 72 × 231.8 / 612 ≈ 27.3 dpi.
    const double dpi = 72.0 * fitted.width() / points.width();
    return page->renderToImage(dpi, dpi);
}

QImage drawSvg(QIODevice& file, const QSize& box)
{
    if (file.size() > kSvgBytes) {
        return {};
    }
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid()) {
        return {};
    }
    QSize size = renderer.defaultSize();
    if (size.isEmpty()) {
        size = box;
    }
    // A drawing far thinner than the box could scale to a zero side and a null image; at least one
    // pixel is kept.
    size = size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

}  // namespace decodeworker
