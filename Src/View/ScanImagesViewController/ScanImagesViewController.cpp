/*
 * Drives the duplicate-image screen through a search, its results and one or more removals, all
 * run by one ScanImagesManager engine: the shared one, or one set for tests. The engine's reports
 * reach the screen through Relay, which queues each one onto the main thread and drops it once the
 * screen is gone. Sheet answers, dialog answers and background tasks likewise hold self_, a shared
 * QPointer that the destructor clears. The engine's scan state, which this code sets to 1, 2, 3, 4
 * and 8, decides what the action button does and which child view fills mainBox: scanning,
 * results, no result or deleting. A removal goes through startRemove, confirmedRemove, an
 * off-thread check of the destination and free space, and then beginRemoval on the images picked
 * at "Yes"; when it ends, a finish card is shown and the results are rebuilt.
 */
#include "ScanImagesViewController.h"
#include "ScanImagesContent.h"

#include "ui_ScanImagesViewController.h"

#include "FinishNotDupImagesViewController.h"
#include "ImagesDeleteViewController.h"
#include "ImagesScanningViewController.h"
#include "ScanImagesSelection.h"
#include "Foundation/Bundle.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileManager.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ResourceValues.h"
#include "Foundation/Trash.h"
#include "Foundation/UserDefaults.h"
#include "Main/AppTermination.h"
#include "Main/GACollectionManager.h"
#include "Main/MainWindow.h"
#include "Main/Utilities.h"
#include "Manager/FreedSpace.h"
#include "Manager/ScanImagesManager.h"
#include "Model/PerferenceInfo.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTFullSizeWindow.h"
#include "View/CustomView/FolderChooserDialog.h"
#include "View/CustomView/PopUpMenuWindow.h"
#include "View/CustomView/TruncatingLabel.h"
#include "View/Extension/KPLExtension.h"
#include "Window/FinishWindowController.h"
#include "View/CustomView/KPLBox.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"
#include "View/Extension/ScanScreenLook.h"
#include "QVLibrary/RYTImage.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Engine set by setEngineForTesting; while it is null, engine() falls back to
// ScanImagesManager::shared().
ScanImagesManager* gEngine = nullptr;

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

QColor blue()
{
    return color256(65, 111, 244);
}

QColor red()
{
    return color256(254, 74, 74);
}

// A negative byte count is clamped to 0 before the cast to uint64_t, so a delta that fell below
// zero shows as zero instead of wrapping to a huge size.
QString sizeText(qint64 bytes)
{
    return transformedFileSize(uint64_t(std::max<qint64>(0, bytes)), true, true);
}

// For example, count 3 gives "3(" followed by the size text and ")".
QString countLabel(qint64 count, qint64 bytes)
{
    return QStringLiteral("%1(%2)").arg(count).arg(sizeText(bytes));
}

void setColor(QLabel* label, const QColor& color)
{
    ScanScreenLook::keepColor(label, QPalette::WindowText, color);
}

// The last path component of a folder, trimmed of blanks and line ends.
QString folderTitle(const QByteArray& path)
{
    QByteArray trimmed = path;
    // The size > 1 guard keeps a lone "/". Worked cases: "/a/b/Photos//" is chopped to
    // "/a/b/Photos" and yields "Photos"; "/" stays "/", lastIndexOf gives 0, and mid(1) yields an
    // empty title.
    while (trimmed.size() > 1 && trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    return shownName(trimmed.mid(trimmed.lastIndexOf('/') + 1)).trimmed();
}

QByteArray trashPath()
{
    return Trash::homeTrash();
}

}  // namespace

// Takes the engine's reports on its threads and hands them to the screen on
// the main thread, in the order received, if the screen is still there. Only
// the main thread reads the screen pointer.
class ScanImagesViewController::Relay final : public ScanImagesManagerDelegate,
                                              public ScanImagesRemoveManagerDelegate,
                                              public std::enable_shared_from_this<Relay> {
public:
    // The screen is held as a QPointer, so it reads null once the screen is destroyed. The relay
    // itself may outlive the screen in queued tasks.
    explicit Relay(ScanImagesViewController* screen) : screen_(screen) {}

    void scanImageManagerDidStart(ScanImagesManager* m) override
    {
        // Only the engine pointer is captured; this report carries nothing else.
        post([m](ScanImagesViewController* s) { s->scanImageManagerDidStart(m); });
    }
    void scanImagesManagerProgressDidChanged(ScanImagesManager* m, double ratio, qint64 total,
                                             const QString& path) override
    {
        // [=] copies ratio, total and path into the task, so they stay valid after the engine's
        // call on its own thread has returned.
        post([=](ScanImagesViewController* s) { s->scanImagesManagerProgressDidChanged(m, ratio, total, path); });
    }
    void scanImagesManagerScanData(ScanImagesManager* m, const ScanImagesGroupList& groups) override
    {
        // The group list is copied into the queued task, not referenced, because the engine's
        // argument may not outlive this call.
        post([=](ScanImagesViewController* s) { s->scanImagesManagerScanData(m, groups); });
    }
    void scanImagesManagerScanDidFinished(ScanImagesManager* m, int state) override
    {
        post([=](ScanImagesViewController* s) { s->scanImagesManagerScanDidFinished(m, state); });
    }
    void scanImagesManagerScanDidStop(ScanImagesManager* m, int state) override
    {
        post([=](ScanImagesViewController* s) { s->scanImagesManagerScanDidStop(m, state); });
    }
    void removeManagerDidStart(ScanImagesManager* m) override
    {
        post([m](ScanImagesViewController* s) { s->removeManagerDidStart(m); });
    }
    void removeManagerProgressDidChange(ScanImagesManager* m, double progress) override
    {
        post([=](ScanImagesViewController* s) { s->removeManagerProgressDidChange(m, progress); });
    }
    void removeManagerDidStop(ScanImagesManager* m) override
    {
        post([m](ScanImagesViewController* s) { s->removeManagerDidStop(m); });
    }
    void removeMangerDidFinish(ScanImagesManager* m) override
    {
        post([m](ScanImagesViewController* s) { s->removeMangerDidFinish(m); });
    }
    void removeManagerRemovedAfterEnd(ScanImagesManager* m) override
    {
        post([m](ScanImagesViewController* s) { s->removeManagerRemovedAfterEnd(m); });
    }

private:
    template <typename F>
    void post(F work)
    {
        // shared_from_this keeps the relay alive until the queued task has run, even if the screen
        // and its relay_ go first. This needs the relay to be owned by a shared_ptr, which the
        // constructor's make_shared gives.
        DispatchQueue::main().async([self = shared_from_this(), work] {
            // The QPointer is read only here, on the main thread, where the screen is also
            // destroyed. A screen that is gone makes the report a no-op.
            if (ScanImagesViewController* screen = self->screen_) {
                work(screen);
            }
        });
    }

    QPointer<ScanImagesViewController> screen_;
};

// --- Engine ---------------------------------------------------------------------

