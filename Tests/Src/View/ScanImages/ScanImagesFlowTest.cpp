// The similar-image function as a user meets it in the program's window:
// folders dropped on the home screen, "Similar Images", images picked by
// clicks in the grid and the list, "Remove", the removal view, the finish
// window and the groups left, in each removal mode.
#include "ScanImagesScreenSupport.h"
#include "ShellFixture.h"
#include "LockedFiles.h"
#include "ShownText.h"

#include "Foundation/Trash.h"
#include "Foundation/UserDefaults.h"
#include "Main/MainMenu.h"
#include "Main/MainViewController.h"
#include "Main/MainWindow.h"
#include "Manager/ScanImagesManager.h"
#include "QVLibrary/RYSelectView.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "View/FolderSetViewController.h"
#include "View/ScanImagesViewController/DupImageView.h"
#include "View/ScanImagesViewController/ImageGridView.h"
#include "View/ScanImagesViewController/ImageListView.h"
#include "View/ScanImagesViewController/ImagesDeleteViewController.h"
#include "View/ScanImagesViewController/ImagesScanResultViewController.h"
#include "View/ScanImagesViewController/ScanImagesCollectionItem.h"
#include "View/ScanImagesViewController/ScanImagesCollectionViewController.h"
#include "View/ScanImagesViewController/ScanImagesDetailListCellView.h"
#include "View/ScanImagesViewController/ScanImagesListViewController.h"
#include "View/ScanImagesViewController/ScanImagesModels.h"
#include "Window/DupImageNavigationGuide.h"
#include "Window/FinishWindowController.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolTip>

#include <cerrno>

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a file that is gone
// compares equal to an empty one; the tests compare these bytes with the bytes of the picked
// images.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives bare names, not paths, of the plain files in the folder, hidden ones included and
// subfolders left out, sorted by name; for a folder that does not exist the list is empty, which
// is how an unused Trash counts as holding nothing.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Keeps the labels of recorded events whose category and action both match, in the order recorded
// and with repeats kept, so comparing with a one-label list checks that the action was reported
// exactly once.
QStringList labelsOf(const QVDAEventRecorder& recorder, const QString& category, const QString& action)
{
    QStringList found;
    for (const QVDAObservedEvent& event : recorder.events()) {
        if (event.category == category && event.action == action) {
            found.append(event.label);
        }
    }
    return found;
}

// The removal modes as the pop-up lists them.
enum Mode { toTrash = 0, permanently = 1, toFolder = 2 };

// The int parameter is one of the Mode values and is read only by the parameterised test; the
// TEST_F tests below use the same fixture through an alias and never call GetParam().
class ScanImagesFlowTest : public ShellTest, public ::testing::WithParamInterface<int> {
protected:
    // The engine is a shared singleton that outlives each test, so its scan state is put back to 0
    // here before the test drives the screen; each test gets a fresh openedFiles, which TearDown
    // releases.
    void SetUp() override
    {
        ShellTest::SetUp();
        openedFiles = std::make_unique<similar::Opened>();
        ScanImagesManager::shared().setScanState(0);
    }

    // The engine is stopped, and its search and any removal are awaited, before the shell is torn
    // down, so no background work still reaches the windows; only then are its groups, remove
    // delegate and remove type cleared for the next test.
    void TearDown() override
    {
        ScanImagesManager& engine = ScanImagesManager::shared();
        engine.stop();
        engine.waitUntilSearchEnds(10000);
        engine.waitForRemoval();
        ShellTest::TearDown();
        openedFiles.reset();
        engine.removeDupimagesArray();
        engine.setRemoveDelegate(nullptr);
        engine.setRemoveType(0);
    }

    MainViewController* root() { return nib().mainWindow()->mainViewController(); }

