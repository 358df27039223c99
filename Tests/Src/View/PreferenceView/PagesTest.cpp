// The Duplicate Files, White List and Similar Images pages.
#include "PreferenceFixture.h"

#include "FileDialogDriver.h"
#include "Foundation/FileManager.h"
#include "Foundation/ResourceValues.h"
#include "Foundation/ShownName.h"
#include "Model/PerferenceInfo.h"
#include "QVLibrary/RYListView.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTView.h"
#include "View/PreferenceView/ImageSlider.h"
#include "View/PreferenceView/ListViewCell.h"
#include "View/PreferenceView/PreferenceViewController.h"
#include "View/PreferenceView/WhiteListDetailControllerView.h"
#include "View/PreferenceView/WhiteListPathModel.h"
#include "View/PreferenceView/WhiteListTypeControllerView.h"
#include "View/PreferenceView/WhiteListTypeListViewCell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// The sheet text expected whenever switching off the last file type that is still on would leave
// none chosen.
const QString kOneType = "Please select at least one file type.";

// ---- Duplicate Files ------------------------------------------------------------

using FileTypesTest = PreferenceTest;

// Five boxes start on. Each click switches one kind off in the stored settings until only "file"
// remains, and that last one must refuse to go.
TEST_F(FileTypesTest, BoxesStoreTheirKindAndTheLastOneCannotGo)
{
    window();
    chooseTab("repeatFileSelectView");
    EXPECT_EQ(controller().selectCount(), 5);
    // Snapshot taken before any click, so each later check names only the keys the clicks changed.
    const PlistDict before = file();
    clickBox("video");
    EXPECT_EQ(controller().selectCount(), 4);
    expectFile(before, {{"video", false}});
    // The box named "voice" stores its state under the key "audio", as the next check shows.
    for (const char* name : {"voice", "photo", "other"}) {
        clickBox(name);
    }
    expectFile(before, {{"video", false}, {"audio", false}, {"photo", false}, {"other", false}});
    EXPECT_EQ(controller().selectCount(), 1);

    // With only "file" left on, this click must be turned back: the sheet appears, the box stays
    // ticked and the count stays at 1.
    clickBox("file");
    EXPECT_EQ(sheets, QStringList{kOneType});
    EXPECT_TRUE(on("file"));
    EXPECT_EQ(controller().selectCount(), 1);
    // After the refused click the file holds "file" as true.
    expectFile(before, {{"video", false}, {"audio", false}, {"photo", false}, {"other", false}, {"file", true}});

    // Once two kinds can be on again, ticking one is accepted at once: the count rises to 2 and
    // "audio" is stored as true.
    clickBox("voice");
    EXPECT_EQ(controller().selectCount(), 2);
    EXPECT_EQ(file().value("audio"), QVariant(true));
}

// The count is read from the settings each time the tab is shown, not kept from an earlier load of
// the page.
TEST_F(FileTypesTest, TheCountFollowsTheFileEachTimeThePageLoads)
{
    window();
    // Edited elsewhere while the window is open: only video is on.
    writeSettings({{"audio", false}, {"photo", false}, {"file", false}, {"other", false}});
    chooseTab("repeatFileSelectView");
    EXPECT_TRUE(on("video"));
    EXPECT_FALSE(on("voice"));
    EXPECT_EQ(controller().selectCount(), 1);
    // The reloaded count of 1 is what makes this click the refused last one, even though five
    // boxes were on when the window opened.
    clickBox("video");
    EXPECT_EQ(sheets, QStringList{kOneType});
    EXPECT_TRUE(on("video"));
    EXPECT_EQ(file().value("video"), QVariant(true));
}

// ---- White List -------------------------------------------------------------------