ScanImagesManager& ScanImagesViewController::engine()
{
    // Every use of the engine in this file goes through here, so a test engine replaces the shared
    // one everywhere, including inside static callbacks.
    return gEngine ? *gEngine : ScanImagesManager::shared();
}

void ScanImagesViewController::setEngineForTesting(ScanImagesManager* engine)
{
    gEngine = engine;
}

uint ScanImagesViewController::scanState() const
{
    return engine().scanState();
}

ScanImagesManagerDelegate* ScanImagesViewController::engineDelegate() const
{
    // Hands out a raw pointer; relay_ keeps ownership, and the engine is detached from it in the
    // destructor.
    return relay_.get();
}

// --- Set-up ---------------------------------------------------------------------

ScanImagesViewController::ScanImagesViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::ScanImagesViewController>())
    , relay_(std::make_shared<Relay>(this))
    , self_(std::make_shared<QPointer<ScanImagesViewController>>(this))
{
    setObjectName(QStringLiteral("ScanImagesViewController"));
    ui_->setupUi(this);
    // The delete view is made up front but kept hidden. removeManagerDidStart discards it and
    // makes a fresh one for each removal.
    imageDeleteViewCtr_ = ViewController::initUseNibName<ImagesDeleteViewController>();
    imageDeleteViewCtr_->setParent(ui_->mainBox);
    imageDeleteViewCtr_->hide();
    connect(ui_->backBtn, &QAbstractButton::clicked, this, &ScanImagesViewController::backBtnAction);
    connect(ui_->stopBtn, &QAbstractButton::clicked, this, &ScanImagesViewController::stopBtnAction);
    // viewDidLoad runs only after setupUi, because every step in it uses ui_ widgets.
    viewDidLoad();
}

ScanImagesViewController::~ScanImagesViewController()
{
    *self_ = nullptr;
    // With self_ already cleared, pending callbacks see no screen. Clearing these delegate links
    // keeps the pop-up and the result view from calling into a screen that is being destroyed.
    ui_->popUpButton->setDelegate(nullptr);
    if (imageResultViewCtr_) {
        imageResultViewCtr_->setDelegate(nullptr);
    }
    // Holds on a removal are let go, so a stop question that can no longer be answered leaves the
    // engine's removal running.
    stopHolds_.releaseAll();
    ScanImagesManager& images = engine();
    // The engine holds the relay weakly: taken away, and the calls it makes
    // to it now returned, before the relay may go with this screen.
    const bool searchDelegate = images.delegate() == relay_.get();
    images.detachRemoveDelegate(relay_.get());
    images.detachDelegate(relay_.get());
    // Only a search this screen started is stopped. One that reports elsewhere keeps running.
    if (images.isSearching() && searchDelegate) {
        images.stop();
        // Going while the search runs (the program ends under it): let it
        // wind down, so no search is left running into the program's end.
        images.waitUntilSearchEnds(3000);
    }
}

void ScanImagesViewController::viewDidLoad()
{
    setMainContent(imagesScanningViewCtr());
    // State 1 is set before the buttons are built; in that state stopBtnAction asks whether to
    // stop the search.
    engine().setScanState(1);
    setUpView();
    leftOutNoticeConfig();
    configPopBtn();
}

void ScanImagesViewController::leftOutNoticeConfig()
{
    ScanScreenLook::setUpLeftOutNotice(ui_->leftOutNoticeBox, ui_->leftOutNoticeContent, ui_->leftOutNoticeIcon,
                                       ui_->leftOutNoticeLabel);
    // Hidden until updateLeftOutNotice is given a non-empty list.
    ui_->leftOutNoticeView->hide();
}

void ScanImagesViewController::updateLeftOutNotice(const QList<LeftOutFolder>& leftOut,
                                                   const QList<UnreadFile>& unread)
{
    // With nothing left out and nothing unread, the notice is hidden and the label is left as it
    // was.
    if (leftOut.isEmpty() && unread.isEmpty()) {
        ui_->leftOutNoticeView->hide();
        return;
    }
    NotDataFinishedViewController::showLeftOutLines(ui_->leftOutNoticeLabel, leftOut, true, 3, unread);
    ui_->leftOutNoticeView->show();
}

QWidget* ScanImagesViewController::leftOutNoticeView() const { return ui_->leftOutNoticeView; }
QLabel* ScanImagesViewController::leftOutNoticeLabel() const { return ui_->leftOutNoticeLabel; }

void ScanImagesViewController::setUpView()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ScanImagesViewController { background: rgb(237,240,245); }"
                                 " #mainBox { background: rgb(237,240,245); border: none; border-radius: 8px; }"));
    RYTButton* back = ui_->backBtn;
    back->setCornerRadius(4);
    back->setTitle(localized("Back"));
    {
        RYTDarkMode::LightAppearanceScope light;
        back->setTitleColor(RYTButton::backTitleColor(), RYTButton::backTitleColor(), RYTButton::backTitleColor(),
                            RYTButton::backTitleColor());
    }
    back->setButtonBorderColor(RYTButton::backBorderColor(), RYTButton::backBorderColor(), RYTButton::backBorderColor(),
                               RYTButton::backBorderColor());
    back->setButtonStateColor(Qt::white, color256(246, 247, 250), color256(237, 240, 245), Qt::white);
    // Back stays dimmed and disabled during the search; scanEnded enables it.
    setButtonEnabled(back, false);
    // The action button starts as "Stop". scanEnded, removeManagerDidStart and
    // dupImagesRemoveFinish retitle it to "Remove", "Finish", "Complete" or "Stop" again.
    setActionButton(localized("Stop"));
    back->show();
    ui_->stopBtn->show();
    ui_->selectTip->setText(localized("Selected:"));
    ui_->selectTip->show();
    ui_->selectCount->show();
    setColor(ui_->selectCount, blue());
    {
        RYTDarkMode::LightAppearanceScope light;
        setColor(ui_->selectTip, RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false));
    }
    for (QLabel* label : {ui_->selectTip, ui_->selectCount}) {
        QFont font = label->font();
        font.setPixelSize(13);
        label->setFont(font);
    }
    ui_->popUpButton->show();
}

void ScanImagesViewController::setButtonEnabled(RYTButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // One opacity effect per button is made on first use and reused afterwards, so repeated calls
    // do not stack effects.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    // A disabled button is drawn at 30% opacity.
    effect->setOpacity(enabled ? 1.0 : 0.3);
}

void ScanImagesViewController::setActionButton(const QString& title)
{
    RYTButton* button = ui_->stopBtn;
    button->setCornerRadius(4);
    button->setTitle(title);
    RYTDarkMode::LightAppearanceScope light;
    const QColor normal = RYTButton::normalColor();
    const QColor hover = RYTButton::hoverColor();
    button->setTitleColor(normal, hover, hover, hover);
    button->setButtonBorderColor(normal, hover, hover, hover);
    button->setButtonStateColor(Qt::white, color256(246, 248, 254), color256(237, 242, 253), Qt::white);
}

