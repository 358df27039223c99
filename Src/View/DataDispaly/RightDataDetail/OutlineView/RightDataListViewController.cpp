/*
 * Runs the duplicate results panel: it builds the outline model and a widget-based cell delegate,
 * and supplies a widget for each group row or file row through cellViewForIndex. Selection changes
 * are recorded in lastMainSelect_ and lastSubSelect_, so that each new result list handed to
 * setDataArray can restore the chosen group and file, matched by identity or by having the same
 * files. Box, arrow and open clicks come from the cells through the delegate callbacks; these tell
 * delegate_ to refresh counts and tell the model to repaint, open or close rows. Groups closed by
 * hand are remembered by their file-path key, so the next list does not reopen them.
 */
#include "RightDataListViewController.h"

#include "View/DataDispaly/RemoveErrorTip.h"

#include "ui_RightDataListViewController.h"

#include "KPLOutlineView.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "RightDataListArrowButton.h"
#include "RightDataListOutlineModel.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/DataDispaly/GroupArrayChange.h"
#include "View/DataDispaly/ResultListKeys.h"
#include "View/DataDispaly/ResultRowViews.h"
#include "View/Extension/KPLExtension.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSet>

#include <utility>

namespace {

const QString kMainIdentifier = QStringLiteral("RightDataListMainTableCellView");

void registerNibs()
{
    // A static local initialises once, on the first call; both file-row kinds are registered, one
    // for each value of the removal flag.
    static const bool done = [] {
        registerCellNib<RightDataListMainTableCellView>();
        registerCellNib(cellNibName(RightDataListSubTableCellView::staticMetaObject, false),
                        [] { return new RightDataListSubTableCellView(false); });
        registerCellNib(cellNibName(RightDataListSubTableCellView::staticMetaObject, true),
                        [] { return new RightDataListSubTableCellView(true); });
        return true;
    }();
    Q_UNUSED(done);
}

// Groups are the same in the collapse list when their file lists are equal.
QByteArray filesKey(const DuplicateFiles& group)
{
    QByteArray key;
    for (const FileInfoPtr& file : group.infos()) {
        // Each path is followed by a NUL separator, so ["a", "bc"] and ["ab", "c"] give different
        // keys.
        key += file->path();
        key += '\0';
    }
    return key;
}

}  // namespace

RightDataListViewController::RightDataListViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::RightDataListViewController>())
{
    // The cell kinds are registered before setupUi, so they exist before any cell is requested.
    registerNibs();
    ui_->setupUi(this);
    KPLOutlineView* outline = ui_->outlineView;
    model_ = new RightDataListOutlineModel(this);
    outline->setModel(model_);
    // Matches heightOfRow, so the header and the row widgets agree on height.
    outline->verticalHeader()->setDefaultSectionSize(rowHeight);
    cells_ = new CellViewDelegate(outline, this);
    // Space ticks the chosen row's box; Return opens a file as its open
    // button does and opens or closes a group as its arrow does.
    ResultListKeys::attach(outline, 4, [this](const QModelIndex& chosen, bool open) {
        const bool group = model_->groupAt(chosen) != nullptr;
        cells_->clickControl(chosen, !open ? QStringLiteral("checkBox")
                                           : (group ? QStringLiteral("arrowButton") : QStringLiteral("openFileButton")));
    });
    host_ = new RYTableRowViewHost(outline, this);
    RemoveErrorTip::follow(outline);
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RightDataListViewController::selectionChanged);
    connect(outline, &QAbstractItemView::doubleClicked, this, &RightDataListViewController::outlineViewDoubleAction);
}

RightDataListViewController::~RightDataListViewController()
{
    // Clears the back-pointers held by the host and the cells, so they stop calling into this
    // controller while it is torn down.
    host_->setDelegate(nullptr);
    cells_->setProvider(nullptr);
}

KPLOutlineView* RightDataListViewController::outlineView() const
{
    return ui_->outlineView;
}

const DuplicateFilesList& RightDataListViewController::filesArray() const
{
    return model_->groups();
}

