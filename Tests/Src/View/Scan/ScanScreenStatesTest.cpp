// The scan screen's states as a user meets them: scanning, results, nothing
// found; the codes it leaves for the window-close path; the counters and the
// events that describe a scan.

#include "ScanScreenFixture.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Main/MainViewController.h"
#include "Main/MainWindow.h"
#include "Manager/LargeFilesManager.h"
#include "Manager/ScanManager.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTableView.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/CustomView/KPLBox.h"
#include "View/CustomView/KPLSwitchButton.h"
#include "View/CustomView/PopUpButton.h"
#include "View/DataDispaly/LeftData/LeftDataViewController.h"
#include "View/DataDispaly/LeftData/LeftLargeFileViewController.h"
#include "View/DataDispaly/LeftScanning/LeftScanningViewController.h"
#include "View/DataDispaly/LeftScanning/ScanningLargeFileViewController.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"
#include "View/DataDispaly/NotDataRightScanning/NotDataRightScanningViewController.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileDataViewController.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/KPLOutlineView.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListViewController.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/KPLTableView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/RightDataPreviewViewController.h"
#include "View/Extension/KPLExtension.h"
#include "View/Extension/ScanScreenLook.h"
#include "View/FileDelete/FileRemovingViewController.h"
#include "View/FolderSetViewController.h"
#include "View/LoadingView/LoadingViewController.h"
#include "Window/SheetWindowController.h"

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

using State = ScanViewController::DisplayViewType;
using ScanScreenLook::viewAlpha;

namespace {

// Reads the integer the screen stores under "CloseView" for the window-close path. This document
// expects 3 while a duplicate scan is running with nothing found, 4 once duplicate results or the
// no-result screen are shown, and 14 once a large-file scan has finished.
qint64 closeView()
{
    return UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("CloseView"));
}

// Returns the stored value without converting it, so a test can check that a counter written as
// text is still text after a scan.
QVariant storedDefault(const QString& key)
{
    return UserDefaults::standardUserDefaults().objectForKey(key);
}

// What the no-result screen of a scan stopped before it found anything
// shows: no congratulation, `sentence`, and Finish.
void expectSaysStopped(NotDataFinishedViewController* empty, const QString& sentence)
{
    EXPECT_EQ(empty->wellDoneLabel()->text(), QStringLiteral("Scan stopped"));
    EXPECT_EQ(empty->noDuplicateFilesLabel()->text(), sentence);
    EXPECT_EQ(empty->finishedBtn()->title(), QStringLiteral("Finish"));
}

// A scanning clock's time as the sentence gives it: whole seconds.
QString scanTime(double seconds)
{
    // Truncation is what separates this from the CompleteScan event, which passes the same clock
    // through roundedUpSeconds instead.
    return formatDateEn(ScanScreenLook::truncatedSeconds(seconds));
}

}  // namespace

