/*
 * Drives the right pane of the large-file results: a table of the chosen group's files beside a
 * detail pane and a pinned split divider. setData and the sort calls go through applySort, which
 * shows a snapshot at once, sorts a copy on a global queue and writes the order back into the
 * group only if no newer request came and the group still holds the copied list. Selecting a row
 * fills the detail pane, reading the dates off the main thread and dropping them if another file
 * was chosen meanwhile. Ticks from clicks or Space go through mainCheckBoxAction, which redraws
 * the row and reports the group's check-all state to the check-box delegate.
 */
#include "RightLargeFileDataViewController.h"

#include "View/DataDispaly/RemoveErrorTip.h"

#include "ui_RightLargeFileDataViewController.h"


#include "Foundation/Bundle.h"
#include "Foundation/Dispatch.h"
#include "Foundation/ResourceValues.h"
#include "LargeFileDates.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTableView.h"
#include "RightLargeFileTableCellView.h"
#include "RightLargeFileTableModel.h"
#include "View/CustomView/KPLScrollView.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/DataDispaly/ResultListKeys.h"
#include "View/DataDispaly/ResultRowViews.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/KPLSplitView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/RightDataPreviewViewDelegate.h"
#include "View/Extension/KPLExtension.h"

#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>

namespace {

void setText(QLabel* label, int pixels, bool bold, const QColor& color)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// True only while the group still holds the very list data that was copied: comparing data
// pointers, not contents, means any replacement or in-place change made since the copy shows as a
// difference.
bool holdsList(const DuplicateFiles& group, const QList<FileInfoPtr>& list)
{
    const QList<FileInfoPtr>& held = group.infos();
    return held.size() == list.size() && held.constData() == list.constData();
}

// Flushed at once so the line appears even if the process ends soon after.
void printError(const QString& description)
{
    const QByteArray line = QStringLiteral("Error: %1\n").arg(description).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

RightLargeFileDataViewController::RightLargeFileDataViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::RightLargeFileDataViewController>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("RightLargeFileDataViewController"));
    initConfig();
}

RightLargeFileDataViewController::~RightLargeFileDataViewController()
{
    // The host no longer calls rowViewForRow on this object while it is being torn down.
    host_->setDelegate(nullptr);
}

RYTableView* RightLargeFileDataViewController::mainTableView() const { return ui_->mainTableView; }
QLabel* RightLargeFileDataViewController::iconImage() const { return ui_->iconImage; }
ElidedLabel* RightLargeFileDataViewController::fileName() const { return ui_->fileName; }
ElidedLabel* RightLargeFileDataViewController::filePath() const { return ui_->filePath; }
QLabel* RightLargeFileDataViewController::fileInfo() const { return ui_->fileInfo; }
QLabel* RightLargeFileDataViewController::information() const { return ui_->information; }
QLabel* RightLargeFileDataViewController::creatTimeTextLabel() const { return ui_->creatTimeTextLabel; }
QLabel* RightLargeFileDataViewController::updateTimeTextLable() const { return ui_->updateTimeTextLable; }
QLabel* RightLargeFileDataViewController::lastOpenTimeTextLable() const { return ui_->lastOpenTimeTextLable; }
QLabel* RightLargeFileDataViewController::creatTimeLable() const { return ui_->creatTimeLable; }
QLabel* RightLargeFileDataViewController::updateTimeLabel() const { return ui_->updateTimeLabel; }
QLabel* RightLargeFileDataViewController::lastOpenTimeLable() const { return ui_->lastOpenTimeLable; }
KPLSplitView* RightLargeFileDataViewController::insideSplitView() const { return ui_->insideSplitView; }
FilePreviewView* RightLargeFileDataViewController::filePreviewView() const { return ui_->filePreviewView; }
QWidget* RightLargeFileDataViewController::rightView() const { return ui_->rightView; }

