/*
 * Checks the free helpers of the extension view through what they leave behind: addresses handed
 * to a UrlCatcher, the global sheet's notice text, a full-screen action's enabled state, the runs
 * of an AttributedString and the shape of a log line. The helpers share process-wide state: the
 * global sheet controller, the modal overlay's main window, the network-reachable override and the
 * handler for file addresses. Each fixture test starts with no sheet showing and ends by clearing
 * all of that state. Tests that unset the file handler register the catcher again before they
 * return.
 */
#include "View/Extension/KPLExtensionView.h"

#include "QVBaseLib/Helper.h"
#include "QVLibrary/RYTFullSizeWindow.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include "TestSupport.h"

#include "DesktopDatabase.h"
#include "UrlCatcher.h"
#include "View/Extension/DesktopApplications.h"

#include <QAction>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Each test gets a temporary home, network reachability forced off and no sheet showing, so a
// notice left by an earlier test cannot satisfy a later check.
class OpenFilePathTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Helper::setNetworkReachableOverride(false);
        SheetWindowController::endSheet();
    }
    void TearDown() override
    {
        // Sheet, main window and override are cleared before the temporary home goes, so a later
        // test starts from the same empty state.
        SheetWindowController::endSheet();
        ModalOverlay::setApplicationMainWindow(nullptr);
        Helper::setNetworkReachableOverride(std::nullopt);
        TempHomeTest::TearDown();
    }
    // Collects the addresses that openFilePath hands over instead of letting the platform open
    // them; the tests count its entries to see each hand-off.
    UrlCatcher catcher;
};

// A document and a folder are opened as themselves, while an executable and a launcher only have
// their containing folder opened, so neither is run.
TEST_F(OpenFilePathTest, OpensDocumentsAndFoldersButOnlyShowsRunnableFiles)
{
    const QString document = writeFile(QStringLiteral("notes.txt"), "hello");
    const QString program = writeFile(QStringLiteral("bin/tool"), "#!/bin/sh\necho run\n");
    // Without the owner's execute bit the script would count as a document and its own address
    // would be opened.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // The launcher's Exec line would do harm if it ran; the expected address is its folder, which
    // shows that it never did.
    const QString launcher = writeFile(QStringLiteral("apps/editor.desktop"), "[Desktop Entry]\nExec=rm -rf /\n");

    // Each is handed over once the desktop's applications were looked at.
    for (const QString& path : {document, scratch() + QStringLiteral("/bin"), program, launcher}) {
        // The hand-off is asynchronous, so the count is taken first and each path must raise it by
        // exactly one before the next path is tried.
        const qsizetype before = catcher.opened.size();
        openFilePath(path);
        ASSERT_TRUE(waitUntil([&] { return catcher.opened.size() == before + 1; })) << path.toStdString();
    }
    // Expected, in order: the document, the folder, then the folder of the script (bin) and the
    // folder of the launcher (apps).
    ASSERT_EQ(catcher.opened.size(), 4);
    EXPECT_EQ(catcher.opened.at(0), QUrl::fromLocalFile(document));
    EXPECT_EQ(catcher.opened.at(1), QUrl::fromLocalFile(scratch() + QStringLiteral("/bin")));
    EXPECT_EQ(catcher.opened.at(2), QUrl::fromLocalFile(scratch() + QStringLiteral("/bin")));
    EXPECT_EQ(catcher.opened.at(3), QUrl::fromLocalFile(scratch() + QStringLiteral("/apps")));
}

TEST_F(OpenFilePathTest, AnEmptyPathDoesNothing)
{
    // An empty path must neither open anything nor create or replace the global sheet controller.
    SheetWindowController* before = SheetWindowController::globalSheetController();
    openFilePath(QString());
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_EQ(SheetWindowController::globalSheetController(), before);
}