void ScanImagesViewController::setMainContent(QWidget* view)
{
    // Setting the view already shown does nothing, so callers may repeat it freely.
    if (mainBoxContent_ == view) {
        return;
    }
    if (mainBoxContent_) {
        mainBoxContent_->hide();
        // The old view is only hidden and taken out of the layout, not deleted; the child
        // controllers keep it for reuse.
        ui_->mainBoxLayout->removeWidget(mainBoxContent_);
    }
    mainBoxContent_ = view;
    if (view) {
        view->setParent(ui_->mainBox);
        ui_->mainBoxLayout->addWidget(view);
        view->show();
    }
}

ImagesScanningViewController* ScanImagesViewController::imagesScanningViewCtr()
{
    return childController(imagesScanningViewCtr_, ui_->mainBox);
}

ImagesScanResultViewController* ScanImagesViewController::imageResultViewCtr()
{
    // childController fills the member when it is empty. The delegate is set only at that moment,
    // and dupImagesRemoveFinish clears the member to force a fresh view.
    if (!imageResultViewCtr_) {
        childController(imageResultViewCtr_, ui_->mainBox)->setDelegate(this);
    }
    return imageResultViewCtr_;
}

FinishNotDupImagesViewController* ScanImagesViewController::scanfinishEmptyViewCtr()
{
    return childController(scanfinishEmptyViewCtr_, ui_->mainBox);
}

RYTButton* ScanImagesViewController::backBtn() const { return ui_->backBtn; }
RYTButton* ScanImagesViewController::stopBtn() const { return ui_->stopBtn; }
PopUpButton* ScanImagesViewController::popUpButton() const { return ui_->popUpButton; }
QLabel* ScanImagesViewController::selectTip() const { return ui_->selectTip; }
QLabel* ScanImagesViewController::selectCount() const { return ui_->selectCount; }
QFrame* ScanImagesViewController::mainBox() const { return ui_->mainBox; }
ImagesDeleteViewController* ScanImagesViewController::imageDeleteViewCtr() const { return imageDeleteViewCtr_; }
FinishWindowController* ScanImagesViewController::finishWindowController() const { return finishWindow_; }

QWidget* ScanImagesViewController::sheetWindow() const
{
    // Sheets are put over the application's main window rather than over this widget.
    return ModalOverlay::applicationMainWindow();
}

// --- Scan -----------------------------------------------------------------------

void ScanImagesViewController::configScanImages(const QByteArrayList& folderList)
{
    folderList_ = folderList;
    // scanning_ stays true until scanEnded runs for either a finish or a stop.
    scanning_ = true;
    {
        // Made and dropped: a missing settings file is written with its
        // defaults, which the engine then reads.
        PerferenceInfo settings;
    }
    ScanImagesManager* images = &engine();
    // The search runs on a global queue. The task holds a copy of relay_, so the relay lives as
    // long as the search does.
    DispatchQueue::global().async([relay = relay_, folderList, images] {
        images->setDelegate(relay.get());
        images->findDuplicateImages(folderList);
        // After findDuplicateImages returns, the delegate is cleared only if it is still this
        // relay, so a delegate set meanwhile by another screen is not wiped.
        if (images->delegate() == relay.get()) {
            images->setDelegate(nullptr);
        }
    });
}

void ScanImagesViewController::scanImageManagerDidStart(ScanImagesManager*)
{
    // window() returns this when the screen has no top-level around it. Only a real outer window
    // has its full-screen button disabled for the search.
    if (QWidget* w = window(); w != this) {
        setMainWindowFullScreenButtonEnable(w, false);
    }
    ui_->selectTip->hide();
    ui_->selectCount->hide();
    ui_->popUpButton->hide();
}

void ScanImagesViewController::scanImagesManagerProgressDidChanged(ScanImagesManager*, double ratio, qint64,
                                                                   const QString& path)
{
    // Each report updates both the path line and the progress ring.
    ImagesScanningViewController* scanning = imagesScanningViewCtr();
    scanning->setUpLeftScanningView(path);
    scanning->setProgress(ratio);
}

void ScanImagesViewController::scanImagesManagerScanData(ScanImagesManager*, const ScanImagesGroupList& groups)
{
    // Partial groups are kept so that stateLabel and the Back log see what was found so far.
    dupImagesArray_ = groups;
    imagesScanningViewCtr()->reloadCollctionView(groups);
}

void ScanImagesViewController::scanImagesManagerScanDidFinished(ScanImagesManager*, int)
{
    scanEnded(false);
}

void ScanImagesViewController::scanImagesManagerScanDidStop(ScanImagesManager*, int)
{
    scanEnded(true);
}

void ScanImagesViewController::scanEnded(bool stopped)
{
    // Any open "stop?" question is closed first and its ticket is spent, so a late "Yes" cannot
    // stop the next phase.
    endStopQuestion();
    scanning_ = false;
    ImagesScanningViewController* scanning = imagesScanningViewCtr();
    scanning->myTimer()->stop();
    ScanImagesManager& images = engine();
    // The final groups are read again from the engine rather than taken from the last ScanData
    // report, then recounted so the selection totals follow the items.
    dupImagesArray_ = images.dupImages();
    ScanImagesSelection::recount(dupImagesArray_);
    gaCollection(stopped);
    setButtonEnabled(ui_->backBtn, true);
    if (!dupImagesArray_.isEmpty()) {
        if (!stopped) {
            counterEvent(QStringLiteral("EnterImageResultView"), QStringLiteral("Scanresultdata"), QStringLiteral("_Image"));
        }
        ui_->selectTip->show();
        ui_->selectCount->show();
        ui_->popUpButton->show();
        // Stopped with results gives state 3. Finished gives 2, unless the engine already reports
        // 3. Both states lead stopBtnAction to startRemove.
        if (stopped) {
            images.setScanState(3);
        } else if (images.scanState() != 3) {
            images.setScanState(2);
        }
        setActionButton(localized("Remove"));
        changeSelectLabel(dupImagesArray_);
        ui_->backBtn->show();
        ImagesScanResultViewController* result = imageResultViewCtr();
        setMainContent(result);
        // The notice is filled before the list loads. Results get the notice bar, while the
        // no-result branch clears it and passes the lists to its own view.
        updateLeftOutNotice(images.leftOutFolders(), images.unreadFiles());
        result->reloadListViewData(dupImagesArray_, true);
        if (!stopped) {
            GACollectionManager::default_().collectionResultGA(dupImagesArray_);
        }
    } else {
        // State 4 makes the action button go back home, titled "Finish" after a stop and
        // "Complete" after a full search.
        images.setScanState(4);
        setActionButton(stopped ? localized("Finish") : localized("Complete"));
        setButtonEnabled(ui_->stopBtn, true);
        ui_->backBtn->hide();
        FinishNotDupImagesViewController* empty = scanfinishEmptyViewCtr();
        setMainContent(empty);
        if (stopped) {
            // What the ring and the clock last showed: how far it had come.
            empty->setStopped(scanning->circularProgress()->labelText(), scanning->timeSeconds());
        } else {
            empty->tipsLabel()->setText(localized("There are no similar images found on your computer."));
        }
        // The no-result view names them itself.
        updateLeftOutNotice({}, {});
        empty->setLeftOutFolders(images.leftOutFolders(), images.unreadFiles());
        ui_->selectTip->hide();
        ui_->selectCount->hide();
        ui_->popUpButton->hide();
    }
    // Re-enables the outer window's full-screen button that scanImageManagerDidStart disabled.
    if (QWidget* w = window(); w != this) {
        setMainWindowFullScreenButtonEnable(w, true);
    }
}

