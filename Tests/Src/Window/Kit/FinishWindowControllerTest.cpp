/*
 * Tests the card shown when a removal ends: its texts for each removal kind and language, the rule
 * that moves the elapsed time under a row that grows too wide, figures that arrive from other
 * threads, the single answer the button gives while the card fades, the stored count and event for
 * large-file removals, the wastebasket animation, dark-appearance colours and the report of files
 * that stayed. The fixture shows a main window, registers it with ModalOverlay and pins the
 * preferred languages to English. Every test builds its controller through make(), which sets the
 * static large-file flag before loading, because the texts and the stored count depend on it.
 * TearDown puts back each static that a test may change, so no test leaks its settings into the
 * next.
 */
#include "Window/FinishWindowController.h"
#include "Window/ModalOverlay.h"

#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "GA/QVDAEventObserver.h"
#include "Lottie/AnimationView.h"
#include "Main/Utilities.h"
#include "QVBaseLib/Helper.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "TestSupport.h"
#include "View/FolderSetViewController.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <thread>

namespace {

// Large files are told apart by the static flag on FolderSetViewController and images by
// setIsDupImages; duplicates set neither.
enum class Mode { duplicates, largeFiles, images };

class FinishWindowControllerTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        main = std::make_unique<QMainWindow>();
        main->setCentralWidget(new QWidget);
        main->resize(1000, 580);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // Without a registered main window, beginSheet has nothing to cover; one test clears it to
        // check that the handler still runs.
        ModalOverlay::setApplicationMainWindow(main.get());
        // Pinned so the expected texts do not depend on the languages of the machine running the
        // tests.
        FinishWindowController::setPreferredLanguages(QStringList{QStringLiteral("en-US")});
    }

    void TearDown() override
    {
        // Ends any modal run still going before the window it covers is destroyed below.
        ModalOverlay::stopModal();
        FinishWindowController::setPreferredLanguages(std::nullopt);
        FolderSetViewController::setIsScanLargeFile(false);
        Helper::setNetworkReachableOverride(false);
        Bundle::main().setResourcePath(QString());
        // Cleared before the main window is reset, so ModalOverlay never holds a pointer to a
        // destroyed window.
        ModalOverlay::setApplicationMainWindow(nullptr);
        main.reset();
        TempHomeTest::TearDown();
    }

    // Made the way the removal screens make it.
    std::unique_ptr<FinishWindowController> make(Mode mode)
    {
        // The flag is static, so every make() sets it either way instead of relying on the last
        // test's value; TearDown clears it.
        FolderSetViewController::setIsScanLargeFile(mode == Mode::largeFiles);
        auto controller = std::make_unique<FinishWindowController>();
        controller->setIsDupImages(mode == Mode::images);
        // Both steps run in this order, as the removal screens run them; calling windowDidLoad a
        // second time leaves the texts as they were.
        controller->loadWindow();
        controller->windowDidLoad();
        return controller;
    }

    // Made as above and shown over the main window with what a removal
    // that removed `removed` files and could not remove `failed` reports.
    std::unique_ptr<FinishWindowController> shownAfter(Mode mode, qint64 removed, qint64 failed)
    {
        auto finish = make(mode);
        // The failed count comes first and the removed count second, the reverse of this helper's
        // parameters.
        finish->showRemoveFailures(failed, removed);
        // The figures are derived from the removed count: removed 3 gives "3 MB" and a count of
        // "3".
        finish->showDataInfo(QStringLiteral("%1 MB").arg(removed), QString::number(removed), QStringLiteral("0m 1s"));
        ModalOverlay::beginSheet(main.get(), finish.get(), true);
        // Runs what showing and the figures posted, so visibility and geometry are settled before
        // the test reads them.
        QCoreApplication::sendPostedEvents();
        return finish;
    }

    std::unique_ptr<QMainWindow> main;
};

}  // namespace