    // From the home screen, as the user starts it; returns once the search
    // has ended.
    ScanImagesViewController* scanFromHomeScreen(const QString& folder)
    {
        // Starts the program, then puts the folder on the home screen as encoded bytes and presses
        // the similar-images button through its own action.
        launch();
        scanFromHome({QFile::encodeName(folder)}, &FolderSetViewController::scanImagesBtnAction);
        ScanImagesViewController* screen = root()->scanImagesViewController();
        // A null screen is only an expectation failure here; each caller asserts on the returned
        // pointer before using it.
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_EQ(root()->mainViewBox()->contentView(), screen);
            // The search runs in the background, so this polls the screen for up to sixty seconds
            // rather than assuming it has ended.
            EXPECT_TRUE(waitUntil([&] { return !screen->isScanning(); }, std::chrono::seconds(60)));
        }
        return screen;
    }

    // Presses Remove, answers "Yes", and waits for the finish window; null
    // when it does not come.
    static FinishWindowController* removeUntilFinished(ScanImagesViewController* screen)
    {
        // On this screen the stop button is also the Remove button; it asks for confirmation in a
        // sheet, which is answered with its "Yes" button.
        QTest::mouseClick(screen->stopBtn(), Qt::LeftButton);
        EXPECT_TRUE(similar::answerSheet(QStringLiteral("Yes")));
        EXPECT_TRUE(waitUntil(
            [&] { return screen->finishWindowController() && ModalOverlay::overlayFor(screen->finishWindowController()); },
            std::chrono::seconds(30)));
        // The overlay is checked again after the wait, so a timeout gives null rather than a
        // finish window that is not shown.
        return ModalOverlay::overlayFor(screen->finishWindowController()) ? screen->finishWindowController() : nullptr;
    }

    // Removes as above and closes the finish window by its own button;
    // returns once the groups left are shown again.
    static void removeAndFinish(ScanImagesViewController* screen)
    {
        FinishWindowController* finish = removeUntilFinished(screen);
        // A failed ASSERT in this helper returns only from the helper, not from the calling test.
        ASSERT_NE(finish, nullptr);
        // Closing by the window's own action takes the path the user's button takes; the screen
        // then moves to state 8, which the wait below looks for.
        finish->completeAciton();
        ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8; }));
    }

    // The tool tip of the failure mark on `image`'s thumbnail in the grid,
    // as the pointer resting there brings it; `onIcon` gets where that is.
    static QString gridErrorTip(ScanImagesCollectionViewController* grid, const ScanImagesItemPtr& image,
                                QPoint* onIcon = nullptr)
    {
        // The model row is taken to follow the order of the group's item list; an image not in the
        // group gives -1 and fails the expectation.
        const int row = int(grid->dupImagesGroup()->dupImageItems().indexOf(image));
        EXPECT_GE(row, 0);
        ImageGridView* view = grid->collectionView();
        const QRect cell = view->visualRect(grid->model()->index(row, 0));
        // The thumbnail and error-mark rectangles come from the same static functions the grid
        // item draws with, so the point follows any change in the cell's layout; the thumbnail is
        // fitted from the image's device-independent size.
        const QRectF thumbnail = ScanImagesCollectionItem::thumbnailRect(image->thumImage().deviceIndependentSize(), cell);
        const QPoint at = ScanImagesCollectionItem::errorRect(thumbnail, cell).center().toPoint();
        if (onIcon) {
            *onIcon = at;
        }
        // A tool-tip help event with both local and global positions is what Qt sends on hover;
        // sent synchronously, the tip text can be read at once and is then hidden so the next call
        // starts with none shown.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        const QString tip = QToolTip::text();
        QToolTip::hideText();
        return tip;
    }

    std::unique_ptr<similar::Opened> openedFiles;
};