TEST_F(ScanScreenTest, DuplicateScanShowsItsControlsWhileScanningThenTheResults)
{
    // Holds the duplicate-scan engine until open() is called, so the scanning state stays put
    // while the test inspects it.
    EngineGate gate(EngineGate::Kind::duplicateScan);
    ScanViewController* s = startScan(duplicateTree(), false);
    ASSERT_NE(s, nullptr);
    // Waits until the engine is actually parked at the gate; before that, the screen may not have
    // switched to scanning yet.
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    // Lets queued UI updates land before the checks read widget state.
    QCoreApplication::processEvents();

    // A new screen is switched to scanning by the root view controller.
    EXPECT_EQ(s->displayViewType(), State::displayViewTypeScanning);
    EXPECT_EQ(s->leftBox()->contentView(), s->leftScanningViewCtr());
    // The screen registers itself as the scan manager's delegate, which is how the engine's
    // reports reach it.
    EXPECT_EQ(ScanManager::default_().delegate(), static_cast<ScanManagerProtocol*>(s));
    // Nothing found yet: the scanning animation on the right, code 3.
    EXPECT_EQ(s->rightBox()->contentView(), s->notDataRightScanningViewCtr());
    EXPECT_EQ(closeView(), 3);
    EXPECT_EQ(s->startBtn()->title(), QStringLiteral("Stop"));
    EXPECT_TRUE(s->startBtn()->isEnabled());
    // Back and both selection buttons are disabled and dimmed to 0.3 while scanning.
    for (QWidget* control : {static_cast<QWidget*>(s->backBtn()), static_cast<QWidget*>(s->automaticSelectionBtn()),
                             static_cast<QWidget*>(s->notAtAllBtn())}) {
        EXPECT_FALSE(control->isEnabled());
        EXPECT_DOUBLE_EQ(viewAlpha(control), 0.3);
    }
    EXPECT_FALSE(s->modeSwitchBtn()->isEnabled());
    // The preview-mode label is dimmed to 0.34, a different value from the buttons' 0.3.
    EXPECT_DOUBLE_EQ(viewAlpha(s->previewModeLabel()), 0.34);
    EXPECT_TRUE(s->popUpButton()->isHidden());
    EXPECT_TRUE(s->selectTitleLabel()->isHidden());
    EXPECT_TRUE(s->selectCountSizeLabel()->isHidden());
    // The hidden count label's constraint is zeroed as well as hidden.
    EXPECT_EQ(s->selectCountSizeLabelConstraint(), 0.0);

    // Releasing the gate lets the engine finish; waitForResults then waits for the result screen.
    gate.open();
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(s->displayViewType(), State::displayViewTypeScanFinished);
    // The close code moves from 3 (scanning) to 4 (duplicate results).
    EXPECT_EQ(closeView(), 4);
    EXPECT_EQ(s->contentBox()->contentView(), s->scanDataView());
    EXPECT_EQ(s->leftBox()->contentView(), s->leftDataViewCtr());
    EXPECT_EQ(s->rightDataBox()->contentView(), s->rightDataPrevieViewCtr());
    // Preview mode is what is on the right when results first appear.
    EXPECT_TRUE(s->previewModel());
    EXPECT_EQ(s->startBtn()->title(), QStringLiteral("Remove"));
    // Nothing is selected yet: Remove waits for a selection.
    EXPECT_FALSE(s->startBtn()->isEnabled());
    // A disabled Remove uses the same 0.3 dimming as the controls disabled during scanning.
    EXPECT_DOUBLE_EQ(viewAlpha(s->startBtn()), 0.3);
    EXPECT_TRUE(s->backBtn()->isEnabled());
    EXPECT_DOUBLE_EQ(viewAlpha(s->backBtn()), 1.0);
    EXPECT_FALSE(s->popUpButton()->isHidden());
    EXPECT_EQ(s->selectTitleLabel()->text(), QStringLiteral("Selected:"));
    // The count comes first and the total size follows in parentheses, both zero with nothing
    // selected.
    EXPECT_EQ(s->selectCountSizeLabel()->text(), QStringLiteral("0 (0B)"));
    EXPECT_EQ(ScanScreenLook::textColor(s->selectCountSizeLabel()),
              ScanScreenLook::surfaceColor(QStringLiteral("ButtonTitleNormalBlueColor")));
    // The left panel chose its first category, which fills the right side.
    EXPECT_EQ(s->leftDataViewCtr()->selectedRow(), 0);
    // With row 0 chosen, the right side holds as many entries as the scan's total file list.
    EXPECT_EQ(s->rightDataFilesArray().size(), ScanManager::default_().totalFiles().size());
    EXPECT_TRUE(s->leftDataViewCtr()->isEnabledSelect());
}