class WhiteListTest : public PreferenceTest {
protected:
    // Replaces the path chooser with a stub that answers at once with nextAnswer. It also records
    // how often it ran and which widget it was given as parent.
    void SetUp() override
    {
        PreferenceTest::SetUp();
        PreferenceViewController::setPathChooserForTesting(
            [this](QWidget* parent, std::function<void(bool, const QStringList&)> answer) {
                ++chooserRuns;
                chooserParent = parent;
                // The answer is given inside the click, so add() needs only settle() afterwards
                // and no dialog to drive.
                answer(nextAnswer.first, nextAnswer.second);
            });
    }
    // Creates the folder so the path exists on disk. The byte-name test shows that a path that is
    // gone is refused.
    QString folder(const QString& name)
    {
        const QString path = scratch() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    // The answer must be set before the click, because the stub reads nextAnswer when the button
    // runs it; ok = false stands for a cancelled choice.
    void add(const QStringList& paths, bool ok = true)
    {
        nextAnswer = {ok, paths};
        QTest::mouseClick(child<RYTButton>("addFileButton"), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }
    void remove()
    {
        QTest::mouseClick(child<RYTButton>("deleteFileButton"), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }
    WhiteListTypeControllerView* types() { return controller().whiteListFileTypeView(); }
    WhiteListDetailControllerView* paths() { return controller().whiteListDetailView(); }
    void clickCategory(int row) { QTest::mouseClick(types()->listView()->cellAt(row), Qt::LeftButton, {}, QPoint(5, 5)); }
    // Path rows are model indexes, not widgets, so their place comes from the view's visualRect.
    QRect pathRow(int row) { return paths()->listView()->visualRect(paths()->model()->index(row, 0)); }
    void clickPath(int row)
    {
        QTest::mouseClick(paths()->listView()->viewport(), Qt::LeftButton, {}, pathRow(row).center());
    }
    QStringList shownPaths()
    {
        QStringList shown;
        for (int i = 0; i < paths()->numberOfItems(); ++i) {
            shown << paths()->model()->index(i, 0).data().toString();
        }
        return shown;
    }
    // True when the model marks that row as the chosen one, independent of what is painted.
    bool pathChosen(int row) { return paths()->model()->index(row, 0).data(WhiteListPathModel::ChosenRole).toBool(); }
    // The colour painted at the left end of a row, where no text lies.
    QColor paintedAt(int row, const QImage& picture)
    {
        // Logical coordinates are scaled by the grabbed image's pixel ratio. For example, with
        // ratio 2 and a row top of 40, the pixel read is (6, 84).
        const qreal ratio = picture.devicePixelRatio();
        const QRect rect = pathRow(row);
        return picture.pixelColor(QPoint(int(3 * ratio), int((rect.top() + 2) * ratio)));
    }
    QVariantList stored(const char* key) { return file().value(key).toList(); }
    // A box counts as bordered when its border width is above zero; the tests use this to see
    // which of the two boxes shows the frame.
    bool bordered(const char* box) { return child<RYTView>(box)->borderWidth() > 0; }

    // First is whether the choice was accepted, second the paths it returns.
    std::pair<bool, QStringList> nextAnswer;
    int chooserRuns = 0;
    QWidget* chooserParent = nullptr;
};

TEST_F(WhiteListTest, ANewFileShowsThreeEmptyCategoriesWithDuplicateFilesChosen)
{
    window();
    chooseTab("whiteListSelectView");
    EXPECT_EQ(child<QLabel>("whiteListTipLabel")->text(), "Please select folders or files to exclude from scanning.");
    // The categories are, in order, row 0 Duplicate Files, row 1 Similar images and row 2 Large
    // Files; row 0 is chosen on a fresh file.
    EXPECT_EQ(types()->whiteListType(), (QStringList{"Duplicate Files", "Similar images", "Large Files"}));
    ASSERT_EQ(types()->listView()->numberOfItems(), 3);
    EXPECT_EQ(types()->selectIndex(), 0);
    auto* chosen = static_cast<WhiteListTypeListViewCell*>(types()->listView()->cellAt(0));
    EXPECT_TRUE(chosen->selected());
    // The chosen cell carries the "_1" image name and an unchosen one the plain name.
    EXPECT_EQ(chosen->imageName(), "DuplicateFile_1");
    EXPECT_EQ(static_cast<WhiteListTypeListViewCell*>(types()->listView()->cellAt(1))->imageName(), "DuplicateFile");
    EXPECT_EQ(types()->listView()->cellAt(0)->height(), 35);
    EXPECT_EQ(paths()->numberOfItems(), 0);
    EXPECT_TRUE(bordered("whiteFileTypeBox"));
    // Each category starts with no paths on a fresh file.
    for (int row : {1, 2}) {
        clickCategory(row);
        EXPECT_EQ(paths()->numberOfItems(), 0);
    }
}

// Paths keep the order they were chosen in, and a path already in a category is not added again.
// The settings keys are whiteListPath for row 0, DupImagesWhiteListPath for row 1 and
// LargeFileWhiteListPath for row 2.
TEST_F(WhiteListTest, AddingKeepsOrderAndStoresEachPathOnceInItsCategory)
{
    window();
    chooseTab("whiteListSelectView");
    const PlistDict before = file();
    const QString a = folder("a"), b = folder("b"), c = writeFile("c.txt", "c");
    add({a});
    add({a});
    expectFile(before, {{"whiteListPath", QVariantList{a}}});
    // a is already stored, so only c and b are appended, giving a, c, b.
    add({a, c, b});
    expectFile(before, {{"whiteListPath", QVariantList{a, c, b}}});
    EXPECT_EQ(shownPaths(), (QStringList{a, c, b}));
    EXPECT_EQ(chooserParent, &window());

    clickCategory(2);
    add({b});
    clickCategory(1);
    add({c, a});
    expectFile(before, {{"whiteListPath", QVariantList{a, c, b}}, {"LargeFileWhiteListPath", QVariantList{b}},
                        {"DupImagesWhiteListPath", QVariantList{c, a}}});
    // The list shows only the chosen category, here row 1.
    EXPECT_EQ(shownPaths(), (QStringList{c, a}));

    // A cancelled choice changes nothing.
    const QByteArray raw = [] {
        QFile f(PerferenceInfo::settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    add({folder("d")}, false);
    QFile f(PerferenceInfo::settingsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), raw);
}

// The program's own chooser: files and folders picked together in the home
// folder, answered without a nested loop. The rows are clicked in the
// dialog's own list and its own button pressed.
TEST_F(WhiteListTest, TheChooserTakesAFolderAndAFileTogetherFromTheHomeFolder)
{
    // Clearing the stub brings back the real chooser, so an actual QFileDialog opens.
    PreferenceViewController::setPathChooserForTesting(nullptr);
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir().mkpath(home + "/Music"));
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(home + "/notes.txt"), "x"));
    window();
    chooseTab("whiteListSelectView");
    QTest::mouseClick(child<RYTButton>("addFileButton"), Qt::LeftButton, {}, QPoint(5, 5));
    // The dialog is window-modal rather than run in its own loop, so the test waits for it to
    // appear and then drives it.
    QFileDialog* dialog = FileDialogDriver::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(home).absolutePath());