// --- Buttons --------------------------------------------------------------------

void ScanImagesViewController::endStopQuestion()
{
    // A stop question still open belongs to a scan or removal that is over:
    // it closes, and an answer can no longer act.
    ++questionTicket_;
    // Only a sheet this screen opened as a stop question is ended, and only if the global sheet
    // controller still shows one.
    if (stopQuestionShowing_) {
        stopQuestionShowing_ = false;
        // The global controller is checked for null before isShowing is called.
        if (SheetWindowController::globalSheetController() && SheetWindowController::globalSheetController()->isShowing()) {
            SheetWindowController::endSheet();
        }
    }
}

void ScanImagesViewController::askToStop(const QString& question, std::function<void(bool)> answered)
{
    // Only the question of the scan or removal in hand may act: one that
    // ended meanwhile (endStopQuestion) moved the ticket on.
    const quint64 ticket = ++questionTicket_;
    stopQuestionShowing_ = true;
    auto self = self_;
    SheetWindowController::beginSheet(SheetWindowController::SheetActionType::uncertain, question, localized("Yes"),
                                      localized("Cancel"), sheetWindow(), nullptr,
                                      [self, ticket, answered = std::move(answered)](int answer) {
                                          ScanImagesViewController* screen = *self;
                                          if (!screen || ticket != screen->questionTicket_) {
                                              return;
                                          }
                                          screen->stopQuestionShowing_ = false;
                                          // An answer of 1 is the first button, "Yes"; any other
                                          // value reaches answered as false.
                                          answered(answer == 1);
                                      });
}

void ScanImagesViewController::stopBtnAction()
{
    ScanImagesManager& images = engine();
    const uint state = images.scanState();
    // State 1: the button is disabled while the question shows. "Yes" stops the search through
    // engine(), which works even if the screen has gone; "Cancel" enables the button again on a
    // living screen.
    if (state == 1) {
        setButtonEnabled(ui_->stopBtn, false);
        auto self = self_;
        askToStop(localized("Only a few similar images will be found.  Are you sure to stop?"), [self](bool yes) {
            if (yes) {
                engine().stop();
            } else if (ScanImagesViewController* screen = *self) {
                screen->setButtonEnabled(screen->ui_->stopBtn, true);
            }
        });
    } else if (state == 3 || state == 2 || state == 8) {
        // States 2, 3 and 8 all come after a search or a removal with results left; the button
        // then starts a removal.
        startRemove();
    } else if (state == 4) {
        backToHome();
    } else if (state == 6) {
        // Nothing more goes, and the clock stands, while the user decides.
        std::shared_ptr<RemoveHold::Holding> holding = stopHolds_.hold(images.removeHold());
        // In state 6 the engine's removal hold is taken before asking, so no further image is
        // removed while the question is open.
        auto self = self_;
        askToStop(localized("Only a few similar images will be erased. Are you sure to stop?"),
                  [self, holding](bool yes) {
                      if (yes) {
                          engine().stopRemove();
                      }
                      // Let go only once the stop is set, so that no image goes
                      // after a "Yes"; the clock goes on once nothing holds it.
                      holding->release();
                      if (ScanImagesViewController* screen = *self) {
                          // Tells stopHolds_ this question has been answered, so the destructor's
                          // releaseAll does not touch it again.
                          screen->stopHolds_.answered(holding);
                      }
                  });
    }
}

void ScanImagesViewController::backBtnAction()
{
    auto self = self_;
    SheetWindowController::beginSheet(
        SheetWindowController::SheetActionType::uncertain, localized("The scanning results will not be saved if you go back."),
        localized("Yes"), localized("Cancel"), sheetWindow(), nullptr, [self](int answer) {
            ScanImagesViewController* screen = *self;
            // Any answer but "Yes", or a screen already gone, leaves everything as it is.
            if (!screen || answer != 1) {
                return;
            }
            // Both values are read before backToHome, which clears the engine's groups and hands
            // control to the delegate. Nothing of the screen is used after that call.
            const bool report = !screen->isStartRemove_;
            const QString label = screen->stateLabel(false);
            screen->backToHome();
            if (report) {
                asyncGALog(QStringLiteral("Process"), QStringLiteral("Back"), label);
            }
        });
}

void ScanImagesViewController::backToHome()
{
    NotificationCenter::defaultCenter().post(didHiddenMainWindowTitleNotification());
    // fullScreen_ follows the window-did-enter and window-did-exit calls. Full screen is left
    // before going home only if the window is an RYTFullSizeWindow.
    if (fullScreen_) {
        if (auto* full = qobject_cast<RYTFullSizeWindow*>(window())) {
            full->toggleFullScreen();
        }
    }
    // The engine's groups are dropped before the delegate is told, so the next screen starts
    // empty.
    engine().removeDupimagesArray();
    if (delegate_) {
        delegate_->scanImagesViewBackAction();
    }
}

// Returns false in every case; whether the program ends is left to askToExit. Its callback logs
// the close with stateLabel, but only while no removal has started.
bool ScanImagesViewController::isShouldCloseWindow()
{
    auto self = self_;
    // "Yes" stops a running search (and a removal after the image in hand)
    // before the program ends.
    AppTermination::askToExit([self] {
        if (ScanImagesViewController* screen = *self) {
            if (!screen->isStartRemove_) {
                asyncGALog(QStringLiteral("Process"), QStringLiteral("Close"), screen->stateLabel(true));
            }
        }
        return false;
    });
    return false;
}

void ScanImagesViewController::windowDidEnterFullScreen()
{
    fullScreen_ = true;
}

void ScanImagesViewController::windowDidExitFullScreen()
{
    fullScreen_ = false;
}

// --- Removal mode ---------------------------------------------------------------

