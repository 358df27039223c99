/*
 * Tests the main menu and main window that the shell fixture launches. Menu items are found by
 * object name on the menu bar and triggered. Results are observed through the fixture's `opened`
 * list, the global sheet controller, the update and feedback dialogs, and notifications posted to
 * the default NotificationCenter. The tests cover the built links and the sheets shown when the
 * desktop can open neither a web address nor a folder, plus the title's visibility, fade and
 * colour. They also cover About and Preferences windows, dialog placement and modality, the View
 * menu's visibility, close handling, and reaching every menu item from the keyboard.
 */
#include "ShellFixture.h"

#include "View/FolderSetViewController.h"

#include "Foundation/NotificationCenter.h"
#include "Main/MainMenu.h"
#include "Main/MainViewController.h"
#include "Main/MainWindow.h"
#include "Main/UpdateManager.h"
#include "QVFeedback/RYFFeedback.h"
#include "Refreshkit/RYTUpdateManager.h"
#include "Window/AboutWindowController.h"
#include "Window/SheetWindowController.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "DesktopDatabase.h"
#include "UrlCatcher.h"

#include <QFile>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTextEdit>
#include <QTest>
#include <QStyle>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QSet>
#include <QPointer>

namespace {
QAction* menuAction(MainMenu& nib, const char* name)
{
    // The lookup searches all children of the menu bar, including those inside menus. It returns
    // null when no action has that name, and callers use the result without checking.
    return nib.window()->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
}

// This counts calls to makePreferenceWindow, so a test can tell whether the preferences window was
// made once or again.
int g_preferenceWindowsMade = 0;
QDialog* makePreferenceWindow()
{
    ++g_preferenceWindowsMade;
    return new QDialog;
}
}  // namespace

using MenuTest = ShellTest;

TEST_F(MenuTest, LinksAreBuiltFromTheInformationListWithTheVersionQuery)
{
    MainMenu& made = launch();
    menuAction(made, "helpAction")->trigger();
    menuAction(made, "openPrivacyUrl")->trigger();
    menuAction(made, "openUserUrl")->trigger();
    // Each link's address is followed by the p and v query, v being 100 here. The three links open
    // in the order they were triggered.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://twinsweep.example/guide?p=twinsweep&v=100"),
                                   QStringLiteral("https://twinsweep.example/privacy?p=twinsweep&v=100"),
                                   QStringLiteral("https://twinsweep.example/terms?p=twinsweep&v=100")}));
    opened.clear();
    menuAction(made, "openLogPath")->trigger();
    // Open Log Folder hands over the Logs folder under the support folder as a local path, not a
    // web address.
    EXPECT_EQ(opened, QStringList{supportFolder() + QStringLiteral("/Logs")});
}

// Help on a desktop that cannot open a web address says so in a sheet whose
// address can be copied; where the desktop opens it, nothing is said.
TEST_F(MenuTest, HelpThatNoBrowserOpensIsSaidWithTheAddressToCopy)
{
    MainMenu& made = launch();
    const QString address = QStringLiteral("https://twinsweep.example/guide?p=twinsweep&v=100");
    // The desktop's own opener, which has no browser here.
    Workspace::setOpenerForTesting(nullptr);
    menuAction(made, "helpAction")->trigger();
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    ASSERT_TRUE(sheet && sheet->isShowing());
    EXPECT_TRUE(sheet->labelTextField()->text().contains(QStringLiteral("no web browser")));
    QTextEdit* field = sheet->copyableField();
    ASSERT_NE(field, nullptr);
    // The copyable field becomes visible only after the sheet appears, so the test waits for it.
    ASSERT_TRUE(waitUntil([field] { return field->isVisible(); }));
    EXPECT_EQ(field->toPlainText(), address);
    EXPECT_TRUE(field->isReadOnly());
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    // A single click in the read-only field selects the whole address.
    ASSERT_TRUE(waitUntil([&] { return field->textCursor().selectedText() == address; }));
    // The clipboard is cleared first, so the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(field, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    // Return still answers the notice from the field.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([sheet] { return !sheet->isShowing(); }));

    // With an https handler in place the address goes to it, and no sheet is shown.
    UrlCatcher browser(QStringLiteral("https"));
    menuAction(made, "helpAction")->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(address)});
    EXPECT_FALSE(SheetWindowController::globalSheetController()->isShowing());
}

