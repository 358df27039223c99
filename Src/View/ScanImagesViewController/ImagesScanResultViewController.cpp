/*
 * Drives the result screen of the similar-image search. On the left are "All" and "Selected" tabs,
 * a Select-all box and a list of groups; on the right, the chosen group's images in a grid or a
 * list, with a slider for the grid's size. dupImagesArray_ holds every group, and
 * selectImageArray_ holds copies of the groups with something chosen, for the "Selected" tab.
 * displayImageArray_ is whichever of these the list shows, and selectIndex_ is the shown row. A
 * change to the selection on either tab goes through ScanImagesSelection and is carried to every
 * group with the same source path, found through the allBySource_ index. After it, the model
 * refreshes, the Select-all box is worked out again and the delegate is told.
 */
#include "ImagesScanResultViewController.h"
#include "ScanImagesContent.h"

#include "ui_ImagesScanResultViewController.h"

#include "Foundation/Bundle.h"
#include "ImageGridView.h"
#include "ImageListView.h"
#include "ScanImagesModels.h"
#include "ScanImagesSelection.h"
#include "View/CustomView/SelectViewPair.h"
#include "Foundation/UserDefaults.h"
#include "Main/GACollectionManager.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYSelectView.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTImage.h"
#include "QVLibrary/RYTLinkTextField.h"
#include "QVLibrary/RYTView.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/KPLExtensionView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Accent blue for the active tab, the highlighted counts and the sub-page of the slider, whose
// style sheet spells out the same rgb.
QColor accentBlue()
{
    return color256(65, 111, 244);
}

// A copy of a group for the "Selected" tab: the same name, size, source and
// state, and a list of its own holding the same image records.
ScanImagesGroupItemPtr selectedCopy(const ScanImagesGroupItem& group)
{
    auto copy = std::make_shared<ScanImagesGroupItem>();
    copy->setGroupName(group.groupName());
    copy->setGroupSize(group.groupSize());
    copy->setGroupCount(group.groupCount());
    copy->setSourceImagePath(group.sourceImagePath());
    copy->setDupImageItems(group.dupImageItems());
    copy->setIsSelect(group.isSelect());
    return copy;
}

}  // namespace

ImagesScanResultViewController::ImagesScanResultViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::ImagesScanResultViewController>())
    , listModel_(new ScanImagesGroupListModel(this))
    , cell_(new ScanImagesListCellView(this))
{
    ui_->setupUi(this);
    viewDidLoad();
}

ImagesScanResultViewController::~ImagesScanResultViewController()
{
    // The delegates are cleared first, so neither the cell nor the two child controllers keep a
    // pointer back to this controller while it is destroyed.
    cell_->setDelegate(nullptr);
    if (scanImagesViewCtr_) {
        scanImagesViewCtr_->setDelegate(nullptr);
    }
    if (scanimagesListViewCtr_) {
        scanimagesListViewCtr_->setDelegate(nullptr);
    }
}

// --- Accessors ------------------------------------------------------------------

QListView* ImagesScanResultViewController::listView() const { return ui_->listView; }
RYTCheckBox* ImagesScanResultViewController::autoSelectAll() const { return ui_->autoSelectAll; }
QLabel* ImagesScanResultViewController::autoSelectAllTitle() const { return ui_->autoSelectAllTitle; }
QLabel* ImagesScanResultViewController::selectedTitleLabel() const { return ui_->selectedTitleLabel; }
QSlider* ImagesScanResultViewController::slider() const { return ui_->slider; }
RYTButton* ImagesScanResultViewController::sliderReduceBtn() const { return ui_->sliderReduceBtn; }
RYTButton* ImagesScanResultViewController::sliderAddBtn() const { return ui_->sliderAddBtn; }
RYSelectView* ImagesScanResultViewController::allSelectView() const { return ui_->allSelectView; }
RYSelectView* ImagesScanResultViewController::selectedSelectView() const { return ui_->selectedSelectView; }
RYSelectView* ImagesScanResultViewController::collectionSelectView() const { return ui_->collectionSelectView; }
RYSelectView* ImagesScanResultViewController::listSelectView() const { return ui_->listSelectView; }
RYSelectView* ImagesScanResultViewController::sliderSelectView() const { return ui_->sliderSelectView; }
QWidget* ImagesScanResultViewController::bottonView() const { return ui_->bottonView; }
QLabel* ImagesScanResultViewController::groupCountLabel() const { return ui_->groupCountLabel; }
RYTLinkTextField* ImagesScanResultViewController::imagesCountSizeLabel() const { return ui_->imagesCountSizeLabel; }
QWidget* ImagesScanResultViewController::rightContent() const { return rightShown_; }
QWidget* ImagesScanResultViewController::leftContent() const { return leftShown_; }

