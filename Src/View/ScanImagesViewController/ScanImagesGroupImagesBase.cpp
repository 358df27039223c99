/*
 * Drives a list view over one group's images. attach binds a view, a cell delegate and this
 * controller's model, and filters the events of both the view and its viewport. Key presses, left
 * presses and tool tips are routed by the delegate's hitTest. A press on a thumbnail goes to a
 * per-row DupImageView that tells a single click from a double click, then toggles the selection
 * or calls imageDoubleClicked. showGroup swaps groups by first closing the preview and settling
 * pending clicks, then resetting the model. Selection changes go through setImageSelected, which
 * recounts from the items and repaints.
 */
#include "ScanImagesGroupImagesBase.h"

#include "DupImagePreview.h"
#include "DupImageView.h"
#include "ImageThumbnailLoader.h"
#include "ScanImagesContent.h"
#include "ScanImagesModels.h"
#include "ScanImagesSelection.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTButton.h"
#include "View/DataDispaly/RemoveErrorTip.h"

#include <QAbstractItemView>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

ScanImagesGroupImagesBase::ScanImagesGroupImagesBase(QWidget* parent)
    : ViewController(parent)
    , preview_(new DupImagePreview(this))
    , model_(new ScanImagesGroupImagesModel(this))
    , group_(std::make_shared<ScanImagesGroupItem>())
{
}

ScanImagesGroupImagesBase::~ScanImagesGroupImagesBase()
{
    ImageThumbnailLoader::shared().forget(this);
}

void ScanImagesGroupImagesBase::attach(QAbstractItemView* view, ScanImagesImageCell* cells,
                                                 std::function<void()>& afterPaint)
{
    view_ = view;
    cells_ = cells;
    whiteBox(this);
    view->setItemDelegate(cells);
    // setModel gives the view a new selection model, so the currentChanged connection below must
    // come after this call.
    view->setModel(model_);
    // Filters are installed on both the viewport (mouse, leave, tool tips) and the view (keys,
    // focus); eventFilter tells the two apart.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // With tab focus only, a click does not give the view focus.
    view->setFocusPolicy(Qt::TabFocus);
    // The ring lies around the current image, partly outside its cell: the
    // whole view is painted again when it moves.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateCells(); });
    // Why an image stayed shows beside the one the keyboard is on.
    RemoveErrorTip::follow(view);
    // Another group under the keyboard: its first image is the current one.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Only a focused view gets a current image after a reset.
        if (view_ && view_->hasFocus()) {
            takeFirstAsCurrent();
        }
    });
    view->viewport()->setAutoFillBackground(true);
    ScanScreenLook::keepColor(view->viewport(), QPalette::Base, Qt::white);
    ScanScreenLook::keepScrollBarsLight(view);
    cells->setThumbnailOwner(this);
    const auto cellRect = [view, cells](const QModelIndex& index) { return cells->cellRect(view, index); };
    // afterPaint is filled in for the caller to run. It hands the loader the thumbnails that the
    // cell's request list wants for this view, placed through the same cellRect as hit testing.
    afterPaint = [this, view, cellRect] {
        ImageThumbnailLoader::shared().setWanted(this, cells_->thumbnailRequests().wanted(view, cellRect));
    };
    // A thumbnail that lands repaints the cells that show it, not the view.
    connect(&ImageThumbnailLoader::shared(), &ImageThumbnailLoader::thumbnailReady, this,
            [this, view, cellRect](const QByteArray& key) { cells_->thumbnailRequests().landed(view, key, cellRect); });
    // A scroll under a pointer at rest moves other images under it without
    // a mouse move: the hover, the tip and the preview follow the pointer.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { pointerLeft(); });
}

void ScanImagesGroupImagesBase::setGroup(const ScanImagesGroupItemPtr& group)
{
    // A null group becomes a fresh empty one.
    group_ = group ? group : std::make_shared<ScanImagesGroupItem>();
}

void ScanImagesGroupImagesBase::showGroup(const ScanImagesGroupItemPtr& group)
{
    closeOverlays();
    // A click still waiting to be told from a double click belongs to the
    // group shown until now: another click cannot join it any more, so it
    // counts now, on its own image.
    finishPendingClicks();
    setGroup(group);
    selectCount_ = ScanImagesSelection::selectedCount(*group_);
    // Hover is cleared before the model reset, so no row index from the old group carries over.
    hoverRow_ = -1;
    cells_->setHoverRow(-1, false);
    model_->setGroup(group_);
    view_->scrollToTop();
    // Under a pointer that rests on the view the cell shows its controls.
    if (view_->viewport()->underMouse()) {
        pointerMoved(view_->viewport()->mapFromGlobal(QCursor::pos()));
    }
}

