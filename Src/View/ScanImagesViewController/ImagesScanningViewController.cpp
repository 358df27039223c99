/*
 * Drives the duplicate-image scanning screen: a left box with elapsed time, the path being
 * scanned, a progress ring and running totals, and a right box that shows a placeholder animation
 * until a group list arrives, then a live grid of duplicate groups. The scan's caller feeds it
 * through setProgress, reloadCollctionView and setUpLeftScanningView. Totals in the left box are
 * summed from the groups last given to reloadCollctionView, so they change only after that call.
 * Grid thumbnails are requested from the shared loader after each paint, under this controller as
 * owner, and single clicks on grid images open the file through a filter on the grid's viewport.
 */
#include "ImagesScanningViewController.h"
#include "ScanImagesContent.h"

#include "ui_ImagesScanningViewController.h"

#include "ImageGridView.h"
#include "DupImageView.h"
#include "ImageThumbnailLoader.h"
#include "ImagesScanningCollectionItem.h"
#include "ScanImagesCellPainting.h"
#include "ScanImagesModels.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTDarkMode.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/ScanScreenLook.h"

#include "View/DataDispaly/NotDataRightScanning/NotDataRightScanningViewController.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>

namespace {

// A number in the digits' font, the rest small and faint.
QString countText(const QString& text, const QString& number)
{
    // Colors and fonts are read under light appearance, so the text keeps the look of the white
    // boxes it sits on.
    RYTDarkMode::LightAppearanceScope light;
    return highLightText(text, systemFont(12), ScanImagesCellPainting::lightColor(QStringLiteral("TitleLabelColor"), 0.4),
                         number, shuziFont(14), ScanImagesCellPainting::lightColor(QStringLiteral("TitleLabelColor")))
        .toHtml();
}

// Opens the image under a single click of the live grid; a double click
// opens nothing. Each image counts its own presses (a double click's second
// one too), which tell one from two after the interval: a press on another
// image starts that image's count and leaves this one's alone.
class ScanningGridClicks : public QObject {
public:
    ScanningGridClicks(ImageGridView* grid, QObject* parent)
        : QObject(parent)
        , grid_(grid)
    {
        // Filtering the viewport catches the presses that land on the grid's scrolled content.
        grid->viewport()->installEventFilter(this);
    }

    // Number of images whose presses are still undecided.
    int pendingImages() const { return int(clickers_.size()); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only presses are handled; releases, moves and every other event pass through untouched.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            // A press of another button, or on a spot with no image, is swallowed, so the grid
            // itself never reacts to presses.
            return true;
        }
        const ScanImagesItemPtr item = ImageItemSource::imageOf(grid_->indexAt(mouse->position().toPoint()));
        if (!item) {
            return true;
        }
        // The first press on an image makes its clicker; later presses before the decision reuse
        // it, so one clicker counts them all.
        DupImageView* clicker = clickers_.value(item.get());
        if (!clicker) {
            clicker = new DupImageView(this);
            const ScanImagesItem* key = item.get();
            // The item is held weakly and keyed by its raw address, so the clicker doesn't keep
            // the image alive; if the image is gone when a single click is decided, nothing opens.
            const std::weak_ptr<ScanImagesItem> weak = item;
            const QPointer<ScanningGridClicks> self(this);
            const auto done = [self, key, clicker] {
                // Removes the entry only while the filter still exists and the entry still maps to
                // this clicker, then schedules the clicker's deletion in every case.
                if (self && self->clickers_.value(key) == clicker) {
                    self->clickers_.remove(key);
                }
                clicker->deleteLater();
            };
            clicker->mouseDownBlock = [weak, done] {
                if (const ScanImagesItemPtr clicked = weak.lock()) {
                    // Prefers the raw path; when it is empty, it falls back to the image path
                    // encoded as a file name.
                    openFileAtPath(clicked->rawPath().isEmpty() ? QFile::encodeName(clicked->imagePath()) : clicked->rawPath());
                }
                done();
            };
            // A double click opens nothing and only clears the entry.
            clicker->mouseDoubleDownBlock = done;
            clickers_.insert(key, clicker);
        }
        clicker->mouseDown();
        return true;
    }

private:
    ImageGridView* grid_;
    // Keyed by the image; an entry lives until its presses are decided.
    QHash<const ScanImagesItem*, DupImageView*> clickers_;
};

}  // namespace