// Open Log Folder on a desktop without a file manager says so, with the
// folder's path to copy.
TEST_F(MenuTest, ALogFolderNoFileManagerOpensIsSaidWithItsPath)
{
    MainMenu& made = launch();
    DesktopDatabase desktop;
    Workspace::setOpenerForTesting(nullptr);
    menuAction(made, "openLogPath")->trigger();
    // The sheet may appear after the trigger returns, so the test waits for it.
    ASSERT_TRUE(waitUntil([] {
        SheetWindowController* sheet = SheetWindowController::globalSheetController();
        return sheet && sheet->isShowing();
    }));
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    EXPECT_TRUE(sheet->labelTextField()->text().contains(QStringLiteral("no file manager")));
    ASSERT_NE(sheet->copyableField(), nullptr);
    EXPECT_EQ(sheet->copyableField()->toPlainText(), supportFolder() + QStringLiteral("/Logs"));
    QTest::keyClick(sheet->copyableField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([sheet] { return !sheet->isShowing(); }));
}

TEST_F(MenuTest, PolicyItemsAreHiddenAfterLaunchAndTheTitleComesFromTheBundle)
{
    MainMenu& made = nib();
    // These states are set before launch so the test can see launch override them: policy items
    // hidden and the title taken from the bundle.
    made.mainWindow()->privacyMenuBtn()->setVisible(true);
    made.mainWindow()->windowTitle()->setText(QStringLiteral("from the layout"));
    launch();
    EXPECT_FALSE(made.mainWindow()->privacyMenuBtn()->isVisible());
    EXPECT_FALSE(made.mainWindow()->userMenuBtn()->isVisible());
    EXPECT_TRUE(made.mainWindow()->updateMenuBtn()->isVisible());
    EXPECT_EQ(made.mainWindow()->windowTitle()->text(), QStringLiteral("Twinsweep"));
    // After launch the window box shows the main view controller.
    EXPECT_EQ(made.mainWindow()->windowBox()->contentView(), made.mainWindow()->mainViewController());
}

TEST_F(MenuTest, TitleFadesOnTheTwoNotifications)
{
    MainMenu& made = launch();
    QLabel* title = made.mainWindow()->windowTitle();
    auto opacity = [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(title->graphicsEffect());
        // A label with no opacity effect counts as fully opaque.
        return effect ? effect->opacity() : 1.0;
    };
    for (int i = 0; i < 2; ++i) {
        // Two hide notifications are posted. The show that follows restores the title at once, so
        // the hides are not counted.
        NotificationCenter::defaultCenter().post(didHiddenMainWindowTitleNotification());
    }
    // titleAlpha drops to 0 at once. The opacity effect reaches 0 later, and the label stays
    // visible while faded.
    EXPECT_EQ(made.mainWindow()->titleAlpha(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return opacity() == 0.0; }));
    EXPECT_TRUE(title->isVisible());
    NotificationCenter::defaultCenter().post(didShowMainWindowTitleNotification());
    ASSERT_TRUE(waitUntil([&] { return opacity() == 1.0; }));
    EXPECT_EQ(made.mainWindow()->titleAlpha(), 1.0);
}

TEST_F(MenuTest, TheTitleFollowsTheDesktopsAppearanceWhileTheProgramRuns)
{
    MainMenu& made = launch();
    QLabel* title = made.mainWindow()->windowTitle();
    const auto titleColour = [&] { return title->palette().color(QPalette::WindowText); };
    // The expected colours come from the same named-colour lookup, once for light and once for
    // dark.
    const QColor light = RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), false);
    const QColor dark = RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), true);
    EXPECT_EQ(titleColour(), light);

    // The desktop's change reaches the widgets through the event queue.
    QApplication::setPalette(QPalette(QColor(40, 42, 46)));
    EXPECT_TRUE(waitUntil([&] { return titleColour() == dark; }));
    // The standard palette is restored, which must bring the light colour back.
    QApplication::setPalette(QApplication::style()->standardPalette());
    EXPECT_TRUE(waitUntil([&] { return titleColour() == light; }));
}