void ScanImagesGroupImagesBase::updateCells()
{
    if (view_) {
        view_->viewport()->update();
    }
}

void ScanImagesGroupImagesBase::setImageSelected(int row, bool selected)
{
    // An out-of-range row does nothing. A null item at a valid row skips the flag but still
    // recounts and repaints.
    const auto& items = group_->dupImageItems();
    if (row < 0 || row >= items.size()) {
        return;
    }
    if (const ScanImagesItemPtr& item = items.at(row)) {
        item->setIsSelect(selected);
    }
    // Counted from the images themselves, never stepped.
    ScanImagesSelection::recount(*group_);
    selectCount_ = ScanImagesSelection::selectedCount(*group_);
    updateCells();
    selectionChanged();
}

void ScanImagesGroupImagesBase::changeItemSelectState(int row)
{
    const auto& items = group_->dupImageItems();
    if (row < 0 || row >= items.size() || !items.at(row)) {
        return;
    }
    // Null items are refused above, so isSelect is read only from a live item.
    setImageSelected(row, !items.at(row)->isSelect());
}

DupImageView* ScanImagesGroupImagesBase::clicker(int row)
{
    // One clicker per row is kept in clickers_ until its click is settled. A second press on the
    // same row reaches the same clicker, which is how it can see a double click.
    DupImageView* view = clickers_.value(row);
    if (!view) {
        view = new DupImageView(this);
        QPointer<ScanImagesGroupImagesBase> self(this);
        // Each thumbnail of the group shown counts its own clicks; a group
        // switch settles them first (finishPendingClicks), so a click never
        // acts on a group other than its own.
        const ScanImagesGroupItemPtr shown = group_;
        // done removes the map entry only if it still holds this view: after finishPendingClicks
        // clears the map, a newer clicker for the same row must stay.
        auto done = [self, row, view] {
            if (self && self->clickers_.value(row) == view) {
                self->clickers_.remove(row);
            }
            view->deleteLater();
        };
        // The group is compared with the one captured at creation. A block that fires after a
        // group switch, or after the controller is gone, only disposes of its view.
        view->mouseDownBlock = [self, row, shown, done] {
            if (self && self->group_ == shown) {
                self->changeItemSelectState(row);
            }
            done();
        };
        view->mouseDoubleDownBlock = [self, row, shown, done] {
            if (self && self->group_ == shown) {
                self->imageDoubleClicked(row);
            }
            done();
        };
        clickers_.insert(row, view);
    }
    return view;
}

void ScanImagesGroupImagesBase::finishPendingClicks()
{
    // The map is emptied before finishNow runs, so blocks run from it find nothing to remove, and
    // later presses start fresh clickers.
    const QList<DupImageView*> pending = clickers_.values();
    clickers_.clear();
    for (DupImageView* view : pending) {
        view->finishNow();
    }
}

void ScanImagesGroupImagesBase::openImage(int row)
{
    const auto& items = group_->dupImageItems();
    if (row < 0 || row >= items.size() || !items.at(row)) {
        return;
    }
    const ScanImagesItemPtr& item = items.at(row);
    // Prefers the raw byte path; without one, the image path is converted with QFile's file-name
    // encoding.
    openFileAtPath(item->rawPath().isEmpty() ? QFile::encodeName(item->imagePath()) : item->rawPath());
}

void ScanImagesGroupImagesBase::previewImage(int row)
{
    const auto& items = group_->dupImageItems();
    if (row >= 0 && row < items.size()) {
        preview_->previewImage(items.at(row));
    }
}

void ScanImagesGroupImagesBase::closeOverlays()
{
    preview_->closePreviewWindow();
    loupeRow_ = -1;
}

void ScanImagesGroupImagesBase::pointerLeft()
{
    // The preview and the tip never take the pointer, so this is a real
    // leave; still, judge by where the pointer is.
    const QPoint point = view_->viewport()->mapFromGlobal(QCursor::pos());
    // A leave can arrive while the pointer is still over the viewport; a hidden view counts as
    // outside.
    if (view_->viewport()->rect().contains(point) && view_->isVisible()) {
        pointerMoved(point);
        return;
    }
    // (-1, -1) lies outside every cell, so no cell is under the pointer.
    pointerMoved(QPoint(-1, -1));
}

