/*
 * Builds the screen the similar-image search shows when it found no group: an image, a bold
 * heading, a tip line and a line listing left-out folders and unreadable files. The constructor
 * sets up the congratulating form of the screen. setStopped later replaces the image, heading and
 * tip when the search was stopped. setLeftOutFolders fills the list line through
 * NotDataFinishedViewController. Text colours are set through ScanScreenLook::keepColor with
 * colours named by RYTDarkMode.
 */
#include "Foundation/Bundle.h"
#include "FinishNotDupImagesViewController.h"

#include "ui_FinishNotDupImagesViewController.h"

#include "Main/Utilities.h"
#include "Manager/LeftOutFolder.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"
#include "View/Extension/ScanScreenLook.h"

#include <QLabel>

FinishNotDupImagesViewController::FinishNotDupImagesViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::FinishNotDupImagesViewController>())
{
    ui_->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the white rounded background to this widget, so child labels don't
    // each draw one. WA_StyledBackground makes a plain widget paint its style-sheet background.
    setStyleSheet(QStringLiteral("#FinishNotDupImagesViewController { background: white; border-radius: 8px; }"));
    // Drawn at 120 × 120 logical pixels, using the widget's pixel ratio for sharpness.
    ui_->emptyImage->setPixmap(RYTImage::named(QStringLiteral("noSimilarImages")).pixmap(QSize(120, 120), devicePixelRatioF()));
    ui_->wellDoneLabel->setText(localized("Congratulations!"));
    ui_->tipsLabel->setText(localized("There are no duplicate files found on your computer."));
    QFont heading = ui_->wellDoneLabel->font();
    heading.setPixelSize(22);
    heading.setBold(true);
    ui_->wellDoneLabel->setFont(heading);
    QFont tip = ui_->tipsLabel->font();
    tip.setPixelSize(14);
    ui_->tipsLabel->setFont(tip);
    for (QLabel* label : {ui_->wellDoneLabel, ui_->tipsLabel}) {
        // The heading gets the colour named "TitleLabelColor" and the tip line gets "LabelColor".
        ScanScreenLook::keepColor(label, QPalette::WindowText,
                                  RYTDarkMode::colorNamed(label == ui_->wellDoneLabel ? QStringLiteral("TitleLabelColor")
                                                                                      : QStringLiteral("LabelColor"),
                                                          false));
    }
    QFont list = ui_->leftOutLabel->font();
    list.setPixelSize(13);
    ui_->leftOutLabel->setFont(list);
    QColor listColor = RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false);
    // The list line uses the heading's colour at 70% opacity, so it reads as secondary to the
    // heading and tip.
    listColor.setAlphaF(0.7f);
    ScanScreenLook::keepColor(ui_->leftOutLabel, QPalette::WindowText, listColor);
    // A long path is cut, never a reason to widen the window.
    ui_->leftOutLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FinishNotDupImagesViewController::setLeftOutFolders(const QList<LeftOutFolder>& leftOut,
                                                         const QList<UnreadFile>& unread)
{
    // The whole layout of these lines is left to NotDataFinishedViewController::showLeftOutLines,
    // given this screen's label; the true and the 8 are passed as they stand.
    NotDataFinishedViewController::showLeftOutLines(ui_->leftOutLabel, leftOut, true, 8, unread);
}

void FinishNotDupImagesViewController::setStopped(const QString& covered, double seconds)
{
    // No mark of a search done: part of the folders was never looked at.
    ui_->emptyImage->setPixmap(
        RYTImage::named(QStringLiteral("notDataSelected")).pixmap(QSize(120, 120), devicePixelRatioF()));
    // Only the image, heading and tip change here; the left-out line keeps whatever
    // setLeftOutFolders put there.
    ui_->wellDoneLabel->setText(localized("Scan stopped"));
    // The sentence is composed by NotDataFinishedViewController for the similar-images kind of
    // search, with the covered amount and seconds passed through unchanged.
    ui_->tipsLabel->setText(NotDataFinishedViewController::stoppedText(
        NotDataFinishedViewController::Sought::similarImages, covered, seconds));
}

FinishNotDupImagesViewController::~FinishNotDupImagesViewController() = default;

QLabel* FinishNotDupImagesViewController::wellDoneLabel() const { return ui_->wellDoneLabel; }
QLabel* FinishNotDupImagesViewController::tipsLabel() const { return ui_->tipsLabel; }
QLabel* FinishNotDupImagesViewController::leftOutLabel() const { return ui_->leftOutLabel; }
