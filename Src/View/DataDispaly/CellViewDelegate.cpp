/*
 * Draws each row of a list by filling one off-screen widget, registered per identifier, from the
 * provider, sizing it to the row, rendering it into an image and painting that image at the row's
 * place. Because the rows are only pictures, the viewport's event filter hit-tests the filled cell
 * to route presses, releases, hover and tool tips to the cell's buttons. A click fires only when
 * the release lands on the same enabled, visible button of the same row that was pressed. Paint
 * briefly gives the pressed and hovered buttons their looks and takes them off again, so the
 * shared cell carries no state into other rows. cellForIndex, clickControl, paint and the filter
 * run under the light appearance when fixedLightSurface_ is set.
 */
#include "CellViewDelegate.h"

#include "Main/Utilities.h"
#include "QVLibrary/RYTDarkMode.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <optional>

namespace {

// Runs with the light appearance when the surface stays white.
class SurfaceScope {
public:
    // With `light` false the optional stays empty and nothing changes; otherwise the light
    // appearance holds until this object leaves its block.
    explicit SurfaceScope(bool light)
    {
        if (light) {
            scope_.emplace();
        }
    }

private:
    std::optional<RYTDarkMode::LightAppearanceScope> scope_;
};

// Walks up from the widget under the mouse towards the cell, not including the cell, so that a
// press on a button's label or icon child counts for the button; null for a null widget or when no
// button lies in between.
QAbstractButton* enclosingButton(QWidget* widget, const QWidget* cell)
{
    for (QWidget* w = widget; w && w != cell; w = w->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

// Mouse tracking makes moves arrive without a pressed button, which the hover handling needs. The
// viewport is kept apart from the view so the filter can recognise it while the view is being
// destroyed.
CellViewDelegate::CellViewDelegate(QAbstractItemView* view, CellViewProvider* provider)
    : QStyledItemDelegate(view)
    , view_(view)
    , viewport_(view->viewport())
    , provider_(provider)
{
    view->setItemDelegate(this);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

CellViewDelegate::~CellViewDelegate()
{
    // The registered cells have no parent after registerView, so this delegate deletes them.
    qDeleteAll(cells_);
}

QWidget* CellViewDelegate::makeView(const QString& identifier) const
{
    // One widget serves every row of its identifier: its content is whatever the last fill set.
    return cells_.value(identifier, nullptr);
}

void CellViewDelegate::registerView(QWidget* cell, const QString& identifier)
{
    // A null cell is ignored. A different widget already under the identifier is deleted and
    // replaced; registering the same widget again only re-applies the attributes.
    if (!cell) {
        return;
    }
    if (QWidget* old = cells_.value(identifier, nullptr); old && old != cell) {
        delete old;
    }
    cell->setParent(nullptr);
    // Shown, but never on screen: its layout and its children then behave as
    // in a window, so the cell paints as it would in a row.
    cell->setAttribute(Qt::WA_DontShowOnScreen);
    // Together with no auto-fill, render() into the transparent buffer leaves unpainted areas
    // clear, so the list's row background shows through.
    cell->setAttribute(Qt::WA_TranslucentBackground);
    cell->setAutoFillBackground(false);
    cell->show();
    cells_.insert(identifier, cell);
}

// Empty without a view. For example, a visual rect of (20, 40, 300, 36) in a viewport 500 wide
// becomes (0, 40, 500, 36).
QRect CellViewDelegate::rowRect(const QModelIndex& index) const
{
    if (!view_) {
        return {};
    }
    QRect rect = view_->visualRect(index);
    // The cell spans the row, whatever the list indents.
    rect.setLeft(0);
    rect.setWidth(view_->viewport()->width());
    return rect;
}

// The provider sets up the cell for the row; activating the layout then places the children at the
// row size before render() or childAt() uses them. Null for no provider, an invalid index or no
// cell.
QWidget* CellViewDelegate::fill(const QModelIndex& index, const QRect& rect) const
{
    if (!provider_ || !index.isValid()) {
        return nullptr;
    }
    QWidget* cell = provider_->cellViewForIndex(const_cast<CellViewDelegate*>(this), index);
    if (!cell) {
        return nullptr;
    }
    // Resizing only on a change spares a resize event for every row of the same size.
    if (cell->size() != rect.size()) {
        cell->resize(rect.size());
    }
    if (QLayout* layout = cell->layout()) {
        layout->activate();
    }
    return cell;
}

QWidget* CellViewDelegate::cellForIndex(const QModelIndex& index)
{
    SurfaceScope scope(fixedLightSurface_);
    return fill(index, rowRect(index));
}

// In viewport coordinates: the control's offset in the cell plus the row's top left, so a control
// at (400, 8) in a row at y 72 gives (400, 80). Empty when the control is not inside the cell
// filled for this row.
QRect CellViewDelegate::controlRect(const QModelIndex& index, QWidget* control)
{
    const QRect rect = rowRect(index);
    QWidget* cell = cellForIndex(index);
    if (!cell || !control || !cell->isAncestorOf(control)) {
        return {};
    }
    return QRect(control->mapTo(cell, QPoint(0, 0)) + rect.topLeft(), control->size());
}

// Finds the button by object name in the cell filled for `index`, clicks it as a user would and
// repaints the row; false when it is missing, disabled or hidden.
bool CellViewDelegate::clickControl(const QModelIndex& index, const QString& name)
{
    QWidget* cell = cellForIndex(index);
    auto* button = cell ? cell->findChild<QAbstractButton*>(name) : nullptr;
    if (!button || !button->isEnabled() || !button->isVisible()) {
        return false;
    }
    SurfaceScope scope(fixedLightSurface_);
    button->click();
    updateIndex(index);
    return true;
}

void CellViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    SurfaceScope scope(fixedLightSurface_);
    QRect rect = option.rect;
    rect.setLeft(0);
    if (view_) {
        rect.setWidth(view_->viewport()->width());
    }
    QWidget* cell = fill(index, rect);
    if (!cell) {
        return;
    }
    // The pressed and hovered buttons look so in their own row only.
    QAbstractButton* down = pressedIndex_ == index ? pressedButton_.data() : nullptr;
    QAbstractButton* hover = hoverIndex_ == index ? hoverButton_.data() : nullptr;
    // The remembered button may belong to another registered cell than the one filled for this
    // row, hence the ancestor check.
    if (down && cell->isAncestorOf(down)) {
        down->setDown(true);
    }
    if (hover && cell->isAncestorOf(hover)) {
        const QPointF inside(1, 1);
        // A synthetic enter at (1, 1) gives the button its hover look for this render; the Leave
        // sent at the end takes it off again.
        QEnterEvent enter(inside, inside, inside);
        QCoreApplication::sendEvent(hover, &enter);
    }
    // Rendered into an image first: rendering a widget straight into the
    // painter of another widget's paint event misplaces it by that widget's
    // offset in its window.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 300 × 36 row at scale 2 needs a 600 × 72 image.
    const QSize pixels = (QSizeF(rect.size()) * scale).toSize();
    // One buffer is reused across rows and reallocated only when the size or ratio changes;
    // clearing it each time keeps the previous row's pixels out.
    if (buffer_.size() != pixels || buffer_.devicePixelRatioF() != scale) {
        buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        buffer_.setDevicePixelRatio(scale);
    }
    buffer_.fill(Qt::transparent);
    // Only DrawChildren: the cell's own background is left out.
    cell->render(&buffer_, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->save();
    // The property stays on the shared cell until the provider sets it again; 0.4 over a painter
    // opacity of 1 draws the row at 0.4.
    const QVariant alpha = cell->property(alphaProperty);
    if (alpha.isValid()) {
        painter->setOpacity(painter->opacity() * alpha.toDouble());
    }
    painter->drawImage(rect.topLeft(), buffer_);
    painter->restore();
    if (down && cell->isAncestorOf(down)) {
        down->setDown(false);
    }
    if (hover && cell->isAncestorOf(hover)) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hover, &leave);
    }
}

// Full viewport width, matching rowRect; the height from the provider, or the option's without
// one.
QSize CellViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int height = provider_ ? provider_->heightOfRow(index) : option.rect.height();
    return QSize(view_ ? view_->viewport()->width() : option.rect.width(), height);
}

QAbstractButton* CellViewDelegate::buttonAt(const QModelIndex& index, const QRect& rect, const QPoint& pos) const
{
    // Refilling makes the hit test see this row's values; `pos` is mapped from viewport into cell
    // coordinates, and only enabled, visible buttons count.
    QWidget* cell = fill(index, rect);
    if (!cell) {
        return nullptr;
    }
    QAbstractButton* button = enclosingButton(cell->childAt(pos - rect.topLeft()), cell);
    return button && button->isEnabled() && button->isVisible() ? button : nullptr;
}

void CellViewDelegate::updateIndex(const QModelIndex& index)
{
    // Repaints just the row's band; an invalid index or missing view does nothing.
    if (view_ && index.isValid()) {
        view_->viewport()->update(rowRect(index));
    }
}

void CellViewDelegate::setHover(const QModelIndex& index, QAbstractButton* button)
{
    // No repaint when nothing changed. The index is kept only with a button, so moving to a row's
    // empty part clears the hover.
    if (hoverIndex_ == index && hoverButton_ == button) {
        return;
    }
    const QModelIndex old = hoverIndex_;
    hoverIndex_ = button ? QPersistentModelIndex(index) : QPersistentModelIndex();
    hoverButton_ = button;
    // Both rows repaint: the old one must lose its hover look.
    updateIndex(old);
    updateIndex(index);
}

bool CellViewDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept apart: while the list is being
    // destroyed its viewport still sends events, and the list must not be
    // touched then.
    if (viewport_.isNull() || watched != viewport_.data()) {
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    // A list in its destructor is only a QWidget any more: the cast fails.
    if (!viewport_->isVisible() || !qobject_cast<QAbstractItemView*>(viewport_->parentWidget())) {
        return false;
    }
    SurfaceScope scope(fixedLightSurface_);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons go to the list unchanged.
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view_->indexAt(pos);
        if (!index.isValid()) {
            break;
        }
        // The full-width row rect is used so positions match what paint drew.
        if (QAbstractButton* button = buttonAt(index, rowRect(index), pos)) {
            // A control takes the press; the row is not selected by it.
            pressedIndex_ = index;
            pressedButton_ = button;
            updateIndex(index);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // A release without a pressed button belongs to the list; a leftover pressed index is
        // cleared.
        if (!pressedButton_) {
            pressedIndex_ = QPersistentModelIndex();
            break;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        // The press is cleared before any click, so the repaint shows the button up and whatever
        // the click does finds no press pending.
        const QModelIndex pressed = pressedIndex_;
        QPointer<QAbstractButton> button = pressedButton_;
        pressedIndex_ = QPersistentModelIndex();
        pressedButton_ = nullptr;
        updateIndex(pressed);
        // A release over another row or button cancels the click; the persistent index turns
        // invalid if the row went away. The release is consumed either way, so the list never
        // selects the row for it.
        if (pressed.isValid() && view_->indexAt(pos) == pressed && buttonAt(pressed, rowRect(pressed), pos) == button) {
            // The cell is filled for the pressed row now; its action sees
            // that row's values.
            button->click();
            updateIndex(pressed);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view_->indexAt(pos);
        // While a button is held, moves are consumed so the list does not drag-select rows.
        setHover(index, index.isValid() ? buttonAt(index, rowRect(index), pos) : nullptr);
        if (pressedButton_) {
            return true;
        }
        break;
    }
    case QEvent::Leave:
        setHover(QModelIndex(), nullptr);
        break;
    case QEvent::ToolTip: {
        // The cell's widgets are never on screen, so Qt cannot show their tips itself: this looks
        // for one in the cell.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const QRect rect = rowRect(index);
        QWidget* cell = index.isValid() ? fill(index, rect) : nullptr;
        QString tip;
        QRect area;
        if (cell) {
            QWidget* under = cell->childAt(help->pos() - rect.topLeft());
            // Starts at the child under the pointer and stops after checking the cell itself; the
            // tip's area is that widget's rectangle, so the tip hides once the pointer leaves it.
            for (QWidget* w = under ? under : cell; w; w = w == cell ? nullptr : w->parentWidget()) {
                if (!w->toolTip().isEmpty()) {
                    tip = w->toolTip();
                    area = QRect(w->mapTo(cell, QPoint(0, 0)) + rect.topLeft(), w->size());
                    break;
                }
            }
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // The cell set each tip as Qt shows a widget's own: as it is.
            QToolTip::showText(help->globalPos(), tip, view_->viewport(), area);
        }
        // Consumed also when no tip is found, so the list shows no tip of its own.
        return true;
    }
    default:
        break;
    }
    // The viewport is no editor: the base filter would treat its key and
    // focus events as an editor's.
    return false;
}