TEST_P(ScanImagesFlowTest, PickInGridAndListRemoveAndSeeWhatIsLeft)
{
    // The mode is written to the user defaults before the scan, because the screen reads the
    // removal mode from there; only the folder mode also needs a destination path.
    const int mode = GetParam();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString destination = scratch() + QStringLiteral("/kept");
    if (mode == toFolder) {
        QDir().mkpath(destination);
        defaults.setObject(destination, QStringLiteral("dupImageRemovePath"));
    }
    defaults.setInteger(mode, QStringLiteral("dupImageRemoveType"));
    // The checks below imply two groups of similar images here, with eight files in the folder:
    // three are removed and five are left.
    const QString folder = similar::makeImages(scratch() + QStringLiteral("/images"), 2, 3);

    ScanImagesViewController* screen = scanFromHomeScreen(folder);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->scanState(), 2u);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    ASSERT_EQ(result->dupImagesArray().size(), 2);
    const ScanImagesGroupItemPtr first = result->dupImagesArray().at(0);
    const ScanImagesGroupItemPtr second = result->dupImagesArray().at(1);

    // One image in the grid, one in the list, one of the second group
    // chosen in the group list.
    similar::clickThumbnail(result->scanImagesViewCtr(), 1);
    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    ASSERT_EQ(result->rightContent(), list);
    similar::clickThumbnail(list, 2);
    // With two of its images picked and one not, the group reports -1 rather than true or false.
    EXPECT_EQ(first->isSelect(), -1);
    QListView* groups = result->listView();
    // Clicking the middle of the second row in the group list makes the list show the second
    // group, whose first image is then picked for a total of three.
    const QRect secondRow = groups->visualRect(groups->model()->index(1, 0));
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, secondRow.center());
    ASSERT_EQ(list->dupImageGroup(), second);
    similar::clickThumbnail(list, 0);
    EXPECT_EQ(screen->selectImagesNum(), 3);
    EXPECT_TRUE(screen->selectCount()->text().startsWith(QStringLiteral("3(")));
    EXPECT_TRUE(screen->stopBtn()->isEnabled());

    // A QMap keeps its keys sorted, so picked.keys() is in path order; the Trash check below sorts
    // its origins to compare with it.
    QMap<QString, QByteArray> picked;
    for (const ScanImagesItemPtr& item : {first->dupImageItems().at(1), first->dupImageItems().at(2), second->dupImageItems().at(0)}) {
        ASSERT_TRUE(item->isSelect());
        picked.insert(item->imagePath(), contents(item->imagePath()));
    }
    // A file of the same name already waits in the destination folder.
    const QString clashName = picked.firstKey().section(QLatin1Char('/'), -1);
    const QByteArray clashBytes("not an image, and not to be overwritten");
    if (mode == toFolder) {
        QFile clash(destination + QLatin1Char('/') + clashName);
        ASSERT_TRUE(clash.open(QIODevice::WriteOnly));
        clash.write(clashBytes);
    }

    {
        // The first file operation waits, so the removal can be seen.
        similar::RemovalGate gate;
        QTest::mouseClick(screen->stopBtn(), Qt::LeftButton);
        ASSERT_TRUE(similar::answerSheet(QStringLiteral("Yes")));
        ASSERT_TRUE(waitUntil([&] { return gate.entered() && similar::removalShown(screen); }));
        EXPECT_EQ(screen->stopBtn()->title(), QStringLiteral("Stop"));
        EXPECT_FALSE(screen->backBtn()->isVisible());
        EXPECT_FALSE(screen->popUpButton()->isVisible());
        EXPECT_FALSE(screen->selectCount()->isVisible());
        gate.release();
        // Released, the removal runs to the end; thirty seconds are allowed for the finish window
        // and its overlay to appear.
        ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() && ModalOverlay::overlayFor(screen->finishWindowController()); },
                              std::chrono::seconds(30)));
    }
    FinishWindowController* finish = screen->finishWindowController();
    // The count label may be filled after the window shows, hence the wait for "3".
    EXPECT_TRUE(waitUntil([&] { return finish->filesCountLabel()->text() == QStringLiteral("3"); }));
    finish->completeAciton();
    ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8; }));

    // What is left, in a new result view, with what went in red.
    EXPECT_NE(screen->imageResultViewCtr(), result);
    EXPECT_EQ(screen->mainBoxContent(), screen->imageResultViewCtr());
    EXPECT_EQ(screen->imageResultViewCtr()->dupImagesCount(), 5);
    EXPECT_EQ(screen->selectTip()->text(), QStringLiteral("Deleted:"));
    EXPECT_TRUE(screen->selectCount()->text().startsWith(QStringLiteral("3(")));
    EXPECT_EQ(screen->stopBtn()->title(), QStringLiteral("Remove"));
    EXPECT_FALSE(screen->stopBtn()->isEnabled());
    EXPECT_TRUE(screen->backBtn()->isVisible());
    // Every picked path is gone from its folder whatever the mode, and the folder holds five
    // files.
    for (const QString& path : picked.keys()) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }
    EXPECT_EQ(filesIn(folder).size(), 5);

    // homeTrash returns encoded bytes, so they are decoded before comparing with the test's data
    // home.
    const QString trash = QFile::decodeName(Trash::homeTrash());
    // The Trash is the one of the test's own home.
    EXPECT_TRUE(trash.startsWith(dataHome())) << trash.toStdString();
    switch (mode) {
    case toTrash: {
        // Each trashed file has a matching info file named after it plus ".trashinfo"; chopped(10)
        // drops those ten characters to recover the name in files.
        const QStringList trashed = filesIn(trash + QStringLiteral("/files"));
        ASSERT_EQ(trashed.size(), 3);
        QStringList origins;
        for (const QString& info : filesIn(trash + QStringLiteral("/info"))) {
            EXPECT_TRUE(info.endsWith(QStringLiteral(".trashinfo")));
            EXPECT_TRUE(trashed.contains(info.chopped(10))) << info.toStdString();
            for (const QByteArray& line : contents(trash + QStringLiteral("/info/") + info).split('\n')) {
                // The Path= value is percent-encoded, so mid(5) drops the key and the rest is
                // decoded to bytes, then to a path, to get where the file came from.
                if (line.startsWith("Path=")) {
                    origins << QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
                }
            }
        }
        origins.sort();
        EXPECT_EQ(origins, picked.keys());
        // Each trashed file still holds the bytes of one of the picked images, so the Trash got
        // the files unchanged.
        for (const QString& name : trashed) {
            EXPECT_TRUE(picked.values().contains(contents(trash + QStringLiteral("/files/") + name)));
        }
        EXPECT_EQ(labelsOf(*recorder, "BeforeDeleter", "Remove"), QStringList{"recycle_Image"});
        break;
    }
    case permanently:
        // Permanent removal leaves the Trash's files folder empty or absent; the analytics label
        // differs per mode.
        EXPECT_TRUE(filesIn(trash + QStringLiteral("/files")).isEmpty());
        EXPECT_EQ(labelsOf(*recorder, "BeforeDeleter", "Remove"), QStringList{"delete_Image"});
        break;
    case toFolder: {
        // Every picked image arrived whole; the file that was there first
        // kept its bytes.
        const QStringList kept = filesIn(destination);
        // Four files: the three moved images plus the clash file, whose bytes are unchanged, so
        // the moved image of that name was stored under another name; each picked image's bytes
        // are found among them.
        ASSERT_EQ(kept.size(), 4);
        EXPECT_EQ(contents(destination + QLatin1Char('/') + clashName), clashBytes);
        QList<QByteArray> arrived;
        for (const QString& name : kept) {
            arrived << contents(destination + QLatin1Char('/') + name);
        }
        for (const QByteArray& bytes : picked.values()) {
            EXPECT_TRUE(arrived.contains(bytes));
        }
        EXPECT_EQ(labelsOf(*recorder, "BeforeDeleter", "Remove"), QStringList{"File_Image"});
        break;
    }
    }
}