void RightLargeFileDataViewController::initConfig()
{
    // The panel lies on a white surface in both appearances.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, Qt::white);
    surface.setColor(QPalette::Base, Qt::white);
    setPalette(surface);

    // Both divider lines are drawn as a fill of half-transparent grey, not as a frame.
    for (QFrame* line : {ui_->lineViewFirst, ui_->lineViewSecond}) {
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        QPalette fill = line->palette();
        fill.setColor(QPalette::Window, color256(221, 221, 221, 0.5));
        line->setPalette(fill);
    }

    RYTableView* table = ui_->mainTableView;
    model_ = new RightLargeFileTableModel(this);
    table->setModel(model_);
    cells_ = new RightLargeFileTableCellView(table, model_);
    // A click on a row's box toggles that row's file.
    cells_->setOnCheckBoxClick([this](int row) { mainCheckBoxAction(row); });
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(1);
    // Rows have one fixed height; the header cannot resize them.
    table->verticalHeader()->setDefaultSectionSize(RightLargeFileTableCellView::rowHeight);
    table->setShowGrid(false);
    CellLooks::setUpResultList(table);
    // Space ticks the chosen file as its box does; nothing opens from here.
    ResultListKeys::attach(table, 0, [this](const QModelIndex& chosen, bool open) {
        // Return and Enter (open true) do nothing here, and Space does nothing while the ticks are
        // disabled.
        if (!open && cells_->checkIsEnabled()) {
            mainCheckBoxAction(chosen.row());
        }
    });
    // Nothing is opened from here: a double click only selects.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette tablePalette = table->viewport()->palette();
    tablePalette.setColor(QPalette::Base, Qt::white);
    table->viewport()->setPalette(tablePalette);
    // The program's own scroller: a grey knob on a pale track. The style's
    // bar drew its handle white and the rest of its groove grey, which on
    // this white surface read as a handle at the wrong end of the list.
    KPLScrollViewLook::applyTo(table)->setFillColor(QColor(Qt::white));
    host_ = new RYTableRowViewHost(table, this);
    RemoveErrorTip::follow(table);
    // Every change of the highlighted row refreshes the detail pane, except the change snapshot
    // makes while restoringChoice_ is set.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RightLargeFileDataViewController::tableViewSelectionDidChange);

    ui_->iconImage->setScaledContents(true);
    ui_->iconImage->hide();
    ui_->fileName->setElideMode(Qt::ElideMiddle);
    const QColor dark = color256(51, 51, 51);
    const QColor grey = color256(102, 102, 102);
    setText(ui_->fileName, 14, true, dark);
    setText(ui_->fileInfo, 12, false, grey);
    setText(ui_->filePath, 12, false, grey);
    setText(ui_->information, 14, true, dark);
    ui_->information->setText(localized("Information"));
    for (QLabel* value : {ui_->creatTimeLable, ui_->updateTimeLabel, ui_->lastOpenTimeLable}) {
        setText(value, 11, true, dark);
    }
    for (QLabel* caption : {ui_->creatTimeTextLabel, ui_->updateTimeTextLable, ui_->lastOpenTimeTextLable}) {
        setText(caption, 11, false, grey);
    }
    ui_->creatTimeTextLabel->setText(localized("Created"));
    ui_->updateTimeTextLable->setText(localized("Modified"));
    ui_->lastOpenTimeTextLable->setText(localized("Last opened"));

    KPLSplitView* split = ui_->insideSplitView;
    split->setHandleWidth(1);
    // The filter repins the divider on resize, direction change and show.
    split->installEventFilter(this);
    // The one handle is disabled so it cannot be dragged; any move that still happens is undone by
    // pinDivider.
    if (QSplitterHandle* handle = split->handle(1)) {
        handle->setEnabled(false);
    }
    connect(split, &QSplitter::splitterMoved, this, [this] { pinDivider(); });
    pinDivider();
}

// ---------------------------------------------------------------------------
// The divider

int RightLargeFileDataViewController::pinnedDividerPosition(Qt::LayoutDirection direction)
{
    // The list pane's pinned width in pixels: 308 right to left, 380 left to right.
    return direction == Qt::RightToLeft ? 308 : 380;
}

