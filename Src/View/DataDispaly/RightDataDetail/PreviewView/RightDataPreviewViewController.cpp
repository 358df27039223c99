/*
 * Drives the duplicate results panel: a group table built from filesArray_, a file table from
 * detailFilesArray_ for the chosen group, and a FilePreviewView for the chosen file. Data flows
 * from setDataArray into filesArray_, then to reloadData, which restores the remembered group and
 * file. Group selection fills the file table through showFilesOfGroup, and file selection calls
 * showPreView. Both tables use row-count models whose rows are read live from the arrays, so the
 * arrays change only inside the models' insert or reload callbacks. Cells are reused by an
 * identifier that includes the removal-error variant. Box clicks apply the selection rules and
 * notify delegate_ so totals and the other panel refresh.
 */
#include "RightDataPreviewViewController.h"

#include "ui_RightDataPreviewViewController.h"

#include "FilePreviewView.h"
#include "KPLSplitView.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "RightDataPreviewMainTableCellView.h"
#include "RightDataPreviewSubTableCellView.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/DataDispaly/GroupArrayChange.h"
#include "View/DataDispaly/ResultListKeys.h"
#include "View/DataDispaly/ResultRowViews.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/DuplicateSelectionRules.h"
#include "View/DataDispaly/RemoveErrorTip.h"
#include "View/DataDispaly/RowCountModel.h"
#include "View/Extension/KPLExtension.h"

#include "Foundation/Bundle.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>

namespace {

// Group pane width limits; used both as widget size limits and as divider positions in the
// constrain callbacks.
constexpr int kGroupPaneMin = 240;
constexpr int kGroupPaneMax = 380;
constexpr int kUpperPaneMin = 140;
// Smallest height of the file table below the vertical divider.
constexpr int kLowerPaneMin = 76;
// Beyond this many separate runs of new groups one reset is cheaper.
constexpr size_t kMaxInsertRuns = 64;
// Property on each open button that holds the row it was last bound to.
const char* const kTagProperty = "tag";

void registerNibs()
{
    static const bool done = [] {
        // Both variants of each cell class are registered, normal and removal-error, under names
        // from cellNibName, so mainCell and subCell find them with the same flag.
        for (bool remove : {false, true}) {
            registerCellNib(cellNibName(RightDataPreviewMainTableCellView::staticMetaObject, remove),
                            [remove] { return new RightDataPreviewMainTableCellView(remove); });
            registerCellNib(cellNibName(RightDataPreviewSubTableCellView::staticMetaObject, remove),
                            [remove] { return new RightDataPreviewSubTableCellView(remove); });
        }
        return true;
    }();
    Q_UNUSED(done);
}

}  // namespace

RightDataPreviewViewController::RightDataPreviewViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::RightDataPreviewViewController>())
{
    // Cell factories must exist before the tables first ask for cells; the static guard makes
    // repeat calls free.
    registerNibs();
    ui_->setupUi(this);
    // initConfig uses the widgets made by setupUi, so it must come after it.
    initConfig();
    // The content placed in the box, without a border.
    if (ui_->dataPreviewView->parentWidget() != ui_->contentBox) {
        ui_->contentBox->layout()->addWidget(ui_->dataPreviewView);
    }
    ui_->contentBox->setLineWidth(0);
}

RightDataPreviewViewController::~RightDataPreviewViewController()
{
    // Callbacks into this controller are cut before the base class deletes the tables and hosts
    // that would call them.
    mainHost_->setDelegate(nullptr);
    subHost_->setDelegate(nullptr);
    mainCells_->setProvider(nullptr);
    subCells_->setProvider(nullptr);
    ui_->mainTableView->setKplDelegate(nullptr);
    ui_->subTableView->setKplDelegate(nullptr);
}

QFrame* RightDataPreviewViewController::contentBox() const { return ui_->contentBox; }
QWidget* RightDataPreviewViewController::dataPreviewView() const { return ui_->dataPreviewView; }
KPLSplitView* RightDataPreviewViewController::horizontalSplitView() const { return ui_->horizontalSplitView; }
KPLSplitView* RightDataPreviewViewController::verticalSplitView() const { return ui_->verticalSplitView; }
KPLTableView* RightDataPreviewViewController::mainTableView() const { return ui_->mainTableView; }
KPLTableView* RightDataPreviewViewController::subTableView() const { return ui_->subTableView; }
FilePreviewView* RightDataPreviewViewController::filePreviewView() const { return ui_->filePreviewView; }
QAbstractScrollArea* RightDataPreviewViewController::subScrollView() const { return ui_->subTableView; }