void ScanImagesGroupImagesBase::hideEvent(QHideEvent* event)
{
    closeOverlays();
    // Hover is cleared, so no stale hover row remains when the view is shown again.
    hoverRow_ = -1;
    cells_->setHoverRow(-1, false);
    ViewController::hideEvent(event);
}

bool ScanImagesGroupImagesBase::toolTip(QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    const ScanImagesItemPtr item = model_->imageForIndex(index);
    QString tip;
    if (item) {
        // The tip depends on the part under the pointer: the error icon shows the removal error's
        // description, the name shows the file name and the path shows the full shown path. Any
        // other part, or an empty text, hides the tip.
        switch (cells_->hitTest(index, cells_->cellRect(view_, index), help->pos())) {
        case ScanImagesImageCell::Part::removeError:
            tip = item->removeError() ? item->removeError()->localizedDescription() : QString();
            break;
        case ScanImagesImageCell::Part::name:
            tip = shownFileName(item->rawPath());
            break;
        case ScanImagesImageCell::Part::path:
            tip = shownName(item->rawPath());
            break;
        default:
            break;
        }
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), plainToolTip(tip), view_->viewport());
    }
    // Always consumed, so the view shows no tip of its own.
    return true;
}

int ScanImagesGroupImagesBase::currentRow() const
{
    const QModelIndex current = view_ ? view_->currentIndex() : QModelIndex();
    // A current index beyond the model's rows counts as no current image (-1).
    return current.isValid() && current.row() < model_->rowCount() ? current.row() : -1;
}

void ScanImagesGroupImagesBase::takeFirstAsCurrent()
{
    // An existing current index is left alone, and an empty model gets none.
    if (!view_->currentIndex().isValid() && model_->rowCount() > 0) {
        view_->setCurrentIndex(model_->index(0, 0));
    }
}

bool ScanImagesGroupImagesBase::viewKey(QKeyEvent* event)
{
    // Keys that are not press keys return false, so the view handles them itself.
    if (!RYTButton::isPressKey(event)) {
        return false;
    }
    const int row = currentRow();
    // With no current image, or on auto-repeat, the press key is swallowed and does nothing, so
    // holding it down does not toggle again and again.
    if (row < 0 || event->isAutoRepeat()) {
        return true;
    }
    // Space toggles the selection; any other press key opens the image as a double click does.
    if (event->key() == Qt::Key_Space) {
        if (const ScanImagesItemPtr item = group_->dupImageItems().value(row)) {
            setImageSelected(row, !item->isSelect());
        }
    } else {
        imageDoubleClicked(row);
    }
    return true;
}

bool ScanImagesGroupImagesBase::eventFilter(QObject* watched, QEvent* event)
{
    if (view_ && watched == view_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return viewKey(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            takeFirstAsCurrent();
            // Focus in or out repaints the view, so the ring around the current image appears or
            // goes.
            updateCells();
            break;
        case QEvent::FocusOut:
            updateCells();
            break;
        default:
            break;
        }
        return ViewController::eventFilter(watched, event);
    }
    if (!view_ || watched != view_->viewport()) {
        return ViewController::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        pointerLeft();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons go on to the base filter untouched.
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        // The view's own selection plays no part: every left press is ours.
        const QPoint point = mouse->position().toPoint();
        const QModelIndex index = view_->indexAt(point);
        if (!index.isValid()) {
            // A press on empty space is swallowed too.
            return true;
        }
        switch (cells_->hitTest(index, cells_->cellRect(view_, index), point)) {
        case ScanImagesImageCell::Part::selectBox:
            // Only the press toggles. In a double click the second press arrives as
            // MouseButtonDblClick, so a quick double click on the box toggles once, not twice.
            if (event->type() == QEvent::MouseButtonPress) {
                if (const ScanImagesItemPtr item = model_->imageForIndex(index)) {
                    setImageSelected(index.row(), !item->isSelect());
                }
            }
            return true;
        case ScanImagesImageCell::Part::removeError:
            // The error icon acts as a thumbnail press only in cells that draw it on the
            // thumbnail; otherwise the press is swallowed.
            if (cells_->errorIconOnThumbnail()) {
                clicker(index.row())->mouseDown();
            }
            return true;
        case ScanImagesImageCell::Part::thumbnail:
            // Both the press and the double-click event reach the same clicker, which decides
            // between a click and a double click.
            clicker(index.row())->mouseDown();
            return true;
        default:
            return true;
        }
    }
    case QEvent::ToolTip:
        return toolTip(event);
    default:
        break;
    }
    return ViewController::eventFilter(watched, event);
}