int RightLargeFileDataViewController::dividerPosition() const
{
    const QSplitterHandle* handle = ui_->insideSplitView->handle(1);
    // -1 when the splitter has no handle at index 1, that is, fewer than two panes.
    return handle ? handle->geometry().x() : -1;
}

void RightLargeFileDataViewController::pinDivider()
{
    // setSizes can emit splitterMoved or cause a resize, which would call pinDivider again; the
    // flag stops that recursion.
    if (pinning_) {
        return;
    }
    pinning_ = true;
    KPLSplitView* split = ui_->insideSplitView;
    const int total = split->width();
    const int handle = split->handleWidth();
    const int at = pinnedDividerPosition(split->layoutDirection());
    // Right to left, the list (the first pane) lies on the right. The
    // splitter may take a little for its own frame: correct by what it did.
    const bool rightToLeft = split->layoutDirection() == Qt::RightToLeft;
    // Left to right, with a width of 1000, a 1-pixel handle and a pin at 380, the sizes are {380,
    // 619}; the other pane never goes below 0.
    QList<int> sizes = rightToLeft ? QList<int>{qMax(0, total - at - handle), at}
                                   : QList<int>{at, qMax(0, total - at - handle)};
    // At most two tries. If the first lands at 382, off is -2 and the second try sets {378, 621}.
    // The loop stops early once the divider is where it should be, or when there is no handle.
    for (int attempt = 0; attempt < 2; ++attempt) {
        split->setSizes(sizes);
        const int off = at - dividerPosition();
        if (off == 0 || dividerPosition() < 0) {
            break;
        }
        sizes[rightToLeft ? 1 : 0] += off;
        sizes[rightToLeft ? 0 : 1] -= off;
    }
    pinning_ = false;
}

bool RightLargeFileDataViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on; the filter only adds the repin.
    if (watched == ui_->insideSplitView &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
         event->type() == QEvent::Show)) {
        pinDivider();
    }
    return ViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The group and its order

void RightLargeFileDataViewController::setCheckIsEnabled(bool enabled)
{
    checkIsEnabled_ = enabled;
    // The flag is kept here too because setData applies it to the cells again for each new group.
    cells_->setCheckIsEnabled(enabled);
}

const QList<FileInfoPtr>& RightLargeFileDataViewController::shownFiles() const
{
    return model_->files();
}

void RightLargeFileDataViewController::setData(const DuplicateFilesPtr& send, SortType sortType)
{
    // With no group, the screen is asked for its empty state and files_ keeps the group shown
    // before.
    if (!send) {
        if (delegate_) {
            delegate_->updateRightDataBox(true);
        }
        return;
    }
    if (delegate_) {
        delegate_->updateRightDataBox(false);
    }
    // Another group starts at its top; the same group keeps its place.
    const bool otherGroup = send != files_;
    files_ = send;
    // Each new group gets the current tick setting on its cells.
    cells_->setCheckIsEnabled(checkIsEnabled_);
    if (otherGroup) {
        ui_->mainTableView->scrollToTop();
    }
    // applySort takes a snapshot at once, so the new group appears before its order is computed.
    applySort(sortType);
    reportSelection();
}

void RightLargeFileDataViewController::sortFilesOfName(bool isSort, bool isUpSort)
{
    // isSort false gives sizeDown; isSort true gives nameUp or nameDown according to isUpSort.
    applySort(!isSort ? SortType::sizeDown : (isUpSort ? SortType::nameUp : SortType::nameDown));
}

void RightLargeFileDataViewController::sortFilesOfSize(bool isSort, bool isUpSort)
{
    applySort(isSort && isUpSort ? SortType::sizeUp : SortType::sizeDown);
}

void RightLargeFileDataViewController::reloadData()
{
    snapshot();
}