// What lies on the screens' light surfaces keeps its light look in the dark
// appearance, so it looks the same whichever appearance the screen was made
// in when the desktop switches.
TEST_F(ScanScreenTest, TheResultScreensKeepTheLightLookOfTheirLightSurfacesInTheDarkAppearance)
{
    // Forcing the dark appearance and setting a dark application palette imitates a dark desktop;
    // both are undone at the end of the test, so later tests get the standard palette and no
    // forced appearance.
    RYTDarkMode::setForcedAppearance(1);
    QApplication::setPalette(QPalette(QColor(40, 42, 46)));
    ScanViewController* s = scanToResults(duplicateTree(), false);
    const std::vector<QAbstractScrollArea*> lists = {s->rightDataPrevieViewCtr()->mainTableView(),
                                                     s->rightDataPrevieViewCtr()->subTableView(),
                                                     s->rightDataListViewCtr()->outlineView()};
    for (QAbstractScrollArea* list : lists) {
        // Qt lightness runs from 0 to 255, so above 200 means the scroll bars of both preview
        // tables and the outline keep light colours under the dark palette.
        EXPECT_GT(list->verticalScrollBar()->palette().color(QPalette::Window).lightness(), 200);
        EXPECT_GT(list->verticalScrollBar()->palette().color(QPalette::Button).lightness(), 200);
    }
    // The reference blue that both the Remove border and, later, the no-result Finish fill must
    // equal despite the dark appearance.
    const QColor blue = RYTDarkMode::colorNamed(QStringLiteral("ButtonNormalColor"), false);
    EXPECT_EQ(s->startBtn()->borderColor(RYTButton::State::normal), blue);
    // Back to the home screen, so that a second scan can be started.
    root()->scanViewBackAction();
    // A single file cannot have a duplicate, so this scan ends on the no-result screen.
    writeFile(QStringLiteral("none/only.txt"), "one of a kind");
    s = scanToResults(scratch() + QStringLiteral("/none"), false);
    EXPECT_EQ(s->notDataFinishedViewCtr()->finishedBtn()->fillColor(RYTButton::State::normal), blue);
    QApplication::setPalette(QApplication::style()->standardPalette());
    RYTDarkMode::setForcedAppearance(-1);
}

// What a view paints by itself, on nothing.
QImage paintedAlone(QWidget* view)
{
    // The image starts fully transparent, so any pixel the widget does not paint keeps alpha 0.
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Passing only DrawChildren leaves out DrawWindowBackground, so the parent's background is not
    // drawn and only the widget's own painting, shadow included, shows up.
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(ScanScreenTest, TheSelectionButtonsCastAShadowAndTheNothingSelectedPanelIsRounded)
{
    ScanViewController* s = scanToResults(duplicateTree(), false);
    for (RYTButton* button : {s->automaticSelectionBtn(), s->notAtAllBtn()}) {
        const QImage image = paintedAlone(button);
        // Samples the middle column, away from the rounded corners.
        const int x = image.width() / 2;
        int bottom = -1;  // the button's own lowest opaque row
        for (int y = 0; y < image.height(); ++y) {
            // Keeps overwriting with each fully opaque row, so the last one found is the button's
            // lowest opaque row.
            bottom = image.pixelColor(x, y).alpha() == 255 ? y : bottom;
        }
        // Fails early if the button painted nothing opaque; the title names which button it was.
        ASSERT_GE(bottom, 0) << qPrintable(button->title());
        // Below its edge, a faint dark shade.
        bool shaded = false;
        for (int y = bottom + 1; y < image.height(); ++y) {
            const QColor shade = image.pixelColor(x, y);
            // A shade is partly transparent (alpha 1 to 127) and dark (lightness under 60); one
            // such pixel anywhere below the edge is enough.
            shaded = shaded || (shade.alpha() > 0 && shade.alpha() < 128 && shade.lightness() < 60);
        }
        EXPECT_TRUE(shaded) << qPrintable(button->title());
        // The button itself stays 116 by 28 points.
        int left = image.width();
        int right = -1;
        for (int at = 0; at < image.width(); ++at) {
            // Across the middle row, the first and last columns with alpha above 200 bound the
            // button's body; for example, left 10 and right 125 give 125 - 10 + 1 = 116.
            if (image.pixelColor(at, image.height() / 2).alpha() > 200) {
                left = std::min(left, at);
                right = at;
            }
        }
        EXPECT_EQ(right - left + 1, 116) << qPrintable(button->title());
    }

    // The left panel's "Selected" button, with nothing selected.
    QTest::mouseClick(s->leftDataViewCtr()->rightBtn(), Qt::LeftButton);
    QWidget* panel = s->rightNotDataSelectView();
    // Also waits for layout to give the panel a real width, so the corner samples fall on its true
    // edges.
    ASSERT_TRUE(waitUntil([&] { return s->rightDataBox()->contentView() == panel && panel->width() > 40; }));
    const QImage image = paintedAlone(panel);
    // White within, its corners rounded by 8 points.
    EXPECT_EQ(image.pixelColor(1, image.height() / 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1), QColor(Qt::white));
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1)}) {
        // Rounding leaves each extreme corner pixel unpainted, so its alpha stays at the
        // transparent fill's 0.
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
    // With an 8-point radius, the corner arc is centred at (8,8); (3,3) lies about 7.07 from it,
    // inside the curve, so it must already be white.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
}