// The name function gives each run a readable suffix: Trash, Permanently or Folder.
INSTANTIATE_TEST_SUITE_P(EachMode, ScanImagesFlowTest, ::testing::Values(int(toTrash), int(permanently), int(toFolder)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == toTrash       ? "Trash"
                                                : info.param == permanently ? "Permanently"
                                                                            : "Folder");
                         });

using ScanImagesFailedMoveTest = ScanImagesFlowTest;

TEST_F(ScanImagesFailedMoveTest, AFailedMoveShowsItsIconAndItsErrorInGridAndList)
{
    // The keyboard is the user's, not the first run's guide's.
    UserDefaults::standardUserDefaults().setBool(true, DupImageNavigationGuide::flagKey());
    // All images are auto-picked, then the second image of the first group is made to fail.
    const QString folder = similar::makeImages(scratch() + QStringLiteral("/images"), 1, 2);
    ScanImagesViewController* screen = scanFromHomeScreen(folder);
    ASSERT_NE(screen, nullptr);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    QTest::mouseClick(result->autoSelectAll(), Qt::LeftButton);
    ASSERT_EQ(screen->selectImagesNum(), 3);
    const ScanImagesItemPtr failing = result->dupImagesArray().first()->dupImageItems().at(1);
    const QByteArray failingPath = failing->rawPath();
    {
        // The gate's callback makes only the rename of that one path fail with EACCES and lets
        // every other step through; it is released at once, so nothing waits and only the injected
        // failure applies.
        similar::RemovalGate gate([failingPath](int step, const QByteArray& path) {
            return step == int(FileStep::rename) && path == failingPath ? EACCES : 0;
        });
        gate.release();
        QTest::mouseClick(screen->stopBtn(), Qt::LeftButton);
        ASSERT_TRUE(similar::answerSheet(QStringLiteral("Yes")));
        ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() && ModalOverlay::overlayFor(screen->finishWindowController()); },
                              std::chrono::seconds(30)));
    }
    screen->finishWindowController()->completeAciton();
    ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8; }));
    // The failed image stays on disk and its item carries an error with a description, which the
    // grid, list and keyboard checks below expect verbatim.
    EXPECT_TRUE(QFile::exists(failing->imagePath()));
    ASSERT_TRUE(failing->removeError().has_value());
    const QString why = failing->removeError()->localizedDescription();
    EXPECT_FALSE(why.isEmpty());

    // The group left holds the failed image (and the one other left).
    result = screen->imageResultViewCtr();
    ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
    const QList<ScanImagesItemPtr> left = grid->dupImagesGroup()->dupImageItems();
    const int row = int(left.indexOf(failing));
    ASSERT_GE(row, 0);
    QPoint onIcon;
    // The tool tip at the mark gives the error text, and hit-testing that same point reports the
    // removeError part, so the delegate treats the pointer there as on the mark.
    EXPECT_EQ(gridErrorTip(grid, failing, &onIcon), why);
    const QRect cell = grid->collectionView()->visualRect(grid->model()->index(row, 0));
    EXPECT_EQ(grid->itemDelegate()->hitTest(grid->model()->index(row, 0), cell, onIcon), ScanImagesImageCell::Part::removeError);
    // By the keyboard, the image it is on says where it lies and, when it
    // stayed, why: beside it, and to assistive technologies as its
    // description.
    const auto walkByKeys = [&](QAbstractItemView* view, Qt::Key next) {
        view->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        view->setFocus(Qt::TabFocusReason);
        for (int at = 0; at < view->model()->rowCount(); ++at) {
            QTest::keyClick(view, at == 0 ? Qt::Key_Home : next);
            ASSERT_EQ(view->currentIndex().row(), at);
            const QString path = left.at(at)->imagePath();
            // Every row's accessible description and tool tip give its path; only the failed row
            // adds a newline and the error text.
            const QString said = at == row ? path + QLatin1Char('\n') + why : path;
            EXPECT_EQ(view->currentIndex().data(Qt::AccessibleDescriptionRole).toString(), said);
            EXPECT_TRUE(waitUntil([&] {
                return QToolTip::isVisible() && ShownText::tipShows(QToolTip::text()) == said;
            })) << QToolTip::text().toStdString();
        }
        QToolTip::hideText();
    };
    // The grid moves with Right, the list below with Down.
    walkByKeys(grid->collectionView(), Qt::Key_Right);

    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    ASSERT_EQ(result->rightContent(), list);
    const QRect rowRect = list->listView()->visualRect(list->model()->index(row, 0));
    // The list row draws its mark at its own errorRect, so the help event is placed at its centre.
    const QPoint onListIcon = ScanImagesDetailListCellView::errorRect(rowRect).center().toPoint();
    QHelpEvent listHelp(QEvent::ToolTip, onListIcon, list->listView()->viewport()->mapToGlobal(onListIcon));
    QCoreApplication::sendEvent(list->listView()->viewport(), &listHelp);
    EXPECT_EQ(QToolTip::text(), why);
    QToolTip::hideText();
    walkByKeys(list->listView(), Qt::Key_Down);
    // The other row has no icon there.
    const QModelIndex other = list->model()->index(1 - row, 0);
    const QRect otherRow = list->listView()->visualRect(other);
    EXPECT_EQ(list->rowDelegate()->hitTest(other, otherRow, ScanImagesDetailListCellView::errorRect(otherRow).center().toPoint()),
              ScanImagesImageCell::Part::none);
    // A press on the icon of a row is no click on its image.
    const bool was = failing->isSelect();
    similar::clickIn(list->listView(), onListIcon);
    // The wait spans three double-click intervals, so any single click handled only after the
    // double-click time has passed would show in the selection.
    QTest::qWait(DupImageView::doubleClickInterval() * 3);
    EXPECT_EQ(failing->isSelect(), was);
}