TEST_F(MenuTest, AboutIsMadeAnewAndPreferencesAreKept)
{
    MainMenu& made = launch();
    menuAction(made, "aboutAction")->trigger();
    QPointer<AboutWindowController> first = made.mainWindow()->aboutWindowController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->window()->isVisible());
    first->window()->close();
    // This calls the window's handler directly rather than the menu item. It must make a new
    // controller, while the closed first one is deleted and its QPointer goes null.
    made.mainWindow()->aboutAction();
    EXPECT_NE(made.mainWindow()->aboutWindowController(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    made.mainWindow()->aboutWindowController()->window()->close();

    // Without a preferences window the item does nothing; with one it is made once.
    menuAction(made, "openPreferenceWindow")->trigger();
    // No maker is installed yet, so the item makes no window.
    EXPECT_EQ(made.mainWindow()->preferenceWindow(), nullptr);
    g_preferenceWindowsMade = 0;
    // The counter is reset before the maker is installed. The second trigger reuses the closed
    // window, so exactly one is made.
    MainWindow::setPreferenceWindowMaker(&makePreferenceWindow);
    menuAction(made, "openPreferenceWindow")->trigger();
    QDialog* preferences = made.mainWindow()->preferenceWindow();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    // Preferences is modal to the whole application, unlike the window-modal update and feedback
    // dialogs.
    EXPECT_EQ(preferences->windowModality(), Qt::ApplicationModal);
    preferences->close();
    menuAction(made, "openPreferenceWindow")->trigger();
    EXPECT_EQ(made.mainWindow()->preferenceWindow(), preferences);
    EXPECT_EQ(g_preferenceWindowsMade, 1);
    preferences->close();
    // The maker is cleared so later tests again start without one.
    MainWindow::setPreferenceWindowMaker(nullptr);
}

TEST_F(MenuTest, UpdateAndFeedbackItemsOpenTheirDialogs)
{
    MainMenu& made = launch();
    menuAction(made, "checkUpdateAction")->trigger();
    RYTUpdateManager* update = UpdateManager::default_().updateManager();
    // The update dialog appears asynchronously and needs a wait. The feedback dialog exists as
    // soon as its item has been triggered.
    ASSERT_TRUE(waitUntil([&] { return update->dialog() != nullptr; }));
    EXPECT_TRUE(update->dialog()->isVisible());
    update->dialog()->close();

    menuAction(made, "feedBackAction")->trigger();
    RYFFeedbackDialog* feedback = RYFFeedback::currentDialog();
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isVisible());
    delete feedback;
}

// Both dialogs belong to the main window: centred over it, and the window
// takes no input while they are open.
TEST_F(MenuTest, UpdateAndFeedbackDialogsOpenCentredOverTheMainWindowAndModalToIt)
{
    MainMenu& made = launch();
    // The window is moved to a known place and shown, so its centre is a fixed point.
    made.window()->move(30, 20);
    made.window()->show();
    const QPoint centre = made.window()->geometry().center();
    const auto expectCentredOverTheWindow = [&](QDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), made.window());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->isVisible());
        const QPoint offset = dialog->geometry().center() - centre;
        // Each dialog must be parented to the window, window-modal, and centred within 24 pixels
        // of Manhattan distance from the window's centre.
        EXPECT_LE(offset.manhattanLength(), 24) << offset.x() << "," << offset.y();
    };

    menuAction(made, "checkUpdateAction")->trigger();
    RYTUpdateManager* update = UpdateManager::default_().updateManager();
    ASSERT_TRUE(waitUntil([&] { return update->dialog() != nullptr; }));
    expectCentredOverTheWindow(update->dialog());
    update->dialog()->close();

    menuAction(made, "feedBackAction")->trigger();
    RYFFeedbackDialog* feedback = RYFFeedback::currentDialog();
    ASSERT_NE(feedback, nullptr);
    expectCentredOverTheWindow(feedback);
    // The result page has its image.
    EXPECT_FALSE(feedback->okImageView()->pixmap().isNull());
    delete feedback;
}

