/*
 * Draws each row of the large-file list by hand as a styled item delegate: a selection box, the
 * file's icon, an optional failure mark, the name and the size, each placed in a fixed pixel
 * rectangle derived from the row's rectangle. The constructor makes this object both the view's
 * delegate and an event filter on its viewport, so presses on the box are caught before the view
 * changes its row selection. A click counts only when the press and the release land on the same
 * row's box, and then onClick_ gets that row. Each row's file comes from the model's fileAt, so
 * painting and tool tips always follow the model's current list.
 */
#include "RightLargeFileTableCellView.h"

#include "Main/Utilities.h"
#include "QVLibrary/RYTImage.h"
#include "RightLargeFileTableModel.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/Extension/KPLExtension.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Builds a default font at 12 pixels; paint calls it twice, once to draw and once to measure, so
// the eliding width and the drawn text agree.
QFont cellFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

}  // namespace

RightLargeFileTableCellView::RightLargeFileTableCellView(QAbstractItemView* view, RightLargeFileTableModel* model)
    : QStyledItemDelegate(view)
    , view_(view)
    , viewport_(view->viewport())
    , model_(model)
{
    // Registering here means that building this object is enough to take over both drawing and box
    // clicks for the view.
    view->setItemDelegate(this);
    view->viewport()->installEventFilter(this);
}

// The viewport may already be gone when the view deletes its children; a
// filter object that goes away is dropped by the objects it watched.
RightLargeFileTableCellView::~RightLargeFileTableCellView() = default;

void RightLargeFileTableCellView::setCheckIsEnabled(bool enabled)
{
    checkIsEnabled_ = enabled;
    if (view_) {
        // The whole viewport is repainted because every row's box switches between its normal and
        // disabled look.
        view_->viewport()->update();
    }
}

QRect RightLargeFileTableCellView::checkBoxRect(const QRect& row)
{
    // A 16 by 16 box, 16 pixels in from the left and centred vertically; for a row at top 100 and
    // 40 high, it spans y 112 to 127.
    return QRect(row.left() + 16, row.top() + (row.height() - 16) / 2, 16, 16);
}

QRect RightLargeFileTableCellView::iconRect(const QRect& row)
{
    // A 24 by 24 icon starting 44 pixels in, which leaves 12 pixels after the box, whose last
    // column is left + 31.
    return QRect(row.left() + 44, row.top() + (row.height() - 24) / 2, 24, 24);
}

QRect RightLargeFileTableCellView::errorRect(const QRect& row)
{
    // QRect::right is left + width - 1, so for a row spanning x 0 to 299 the mark spans x 267 to
    // 282.
    return QRect(row.right() - 16 - 16, row.top() + (row.height() - 16) / 2, 16, 16);
}

QRect RightLargeFileTableCellView::sizeRect(const QRect& row, bool failed)
{
    // A failed file's mark takes the place at the end of the row.
    const int right = failed ? errorRect(row).left() - 8 : row.right() - 16;
    // A 90 pixel column ending at `right`; for the row 0 to 299 that is x 193 to 282, or x 169 to
    // 258 when the file failed.
    return QRect(right - 90, row.top(), 90, row.height());
}

QRect RightLargeFileTableCellView::nameRect(const QRect& row, bool failed)
{
    const int left = row.left() + 78;
    // The name starts 10 pixels after the icon and stops 12 pixels before the size; for the row 0
    // to 299 and no failure, its width is 193 - 12 - 78 = 103. qMax keeps the width from going
    // negative on narrow rows.
    return QRect(left, row.top(), qMax(0, sizeRect(row, failed).left() - 12 - left), row.height());
}

QColor RightLargeFileTableCellView::nameColor()
{
    return color256(54, 78, 101, 0.8);
}

QColor RightLargeFileTableCellView::sizeColor()
{
    return color256(54, 78, 101, 1.0);
}

void RightLargeFileTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // fileAt gives null for a row outside the list, and then nothing is drawn.
    const FileInfoPtr file = model_->fileAt(index.row());
    if (!file) {
        return;
    }
    const QRect row = option.rect;
    // Paired with restore at the end, so the clip, the pen and the font set below do not leak into
    // other rows.
    painter->save();
    // Marks stacked on a letter reach far above and below their line: what
    // the row draws stays in the row, not over its neighbours.
    painter->setClipRect(row, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const QIcon box = RYTImage::named(file->selected() ? QStringLiteral("Selected-on") : QStringLiteral("Selected-off"));
    // When checks are disabled the box is drawn greyed, and eventFilter also ignores clicks on it.
    box.paint(painter, checkBoxRect(row), Qt::AlignCenter, checkIsEnabled_ ? QIcon::Normal : QIcon::Disabled);

    CellLooks::fileIcon(*file).paint(painter, iconRect(row));

    // A file the last removal could not take keeps the mark of its failure;
    // the reason is its tool tip.
    const bool failed = file->removeError().has_value();
    if (failed) {
        RYTImage::named(QStringLiteral("right_removeError")).paint(painter, errorRect(row));
    }

    painter->setFont(cellFont());
    const QFontMetrics metrics(cellFont());
    const QRect name = nameRect(row, failed);
    painter->setPen(nameColor());
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      elidedShown(metrics, shownFileName(file->path()), Qt::ElideMiddle, name.width()));
    painter->setPen(sizeColor());
    painter->drawText(sizeRect(row, failed), Qt::AlignRight | Qt::AlignVCenter, transformedFileSize(file->size(), true, true));
    painter->restore();
}

bool RightLargeFileTableCellView::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const FileInfoPtr file = model_->fileAt(index.row());
    // The error is read once here, so the test below and the text shown come from the same value.
    const std::optional<Error> error = file ? file->removeError() : std::nullopt;
    if (event->type() == QEvent::ToolTip && error && errorRect(option.rect).contains(event->pos())) {
        // Passing the mark's rectangle makes Qt hide the tip as soon as the pointer leaves the
        // mark.
        QToolTip::showText(event->globalPos(), plainToolTip(error->localizedDescription()), view->viewport(),
                           errorRect(option.rect));
        return true;
    }
    // Everywhere else the base class handles the event, which shows the model's ToolTipRole text.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize RightLargeFileTableCellView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every row is rowHeight high; the width of 300 serves only as a hint.
    return QSize(300, rowHeight);
}

bool RightLargeFileTableCellView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only mouse button events are examined; everything else goes on to the viewport untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    if (!view_ || !viewport_ || watched != viewport_) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = view_->indexAt(pos);
    // The hit area is the box grown by 4 pixels on each side, a 24 by 24 square, so a slightly
    // missed click still counts.
    const bool onBox = index.isValid() && checkBoxRect(view_->visualRect(index)).adjusted(-4, -4, 4, 4).contains(pos);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A press or double click off the box clears any earlier press, so a later release cannot
        // complete a click that began elsewhere.
        pressedIndex_ = onBox ? QPersistentModelIndex(index) : QPersistentModelIndex();
        // The box takes its press: the row's selection stays as it is.
        return onBox;
    }
    const QPersistentModelIndex pressed = pressedIndex_;
    // The press is forgotten on every release, whether or not it becomes a click.
    pressedIndex_ = QPersistentModelIndex();
    if (!pressed.isValid()) {
        // A release with no box press behind it goes on to the view as usual.
        return false;
    }
    // Toggles only when the release is on the same row's box; a persistent index becomes invalid
    // if that row is removed between press and release.
    if (onBox && pressed == index && checkIsEnabled_ && onClick_) {
        onClick_(index.row());
    }
    // The release is consumed even without a toggle, so the view never sees a release whose press
    // it never saw.
    return true;
}