TEST_F(ScanScreenTest, LargeFileScanShowsItsPanelsAndTheAllFilesGroup)
{
    EngineGate gate(EngineGate::Kind::largeFileScan);
    // true selects large-file mode, which has its own scanning panel in place of the data boxes.
    ScanViewController* s = startScan(largeFileTree(), true);
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    EXPECT_TRUE(s->isLargeFileMode());
    EXPECT_EQ(s->displayViewType(), State::displayViewTypeScanning);
    EXPECT_FALSE(s->scanningLargeFileView()->isHidden());
    EXPECT_TRUE(s->dataBoxView()->isHidden());
    EXPECT_EQ(s->scanningLargeFileBox()->contentView(), s->scanningLargeFileViewController());
    // The scanning panel's timer runs only while the scan does; it is stopped after the results
    // arrive.
    EXPECT_TRUE(s->scanningLargeFileViewController()->myTimer()->isActive());
    // The scan runs on a thread held by the screen; it is cleared once the results are in.
    ASSERT_NE(s->scanThread(), nullptr);
    EXPECT_EQ(s->startBtn()->title(), QStringLiteral("Stop"));

    gate.open();
    ASSERT_TRUE(waitForResults());
    // 14 is the large-file results code, unlike the 4 used for duplicate results.
    EXPECT_EQ(closeView(), 14);
    EXPECT_EQ(s->scanThread(), nullptr);
    EXPECT_FALSE(s->scanningLargeFileViewController()->myTimer()->isActive());
    EXPECT_TRUE(s->scanningLargeFileView()->isHidden());
    EXPECT_EQ(s->leftBox()->contentView(), s->leftLargeFileViewController());
    LeftLargeFileViewController* left = s->leftLargeFileViewController();
    EXPECT_TRUE(left->isEnabledSelect());
    EXPECT_TRUE(left->tableView()->isEnabled());
    // Row 0, every large file, is on the right, largest first.
    ASSERT_TRUE(waitUntil([&] { return s->rightLargeDataFiles() != nullptr; }));
    // Row 0 is the first group in the engine's list, the one holding every large file.
    EXPECT_EQ(s->rightLargeDataFiles(), LargeFilesManager::default_().allFiles().first());
    RightLargeFileDataViewController* table = s->rightLargeFileDataViewController();
    // The large-file tree yields four files above the threshold, and disk.iso, the largest, comes
    // first.
    ASSERT_EQ(table->shownFiles().size(), 4);
    EXPECT_EQ(table->shownFiles().first()->name(), QStringLiteral("disk.iso"));
    EXPECT_TRUE(table->checkIsEnabled());
    EXPECT_EQ(s->allSelectLable()->text(), QStringLiteral("Check All"));
    // The size-sort button shows its descending image, matching the largest-first order.
    EXPECT_EQ(ScanViewController::sortImageName(s->downSortSizeBtn()), QStringLiteral("sortBtnClickDown"));
    // As with duplicates, Remove waits for a selection.
    EXPECT_FALSE(s->startBtn()->isEnabled());
}

