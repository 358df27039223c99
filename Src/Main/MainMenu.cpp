/*
 * Builds the application's main window and menu bar and ties them to the delegate, the main-window
 * object and the shared prompter. The constructor makes the window's central view (a bold title
 * label above a stretching content box), hands those widgets to MainWindow, builds the menus, then
 * registers the window and the prompter process-wide; the destructor clears those registrations
 * before tearing down. Menu items call MainWindow slots. A mnemonic pass marks one distinct letter
 * per title, and per item within each menu, and marks again any item whose text is later replaced.
 */
#include "MainMenu.h"

#include "AppDelegate.h"
#include "ContentBox.h"
#include "MainViewController.h"
#include "MainWindow.h"

#include "Foundation/Bundle.h"
#include "RYTFullSizeWindow.h"
#include "RYTImage.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetUserPrompter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QVBoxLayout>

MainMenu::MainMenu()
    : appDelegate_(std::make_unique<AppDelegate>()),
      window_(std::make_unique<RYTFullSizeWindow>()),
      mainWindow_(std::make_unique<MainWindow>()),
      prompter_(std::make_unique<SheetUserPrompter>())
{
    window_->setObjectName(QStringLiteral("MainWindow"));
    // The same bundle name also titles the application menu in buildMenus.
    window_->setWindowTitle(Bundle::main().infoDictionary().value(QStringLiteral("CFBundleName")).toString());
    const QIcon icon = RYTImage::named(QStringLiteral("AppIcon"));
    // A null icon leaves both the window's and the application's icon as they were.
    if (!icon.isNull()) {
        window_->setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }

    auto* central = new QWidget(window_.get());
    central->setObjectName(QStringLiteral("mainView"));
    auto* title = new QLabel(QStringLiteral("Twinsweep"), central);
    title->setObjectName(QStringLiteral("windowTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto* box = new ContentBox(central);
    box->setObjectName(QStringLiteral("windowBox"));
    auto* layout = new QVBoxLayout(central);
    // Only a 4-pixel top margin; the stretch of 1 on the box gives it all the height the title
    // leaves.
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(box, 1);
    window_->setCentralWidget(central);
    window_->resize(initialWidth, initialHeight);

    // Title, box and central view are children of the window, which deletes them; MainWindow is
    // only handed pointers.
    mainWindow_->setWindowBox(box);
    mainWindow_->setWindowTitle(title);
    mainWindow_->setMainView(central);
    // The menus target window_ and mainWindow_, so they are built once both exist and the
    // main-window object has its widgets.
    buildMenus();

    appDelegate_->setWindow(window_.get());
    appDelegate_->setMainWindow(mainWindow_.get());
    // Both process-wide registrations are undone in the destructor.
    ModalOverlay::setApplicationMainWindow(window_.get());
    UserPrompter::setShared(prompter_.get());
}

MainMenu::~MainMenu()
{
    // Cleared before prompter_ is destroyed with the members, so the shared pointer never outlives
    // its object.
    UserPrompter::setShared(nullptr);
    // Cleared only while it still names this window, so a registration made since by others is
    // left alone.
    if (ModalOverlay::applicationMainWindow() == window_.get()) {
        ModalOverlay::setApplicationMainWindow(nullptr);
    }
    // The delegate watches the window and the main-window object: it goes first.
    appDelegate_.reset();
    mainWindow_.reset();
    window_.reset();
}

QList<QKeySequence> MainMenu::preferencesShortcuts()
{
    // Most desktops here define no key for preferences; Ctrl+, is the one
    // users of other programs reach for.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (keys.isEmpty()) {
        keys.append(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    }
    return keys;
}

namespace {

constexpr char kMnemonicTextProperty[] = "twinsweepMnemonicText";

// `text` with an ampersand before a letter that `used` does not hold yet
// (the first letter of a word where one is free) and every ampersand of
// its own doubled, so that none of them reads as a mark.
QString markMnemonic(const QString& text, QSet<QChar>& used)
{
    // pick stays -1 when every letter and digit is taken; the text then gets no mark, though its
    // own ampersands are still doubled.
    qsizetype pick = -1;
    // Example: "Check for Updates…" with used {a} gets C at 0 in the first pass; with used {c, f,
    // u} the first pass finds nothing and the second picks h, giving "C&heck for Updates…".
    for (const bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < text.size() && pick < 0; ++i) {
            const QChar c = text.at(i);
            // Letters are compared in lower case, so "V" and "v" count as the same key.
            if (!c.isLetterOrNumber() || used.contains(c.toLower())) {
                continue;
            }
            // A word starts where the previous character is no letter or digit, such as after a
            // space.
            if (wordStartsOnly && i > 0 && text.at(i - 1).isLetterOrNumber()) {
                continue;
            }
            pick = i;
        }
    }
    QString marked;
    marked.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == pick) {
            marked += QLatin1Char('&');
            used.insert(text.at(i).toLower());
        }
        marked += text.at(i);
        // Example: "Save & Quit" with nothing used becomes "&Save && Quit".
        if (text.at(i) == QLatin1Char('&')) {
            marked += QLatin1Char('&');
        }
    }
    return marked;
}

}  // namespace

QString MainMenu::withoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark, or the first of a doubled ampersand: the next one stands.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        plain += text.at(i);
    }
    return plain;
}