TEST_F(FinishWindowControllerTest, DuplicateModeInEnglish)
{
    const auto finish = make(Mode::duplicates);
    EXPECT_EQ(finish->finishContentLabel()->text(), QStringLiteral("Deduplication Completed!"));
    EXPECT_EQ(finish->filesCountTitleLabel()->text(), QStringLiteral("Duplicate Item(s)"));
    EXPECT_EQ(finish->costTimeTitleLabe()->text(), QStringLiteral("Elapsed Time: "));
    EXPECT_EQ(finish->bottomCostTimeTitleLabe()->text(), QStringLiteral("Elapsed Time: "));
    EXPECT_EQ(finish->finishSavingSpaceLabel()->text(), QStringLiteral("Space Saving"));
    // Before any figures arrive, the size and count read zero and the time reads "0m 0s".
    EXPECT_EQ(finish->freeSizeLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(finish->filesCountLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(finish->costTimeLabel()->text(), QStringLiteral("0m 0s"));
    // A key, not English: its text comes from the table of keys.
    EXPECT_EQ(finish->completeButton()->title(), QStringLiteral("Done"));
    EXPECT_EQ(finish->completeButton()->titleColor(RYTButton::State::normal), QColor(Qt::white));
    EXPECT_EQ(finish->completeButton()->fillColor(RYTButton::State::normal),
              color256(42, 214, 123));
    EXPECT_EQ(finish->completeButton()->fillColor(RYTButton::State::down),
              color256(9, 172, 86));
    // Loading twice changes nothing.
    finish->windowDidLoad();
    EXPECT_EQ(finish->filesCountTitleLabel()->text(), QStringLiteral("Duplicate Item(s)"));
}

TEST_F(FinishWindowControllerTest, TextsPerModeAndForKorean)
{
    FinishWindowController::setPreferredLanguages(QStringList{QStringLiteral("ko-KR"), QStringLiteral("en-US")});
    const auto large = make(Mode::largeFiles);
    EXPECT_EQ(large->finishContentLabel()->text(), QStringLiteral("Cleanup is completed!"));
    // Under Korean the large-file title ends in a space, while under en-GB it ends in ": ", as the
    // later check shows.
    EXPECT_EQ(large->filesCountTitleLabel()->text(), QStringLiteral("Large Files "));
    EXPECT_EQ(large->finishSavingSpaceLabel()->text(), QStringLiteral("확보된 저장 공간"));
    const auto imagesKorean = make(Mode::images);
    EXPECT_EQ(imagesKorean->filesCountTitleLabel()->text(), QStringLiteral("비슷한 이미지: "));
    // Only some captions follow Korean; the heading for images stays in English.
    EXPECT_EQ(imagesKorean->finishContentLabel()->text(), QStringLiteral("Deduplication Completed!"));
    // Korean, not large files: the caption stays as the layout has it.
    EXPECT_EQ(make(Mode::duplicates)->finishSavingSpaceLabel()->text(), QStringLiteral("Space Saving"));

    FinishWindowController::setPreferredLanguages(QStringList{QStringLiteral("en-GB")});
    EXPECT_EQ(make(Mode::images)->filesCountTitleLabel()->text(), QStringLiteral("Similar images: "));
    EXPECT_EQ(make(Mode::largeFiles)->filesCountTitleLabel()->text(), QStringLiteral("Large Files: "));
    // No preferred language at all is not Korean.
    FinishWindowController::setPreferredLanguages(QStringList{});
    // An empty language list takes the non-Korean path, so the saving caption keeps its layout
    // text.
    EXPECT_EQ(make(Mode::largeFiles)->finishSavingSpaceLabel()->text(), QStringLiteral("Space Saving"));
}

TEST_F(FinishWindowControllerTest, ARowWiderThan250PointsMovesTheElapsedTimeBelow)
{
    const auto inlineTime = make(Mode::duplicates);
    // 250 is the widest row that keeps the time inline; the second card, at 251, moves it below.
    inlineTime->detailBox()->setFixedWidth(250);
    inlineTime->showDataInfo(QStringLiteral("1.5  MB"), QStringLiteral("12"), QStringLiteral("1m 05s"));
    // Waits because showDataInfo may apply the figures on a later turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return inlineTime->filesCountLabel()->text() == QStringLiteral("12"); }));
    EXPECT_EQ(inlineTime->freeSizeLabel()->text(), QStringLiteral("1.5  MB"));
    EXPECT_EQ(inlineTime->costTimeLabel()->text(), QStringLiteral("1m 05s"));
    EXPECT_FALSE(inlineTime->costTimeLabel()->isHidden());
    EXPECT_FALSE(inlineTime->costTimeTitleLabe()->isHidden());
    // Inline time means the lower box stays hidden; when the row is too wide, the inline pair is
    // hidden and the lower box shown instead.
    EXPECT_TRUE(inlineTime->bottomDetailBox()->isHidden());

    const auto below = make(Mode::duplicates);
    below->detailBox()->setFixedWidth(251);
    below->showDataInfo(QStringLiteral("1.5  MB"), QStringLiteral("12"), QStringLiteral("1m 05s"));
    ASSERT_TRUE(waitUntil([&] { return below->filesCountLabel()->text() == QStringLiteral("12"); }));
    EXPECT_TRUE(below->costTimeLabel()->isHidden());
    EXPECT_TRUE(below->costTimeTitleLabe()->isHidden());
    EXPECT_FALSE(below->bottomDetailBox()->isHidden());
    EXPECT_EQ(below->bottomCostTimeLabel()->text(), QStringLiteral("1m 05s"));
}

TEST_F(FinishWindowControllerTest, TheRowIsMeasuredWithItsNewTextsAlsoWhenShownAtOnce)
{
    // The caption and the zero figures fit one row; the real figures do not.
    const auto finish = make(Mode::largeFiles);
    finish->showDataInfo(QStringLiteral("12.48  GB"), QStringLiteral("1,386,204"), QStringLiteral("12m 07s"));
    // The sheet begins straight after the figures, so the check below shows that the row was
    // measured with the new texts and not the zero figures.
    ModalOverlay::beginSheet(main.get(), finish.get(), true);
    ASSERT_TRUE(waitUntil([&] { return finish->filesCountLabel()->text() == QStringLiteral("1,386,204"); }));
    int natural = 0;
    for (QLabel* label : {finish->filesCountTitleLabel(), finish->filesCountLabel(), finish->costTimeTitleLabe(),
                          finish->costTimeLabel()}) {
        // Adds up the natural widths of the four labels in the row; that sum must exceed
        // detailRowLimit for the time to move below.
        natural += label->sizeHint().width();
    }
    ASSERT_GT(natural, FinishWindowController::detailRowLimit);
    EXPECT_TRUE(finish->costTimeLabel()->isHidden());
    EXPECT_FALSE(finish->bottomDetailBox()->isHidden());
}

TEST_F(FinishWindowControllerTest, FiguresMayComeFromAnyThreadButNotAfterTheWindowIsGone)
{
    auto finish = make(Mode::duplicates);
    // join() returns before the labels change, so the figures posted from that thread show up only
    // once the event loop runs.
    std::thread([&] { finish->showDataInfo(QStringLiteral("3  GB"), QStringLiteral("7"), QStringLiteral("0m 09s")); })
        .join();
    ASSERT_TRUE(waitUntil([&] { return finish->filesCountLabel()->text() == QStringLiteral("7"); }));
    EXPECT_EQ(finish->freeSizeLabel()->text(), QStringLiteral("3  GB"));

    // From the main thread, where the window is shown right after, the
    // figures stand before the next turn of the event loop.
    finish->showDataInfo(QStringLiteral("1 B"), QStringLiteral("1"), QStringLiteral("0m 01s"));
    // No wait here: on the main thread the labels change within the call.
    EXPECT_EQ(finish->filesCountLabel()->text(), QStringLiteral("1"));
    finish.reset();
    int turns = 0;
    // Lets a few turns of the event loop run after the controller is destroyed, so any figures
    // still queued meet a window that is gone.
    waitUntil([&] { return ++turns > 5; });
}

TEST_F(FinishWindowControllerTest, ThePressEndsTheModalRunAndAnswersOnceWhileFading)
{
    const auto finish = make(Mode::duplicates);
    QList<int> answers;
    finish->setCompletionHandler([&](int response) { answers.append(response); });
    ModalOverlay::beginSheet(main.get(), finish.get(), true);
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::modalWindow() != nullptr; }));

    finish->completeButton()->click();
    // A press answers 1 at once and ends the modal run at once, while the overlay only starts to
    // fade.
    EXPECT_EQ(answers, QList<int>{1});
    EXPECT_EQ(ModalOverlay::modalWindow(), nullptr);
    OverlayView* overlay = ModalOverlay::overlayFor(finish.get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->phase(), OverlayView::Phase::fadingOut);
    // A second press while it fades does nothing.
    finish->completeButton()->click();
    // Neither a second click nor a direct call to the action adds an answer while the card fades,
    // nor after the overlay is gone.
    finish->completeAciton();
    EXPECT_EQ(answers, QList<int>{1});
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::overlayFor(finish.get()) == nullptr; }));
    EXPECT_EQ(answers, QList<int>{1});
}