TEST_F(ScanScreenTest, NothingFoundShowsTheNoResultScreenWhoseButtonGoesHome)
{
    // One file, so there is nothing to pair and the scan finds no duplicates.
    writeFile(QStringLiteral("none/only.txt"), "one of a kind");
    int titleHidden = 0;
    QObject owner;
    // Counts every title-hiding notification; the observer is registered against the local owner
    // object.
    NotificationCenter::defaultCenter().addObserver(&owner, didHiddenMainWindowTitleNotification(),
                                                    [&](const Notification&) { ++titleHidden; });
    ScanViewController* s = scanToResults(scratch() + QStringLiteral("/none"), false);
    NotDataFinishedViewController* empty = s->notDataFinishedViewCtr();
    EXPECT_EQ(s->contentBox()->contentView(), empty);
    EXPECT_EQ(closeView(), 4);
    EXPECT_EQ(empty->noDuplicateFilesLabel()->text(),
              QStringLiteral("There are no duplicate files found in the folder or drive you scanned."));
    EXPECT_EQ(empty->wellDoneLabel()->text(), QStringLiteral("Congratulations!"));
    EXPECT_EQ(empty->detailFilesTitleLabel()->text(), QStringLiteral("Scan Duplicates"));
    // A scan that ran to its end leaves both detail labels empty.
    EXPECT_EQ(empty->detailFilesCountLabel()->text(), QString());
    EXPECT_EQ(empty->detailEstimatedTimeLabel()->text(), QString());
    EXPECT_EQ(empty->finishedBtn()->title(), QStringLiteral("Complete"));

    // QPointer becomes null when the screen is deleted, which is how the test learns that going
    // home released it.
    QPointer<ScanViewController> released(s);
    // The loading overlay covered the panels at the end of the scan.
    QPointer<LoadingViewController> overlay(s->loadingViewCtr());
    // Resets the count so that only the Complete click's notification is counted.
    titleHidden = 0;
    empty->finishedBtn()->click();
    EXPECT_EQ(root()->mainViewBox()->contentView(), root()->folderSetViewController());
    EXPECT_EQ(titleHidden, 1);
    ASSERT_TRUE(waitUntil([&] {
        // Flushes objects queued for deferred deletion on each poll, so a screen released with
        // deleteLater is actually destroyed while the test waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return released.isNull();
    }));
    // The overlay must be gone together with its screen.
    EXPECT_TRUE(overlay.isNull()) << "the screen's loading overlay outlived it";

    // Large-file mode names what it looked for.
    s = scanToResults(scratch() + QStringLiteral("/none"), true);
    EXPECT_EQ(s->contentBox()->contentView(), s->notDataFinishedViewCtr());
    EXPECT_EQ(s->notDataFinishedViewCtr()->noDuplicateFilesLabel()->text(),
              QStringLiteral("The folder or drive you scanned has no files larger than 10M."));
    // The detail title is still the duplicate-scan one in large-file mode.
    EXPECT_EQ(s->notDataFinishedViewCtr()->detailFilesTitleLabel()->text(), QStringLiteral("Scan Duplicates"));
    EXPECT_EQ(closeView(), 14);
}

TEST_F(ScanScreenTest, EachScreenCountsItsScansAndLeavesACounterOfAnotherTypeAlone)
{
    const QString tree = duplicateTree();
    // Starts from an empty event log so the labels below come only from these scans.
    recorder->clear();
    scanToResults(tree, false);
    root()->scanViewBackAction();
    scanToResults(tree, false);
    root()->scanViewBackAction();
    // Each duplicate scan reports its running count followed by "_File": two scans give 1 and then
    // 2.
    EXPECT_EQ(labels(QStringLiteral("Process"), QStringLiteral("Scan")),
              (QStringList{QStringLiteral("1_File"), QStringLiteral("2_File")}));

    scanToResults(tree, true);
    root()->scanViewBackAction();
    // The large-file counter is separate: it starts at 1 with "_large" and leaves the duplicate
    // count at 2.
    EXPECT_EQ(labels(QStringLiteral("Process"), QStringLiteral("Scan")).last(), QStringLiteral("1_large"));

    // A counter stored as text is neither counted nor reported.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("7"), QStringLiteral("Scan"));
    recorder->clear();
    scanToResults(tree, false);
    // With the counter stored as text, the scan sends no Scan event and leaves the stored text
    // unchanged.
    EXPECT_EQ(recorder->count(QStringLiteral("Process"), QStringLiteral("Scan")), 0);
    EXPECT_EQ(storedDefault(QStringLiteral("Scan")), QVariant(QStringLiteral("7")));
    // An unsigned counter in the wrong form counts from 0 again.
    root()->scanViewBackAction();
    // "many" under CompleteScanCount is not a number, so the next completed scan counts from 0
    // again and reports 1.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("many"), QStringLiteral("CompleteScanCount"));
    recorder->clear();
    scanToResults(tree, false);
    ASSERT_EQ(labels(QStringLiteral("Process"), QStringLiteral("CompleteScan")).size(), 1);
    // "a" marks a scan that ran to its end; the stopped-scan test expects "b" in this position.
    EXPECT_TRUE(labels(QStringLiteral("Process"), QStringLiteral("CompleteScan")).first().startsWith(QStringLiteral("1_a_")));
}