void ScanImagesViewController::configPopBtn()
{
    PopUpButton* pop = ui_->popUpButton;
    pop->setDelegate(this);
    ScanImagesManager& images = engine();
    const std::optional<qint64> stored = defaults().value<qint64>(QStringLiteral("dupImageRemoveType"));
    // Only a stored type from 0 to 2 is taken. A missing or out-of-range value leaves the engine's
    // own remove type in force.
    if (stored && *stored >= 0 && *stored <= 2) {
        images.setRemoveType(uint(*stored));
    }
    // Kept as text that gives back the folder's every byte.
    images.setRemovePath(FilePath::fromStoredText(defaults().stringForKey(QStringLiteral("dupImageRemovePath"))));
    QString third = localized("Remove to the Folder...");
    // The third item names the folder only when folder mode is in force and a path is known;
    // otherwise it keeps the generic "Remove to the Folder..." title.
    if (images.removeType() == 2 && !images.removePath().isEmpty()) {
        third = fillPlaceholders(localized("Remove to %@"), {folderTitle(images.removePath())});
    }
    pop->addItems({localized("Discard to the Trash"), localized("Permanently Deleted"), third});
    QString shown;
    switch (images.removeType()) {
    case 0:
        pop->setSelectedIndex(0);
        pop->menuWindow()->selectItemAt(0);
        // Trash mode always resets the path to the home Trash, whatever path was stored.
        images.setRemovePath(trashPath());
        shown = localized("Discard to the Trash");
        break;
    case 1:
        pop->setSelectedIndex(1);
        pop->menuWindow()->selectItemAt(1);
        images.setRemovePath(QByteArray());
        shown = localized("Permanently Deleted");
        break;
    // Type 2, or any other value the engine reports, selects the folder item and keeps the stored
    // path.
    default:
        pop->setSelectedIndex(2);
        pop->menuWindow()->selectItemAt(2);
        shown = third;
        break;
    }
    pop->selectedTitle()->setText(shown);
    pop->selectedTitle()->setToolTip(plainToolTip(shown));
    pop->setToolTip(plainToolTip(shown));
    {
        // The pop-up lies on the screen's fixed light background.
        RYTDarkMode::LightAppearanceScope light;
        pop->selectedTitle()->setTextColor(RYTDarkMode::colorNamed(QStringLiteral("LabelColor"), false));
    }
    // The width is recomputed after the title is set, since the title's length decides it.
    pop->updatePopUpButtonWidth();
}

void ScanImagesViewController::popupButtonSelect(PopUpButton*, const QString&)
{
    PopUpButton* pop = ui_->popUpButton;
    ScanImagesManager& images = engine();
    // The index is read from the button, not from the title passed in.
    switch (pop->selectedIndex()) {
    case 0:
        images.setRemoveType(0);
        images.setRemovePath(trashPath());
        // Trash and permanent delete are stored at once. The folder mode is stored only after a
        // folder has been chosen.
        defaults().setInteger(0, QStringLiteral("dupImageRemoveType"));
        break;
    case 1:
        images.setRemoveType(1);
        images.setRemovePath(QByteArray());
        defaults().setInteger(1, QStringLiteral("dupImageRemoveType"));
        break;
    case 2: {
        auto self = self_;
        // Runs after the dialog closes, possibly after the screen is gone; self_ guards every use
        // of the screen.
        auto answer = [self](std::optional<QByteArray> chosen) {
            ScanImagesViewController* screen = *self;
            if (!screen) {
                return;
            }
            PopUpButton* button = screen->ui_->popUpButton;
            ScanImagesManager& engineInUse = engine();
            if (!chosen) {
                // Back to the item of the mode in force.
                const uint mode = engineInUse.removeType();
                // On cancel, a trash or delete mode in force is shown again. If folder mode is
                // already in force, the button is left showing it.
                if (mode <= 1) {
                    button->setSelectedIndex(int(mode));
                    button->menuWindow()->selectItemAt(int(mode));
                    const QString title = button->itemTitles().value(int(mode));
                    button->selectedTitle()->setText(title);
                    button->selectedTitle()->setToolTip(plainToolTip(title));
                    button->setToolTip(plainToolTip(title));
                    button->updatePopUpButtonWidth();
                }
                return;
            }
            // The type and the path are stored together. FilePath::storedText is used so that
            // fromStoredText in configPopBtn gives the same bytes back.
            defaults().setInteger(2, QStringLiteral("dupImageRemoveType"));
            defaults().setObject(FilePath::storedText(*chosen), QStringLiteral("dupImageRemovePath"));
            engineInUse.setRemoveType(2);
            engineInUse.setRemovePath(*chosen);
            button->setRemovePath(QFile::decodeName(*chosen));
            const QString title = fillPlaceholders(localized("Remove to %@"), {folderTitle(*chosen)});
            button->selectedTitle()->setText(title);
            button->selectedTitle()->setToolTip(plainToolTip(title));
            button->setToolTip(plainToolTip(title));
            // The pop-up is closed and the third item is retitled, so the menu names the chosen
            // folder from now on.
            button->closePopupWindow();
            button->updateIndexTitle(2, title);
        };
        // Asynchronous: the event loop goes on while it shows. The program's
        // one folder chooser answers on accept with the folder's bytes, also
        // for a name that is not UTF-8.
        auto* dialog = new FolderChooserDialog(window(), QString(), false);
        // The dialog deletes itself once it closes; nothing here keeps its pointer afterwards.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::finished, this, [answer, dialog](int result) {
            // Only the first chosen folder is used. A rejected dialog, or one that names no
            // folder, gives an empty byte array.
            const QByteArray folder = result == QDialog::Accepted ? dialog->chosenFolders().value(0) : QByteArray();
            // No folder named counts as no choice: the mode in force stays.
            answer(folder.isEmpty() ? std::nullopt : std::optional<QByteArray>(folder));
        });
        dialog->open();
        break;
    }
    default:
        break;
    }
}

// --- Removal --------------------------------------------------------------------

void ScanImagesViewController::counterEvent(const QString& key, const QString& action, const QString& suffix)
{
    qint64 count = 1;
    // If boolForKey reports the key unset, counting starts again at 1.
    if (defaults().boolForKey(key)) {
        // A value that is not a whole number is left alone and not reported.
        const std::optional<qint64> stored = defaults().value<qint64>(key);
        if (!stored) {
            return;
        }
        // Example: a stored value of 4 is written back as 5 and logged as "5" followed by the
        // suffix.
        count = *stored + 1;
    }
    defaults().setInteger(count, key);
    asyncGALog(QStringLiteral("Process"), action, QString::number(count) + suffix);
}

void ScanImagesViewController::startRemoveGACollection()
{
    GACollectionManager& ga = GACollectionManager::default_();
    // "1" is logged for the collection view, "2" for the other view.
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("ViewMode"),
               ga.isCollectionView() ? QStringLiteral("1") : QStringLiteral("2"));
    // The total of images is handed over before ViewImage is logged, because imageTotalCount() is
    // read in that event.
    ga.setImageTotalCount(totalImageNum_);
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("ViewImage"),
               QStringLiteral("%1_%2_%3").arg(ga.imageHoverCount()).arg(ga.imageDoubleClickCount()).arg(ga.imageTotalCount()));
    ga.collctionImageSelectedGA();
    ga.collctionGSelectResult(dupImagesArray_);
    ga.collectionZoomGA();
    counterEvent(QStringLiteral("ClickImagesRemove"), QStringLiteral("ClickDuplicate"), QStringLiteral("_Image"));
}