TEST_F(OpenFilePathTest, AMissingFileShowsTheNoticeOverTheMainWindow)
{
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    // The notice needs a main window to sit over; here one is shown and registered.
    ModalOverlay::setApplicationMainWindow(&window);
    openFilePath(scratch() + QStringLiteral("/gone.mov"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_EQ(sheet->labelTextField()->text(),
              QStringLiteral("This file does not exist. It may be moved, renamed or deleted."));
    // The sheet is ended so that the later check of isShowing can only pass if no new notice was
    // raised.
    SheetWindowController::endSheet();

    // With no main window registered, the same missing file raises no notice: the controller stays
    // the same object and stays hidden.
    ModalOverlay::setApplicationMainWindow(nullptr);
    window.hide();
    openFilePath(scratch() + QStringLiteral("/gone.mov"));
    EXPECT_EQ(SheetWindowController::globalSheetController(), sheet);
    EXPECT_FALSE(sheet->isShowing());
}

// The desktop's database as the opener reads it: an entry's own kinds and
// the kinds they are cases of, the user's removals, hidden entries, and the
// associations of mimeapps.list.
TEST_F(OpenFilePathTest, TheDesktopsApplicationsAreFoundAsTheOpenerFindsThem)
{
    DesktopDatabase desktop;
    const QByteArray source = QFile::encodeName(writeFile(QStringLiteral("main.c"), "int main() {}\n"));
    const QByteArray picture = QFile::encodeName(writeFile(QStringLiteral("a.png"), "\x89PNG\r\n\x1a\n"));
    // Right after the database is set up, no application is known for C sources, yet their kinds
    // include text/plain as a parent kind.
    EXPECT_FALSE(DesktopApplications::hasApplicationFor(source));
    EXPECT_TRUE(DesktopApplications::typesOf(source).contains(QStringLiteral("text/plain")));

    // A text editor opens C sources too; a removal in the user's list takes
    // it back for C sources only.
    desktop.addApplication(QStringLiteral("editor.desktop"), {QStringLiteral("text/plain")});
    EXPECT_TRUE(DesktopApplications::hasApplicationFor(source));
    writeFileBytes(QFile::encodeName(configHome()) + "/mimeapps.list", "[Removed Associations]\ntext/plain=editor.desktop;\n");
    EXPECT_FALSE(DesktopApplications::hasApplicationFor(source));

    // An association names an entry that must exist and not be hidden.
    EXPECT_FALSE(DesktopApplications::hasApplicationFor(picture));
    // A default association alone is not enough: the named entry does not exist yet, so the answer
    // stays false.
    writeFileBytes(QFile::encodeName(configHome()) + "/mimeapps.list", "[Default Applications]\nimage/png=viewer.desktop;\n");
    EXPECT_FALSE(DesktopApplications::hasApplicationFor(picture));
    // The entry now exists but is marked Hidden, which still gives no application; only the copy
    // without Hidden at 122 counts.
    writeFileBytes(QFile::encodeName(dataHome()) + "/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nHidden=true\n");
    EXPECT_FALSE(DesktopApplications::hasApplicationFor(picture));
    writeFileBytes(QFile::encodeName(dataHome()) + "/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n");
    EXPECT_TRUE(DesktopApplications::hasApplicationFor(picture));
}

// The opener itself may fail (there is none on this desktop, or the
// platform has none): that is said too, not only logged.
TEST_F(OpenFilePathTest, AnOpenerThatFailsIsSaidAsWell)
{
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    ModalOverlay::setApplicationMainWindow(&window);
    // No catcher of its own: the address goes to the platform, which on the
    // test platform opens nothing.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QString document = writeFile(QStringLiteral("notes.txt"), "hello");
    openFilePath(document);
    // The failure is reported asynchronously, so the test waits for a showing sheet whose text
    // names the file.
    ASSERT_TRUE(waitUntil([] {
        SheetWindowController* sheet = SheetWindowController::globalSheetController();
        return sheet && sheet->isShowing() && sheet->labelTextField()->text().contains(QStringLiteral("notes.txt"));
    }));
    EXPECT_TRUE(SheetWindowController::globalSheetController()->labelTextField()->text().contains(
        QStringLiteral("could not be opened")));
    SheetWindowController::endSheet();
    // Restores the catcher as the file handler before the test ends, so no later open in the
    // process goes to the platform.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    ModalOverlay::setApplicationMainWindow(nullptr);
}

// Where nothing opens a file or folder, the message names it as the rows
// do, and so does the path given to copy: a character that hides is written
// out, markup is shown as it is.
TEST_F(OpenFilePathTest, NamesInAMessageAndInThePathToCopyShowAsTheRowsShowThem)
{
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    ModalOverlay::setApplicationMainWindow(&window);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Polls until a showing sheet's label contains the given part; both checks below use it.
    const auto shownSheet = [](const QString& part) {
        return waitUntil([&] {
            SheetWindowController* sheet = SheetWindowController::globalSheetController();
            return sheet && sheet->isShowing() && sheet->labelTextField()->text().contains(part);
        });
    };

    // The folder name holds a zero-width space and a right-to-left override, both of which would
    // otherwise hide or reorder the characters on screen.
    const QString folder = scratch() + QStringLiteral("/in\u200Bvoices\u202Ecod");
    ASSERT_TRUE(QDir().mkpath(folder));
    openFileAtPath(QFile::encodeName(folder));
    // Each hidden character must appear written out as <U+XXXX> in the message.
    ASSERT_TRUE(shownSheet(QStringLiteral("in<U+200B>voices<U+202E>cod")));
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    // The label is plain text, so neither markup nor the raw override character can take effect.
    EXPECT_EQ(sheet->labelTextField()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(sheet->labelTextField()->text().contains(QChar(0x202E)));
    ASSERT_NE(sheet->copyableField(), nullptr);
    // The path offered for copying is the full path, with the same written-out characters.
    EXPECT_EQ(sheet->copyableField()->toPlainText(), scratch() + QStringLiteral("/in<U+200B>voices<U+202E>cod"));
    SheetWindowController::endSheet();

    // A name starting with <b> must appear literally, not as bold text.
    const QString document = writeFile(QStringLiteral("<b>notes\u202Etxt.exe"), "hello");
    openFilePath(document);
    ASSERT_TRUE(shownSheet(QStringLiteral("<b>notes<U+202E>txt.exe")));
    EXPECT_EQ(SheetWindowController::globalSheetController()->labelTextField()->textFormat(), Qt::PlainText);
    SheetWindowController::endSheet();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    ModalOverlay::setApplicationMainWindow(nullptr);
}

// setMainWindowFullScreenButtonEnable queues its change: directly after the call the action is
// still enabled, and it turns off only once the event loop runs.
TEST(FullScreenSwitchTest, TurnsTheMainWindowToggleOnAndOffLater)
{
    RYTFullSizeWindow window;
    setMainWindowFullScreenButtonEnable(&window, false);
    EXPECT_TRUE(window.fullScreenAction()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !window.fullScreenAction()->isEnabled(); }));
    setMainWindowFullScreenButtonEnable(&window, true);
    ASSERT_TRUE(waitUntil([&] { return window.fullScreenAction()->isEnabled(); }));

    // A deleted window, a null pointer and a plain QMainWindow without that action are all queued
    // without harm.
    auto* gone = new RYTFullSizeWindow;
    setMainWindowFullScreenButtonEnable(gone, false);
    delete gone;
    setMainWindowFullScreenButtonEnable(nullptr, false);
    QMainWindow plain;
    setMainWindowFullScreenButtonEnable(&plain, false);
    // The queue runs in order: once this toggle has changed, the calls
    // before it have run without harm.
    setMainWindowFullScreenButtonEnable(&window, false);
    ASSERT_TRUE(waitUntil([&] { return !window.fullScreenAction()->isEnabled(); }));
}

class SampleCell : public QWidget {
    Q_OBJECT
};

class OtherCell : public QWidget {
    Q_OBJECT
};

TEST(CellNibTest, MakesTheCellOfItsClassOrNothing)
{
    // Registers SampleCell under its class name; the next call registers a second factory under
    // the class name prefixed with Remove, which createFromNib(true) uses.
    registerCellNib<SampleCell>();
    registerCellNib(QStringLiteral("RemoveSampleCell"), [] {
        auto* cell = new SampleCell;
        cell->setObjectName(QStringLiteral("removal"));
        return cell;
    });
    // The factory under OtherCell's name makes a SampleCell, so createFromNib<OtherCell> must
    // return nullptr: a made object of the wrong class is not handed out.
    registerCellNib(QStringLiteral("OtherCell"), [] { return new SampleCell; });

    std::unique_ptr<SampleCell> cell(createFromNib<SampleCell>());
    ASSERT_NE(cell, nullptr);
    std::unique_ptr<SampleCell> removal(createFromNib<SampleCell>(true));
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->objectName(), QStringLiteral("removal"));
    EXPECT_EQ(createFromNib<OtherCell>(), nullptr);
    // Nothing is registered as RemoveOtherCell, so asking for the removal form also gives nullptr.
    EXPECT_EQ(createFromNib<OtherCell>(true), nullptr);
}