ImagesScanningViewController::ImagesScanningViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::ImagesScanningViewController>())
    , model_(new ScanImagesSectionModel(this))
    , item_(new ImagesScanningCollectionItem(this))
{
    ui_->setupUi(this);
    whiteBox(ui_->leftBox);
    whiteBox(ui_->rightBox);
    whiteBox(ui_->bottomBox);
    RYTDarkMode::LightAppearanceScope light;
    const QColor title = ScanImagesCellPainting::lightColor(QStringLiteral("TitleLabelColor"));
    setLabelLook(ui_->scanningTitle, 20, true, title);
    setLabelLook(ui_->estunnatedTimeLabel, 13, false, ScanImagesCellPainting::lightColor(QStringLiteral("LabelColor")));
    setLabelLook(ui_->timeLabel, 13, false, title);
    ui_->timeLabel->setFont(shuziFont(14));
    setLabelLook(ui_->scanningPathLabel, 12, false, ScanImagesCellPainting::lightColor(QStringLiteral("LabelColor")));
    // A path is shown as it is, whatever it holds that looks like markup.
    ui_->scanningPathLabel->setTextFormat(Qt::PlainText);
    setLabelLook(ui_->scanFoundLabel, 13, true, title);
    ui_->scanningItemLabel->setTextFormat(Qt::RichText);
    ui_->scanningItemSizeLabel->setTextFormat(Qt::RichText);
    // The ring lies on the left part's fixed white surface.
    ui_->circularProgress->setOnLightSurface(true);
    ui_->circularProgress->setProgress(0);

    // The clock: 0.1 s ticks, counted, not read off a wall clock.
    myTimer_.setInterval(100);
    // The precise timer type keeps the 100 ms ticks close to their interval, since each one adds
    // exactly 0.1 s.
    myTimer_.setTimerType(Qt::PreciseTimer);
    connect(&myTimer_, &QTimer::timeout, this, &ImagesScanningViewController::timeListener);
    myTimer_.start();
    // Called once by hand, so the counter starts at 0.1 s and the label has text before the first
    // tick arrives.
    timeListener();

    ui_->scanningPathLabel->clear();
    // The grid stays hidden and the placeholder fills the right box until reloadCollctionView
    // switches to the grid.
    ui_->collectionViewContainer->hide();
    animation_ = ViewController::initUseNibName<NotDataRightScanningViewController>();
    animation_->setParent(ui_->rightBox);
    setRightContent(animation_);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(8, QStringLiteral("CloseView"));
    // The "ScanImages" counter.
    qint64 count = 1;
    bool report = true;
    // When boolForKey is false, the count starts at 1. Otherwise the stored number is read: 4
    // gives 5, which is written back and logged as "5_Image". A value that doesn't read as an
    // integer leaves both the key and the log alone.
    if (defaults.boolForKey(QStringLiteral("ScanImages"))) {
        const std::optional<qint64> stored = defaults.value<qint64>(QStringLiteral("ScanImages"));
        report = stored.has_value();
        count = stored.value_or(0) + 1;
    }
    if (report) {
        defaults.setInteger(count, QStringLiteral("ScanImages"));
        asyncGALog(QStringLiteral("Process"), QStringLiteral("Scan"), QString::number(count) + QStringLiteral("_Image"));
    }
    ui_->estunnatedTimeLabel->setText(localized("Elapsed time") + QStringLiteral(":"));
    ui_->scanningTitle->setText(localized("Scanning"));
    ui_->scanFoundLabel->setText(localized("Duplicates Found"));
    setUpCollectionView();
    // Parented to this controller, which owns and ends it; no pointer to it is kept.
    new ScanningGridClicks(ui_->collectionView, this);
}

ImagesScanningViewController::~ImagesScanningViewController()
{
    // Drops the thumbnails wanted under this controller as owner.
    ImageThumbnailLoader::shared().forget(this);
}

CircularProgressView* ImagesScanningViewController::circularProgress() const { return ui_->circularProgress; }
QLabel* ImagesScanningViewController::timeLabel() const { return ui_->timeLabel; }
QLabel* ImagesScanningViewController::scanningPathLabel() const { return ui_->scanningPathLabel; }
QLabel* ImagesScanningViewController::scanningItemLabel() const { return ui_->scanningItemLabel; }
QLabel* ImagesScanningViewController::scanningItemSizeLabel() const { return ui_->scanningItemSizeLabel; }
QLabel* ImagesScanningViewController::scanningTitle() const { return ui_->scanningTitle; }
ImageGridView* ImagesScanningViewController::collectionView() const { return ui_->collectionView; }