// A menu with nothing in it is not offered: the View menu holds only the
// full-screen item, which the home screen hides.
TEST_F(MenuTest, TheViewMenuShowsOnlyWhileItHasAnItem)
{
    MainMenu& made = launch();
    QAction* view = nullptr;
    for (QAction* action : made.window()->menuBar()->actions()) {
        // Titles are compared without their mnemonic marker. If several matched, the last one
        // would be used.
        if (MainMenu::withoutMnemonic(action->text()) == QStringLiteral("View")) {
            view = action;
        }
    }
    ASSERT_NE(view, nullptr);
    // The View menu is hidden on the home screen and follows the full-screen show and hide
    // notifications.
    EXPECT_FALSE(view->isVisible());
    NotificationCenter::defaultCenter().post(didShowFullScreenNotification());
    EXPECT_TRUE(view->isVisible());
    NotificationCenter::defaultCenter().post(didHiddenFullScreenNotification());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MenuTest, CloseIsAnsweredByTheRootControllerOnlyWhileItsViewIsInTheBox)
{
    MainMenu& made = launch();
    MainWindow* mainWindow = made.mainWindow();
    // A scan is started from home with the scratch folder. While it runs, the root controller
    // holds its view in the box and refuses to close.
    scanFromHome({QFile::encodeName(scratch())}, &FolderSetViewController::scanImagesBtnAction);
    EXPECT_FALSE(mainWindow->isShouldCloseWindow());
    SheetWindowController::endSheet();
    QWidget other;
    // With another widget in the box the window may close. The main view controller is put back
    // before the local widget is destroyed.
    mainWindow->windowBox()->setContentView(&other);
    EXPECT_TRUE(mainWindow->isShouldCloseWindow());
    mainWindow->windowBox()->setContentView(mainWindow->mainViewController());
}