// Builds the default font with bold set, used as the highlight font.
QFont boldFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

TEST(HighLightTextTest, EveryOccurrenceIsHighlightedAndNothingIsAdded)
{
    const QFont plain;
    const AttributedString text =
        highLightText(QStringLiteral("12 of 12"), plain, Qt::gray, QStringLiteral("12"), boldFont(), Qt::blue);
    EXPECT_EQ(text.string(), QStringLiteral("12 of 12"));
    // Both occurrences of "12" are highlighted, giving three runs: blue bold, grey " of ", blue
    // bold; the joined string is unchanged.
    ASSERT_EQ(text.runs.size(), 3);
    EXPECT_EQ(text.runs.at(0).text, QStringLiteral("12"));
    EXPECT_EQ(text.runs.at(0).color, QColor(Qt::blue));
    EXPECT_TRUE(text.runs.at(0).font.bold());
    EXPECT_EQ(text.runs.at(1).text, QStringLiteral(" of "));
    EXPECT_EQ(text.runs.at(1).color, QColor(Qt::gray));
    EXPECT_EQ(text.runs.at(2).text, QStringLiteral("12"));
    EXPECT_EQ(text.runs.at(2).color, QColor(Qt::blue));

    const AttributedString none =
        highLightText(QStringLiteral("no match"), plain, Qt::gray, QStringLiteral("zz"), boldFont(), Qt::blue);
    // Without a match the whole text is one run in the plain colour.
    ASSERT_EQ(none.runs.size(), 1);
    EXPECT_EQ(none.runs.first().color, QColor(Qt::gray));
    EXPECT_TRUE(none.toHtml().contains(QStringLiteral("no match")));
}

