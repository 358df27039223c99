/*
 * A table cell view with an optional 20-pixel icon, a title and an optional subtitle under it,
 * placed by hand in layoutLabels from stored offsets rather than by a layout. Each setter stores
 * an offset and lays the cell out again. prepareForReuse puts the defaults back for a recycled
 * cell. drawInRect paints the same content into a given painter and rectangle by drawing the icon
 * and label texts itself.
 */
#include "RYTTWSComboBoxTextCellView.h"

#include "Main/Utilities.h"

#include <QFontMetricsF>
#include <QPainter>

RYTTWSComboBoxTextCellView::RYTTWSComboBoxTextCellView(QWidget* parent)
    : RYTableCellView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    imageView_ = new IconView(this);
    imageView_->hide();
    titleLabel_ = new TruncatingLabel(this);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    subtitleLabel_ = new TruncatingLabel(this);
    subtitleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void RYTTWSComboBoxTextCellView::setCenterYConstraint(double constant)
{
    centerY_ = constant;
    layoutLabels();
}

void RYTTWSComboBoxTextCellView::setTitleLabelLeadingConstraint(double constant)
{
    titleLeading_ = constant;
    layoutLabels();
}

// Only turning the subtitle on lays the cell out again, through setCenterYConstraint; turning it
// off takes effect at the next layout. The −8 lifts the title so the pair sits about the middle.
// Example: height 40 with 16-pixel lines puts the title at 4 and the subtitle at 20.
void RYTTWSComboBoxTextCellView::setHasSubtitle(bool hasSubtitle)
{
    hasSubtitle_ = hasSubtitle;
    if (hasSubtitle) {
        setCenterYConstraint(-8.0);
    }
}

// A null icon is ignored and leaves the current icon and leading as they were. A real one moves
// the title to 30, clear of the icon at x 5 to 25.
void RYTTWSComboBoxTextCellView::setImage(const QIcon& image)
{
    if (image.isNull()) {
        return;
    }
    imageView_->setImage(image);
    imageView_->show();
    setTitleLabelLeadingConstraint(30.0);
}

// Restores a leading of 8 and no vertical shift, and drops the icon and the subtitle text; the
// title text is left for the caller to set.
void RYTTWSComboBoxTextCellView::prepareForReuse()
{
    hasSubtitle_ = false;
    centerY_ = 0.0;
    titleLeading_ = 8.0;
    imageView_->setImage(QIcon());
    imageView_->hide();
    subtitleLabel_->clear();
    layoutLabels();
}

void RYTTWSComboBoxTextCellView::resizeEvent(QResizeEvent* event)
{
    RYTableCellView::resizeEvent(event);
    layoutLabels();
}

// Both labels span the width less the leading and 4 at the end, clamped at 0 for narrow cells. The
// subtitle sits directly under the title. The icon is a 20×20 square at x 5, centred vertically.
void RYTTWSComboBoxTextCellView::layoutLabels()
{
    const int titleHeight = qCeil(QFontMetricsF(titleLabel_->font()).height());
    const int subtitleHeight = qCeil(QFontMetricsF(subtitleLabel_->font()).height());
    const int leading = int(titleLeading_);
    const int trailing = 4;
    const int titleTop = int((height() - titleHeight) / 2.0 + centerY_);
    titleLabel_->setGeometry(leading, titleTop, qMax(0, width() - leading - trailing), titleHeight);
    subtitleLabel_->setGeometry(leading, titleTop + titleHeight, qMax(0, width() - leading - trailing), subtitleHeight);
    subtitleLabel_->setVisible(hasSubtitle_);
    imageView_->setGeometry(5, (height() - 20) / 2, 20, 20);
}

// Sizes and lays the cell out as if it filled rect. The painter is translated so child geometry,
// which is in the cell's own coordinates, lands on rect, and clipped to it. Labels are not
// rendered as widgets: their font, colour, elide mode and alignment are applied by hand, and
// hidden or empty labels are skipped.
void RYTTWSComboBoxTextCellView::drawInRect(QPainter* painter, const QRect& rect)
{
    if (size() != rect.size()) {
        resize(rect.size());
    }
    layoutLabels();
    painter->save();
    painter->translate(rect.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), rect.size()));
    if (!imageView_->isHidden() && !imageView_->image().isNull()) {
        imageView_->image().paint(painter, imageView_->geometry(), Qt::AlignCenter);
    }
    const auto drawLabel = [painter](TruncatingLabel* label) {
        if (label->isHidden() || label->text().isEmpty()) {
            return;
        }
        painter->setFont(label->font());
        painter->setPen(label->effectiveTextColor());
        const QString shown = elidedShown(QFontMetricsF(label->font()), label->text(), label->elideMode(),
                                          label->width());
        painter->drawText(label->geometry(), int(label->alignment()) | Qt::TextSingleLine, shown);
    };
    drawLabel(titleLabel_);
    drawLabel(subtitleLabel_);
    painter->restore();
}