    ASSERT_TRUE(FileDialogDriver::selectNames(dialog, {"Music", "notes.txt"}));
    EXPECT_EQ(FileDialogDriver::acceptButton(dialog)->text(), "Add");
    ASSERT_TRUE(FileDialogDriver::pressAccept(dialog));
    settle();

    QStringList kept;
    for (const QVariant& entry : stored("whiteListPath")) {
        kept << entry.toString();
    }
    // Sorted so the check does not rest on the order in which the dialog reports the two names.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{home + "/Music", home + "/notes.txt"}));
}

// A path typed into the real dialog's name field and its own Add button:
// the answer is what the dialog holds when it is accepted. Cancel adds
// nothing.
TEST_F(WhiteListTest, APathTypedIntoTheChooserIsAddedByItsOwnButton)
{
    PreferenceViewController::setPathChooserForTesting(nullptr);
    const QString typed = folder("typed/inner");
    const QString file = writeFile("typed/notes.txt", "x");
    window();
    chooseTab("whiteListSelectView");
    // An ASSERT inside this lambda ends only the lambda, not the whole test.
    const auto choose = [&](const QString& path, bool accept) {
        QTest::mouseClick(child<RYTButton>("addFileButton"), Qt::LeftButton, {}, QPoint(5, 5));
        // QPointer, because the dialog may be deleted once closed; the wait below treats a null
        // pointer as closed.
        QPointer<QFileDialog> dialog = FileDialogDriver::waitForDialog();
        ASSERT_NE(dialog, nullptr);
        FileDialogDriver::typeName(dialog, path);
        EXPECT_EQ(FileDialogDriver::acceptButton(dialog)->text(), "Add");
        ASSERT_TRUE(accept ? FileDialogDriver::pressAccept(dialog) : FileDialogDriver::pressCancel(dialog));
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        settle();
    };
    choose(typed, true);
    choose(file, true);
    // The cancelled folder exists on disk, yet it must not be stored.
    choose(folder("cancelled"), false);
    EXPECT_EQ(stored("whiteListPath"), (QVariantList{typed, file}));
    EXPECT_EQ(shownPaths(), (QStringList{typed, file}));
}