void RightDataPreviewViewController::initConfig()
{
    ui_->verticalSplitView->setDividerHeight(13);

    // The count is read on every query, so it is only correct if filesArray_ changes inside the
    // model's insert or reload callback.
    mainModel_ = new RowCountModel([this] { return int(filesArray_.list().size()); }, this);
    subModel_ = new RowCountModel([this] { return int(detailFilesArray_.size()); }, this);
    subModel_->setData([this](int row, int role) {
        // Only file rows report an accessible description, taken from the removal error of that
        // file; the row bound guards against a stale index.
        return role == Qt::AccessibleDescriptionRole && row < detailFilesArray_.size()
                   ? RemoveErrorTip::description(detailFilesArray_.at(row))
                   : QVariant();
    });
    KPLTableView* mainTable = ui_->mainTableView;
    KPLTableView* subTable = ui_->subTableView;
    mainTable->setModel(mainModel_);
    subTable->setModel(subModel_);
    mainTable->verticalHeader()->setDefaultSectionSize(mainRowHeight);
    subTable->verticalHeader()->setDefaultSectionSize(subRowHeight);
    for (KPLTableView* table : {mainTable, subTable}) {
        // A minimum of 1 lets the row heights from heightOfRow go below Qt's default minimum.
        table->verticalHeader()->setMinimumSectionSize(1);
        table->setKplDelegate(this);
    }
    mainCells_ = new CellViewDelegate(mainTable, this);
    subCells_ = new CellViewDelegate(subTable, this);
    mainHost_ = new RYTableRowViewHost(mainTable, this);
    subHost_ = new RYTableRowViewHost(subTable, this);
    connect(mainTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RightDataPreviewViewController::mainSelectionChanged);
    connect(subTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RightDataPreviewViewController::subSelectionChanged);
    RemoveErrorTip::follow(subTable);
    connect(subTable, &QAbstractItemView::doubleClicked, this, &RightDataPreviewViewController::tableViewDoubleAction);
    // Space ticks the chosen group or file as its box does, Return opens
    // the chosen file as its open button does.
    ResultListKeys::attach(mainTable, 4, [this](const QModelIndex& chosen, bool open) {
        // Return does nothing on a group row; only Space acts, by clicking the group's check box.
        if (!open) {
            mainCells_->clickControl(chosen, QStringLiteral("checkBox"));
        }
    });
    ResultListKeys::attach(subTable, 4, [this](const QModelIndex& chosen, bool open) {
        subCells_->clickControl(chosen, open ? QStringLiteral("openFileButton") : QStringLiteral("checkBox"));
    });

    // The group pane keeps its width and the file table its height when the
    // panel is resized; the other pane takes the change.
    ui_->horizontalSplitView->setStretchFactor(0, 0);
    ui_->horizontalSplitView->setStretchFactor(1, 1);
    ui_->verticalSplitView->setStretchFactor(0, 1);
    ui_->verticalSplitView->setStretchFactor(1, 0);
    // Starting sizes only; the limits applied next and the constrain callbacks bound any later
    // drag.
    ui_->horizontalSplitView->setSizes({300, 460});
    ui_->verticalSplitView->setSizes({320, 190});
    applySplitLimits();
}

void RightDataPreviewViewController::applySplitLimits()
{
    // Divider limits as pane sizes: the group pane 240 to 380 wide (it is the
    // first pane, leading in either direction), the upper pane at least 140
    // high and the lower one at least 76.
    ui_->mainTableView->setMinimumWidth(kGroupPaneMin);
    ui_->mainTableView->setMaximumWidth(kGroupPaneMax);
    ui_->filePreviewView->setMinimumHeight(kUpperPaneMin);
    ui_->subTableView->setMinimumHeight(kLowerPaneMin);
}

