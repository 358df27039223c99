/*
 * Lays out and paints a pop-up button cell made of an optional image and a one-line title,
 * arranged by imagePosition. drawWithFrame paints the body only when bordered, then drawInterior.
 * drawInterior asks imageRectForBounds and titleRectForBounds where each piece goes and skips any
 * piece whose rectangle is empty. Title sizes come from the metrics of titleFontFor(font).
 */
#include "KPLPopUpButtonCell.h"

#include "Main/Utilities.h"

#include <QFontMetricsF>
#include <QPainter>

double KPLPopUpButtonCell::titleHeight() const
{
    return QFontMetricsF(titleFontFor(font)).height();
}

double KPLPopUpButtonCell::titleWidth() const
{
    return QFontMetricsF(titleFontFor(font)).horizontalAdvance(title);
}

// The image-only, image-below and image-above placements show no title. With the image on the
// left, the title starts after the image width plus 8. Example: 120×24 bounds with a 16-wide image
// give x 24 and width 120 − 39 = 81. Otherwise it starts 4 in and leaves 19 at the end, so width
// 101. Only y is centred on the title height; the rectangle keeps the full bounds height.
QRectF KPLPopUpButtonCell::titleRectForBounds(const QRectF& bounds) const
{
    switch (imagePosition) {
    case KPLImagePosition::imageOnly:
    case KPLImagePosition::imageBelow:
    case KPLImagePosition::imageAbove:
        return {};
    default:
        break;
    }
    const double space = image.isNull() ? 8.0 : imageSize.width() + 8.0;
    const double y = bounds.y() + (bounds.height() - titleHeight()) / 2.0;
    if (imagePosition == KPLImagePosition::imageLeft) {
        return QRectF(bounds.x() + space, y, bounds.width() - (space + 15.0), bounds.height());
    }
    return QRectF(bounds.x() + 4.0, y, bounds.width() - 19.0, bounds.height());
}

// A null image, and the below or above placements, give an empty rectangle, so drawInterior paints
// no image. For imageRight the rectangle starts 8 past the title's width and spans the rest, less
// 23.
QRectF KPLPopUpButtonCell::imageRectForBounds(const QRectF& bounds) const
{
    if (image.isNull()) {
        return {};
    }
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    switch (imagePosition) {
    case KPLImagePosition::imageOnly:
        return QRectF((bounds.width() - iw) / 2.0, (bounds.height() - ih) / 2.0, iw, ih);
    case KPLImagePosition::imageLeft:
        return QRectF(bounds.x() + 4.0, bounds.y() + (bounds.height() - ih) / 2.0, iw, ih);
    case KPLImagePosition::imageRight: {
        const double tw = titleWidth();
        return QRectF(bounds.x() + tw + 8.0, bounds.y() + (bounds.height() - ih) / 2.0, bounds.width() - (tw + 23.0),
                      bounds.height());
    }
    default:
        return {};
    }
}

QRectF KPLPopUpButtonCell::stateImageRectForBounds(const QRectF& bounds) const
{
    // A fixed 10×10 square at the top-left corner of the bounds.
    return QRectF(bounds.topLeft(), QSizeF(10.0, 10.0));
}

void KPLPopUpButtonCell::drawWithFrame(QPainter* painter, const QRectF& frame) const
{
    if (bordered) {
        drawBody(painter, frame);
    }
    drawInterior(painter, frame);
}

void KPLPopUpButtonCell::drawInterior(QPainter* painter, const QRectF& frame) const
{
    const QRectF imageRect = imageRectForBounds(frame);
    if (!imageRect.isEmpty()) {
        // The image keeps its own size at the start of its rectangle, centred
        // across it.
        const QRectF at(imageRect.x(), imageRect.y() + (imageRect.height() - imageSize.height()) / 2.0,
                        imageSize.width(), imageSize.height());
        image.paint(painter, at.toAlignedRect(), Qt::AlignCenter);
    }
    const QRectF titleRect = titleRectForBounds(frame);
    if (titleRect.isEmpty()) {
        return;
    }
    painter->save();
    const QFont titleFont = titleFontFor(font);
    painter->setFont(titleFont);
    painter->setPen(titleColorToUse());
    // Shortened with an ellipsis at the end to fit the title rectangle's width.
    const QString shown = elidedShown(QFontMetricsF(titleFont), title, Qt::ElideRight, titleRect.width());
    // The text box is one title-height tall, placed at titleRect's y, which is already centred
    // within the bounds.
    painter->drawText(QRectF(titleRect.x(), titleRect.y(), titleRect.width(), titleHeight()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}