TEST_F(ScanScreenTest, AFinishedScanDescribesItsResults)
{
    recorder->clear();
    ScanViewController* s = scanToResults(duplicateTree(), false);
    // Holds a copy of the engine's results to build the expected label from.
    const ScanManager::Results r = ScanManager::default_().results();
    ASSERT_EQ(r.totalFiles.size(), 5);
    const QStringList complete = labels(QStringLiteral("Process"), QStringLiteral("CompleteScan"));
    ASSERT_EQ(complete.size(), 1);
    // The label is count, "a", formatted total size, file count, scan seconds, 100 for full
    // progress and the kind "File", joined by underscores.
    const QString expected = QStringLiteral("1_a_%1_%2_%3_100_File")
                                 .arg(transformedFileSize(r.totalFilesSize, false, true))
                                 .arg(r.totalFilesCount)
                                 .arg(ScanScreenLook::roundedUpSeconds(s->leftScanningViewCtr()->timeSeconds()));
    EXPECT_EQ(complete.first(), expected);
    EXPECT_EQ(labels(QStringLiteral("Process"), QStringLiteral("Scanresultdata")), QStringList{QStringLiteral("1_File")});
    // The video pair holds the most bytes (6000), the pictures the most files.
    EXPECT_EQ(labels(QStringLiteral("Result"), QStringLiteral("TopSize")), QStringList{QStringLiteral("video")});
    // The counts come in picture, video, audio, document, other order (see
    // TopSizeListsEveryKindThatTies): 3 pictures and 2 of each other kind.
    EXPECT_EQ(labels(QStringLiteral("Result"), QStringLiteral("TypeNumber")), QStringList{QStringLiteral("3_2_2_2_2")});
    EXPECT_EQ(UserDefaults::standardUserDefaults().value<uint64_t>(QStringLiteral("CompleteScanCount")), 1u);
    // A scan that ran to its end records full progress, 1.0.
    EXPECT_DOUBLE_EQ(s->gALogData().manualStopScanProgressValue, 1.0);

    // A scan that finds nothing is complete but has no result events.
    root()->scanViewBackAction();
    writeFile(QStringLiteral("none/only.txt"), "one of a kind");
    recorder->clear();
    scanToResults(scratch() + QStringLiteral("/none"), false);
    // The empty scan still counts as complete, but it sends none of the three result events.
    EXPECT_EQ(recorder->count(QStringLiteral("Process"), QStringLiteral("CompleteScan")), 1);
    EXPECT_EQ(recorder->count(QStringLiteral("Process"), QStringLiteral("Scanresultdata")), 0);
    EXPECT_EQ(recorder->count(QStringLiteral("Result"), QStringLiteral("TopSize")), 0);
    EXPECT_EQ(recorder->count(QStringLiteral("Result"), QStringLiteral("TypeNumber")), 0);
}

TEST_F(ScanScreenTest, AStoppedScanSaysSoWithTheProgressItHadReached)
{
    EngineGate gate(EngineGate::Kind::duplicateScan);
    ScanViewController* s = startScan(duplicateTree(), false);
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    // Stopping the scanning timer keeps it from overwriting the progress value set on the next
    // line.
    s->leftScanningViewCtr()->myTimer()->stop();
    // 0.426 appears in the sentence as 42.60% and is rounded to 43 in the CompleteScan label.
    s->leftScanningViewCtr()->setProgressValue(0.426);
    recorder->clear();
    // While scanning, the start button acts as Stop and first asks for confirmation on a sheet.
    s->startAction();
    ASSERT_TRUE(waitForSheet(
        QStringLiteral("Only partial duplicates can be found if you stop scanning. Are you sure you want to stop?")));
    answer(QStringLiteral("Yes"));
    // Disabled at once, before the engine has ended.
    EXPECT_FALSE(s->startBtn()->isEnabled());
    EXPECT_DOUBLE_EQ(viewAlpha(s->startBtn()), 0.3);
    // The stop request has reached the engine while it is still held at the gate.
    EXPECT_TRUE(ScanManager::default_().scanStop());
    gate.open();
    ASSERT_TRUE(waitForResults());
    EXPECT_TRUE(s->gALogData().manualStopScan);
    const QStringList complete = labels(QStringLiteral("Process"), QStringLiteral("CompleteScan"));
    ASSERT_EQ(complete.size(), 1);
    // "b" marks a stopped scan; size, count and seconds vary, but the progress field must be 43
    // from 0.426.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1_b_[^_]+_\\d+_\\d+_43_File$")).match(complete.first()).hasMatch())
        << complete.first().toStdString();
    // Stopped before any file was compared: nothing was found, and the
    // screen says it was stopped, how far it had come, and offers Finish.
    NotDataFinishedViewController* empty = s->notDataFinishedViewCtr();
    EXPECT_EQ(s->contentBox()->contentView(), empty);
    expectSaysStopped(empty, QStringLiteral("The scan was stopped after %1, with 42.60% of it done. No duplicate "
                                            "files had been found by then.")
                                 .arg(scanTime(s->leftScanningViewCtr()->timeSeconds())));
    empty->finishedBtn()->click();
    EXPECT_EQ(root()->mainViewBox()->contentView(), root()->folderSetViewController());
}