// The one image left unpicked is deleted after the search: the picked ones
// stay, and the grid tells why on each of them.
TEST_F(ScanImagesFailedMoveTest, PickedImagesWhoseUnpickedImageWentAwayStayAndSayWhy)
{
    // Items 1 and 2 are picked, then item 0, the one left unpicked, is deleted from disk before
    // Remove is pressed.
    const QString folder = similar::makeImages(scratch() + QStringLiteral("/images"), 1, 2);
    ScanImagesViewController* screen = scanFromHomeScreen(folder);
    ASSERT_NE(screen, nullptr);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    similar::clickThumbnail(result->scanImagesViewCtr(), 1);
    similar::clickThumbnail(result->scanImagesViewCtr(), 2);
    ASSERT_EQ(screen->selectImagesNum(), 2);
    const QList<ScanImagesItemPtr> images = result->dupImagesArray().first()->dupImageItems();
    ASSERT_EQ(images.size(), 3);
    ASSERT_TRUE(QFile::remove(images.at(0)->imagePath()));
    removeAndFinish(screen);

    result = screen->imageResultViewCtr();
    ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
    // Both picked images stay on disk, are marked as failed, and the grid tip gives the same fixed
    // reason for each.
    for (int picked = 1; picked <= 2; ++picked) {
        const ScanImagesItemPtr image = images.at(picked);
        EXPECT_TRUE(QFile::exists(image->imagePath()));
        EXPECT_TRUE(image->isRemoveFailed());
        EXPECT_EQ(gridErrorTip(grid, image), QStringLiteral("The copy you kept has changed or is gone since the scan."));
    }
}

}  // namespace