TEST_F(WhiteListTest, ANameThatIsNotTextKeepsItsBytesUnlessItCannotBeToldApart)
{
    window();
    chooseTab("whiteListSelectView");
    const QByteArray root = QFile::encodeName(scratch());
    // The last byte of this name does not form text on its own, so decoding and re-encoding it may
    // not give the same bytes back.
    const QByteArray odd = root + "/caf\xe9";
    ASSERT_TRUE(writeFileBytes(odd + "/x", "x"));
    const QString shown = QFile::decodeName(odd);  // what a file dialog gives
    add({shown});
    // Stored so that the engines read back the very bytes.
    const QVariantList entries = stored("whiteListPath");
    ASSERT_EQ(entries.size(), 1);
    // The stored text must turn back into exactly the bytes on disk, not into the decoded form of
    // the name.
    EXPECT_EQ(FilePath::fromStoredText(entries.first().toString()), odd);
    // Shown with its odd byte written out, as every screen shows names.
    EXPECT_EQ(shownPaths(), QStringList{shownName(odd)});
    EXPECT_TRUE(sheets.isEmpty());

    // Two names that read the same, and one that is gone: refused, the
    // others of the same choice still added.
    ASSERT_TRUE(writeFileBytes(root + "/a\xff\xfe/x", "x"));
    ASSERT_TRUE(writeFileBytes(root + "/a\xfe\xff/x", "x"));
    const QString alike = QFile::decodeName(root + "/a\xff\xfe");
    const QString good = folder("good");
    // One choice mixes the ambiguous name, a good folder and a path that does not exist. Only the
    // good one joins the odd name stored earlier, and both refusals are named in a single sheet.
    add({alike, good, scratch() + "/vanished"});
    EXPECT_EQ(stored("whiteListPath").size(), 2);
    EXPECT_EQ(stored("whiteListPath").last().toString(), good);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first().contains(alike)) << sheets.first().toStdString();
    EXPECT_TRUE(sheets.first().contains("vanished"));
}

TEST_F(WhiteListTest, DeletingMovesTheSelectionUpAndNeverReachesARowNotShown)
{
    window();
    chooseTab("whiteListSelectView");
    QStringList five;
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        five << folder(name);
    }
    add(five);
    const PlistDict before = file();

    // Delete with no row chosen leaves the file unchanged.
    remove();  // nothing selected
    EXPECT_EQ(file(), before);

    // Choosing a path moves the border from the type box to the path box.
    clickPath(2);
    EXPECT_TRUE(bordered("whiteListBox"));
    EXPECT_FALSE(bordered("whiteFileTypeBox"));
    // Deleting row 2 leaves the selection one row up, at row 1. The row that now sits at 2
    // (formerly five[3]) is not marked as chosen.
    remove();
    expectFile(before, {{"whiteListPath", QVariantList{five[0], five[1], five[3], five[4]}}});
    EXPECT_EQ(paths()->selectIndex(), 1);
    EXPECT_TRUE(pathChosen(1));
    EXPECT_FALSE(pathChosen(2));
    EXPECT_EQ(controller().index(), -1);

    // Deleting row 0 has no row above to move to, so the selection clears to -1 and the border
    // goes.
    clickPath(0);
    remove();
    EXPECT_EQ(paths()->selectIndex(), -1);
    EXPECT_FALSE(bordered("whiteListBox"));
    expectFile(before, {{"whiteListPath", QVariantList{five[1], five[3], five[4]}}});

    // Row 2 chosen here, then a category of one path: nothing there to delete.
    clickCategory(2);
    add({five[0]});
    clickCategory(0);
    clickPath(2);
    clickCategory(2);
    const PlistDict kept = file();
    remove();
    EXPECT_EQ(file(), kept);
    EXPECT_EQ(paths()->selectIndex(), -1);
}