void RightDataPreviewViewController::changeEvent(QEvent* event)
{
    ViewController::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // In right-to-left layouts the group pane sits on the other side, so its limits are set
        // again.
        applySplitLimits();
    }
}

double RightDataPreviewViewController::splitViewConstrainMinCoordinate(KPLSplitView* splitView,
                                                                      double proposedMinimumPosition,
                                                                      int dividerIndex) const
{
    // Only the first divider of each split view is constrained; any other divider passes through.
    if (dividerIndex != 0) {
        return proposedMinimumPosition;
    }
    if (splitView == ui_->horizontalSplitView) {
        if (splitView->layoutDirection() == Qt::RightToLeft) {
            // Measured from the leading edge. Example: at width 800 the divider may not go below
            // 800 - 381 = 419, which keeps the group pane within its maximum.
            return splitView->width() - (kGroupPaneMax + 1);
        }
        return kGroupPaneMin;
    }
    if (splitView == ui_->verticalSplitView) {
        return kUpperPaneMin;
    }
    return proposedMinimumPosition;
}

double RightDataPreviewViewController::splitViewConstrainMaxCoordinate(KPLSplitView* splitView,
                                                                      double proposedMaximumPosition,
                                                                      int dividerIndex) const
{
    if (dividerIndex != 0) {
        return proposedMaximumPosition;
    }
    if (splitView == ui_->horizontalSplitView) {
        if (splitView->layoutDirection() == Qt::RightToLeft) {
            // Example: at width 800 the divider may not go past 800 - 241 = 559, which keeps the
            // group pane at least its minimum width.
            return splitView->width() - (kGroupPaneMin + 1);
        }
        return kGroupPaneMax;
    }
    if (splitView == ui_->verticalSplitView) {
        // Example: at height 500 with a 13-point divider the limit is 500 - 89 = 411, leaving at
        // least 76 for the file table.
        return splitView->height() - (splitView->dividerHeight() + kLowerPaneMin);
    }
    return proposedMaximumPosition;
}

void RightDataPreviewViewController::setCheckIsEnabled(bool enabled)
{
    checkIsEnabled_ = enabled;
    // Only repaints; mainCell and subCell read checkIsEnabled_ when they set up each box and open
    // button.
    ui_->mainTableView->viewport()->update();
    ui_->subTableView->viewport()->update();
}

void RightDataPreviewViewController::setDataArray(const DuplicateFilesList& dataArray)
{
    // An empty list only tells the delegate to show its empty state; the rows already shown are
    // kept.
    if (dataArray.isEmpty()) {
        if (delegate_) {
            delegate_->updateRightDataBox(true);
        }
        return;
    }
    if (delegate_) {
        delegate_->updateRightDataBox(false);
    }
    // Only new groups: their rows are inserted and the others stay.
    filesArray_.update(
        dataArray, kMaxInsertRuns,
        [this](int first, int count, const std::function<void()>& apply) { mainModel_->insertRows(first, count, apply); },
        [this](const std::function<void()>& apply) { mainModel_->reload(apply); });
    // Restores the remembered group and file choice against the updated list.
    reloadData();
}

int RightDataPreviewViewController::rowOfGroup(const DuplicateFiles& item) const
{
    // The same group object, found by identity, is the fastest and surest match.
    const int row = filesArray_.rowOf(&item);
    if (row >= 0) {
        return row;
    }
    // Without files there is nothing to compare, so the first row is used.
    if (item.infos().isEmpty()) {
        return 0;
    }
    // The same files in another group object: a list built anew.
    for (qsizetype i = 0; i < filesArray_.list().size(); ++i) {
        if (sameFiles(filesArray_.list()[i]->infos(), item.infos())) {
            return int(i);
        }
    }
    // A group no longer present falls back to the first row.
    return 0;
}

int RightDataPreviewViewController::rowOfFile(const FileInfo& item) const
{
    for (qsizetype i = 0; i < detailFilesArray_.size(); ++i) {
        // A file is matched by identity first, then by value; a file that is gone falls back to
        // row 0.
        if (detailFilesArray_[i].get() == &item || *detailFilesArray_[i] == item) {
            return int(i);
        }
    }
    return 0;
}