namespace {

// The texts of `owner`'s titles or items, words only, and whether each has
// an underlined letter no other of them has.
QStringList wordsOf(QWidget* owner, bool& lettersOwn)
{
    // Separators are skipped. lettersOwn ends up false if any item has no mnemonic or shares one
    // with an earlier item, ignoring case.
    QStringList words;
    QSet<QString> letters;
    lettersOwn = true;
    for (QAction* action : owner->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        words << MainMenu::withoutMnemonic(action->text());
        const QString letter = QKeySequence::mnemonic(action->text()).toString().toLower();
        lettersOwn = lettersOwn && !letter.isEmpty() && !letters.contains(letter);
        letters.insert(letter);
    }
    return words;
}

QMenu* openMenu()
{
    // The open popup is returned as a QMenu, or null when no menu is open.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace

// Every menu title and item has a letter of its own, its words unchanged;
// F10 opens the first menu at its first item, Alt and a title's letter open
// that menu (Alt+H: Help), Alt alone and then the letter too, and an item's
// letter chooses it: About, Check for Updates, Help, Feedback and Open Log
// Folder are each reached without the mouse.
TEST_F(MenuTest, EveryMenuAndItemGoesByTheKeyboard)
{
    MainMenu& made = launch();
    QWidget* window = made.window();
    QMenuBar* bar = made.window()->menuBar();
    window->show();
    window->activateWindow();
    // Key events reach the menu bar only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    bool own = false;
    EXPECT_EQ(wordsOf(bar, own), (QStringList{"Twinsweep", "View", "Help"}));
    EXPECT_TRUE(own);
    QList<QStringList> items;
    for (QAction* title : bar->actions()) {
        // Each title's menu is checked in turn, and a failure names the title.
        items << wordsOf(title->menu(), own);
        EXPECT_TRUE(own) << MainMenu::withoutMnemonic(title->text()).toStdString();
    }
    EXPECT_EQ(items.value(0), (QStringList{"About Twinsweep", "Check for Updates…", "Preferences…", "Quit Twinsweep"}));
    EXPECT_EQ(items.value(1), QStringList{"Enter Full Screen"});
    EXPECT_EQ(items.value(2), (QStringList{"Twinsweep Help", "Feedback…", "Privacy Policy", "User Agreement",
                                           "Open Log Folder"}));
    // A title set again later gets its letter back.
    made.window()->fullScreenAction()->setText(QStringLiteral("Exit Full Screen"));
    // Setting the text again must give the full-screen item a mnemonic without changing its words.
    EXPECT_FALSE(QKeySequence::mnemonic(made.window()->fullScreenAction()->text()).isEmpty());
    EXPECT_EQ(MainMenu::withoutMnemonic(made.window()->fullScreenAction()->text()), "Exit Full Screen");

    // F10: the first menu, its first item ready for Return.
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    QMenu* first = openMenu();
    EXPECT_EQ(first, bar->actions().first()->menu());
    ASSERT_NE(first->activeAction(), nullptr);
    // F10 opens the first menu with About as the active item, so Return chooses it.
    EXPECT_EQ(first->activeAction()->objectName(), QStringLiteral("aboutAction"));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return made.mainWindow()->aboutWindowController() != nullptr; }));
    QPointer<AboutWindowController> about = made.mainWindow()->aboutWindowController();
    EXPECT_TRUE(about->window()->isVisible());
    about->window()->close();
    // Closing may delete the About controller or only hide its window, and either is accepted.
    ASSERT_TRUE(waitUntil([&] { return about.isNull() || !about->window()->isVisible(); }));

    // F10 and the item's letter: Check for Updates.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    // C in the first menu chooses Check for Updates.
    QTest::keyClick(openMenu(), Qt::Key_C);
    RYTUpdateManager* update = UpdateManager::default_().updateManager();
    ASSERT_TRUE(waitUntil([&] { return update->dialog() != nullptr && update->dialog()->isVisible(); }));
    update->dialog()->close();

    // Alt+H: Help, whose letters choose Help, Feedback and the log folder.
    const auto helpByAltH = [&] {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
        EXPECT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
        EXPECT_EQ(openMenu(), bar->actions().last()->menu());
        return openMenu();
    };
    opened.clear();
    QMenu* help = helpByAltH();
    ASSERT_NE(help, nullptr);
    // T in Help opens the guide address.
    QTest::keyClick(help, Qt::Key_T);
    ASSERT_TRUE(waitUntil([] { return opened.size() == 1; }));
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://twinsweep.example/guide"))) << opened.first().toStdString();
    help = helpByAltH();
    ASSERT_NE(help, nullptr);
    // F in Help opens the feedback dialog.
    QTest::keyClick(help, Qt::Key_F);
    ASSERT_TRUE(waitUntil([] { return RYFFeedback::currentDialog() != nullptr; }));
    EXPECT_TRUE(RYFFeedback::currentDialog()->isVisible());
    delete RYFFeedback::currentDialog();

    // Alt alone, then the title's letter, then the item's: the log folder.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Alt);
    // Alt alone may have moved the focus to the menu bar, so the title's letter goes to the widget
    // that has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_H);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    EXPECT_EQ(openMenu(), bar->actions().last()->menu());
    opened.clear();
    // O in Help opens the Logs folder.
    QTest::keyClick(openMenu(), Qt::Key_O);
    ASSERT_TRUE(waitUntil([] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first(), supportFolder() + QStringLiteral("/Logs"));

    // Escape closes a menu F10 opened, and the keyboard is back in the window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    QTest::keyClick(openMenu(), Qt::Key_Escape);
    // The second Escape also goes to whichever widget has focus. After it, no menu may be open.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return openMenu() == nullptr; }));
}