ScanImagesCollectionViewController* ImagesScanResultViewController::scanImagesViewCtr()
{
    if (!scanImagesViewCtr_) {
        // Made on first use inside rightContentView. childController fills the member and returns
        // it, and this controller becomes its delegate.
        childController(scanImagesViewCtr_, ui_->rightContentView)->setDelegate(this);
    }
    return scanImagesViewCtr_;
}

ScanImagesListViewController* ImagesScanResultViewController::scanimagesListViewCtr()
{
    if (!scanimagesListViewCtr_) {
        childController(scanimagesListViewCtr_, ui_->rightContentView)->setDelegate(this);
    }
    return scanimagesListViewCtr_;
}

// --- Set-up ---------------------------------------------------------------------

void ImagesScanResultViewController::viewDidLoad()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ImagesScanResultViewController { background: transparent; }"));
    whiteBox(ui_->leftBox);
    whiteBox(ui_->rightBox);
    setLeftContent(ui_->leftDataView);
    setUpView();
    setUpBtn();
    setUpListView();
    setUpSlider();
    // Both right-side controllers are created here, before setUpTabOrder and configDataView need
    // their views.
    scanImagesViewCtr();
    scanimagesListViewCtr();
    setUpTabOrder();
    configDataView();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Leaves a stored 12 as it is and sets any other value of "CloseView" to 9.
    if (defaults.integerForKey(QStringLiteral("CloseView")) != 12) {
        defaults.setInteger(9, QStringLiteral("CloseView"));
    }
}

void ImagesScanResultViewController::setUpView()
{
    // The screen opens with the "All" tab active.
    setTabLook(true);
    ui_->autoSelectAllTitle->setText(localized("Select all"));
    setLabelLook(ui_->autoSelectAllTitle, 13, false, color256(54, 78, 101));
    ui_->allTitleLabel->setText(localized("All"));
    ui_->selectedTitleLabel->setText(localized("Selected"));
    // Mixed is allowed because the box stands for many groups at once, and
    // changeAutoSelectBoxState sets it when only some are chosen.
    ui_->autoSelectAll->setAllowsMixedState(true);
    connect(ui_->autoSelectAll, &QAbstractButton::clicked, this, [this] { autoSelectAllBtnAction(); });

    // The two "No data selected" views. The left one takes the list's place
    // under the tabs and "Select all", which stay.
    leftNoDataSelectView_ = new RYTView(ui_->leftDataView);
    leftNoDataSelectView_->setObjectName(QStringLiteral("leftNoDataSelectView"));
    auto* leftLayout = new QVBoxLayout(leftNoDataSelectView_);
    noDataSelectLeftTipLabel_ = new QLabel(localized("No data selected"), leftNoDataSelectView_);
    noDataSelectLeftTipLabel_->setObjectName(QStringLiteral("noDataSelectLeftTipLabel"));
    noDataSelectLeftTipLabel_->setAlignment(Qt::AlignCenter);
    setLabelLook(noDataSelectLeftTipLabel_, 14, false, color256(54, 78, 101, 0.6));
    leftLayout->addWidget(noDataSelectLeftTipLabel_);
    leftNoDataSelectView_->hide();
    // Inserted right after the list's container with stretch 1, so it takes the same room when
    // setLeftContent hides the container.
    ui_->leftDataLayout->insertWidget(ui_->leftDataLayout->indexOf(ui_->listViewContainerView) + 1,
                                      leftNoDataSelectView_, 1);
    rightNoDataSelectView_ = new QWidget(ui_->rightContentView);
    rightNoDataSelectView_->setObjectName(QStringLiteral("rightNoDataSelectView"));
    auto* rightLayout = new QVBoxLayout(rightNoDataSelectView_);
    noDataSelectTipLabel_ = new QLabel(localized("No data selected"), rightNoDataSelectView_);
    noDataSelectTipLabel_->setObjectName(QStringLiteral("noDataSelectTipLabel"));
    noDataSelectTipLabel_->setAlignment(Qt::AlignCenter);
    setLabelLook(noDataSelectTipLabel_, 14, false, color256(54, 78, 101, 0.6));
    rightLayout->addWidget(noDataSelectTipLabel_);
    // Kept hidden here; setRightContent shows it when showNoDataViews asks for it.
    rightNoDataSelectView_->hide();

    // Only a change to selected acts; the callback for a tab losing its selection does nothing.
    ui_->allSelectView->viewDidSelected = [this](RYSelectView*, bool selected) {
        if (selected) {
            clickAllTab();
        }
    };
    ui_->selectedSelectView->viewDidSelected = [this](RYSelectView*, bool selected) {
        if (selected) {
            clickSelectedTab();
        }
    };
    ui_->allSelectView->setCursor(Qt::PointingHandCursor);
    ui_->selectedSelectView->setCursor(Qt::PointingHandCursor);
    // The tabs are one stop of the keyboard; the ring goes around the tab
    // in the space left about it.
    ui_->allSelectView->setCornerRadius(QSizeF(7, 7));
    ui_->selectedSelectView->setCornerRadius(QSizeF(7, 7));
    // The pair is owned by this controller, so it lives exactly as long as the tabs it links.
    new SelectViewPair(ui_->allSelectView, ui_->selectedSelectView, this);
}