void RightDataListViewController::setCheckIsEnabled(bool enabled)
{
    checkIsEnabled_ = enabled;
    ui_->outlineView->viewport()->update();
}

void RightDataListViewController::setIsEnabledSelect(bool enabled)
{
    isEnabledSelect_ = enabled;
}

bool RightDataListViewController::removeVariant()
{
    ScanManager& engine = ScanManager::default_();
    // The removal variant applies only after a finished removal with at least one failure; it
    // decides which kind of file cell is used.
    return engine.removeFinished() && engine.errorRemoveCount() > 0;
}

void RightDataListViewController::setDataArray(const DuplicateFilesList& dataArray)
{
    // An empty list leaves the model as it is and only tells the delegate.
    if (!dataArray.isEmpty()) {
        if (delegate_) {
            delegate_->updateRightDataBox(false);
        }
        // Groups the outline still holds stay open, whether only new groups
        // were inserted or the list was replaced.
        model_->setGroups(dataArray);
    } else if (delegate_) {
        delegate_->updateRightDataBox(true);
    }
    // Stays true for the length of this method and is cleared at its end.
    isExpandItemAll_ = true;
    const bool bringIntoView = !refreshWhileScanning();
    chooseMainSelect(bringIntoView);
    // The panel opens no group of its own accord; only the switch from the
    // preview opens the group chosen there (unless the user closed it
    // here), so the file chosen there has a row.
    const bool openChosen = std::exchange(openChosenGroup_, false) && lastSubSelect_.item
                            && !lastSubSelect_.item->path().isEmpty();
    if (const DuplicateFilesPtr owner = openChosen ? model_->groupAt(indexOfMainSelect()) : nullptr;
        owner && !model_->isExpanded(owner.get()) && !collapsedKeys_.contains(filesKey(*owner))) {
        model_->expand(owner.get());
    }
    collapseItemArray_.clear();
    // The memory of collapsed groups lasts through a single hand-over of a list.
    collapsedKeys_.clear();
    const QModelIndex file = indexOfSubSelect();
    // A file row exists only once its group is open, so this lookup runs after the expand above.
    selectIndex(file.isValid() && file.row() > 0 ? file : model_->index(0, 0), bringIntoView);
    isExpandItemAll_ = false;
}

void RightDataListViewController::reloadData()
{
    ui_->outlineView->viewport()->update();
    chooseMainSelect(!refreshWhileScanning());
}

void RightDataListViewController::chooseMainSelect(bool bringIntoView)
{
    const QModelIndex group = indexOfMainSelect();
    selectIndex(group.isValid() ? group : model_->index(0, 0), bringIntoView);
}

bool RightDataListViewController::refreshWhileScanning()
{
    // While the scan runs the list is handed in again every second: the
    // chosen row is kept but the list is not pulled away from the user.
    return !ScanManager::default_().scanFinished();
}

void RightDataListViewController::initSelect()
{
    lastMainSelect_ = RightDataMainSelect();
    lastSubSelect_ = RightDataSubSelect();
}

QModelIndex RightDataListViewController::indexOfMainSelect() const
{
    const DuplicateFilesPtr& item = lastMainSelect_.item;
    if (!item) {
        return {};
    }
    QModelIndex index = model_->indexOfGroup(item.get());
    // sameFiles compares the two file lists, and the first group that matches wins.
    if (!index.isValid() && !item->infos().isEmpty()) {
        // The same content in a new group object (a new result list).
        const DuplicateFilesList& groups = model_->groups();
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (sameFiles(groups[i]->infos(), item->infos())) {
                return model_->index(int(i), 0);
            }
        }
    }
    return index;
}

QModelIndex RightDataListViewController::indexOfSubSelect() const
{
    const FileInfoPtr& file = lastSubSelect_.item;
    // A file with an empty path counts as no selection.
    if (!file || file->path().isEmpty()) {
        return {};
    }
    return model_->indexOfShownFile(*file);
}

void RightDataListViewController::selectIndex(const QModelIndex& index, bool bringIntoView)
{
    ui_->outlineView->selectItem(index, bringIntoView);
}