TEST_F(FinishWindowControllerTest, ReturnPressesTheButton)
{
    const auto finish = make(Mode::duplicates);
    int answers = 0;
    finish->setCompletionHandler([&](int) { ++answers; });
    ModalOverlay::beginSheet(main.get(), finish.get(), true);
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::modalWindow() != nullptr; }));
    main->activateWindow();
    // The main window must be active for the key to reach the focused button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    finish->completeButton()->setFocus();
    // Return on the focused button counts as one press, giving one answer.
    QTest::keyClick(finish->completeButton(), Qt::Key_Return);
    EXPECT_EQ(answers, 1);
}

TEST_F(FinishWindowControllerTest, WithoutAMainWindowTheHandlerIsStillCalled)
{
    const auto finish = make(Mode::duplicates);
    int answers = 0;
    // The handler adds the response, so an answer of 1 shows the handler ran exactly once with
    // response 1.
    finish->setCompletionHandler([&](int response) { answers += response; });
    ModalOverlay::setApplicationMainWindow(nullptr);
    main->hide();
    finish->completeAciton();
    EXPECT_EQ(answers, 1);
}

TEST_F(FinishWindowControllerTest, CountsLargeFileRemovalsAndSendsTheirEvent)
{
    // Reachability is forced on so the events are recorded.
    Helper::setNetworkReachableOverride(true);
    QVDAEventRecorder recorder;
    make(Mode::duplicates);
    make(Mode::images);
    // Duplicate and image cards neither store the count nor send the event.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("CompleteLargeFile")).isValid());
    EXPECT_EQ(recorder.count(QStringLiteral("Process"), QStringLiteral("Complete")), 0);

    for (int i = 0; i < 3; ++i) {
        make(Mode::largeFiles);
    }
    // Each large-file card raises the stored count by one and sends an event labelled with the new
    // count, here 1, 2 and 3.
    EXPECT_TRUE(recorder.contains(QStringLiteral("Process"), QStringLiteral("Complete"), QStringLiteral("1_successDE_Large")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Process"), QStringLiteral("Complete"), QStringLiteral("2_successDE_Large")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Process"), QStringLiteral("Complete"), QStringLiteral("3_successDE_Large")));
    EXPECT_EQ(recorder.count(QStringLiteral("Process"), QStringLiteral("Complete")), 3);
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("CompleteLargeFile")).toLongLong(), 3);
}