void RightDataPreviewViewController::reloadData()
{
    const int groupRow = rowOfGroup(*lastMainSelect_.item);
    // Choosing the group again must not make its first file the one to
    // come back to: the file remembered is chosen below.
    const RightDataSubSelect remembered = lastSubSelect_;
    // Tells mainSelectionChanged not to jump to the first file while the choice is being restored.
    restoringChoice_ = true;
    // While the scan runs the list is handed in again every second: the
    // chosen rows are kept but the list is not pulled away from the user.
    const bool bringIntoView = ScanManager::default_().scanFinished();
    KPLTableView* groups = ui_->mainTableView;
    groups->viewport()->update();
    const bool chosenAlready = groups->selectedRow() == groupRow;
    groups->selectRow(groupRow, bringIntoView);
    if (chosenAlready) {
        // Choosing the row chosen already is no change to the table, yet the
        // group may have lost files (a removal) or be a new object with
        // the same files: its file table is filled again all the same.
        showFilesOfGroup(groupRow, false);
    }
    restoringChoice_ = false;
    // The remembered file is looked for in the files now shown; a file
    // that is gone leaves the first one chosen.
    ui_->subTableView->selectRow(rowOfFile(*remembered.item), bringIntoView);
}

void RightDataPreviewViewController::initSelect()
{
    lastMainSelect_ = RightDataMainSelect();
    lastSubSelect_ = RightDataSubSelect();
}

void RightDataPreviewViewController::mainSelectionChanged()
{
    // While the scan runs the same group comes back every second; its file
    // table stays as it is unless its files changed.
    const int row = ui_->mainTableView->selectedRow();
    // The chosen row moves with groups inserted before it: the same group.
    const bool otherGroup = row >= 0 && row < filesArray_.list().size() &&
                            !sameFiles(detailFilesArray_, filesArray_.list()[row]->infos());
    // After the scan the file table is reloaded even with the same files; while scanning it is
    // only repainted.
    showFilesOfGroup(row, ScanManager::default_().scanFinished());
    if (otherGroup && !restoringChoice_) {
        // Another group chosen shows its first file, highlighted, in the
        // preview, not the file of the group chosen before.
        ui_->subTableView->selectRow(0, true);
    }
}

void RightDataPreviewViewController::showFilesOfGroup(int row, bool reloadUnchanged)
{
    // An out-of-range row changes nothing, not even the remembered group.
    if (row < 0 || row >= filesArray_.list().size()) {
        return;
    }
    const DuplicateFilesPtr group = filesArray_.list()[row];
    const QList<FileInfoPtr> files = group->infos();
    detailGroup_ = group;
    if (reloadUnchanged || !sameFiles(detailFilesArray_, files)) {
        // The array is swapped inside the reload so the model's reset brackets the change in row
        // count.
        subModel_->reload([&] { detailFilesArray_ = files; });
    } else {
        // Same files: the array is replaced without a reset, keeping the table's choice and scroll
        // position.
        detailFilesArray_ = files;
        ui_->subTableView->viewport()->update();
    }
    lastMainSelect_ = RightDataMainSelect{row, group};
}

void RightDataPreviewViewController::subSelectionChanged()
{
    const int row = ui_->subTableView->selectedRow();
    // No choice, or a stale one, leaves the preview as it was.
    if (row < 0 || row >= detailFilesArray_.size()) {
        return;
    }
    const FileInfoPtr file = detailFilesArray_[row];
    ui_->filePreviewView->showPreView(*file);
    lastSubSelect_ = RightDataSubSelect{row, file};
}

bool RightDataPreviewViewController::removeVariant()
{
    ScanManager& engine = ScanManager::default_();
    // The removal-error cell layout is used only once a removal has finished with at least one
    // failure.
    return engine.removeFinished() && engine.errorRemoveCount() > 0;
}

int RightDataPreviewViewController::heightOfRow(const QModelIndex& index) const
{
    return index.model() == subModel_ ? subRowHeight : mainRowHeight;
}

RYTableRowView* RightDataPreviewViewController::rowViewForRow(RYTableRowViewHost* host, int row)
{
    if (host == subHost_) {
        // File rows get 2-point top and bottom margins; group rows below get 3.
        return ResultRowViews::rowView(host, row, QMarginsF(6, 2, 4, 2), 4, this);
    }
    return ResultRowViews::rowView(host, row, QMarginsF(6, 3, 4, 3), 4, this);
}