void ImagesScanResultViewController::setTabLook(bool allActive)
{
    RYSelectView* active = allActive ? ui_->allSelectView : ui_->selectedSelectView;
    RYSelectView* other = allActive ? ui_->selectedSelectView : ui_->allSelectView;
    RYTView* activeBG = allActive ? ui_->allSelectBGView : ui_->selectedBGView;
    RYTView* otherBG = allActive ? ui_->selectedBGView : ui_->allSelectBGView;
    QLabel* activeTitle = allActive ? ui_->allTitleLabel : ui_->selectedTitleLabel;
    QLabel* otherTitle = allActive ? ui_->selectedTitleLabel : ui_->allTitleLabel;
    // The active tab cannot be chosen again; only the other one can, and choosing it is what fires
    // its viewDidSelected.
    active->setCanSelected(false);
    active->setSelected(true);
    other->setCanSelected(true);
    other->setSelected(false);
    // The active tab is filled with the accent, its title white on it.
    activeBG->setBackgroundColor(accentBlue());
    activeBG->setCornerRadius(QSizeF(4, 4));
    otherBG->setBackgroundColor(color256(237, 239, 245));
    otherBG->setCornerRadius(QSizeF(4, 4));
    setLabelLook(activeTitle, 13, true, Qt::white);
    setLabelLook(otherTitle, 13, false, color256(54, 78, 101));
}

void ImagesScanResultViewController::setUpBtn()
{
    const auto icon = [](QLabel* label, const QString& name) {
        const QIcon image = RYTImage::named(name);
        // Drawn at 20 × 20 at the label's own pixel ratio; clickCollectionMode and clickListMode
        // swap these pixmaps later.
        label->setPixmap(image.pixmap(QSize(20, 20), label->devicePixelRatioF()));
    };
    icon(ui_->collectionSelectViewImages, QStringLiteral("collection_hover"));
    icon(ui_->listSelectViewImage, QStringLiteral("list_default"));
    // The grid button starts chosen and cannot be chosen again until the list mode is picked.
    ui_->collectionSelectView->setCanSelected(false);
    ui_->collectionSelectView->setSelected(true);
    ui_->collectionSelectView->viewDidSelected = [this](RYSelectView*, bool selected) {
        if (selected) {
            clickCollectionMode();
        }
    };
    ui_->listSelectView->viewDidSelected = [this](RYSelectView*, bool selected) {
        if (selected) {
            clickListMode();
        }
    };
    ui_->collectionSelectView->setToolTip(localized("Grid"));
    ui_->listSelectView->setToolTip(localized("List"));
    ui_->collectionSelectView->setCursor(Qt::PointingHandCursor);
    ui_->listSelectView->setCursor(Qt::PointingHandCursor);
    // Two buttons side by side, a stop of the keyboard each; the arrows
    // move between them as well.
    ui_->collectionSelectView->setCornerRadius(QSizeF(4, 4));
    ui_->listSelectView->setCornerRadius(QSizeF(4, 4));
    new SelectViewPair(ui_->collectionSelectView, ui_->listSelectView, this, SelectViewPair::Stops::each);
}

void ImagesScanResultViewController::setUpListView()
{
    QListView* list = ui_->listView;
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->setSpacing(0);
    // The view keeps no selection of its own. The chosen row is selectIndex_, which cell_ draws
    // after setSelectIndex.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->viewport()->setAutoFillBackground(true);
    ScanScreenLook::keepColor(list->viewport(), QPalette::Base, Qt::white);
    ScanScreenLook::keepScrollBarsLight(list);
    list->setItemDelegate(cell_);
    // The cell is the list's delegate for drawing and also calls back into this controller, which
    // is why the destructor clears its delegate.
    list->setModel(listModel_);
    cell_->setDelegate(this);
    // Only the left button chooses a group; the view's own signal comes for
    // any button, so the press's button is noted first.
    list->viewport()->installEventFilter(this);
    // Tab reaches it (a click leaves the keyboard where it was); the
    // arrows choose the group, Space clicks its box.
    list->setFocusPolicy(Qt::TabFocus);
    list->installEventFilter(this);
    connect(list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        // The viewport's filter runs before the viewport handles the press that emits pressed, so
        // pressButton_ already holds this press's button.
        if (pressButton_ == Qt::LeftButton) {
            didClickItemAt(index.row());
        }
    });
}