// Both images of a pair picked and moved to a folder, one of them
// immutable: the pair stays with the image that stayed, marked with why,
// and the finish window says that one could not be removed.
TEST_F(ScanImagesFailedMoveTest, APairLeftWithTheImageThatFailedStaysShownMarked)
{
    const QString destination = scratch() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(destination));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(destination, QStringLiteral("dupImageRemovePath"));
    // Folder mode with an existing destination; the group is a pair and auto-pick takes both.
    defaults.setInteger(toFolder, QStringLiteral("dupImageRemoveType"));
    const QString folder = similar::makeImages(scratch() + QStringLiteral("/images"), 1, 1);
    ScanImagesViewController* screen = scanFromHomeScreen(folder);
    ASSERT_NE(screen, nullptr);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    QTest::mouseClick(result->autoSelectAll(), Qt::LeftButton);
    ASSERT_EQ(screen->selectImagesNum(), 2);
    const ScanImagesItemPtr failing = result->dupImagesArray().first()->dupImageItems().at(1);
    ImmutableFile immutable(failing->imagePath());
    // Setting the immutable flag needs root; without it the test is skipped, not failed.
    if (!immutable.set()) {
        GTEST_SKIP() << "needs root to set a file immutable";
    }
    FinishWindowController* finish = removeUntilFinished(screen);
    ASSERT_NE(finish, nullptr);
    // The finish window's labels may be set through posted events, so those are delivered before
    // reading them: one file moved and one failure reported.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finish->filesCountLabel()->text(), QStringLiteral("1"));
    EXPECT_TRUE(finish->failedCountLabel()->isVisible());
    EXPECT_EQ(finish->failedCountLabel()->text(), QStringLiteral("1 file could not be removed."));
    EXPECT_EQ(finish->finishContentLabel()->text(), QStringLiteral("Deduplication Completed!"));
    QTest::mouseClick(finish->completeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8; }));
    EXPECT_TRUE(QFile::exists(failing->imagePath()));
    ASSERT_TRUE(failing->isRemoveFailed());
    const QString why = failing->removeError()->localizedDescription();

    // The group is still there, with the one image, its mark and reason.
    ASSERT_EQ(screen->dupImagesArray().size(), 1);
    ASSERT_EQ(ScanImagesManager::shared().dupImages().size(), 1);
    result = screen->imageResultViewCtr();
    ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
    // The new grid gets its group later, so the test waits for it before checking it holds only
    // the failed image with its reason.
    ASSERT_TRUE(waitUntil([&] { return grid->dupImagesGroup() != nullptr; }));
    EXPECT_EQ(grid->dupImagesGroup()->dupImageItems(), QList<ScanImagesItemPtr>{failing});
    EXPECT_EQ(gridErrorTip(grid, failing), why);
}

