/*
 * Drives the side panel shown during a scan: a progress ring, a running clock, the path being
 * read, and a box with the count and size of duplicates found so far. startTimer resets the panel
 * and starts a timer whose callback is timeListener, which advances the clock and progress,
 * refreshes the found totals and logs engine totals now and then. scanPath shows each new path and
 * also refreshes the totals. Totals come from the ScanManager singleton and are cached in
 * shownCount_ and shownSize_, so the box is rebuilt only when they change.
 */
#include "LeftScanningViewController.h"

#include "ui_LeftScanningViewController.h"

#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "Manager/ScanManager.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/CustomView/KPLBox.h"
#include "View/CustomView/TruncatingLabel.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/ScanScreenLook.h"

#include <QTimer>

#include <cmath>

using namespace ScanScreenLook;

LeftScanningViewController::LeftScanningViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::LeftScanningViewController>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("LeftScanningViewController"));
    // The box gets its content view before initConfig styles the box.
    ui_->bottomBox->setContentView(ui_->bottomBoxContent);
    initConfig();
}

LeftScanningViewController::~LeftScanningViewController() = default;

QLabel* LeftScanningViewController::scanningTitleLabel() const { return ui_->scanningTitleLabel; }
QLabel* LeftScanningViewController::scanningFoundLabel() const { return ui_->scanningFoundLabel; }
QLabel* LeftScanningViewController::scanningItemsLabel() const { return ui_->scanningItemsLabel; }
QLabel* LeftScanningViewController::scanningSizeHorizontalLabel() const { return ui_->scanningSizeHorizontalLabel; }
QLabel* LeftScanningViewController::scanningSizeVerticalLabel() const { return ui_->scanningSizeVerticalLabel; }
QLabel* LeftScanningViewController::estimatedTimeLabel() const { return ui_->estimatedTimeLabel; }
QLabel* LeftScanningViewController::timeLabel() const { return ui_->timeLabel; }
TruncatingLabel* LeftScanningViewController::scanningPathLabel() const { return ui_->scanningPathLabel; }
KPLBox* LeftScanningViewController::bottomBox() const { return ui_->bottomBox; }
CircularProgressView* LeftScanningViewController::circularProgress() const { return ui_->circularProgress; }

void LeftScanningViewController::initConfig()
{
    ui_->bottomBox->setBorderWidth(1.0);
    ui_->bottomBox->setBorderColor(color256(237, 239, 245));
    ui_->bottomBox->setCornerRadius(6.0);

    // The shared panel setup runs first so that the 11-pixel font set just below on the path label
    // is not overwritten by it.
    setUpScanningPanel(ui_->scanningTitleLabel, 16, ui_->circularProgress, ui_->scanningPathLabel,
                       ui_->estimatedTimeLabel, ui_->timeLabel);
    QFont small = font();
    small.setPixelSize(11);
    ui_->scanningPathLabel->setFont(small);

    ui_->scanningFoundLabel->setFont(ui_->estimatedTimeLabel->font());
    setTextColor(ui_->scanningFoundLabel, surfaceColor(QStringLiteral("TitleLabelColor")));
    ui_->scanningFoundLabel->setText(localized("Duplicates Found"));
    // Rich text is needed because updateSizeCountBox fills these labels with HTML from
    // highLightText.
    for (QLabel* label : {ui_->scanningItemsLabel, ui_->scanningSizeHorizontalLabel}) {
        label->setTextFormat(Qt::RichText);
    }
}

QTimer* LeftScanningViewController::myTimer()
{
    // The callback given here ties the returned timer to timeListener.
    return scanningTimer(myTimer_, this, [this] { timeListener(); });
}

void LeftScanningViewController::startTimer()
{
    myTimer()->start();
    // One tick runs at once, so the clock label is updated without waiting for the first timer
    // interval.
    timeListener();
    // This also resets the cached totals to zero, so any later nonzero result from the engine
    // redraws the box.
    updateSizeCountBox(0, 0);
    ui_->scanningPathLabel->setText(QString());
    setProgressValue(0.0);
}