bool ImagesScanResultViewController::listKey(QKeyEvent* event)
{
    // Any modifier other than the keypad one lets the key pass unhandled, so shortcuts such as
    // Ctrl with a letter still reach the window.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    const int count = int(displayImageArray_.size());
    if (event->key() == Qt::Key_Space) {
        // Auto-repeat is ignored, so holding Space clicks the box once; Space is consumed whether
        // or not a row is valid.
        if (!event->isAutoRepeat() && selectIndex_ >= 0 && selectIndex_ < count) {
            cell_->clickBox(listModel_->index(selectIndex_));
        }
        return true;
    }
    // Rows per page for paging keys: the viewport's height divided by the row height, at least 1.
    // For example, a 430-pixel viewport with 60-pixel rows gives 7.
    const int page = std::max(1, ui_->listView->viewport()->height() / ScanImagesListCellView::rowHeight);
    const std::optional<int> row = rowForListKey(event, selectIndex_, count, page);
    // A key rowForListKey does not handle returns nothing and passes on. A negative row is still
    // consumed, but moves nothing.
    if (!row) {
        return false;
    }
    if (*row >= 0) {
        didClickItemAt(*row);
        // Scrolls to selectIndex_, which didClickItemAt has just set to the new row.
        ui_->listView->scrollTo(listModel_->index(selectIndex_));
    }
    return true;
}

bool ImagesScanResultViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->listView) {
        if (event->type() == QEvent::KeyPress) {
            return listKey(static_cast<QKeyEvent*>(event));
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The rows are repainted when focus comes or goes, so whatever the cell draws for
            // focus follows it.
            ui_->listView->viewport()->update();
        }
    }
    if (watched == ui_->listView->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A double click's second press comes as MouseButtonDblClick and not as a press, so it is
        // recorded too; otherwise pressed would see the previous button.
        pressButton_ = static_cast<QMouseEvent*>(event)->button();
    }
    // Only the list's key presses are consumed here; everything else goes on to the base filter.
    return ViewController::eventFilter(watched, event);
}

void ImagesScanResultViewController::setUpSlider()
{
    ui_->sliderAddBtn->setTitle(QString());
    ui_->sliderReduceBtn->setTitle(QString());
    const QIcon add = RYTImage::named(QStringLiteral("sliderAdd"));
    const QIcon reduce = RYTImage::named(QStringLiteral("sliderReduce"));
    ui_->sliderAddBtn->setButtonStateImage(add, add, add);
    ui_->sliderReduceBtn->setButtonStateImage(reduce, reduce, reduce);
    ui_->sliderAddBtn->setBorderWidth(0);
    ui_->sliderReduceBtn->setBorderWidth(0);
    QSlider* slider = ui_->slider;
    // Seven sizes from 0 to 6, starting at 3 in the middle; the page step of 1 makes each page
    // move one size.
    slider->setRange(0, 6);
    slider->setValue(3);
    slider->setPageStep(1);
    // The groove keeps 4 clear at either end for the focus ring.
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; margin: 0 4px; background: rgb(221,225,230); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { margin-left: 4px; background: rgb(65,111,244); border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;"
        " background: white; border: 1px solid rgb(65,111,244); }"));
    // Drags and keys report through valueChanged. The buttons block that signal and resize by
    // themselves, so each click resizes once.
    connect(slider, &QSlider::valueChanged, this, [this] { sliderValueChange(); });
    connect(ui_->sliderReduceBtn, &QAbstractButton::clicked, this, [this] { sliderReduceBtnAction(); });
    connect(ui_->sliderAddBtn, &QAbstractButton::clicked, this, [this] { sliderAddBtnAction(); });
}

void ImagesScanResultViewController::setUpTabOrder()
{
    // The reading order: the tabs, "Select all" and the groups on the left;
    // the size controls, the switch and the images on the right.
    const QList<QWidget*> order = {ui_->allSelectView, ui_->selectedSelectView, ui_->autoSelectAll, ui_->listView,
                                   ui_->sliderReduceBtn, ui_->slider, ui_->sliderAddBtn, ui_->collectionSelectView,
                                   ui_->listSelectView, scanImagesViewCtr()->collectionView(),
                                   scanimagesListViewCtr()->listView()};
    // Links each widget to the next, giving Tab the order listed above and Shift+Tab the reverse.
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}

// --- Showing --------------------------------------------------------------------

void ImagesScanResultViewController::setRightContent(QWidget* view)
{
    // showContentIn is given all three right-side candidates and the one to show. Any of the
    // controllers not yet made are passed as null.
    showContentIn(ui_->rightContentLayout,
                  {scanImagesViewCtr_.data(), scanimagesListViewCtr_.data(), rightNoDataSelectView_}, view);
    rightShown_ = view;
}

void ImagesScanResultViewController::setLeftContent(QWidget* view)
{
    // The tabs and "Select all" always show; below them the group list or,
    // on a "Selected" tab without groups, its empty state.
    const bool empty = view && view == leftNoDataSelectView_;
    ui_->listViewContainerView->setVisible(!empty);
    if (leftNoDataSelectView_) {
        leftNoDataSelectView_->setVisible(empty);
    }
    // Nothing to select all of there.
    ui_->autoSelectAll->setEnabled(!empty);
    leftShown_ = view;
}

