/*
 * Builds the screen a scan shows when it found nothing, and picks one of three headlines for it:
 * nothing was scanned, the scan was stopped, or a plain congratulation. Three things hold the
 * state: `nothingScanned_`, `stopped_` and the stored stopped figures. `setStopped` and
 * `setLeftOutFolders` update them and then rerun `showHeadline`, so the screen follows the latest
 * state whichever of the two is called first. The static helpers turn folders that were left out
 * and files that could not be read into text lines. `showLeftOutLines` puts those lines in a label
 * and wraps the label, once, in a scroll area that is sized to a fixed number of lines. The button
 * only runs the finish block that the scan screen set.
 */
#include "NotDataFinishedViewController.h"

#include "ui_NotDataFinishedViewController.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFile>
#include <QHash>
#include <QLayout>
#include <QScrollArea>
#include <QStyle>
#include <QStringList>

#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "Manager/ScanManager.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTFocusRing.h"
#include "QVLibrary/RYTImage.h"
#include "View/CustomView/KPLBox.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/ScanScreenLook.h"
#include "View/FolderSetViewController.h"

using namespace ScanScreenLook;

NotDataFinishedViewController::NotDataFinishedViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::NotDataFinishedViewController>())
{
    // setupUi has to run first because every line after it reaches widgets through ui_, and the
    // form creates those widgets.
    ui_->setupUi(this);
    setObjectName(QStringLiteral("NotDataFinishedViewController"));
    ui_->contentBox->setContentView(ui_->contentBoxContent);
    ui_->detailBox->setContentView(ui_->detailBoxContent);
    connect(ui_->finishedBtn, &RYTButton::clicked, this, &NotDataFinishedViewController::finishedAction);
    // initConfig ends in showHeadline, so at construction, with both flags still false, the screen
    // already shows the congratulation, its icon and the Complete button.
    initConfig();
    initDetailConfig();
}

NotDataFinishedViewController::~NotDataFinishedViewController() = default;

KPLBox* NotDataFinishedViewController::contentBox() const { return ui_->contentBox; }
KPLBox* NotDataFinishedViewController::detailBox() const { return ui_->detailBox; }
QLabel* NotDataFinishedViewController::wellDoneLabel() const { return ui_->wellDoneLabel; }
QLabel* NotDataFinishedViewController::noDuplicateFilesLabel() const { return ui_->noDuplicateFilesLabel; }
QLabel* NotDataFinishedViewController::detailFilesTitleLabel() const { return ui_->detailFilesTitleLabel; }
QLabel* NotDataFinishedViewController::detailFilesCountLabel() const { return ui_->detailFilesCountLabel; }
QLabel* NotDataFinishedViewController::detailEstimatedTimeTitleLabel() const
{
    return ui_->detailEstimatedTimeTitleLabel;
}
QLabel* NotDataFinishedViewController::detailEstimatedTimeLabel() const { return ui_->detailEstimatedTimeLabel; }
QWidget* NotDataFinishedViewController::detailVerticalView() const { return ui_->detailVerticalView; }
RYTButton* NotDataFinishedViewController::finishedBtn() const { return ui_->finishedBtn; }
QLabel* NotDataFinishedViewController::congratsIcon() const { return ui_->congratsIcon; }
QLabel* NotDataFinishedViewController::leftOutLabel() const { return ui_->leftOutLabel; }

void NotDataFinishedViewController::initConfig()
{
    ui_->contentBox->setBorderWidth(0.0);
    ui_->contentBox->setFillColor(Qt::white);
    ui_->contentBox->setCornerRadius(8.0);

    // Each label starts from a copy of this widget's font and changes only the size and weight.
    QFont headline = font();
    headline.setPixelSize(22);
    headline.setBold(true);
    ui_->wellDoneLabel->setFont(headline);
    setTextColor(ui_->wellDoneLabel, surfaceColor(QStringLiteral("TitleLabelColor")));

    QFont body = font();
    body.setPixelSize(14);
    ui_->noDuplicateFilesLabel->setFont(body);
    setTextColor(ui_->noDuplicateFilesLabel, surfaceColor(QStringLiteral("TitleLabelColor"), 0.5));

    QFont list = font();
    list.setPixelSize(13);
    ui_->leftOutLabel->setFont(list);
    setTextColor(ui_->leftOutLabel, surfaceColor(QStringLiteral("TitleLabelColor"), 0.7));
    // A long path is cut, never a reason to widen the window.
    ui_->leftOutLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The list stays hidden until setLeftOutFolders gives it lines.
    ui_->leftOutLabel->hide();
    showHeadline();
}