void LeftScanningViewController::setProgressValue(double value)
{
    PRINTKPL(QStringLiteral("%1:%2").arg(progressValue_).arg(value));
    // progressValue_ is always stored, but the ring only moves forward and only while the scan is
    // not stopped. For example, with the ring at 0.4, a value of 0.3 is stored but the ring stays
    // at 0.4.
    progressValue_ = value;
    if (value >= lastProgressValue_ && !ScanManager::default_().scanStop()) {
        lastProgressValue_ = value;
        ui_->circularProgress->setProgress(value);
    }
}

void LeftScanningViewController::timeListener()
{
    // tickScanningClock is told whether a path is shown. Its return value is the progress step for
    // this tick, and only a positive step is added.
    const double step = tickScanningClock(timeSeconds_, ui_->timeLabel, !ui_->scanningPathLabel->text().isEmpty());
    if (step > 0.0) {
        setProgressValue(progressValue_ + step);
    }

    // Rounding to whole tenths keeps float drift from breaking the modulo tests. For example,
    // 2.9999 s becomes 30 tenths.
    const qint64 tenths = std::llround(timeSeconds_ * 10.0);
    // The copies found follow the scan a few times a second, also while one
    // big file is read and the path shown stays the same.
    if (tenths % 3 == 0) {
        showFound();
    }
    // tenths > 0 skips the start, and 300 tenths means the log is written each time the clock
    // reaches a multiple of 30 seconds.
    if (tenths > 0 && tenths % 300 == 0) {
        ScanManager& engine = ScanManager::default_();
        TSLOG(QStringLiteral("正在扫描count:"), QString::number(engine.totalFilesCount()), QStringLiteral(" size:"),
              QString::number(engine.totalFilesSize()), QStringLiteral(" progress:"), QString::number(progressValue_),
              QStringLiteral(" timesecond:"), QString::number(timeSeconds_), QStringLiteral(" scanFinished:"),
              engine.scanFinished() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

void LeftScanningViewController::scanPath(const QString& path)
{
    const QString shown = shownText(path);
    ui_->scanningPathLabel->setText(shown);
    // The tooltip shows the same text as the label, which may be truncated.
    ui_->scanningPathLabel->setToolTip(plainToolTip(shown));
    showFound();
}

void LeftScanningViewController::showFound()
{
    const ScanManager& engine = ScanManager::default_();
    const int count = engine.foundFilesCount();
    const uint64_t size = engine.foundFilesSize();
    // The box is rebuilt only when the engine totals differ from the cached ones.
    if (count != shownCount_ || size != shownSize_) {
        updateSizeCountBox(size, count);
    }
}

void LeftScanningViewController::updateSizeCountBox(uint64_t totalSize, int totalCount)
{
    // The cache is updated first, so showFound compares against what this call displays.
    shownCount_ = totalCount;
    shownSize_ = totalSize;
    QFont plain = font();
    plain.setPixelSize(12);
    const QColor plainColor = surfaceColor(QStringLiteral("TitleLabelColor"), 0.4);
    const QFont digits = shuziFont(14);
    const QColor digitsColor = surfaceColor(QStringLiteral("TitleLabelColor"));

    const QString count = QString::number(totalCount);
    // With 42 items the text is "42 Items", and "42" is drawn in the digits font.
    const QString items = totalCount >= 1'000'000 ? QStringLiteral("999999+ ") + localized("Items")
                                                  : count + QLatin1Char(' ') + localized("Items");
    ui_->scanningItemsLabel->setText(highLightText(items, plain, plainColor, count, digits, digitsColor).toHtml());
    // The unformatted text is kept next to the HTML shown in the label.
    ui_->scanningItemsLabel->setProperty("plainText", items);

    const QString size = transformedFileSize(totalSize, true, true);
    // The second call, with both flags false, gives the part of the size text that is highlighted.
    const QString number = transformedFileSize(totalSize, false, false);
    ui_->scanningSizeHorizontalLabel->setText(
        highLightText(size, plain, plainColor, number, digits, digitsColor).toHtml());
    ui_->scanningSizeHorizontalLabel->setProperty("plainText", size);
}