void ScanImagesViewController::startRemove()
{
    startRemoveGACollection();
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("Selectquantity"),
               QStringLiteral("%1_%2").arg(selectImagesNum_).arg(totalImageNum_));
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("Selectsize"),
               sizeText(selectImagesSize_) + QStringLiteral("_") + sizeText(totalImageSize_));
    ScanImagesManager& images = engine();
    QString text;
    QString label;
    // The question text and the event label follow the remove type. Any other type leaves both
    // empty, and the sheet still asks.
    switch (images.removeType()) {
    case 0:
        text = localized("Are you sure you want to remove the selected images? These pictures will move to the Trash (if "
                         "similar images are located on an external or network drive, they will be copied to the Trash "
                         "and removed from that drive).");
        label = QStringLiteral("recycle_Image");
        break;
    case 1:
        text = localized("Those images will be permanently deleted. Are you sure to continue?");
        label = QStringLiteral("delete_Image");
        break;
    case 2:
        text = fillPlaceholders(localized("Are you sure to move the selected files to %@?"),
                                {shownName(images.removePath())});
        label = QStringLiteral("File_Image");
        break;
    default:
        break;
    }
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("Remove"), label);
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("FullScreen"),
               fullScreen_ ? QStringLiteral("1_Image") : QStringLiteral("2_Image"));
    auto self = self_;
    SheetWindowController::beginSheet(SheetWindowController::SheetActionType::uncertain, text, localized("Yes"),
                                      localized("Cancel"), sheetWindow(), nullptr, [self](int answer) {
                                          // Only "Yes" on a screen that still exists moves on to
                                          // confirmedRemove.
                                          if (ScanImagesViewController* screen = *self; screen && answer == 1) {
                                              screen->confirmedRemove();
                                          }
                                      });
}

namespace {
QList<ScanImagesViewController::Pick> picksOf(const QList<ScanImagesItemPtr>& items)
{
    QList<ScanImagesViewController::Pick> picks;
    picks.reserve(items.size());
    for (const ScanImagesItemPtr& item : items) {
        // The raw path bytes are preferred; only an item without them has its imagePath encoded
        // with QFile::encodeName.
        picks.append({item->rawPath().isEmpty() ? QFile::encodeName(item->imagePath()) : item->rawPath(), item->imageSize()});
    }
    return picks;
}

QList<ScanImagesItemPtr> pickedImages(const ScanImagesGroupList& groups)
{
    QList<ScanImagesItemPtr> picked;
    for (const ScanImagesGroupItemPtr& group : groups) {
        for (const ScanImagesItemPtr& item : group->dupImageItems()) {
            // Null items and items that are not selected are skipped.
            if (item && item->isSelect()) {
                picked.append(item);
            }
        }
    }
    return picked;
}
}  // namespace

ScanImagesViewController::SpaceCheck ScanImagesViewController::isSpaceEnough(const QByteArray& destination,
                                                                             const ScanImagesGroupList& groups)
{
    return isSpaceEnough(destination, picksOf(pickedImages(groups)));
}

ScanImagesViewController::SpaceCheck ScanImagesViewController::isSpaceEnough(const QByteArray& destination,
                                                                             const QList<Pick>& picks)
{
    SpaceCheck check;
    // With no destination (permanent delete), a default-constructed check is returned and nothing
    // is examined.
    if (destination.isEmpty()) {
        return check;
    }
    struct stat target {};
    // If the destination cannot be stat'ed, no image can be known to share its device, so every
    // image is counted as needing room.
    const bool targetKnown = ::stat(destination.constData(), &target) == 0;
    // A move within one volume needs no room: only images elsewhere count.
    const bool wholeLength = FreedSpace::holesTakeRoomIn(destination);
    for (const Pick& pick : picks) {
        struct stat st {};
        // lstat examines a link itself, not its target.
        if (::lstat(pick.path.constData(), &st) != 0) {
            continue;  // gone: its removal fails on its own, taking no room
        }
        // Only images on another device than the destination add to needed; a move within one
        // volume needs no room.
        if (!targetKnown || st.st_dev != target.st_dev) {
            // What the copy writes: a sparse file's holes take no room.
            const uint64_t room =
                FreedSpace::roomForCopy(pick.path, uint64_t(std::max<qint64>(0, pick.size)), wholeLength);
            // Each room value is clamped to the qint64 range before it is added to needed.
            check.needed += qint64(std::min<uint64_t>(room, uint64_t(std::numeric_limits<qint64>::max())));
        }
    }
    // If the free size is unknown it is taken as 0, so any positive need is refused.
    check.free = qint64(std::min<uint64_t>(FileManager::default_().systemFreeSize(destination).value_or(0),
                                           uint64_t(std::numeric_limits<qint64>::max())));
    TSLOG(QStringLiteral("system free size = "), QString::number(check.free), QStringLiteral(", selected file size = "),
          QString::number(check.needed));
    // Example: free 5 GB and needed 7 GB give enough false; showInsufficientSpace then asks for
    // the 2 GB difference.
    check.enough = check.needed <= 0 || check.free >= check.needed;
    if (!check.enough) {
        // Without a label the volume is named by its mount point, so the
        // refusal always says where.
        check.volumeName = FileManager::default_().volumeName(destination).value_or(shownName(destination));
    }
    return check;
}

void ScanImagesViewController::showInsufficientSpace(const SpaceCheck& check)
{
    const QString text = fillPlaceholders(
        localized("There is insufficient space on disk %@. Please choose to permanently delete these files or you can "
                  "free up %@ space on disk %@ before removing duplicate files."),
        {check.volumeName, transformedFileSize(uint64_t(std::max<qint64>(0, check.needed - check.free)), false, true),
         check.volumeName});
    // A single "OK" button; the sheet has no answer handler.
    SheetWindowController::beginSheet(SheetWindowController::SheetActionType::determine, text, localized("OK"), QString(),
                                      sheetWindow(), nullptr, nullptr);
}

void ScanImagesViewController::setPicksFrozen(bool frozen)
{
    // removalChecking_ makes confirmedRemove ignore repeats while a check runs. The result view is
    // disabled so the picks cannot change under it.
    removalChecking_ = frozen;
    if (imageResultViewCtr_) {
        imageResultViewCtr_->setEnabled(!frozen);
    }
}

