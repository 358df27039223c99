/*
 * Lays out and paints one row of a group's image list and tells which part of the row a point
 * falls on. The anonymous helpers places and values decide the text geometry and strings, and
 * shownLines turns them into elided caption and value pairs. Both paint and hitTest go back to
 * places, so drawing and hit testing use the same rectangles for the name and the path. The fixed
 * rectangles (frame, box, error) depend on the row alone, while thumbnailRect and loupeRect chain
 * from the thumbnail's size.
 */
#include "ScanImagesDetailListCellView.h"

#include "ScanImagesCellPainting.h"
#include "ScanImagesModels.h"
#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/Extension/KPLExtension.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

using namespace ScanImagesCellPainting;

namespace {
// Text starts this far right of the row's left edge, past the box and the 140 px image frame that
// ends at 188.
constexpr int kTextLeft = 210;

struct TextPlaces {
    QRect name;
    QRect columns[4];  // size, time, path, dimensions: caption and value on one line each
};

// Takes the font by value, so the caller's font is left alone; captions and values are measured
// and drawn in this 12 px copy.
QFont captionFont(QFont font)
{
    font.setPixelSize(12);
    return font;
}

// Returns the value for caption i in the order of captions(); i equal to 3 and anything above fall
// to the dimensions. A negative image size is clamped to 0 before the unsigned cast, and a missing
// time or dimension shows as an empty string.
QString values(const ScanImagesItem& item, int i)
{
    switch (i) {
    case 0:
        return transformedFileSize(uint64_t(std::max<qint64>(0, item.imageSize())), true, true);
    case 1:
        return item.medifiedDate().value_or(QString());
    case 2:
        return shownName(item.rawPath());
    default:
        return item.dimension().value_or(QString());
    }
}

// Where the row has room for the time whole in half of it, size and time
// share the first line and path and dimensions the second; in a narrower
// row each value gets a line of its own across the whole width.
TextPlaces places(const QRect& row, const ScanImagesItem* item, const QFont& font)
{
    TextPlaces p;
    const int left = row.left() + kTextLeft;
    // Example: a row from x 0 to 999 gives left 210 and width 999 - 40 - 210 = 749. Width never
    // drops below 40, even when the row is narrower than the text start.
    const int width = std::max(40, row.right() - 40 - left);
    int right = width / 2;
    // With a null item nothing can be measured, so the two-column layout below is used.
    if (item) {
        const QFontMetrics metrics(captionFont(font));
        const QStringList titles = ScanImagesDetailListCellView::captions();
        int needed = 0;
        // Only time (1) and dimensions (3) are measured, the values of the right-hand column, each
        // with its caption and 2 px more.
        for (const int i : {1, 3}) {
            needed = std::max(needed, metrics.horizontalAdvance(titles[i] + QStringLiteral(": ") + values(*item, i)) + 2);
        }
        // If either of them wants more than half the width, the name and four 18 px lines are
        // stacked one under another from 34 px down.
        if (needed > width / 2) {
            p.name = QRect(left, row.top() + 8, width, 22);
            for (int i = 0; i < 4; ++i) {
                p.columns[i] = QRect(left, row.top() + 34 + 18 * i, width, 18);
            }
            return p;
        }
    }
    // The left column takes the odd pixel: width 749 gives right 374 and half 375, so the second
    // column starts at 210 + 375 = 585 and the first is 375 - 12 = 363 wide, leaving a 12 px gap.
    const int half = width - right;
    p.name = QRect(left, row.top() + 12, width, 22);
    p.columns[0] = QRect(left, row.top() + 44, half - 12, 20);
    p.columns[1] = QRect(left + half, row.top() + 44, right, 20);
    p.columns[2] = QRect(left, row.top() + 72, half - 12, 20);
    p.columns[3] = QRect(left + half, row.top() + 72, right, 20);
    return p;
}

}  // namespace

ScanImagesDetailListCellView::ScanImagesDetailListCellView(QObject* parent)
    : ScanImagesImageCell(parent)
{
}

// This order fixes the index each caption shares with its value in values, places and shownLines.
QStringList ScanImagesDetailListCellView::captions()
{
    return {localized("Document size"), localized("Last modified time"), localized("File path"),
            localized("Pixel dimensions")};
}