void NotDataFinishedViewController::showHeadline()
{
    // The button lies on the white box: its colours are the light ones in
    // either appearance.
    RYTDarkMode::LightAppearanceScope light;
    // Nothing found in part of the folders is no reason to congratulate.
    const char* icon = nothingScanned_ ? "exclamation" : stopped_ ? "notDataSelected" : "notDataFinished";
    // The icon is asked for at 96×96 with the widget's device pixel ratio; the order of the test
    // gives nothingScanned_ priority over stopped_, the same order the text branches below follow.
    ui_->congratsIcon->setPixmap(RYTImage::named(QString::fromLatin1(icon)).pixmap(QSize(96, 96), devicePixelRatioF()));
    // Each special branch returns early, so the congratulation text further down never overwrites
    // it.
    if (nothingScanned_) {
        ui_->wellDoneLabel->setText(localized("Nothing was scanned"));
        ui_->noDuplicateFilesLabel->setText(localized("None of the folders you chose could be scanned:"));
        ui_->finishedBtn->setButton(RYTButton::ShowType::normal, localized("Back to Home"));
        return;
    }
    if (stopped_) {
        ui_->wellDoneLabel->setText(localized("Scan stopped"));
        ui_->noDuplicateFilesLabel->setText(stoppedText(
            FolderSetViewController::isScanLargeFile() ? Sought::largeFiles : Sought::duplicates, stoppedCovered_,
            stoppedSeconds_));
        ui_->finishedBtn->setButton(RYTButton::ShowType::normal, localized("Finish"));
        return;
    }
    ui_->wellDoneLabel->setText(localized("Congratulations!"));
    ui_->noDuplicateFilesLabel->setText(
        FolderSetViewController::isScanLargeFile()
            ? localized("The folder or drive you scanned has no files larger than 10M.")
            : localized("There are no duplicate files found in the folder or drive you scanned."));
    ui_->finishedBtn->setButton(RYTButton::ShowType::normal, localized("Complete"));
}

QString NotDataFinishedViewController::stoppedText(Sought sought, const QString& covered, double seconds)
{
    QString text;
    switch (sought) {
    case Sought::duplicates:
        text = localized("The scan was stopped after %1, with %2 of it done. No duplicate files had been found by then.");
        break;
    case Sought::largeFiles:
        text = localized(
            "The scan was stopped after %1, with %2 of it done. No files larger than 10M had been found by then.");
        break;
    case Sought::similarImages:
        text = localized(
            "The search was stopped after %1, with %2 of it done. No similar images had been found by then.");
        break;
    }
    // The two-string arg fills %1 and %2 in a single pass, so a '%' in covered, such as "40%", is
    // not read as a placeholder; the elapsed time is first cut by truncatedSeconds and then
    // formatted by formatDateEn.
    return text.arg(formatDateEn(ScanScreenLook::truncatedSeconds(seconds)), covered);
}

// The stopped figures are kept so that a later showHeadline, for example one run from
// setLeftOutFolders, writes the same sentence again.
void NotDataFinishedViewController::setStopped(const QString& covered, double seconds)
{
    stopped_ = true;
    stoppedCovered_ = covered;
    stoppedSeconds_ = seconds;
    showHeadline();
}

void NotDataFinishedViewController::setLeftOutFolders(const QList<LeftOutFolder>& leftOut, bool scannedNothing,
                                                     const QList<UnreadFile>& unread)
{
    // When nothing was scanned and no file is unread, no heading is passed, because the headline
    // already ends with "could not be scanned:" and the folder list follows it directly; eight
    // lines stay visible before the list scrolls.
    nothingScanned_ = scannedNothing;
    showHeadline();
    showLeftOutLines(ui_->leftOutLabel, leftOut, !scannedNothing || !unread.isEmpty(), 8, unread);
}