QWidget* RightDataPreviewViewController::cellViewForIndex(CellViewDelegate* delegate, const QModelIndex& index)
{
    if (delegate == subCells_) {
        return subCell(delegate, index.row());
    }
    return mainCell(delegate, index.row());
}

QWidget* RightDataPreviewViewController::mainCell(CellViewDelegate* delegate, int row)
{
    if (row < 0 || row >= filesArray_.list().size()) {
        return nullptr;
    }
    const bool remove = removeVariant();
    const QString identifier = cellNibName(RightDataPreviewMainTableCellView::staticMetaObject, remove);
    // A cell already registered under this identifier is reused; only a new cell gets its
    // connections, so a reused cell is never connected twice.
    auto* cell = qobject_cast<RightDataPreviewMainTableCellView*>(delegate->makeView(identifier));
    if (!cell) {
        cell = createFromNib<RightDataPreviewMainTableCellView>(remove);
        if (!cell) {
            return nullptr;
        }
        cell->initConfig();
        RYTCheckBox* box = cell->checkBox();
        // The row is not captured here; mainCheckBoxAction reads it from the box's tag, which is
        // set again each time the cell is bound.
        connect(box, &QAbstractButton::clicked, this, [this, box] { mainCheckBoxAction(box); });
        delegate->registerView(cell, identifier);
    }
    const DuplicateFilesPtr& group = filesArray_.list()[row];
    RYTCheckBox* box = cell->checkBox();
    box->setEnabled(checkIsEnabled_);
    box->setAllowsMixedState(true);
    box->setState(int(group->selectState()));
    // Binds the reused box to this row for mainCheckBoxAction.
    box->setTag(row);
    if (group->infos().isEmpty()) {
        // A group without files: the row is drawn empty and cannot be
        // ticked, rather than showing what the cell held for another row.
        TSLOG(QStringLiteral("预览主列表无文件"));
        box->setEnabled(false);
        cell->fileNameLabel()->clear();
        cell->fileNameLabel()->setToolTip(QString());
        cell->filesCountLabel()->clear();
        cell->sizeLabel()->clear();
        cell->iconImageView()->clear();
        cell->selectCountLabel()->hide();
        if (remove) {
            cell->errorImageView()->hide();
        }
        ResultRowViews::showMayBeIncomplete(cell->errorImageView(), false);
        return cell;
    }
    const FileInfoPtr& first = group->infos().first();
    const QString name = shownFileName(first->path());
    cell->fileNameLabel()->setText(name);
    cell->fileNameLabel()->setToolTip(plainToolTip(name));
    cell->filesCountLabel()->setText(
        localized("%@ item(s) in total").replace(QStringLiteral("%@"), QString::number(group->fileCount())));
    cell->sizeLabel()->setText(CellLooks::sizeText(group->totalSize()));
    CellLooks::setIcon(cell->iconImageView(), CellLooks::fileIcon(*first));
    ResultRowViews::showSelectCount(cell->selectCountLabel(), group->selectedCount(), group->fileCount());
    if (remove) {
        cell->errorImageView()->setVisible(group->errorCount() > 0);
    }
    ResultRowViews::showMayBeIncomplete(cell->errorImageView(), group->mayBeIncomplete());
    return cell;
}

QWidget* RightDataPreviewViewController::subCell(CellViewDelegate* delegate, int row)
{
    // An empty file list is logged and gives no cell.
    if (detailFilesArray_.isEmpty()) {
        TSLOG(QStringLiteral("预览子列表无重复文件"));
        return nullptr;
    }
    if (row < 0 || row >= detailFilesArray_.size()) {
        return nullptr;
    }
    const bool remove = removeVariant();
    const QString identifier = cellNibName(RightDataPreviewSubTableCellView::staticMetaObject, remove);
    auto* cell = qobject_cast<RightDataPreviewSubTableCellView*>(delegate->makeView(identifier));
    if (!cell) {
        cell = createFromNib<RightDataPreviewSubTableCellView>(remove);
        if (!cell) {
            return nullptr;
        }
        cell->initConfig();
        RYTCheckBox* box = cell->checkBox();
        RYTButton* open = cell->openFileButton();
        connect(box, &QAbstractButton::clicked, this, [this, box] { subCheckBoxAction(box); });
        connect(open, &QAbstractButton::clicked, this, [this, open] { openFileAction(open); });
        delegate->registerView(cell, identifier);
    }
    CellLooks::showFile(cell, *detailFilesArray_[row], row, checkIsEnabled_, true, remove, detailFilesArray_);
    // The open button does not use a tag; it carries its row in a dynamic property, which is
    // rebound on every reuse.
    cell->openFileButton()->setProperty(kTagProperty, row);
    cell->openFileButton()->setEnabled(checkIsEnabled_);
    return cell;
}