QList<ScanImagesDetailListCellView::ShownLine> ScanImagesDetailListCellView::shownLines(
    const ScanImagesItem& item, const QRect& row, const QFont& font, const QList<ScanImagesItemPtr>& copies)
{
    // The layout is chosen with the same font paint passes, so the lines land in the rectangles
    // paint uses.
    const TextPlaces p = places(row, &item, font);
    const QFontMetrics metrics(captionFont(font));
    const QStringList titles = captions();
    QList<ShownLine> lines;
    for (int i = 0; i < 4; ++i) {
        const QRect place = p.columns[i];
        const QString caption = titles[i] + QStringLiteral(": ");
        const QString value = values(item, i);
        ShownLine line;
        if (i == 2) {
            // The path keeps its caption, its end (the file's name) and the
            // folders where it parts from the other images of its group:
            // two images must not read as if they lay in one folder.
            line.caption = metrics.elidedText(caption, Qt::ElideRight, place.width() / 2);
            const int captionWidth = metrics.horizontalAdvance(line.caption);
            const auto [keepFrom, keepTo] = CellLooks::differingFolders(
                item.rawPath(), copies.size(), [&copies](qsizetype at) {
                    return copies.at(at) ? copies.at(at)->rawPath() : QByteArray();
                });
            line.value = ElidedLabel::elidedPath(value, metrics, std::max(0, place.width() - captionWidth), keepFrom,
                                                 keepTo);
        } else {
            // A short value shows whole; its caption gives way first.
            const int valueWidth = std::min(metrics.horizontalAdvance(value), place.width());
            // Example: in a 200 px place, a 120 px value leaves the caption 80 px; if the elided
            // caption measures 70, the value may use 130 px and shows whole.
            line.caption = metrics.elidedText(caption, Qt::ElideRight, place.width() - valueWidth);
            line.value = elidedShown(metrics, value, Qt::ElideMiddle,
                                     std::max(0, place.width() - metrics.horizontalAdvance(line.caption)));
        }
        const int captionWidth = metrics.horizontalAdvance(line.caption);
        line.captionRect = place;
        // The value starts where the drawn caption ends, so unused caption room leaves no gap
        // before the value.
        line.valueRect = place.adjusted(captionWidth, 0, 0, 0);
        lines << line;
    }
    return lines;
}

QList<ScanImagesDetailListCellView::ShownLine> ScanImagesDetailListCellView::shownLines(const QModelIndex& index,
                                                                                      const QRect& row,
                                                                                      const QFont& font)
{
    // A row whose model is no ImageItemSource, or that has no image, gives no lines.
    const ScanImagesItemPtr item = ImageItemSource::imageOf(index);
    if (!item) {
        return {};
    }
    // The other images of the group, which the path is told apart from.
    QList<ScanImagesItemPtr> copies;
    if (const QAbstractItemModel* model = index.model()) {
        // Every row under the same parent is gathered at column 0, the image itself included; rows
        // without an image add a null entry.
        const int rows = model->rowCount(index.parent());
        copies.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            copies << ImageItemSource::imageOf(model->index(r, 0, index.parent()));
        }
    }
    return shownLines(*item, row, font, copies);
}

QRectF ScanImagesDetailListCellView::imageFrame(const QRect& row)
{
    // A fixed 140 by 90 frame, 48 px in from the left and 10 px below the top of the row.
    return QRectF(row.left() + 48, row.top() + 10, 140, 90);
}

QRectF ScanImagesDetailListCellView::boxRect(const QRect& row)
{
    // A 16 px square 18 px from the left edge, centred on the row's vertical middle.
    return QRectF(row.left() + 18, row.center().y() - 7.5, 16, 16);
}

QRectF ScanImagesDetailListCellView::thumbnailRect(const QSizeF& image, const QRect& row)
{
    const QRectF frame = imageFrame(row);
    // If fitting gives an empty size (for example for an empty image size), the thumbnail fills
    // the whole frame.
    QSizeF size = fitSize(image, frame.size());
    if (size.isEmpty()) {
        size = frame.size();
    }
    return centred(size, frame);
}

QRectF ScanImagesDetailListCellView::loupeRect(const QRectF& thumbnail)
{
    const double side = 22;
    // Example: a 30 by 30 thumbnail at (100, 50) is grown to (88, 38, 54, 54), so the 22 px spot
    // lands at (116, 66), 4 px in from the grown corner. A thumbnail of 40 px or more each way
    // keeps the spot inside it.
    const QRectF area = thumbnail.width() < 40 || thumbnail.height() < 40 ? thumbnail.adjusted(-12, -12, 12, 12) : thumbnail;
    return QRectF(area.right() - 4 - side, area.bottom() - 4 - side, side, side);
}

QRectF ScanImagesDetailListCellView::errorRect(const QRect& row)
{
    // An 18 px icon 34 px in from the right edge and 14 px down from the top.
    return QRectF(row.right() - 34, row.top() + 14, 18, 18);
}