void NotDataFinishedViewController::showLeftOutLines(QLabel* label, const QList<LeftOutFolder>& leftOut, bool heading,
                                                     int visibleLines, const QList<UnreadFile>& unread)
{
    // The unread lines are built first because how many there are decides whether the list
    // overflows and which heading it gets.
    const QStringList notRead = unreadLines(unread);
    QStringList all;
    if (!leftOut.isEmpty()) {
        // Passing the full size as maxLines means every folder gets its own line and no "and N
        // more" appears; the scroll area takes care of the length instead.
        all << leftOutLines(leftOut, int(leftOut.size()));
    }
    all += notRead;
    QString lines = all.join(QLatin1Char('\n'));
    if (!lines.isEmpty()) {
        // Every folder and file is named: a long list scrolls below a line
        // that counts them.
        if (leftOut.size() + notRead.size() > visibleLines) {
            QString count;
            if (notRead.isEmpty()) {
                count = localized("Not scanned: %1 folders").arg(leftOut.size());
            } else if (leftOut.isEmpty()) {
                count = localized("Not read: %1 files").arg(unread.size());
            } else {
                count = localized("Not scanned: %1 folders; not read: %2 files").arg(leftOut.size()).arg(unread.size());
            }
            lines = count + QLatin1Char('\n') + lines;
        } else if (heading) {
            const QString title = notRead.isEmpty()   ? localized("Not scanned:")
                                  : leftOut.isEmpty() ? localized("Not read:")
                                                      : localized("Not scanned or not read:");
            lines = title + QLatin1Char('\n') + lines;
        }
    }
    label->setText(lines);
    label->setToolTip(QString());
    QScrollArea* area = scrollAreaAround(label);
    const QMargins margins = label->contentsMargins();
    // The extra line holds the count or heading; for example a line spacing of 16, 8 visible lines
    // and margins of 3+3 give 16×9 + 6 + 2 = 152 pixels.
    area->setMaximumHeight(label->fontMetrics().lineSpacing() * (visibleLines + 1) + margins.top() + margins.bottom() +
                           2);
    if (label->alignment() & Qt::AlignHCenter) {
        // A centred list keeps its scroll bar beside its lines.
        int widest = 0;
        for (const QString& line : lines.split(QLatin1Char('\n'))) {
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        }
        // Example width: a widest line of 300, margins of 5+5 and a bar of 12 give 300 + 10 + 24 +
        // 8 = 342.
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        // Centred in its layout, it is given its own width: that of its lines.
        area->setFixedWidth(widest + margins.left() + margins.right() + 2 * bar + 8);
    }
    // A Tab stop only while there is something to scroll by the keyboard.
    area->setFocusPolicy(leftOut.size() + notRead.size() > visibleLines ? Qt::StrongFocus : Qt::NoFocus);
    // The area and the label are hidden together, so an empty list takes up no space in the
    // layout.
    area->setVisible(!lines.isEmpty());
    label->setVisible(!lines.isEmpty());
}