void MainMenu::giveMnemonics(QWidget* owner)
{
    // Letters are unique only among one owner's actions; two menus may reuse a letter.
    QSet<QChar> used;
    for (QAction* action : owner->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        // Marked once by us and not set again since: its letter stays.
        const QString marked = action->property(kMnemonicTextProperty).toString();
        // A text set anew by other code differs from the stored one and is taken as plain; without
        // the strip, a second call would double the existing ampersands.
        QString plain = action->text();
        if (!marked.isEmpty() && plain == marked) {
            plain = withoutMnemonic(marked);
        }
        const QString text = markMnemonic(plain, used);
        // Stored before setText, so the changed signal that setText emits finds the text equal and
        // does not re-enter.
        action->setProperty(kMnemonicTextProperty, text);
        // Setting only on a difference keeps an unchanged action from emitting changed at all.
        if (action->text() != text) {
            action->setText(text);
        }
        // One connection per action, although the whole owner is marked again on every text
        // change.
        if (!action->property("twinsweepMnemonicWatched").toBool()) {
            action->setProperty("twinsweepMnemonicWatched", true);
            // A text set again (the full-screen item says Enter or Exit)
            // comes without its letter: the menu gives it one again.
            QObject::connect(action, &QAction::changed, owner, [owner, action] {
                if (action->text() != action->property(kMnemonicTextProperty).toString()) {
                    giveMnemonics(owner);
                }
            });
        }
    }
}

void MainMenu::openFirstMenuByF10()
{
    QMenuBar* bar = window_->menuBar();
    auto* open = new QAction(window_.get());
    open->setObjectName(QStringLiteral("openFirstMenuAction"));
    open->setShortcut(QKeySequence(Qt::Key_F10));
    // The action is a child of the window and fires while that window is active, even with no menu
    // open.
    open->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(open);
    QObject::connect(open, &QAction::triggered, bar, [bar] {
        for (QAction* title : bar->actions()) {
            // Hidden titles are skipped, such as View while hideWhileEmpty hides it; with none
            // usable, F10 does nothing.
            if (title->isVisible() && title->isEnabled() && title->menu()) {
                bar->setActiveAction(title);
                // The keyboard starts on its first item, as after Alt and
                // the title's letter.
                QMenu* menu = title->menu();
                for (QAction* item : menu->actions()) {
                    if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                        menu->setActiveAction(item);
                        break;
                    }
                }
                return;
            }
        }
    });
}

void MainMenu::hideWhileEmpty(QMenu* menu)
{
    // Separators alone do not count, so a menu holding only separators and hidden items stays
    // hidden.
    const auto update = [menu] {
        bool offers = false;
        for (const QAction* action : menu->actions()) {
            offers = offers || (action->isVisible() && !action->isSeparator());
        }
        menu->menuAction()->setVisible(offers);
    };
    // Only actions already in the menu are watched, so this is called after the menu is filled, as
    // buildMenus does.
    for (QAction* action : menu->actions()) {
        QObject::connect(action, &QAction::changed, menu, update);
    }
    // Run once now so the title starts in the right state before any change.
    update();
}

void MainMenu::buildMenus()
{
    MainWindow* target = mainWindow_.get();
    QMenuBar* bar = window_->menuBar();
    const QString name = Bundle::main().infoDictionary().value(QStringLiteral("CFBundleName")).toString();

    QMenu* app = bar->addMenu(name);
    app->addAction(localized("About %1").arg(name), target, &MainWindow::aboutAction)
        ->setObjectName(QStringLiteral("aboutAction"));
    QAction* update = app->addAction(localized("Check for Updates…"), target, &MainWindow::checkUpdateAction);
    update->setObjectName(QStringLiteral("checkUpdateAction"));
    // MainWindow gets this item, and later the privacy and user items, as pointers to its own menu
    // buttons.
    mainWindow_->setUpdateMenuBtn(update);
    app->addSeparator();
    QAction* preferences = app->addAction(localized("Preferences…"), target, &MainWindow::openPreferenceWindow);
    preferences->setObjectName(QStringLiteral("openPreferenceWindow"));
    preferences->setShortcuts(preferencesShortcuts());
    app->addSeparator();
    // Quitting asks the screen on display, as closing the window does.
    QAction* quit = app->addAction(localized("Quit %1").arg(name), window_.get(), &QWidget::close);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* view = bar->addMenu(localized("View"));
    // The window's own full-screen action, added here rather than created.
    view->addAction(window_->fullScreenAction());
    // The full-screen item shows only on a scan screen; on the home screen
    // the menu would open empty.
    hideWhileEmpty(view);

    QMenu* help = bar->addMenu(localized("Help"));
    help->addAction(localized("%1 Help").arg(name), target, &MainWindow::helpAction)
        ->setObjectName(QStringLiteral("helpAction"));
    help->addAction(localized("Feedback…"), target, &MainWindow::feedBackAction)
        ->setObjectName(QStringLiteral("feedBackAction"));
    help->addSeparator();
    QAction* privacy = help->addAction(localized("Privacy Policy"), target, &MainWindow::openPrivacyUrl);
    privacy->setObjectName(QStringLiteral("openPrivacyUrl"));
    mainWindow_->setPrivacyMenuBtn(privacy);
    QAction* user = help->addAction(localized("User Agreement"), target, &MainWindow::openUserUrl);
    user->setObjectName(QStringLiteral("openUserUrl"));
    mainWindow_->setUserMenuBtn(user);
    help->addSeparator();
    help->addAction(localized("Open Log Folder"), target, &MainWindow::openLogPath)
        ->setObjectName(QStringLiteral("openLogPath"));

    // Every title and item goes by the keyboard too.
    giveMnemonics(bar);
    // Marking comes after every item is added, since each menu's letters are chosen from the
    // actions it holds at this point.
    for (QMenu* menu : {app, view, help}) {
        giveMnemonics(menu);
    }
    openFirstMenuByF10();
}