// A large-file scan stopped before it found a file says so too, with the
// share its ring showed, and never congratulates; one that ran to its end
// and found nothing still does.
TEST_F(ScanScreenTest, AStoppedLargeFileScanThatFoundNothingSaysItWasStopped)
{
    {
        EngineGate gate(EngineGate::Kind::largeFileScan);
        ScanViewController* s = startScan(largeFileTree(), true);
        ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
        // A real mouse click on the button's centre, rather than a direct call to startAction.
        clickCentre(s->startBtn());
        ASSERT_TRUE(waitForSheet(
            QStringLiteral("Once you stop the scan, only some large files can be found. Are you sure to stop?")));
        answer(QStringLiteral("Yes"));
        // The ring's text is read before the engine ends, and the sentence must quote it exactly
        // as shown.
        const QString covered = s->scanningLargeFileViewController()->circularProgress()->labelText();
        gate.open();
        ASSERT_TRUE(waitForResults());
        NotDataFinishedViewController* empty = s->notDataFinishedViewCtr();
        ASSERT_EQ(s->contentBox()->contentView(), empty);
        expectSaysStopped(empty, QStringLiteral("The scan was stopped after %1, with %2 of it done. No files "
                                                "larger than 10M had been found by then.")
                                     .arg(scanTime(s->scanningLargeFileViewController()->timeSeconds()), covered));
        // Back home so that the second, complete scan can start from a fresh screen.
        root()->scanViewBackAction();
    }
    // A single small file: under the 10M threshold, so a full scan finds nothing and still
    // congratulates.
    writeFile(QStringLiteral("small/only.txt"), "small");
    ScanViewController* s = scanToResults(scratch() + QStringLiteral("/small"), true);
    NotDataFinishedViewController* empty = s->notDataFinishedViewCtr();
    ASSERT_EQ(s->contentBox()->contentView(), empty);
    EXPECT_EQ(empty->wellDoneLabel()->text(), QStringLiteral("Congratulations!"));
    EXPECT_EQ(empty->noDuplicateFilesLabel()->text(),
              QStringLiteral("The folder or drive you scanned has no files larger than 10M."));
    EXPECT_EQ(empty->finishedBtn()->title(), QStringLiteral("Complete"));
}

TEST_F(ScanScreenTest, TopSizeListsEveryKindThatTies)
{
    // The log data reads the scan manager's shared results, so replacing them changes what these
    // strings return.
    ScanViewController::GALogData data;
    ScanManager::default_().updateResults([](ScanManager::Results& r) {
        r = ScanManager::Results();
        r.videoFilesSize = 10;
        r.audioFilesSize = 10;
        r.pictureFilesCount = 1;
        r.videoFilesCount = 2;
        r.audioFilesCount = 3;
        r.documentFilesCount = 4;
        r.otherFilesCount = 5;
    });
    // Video and audio tie at 10 bytes, so both are listed, joined by an underscore.
    EXPECT_EQ(data.topSizeString(), QStringLiteral("video_audio"));
    EXPECT_EQ(data.typeNumberString(), QStringLiteral("1_2_3_4_5"));
    ScanManager::default_().updateResults([](ScanManager::Results& r) { r = ScanManager::Results(); });
    // With every size at zero, all five kinds tie and are listed in this fixed order.
    EXPECT_EQ(data.topSizeString(), QStringLiteral("image_document_video_audio_other"));
    data.manualStopScan = true;
    // A stopped scan's string is "b", the formatted size ("0 B") and the file count, joined by
    // underscores.
    EXPECT_EQ(data.stopSizeCountString(), QStringLiteral("b_0 B_0"));
}