ScanImagesDetailListCellView::Part ScanImagesDetailListCellView::hitTest(const QModelIndex& index, const QRect& row,
                                                                         const QPoint& point) const
{
    const ScanImagesItemPtr item = ImageItemSource::imageOf(index);
    if (!item || !row.contains(point)) {
        return Part::none;
    }
    // A null thumbnail is treated as one the size of the frame, as paint does, so the tested
    // rectangle matches the drawn one.
    const QImage thumb = item->thumImage();
    const QRectF thumbnail = thumbnailRect(thumb.isNull() ? imageFrame(row).size() : thumb.deviceIndependentSize(), row);
    // Order matters where parts overlap. The loupe sits on the thumbnail and is tested first, the
    // box gets 6 px of slack each way, and the error icon counts only for an image whose removal
    // failed.
    if (loupeRect(thumbnail).contains(point)) {
        return Part::loupe;
    }
    if (boxRect(row).adjusted(-6, -6, 6, 6).contains(point)) {
        return Part::selectBox;
    }
    if (item->isRemoveFailed() && errorRect(row).contains(point)) {
        return Part::removeError;
    }
    if (thumbnail.contains(point)) {
        return Part::thumbnail;
    }
    // The name and path areas come from places, measured here in a default QFont.
    const TextPlaces p = places(row, item.get(), QFont());
    if (p.name.contains(point)) {
        return Part::name;
    }
    if (p.columns[2].contains(point)) {
        return Part::path;
    }
    return Part::none;
}

QRect ScanImagesDetailListCellView::cellRect(const QAbstractItemView* view, const QModelIndex& index) const
{
    // The row is the view's visual rectangle passed through listRow, the same call paint makes on
    // option.rect.
    return listRow(view->visualRect(index), view);
}

QSize ScanImagesDetailListCellView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // As wide as the list's viewport, whatever the option says (see listRow).
    return QSize(1, rowHeight);
}

void ScanImagesDetailListCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const ScanImagesItemPtr item = ImageItemSource::imageOf(index);
    if (!item) {
        return;
    }
    RYTDarkMode::LightAppearanceScope light;
    // This outer save is matched by the restore at the very end, which undoes the clip, hint, font
    // and pen set below.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = listRow(option.rect, option.widget);
    // Marks stacked on a letter reach far above and below their line: what
    // the row draws stays in the row, not over its neighbours.
    painter->setClipRect(row, Qt::IntersectClip);
    painter->fillRect(row, Qt::white);
    // A 1 px separator on the row's bottom line, inset 16 px at each side.
    painter->fillRect(QRect(row.left() + 16, row.bottom(), row.width() - 32, 1), color256(237, 240, 245));

    const QImage engine = item->thumImage();
    const QRectF frame = imageFrame(row);
    QPainterPath framePath;
    framePath.addRoundedRect(frame, 4, 4);
    painter->fillPath(framePath, color256(246, 247, 250));
    // The same null-image fallback as in hitTest keeps the drawn and clickable thumbnails aligned.
    const QRectF thumbnail = thumbnailRect(engine.isNull() ? frame.size() : engine.deviceIndependentSize(), row);
    paintImage(painter, option, index, *item, thumbnail, boxRect(row), loupeRect(thumbnail));

    const TextPlaces p = places(row, item.get(), option.font);
    QFont nameFont = option.font;
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(lightColor(QStringLiteral("TitleLabelColor")));
    // Marks stacked on a letter of the name stay above the line of size
    // and date.
    painter->save();
    // The clip runs from the row's top down to the top of the first text line, over the name's
    // width.
    painter->setClipRect(QRect(p.name.left(), row.top(), p.name.width(), p.columns[0].top() - row.top()),
                         Qt::IntersectClip);
    painter->drawText(p.name, Qt::AlignLeft | Qt::AlignVCenter,
                      elidedShown(QFontMetrics(nameFont), shownFileName(item->rawPath()), Qt::ElideMiddle,
                                  p.name.width()));
    painter->restore();

    const QFont font = captionFont(option.font);
    painter->setFont(font);
    // The lines are rebuilt from the model index, so the path is told apart from the other rows of
    // the same parent.
    for (const ShownLine& line : shownLines(index, row, option.font)) {
        // The marks a name keeps on a letter still reach above a line as
        // close as these: each line stays on its own.
        painter->save();
        painter->setClipRect(line.captionRect, Qt::IntersectClip);
        painter->setPen(lightColor(QStringLiteral("LabelColor")));
        painter->drawText(line.captionRect, Qt::AlignLeft | Qt::AlignVCenter, line.caption);
        painter->setPen(lightColor(QStringLiteral("TitleLabelColor")));
        painter->drawText(line.valueRect, Qt::AlignLeft | Qt::AlignVCenter, line.value);
        painter->restore();
    }
    if (item->isRemoveFailed()) {
        drawIcon(painter, errorRect(row), removeFailedIcon());
    }
    // The focus ring is drawn last, 4 px in from the sides and 2 px from top and bottom, with 6 px
    // corners.
    paintFocus(painter, option, QRectF(row).adjusted(4, 2, -4, -2), 6);
    painter->restore();
}