void ImagesScanResultViewController::reloadRight(const ScanImagesGroupItemPtr& group)
{
    // Reloads only the controller of the current mode; the other one keeps its previous group
    // until its mode is chosen.
    if (isClickCollectionView_) {
        scanImagesViewCtr()->reloadCollctionView(group);
    } else {
        scanimagesListViewCtr()->reloadListView(group);
    }
}

void ImagesScanResultViewController::showNoDataViews()
{
    setLeftContent(leftNoDataSelectView_);
    setRightContent(rightNoDataSelectView_);
}

void ImagesScanResultViewController::configDataView()
{
    // On "All", selectIndex_ indexes every group; otherwise it indexes the shown list. A row out
    // of range gives a null group to the reload.
    const ScanImagesGroupList& list = isAllView_ ? dupImagesArray_ : displayImageArray_;
    const ScanImagesGroupItemPtr group = selectIndex_ >= 0 && selectIndex_ < list.size() ? list.at(selectIndex_) : nullptr;
    if (isClickCollectionView_) {
        setRightContent(scanImagesViewCtr());
        ui_->sliderSelectView->show();
        scanImagesViewCtr()->reloadCollctionView(group);
    } else {
        setRightContent(scanimagesListViewCtr());
        ui_->sliderSelectView->hide();
        scanimagesListViewCtr()->reloadListView(group);
    }
}

void ImagesScanResultViewController::rebuildIndex()
{
    allBySource_.clear();
    for (int i = 0; i < dupImagesArray_.size(); ++i) {
        if (dupImagesArray_.at(i)) {
            // Several groups may share a source image, so each path maps to the list of their
            // positions. Null groups are left out.
            allBySource_[dupImagesArray_.at(i)->sourceImagePath()].append(i);
        }
    }
}

QList<ScanImagesGroupItemPtr> ImagesScanResultViewController::matching(const ScanImagesGroupList& list,
                                                                       const QString& source) const
{
    QList<ScanImagesGroupItemPtr> found;
    // Compared by address: only the member dupImagesArray_ itself uses the index, and any other
    // list, even an equal one, is scanned in full.
    if (&list == &dupImagesArray_) {
        for (int i : allBySource_.value(source)) {
            // Each indexed position is checked for bounds and source before use, so a stale entry
            // is skipped instead of returning a wrong group.
            if (i < dupImagesArray_.size() && dupImagesArray_.at(i)->sourceImagePath() == source) {
                found.append(dupImagesArray_.at(i));
            }
        }
        return found;
    }
    for (const ScanImagesGroupItemPtr& group : list) {
        if (group && group->sourceImagePath() == source) {
            found.append(group);
        }
    }
    return found;
}

void ImagesScanResultViewController::reloadListViewData(const ScanImagesGroupList& dupImages, bool isAllView)
{
    Q_UNUSED(isAllView);
    // A new result always starts at the first row and shows the full list, whatever isAllView is;
    // the tab flag itself is not changed here.
    selectIndex_ = 0;
    dupImagesArray_ = dupImages;
    displayImageArray_ = dupImages;
    // Whatever the engine handed over, the groups' values follow their images.
    ScanImagesSelection::recount(dupImagesArray_);
    // The index must be rebuilt before anything calls matching on the new groups.
    rebuildIndex();
    countGroup();
    cell_->setSelectIndex(selectIndex_);
    listModel_->setGroups(displayImageArray_);
    configDataView();
    changeAutoSelectBoxState();
}

void ImagesScanResultViewController::countGroup()
{
    groupCount_ = 0;
    dupImagesCount_ = 0;
    dupimagesSize_ = 0;
    // Totals are always taken over every group, so the header describes the whole result even
    // while the "Selected" tab shows fewer.
    groupCount_ = int(dupImagesArray_.size());
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        dupImagesCount_ += int(group->dupImageItems().size());
        dupimagesSize_ += group->groupSize();
    }
    QFont font = ui_->groupCountLabel->font();
    font.setPixelSize(12);
    // The localized "%li" is replaced with the count, and that number is drawn in the accent. For
    // example, 5 groups gives "5 Groups" with "5" in blue.
    const QString groups = localized("%li Groups").replace(QStringLiteral("%li"), QString::number(groupCount_));
    ui_->groupCountLabel->setTextFormat(Qt::RichText);
    ui_->groupCountLabel->setText(
        highLightText(groups, font, QColor(0, 0, 0), QString::number(groupCount_), font, accentBlue()).toHtml());
    // A negative total is raised to 0 before becoming unsigned, so it cannot wrap into a huge
    // size.
    const QString size = transformedFileSize(uint64_t(std::max<qint64>(0, dupimagesSize_)), true, true);
    // "%li" is rewritten to "%@" so fillPlaceholders can fill both slots: first the image count,
    // then the size.
    const QString line = fillPlaceholders(localized("%li images/ %@ ").replace(QStringLiteral("%li"), QStringLiteral("%@")),
                                          {QString::number(dupImagesCount_), size});
    RYTLinkTextField* field = ui_->imagesCountSizeLabel;
    field->setTextColor(QColor(0, 0, 0));
    field->drawLinkTextFiledAttributed(line, QString::number(dupImagesCount_), accentBlue(), Qt::transparent, font, [] {});
    // The second call names as its highlighted part the size formatted with both flags false,
    // while the line holds it formatted with both true; both calls have empty handlers.
    field->drawLinkTextFiledAttributed(line, transformedFileSize(uint64_t(std::max<qint64>(0, dupimagesSize_)), false, false),
                                       accentBlue(), Qt::transparent, font, [] {});
}