TEST_F(ScanScreenTest, LargeFileScansCountButSendTheirResultEventOncePerScreen)
{
    recorder->clear();
    ScanViewController* s = scanToResults(largeFileTree(), true);
    // A large-file scan still increases the shared complete-scan counter.
    EXPECT_EQ(UserDefaults::standardUserDefaults().value<uint64_t>(QStringLiteral("CompleteScanCount")), 1u);
    // The screen sends no duplicate-scan event; the engine's own one is the
    // large-file form.
    const QStringList complete = labels(QStringLiteral("Process"), QStringLiteral("CompleteScan"));
    ASSERT_EQ(complete.size(), 1);
    // The only CompleteScan event is the large-file one, ending in "_Large".
    EXPECT_TRUE(complete.first().endsWith(QStringLiteral("_Large"))) << complete.first().toStdString();
    EXPECT_EQ(labels(QStringLiteral("Process"), QStringLiteral("Scanresultdata")), QStringList{QStringLiteral("1_Large")});
    // This static flag records that the result event has already been sent for this screen.
    EXPECT_TRUE(ScanViewController::isGAScanFinished());
    // Results shown again (as after a removal) send nothing more.
    s->displayScanFinishedView();
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(recorder->count(QStringLiteral("Process"), QStringLiteral("Scanresultdata")), 1);
}

TEST_F(ScanScreenTest, OnlyTheFirstEndOfAScanActs)
{
    // The large-file engine reports the end of a stopped scan twice.
    EngineGate gate(EngineGate::Kind::largeFileScan);
    ScanViewController* s = startScan(largeFileTree(), true);
    ASSERT_TRUE(waitUntil([&] { return gate.holding(); }));
    s->startAction();
    ASSERT_TRUE(waitForSheet(
        QStringLiteral("Once you stop the scan, only some large files can be found. Are you sure to stop?")));
    answer(QStringLiteral("Yes"));
    // The manual-stop flag is static, set as soon as the user confirms.
    EXPECT_TRUE(ScanViewController::isManualStop());
    // Confirming changes the title and hides the scanning panel at once, without waiting for the
    // engine.
    EXPECT_EQ(s->scanningLargeFileViewController()->scanningTitleLabel()->text(), QStringLiteral("Stop scanning"));
    EXPECT_TRUE(s->scanningLargeFileView()->isHidden());
    gate.open();
    ASSERT_TRUE(waitForResults());
    const auto count = UserDefaults::standardUserDefaults().value<uint64_t>(QStringLiteral("CompleteScanCount"));
    // Waits until the engine's list has settled, so that the late reports below meet a finished
    // scan.
    ASSERT_TRUE(waitUntil([] { return LargeFilesManager::default_().allFiles().size() == 16; }));

    // A late report ends no question the user has just opened ...
    s->backAction();
    const QString back = QStringLiteral("The scanning results won't be saved if you go Back.");
    ASSERT_TRUE(waitForSheet(back));
    // Calling scanFinished directly imitates the engine's second end report.
    s->scanFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetMessage(), back);
    // The second report must not count the scan again.
    EXPECT_EQ(UserDefaults::standardUserDefaults().value<uint64_t>(QStringLiteral("CompleteScanCount")), count);
    answer(QStringLiteral("Cancel"));
    ASSERT_TRUE(waitForNoSheet());

    // ... and does not bring the results back over a removal under way.
    s->setDisplayViewType(State::displayViewTypeRemoving);
    s->displayRemovingView();
    s->scanFinished();
    QCoreApplication::processEvents();
    // The state and the content stay on removal; the results are not shown over it.
    EXPECT_EQ(s->displayViewType(), State::displayViewTypeRemoving);
    EXPECT_EQ(s->contentBox()->contentView(), s->fileRemovingViewCtr());
    EXPECT_EQ(UserDefaults::standardUserDefaults().value<uint64_t>(QStringLiteral("CompleteScanCount")), count);
}