TEST(HighLightTextTest, ARangeIsCountedInUtf16AndKeptInsideTheText)
{
    const QFont plain;
    // The middle piece is a four-byte UTF-8 sequence that QString holds as two UTF-16 units, so
    // the text is 4 units long.
    const QString text = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
    // Range {1, 2} covers exactly those two units, so the middle run is that one character, never
    // half of it.
    const AttributedString styled = highLightText(text, plain, Qt::gray, TextRange{1, 2}, boldFont(), Qt::blue);
    ASSERT_EQ(styled.runs.size(), 3);
    EXPECT_EQ(styled.runs.at(1).text, QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(styled.string(), text);

    // Range {3, 50} runs past the end of the 4 units; it is clipped to [3, 4), so only "b" is
    // highlighted.
    const AttributedString clipped = highLightText(text, plain, Qt::gray, TextRange{3, 50}, boldFont(), Qt::blue);
    EXPECT_EQ(clipped.string(), text);
    EXPECT_EQ(clipped.runs.last().text, QStringLiteral("b"));
    EXPECT_EQ(clipped.runs.last().color, QColor(Qt::blue));
    // A negative start leaves the text intact, and an empty text gives no runs at all.
    EXPECT_EQ(highLightText(text, plain, Qt::gray, TextRange{-4, 2}, boldFont(), Qt::blue).string(), text);
    EXPECT_TRUE(highLightText(QString(), plain, Qt::gray, TextRange{0, 3}, boldFont(), Qt::blue).runs.isEmpty());
}

TEST(PrintKPLTest, WritesTimeTypeFunctionAndLineQuotedOnOneLine)
{
    // Arguments are message, class, line and function, but the output orders them class, function,
    // line.
    const QString line = printKPLText(QStringLiteral("say \"hi\""), QStringLiteral("ScanViewController"), 42, "reload");
    // Expected shape: a quoted line with a millisecond timestamp, then class, function and line, a
    // full-width colon, a literal backslash-n, and the message with its quotes escaped.
    const QRegularExpression shape(QStringLiteral(
        "^\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ScanViewController reload 42\uFF1A\\\\nsay \\\\\"hi\\\\\"\"$"));
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    // The message's line break is written as an escape, so the result never holds a real newline.
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

class GuardedScreen : public ViewController {
    Q_OBJECT
public:
    bool busy = true;
    int entered = 0;
    int exited = 0;
    // Agrees to close only when not busy; the two full-screen hooks count their calls.
    bool isShouldCloseWindow() override { return !busy; }
    void windowDidEnterFullScreen() override { ++entered; }
    void windowDidExitFullScreen() override { ++exited; }
};

TEST(ViewControllerHooksTest, ScreensAnswerThroughTheirOverridesOthersAgree)
{
    std::unique_ptr<GuardedScreen> screen(ViewController::initUseNibName<GuardedScreen>());
    QWidget* asWidget = screen.get();
    // The free helpers take a QWidget pointer and reach the subclass's overrides through it.
    EXPECT_FALSE(isShouldCloseWindow(asWidget));
    screen->busy = false;
    EXPECT_TRUE(isShouldCloseWindow(asWidget));
    windowDidEnterFullScreen(asWidget);
    windowDidExitFullScreen(asWidget);
    windowDidExitFullScreen(asWidget);
    EXPECT_EQ(screen->entered, 1);
    EXPECT_EQ(screen->exited, 2);

    // A plain ViewController, a plain widget and nullptr all agree to close, and the full-screen
    // hook on a plain widget does nothing.
    ViewController plainScreen;
    EXPECT_TRUE(isShouldCloseWindow(&plainScreen));
    QWidget other;
    EXPECT_TRUE(isShouldCloseWindow(&other));
    EXPECT_TRUE(isShouldCloseWindow(nullptr));
    windowDidEnterFullScreen(&other);
}

}  // namespace

#include "KPLExtensionViewTest.moc"
