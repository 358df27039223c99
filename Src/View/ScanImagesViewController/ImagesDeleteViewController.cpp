/*
 * Shows the progress of deleting the chosen images: a looping animation, a progress bar with its
 * percentage, a count of removed files and an elapsed-time clock. startRemove starts a 100 ms
 * timer whose ticks advance the clock, except while ScanImagesManager's removal hold is held.
 * Progress reaches the view through updateFilesCountLabel, which moves to the main queue before
 * touching any widget. It reaches the view only through a shared QPointer, which the destructor
 * clears. The removed count is read through the removedCount function, which asks
 * ScanImagesManager for its success count.
 */
#include "ImagesDeleteViewController.h"

#include "ui_ImagesDeleteViewController.h"

#include "Foundation/Bundle.h"
#include "Foundation/Dispatch.h"
#include "Lottie/Animation.h"
#include "Lottie/AnimationView.h"
#include "Lottie/LRUAnimationCache.h"
#include "Main/Utilities.h"
#include "Manager/ScanImagesManager.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTProgress.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/ScanScreenLook.h"

#include <QLabel>
#include <QPointer>

namespace {
void setColor(QWidget* label, const QColor& color)
{
    ScanScreenLook::keepColor(label, QPalette::WindowText, color);
}
}  // namespace

ImagesDeleteViewController::ImagesDeleteViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::ImagesDeleteViewController>())
    , self_(std::make_shared<QPointer<ImagesDeleteViewController>>(this))
{
    ui_->setupUi(this);
    // A replaceable function, not a fixed call; applyProgress shows 0 when it is empty.
    removedCount = [] { return ScanImagesManager::shared().removeImagesSuccessCount(); };
    setUpView();
    setUpAnimationView();
    initDetailConfig();
    // The 100 ms interval matches the 0.1 seconds that timeListener adds per tick; changing one
    // without the other makes the clock run fast or slow.
    myTimer_.setInterval(100);
    connect(&myTimer_, &QTimer::timeout, this, &ImagesDeleteViewController::timeListener);
}

// Clears the shared cell at the start of destruction, before QObject's own teardown, so a post
// that runs later finds null instead of this view.
ImagesDeleteViewController::~ImagesDeleteViewController()
{
    *self_ = nullptr;
}

Lottie::AnimationView* ImagesDeleteViewController::animationView() const { return ui_->animationView; }
RYTProgress* ImagesDeleteViewController::progressView() const { return ui_->progressView; }
QLabel* ImagesDeleteViewController::progressLabel() const { return ui_->progressLabel; }
QLabel* ImagesDeleteViewController::removeCount() const { return ui_->removeCount; }
QLabel* ImagesDeleteViewController::removeTimeLabel() const { return ui_->removeTimeLabel; }

void ImagesDeleteViewController::setUpView()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ImagesDeleteViewController { background: white; border-radius: 8px; }"));
    RYTProgress* bar = ui_->progressView;
    // The bar runs from 0 to 1. Progress arrives as a fraction, and applyProgress turns it into
    // the percentage text.
    bar->setProgressValue(0);
    ui_->progressLabel->setText(QStringLiteral("0%"));
    bar->setMaxValue(1.0);
    bar->setMinValue(0.0);
    bar->setCornerRadius(5);
    bar->setBackgroundColor(color256(230, 236, 245));
    bar->setProgressColor(color256(65, 111, 244));
    ui_->estimatedTimeLabel->setText(localized("Elapsed time") + QStringLiteral(":"));
    ui_->fileLabel->setText(localized("File(s) deleted") + QStringLiteral(":"));
}

void ImagesDeleteViewController::setUpAnimationView()
{
    // Loaded through the shared LRU cache. It plays forward and back (autoReverse) and starts at
    // once, so it is already moving when the view first shows.
    const QString path = Bundle::main().pathForResource(QStringLiteral("LottieAnimation/Removing/data"), QStringLiteral("json"));
    ui_->animationView->setAnimation(Lottie::Animation::filepath(path, &Lottie::LRUAnimationCache::sharedCache()));
    ui_->animationView->setLoopMode(Lottie::LottieLoopMode::autoReverse);
    ui_->animationView->play();
}

void ImagesDeleteViewController::initDetailConfig()
{
    ui_->detailBox->setAttribute(Qt::WA_StyledBackground);
    ui_->detailBox->setStyleSheet(QStringLiteral("#detailBox { background: white; border: none; }"));
    ui_->detailBGView->setAttribute(Qt::WA_StyledBackground);
    ui_->detailBGView->setStyleSheet(QStringLiteral("#detailBGView { background: rgb(206,213,231); border-radius: 6px; }"
                                                    " QFrame#fileLine, QFrame#timeLine { background: white; }"));
    ui_->fileLine->setAttribute(Qt::WA_StyledBackground);
    ui_->timeLine->setAttribute(Qt::WA_StyledBackground);
    // Both numbers use the digit font at 16, which sets them apart from their 13-pixel captions.
    ui_->removeCount->setFont(shuziFont(16));
    ui_->removeTimeLabel->setFont(shuziFont(16));
    ui_->removeTimeLabel->clear();
    RYTDarkMode::LightAppearanceScope light;
    QColor title = RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false);
    QColor caption = RYTDarkMode::colorNamed(QStringLiteral("LabelColor"), false);
    for (QLabel* label : {ui_->removeCount, ui_->removeTimeLabel, ui_->progressLabel}) {
        setColor(label, title);
    }
    for (QLabel* label : {ui_->fileLabel, ui_->estimatedTimeLabel}) {
        setColor(label, caption);
        QFont font = label->font();
        font.setPixelSize(13);
        label->setFont(font);
    }
    QFont percent = ui_->progressLabel->font();
    percent.setPixelSize(13);
    ui_->progressLabel->setFont(percent);
}

void ImagesDeleteViewController::startRemove()
{
    TSLOG(QStringLiteral("startRemove()"));
    myTimer_.start();
    // Called once directly so the clock label is filled without waiting for the first tick; that
    // call already counts 0.1 seconds.
    timeListener();
}

void ImagesDeleteViewController::timeListener()
{
    // While a question holds the removal (Stop, or closing the program),
    // nothing goes, and the time spent asking is no removal time.
    if (ScanImagesManager::shared().removeHold().isHeld()) {
        // A held tick is dropped entirely rather than delayed, so time spent inside the hold never
        // adds to the clock.
        return;
    }
    timeSeconds_ += 0.1;
    // Cut to whole seconds, not rounded.
    ui_->removeTimeLabel->setText(formatDateEn(int64_t(timeSeconds_ + 1e-9)));
}

void ImagesDeleteViewController::updateFilesCountLabel(double progressValue)
{
    auto self = self_;
    // The lambda captures the shared cell by value, never this, so it stays valid to run after the
    // view is gone.
    DispatchQueue::main().async([self, progressValue] {
        if (ImagesDeleteViewController* view = *self) {
            view->applyProgress(progressValue);
        }
    });
}

void ImagesDeleteViewController::applyProgress(double progressValue)
{
    ui_->progressView->setProgressValue(progressValue);
    // Two decimals of the fraction times 100: 0.4567 shows as "45.67%".
    ui_->progressLabel->setText(QString::asprintf("%.2f%%", progressValue * 100.0));
    TSLOG(QStringLiteral("<<<< remove progress value is "), QString::number(progressValue));
    // The count is read when the post runs on the main queue, not when the progress was reported,
    // so it may be ahead of the bar's value.
    ui_->removeCount->setText(QString::number(removedCount ? removedCount() : 0));
}