void ImagesScanningViewController::setRightContent(QWidget* view)
{
    // Shows view in the right box in place of the other of the two candidates, the placeholder and
    // the grid container; view is expected to be one of those two.
    showContentIn(ui_->rightBoxLayout, {animation_.data(), ui_->collectionViewContainer}, view);
    rightShown_ = view;
}

QString ImagesScanningViewController::clockText(double seconds)
{
    return ScanScreenLook::clockText(ScanScreenLook::truncatedSeconds(seconds));
}

void ImagesScanningViewController::timeListener()
{
    // Elapsed time is the tick count times 0.1 s; late ticks are not made up, so it can run behind
    // the wall clock.
    timeSeconds_ += 0.1;
    ui_->timeLabel->setText(clockText(timeSeconds_));
}

void ImagesScanningViewController::setUpCollectionView()
{
    ImageGridView* grid = ui_->collectionView;
    grid->setSectioned(true);
    grid->setItemSize(ImagesScanningCollectionItem::itemSize());
    grid->setSectionInset(6);
    grid->setItemDelegate(item_);
    // The live grid lies on the right part's fixed white surface.
    grid->viewport()->setAutoFillBackground(true);
    ScanScreenLook::keepColor(grid->viewport(), QPalette::Base, Qt::white);
    ScanScreenLook::keepScrollBarsLight(grid);
    // Set only when different, so a repeated setup doesn't hand the grid its model again.
    if (grid->model() != model_) {
        grid->setModel(model_);
    }
    item_->setThumbnailOwner(this);
    const auto cellRect = [grid](const QModelIndex& index) { return grid->visualRect(index); };
    // After each paint, the thumbnails for the cells in view are worked out from their rectangles
    // and handed to the shared loader under this controller as owner.
    grid->afterPaint = [this, grid, cellRect] {
        ImageThumbnailLoader::shared().setWanted(this, item_->thumbnailRequests().wanted(grid, cellRect));
    };
    // A thumbnail that lands is passed by key to the item's requests, with the same cell-rectangle
    // function that was used when asking for it.
    connect(&ImageThumbnailLoader::shared(), &ImageThumbnailLoader::thumbnailReady, this,
            [this, grid, cellRect](const QByteArray& key) { item_->thumbnailRequests().landed(grid, key, cellRect); });
}

void ImagesScanningViewController::reloadCollctionView(const ScanImagesGroupList& dupImages)
{
    setRightContent(ui_->collectionViewContainer);
    // The list is kept for setUpLeftScanningView, which sums its totals from it.
    dupImagesArray_ = dupImages;
    // The grid keeps the place it was scrolled to.
    model_->setGroups(dupImagesArray_);
}

void ImagesScanningViewController::setProgress(double value)
{
    progressValue_ = value;
    // The ring only moves forward: 0.4 then 0.3 leaves it at 0.4 while progressValue_ holds 0.3.
    // An equal value still sets it.
    if (value >= lastProgressValue_) {
        lastProgressValue_ = value;
        ui_->circularProgress->setProgress(value);
    }
}

void ImagesScanningViewController::setUpLeftScanningView(const QString& scanningPath)
{
    const QString shown = shownText(scanningPath);
    ui_->scanningPathLabel->setText(shown);
    ui_->scanningPathLabel->setToolTip(plainToolTip(shown));
    // The totals cover the groups from the last reloadCollctionView, not the scan's live state.
    qint64 count = 0;
    qint64 size = 0;
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        count += group->dupImageItems().size();
        size += group->groupSize();
    }
    ui_->scanFoundLabel->setText(localized("Duplicates Found"));
    ui_->scanningItemLabel->setText(
        countText(QStringLiteral("%1 %2").arg(count).arg(localized("Items")), QString::number(count)));
    // A negative sum is clamped to 0 before the unsigned cast, so -5 becomes 0 instead of wrapping
    // to a huge size.
    const uint64_t bytes = uint64_t(std::max<qint64>(0, size));
    // The second size string is the part drawn large inside the first.
    ui_->scanningItemSizeLabel->setText(countText(transformedFileSize(bytes, true, true), transformedFileSize(bytes, false, false)));
}
