/*
 * Checks the About window controller against the main bundle's information dictionary. Each test
 * changes keys such as WebMark, CFBundleName, About or HomeURL through scoped InfoValue guards,
 * then builds a fresh AboutWindowController and checks its label texts, link opening, sheet notice
 * and modal state. The guards are declared before the controller, so they are destroyed after it
 * and the dictionary is restored only once the controller is gone.
 */
#include "Window/AboutWindowController.h"

#include "Foundation/Bundle.h"
#include "QVBaseLib/Helper.h"
#include "QVLibrary/RYTLinkTextField.h"
#include "Window/SheetWindowController.h"

#include "TestSupport.h"

#include "FocusRingProbe.h"
#include "UrlCatcher.h"

#include <QApplication>
#include <QTextEdit>
#include <QUrlQuery>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The information list is fixed at build time; these tests put a different
// distribution mark in for a while.
class InfoValue {
public:
    // Records whether the key existed and its old value before changing it. An invalid QVariant
    // removes the key, which lets a test simulate a missing entry.
    InfoValue(const QString& key, const QVariant& value)
        : key_(key)
        , had_(dict().contains(key))
        , old_(dict().value(key))
    {
        if (value.isValid()) {
            dict().insert(key, value);
        } else {
            dict().remove(key);
        }
    }
    // Restores the exact prior state: the old value goes back if the key existed, otherwise the
    // key is removed even though this guard may have inserted it.
    ~InfoValue()
    {
        if (had_) {
            dict().insert(key_, old_);
        } else {
            dict().remove(key_);
        }
    }

private:
    // Edits the main bundle's information dictionary in place, through the const reference that
    // infoDictionary returns.
    static PlistDict& dict() { return const_cast<PlistDict&>(Bundle::main().infoDictionary()); }
    QString key_;
    // Tells an absent key apart from one that held an invalid value, since old_ alone cannot.
    bool had_;
    QVariant old_;
};

TEST(AboutWindowTest, TheDefaultEditionNamesBrimvaleAndTwinsweep)
{
    // Removing WebMark selects the default edition.
    InfoValue mark(QStringLiteral("WebMark"), QVariant());
    AboutWindowController about;
    EXPECT_EQ(about.themeLabel()->text(), QStringLiteral("Brimvale"));
    EXPECT_EQ(about.nameLabel()->text(), QStringLiteral("Twinsweep"));
    EXPECT_EQ(about.copyright()->text(), QStringLiteral("Copyright © 2025 Brimvale Software. All rights reserved."));
    EXPECT_EQ(about.tipLabel()->text(),
              QStringLiteral("This computer program is protected by copyright law and international treaties. "
                             "Unauthorized reproduction or distribution of this program is strictly prohibited."));
    // The expected version and link are read from the bundle itself, so the test does not depend
    // on the values shipped with the build.
    const QString version = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    EXPECT_EQ(about.version()->text(), QStringLiteral("Version: ") + version);
    const QDateTime built = Helper::compileDate();
    // Expects the English locale and the yyyy/MM/dd pattern, for example 2025/03/07.
    EXPECT_EQ(about.date()->text(), QStringLiteral("Date: ") + QLocale(QStringLiteral("en")).toString(built, QStringLiteral("yyyy/MM/dd")));
    const QString about_link = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("About")).toString();
    EXPECT_EQ(about.websiteLabel()->text(), QStringLiteral("Website: ") + about_link);
}

TEST(AboutWindowTest, VelvicMarksShowTheVelvicBrand)
{
    for (const char* value : {"Velvic", "Velvic_Net"}) {
        InfoValue mark(QStringLiteral("WebMark"), QString::fromLatin1(value));
        AboutWindowController about;
        EXPECT_EQ(about.themeLabel()->text(), QStringLiteral("Velvic"));
        EXPECT_EQ(about.nameLabel()->text(), QStringLiteral("Twinsweep"));
        EXPECT_TRUE(about.copyright()->text().contains(QStringLiteral("Brimvale Software")));
    }
}

TEST(AboutWindowTest, TheRegionalEditionUsesItsOwnCompanyAndTheBundleName)
{
    InfoValue mark(QStringLiteral("WebMark"), QStringLiteral("Lantaro"));
    // The product name follows CFBundleName for this edition.
    InfoValue name(QStringLiteral("CFBundleName"), QStringLiteral("Twinsweep Pro"));
    AboutWindowController about;
    EXPECT_EQ(about.themeLabel()->text(), QStringLiteral("Lantaro"));
    EXPECT_EQ(about.nameLabel()->text(), QStringLiteral("Twinsweep Pro"));
    EXPECT_EQ(about.copyright()->text(),
              QStringLiteral("Copyright © 2025 Lantaro Software Co., Ltd. All rights reserved."));
}

TEST(AboutWindowTest, MissingValuesLeaveEmptyPartsAfterTheCaptions)
{
    InfoValue version(QStringLiteral("CFBundleShortVersionString"), QVariant());
    InfoValue link(QStringLiteral("About"), QVariant());
    AboutWindowController about;
    EXPECT_EQ(about.version()->text(), QStringLiteral("Version: "));
    EXPECT_EQ(about.websiteLabel()->text(), QStringLiteral("Website: "));
    // With no address there is no link area, so there is nothing to click.
    EXPECT_TRUE(about.websiteLabel()->linkRect().isEmpty());
}