void ScanImagesViewController::confirmedRemove()
{
    if (removalChecking_) {
        return;
    }
    // What is picked now is what is checked and removed.
    frozenPicks_ = pickedImages(dupImagesArray_);
    // The picks are frozen before any check, so a change made during the background check does not
    // alter what gets removed.
    ScanImagesManager& images = engine();
    const uint mode = images.removeType();
    // Permanent delete needs neither a destination nor room, so it starts at once.
    if (mode == 1) {
        beginRemoval();
        return;
    }
    QByteArray destination = images.removePath();
    // Trash mode always checks the home Trash, not the stored remove path.
    if (mode == 0) {
        destination = Trash::homeTrash();
    }
    const QList<Pick> picks = picksOf(frozenPicks_);
    // Unfrozen again on the main thread when the check reports back, whatever its outcome.
    setPicksFrozen(true);
    auto self = self_;
    // The destination and the images are examined off the main thread, on
    // what was picked at "Yes".
    DispatchQueue::global().async([self, mode, destination, picks] {
        bool missing = false;
        // The Trash is made when it is not there yet; one that cannot take
        // files says why, not that a folder is missing.
        Error trashError;
        // The Trash is checked for use only in trash mode, and trashError keeps the reason for the
        // sheet.
        const bool trashUnusable = mode == 0 && !Trash::checkUsable(&trashError);
        struct stat st {};
        // An empty path, a failed stat or a path that is not a folder all count as missing.
        if (destination.isEmpty() || ::stat(destination.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            missing = true;  // a destination that is not a folder counts as missing
        }
        // Room is measured only when the destination exists and can be used.
        const SpaceCheck check = missing || trashUnusable ? SpaceCheck() : isSpaceEnough(destination, picks);
        DispatchQueue::main().async([self, missing, trashUnusable, trashError, check] {
            ScanImagesViewController* screen = *self;
            if (!screen) {
                return;
            }
            // The outcomes are tried in order: an unusable Trash, a missing folder, too little
            // room, and only then the removal.
            screen->setPicksFrozen(false);
            if (trashUnusable) {
                // The Trash error is shown only if there is a main window to put the sheet over.
                if (QWidget* parent = ModalOverlay::applicationMainWindow()) {
                    SheetWindowController::beginSheet(SheetWindowController::SheetActionType::determine,
                                                      trashError.localizedDescription(), localized("OK"), QString(),
                                                      parent, nullptr, nullptr);
                }
                return;
            }
            if (missing) {
                SheetWindowController::showContentFolderNotExist();
                return;
            }
            if (!check.enough) {
                screen->showInsufficientSpace(check);
                return;
            }
            screen->beginRemoval();
        });
    });
}

void ScanImagesViewController::beginRemoval()
{
    const uint state = engine().scanState();
    // Removal starts only from states 2, 3 or 8; a screen that moved on during the check ignores
    // the result.
    if (state != 2 && state != 3 && state != 8) {
        return;  // the screen moved on while the destination was checked
    }
    ui_->popUpButton->hide();
    ui_->selectTip->hide();
    ui_->selectCount->hide();
    ui_->backBtn->hide();
    ScanImagesManager& images = engine();
    // The removal takes the picks checked at "Yes", whatever came between.
    const QSet<const ScanImagesItem*> frozen = [this] {
        // Picks are compared by item identity, so renamed or changed items still match.
        QSet<const ScanImagesItem*> set;
        for (const ScanImagesItemPtr& item : frozenPicks_) {
            set.insert(item.get());
        }
        return set;
    }();
    // The frozen list is used once; removalPicks_ is rebuilt and later counts this removal's
    // failures.
    frozenPicks_.clear();
    removalPicks_.clear();
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        for (const ScanImagesItemPtr& item : group->dupImageItems()) {
            if (item) {
                const bool picked = frozen.contains(item.get());
                // Every item's selection is reset to the frozen set: an item picked after "Yes" is
                // unpicked, and one unpicked after "Yes" is picked again.
                item->setIsSelect(picked);
                if (picked) {
                    // Tried anew: what an earlier removal said of it is past.
                    item->setIsRemoveFailed(false);
                    item->setRemoveError(std::nullopt);
                    removalPicks_.append(item);
                }
            }
        }
    }
    // Totals are recounted after the reset so that they match the selection actually removed.
    ScanImagesSelection::recount(dupImagesArray_);
    // The relay receives the removal's reports as well; the destructor detaches it.
    images.setRemoveDelegate(relay_.get());
    // The removal edits the groups it is given: it gets copies holding the
    // same images.
    ScanImagesGroupList clones;
    clones.reserve(dupImagesArray_.size());
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        clones.append(group->clone());
    }
    isStartRemove_ = true;
    // The engine counts what every removal since the search removed; this
    // removal's own share is what it adds from here.
    removedBefore_ = {images.removeImagesSuccessCount(), images.removeImagesSuccessSize()};
    // The engine gets clones that hold the same images, so its edits leave dupImagesArray_ as it
    // was.
    images.removeDuplicatesImages(clones);
}

void ScanImagesViewController::removeManagerDidStart(ScanImagesManager*)
{
    // Late removals are not applied while the deleting view is up; dupImagesRemoveFinish turns
    // this on again.
    resultsAfterRemoval_ = false;
    defaults().setInteger(11, QStringLiteral("CloseView"));
    counterEvent(QStringLiteral("EnterRemoving"), QStringLiteral("Remover"), QStringLiteral("_Image"));
    if (imageDeleteViewCtr_) {
        // The delete view made earlier is discarded later through the event loop, and a fresh one
        // is made for each removal.
        imageDeleteViewCtr_->deleteLater();
    }
    imageDeleteViewCtr_ = ViewController::initUseNibName<ImagesDeleteViewController>();
    ScanImagesManager* images = &engine();
    const qint64 before = removedBefore_.count;
    // The count shown counts only this removal. Example: with 10 removed before it and 14 now, the
    // view reads 4.
    imageDeleteViewCtr_->removedCount = [images, before] { return images->removeImagesSuccessCount() - before; };
    setMainContent(imageDeleteViewCtr_);
    setActionButton(localized("Stop"));
    setButtonEnabled(ui_->stopBtn, true);
    // The delete view starts only after it fills mainBox and the action button reads "Stop".
    imageDeleteViewCtr_->startRemove();
}

void ScanImagesViewController::removeManagerProgressDidChange(ScanImagesManager*, double progress)
{
    // Progress reaching a view already discarded is skipped.
    if (imageDeleteViewCtr_) {
        imageDeleteViewCtr_->updateFilesCountLabel(progress);
    }
}

void ScanImagesViewController::removeManagerDidStop(ScanImagesManager*)
{
    removalEnded(true);
}

void ScanImagesViewController::removeMangerDidFinish(ScanImagesManager*)
{
    removalEnded(false);
}

void ScanImagesViewController::removeManagerRemovedAfterEnd(ScanImagesManager*)
{
    // The groups on show are brought up to date; a removal on screen takes
    // it in when its groups come back.
    if (resultsAfterRemoval_ && engine().takeLateRemovals().count > 0) {
        // takeLateRemovals also resets the engine's late count; a count of 0 leaves the results
        // untouched.
        dupImagesRemoveFinish();
    }
}