// The list of a group at the window's first size: the time of each image
// whole, its path cut at the front so that the name stays.
TEST_F(ScanImagesFailedMoveTest, TheListShowsTheWholeTimeAndThePathsEnd)
{
    // A deep folder with long names makes the path longer than the list row at the window's first
    // size.
    const QString folder = similar::makeImages(scratch() + QStringLiteral("/images/a rather long folder name/and deeper"), 1, 2);
    ScanImagesViewController* screen = scanFromHomeScreen(folder);
    ASSERT_NE(screen, nullptr);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    ASSERT_EQ(result->rightContent(), list);
    const QModelIndex index = list->model()->index(0, 0);
    const ScanImagesItemPtr item = list->dupImageGroup()->dupImageItems().at(0);
    ASSERT_TRUE(item->medifiedDate().has_value());
    // The row rectangle comes from the delegate, and shownLines lays out the same lines the row
    // draws: a caption and a value per line, each with its rectangle.
    const QRect row = list->rowDelegate()->cellRect(list->listView(), index);
    const auto lines = ScanImagesDetailListCellView::shownLines(*item, row, list->listView()->font());
    EXPECT_EQ(lines[1].value, *item->medifiedDate());
    EXPECT_FALSE(lines[1].caption.isEmpty());
    const QString name = item->imagePath().section(QLatin1Char('/'), -1);
    EXPECT_TRUE(lines[2].value.endsWith(name)) << lines[2].value.toStdString();
    // The path is shortened at its front with an ellipsis character, so it still ends with the
    // file name.
    EXPECT_TRUE(lines[2].value.startsWith(QChar(0x2026))) << lines[2].value.toStdString();
    // Every line lies within the row.
    for (const auto& line : lines) {
        // Each caption and value rectangle must lie inside the row.
        EXPECT_TRUE(row.contains(line.captionRect) && row.contains(line.valueRect));
    }
}