// --- The "Selected" copies ---------------------------------------------------------

void ImagesScanResultViewController::setUpSelectedGroupItem()
{
    // Copies are built only when there are none; clickAllTab clears them, so the next visit builds
    // them again from the current choices, in the order of dupImagesArray_.
    if (selectImageArray_.isEmpty()) {
        for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
            const int state = ScanImagesSelection::recount(*group);
            // A state of 0 leaves the group out. A state of 1 keeps its image order. Any other
            // state sorts its images.
            if (state == 0) {
                continue;
            }
            ScanImagesGroupItemPtr copy = selectedCopy(*group);
            if (state != 1) {
                // Selected images first, each part by ascending size.
                auto& items = copy->dupImageItems();
                // stable_sort keeps images of equal size and equal choice in their original order.
                std::stable_sort(items.begin(), items.end(), [](const ScanImagesItemPtr& a, const ScanImagesItemPtr& b) {
                    if (a->isSelect() != b->isSelect()) {
                        return a->isSelect();
                    }
                    return a->imageSize() < b->imageSize();
                });
            }
            selectImageArray_.append(copy);
        }
        for (int i = 0; i < selectImageArray_.size(); ++i) {
            // Copies are numbered "Group 1", "Group 2" and so on in list order, whatever the
            // originals were called.
            selectImageArray_[i]->setGroupName(fillPlaceholders(localized("Group %@"), {QString::number(i + 1)}));
        }
        return;
    }
    // Existing copies stay listed even if nothing in them is chosen any more. Each copy's state is
    // refreshed from the first original with its source, or from the copy itself when none
    // matches.
    for (const ScanImagesGroupItemPtr& copy : selectImageArray_) {
        const QList<ScanImagesGroupItemPtr> groups = matching(dupImagesArray_, copy->sourceImagePath());
        if (!groups.isEmpty()) {
            copy->setIsSelect(ScanImagesSelection::recount(*groups.first()));
        } else {
            ScanImagesSelection::recount(*copy);
        }
    }
}

// --- Selection --------------------------------------------------------------------

void ImagesScanResultViewController::selectIndex(int index, int checkBoxState)
{
    if (index < 0) {
        return;
    }
    // Any state but on, mixed included, clears the group.
    const bool selected = checkBoxState == RYTCheckBox::stateOn;
    ScanImagesGroupItemPtr shown;
    if (isAllView_) {
        if (index >= dupImagesArray_.size()) {
            return;
        }
        shown = dupImagesArray_.at(index);
        ScanImagesSelection::setAll(*shown, selected);
    } else {
        if (index >= selectImageArray_.size()) {
            return;
        }
        shown = selectImageArray_.at(index);
        ScanImagesSelection::setAll(*shown, selected);
        // On the "Selected" tab, the copy and every original that shares its source are given the
        // same state.
        for (const ScanImagesGroupItemPtr& group : matching(dupImagesArray_, shown->sourceImagePath())) {
            ScanImagesSelection::setAll(*group, selected);
        }
    }
    // The right side reloads only when the changed row is the one on show.
    if (index == selectIndex_) {
        reloadRight(shown);
    }
    listModel_->refresh();
    changeAutoSelectBoxState();
}

void ImagesScanResultViewController::groupChanged(const ScanImagesGroupItemPtr& x)
{
    if (!x) {
        return;
    }
    // For the group that changed, only its value is recounted. Any other group with that source
    // takes its size and images, then recounts.
    const auto take = [&x](const ScanImagesGroupItemPtr& group) {
        if (group == x) {
            ScanImagesSelection::recount(*group);
            return;
        }
        group->setGroupSize(x->groupSize());
        group->setDupImageItems(x->dupImageItems());
        // The value follows the images, whatever order they come in.
        ScanImagesSelection::recount(*group);
    };
    // Copies are brought in line only on the "Selected" tab.
    if (!isAllView_) {
        for (const ScanImagesGroupItemPtr& copy : matching(selectImageArray_, x->sourceImagePath())) {
            take(copy);
        }
    }
    for (const ScanImagesGroupItemPtr& group : matching(dupImagesArray_, x->sourceImagePath())) {
        take(group);
    }
    listModel_->refresh();
    changeAutoSelectBoxState();
}

void ImagesScanResultViewController::exchangeGroupSelectState(const ScanImagesGroupItemPtr& groupItem)
{
    groupChanged(groupItem);
}

