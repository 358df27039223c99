#pragma once

#include <memory>

#include <QKeySequence>
#include <QList>

#include "AppDelegate.h"
#include "MainWindow.h"
#include "RYTFullSizeWindow.h"

class QMenu;
class SheetUserPrompter;

// What the main window's layout makes and connects at start: the
// application delegate, the main window with its title area and screen box,
// the main-window object and the menu bar wired to its actions.
class MainMenu {
public:
    MainMenu();
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    AppDelegate* appDelegate() const { return appDelegate_.get(); }
    RYTFullSizeWindow* window() const { return window_.get(); }
    MainWindow* mainWindow() const { return mainWindow_.get(); }

    // The window's size at start: the home screen's.
    static constexpr int initialWidth = 700;
    static constexpr int initialHeight = 420;

    // The desktop's key for preferences, or Ctrl+, where it has none.
    static QList<QKeySequence> preferencesShortcuts();

    // Underlines a letter of each menu title of `owner` (a menu bar) or item
    // (a menu) that none before it in `owner` has, the first letter of a word
    // where one is free, so that Alt and the letter open the menu and the
    // letter alone chooses the item. The words stay as they are; a title
    // set again later gets its letter again.
    static void giveMnemonics(QWidget* owner);
    // The text a mnemonic was put into, without the mark.
    static QString withoutMnemonic(const QString& text);

private:
    void buildMenus();
    // F10 opens the first menu, as it does in the desktop's own programs.
    void openFirstMenuByF10();
    // Keeps a menu's title hidden while none of its items shows.
    static void hideWhileEmpty(QMenu* menu);

    std::unique_ptr<AppDelegate> appDelegate_;
    std::unique_ptr<RYTFullSizeWindow> window_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SheetUserPrompter> prompter_;
};