// Copies of pictures in folders that differ only in a middle folder, at the
// window's first size: each row of the list keeps the folder where it parts
// from the others in its path line, also where the names differ too, and the
// row the keyboard is on tells its whole path.
TEST_F(ScanImagesFailedMoveTest, TheListKeepsTheFolderWhereImagesPartAndTheKeyboardReadsThePath)
{
    // The guide's flag is set so that key presses below go to the list.
    UserDefaults::standardUserDefaults().setBool(true, DupImageNavigationGuide::flagKey());
    const QString root = scratch() + QStringLiteral("/images/Pictures kept from the old family computer/");
    const QString middle = QStringLiteral("/2023/a trip with the family to the lake");
    // The same images are made under Backup and copied under Pictures, so the paths of the copies
    // differ only in that folder and the group found holds four.
    const QString backup = similar::makeImages(root + QStringLiteral("Backup") + middle, 1, 1);
    const QString pictures = root + QStringLiteral("Pictures") + middle;
    ASSERT_TRUE(QDir().mkpath(pictures));
    for (const QString& name : filesIn(backup)) {
        ASSERT_TRUE(QFile::copy(backup + QLatin1Char('/') + name, pictures + QLatin1Char('/') + name));
    }
    ScanImagesViewController* screen = scanFromHomeScreen(scratch() + QStringLiteral("/images"));
    ASSERT_NE(screen, nullptr);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    ASSERT_EQ(result->dupImagesArray().size(), 1);
    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    ASSERT_EQ(result->rightContent(), list);
    const QList<ScanImagesItemPtr> images = list->dupImageGroup()->dupImageItems();
    ASSERT_EQ(images.size(), 4);
    QAbstractItemView* view = list->listView();
    for (int row = 0; row < images.size(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        view->scrollTo(index);
        const QString path = images[row]->imagePath();
        // Counting parts from the end, -1 is the file name, -2 the trip folder, -3 "2023" and -4
        // the folder where the copies part, Backup or Pictures.
        const QString folder = path.section(QLatin1Char('/'), -4, -4);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(folder == QStringLiteral("Backup") || folder == QStringLiteral("Pictures"));
        const QRect rowRect = list->rowDelegate()->cellRect(view, index);
        const auto lines = ScanImagesDetailListCellView::shownLines(index, rowRect, view->font());
        ASSERT_EQ(lines.size(), 4);
        const QString shown = lines[2].value;
        // A shown path equal to the whole path means nothing was cut, and the checks below would
        // prove nothing.
        EXPECT_NE(shown, path) << "the path fits whole: nothing to keep";
        EXPECT_TRUE(shown.contains(QLatin1Char('/') + folder + QLatin1Char('/'))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".jpg"))) << shown.toStdString();
        // The shown path is measured in the view's font at 12 pixels and must fit the value
        // rectangle with two pixels to spare.
        QFont captionFont = view->font();
        captionFont.setPixelSize(12);
        EXPECT_LE(QFontMetrics(captionFont).horizontalAdvance(shown), lines[2].valueRect.width() + 2);
    }

    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    view->setFocus(Qt::TabFocusReason);
    // Moving by Home and Down, each row's tool tip must show its whole path, though the row shows
    // it cut.
    for (int row = 0; row < images.size(); ++row) {
        QTest::keyClick(view, row == 0 ? Qt::Key_Home : Qt::Key_Down);
        ASSERT_EQ(view->currentIndex().row(), row);
        EXPECT_TRUE(waitUntil([&] {
            return QToolTip::isVisible() && ShownText::tipShows(QToolTip::text()) == images[row]->imagePath();
        })) << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}