TEST_F(WhiteListTest, ReturningToThePageShowsDuplicateFilesAsTheFileHoldsThem)
{
    window();
    chooseTab("whiteListSelectView");
    const QString a = folder("a"), b = folder("b");
    add({a});
    clickCategory(2);
    add({b});
    EXPECT_EQ(shownPaths(), QStringList{b});
    // Leaving the tab and writing through a separate PerferenceInfo stands for an edit made
    // elsewhere while the page is hidden.
    chooseTab("generalSelectView");
    // Changed elsewhere meanwhile.
    PerferenceInfo other;
    other.dataDict().insert("whiteListPath", QVariantList{a, b});
    ASSERT_TRUE(other.setPerenceInfo());
    chooseTab("whiteListSelectView");
    // On return the page goes back to category 0 even though category 2 was chosen when it was
    // left, and it shows the list as re-read from the file.
    EXPECT_EQ(types()->selectIndex(), 0);
    EXPECT_TRUE(types()->listView()->cellAt(0)->selected());
    EXPECT_FALSE(types()->listView()->cellAt(2)->selected());
    EXPECT_EQ(shownPaths(), (QStringList{a, b}));
}

TEST_F(WhiteListTest, RowsAlternateOnAWhiteSurfaceInBothAppearances)
{
    // The appearance is forced before the window is built, so the list is painted under it from
    // the start.
    RYTDarkMode::setForcedAppearance(1);
    window();
    chooseTab("whiteListSelectView");
    add({folder("a"), folder("b"), folder("c")});
    clickPath(2);
    QListView* list = paths()->listView();
    const QImage picture = list->viewport()->grab().toImage();
    // Row 0 is white, row 1 uses the named background colour and the chosen row 2 uses the
    // selection colour.
    EXPECT_EQ(paintedAt(0, picture), QColor(Qt::white));
    EXPECT_EQ(paintedAt(1, picture), RYTDarkMode::colorNamed("WhiteListBackgroundColor", true));
    EXPECT_EQ(paintedAt(2, picture), ListViewCell::selectedColor());
    EXPECT_GT(RYTDarkMode::colorNamed("WhiteListBackgroundColor", true).lightness(), 200);
    // A row's visual height includes the spacing below it.
    EXPECT_EQ(pathRow(0).height(), ListViewCell::rowHeight + ListViewCell::rowSpacing);
    // Text on the white rows keeps its light look, and the chosen row's is white.
    EXPECT_EQ(ListViewCell::textColor(false), RYTDarkMode::colorNamed("PreferenceDefaultColor", false));
    // Scans 60 logical pixels to the right of the text margin along the row's middle line and
    // returns the darkest pixel found. Only drawn text can bring it below the white start value.
    const auto darkest = [&](int row) {
        const QRect rect = pathRow(row).adjusted(ListViewCell::textMargin, 0, 0, 0);
        const qreal ratio = picture.devicePixelRatio();
        QColor found = Qt::white;
        for (int x = rect.left(); x < rect.left() + 60; ++x) {
            const QColor c = picture.pixelColor(QPoint(int(x * ratio), int(rect.center().y() * ratio)));
            if (c.lightness() < found.lightness()) {
                found = c;
            }
        }
        return found;
    };
    EXPECT_LT(darkest(0).lightness(), 160) << "the path is drawn dark on white";
    // The tooltip gives the full path of the row.
    EXPECT_EQ(paths()->model()->index(0, 0).data(Qt::ToolTipRole).toString(), scratch() + "/a");
}