void ImagesScanResultViewController::changeGroupItemSelectState(const ScanImagesGroupItemPtr& groupItem)
{
    groupChanged(groupItem);
}

void ImagesScanResultViewController::autoSelectAllBtnAction()
{
    RYTCheckBox* box = ui_->autoSelectAll;
    // A click that leaves the box mixed is turned into on, so the click always ends with
    // everything chosen or everything cleared.
    if (box->state() == RYTCheckBox::stateMixed) {
        box->setState(RYTCheckBox::stateOn);
    }
    const bool on = box->state() == RYTCheckBox::stateOn;
    if (isAllView_) {
        for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
            ScanImagesSelection::setAll(*group, on);
        }
    } else {
        // Only the groups listed here; the others keep their state.
        for (const ScanImagesGroupItemPtr& copy : selectImageArray_) {
            ScanImagesSelection::setAll(*copy, on);
            for (const ScanImagesGroupItemPtr& group : matching(dupImagesArray_, copy->sourceImagePath())) {
                ScanImagesSelection::setAll(*group, on);
            }
        }
    }
    listModel_->refresh();
    // The shown group is taken from displayImageArray_, so on "Selected" it is the copy that is
    // reloaded.
    if (selectIndex_ >= 0 && selectIndex_ < displayImageArray_.size()) {
        reloadRight(displayImageArray_.at(selectIndex_));
    }
    if (delegate_) {
        // The delegate always gets every group, whichever tab is active.
        delegate_->changeSelectLabel(dupImagesArray_);
    }
}

void ImagesScanResultViewController::changeAutoSelectBoxState()
{
    // A count of -1 marks a group with a state of -1. Counting stops there, and the box becomes
    // mixed, since -1 is neither 0 nor a list's size.
    autoSelectCount_ = 0;
    RYTCheckBox* box = ui_->autoSelectAll;
    if (isAllView_) {
        for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
            const int state = ScanImagesSelection::recount(*group);
            if (state == 1) {
                ++autoSelectCount_;
            } else if (state == -1) {
                autoSelectCount_ = -1;
                break;
            }
        }
        // Example with three groups: states 1, 1, 1 count 3 and the box is on; 1, 0, 1 count 2 and
        // it is mixed; 0, 0, 0 count 0 and it is off.
        if (autoSelectCount_ == dupImagesArray_.size()) {
            box->setState(RYTCheckBox::stateOn);
        } else if (autoSelectCount_ != 0) {
            box->setState(RYTCheckBox::stateMixed);
        } else {
            box->setState(RYTCheckBox::stateOff);
        }
    } else {
        // On "Selected", the copies are built or refreshed first, so the count reflects the
        // current choices.
        setUpSelectedGroupItem();
        for (const ScanImagesGroupItemPtr& copy : selectImageArray_) {
            const int state = ScanImagesSelection::recount(*copy);
            if (state == 1) {
                ++autoSelectCount_;
            } else if (state == -1) {
                autoSelectCount_ = -1;
                break;
            }
        }
        // Zero is tested first here, so an empty list of copies leaves the box off.
        if (autoSelectCount_ == 0) {
            box->setState(RYTCheckBox::stateOff);
        } else if (autoSelectCount_ == selectImageArray_.size()) {
            box->setState(RYTCheckBox::stateOn);
        } else {
            box->setState(RYTCheckBox::stateMixed);
        }
    }
    if (delegate_) {
        delegate_->changeSelectLabel(dupImagesArray_);
    }
}

// --- Tabs and modes ----------------------------------------------------------------

void ImagesScanResultViewController::clickAllTab()
{
    GACollectionManager::default_().setIsClickAllView(false);
    ui_->sliderSelectView->show();
    isAllView_ = true;
    setLeftContent(ui_->leftDataView);
    selectIndex_ = 0;
    // Switching to "All" always returns to the first row of the full list.
    displayImageArray_ = dupImagesArray_;
    countGroup();
    cell_->setSelectIndex(selectIndex_);
    listModel_->setGroups(displayImageArray_);
    configDataView();
    setTabLook(true);
    ui_->bottonView->show();
    changeAutoSelectBoxState();
    // The copies are dropped only after the "All" tab is set up, so the next visit to "Selected"
    // builds them again.
    selectImageArray_.clear();
}

void ImagesScanResultViewController::clickSelectedTab()
{
    GACollectionManager& ga = GACollectionManager::default_();
    ga.setIsClickAllView(false);
    // Counts each visit to the "Selected" tab.
    ga.setClickSelectViewCount(ga.clickSelectViewCount() + 1);
    isAllView_ = false;
    setUpSelectedGroupItem();
    // With copies, they replace the list and bottonView is hidden. Without any, both sides show
    // the empty views and the slider is hidden.
    if (!selectImageArray_.isEmpty()) {
        ui_->sliderSelectView->show();
        setLeftContent(ui_->leftDataView);
        selectIndex_ = 0;
        ui_->bottonView->hide();
        displayImageArray_ = selectImageArray_;
        countGroup();
        cell_->setSelectIndex(selectIndex_);
        listModel_->setGroups(displayImageArray_);
        configDataView();
    } else {
        ui_->sliderSelectView->hide();
        showNoDataViews();
    }
    setTabLook(false);
    changeAutoSelectBoxState();
}