void ScanImagesViewController::removalEnded(bool stopped)
{
    // An open stop question is closed and its ticket spent, so a late "Yes" cannot stop the next
    // removal.
    endStopQuestion();
    defaults().setInteger(12, QStringLiteral("CloseView"));
    counterEvent(QStringLiteral("imageRemoveFinish"), QStringLiteral("Complete"),
                 stopped ? QStringLiteral("_stoppedDE_Image") : QStringLiteral("_successDE_Image"));
    ScanImagesManager& images = engine();
    double seconds = 0;
    if (imageDeleteViewCtr_) {
        imageDeleteViewCtr_->myTimer()->stop();
        seconds = imageDeleteViewCtr_->timeSeconds();
    }
    // The finish window tells what this removal removed; "Deleted:" below
    // the groups keeps the whole since the search.
    const QString freed = sizeText(images.removeImagesSuccessSize() - removedBefore_.size);
    // Counts are this removal's share, found by subtracting the snapshot taken in beginRemoval.
    const QString count = QString::number(images.removeImagesSuccessCount() - removedBefore_.count);
    // 1e-9 is added before truncation, so a value such as 2.9999999999 for 3 seconds still gives
    // 3.
    const QString time = formatDateEn(int64_t(seconds + 1e-9));
    QWidget* top = window();
    // Without an outer window no card can be shown, so the results are rebuilt at once.
    if (top == this) {
        dupImagesRemoveFinish();
        return;
    }
    if (finishWindow_) {
        // A card left from an earlier removal is discarded later through the event loop before the
        // new one is made.
        finishWindow_->deleteLater();
    }
    finishWindow_ = new FinishWindowController(this);
    finishWindow_->setIsDupImages(true);
    finishWindow_->loadWindow();
    finishWindow_->windowDidLoad();
    // The failures first: the figures lay the card out, and what is styled
    // after that is undone when the card is put over the window.
    finishWindow_->showRemoveFailures(
        std::count_if(removalPicks_.begin(), removalPicks_.end(),
                      [](const ScanImagesItemPtr& item) { return item->isRemoveFailed(); }),
        images.removeImagesSuccessCount() - removedBefore_.count);
    // Failures are counted only among this removal's picks marked failed; the figures follow them,
    // as the note above requires.
    finishWindow_->showDataInfo(freed, count, time);
    auto self = self_;
    // Closing the card rebuilds the results, if the screen still exists.
    finishWindow_->setCompletionHandler([self](int) {
        if (ScanImagesViewController* screen = *self) {
            screen->dupImagesRemoveFinish();
        }
    });
    // The card is put over the top-level window.
    ModalOverlay::beginSheet(top, finishWindow_, true);
}

void ScanImagesViewController::dupImagesRemoveFinish()
{
    ScanImagesManager& images = engine();
    // What went after the removal had ended is shown gone like the rest.
    images.takeLateRemovals();
    // From now on removeManagerRemovedAfterEnd refreshes these results when late removals come in.
    resultsAfterRemoval_ = true;
    dupImagesArray_ = images.dupImages();
    // The removal cleared what it could not remove: every value follows the
    // images again.
    ScanImagesSelection::recount(dupImagesArray_);
    // With every group gone, nothing is left to show and the screen goes home.
    if (dupImagesArray_.isEmpty()) {
        backToHome();
        return;
    }
    // The old result view is unhooked and hidden at once, and deleted later. imageResultViewCtr
    // then builds a fresh one with this screen as its delegate.
    if (imageResultViewCtr_) {
        imageResultViewCtr_->setDelegate(nullptr);
        imageResultViewCtr_->hide();
        imageResultViewCtr_->deleteLater();
        imageResultViewCtr_ = nullptr;
    }
    // State 8 lets the button start another removal, and lets changeSelectLabel show "Deleted:"
    // when nothing is picked.
    images.setScanState(8);
    setActionButton(localized("Remove"));
    changeSelectLabel(dupImagesArray_);
    ui_->backBtn->show();
    ImagesScanResultViewController* result = imageResultViewCtr();
    setMainContent(result);
    result->reloadListViewData(dupImagesArray_, true);
    ui_->popUpButton->show();
    ui_->selectTip->show();
    ui_->selectCount->show();
    ui_->backBtn->show();
    // The counter already reads "Deleted:" when nothing is picked. Images a
    // stopped removal left picked are what "Remove" acts on next, so the
    // counter keeps naming them.
}

void ScanImagesViewController::showDeleted()
{
    ScanImagesManager& images = engine();
    ui_->selectTip->setText(localized("Deleted:"));
    // These are the engine's totals for every removal since the search, unlike the per-removal
    // share in the finish card.
    ui_->selectCount->setText(countLabel(images.removeImagesSuccessCount(), images.removeImagesSuccessSize()));
    setColor(ui_->selectCount, red());
}

void ScanImagesViewController::changeSelectLabel(const ScanImagesGroupList& groups)
{
    dupImagesArray_ = groups;
    const ScanImagesSelection::Totals totals = ScanImagesSelection::totals(groups);
    totalImageNum_ = totals.totalCount;
    totalImageSize_ = totals.totalSize;
    const uint state = engine().scanState();
    // Any pick enables the button and shows the selection in blue.
    if (totals.selectedCount > 0) {
        selectImagesNum_ = totals.selectedCount;
        selectImagesSize_ = totals.selectedSize;
        ui_->selectTip->setText(localized("Selected:"));
        ui_->selectCount->setText(countLabel(selectImagesNum_, selectImagesSize_));
        setColor(ui_->selectCount, blue());
        setButtonEnabled(ui_->stopBtn, true);
    } else if (state == 7 || state == 8) {
        selectImagesNum_ = 0;
        selectImagesSize_ = 0;
        showDeleted();
        setButtonEnabled(ui_->stopBtn, false);
    } else {
        selectImagesNum_ = 0;
        selectImagesSize_ = 0;
        ui_->selectTip->setText(localized("Selected:"));
        ui_->selectCount->setText(countLabel(0, 0));
        setColor(ui_->selectCount, blue());
        setButtonEnabled(ui_->stopBtn, false);
    }
}

// --- Usage events ---------------------------------------------------------------

QString ScanImagesViewController::stateLabel(bool countFirst) const
{
    const uint state = engine().scanState();
    // Outside states 2 and 3 the label is empty, and callers log it as such.
    if (state != 2 && state != 3) {
        return {};
    }
    qint64 size = 0;
    qint64 count = 0;
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        size += group->groupSize();
        count += group->dupImageItems().size();
    }
    const QString mark = state == 2 ? QStringLiteral("a_") : QStringLiteral("b_");
    // For example, state 2 with 12 images gives "a_12_" followed by the size text and "_Image"
    // when countFirst is true; the size comes first otherwise.
    if (countFirst) {
        return mark + QString::number(count) + QStringLiteral("_") + sizeText(size) + QStringLiteral("_Image");
    }
    return mark + sizeText(size) + QStringLiteral("_") + QString::number(count) + QStringLiteral("_Image");
}

void ScanImagesViewController::gaCollection(bool isStop)
{
    qint64 size = 0;
    qint64 count = 0;
    for (const ScanImagesGroupItemPtr& group : dupImagesArray_) {
        size += group->groupSize();
        count += group->dupImageItems().size();
    }
    ImagesScanningViewController* scanning = imagesScanningViewCtr();
    // The fields are: the stored scan-click count (0 if it is missing), a for finished or b for
    // stopped, the size, the count, whole seconds and the progress in percent, truncated. Example:
    // progress 0.456 gives 45.
    const QStringList parts = {QString::number(defaults().value<qint64>(QStringLiteral("ClickDupImageScan")).value_or(0)),
                               isStop ? QStringLiteral("b") : QStringLiteral("a"),
                               sizeText(size),
                               QString::number(count),
                               QString::number(qint64(scanning->timeSeconds() + 1e-9)),
                               QString::number(qint64(scanning->progressValue() * 100))};
    // The fields are joined with underscores and end in "_Image".
    asyncGALog(QStringLiteral("Process"), QStringLiteral("CompleteScan"), parts.join(QLatin1Char('_')) + QStringLiteral("_Image"));
}