// This runs on every showLeftOutLines call; if the label is already the widget of a scroll area
// (label, then viewport, then area), that area is reused, so areas never nest.
QScrollArea* NotDataFinishedViewController::scrollAreaAround(QLabel* label)
{
    QWidget* viewport = label->parentWidget();
    if (auto* area = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr)) {
        if (area->widget() == label) {
            return area;
        }
    }
    QWidget* holder = label->parentWidget();
    auto* area = new QScrollArea(holder);
    area->setObjectName(label->objectName() + QStringLiteral("ScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // The area keeps the label's horizontal policy, which is Ignored for leftOutLabel, while
    // Maximum vertically stops it from growing past the maximum height set by showLeftOutLines.
    area->setSizePolicy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    // The list lies on its screen's own surface.
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    if (holder && holder->layout()) {
        // The layout swap happens while the label is still the holder's child and in its layout;
        // replaceWidget gives back the layout item that held the label, and that item is deleted,
        // not the label.
        delete holder->layout()->replaceWidget(label, area, Qt::FindChildrenRecursively);
        if (label->alignment() & Qt::AlignHCenter) {
            holder->layout()->setAlignment(area, Qt::AlignHCenter);
        }
    }
    // setWidget then moves the label into the area's viewport, and widgetResizable makes the label
    // follow the area's width.
    area->setWidget(label);
    label->setAutoFillBackground(false);
    // Its screens' surfaces stay light in both appearances.
    ScanScreenLook::keepScrollBarsLight(area);
    // The lines cover the whole area: the ring lies over them, around a
    // margin that keeps it off their first and last letters.
    label->setContentsMargins(5, 3, 5, 3);
    // The focus ring is attached to the area, which takes focus only while the list scrolls.
    RYTFocusRing::attach(area, 4.0);
    return area;
}

namespace {

// Each reason becomes a sentence with %1 left for the path; cannotList and cannotOpen both fall to
// "could not be opened".
QString reasonText(LeftOutFolder::Reason reason)
{
    switch (reason) {
    case LeftOutFolder::Reason::otherUsersHome:
        return localized("%1: another user's home folder");
    case LeftOutFolder::Reason::systemFolder:
        return localized("%1: a system folder");
    case LeftOutFolder::Reason::whiteListed:
        return localized("%1: in the white list");
    case LeftOutFolder::Reason::trash:
        return localized("%1: the Trash");
    case LeftOutFolder::Reason::unreadable:
        return localized("%1: you may not read it");
    case LeftOutFolder::Reason::vanished:
        return localized("%1: deleted or moved during the scan");
    case LeftOutFolder::Reason::viewOfScanned:
        return localized("%1: a mount of a folder scanned already");
    case LeftOutFolder::Reason::seemsToLoop:
        return localized("%1: it seems to loop: the disk may be damaged");
    case LeftOutFolder::Reason::cannotList:
    case LeftOutFolder::Reason::cannotOpen:
        break;
    }
    return localized("%1: could not be opened");
}

}  // namespace

namespace {

// A path as a line shows it.
QString shownPath(const QByteArray& bytes)
{
    // The path bytes go through shownName and then cutForALine, so folder and file lines are
    // shortened the same way.
    return NotDataFinishedViewController::cutForALine(shownName(bytes));
}

QString errorText(int error)
{
    // Gives " (message)" from strerror, decoded as local 8-bit text, for appending after a line.
    return QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
}

}  // namespace

QStringList NotDataFinishedViewController::unreadLines(const QList<UnreadFile>& unread)
{
    // Files of one folder with one reason, in the order their first was met.
    struct Batch {
        QByteArray folder;
        UnreadFile::Cause cause;
        LeftOutFolder::Reason reason;
        int error;
        QList<QByteArray> paths;
    };
    // A batch of four or more files turns into one line that names the folder; a batch of three
    // still lists each file.
    constexpr qsizetype kFolderFrom = 4;
    std::vector<Batch> batches;
    QHash<QByteArray, size_t> batchOf;  // folder, reason and error as one key
    for (const UnreadFile& file : unread) {
        const qsizetype slash = file.path.lastIndexOf('/');
        // Text before the last slash is the folder; a path with no slash, or whose only slash
        // leads ("/a" gives index 0), counts as in "/".
        const QByteArray folder = slash > 0 ? file.path.left(slash) : QByteArray("/");
        const LeftOutFolder::Reason reason = LeftOutFolder::reasonOf(file.error);
        // The error number is kept only for a plain error that maps to cannotList; files whose
        // errors map to any other reason share a batch whatever their numbers are.
        const int error = file.cause == UnreadFile::Cause::error && reason == LeftOutFolder::Reason::cannotList
                              ? file.error
                              : 0;
        // The NUL after the folder stops the folder bytes from running into the numbers that
        // follow them.
        const QByteArray key = folder + '\0' + QByteArray::number(int(file.cause)) + ':'
            + QByteArray::number(int(reason)) + ':' + QByteArray::number(error);
        const auto found = batchOf.constFind(key);
        if (found == batchOf.constEnd()) {
            // The hash only stores an index into the vector, so lines come out in the order each
            // batch's first file was met, not in hash order.
            batchOf.insert(key, batches.size());
            batches.push_back({folder, file.cause, reason, error, {file.path}});
        } else {
            batches[*found].paths.append(file.path);
        }
    }
    QStringList lines;
    for (const Batch& batch : batches) {
        if (batch.paths.size() >= kFolderFrom) {
            QString line;
            // The reason counts only for files with an error cause; any other cause is sent to the
            // default branch, where the cause picks the text.
            switch (batch.cause == UnreadFile::Cause::error ? batch.reason : LeftOutFolder::Reason::cannotList) {
            case LeftOutFolder::Reason::unreadable:
                line = localized("%1: %2 files you may not read");
                break;
            case LeftOutFolder::Reason::vanished:
                line = localized("%1: %2 files deleted or moved during the scan");
                break;
            default:
                line = batch.cause == UnreadFile::Cause::tooLarge      ? localized("%1: %2 pictures too large to read")
                       : batch.cause == UnreadFile::Cause::tookTooLong ? localized("%1: %2 pictures that took too long")
                                                                       : localized("%1: %2 files could not be read");
                break;
            }
            // For example, five tooLarge files in /p/q give "/p/q: 5 pictures too large to read".
            line = line.arg(shownPath(batch.folder)).arg(batch.paths.size());
            if (batch.error > 0) {
                line += errorText(batch.error);
            }
            lines << line;
            continue;
        }
        for (const QByteArray& path : batch.paths) {
            QString line;
            switch (batch.cause == UnreadFile::Cause::error ? batch.reason : LeftOutFolder::Reason::cannotList) {
            case LeftOutFolder::Reason::unreadable:
                line = localized("%1: you may not read it");
                break;
            case LeftOutFolder::Reason::vanished:
                line = localized("%1: deleted or moved during the scan");
                break;
            default:
                line = batch.cause == UnreadFile::Cause::tooLarge      ? localized("%1: too large to read")
                       : batch.cause == UnreadFile::Cause::tookTooLong ? localized("%1: took too long")
                                                                       : localized("%1: could not be read");
                break;
            }
            line = line.arg(shownPath(path));
            if (batch.error > 0) {
                line += errorText(batch.error);
            }
            lines << line;
        }
    }
    return lines;
}

// A path longer than 96 characters keeps its first 47 and last 48 characters around an ellipsis,
// 96 in all; for example a path of 120 characters loses 24. keepCodesWhole receives both the whole
// path and the cut one.
QString NotDataFinishedViewController::cutForALine(const QString& path)
{
    constexpr qsizetype kLongest = 96;
    if (path.size() > kLongest) {
        return keepCodesWhole(path, path.left(kLongest / 2 - 1) + QChar(0x2026) + path.right(kLongest / 2));
    }
    return path;
}

// When maxLines lines have been written and folders remain, one "and N more" line closes the list;
// 10 folders with maxLines 8 give 8 lines plus "and 2 more".
QString NotDataFinishedViewController::leftOutLines(const QList<LeftOutFolder>& leftOut, int maxLines)
{
    QStringList lines;
    for (const LeftOutFolder& folder : leftOut) {
        if (lines.size() == maxLines) {
            lines << localized("and %1 more").arg(leftOut.size() - maxLines);
            break;
        }
        QString line = reasonText(folder.reason).arg(shownPath(folder.path));
        // Only cannotList folders with a positive error number get the system message added.
        if (folder.reason == LeftOutFolder::Reason::cannotList && folder.error > 0) {
            line += errorText(folder.error);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void NotDataFinishedViewController::initDetailConfig()
{
    const QColor accent = surfaceColor(QStringLiteral("TitleLabelGreenColor"));
    ui_->detailBox->setBorderWidth(1.0);
    ui_->detailBox->setBorderColor(accent);
    ui_->detailBox->setFillColor(surfaceColor(QStringLiteral("TitleLabelGreenColor"), 0.1));
    ui_->detailBox->setCornerRadius(4.0);
    // The vertical view is drawn as a divider in the accent colour through its Window palette
    // role, which it paints only with autoFillBackground on.
    ui_->detailVerticalView->setAutoFillBackground(true);
    QPalette line = ui_->detailVerticalView->palette();
    line.setColor(QPalette::Window, accent);
    ui_->detailVerticalView->setPalette(line);

    ui_->detailFilesTitleLabel->setText(localized("Scan Duplicates"));
    ui_->detailEstimatedTimeTitleLabel->setText(localized("Elapsed time"));
    for (QLabel* title : {ui_->detailFilesTitleLabel, ui_->detailEstimatedTimeTitleLabel}) {
        setTextColor(title, surfaceColor(QStringLiteral("TitleLabelColor"), 0.5));
    }
    for (QLabel* value : {ui_->detailFilesCountLabel, ui_->detailEstimatedTimeLabel}) {
        value->setFont(shuziFont(16));
        setTextColor(value, surfaceColor(QStringLiteral("TitleLabelColor")));
        // The value labels start out empty; this file never fills them.
        value->setText(QString());
    }
}

void NotDataFinishedViewController::finishedAction()
{
    // finishBlock_ starts as an empty lambda, but setFinishBlock can store an empty function, and
    // this test skips that case.
    if (finishBlock_) {
        finishBlock_();
    }
}