void ImagesScanResultViewController::clickCollectionMode()
{
    GACollectionManager::default_().setIsCollectionView(true);
    ui_->collectionSelectView->setCanSelected(false);
    ui_->listSelectView->setCanSelected(true);
    ui_->collectionSelectView->setSelected(true);
    ui_->listSelectView->setSelected(false);
    ui_->collectionSelectViewImages->setPixmap(
        RYTImage::named(QStringLiteral("collection_hover")).pixmap(QSize(20, 20), devicePixelRatioF()));
    ui_->listSelectViewImage->setPixmap(RYTImage::named(QStringLiteral("list_default")).pixmap(QSize(20, 20), devicePixelRatioF()));
    // The mode flag is recorded even when the empty views stay below, so a later reload uses the
    // grid.
    isClickCollectionView_ = true;
    ui_->sliderSelectView->show();
    // On an empty "Selected" tab the empty views stay and nothing is reloaded.
    if (!isAllView_ && selectImageArray_.isEmpty()) {
        showNoDataViews();
        return;
    }
    const ScanImagesGroupItemPtr group =
        selectIndex_ >= 0 && selectIndex_ < displayImageArray_.size() ? displayImageArray_.at(selectIndex_) : nullptr;
    // Reloaded before it is shown, so it never shows the previous group's images.
    scanImagesViewCtr()->reloadCollctionView(group);
    setRightContent(scanImagesViewCtr());
}

void ImagesScanResultViewController::clickListMode()
{
    GACollectionManager::default_().setIsCollectionView(false);
    ui_->listSelectView->setCanSelected(false);
    ui_->collectionSelectView->setCanSelected(true);
    ui_->listSelectView->setSelected(true);
    ui_->collectionSelectView->setSelected(false);
    ui_->collectionSelectViewImages->setPixmap(
        RYTImage::named(QStringLiteral("collection_default")).pixmap(QSize(20, 20), devicePixelRatioF()));
    ui_->listSelectViewImage->setPixmap(RYTImage::named(QStringLiteral("list_hover")).pixmap(QSize(20, 20), devicePixelRatioF()));
    isClickCollectionView_ = false;
    // The slider sizes only the grid, so it is hidden in list mode.
    ui_->sliderSelectView->hide();
    const ScanImagesGroupItemPtr group =
        selectIndex_ >= 0 && selectIndex_ < displayImageArray_.size() ? displayImageArray_.at(selectIndex_) : nullptr;
    // The list controller is given the group even when the empty views stay, so it already holds
    // it when the list is shown later.
    scanimagesListViewCtr()->setDupImageGroup(group);
    if (!isAllView_ && selectImageArray_.isEmpty()) {
        showNoDataViews();
        return;
    }
    setRightContent(scanimagesListViewCtr());
    scanimagesListViewCtr()->reloadListView(group);
}

void ImagesScanResultViewController::sliderValueChange()
{
    // Called for drags and keys on the slider; the two buttons block this path and resize by
    // themselves.
    scanImagesViewCtr()->changeCollctionItemSize(ui_->slider->value());
}

void ImagesScanResultViewController::sliderReduceBtnAction()
{
    QSlider* slider = ui_->slider;
    const QSignalBlocker blocker(slider);
    // The signal is blocked so the size changes once, here, not again through valueChanged. At 0
    // the value stays and the same size is applied again.
    slider->setValue(std::max(0, slider->value() - 1));
    scanImagesViewCtr()->changeCollctionItemSize(slider->value());
}

void ImagesScanResultViewController::sliderAddBtnAction()
{
    QSlider* slider = ui_->slider;
    const QSignalBlocker blocker(slider);
    // Capped at 6, the slider's top; a click at the top applies the same size again.
    slider->setValue(std::min(6, slider->value() + 1));
    scanImagesViewCtr()->changeCollctionItemSize(slider->value());
}

void ImagesScanResultViewController::didClickItemAt(int row)
{
    // Clicking the row already shown does nothing. A row past the list's end still becomes
    // selectIndex_, but the right side is not reloaded.
    if (row < 0 || row == selectIndex_) {
        return;
    }
    selectIndex_ = row;
    TSLOG(QStringLiteral("select index is "), QString::number(row));
    TSLOG(QStringLiteral("display image array count is "), QString::number(displayImageArray_.size()));
    if (row < displayImageArray_.size()) {
        reloadRight(displayImageArray_.at(row));
    }
    cell_->setSelectIndex(selectIndex_);
    // Repaints the rows so the mark moves from the old row to the new one.
    ui_->listView->viewport()->update();
}