TEST_F(FinishWindowControllerTest, StoredValuesThatAreNotCountsAreLeftAlone)
{
    Helper::setNetworkReachableOverride(true);
    QVDAEventRecorder recorder;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("CompleteLargeFile");
    // Any stored non-zero number reads true; only a whole number is counted on.
    defaults.setDouble(2.5, key);
    make(Mode::largeFiles);
    // A stored 2.5 is neither counted on nor replaced, and sends no event; a stored true is
    // treated the same way.
    EXPECT_EQ(defaults.objectForKey(key).toDouble(), 2.5);
    defaults.setBool(true, key);
    make(Mode::largeFiles);
    EXPECT_EQ(recorder.count(QStringLiteral("Process"), QStringLiteral("Complete")), 0);
    // Zero reads false: counting starts again.
    defaults.setInteger(0, key);
    // A stored 0 starts counting again, so the next card stores 1.
    make(Mode::largeFiles);
    EXPECT_TRUE(recorder.contains(QStringLiteral("Process"), QStringLiteral("Complete"), QStringLiteral("1_successDE_Large")));
    defaults.setInteger(41, key);
    make(Mode::largeFiles);
    // 41 is a whole number, so the next card sends the event for 42.
    EXPECT_TRUE(recorder.contains(QStringLiteral("Process"), QStringLiteral("Complete"), QStringLiteral("42_successDE_Large")));
}

TEST_F(FinishWindowControllerTest, TheWastebasketPlaysOnceATenthOfASecondAfterLoading)
{
    const auto finish = make(Mode::duplicates);
    // Right after loading, the view has no animation yet; the animation appears on a later turn of
    // the event loop.
    EXPECT_FALSE(finish->finishAnimationView()->animation());
    ASSERT_TRUE(waitUntil([&] { return finish->finishAnimationView()->animation() != nullptr; }));
    EXPECT_TRUE(finish->finishAnimationView()->imageProvider());
    EXPECT_EQ(finish->finishAnimationView()->loopMode(), Lottie::LottieLoopMode::playOnce);
    ASSERT_TRUE(waitUntil([&] { return !finish->finishAnimationView()->isAnimationPlaying(); }));
    // It plays once and stops at full progress.
    EXPECT_DOUBLE_EQ(finish->finishAnimationView()->currentProgress(), 1.0);
}