void RightDataListViewController::selectionChanged()
{
    const QModelIndexList rows = ui_->outlineView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const QModelIndex index = rows.first();
    const int row = index.row();
    if (const DuplicateFilesPtr group = model_->groupAt(index)) {
        // Choosing a group row keeps the remembered file; choosing a file row also makes its
        // parent group the main choice, with row -1.
        lastMainSelect_ = RightDataMainSelect{row, group};
    } else if (const FileInfoPtr file = model_->fileAt(index)) {
        lastMainSelect_ = RightDataMainSelect{-1, model_->parentGroup(index)};
        lastSubSelect_ = RightDataSubSelect{row, file};
    }
}

void RightDataListViewController::rememberCollapsed(const DuplicateFilesPtr& group)
{
    const QByteArray key = filesKey(*group);
    // Each key is kept only once, so collapseItemArray_ holds at most one group per file list.
    if (collapsedKeys_.contains(key)) {
        return;
    }
    collapsedKeys_.insert(key, 1);
    collapseItemArray_.append(group);
}

void RightDataListViewController::forgetCollapsed(const DuplicateFilesPtr& group)
{
    // Quick exit when nothing is remembered, which avoids building the key.
    if (collapseItemArray_.isEmpty()) {
        return;
    }
    const QByteArray key = filesKey(*group);
    if (!collapsedKeys_.remove(key)) {
        return;
    }
    // Removes every stored group with that key, not only the same object.
    collapseItemArray_.removeIf([&key](const DuplicateFilesPtr& entry) { return filesKey(*entry) == key; });
}

void RightDataListViewController::outlineViewDoubleAction(const QModelIndex& clicked)
{
    if (const FileInfoPtr file = model_->fileAt(clicked)) {
        openFilePath(file->path());
    }
}

void RightDataListViewController::rightDataListMainTableCellViewCheckBoxClick(const DuplicateFilesPtr& item, int,
                                                                             int64_t)
{
    if (delegate_) {
        delegate_->updateSelectCountSizeLabel();
        delegate_->leftDataViewCtrReloadData(true);
    }
    // withFiles is true because the group box can change the box of every file.
    model_->groupChanged(item.get(), true);
}

void RightDataListViewController::rightDataListMainTableCellViewArrowClick(const DuplicateFilesPtr& item,
                                                                          bool isExpand)
{
    // Groups that are not in the current list are ignored.
    if (!item || model_->positionOfGroup(item.get()) < 0) {
        return;
    }
    // The memory of collapsed groups is kept as the outline is asked, before
    // the group opens or closes.
    if (isExpand) {
        if (!model_->isExpanded(item.get())) {
            forgetCollapsed(item);
            model_->expand(item.get());
        }
    } else if (model_->isExpanded(item.get())) {
        rememberCollapsed(item);
        model_->collapse(item.get());
    }
}

void RightDataListViewController::rightDataListSubTableCellViewCheckBoxClick(const DuplicateFilesPtr& item,
                                                                            const FileInfoPtr& subItem)
{
    if (delegate_) {
        delegate_->updateSelectCountSizeLabel();
        delegate_->leftDataViewCtrReloadData(true);
    }
    // Only the group row repaints, for its three-state box and count, and then the file's own row
    // below.
    model_->groupChanged(item.get(), false);
    const QModelIndex file = model_->indexOfFile(item.get(), subItem.get());
    if (file.isValid()) {
        ui_->outlineView->update(file);
    }
}

void RightDataListViewController::rightDataListSubTableCellViewOpenFileClick(const DuplicateFilesPtr&,
                                                                            const FileInfoPtr& subItem)
{
    if (subItem) {
        openFilePath(subItem->path());
    }
}

int RightDataListViewController::heightOfRow(const QModelIndex&) const
{
    return rowHeight;
}

RYTableRowView* RightDataListViewController::rowViewForRow(RYTableRowViewHost* host, int row)
{
    return ResultRowViews::rowView(host, row, QMarginsF(26, 1, 4, 1), 4, this);
}