void RightLargeFileDataViewController::snapshot()
{
    // A reset forgets the highlighted row: the file the pane describes is
    // found again in the new rows, and where it was in view it keeps its
    // place, so the same file stays under the pointer.
    RYTableView* table = ui_->mainTableView;
    // The row and its rectangle are taken before the reset, to measure where the file sat in the
    // viewport.
    const int before = model_->rowOf(detailFile_);
    const QRect was = before >= 0 ? table->visualRect(model_->index(before)) : QRect();
    const bool inView = was.isValid() && was.intersects(table->viewport()->rect());
    // The tool tips follow isEnabledSelect_, which this file never changes from true.
    model_->setToolTips(isEnabledSelect_);
    model_->setFiles(files_->infos());
    const int row = model_->rowOf(detailFile_);
    if (row < 0) {
        // A file removed is described no more, here or under another group.
        if (detailFile_ && detailFile_->deleted()) {
            clearDetailView();
        }
        return;
    }
    const QModelIndex index = model_->index(row);
    // Setting restoringChoice_ makes tableViewSelectionDidChange ignore the signal that select
    // emits, so the preview is not restarted for the same file.
    restoringChoice_ = true;
    QItemSelectionModel* selection = table->selectionModel();
    // NoUpdate moves only the keyboard's current row; select then highlights it, so the arrow keys
    // carry on from this file.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    restoringChoice_ = false;
    if (inView) {
        // The scroll range follows the new rows at once, not at the next
        // layout pass.
        table->doItemsLayout();
        QScrollBar* bar = table->verticalScrollBar();
        // If the file's top was at 40 and the reset puts its row at 120, the bar moves down by 80
        // and the row sits at 40 again. scrollTo then scrolls only if clamping left the row out of
        // sight.
        bar->setValue(bar->value() + table->rowViewportPosition(row) - was.top());
        table->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

void RightLargeFileDataViewController::applySort(SortType type)
{
    sortType_ = type;
    // Each request takes a new generation; a background result is applied only while its
    // generation is still the latest.
    const quint64 generation = ++sortGeneration_;
    // The order shown until the new one is ready.
    snapshot();
    // defaultSort keeps the group's own order, so nothing is computed in the background.
    if (type == SortType::defaultSort) {
        return;
    }
    const DuplicateFilesPtr group = files_;
    // The copy shares its data with the group's list until either side changes; holdsList relies
    // on this to see a change.
    const QList<FileInfoPtr> copied = group->infos();
    ++sortsInFlight_;
    // The main-queue block checks the QPointer before touching members, so a controller destroyed
    // meanwhile is never used.
    QPointer<RightLargeFileDataViewController> self(this);
    DispatchQueue::global().async([self, group, copied, type, generation] {
        QList<FileInfoPtr> ordered = sorted(copied, type);
        DispatchQueue::main().async([self, group, copied, ordered = std::move(ordered), type, generation] {
            if (!self) {
                return;
            }
            // The counter drops for every result that reaches a live controller, even one that is
            // then discarded.
            --self->sortsInFlight_;
            if (generation != self->sortGeneration_ || group != self->files_) {
                return;  // a newer order or another group was asked for since
            }
            if (!holdsList(*group, copied)) {
                // The list changed while it was sorted: sort what it holds now.
                self->applySort(type);
                return;
            }
            // Every holder of the group sees the new order.
            group->setInfos(ordered);
            self->snapshot();
        });
    });
}

// The list is taken by value, reordered in place and returned; defaultSort returns it unchanged.
QList<FileInfoPtr> RightLargeFileDataViewController::sorted(QList<FileInfoPtr> files, SortType type)
{
    switch (type) {
    case SortType::defaultSort: break;
    case SortType::nameUp:
    case SortType::nameDown: {
        // The keys are counted once, not at every comparison.
        std::vector<std::pair<int, FileInfoPtr>> keyed;
        keyed.reserve(size_t(files.size()));
        for (const FileInfoPtr& file : files) {
            keyed.emplace_back(nameLength(file->name()), file);
        }
        const bool up = type == SortType::nameUp;
        // The sort is stable, so equal lengths keep their earlier order: "ab", "c", "de" sorted up
        // give "c", "ab", "de".
        std::stable_sort(keyed.begin(), keyed.end(), [up](const auto& a, const auto& b) {
            return up ? a.first < b.first : a.first > b.first;
        });
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Each file is moved back into the list slot by slot; keyed has exactly files.size()
            // entries.
            files[i] = std::move(keyed[size_t(i)].second);
        }
        break;
    }
    case SortType::sizeUp:
        // Stable in both directions, so files of equal size keep their earlier order.
        std::stable_sort(files.begin(), files.end(),
                         [](const FileInfoPtr& a, const FileInfoPtr& b) { return a->size() < b->size(); });
        break;
    case SortType::sizeDown:
        std::stable_sort(files.begin(), files.end(),
                         [](const FileInfoPtr& a, const FileInfoPtr& b) { return a->size() > b->size(); });
        break;
    }
    return files;
}

int RightLargeFileDataViewController::nameLength(const QString& name)
{
    // Fast path: a name whose code units are all below U+0300 counts one character per code unit,
    // so "report.mov" is 10 and an empty name is 0.
    bool simple = true;
    for (const QChar c : name) {
        // Below the combining marks every code unit is one character.
        if (c.unicode() >= 0x0300) {
            simple = false;
            break;
        }
    }
    if (simple) {
        return int(name.size());
    }
    // Each call moves to the end of the next grapheme cluster and returns -1 past the last one. A
    // name made of "e" followed by U+0301 has size 2 but counts 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Ticks

SelectType RightLargeFileDataViewController::selectTypeOf(const QList<FileInfoPtr>& files)
{
    // An empty list counts 0 ticked out of 0, which equals its size, so it reports typeOn.
    const auto selected = std::count_if(files.cbegin(), files.cend(), [](const FileInfoPtr& f) { return f->selected(); });
    if (selected == files.size()) {
        return SelectType::typeOn;
    }
    return selected == 0 ? SelectType::typeOff : SelectType::typeMix;
}

SelectType RightLargeFileDataViewController::selectType() const
{
    return selectTypeOf(files_->infos());
}

void RightLargeFileDataViewController::reportSelection()
{
    if (checkBoxDelegate_) {
        checkBoxDelegate_->updateSelectedState(selectType());
    }
}

void RightLargeFileDataViewController::mainCheckBoxAction(int row)
{
    // A row with no file (fileAt returned null) is ignored.
    const FileInfoPtr file = model_->fileAt(row);
    if (!file) {
        return;
    }
    const bool on = !file->selected();
    file->setSelected(on);
    // The group's own state is set from this one file's new state, not from a count of all its
    // files.
    files_->setSelectState(on ? ControlState::on : ControlState::off);
    // Only the toggled row is redrawn, and then the screen is told that the count and the
    // check-all state may have changed.
    model_->rowChanged(row);
    if (checkBoxDelegate_) {
        checkBoxDelegate_->updateCountLable(true);
    }
    reportSelection();
}

// ---------------------------------------------------------------------------
// Details

RYTableRowView* RightLargeFileDataViewController::rowViewForRow(RYTableRowViewHost* host, int row)
{
    // QMarginsF takes left, top, right, bottom, so the highlight is inset 6 on the left, 4 on the
    // right and 3 at the top and bottom, with corners of radius 4.
    return ResultRowViews::rowView(host, row, QMarginsF(6, 3, 4, 3), 4, this);
}

void RightLargeFileDataViewController::tableViewSelectionDidChange()
{
    if (restoringChoice_) {
        return;  // the same file, highlighted again after a reload
    }
    // With several rows selected, only the first one is described.
    const QModelIndexList rows = ui_->mainTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const FileInfoPtr file = model_->fileAt(rows.first().row());
    if (!file) {
        return;
    }
    // A picture shows its icon at 202 pixels, and any preview is stopped and hidden; every other
    // file hides the icon and starts a live preview.
    if (file->fileType() == FileType::picture) {
        const QIcon icon = CellLooks::fileIcon(*file);
        ui_->iconImage->setPixmap(icon.pixmap(QSize(202, 202), devicePixelRatioF()));
        ui_->iconImage->show();
        ui_->filePreviewView->closePreview();
        ui_->filePreviewView->hide();
    } else {
        ui_->iconImage->hide();
        ui_->filePreviewView->show();
        ui_->filePreviewView->showPreView(*file);
    }
    setDetailView(file);
}

void RightLargeFileDataViewController::clearDetailView()
{
    // With detailFile_ null, a date read still pending for the old file finds no match and is
    // dropped.
    detailFile_ = nullptr;
    ui_->iconImage->clear();
    ui_->iconImage->hide();
    ui_->filePreviewView->closePreview();
    ui_->filePreviewView->hide();
    ui_->fileName->setText(QString());
    ui_->filePath->setPath(QString());
    ui_->filePath->setToolTip(QString());
    ui_->fileInfo->clear();
    for (QLabel* value : {ui_->creatTimeLable, ui_->updateTimeLabel, ui_->lastOpenTimeLable}) {
        value->clear();
    }
}

void RightLargeFileDataViewController::setDetailView(const FileInfoPtr& currentFile)
{
    if (!currentFile) {
        return;
    }
    // detailFile_ is set before the read starts, because the reply compares against it to see
    // whether it is still wanted.
    detailFile_ = currentFile;
    // The name and the size are the record's own; only the dates need the
    // disk, and they are cleared until they are read, so no other file's
    // dates ever stand under this name.
    ui_->fileName->setText(shownFileName(currentFile->path()));
    // Where it lies, cut at the front so that the folders nearest the file
    // stay in sight, but keeping those where it parts from the files of
    // the same name in the list: two of them must not read as if they lay
    // in one folder. The whole of it in the tool tip.
    const QByteArray path = currentFile->path();
    const QString folder = shownName(FilePath::parentFolder(path));
    const QByteArray name = FilePath::lastComponent(path);
    const QList<FileInfoPtr>& listed = shownFiles();
    // The lookup gives differingFolders another listed file's path only when its last component
    // matches this file's name, and an empty path otherwise.
    auto [keepFrom, keepTo] = CellLooks::differingFolders(path, listed.size(), [&listed, &name](qsizetype at) {
        const FileInfoPtr& other = listed.at(at);
        return other && FilePath::lastComponent(other->path()) == name ? other->path() : QByteArray();
    });
    // keepTo is clamped to the folder text's length before the kept span is handed on.
    ui_->filePath->setPath(folder, keepFrom, std::min(keepTo, folder.size()));
    ui_->filePath->setToolTip(plainToolTip(folder));
    ui_->fileInfo->setTextFormat(Qt::PlainText);
    ui_->fileInfo->setText(currentFile->pathExtension() + QStringLiteral(" - ") +
                           transformedFileSize(currentFile->size(), true, true));
    for (QLabel* value : {ui_->creatTimeLable, ui_->updateTimeLabel, ui_->lastOpenTimeLable}) {
        value->clear();
    }
    // The counter is lowered in the main-queue block whenever the controller is still alive,
    // whether or not the dates are used.
    ++datesInFlight_;
    QPointer<RightLargeFileDataViewController> self(this);
    // The read runs on a global queue with its own copies of the path and the file pointer; labels
    // are touched only on the main queue.
    DispatchQueue::global().async([self, currentFile, path] {
        const LargeFileDates dates = LargeFileDates::read(path);
        DispatchQueue::main().async([self, currentFile, dates] {
            if (!self) {
                return;
            }
            --self->datesInFlight_;
            // A reply for a file no longer shown is dropped, so old dates never land under a new
            // name.
            if (self->detailFile_ != currentFile) {
                return;  // another file is selected by now
            }
            if (dates.error) {
                // On error the line goes to stdout and the three date labels stay empty.
                printError(*dates.error);
                return;
            }
            // A default-constructed QLocale, so the dates follow the program's default locale.
            const QLocale locale;
            self->ui_->creatTimeLable->setText(LargeFileDates::text(dates.created, locale));
            self->ui_->updateTimeLabel->setText(LargeFileDates::text(dates.modified, locale));
            self->ui_->lastOpenTimeLable->setText(LargeFileDates::text(dates.accessed, locale));
        });
    });
}