TEST_F(FinishWindowControllerTest, MissingAnimationFilesLeaveTheViewEmpty)
{
    // Points resources at a scratch folder that holds no animation files.
    Bundle::main().setResourcePath(scratch());
    const auto finish = make(Mode::duplicates);
    int answers = 0;
    finish->setCompletionHandler([&](int) { ++answers; });
    // The image provider is still set, but no animation is loaded and nothing plays; the button
    // still answers.
    ASSERT_TRUE(waitUntil([&] { return finish->finishAnimationView()->imageProvider() != nullptr; }));
    EXPECT_FALSE(finish->finishAnimationView()->animation());
    EXPECT_FALSE(finish->finishAnimationView()->isAnimationPlaying());
    ModalOverlay::beginSheet(main.get(), finish.get(), true);
    finish->completeButton()->click();
    EXPECT_EQ(answers, 1);
}

TEST_F(FinishWindowControllerTest, TheWhiteCardKeepsLightTextsInTheDarkAppearance)
{
    RYTDarkMode::setForcedAppearance(1);
    const auto finish = make(Mode::duplicates);
    // The appearance is forced only while the card is built; the expected colours are then read in
    // the normal appearance.
    RYTDarkMode::setForcedAppearance(-1);
    QColor detail = RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false);
    // The detail labels use the title colour at half opacity; the heading uses it at full opacity.
    detail.setAlphaF(0.5f);
    EXPECT_EQ(finish->filesCountTitleLabel()->palette().color(QPalette::WindowText), detail);
    EXPECT_EQ(finish->costTimeLabel()->palette().color(QPalette::WindowText), detail);
    EXPECT_EQ(finish->finishContentLabel()->palette().color(QPalette::WindowText),
              RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false));
}

// A removal that could not remove everything says how many stayed, under
// the figures; one that removed nothing claims no completion and shows no
// tick; one where all went well shows neither.
TEST_F(FinishWindowControllerTest, FilesThatCouldNotBeRemovedAreCountedAndNothingRemovedIsNoCompletion)
{
    const auto clean = shownAfter(Mode::largeFiles, 3, 0);
    EXPECT_EQ(clean->finishContentLabel()->text(), QStringLiteral("Cleanup is completed!"));
    EXPECT_FALSE(clean->failedCountLabel()->isVisible());
    EXPECT_FALSE(clean->failedMarkView()->isVisible());
    EXPECT_TRUE(clean->finishAnimationView()->isVisible());
    // Each card is ended before the next is shown over the same main window.
    clean->completeAciton();

    const auto some = shownAfter(Mode::duplicates, 2, 1);
    EXPECT_EQ(some->finishContentLabel()->text(), QStringLiteral("Deduplication Completed!"));
    EXPECT_TRUE(some->failedCountLabel()->isVisible());
    // The count of files that stayed appears in a single line, in the singular for one file.
    EXPECT_EQ(some->failedCountLabel()->text(), QStringLiteral("1 file could not be removed."));
    // Its colour outlives the card being put over the window.
    EXPECT_EQ(some->failedCountLabel()->palette().color(QPalette::WindowText), color256(254, 74, 74));
    EXPECT_TRUE(some->finishAnimationView()->isVisible());
    // The line sits between the figures and the button, inside the card.
    const QRect line = some->failedCountLabel()->geometry();
    EXPECT_GE(line.top(), some->detailBox()->geometry().bottom());
    EXPECT_LE(line.bottom(), some->completeButton()->geometry().top());
    // The button's bottom edge lies within the card's window.
    EXPECT_LE(some->completeButton()->geometry().bottom(), some->window()->height());
    // Waits for the animation so the card is ended only after it has loaded.
    ASSERT_TRUE(waitUntil([&] { return some->finishAnimationView()->animation() != nullptr; }));
    some->completeAciton();

    const auto none = shownAfter(Mode::images, 0, 3);
    // With nothing removed, the heading changes, a failure mark with an image replaces the
    // animation, and the count is in the plural.
    EXPECT_EQ(none->finishContentLabel()->text(), QStringLiteral("Nothing could be removed"));
    EXPECT_EQ(none->failedCountLabel()->text(), QStringLiteral("3 files could not be removed."));
    EXPECT_TRUE(none->failedMarkView()->isVisible());
    EXPECT_FALSE(none->failedMarkView()->pixmap().isNull());
    EXPECT_FALSE(none->finishAnimationView()->isVisible());
    // The freed space is not shown as a gain.
    EXPECT_NE(none->freeSizeLabel()->palette().color(QPalette::WindowText),
              RYTDarkMode::colorNamed(QStringLiteral("TitleLabelGreenColor"), false));
    int answers = 0;
    none->setCompletionHandler([&](int) { ++answers; });
    // A real mouse click on the button gives the same single answer as click().
    QTest::mouseClick(none->completeButton(), Qt::LeftButton);
    EXPECT_EQ(answers, 1);
}