void RightDataPreviewViewController::mainCheckBoxAction(RYTCheckBox* btn)
{
    const int row = btn->tag();
    if (row < 0 || row >= filesArray_.list().size()) {
        return;
    }
    const DuplicateFilesPtr group = filesArray_.list()[row];
    // The selection rules decide the resulting state of the group box, which is written back so
    // the box shows the state actually applied.
    btn->setState(int(DuplicateSelectionRules::applyGroupBox(*group, btn->state())));
    if (delegate_) {
        delegate_->updateSelectCountSizeLabel();
        delegate_->leftDataViewCtrReloadData(true);
    }
    // Redraws the group row so its counts and box follow the change.
    mainModel_->rowChanged(row);
    if (row == ui_->mainTableView->selectedRow()) {
        // The file boxes follow the group box.
        ui_->subTableView->viewport()->update();
    }
}

void RightDataPreviewViewController::subCheckBoxAction(RYTCheckBox* btn)
{
    const int row = btn->tag();
    if (row < 0 || row >= detailFilesArray_.size() || !detailGroup_) {
        return;
    }
    const FileInfoPtr file = detailFilesArray_[row];
    const DuplicateFilesPtr group = detailGroup_;
    const bool on = btn->state() == RYTCheckBox::stateOn;
    // The rules may ask the user first; the callback runs once the answer is known and reports
    // whether the tick was applied.
    DuplicateSelectionRules::applyFileBox(group, file, on, this, [this, group, file](bool applied) {
        // The row is looked up again inside the callback because the file table may have changed
        // while the rules were waiting.
        const int fileRow = int(detailFilesArray_.indexOf(file));
        subModel_->rowChanged(fileRow);
        if (!applied) {
            return;  // "Cancel": the file is unticked again, nothing else changes
        }
        if (delegate_) {
            delegate_->updateSelectCountSizeLabel();
        }
        // The group's row is looked up by identity, since new groups may have been inserted before
        // it.
        mainModel_->rowChanged(filesArray_.rowOf(group.get()));
        if (delegate_) {
            delegate_->leftDataViewCtrReloadData(true);
        }
    });
}

void RightDataPreviewViewController::openFileAction(RYTButton* btn)
{
    const int row = btn->property(kTagProperty).toInt();
    if (row >= 0 && row < detailFilesArray_.size()) {
        openFilePath(detailFilesArray_[row]->path());
    }
}

void RightDataPreviewViewController::tableViewDoubleAction(const QModelIndex& index)
{
    // An invalid index falls back to the row last clicked in the file table.
    const int row = index.isValid() ? index.row() : ui_->subTableView->clickedRow();
    if (row >= 0 && row < detailFilesArray_.size()) {
        openFilePath(detailFilesArray_[row]->path());
    }
}

void RightDataPreviewViewController::KPLTableViewClickRow(KPLTableView* tableView, int clickRow)
{
    if (tableView == ui_->subTableView) {
        if (clickRow >= 0 && clickRow < detailFilesArray_.size()) {
            // Logs the extension of the clicked file; a click on a group row logs the extension of
            // its first file instead.
            asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("PreviewFormat"),
                       detailFilesArray_[clickRow]->pathExtension());
        }
        return;
    }
    if (clickRow < 0 || clickRow >= filesArray_.list().size()) {
        return;
    }
    const DuplicateFilesPtr& group = filesArray_.list()[clickRow];
    if (group->infos().isEmpty()) {
        TSLOG(QStringLiteral("重复文件没有信息"));
        return;
    }
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("PreviewFormat"), group->infos().first()->pathExtension());
}