QWidget* RightDataListViewController::cellViewForIndex(CellViewDelegate* delegate, const QModelIndex& index)
{
    if (const FileInfoPtr file = model_->fileAt(index)) {
        // The variant is worked out on every call; cells are registered under a name that depends
        // on it, so a reused cell always has the matching kind.
        const bool remove = removeVariant();
        const QString identifier = cellNibName(RightDataListSubTableCellView::staticMetaObject, remove);
        // A null result, or a widget of another kind, leads to building a new cell from the nib.
        auto* cell = qobject_cast<RightDataListSubTableCellView*>(delegate->makeView(identifier));
        if (!cell) {
            cell = createFromNib<RightDataListSubTableCellView>(remove);
            if (!cell) {
                return nullptr;
            }
            cell->initConfig();
            cell->setDelegate(this);
            // Connections are made once, when the cell is built; reused cells keep them.
            connect(cell, &RightDataListSubTableCellView::selectionUndone, this,
                    [this](const DuplicateFilesPtr& item, const FileInfoPtr& subItem) {
                        model_->groupChanged(item.get(), true);
                        Q_UNUSED(subItem);
                    });
            delegate->registerView(cell, identifier);
        }
        const DuplicateFilesPtr group = model_->parentGroup(index);
        CellLooks::showFile(cell, *file, index.row(), checkIsEnabled_, isEnabledSelect_, remove,
                            group ? group->infos() : QList<FileInfoPtr>());
        cell->setModel(file);
        cell->setFiles(group);
        // Set on every reuse rather than once, at creation.
        cell->openFileButton()->setEnabled(true);
        return cell;
    }

    const DuplicateFilesPtr group = model_->groupAt(index);
    if (!group) {
        return nullptr;
    }
    auto* cell = qobject_cast<RightDataListMainTableCellView*>(delegate->makeView(kMainIdentifier));
    if (!cell) {
        cell = createFromNib<RightDataListMainTableCellView>(false);
        if (!cell) {
            return nullptr;
        }
        cell->initConfig();
        cell->setDelegate(this);
        // The group is looked up again on each animation step, so a group that has left the list
        // simply stops repainting.
        cell->setArrowAnimationStep([this](const DuplicateFiles* turning) {
            const QModelIndex at = model_->indexOfGroup(turning);
            if (at.isValid()) {
                ui_->outlineView->update(at);
            }
        });
        delegate->registerView(cell, kMainIdentifier);
    }
    cell->setModel(group);
    cell->updateArrowButtonImage(model_->isExpanded(group.get()));
    cell->checkBox()->setEnabled(checkIsEnabled_);
    cell->checkBox()->setAllowsMixedState(true);
    cell->checkBox()->setState(int(group->selectState()));
    // The tag carries the flat row of the group.
    cell->checkBox()->setTag(index.row());
    if (group->infos().isEmpty()) {
        // Nothing to show: the row is drawn empty, its box cannot be ticked.
        TSLOG(QStringLiteral("非预览主列表无文件"));
        cell->iconImageView()->clear();
        cell->fileNameLabel()->clear();
        cell->fileNameLabel()->setToolTip(QString());
        cell->sizeLabel()->clear();
        cell->selectCountLabel()->hide();
        cell->checkBox()->setEnabled(false);
        ResultRowViews::showMayBeIncomplete(cell->errorImageView(), false);
        return cell;
    }
    // The group row shows its first file's icon and name, the group's total size and its ticked
    // count.
    const FileInfoPtr& first = group->infos().first();
    CellLooks::setIcon(cell->iconImageView(), CellLooks::fileIcon(*first));
    const QString name = shownFileName(first->path());
    cell->fileNameLabel()->setText(name);
    // The tool tip appears only while selecting is enabled.
    cell->fileNameLabel()->setToolTip(isEnabledSelect_ ? plainToolTip(name) : QString());
    cell->sizeLabel()->setText(CellLooks::sizeText(group->totalSize()));
    ResultRowViews::showSelectCount(cell->selectCountLabel(), group->selectedCount(), group->fileCount());
    ResultRowViews::showMayBeIncomplete(cell->errorImageView(), group->mayBeIncomplete());
    return cell;
}