// The link shows the "About" address and opens the shipped home page with
// the version as one more query parameter: by a click, and by Return or
// Space once Tab has put the keyboard (and its ring) on it.
TEST(AboutWindowTest, ShowingTheLinkOfAboutAndOpeningTheHomePage)
{
    InfoValue link(QStringLiteral("About"), QStringLiteral("https://twinsweep.example/about"));
    // LinkHasVersion together with CFBundleVersion 100 should add v=100 to each opened address.
    InfoValue withVersion(QStringLiteral("LinkHasVersion"), QStringLiteral("1"));
    InfoValue build(QStringLiteral("CFBundleVersion"), QStringLiteral("100"));
    InfoValue mark(QStringLiteral("WebMark"), QStringLiteral("web"));
    // Catches https openings, so the test counts them in catcher.opened instead of launching a
    // browser.
    UrlCatcher catcher(QStringLiteral("https"));
    {
        // The inner scope destroys the controller before the openings are counted.
        AboutWindowController about;
        about.window()->show();
        about.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(about.window()));
        RYTLinkTextField* field = about.websiteLabel();
        const QRect rect = field->linkRect();
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(field, Qt::LeftButton, {}, rect.center());

        // Presses Tab at most five times until the field has focus. When no widget has focus, the
        // key goes to the window.
        for (int i = 0; i < 5 && QApplication::focusWidget() != field; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about.window(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), field);
        // Probes for the ring in the link rectangle grown by 4 pixels on each side and 3 pixels
        // above and below.
        EXPECT_TRUE(FocusRingProbe::isVisible(field, rect.adjusted(-4, -3, 4, 3)));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Space);
    }
    // Three openings are expected: the click, Return and Space. Each one goes to host
    // twinsweep.example with path "/", not to the About path.
    ASSERT_EQ(catcher.opened.size(), 3);
    for (const QUrl& opened : catcher.opened) {
        EXPECT_EQ(opened.host(), QStringLiteral("twinsweep.example"));
        EXPECT_EQ(opened.path(), QStringLiteral("/"));
        EXPECT_EQ(QUrlQuery(opened).queryItemValue(QStringLiteral("v")), QStringLiteral("100"));
    }
}

// Where no browser opens the home page, a notice over the About window says
// so, with the address to copy.
TEST(AboutWindowTest, AHomePageThatNoBrowserOpensIsSaidOverTheWindow)
{
    // Only HomeURL is set here, and no UrlCatcher is active.
    InfoValue home(QStringLiteral("HomeURL"), QStringLiteral("https://twinsweep.example/"));
    AboutWindowController about;
    about.window()->resize(420, 320);
    about.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.window()));
    QTest::mouseClick(about.websiteLabel(), Qt::LeftButton, {}, about.websiteLabel()->linkRect().center());
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    ASSERT_TRUE(sheet && sheet->isShowing());
    // The sheet's top-level window is the About window, which means it is shown over it.
    EXPECT_EQ(sheet->window()->window(), about.window());
    ASSERT_NE(sheet->copyableField(), nullptr);
    EXPECT_TRUE(sheet->copyableField()->toPlainText().startsWith(QStringLiteral("https://twinsweep.example/")));
    // Ends the global sheet so it does not carry over into later tests.
    SheetWindowController::endSheet();
}

TEST(AboutWindowTest, ClosingTheWindowOrEscapeEndsItsModalState)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    AboutWindowController about;
    bool closing = false;
    QObject::connect(&about, &AboutWindowController::windowWillClose, [&] { closing = true; });
    // Runs the dialog modally over owner.
    about.runModal(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.window()));
    EXPECT_TRUE(about.isRunningModal());
    EXPECT_EQ(QApplication::activeModalWidget(), about.window());
    // Closing the window must emit windowWillClose and clear both the controller's and the
    // application's modal state.
    about.window()->close();
    EXPECT_TRUE(closing);
    EXPECT_FALSE(about.isRunningModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Escape closes it as well, as it closes any dialog.
    closing = false;
    // Reuses the same controller to check that a second modal run also works.
    about.runModal(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.window()));
    QWidget* focus = QApplication::focusWidget();
    // Sends Escape to the focused widget when it lies inside the About window, otherwise to the
    // window itself.
    QTest::keyClick(focus && about.window()->isAncestorOf(focus) ? focus : about.window(), Qt::Key_Escape);
    EXPECT_TRUE(closing);
    EXPECT_FALSE(about.window()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(AboutWindowTest, BuildDateText)
{
    // A time of 23:59 still gives the same calendar day.
    EXPECT_EQ(AboutWindowController::displayDate(QDateTime(QDate(2025, 3, 7), QTime(23, 59))),
              QStringLiteral("2025/03/07"));
    // An invalid QDateTime gives an empty string.
    EXPECT_EQ(AboutWindowController::displayDate(QDateTime()), QString());
}

}  // namespace