// The file is written on a worker: a deletion shows at once while the disk
// is still busy, and whatever reads the settings meanwhile (a scan starting)
// gets the list as it now is.
TEST_F(WhiteListTest, ADeletionShowsAtOnceWhileTheFileIsStillBeingWritten)
{
    window();
    chooseTab("whiteListSelectView");
    const QString a = folder("a"), b = folder("b"), c = folder("c");
    add({a, b, c});
    const QByteArray settings = QFile::encodeName(PerferenceInfo::settingsPath());
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> onMainThread{0};
    std::atomic<int> writes{0};
    // The hook returns 0 in every case; it only counts writes of the settings file and blocks them
    // until released or for up to two seconds.
    FileManager::setFaults({[&](FileStep step, const QByteArray& path) {
                                if (step != FileStep::writeData || path != settings) {
                                    return 0;
                                }
                                // Counts writes that run on the GUI thread, which the test expects
                                // to be none.
                                onMainThread += QThread::currentThread() == qApp->thread() ? 1 : 0;
                                ++writes;
                                std::unique_lock lock(mutex);
                                // Bounded, so a write on the main thread ends too.
                                changed.wait_for(lock, std::chrono::seconds(2), [&] { return release; });
                                return 0;
                            },
                            nullptr});
    clickPath(1);
    QTest::mouseClick(child<RYTButton>("deleteFileButton"), Qt::LeftButton, {}, QPoint(5, 5));
    // Checked right after the click, before the write has been let through.
    EXPECT_EQ(shownPaths(), (QStringList{a, c}));
    // Waits until the write has actually reached the hook and is being held there.
    ASSERT_TRUE(waitUntil([&] { return writes > 0; }));
    EXPECT_EQ(onMainThread, 0);
    // A fresh reader sees the shortened list while the disk write is still held.
    EXPECT_EQ(PerferenceInfo().localWhiteList(), (QStringList{a, c}));
    {
        // Set under the mutex before notifying, so the waiting predicate cannot miss the change.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    settle();
    // Cleared only after settle(), and before the test ends, because the hook holds references to
    // this test's local variables.
    FileManager::clearFaults();
    EXPECT_EQ(stored("whiteListPath"), (QVariantList{a, c}));
    EXPECT_TRUE(sheets.isEmpty());
}

// A long list paints only the rows on screen: every path is one row of the
// model, none a widget of its own.
TEST_F(WhiteListTest, AListOfThousandsOfPathsIsOneModelWithoutAWidgetPerRow)
{
    QVariantList many;
    for (int i = 0; i < 3000; ++i) {
        // Pads the number to four digits: i = 7 gives "/data/project-0007/build". The paths are
        // written straight to the settings, so they need not exist.
        many << QStringLiteral("/data/project-%1/build").arg(i, 4, 10, QLatin1Char('0'));
    }
    writeSettings({{"whiteListPath", many}});
    window();
    chooseTab("whiteListSelectView");
    QListView* list = paths()->listView();
    EXPECT_EQ(paths()->numberOfItems(), 3000);
    // With 3000 rows, fewer than five child widgets in the viewport shows the rows are painted,
    // not built as widgets.
    EXPECT_LT(list->viewport()->findChildren<QWidget*>().size(), 5);
    clickPath(3);
    EXPECT_EQ(paths()->selectIndex(), 3);
    list->scrollToBottom();
    QApplication::processEvents();
    const QModelIndex last = paths()->model()->index(2999, 0);
    // The last row must be on screen after scrolling, or the click below would miss it.
    ASSERT_TRUE(list->viewport()->rect().contains(list->visualRect(last).center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    EXPECT_EQ(paths()->selectIndex(), 2999);
    EXPECT_TRUE(pathChosen(2999));
    EXPECT_FALSE(pathChosen(3));
    remove();
    EXPECT_EQ(stored("whiteListPath").size(), 2999);
    EXPECT_EQ(paths()->numberOfItems(), 2999);
    // Deleting the last row moves the selection up to the new last row, 2998.
    EXPECT_EQ(paths()->selectIndex(), 2998);
}

// ---- Similar Images -----------------------------------------------------------------

class SliderTest : public PreferenceTest {
protected:
    ImageSlider* slider() { return child<ImageSlider>("slider"); }
    QString label() { return child<QLabel>("silmiarImageSliderValueLabel")->text(); }
};

TEST_F(SliderTest, TheStoredThresholdIsShownAndEveryValueShownIsStored)
{
    window();
    chooseTab("similarImageSelectView");
    // 85 is what a fresh settings file shows.
    EXPECT_EQ(slider()->value(), 85);
    EXPECT_EQ(label(), "85%");
    EXPECT_EQ(child<QLabel>("silmiarImageSliderLabel")->text(), "Similarity Threshold");
    const PlistDict before = file();

    // A drag to the left end is stored when the knob is let go.
    QTest::mousePress(slider(), Qt::LeftButton, {}, slider()->knobRect().center().toPoint());
    QTest::mouseMove(slider(), QPoint(0, slider()->height() / 2));
    EXPECT_EQ(label(), "20%");
    EXPECT_EQ(file(), before) << "stored when let go";
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, QPoint(0, slider()->height() / 2));
    // The threshold is stored as a string, not a number.
    expectFile(before, {{"threshold", QString("20")}});

    // A keyboard step is stored at once.
    slider()->setFocus();
    // One key step moves the value by one, from 20 to 21, and stores it without a release.
    QTest::keyClick(slider(), Qt::Key_Right);
    EXPECT_EQ(label(), "21%");
    expectFile(before, {{"threshold", QString("21")}});

    // A click on the track moves the knob there.
    QTest::mouseClick(slider(), Qt::LeftButton, {}, QPoint(slider()->width() - 1, slider()->height() / 2));
    EXPECT_EQ(label(), "100%");
    expectFile(before, {{"threshold", QString("100")}});

    // The step buttons step the slider itself: its label follows and its
    // own action stores the value.
    QTest::mouseClick(child<RYTButton>("sliderReduceBtn"), Qt::LeftButton);
    EXPECT_EQ(slider()->value(), 99);
    EXPECT_EQ(label(), "99%");
    expectFile(before, {{"threshold", QString("99")}});
}

TEST(ImageSliderTest, KnobAndTrackFollowTheValue)
{
    ImageSlider slider;
    slider.resize(300, 32);
    // A range of 20 to 100 on a widget 300 by 32.
    slider.setRange(20, 100);
    slider.setImage(QIcon());
    int told = 0;
    // Counts each change notification through the pointer it is given.
    struct Owner : ImageSliderProtocol {
        int* count;
        void imageSliderValueDidChange() override { ++*count; }
    } owner;
    owner.count = &told;
    slider.setImageSliderProtocol(&owner);
    // Without a knob image it is a standard slider that still tells its owner.
    slider.setValue(60);
    EXPECT_EQ(told, 1);
    // Setting the same value again sends no notification.
    slider.setValue(60);
    EXPECT_EQ(told, 1);

    slider.setValue(20);
    // The knob's left edge runs from -1.5 at 20 to 276.5 at 100, across the 278-pixel track width.
    // Its centre, 12.5 in from the left edge, therefore goes from the track's left end at 11 to
    // its right end at 289.
    EXPECT_DOUBLE_EQ(slider.knobRect().x(), -1.5);
    EXPECT_DOUBLE_EQ(slider.knobRect().width(), 25.0);
    EXPECT_DOUBLE_EQ(slider.filledRect().width(), -1.5);
    // The track is 6 high starting at y = 13, so its middle line is at y = 16.
    EXPECT_EQ(slider.trackRect(), QRectF(11, 13, 278, 6));
    slider.setValue(100);
    EXPECT_DOUBLE_EQ(slider.knobRect().x(), 300 - 23.5);
    // The knob's top is 12.5 above the track's middle line, so the knob is centred on it
    // vertically.
    EXPECT_DOUBLE_EQ(slider.knobRect().y(), 16 - 12.5);
}

}  // namespace
