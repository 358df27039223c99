// The similar-image screen over the real engine and image library: scan,
// pick, remove in each mode, the finish sheet and the groups left, the
// decided faults and the usage events.
#include "ScanImagesScreenSupport.h"

#include "FuseView.h"
#include "HostilePictures.h"
#include "SimagexTesting.h"
#include "Foundation/FileManager.h"
#include "Foundation/ResourceValues.h"
#include "Foundation/Trash.h"
#include "Foundation/UserDefaults.h"
#include "Main/AppTermination.h"
#include "Main/GACollectionManager.h"
#include "Main/Utilities.h"
#include "Manager/ScanImagesManager.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "View/CustomView/PopUpButton.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"
#include "View/Extension/KPLExtension.h"
#include "View/ScanImagesViewController/FinishNotDupImagesViewController.h"
#include "View/ScanImagesViewController/ImageGridView.h"
#include "View/ScanImagesViewController/ImageListView.h"
#include "View/ScanImagesViewController/ImagesDeleteViewController.h"
#include "View/ScanImagesViewController/ImagesScanResultViewController.h"
#include "View/ScanImagesViewController/ImagesScanningViewController.h"
#include "View/ScanImagesViewController/ScanImagesCollectionViewController.h"
#include "View/ScanImagesViewController/ScanImagesListViewController.h"
#include "View/ScanImagesViewController/ScanImagesModels.h"
#include "QVLibrary/RYSelectView.h"
#include "View/ScanImagesViewController/ScanImagesSelection.h"
#include "Window/FinishWindowController.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListView>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
// Lists only the file names directly in the folder, hidden ones included and sorted by name, so
// the Trash's entries are counted but subfolders are not. A folder that does not exist gives an
// empty list, which the tests read as nothing left.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
}  // namespace

// Scans two groups, picks two images of the first by clicking in the grid, removes them in the
// default mode, then checks the Trash, the rebuilt result view and the usage events.
TEST_F(ScanImagesScreenTest, ScanPickByClicksRemoveToTheTrashAndShowTheGroupsLeft)
{
    // Two groups of a base and three copies each make eight images, which the dupImagesCount check
    // below confirms.
    const QString folder = makeImages(2, 3);
    scan({folder});
    // The tests below expect this same state again whenever a removal is refused. Comparing
    // against it shows that the result screen was left as the scan ended.
    ASSERT_EQ(screen->scanState(), 2u);
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    EXPECT_EQ(screen->mainBoxContent(), result);
    ASSERT_EQ(result->dupImagesArray().size(), 2);
    EXPECT_EQ(result->groupCount(), 2);
    EXPECT_EQ(result->dupImagesCount(), 8);
    // With nothing picked the Remove button stays disabled, and the selection label reads zero
    // images of zero bytes.
    EXPECT_EQ(screen->stopBtn()->title(), QStringLiteral("Remove"));
    EXPECT_FALSE(screen->stopBtn()->isEnabled());
    EXPECT_TRUE(screen->backBtn()->isEnabled());
    EXPECT_EQ(screen->selectCount()->text(), QStringLiteral("0(0  B)"));

    // Two images of the first group picked in the grid.
    clickThumbnail(1);
    // Picking the images at positions 1 and 2 leaves the base at 0 and the copy at 3 unpicked. The
    // first group is therefore only partly picked, which isSelect reports as -1.
    clickThumbnail(2);
    const ScanImagesGroupItemPtr first = result->dupImagesArray().first();
    EXPECT_EQ(first->isSelect(), -1);
    EXPECT_EQ(screen->selectImagesNum(), 2);
    EXPECT_TRUE(screen->stopBtn()->isEnabled());
    EXPECT_TRUE(screen->selectCount()->text().startsWith(QStringLiteral("2(")));
    // The paths are read now so the files can be looked for once the removal has run.
    const QString pickedA = first->dupImageItems().at(1)->imagePath();
    const QString pickedB = first->dupImageItems().at(2)->imagePath();

    removeAndFinish();
    // After the finish the screen reaches the state that the other removal tests also wait for
    // before they look at what is left.
    EXPECT_EQ(screen->scanState(), 8u);
    EXPECT_FALSE(QFile::exists(pickedA));
    EXPECT_FALSE(QFile::exists(pickedB));
    // The home Trash follows the usual layout: one entry under files and one .trashinfo record
    // under info. Two images were moved, so each folder holds two.
    const QString trash = QFile::decodeName(Trash::homeTrash());
    EXPECT_EQ(filesIn(trash + "/files").size(), 2);
    EXPECT_EQ(filesIn(trash + "/info").size(), 2);
    EXPECT_TRUE(filesIn(trash + "/info").first().endsWith(".trashinfo"));
    // The groups left, in a new result view, with what was deleted in red.
    EXPECT_EQ(screen->selectTip()->text(), QStringLiteral("Deleted:"));
    EXPECT_TRUE(screen->selectCount()->text().startsWith(QStringLiteral("2(")));
    // The count of what was deleted keeps the number 2 and is drawn in red.
    EXPECT_EQ(screen->selectCount()->palette().color(QPalette::WindowText), color256(254, 74, 74));
    // The old result view is replaced by a new object. Eight images less the two removed leaves
    // six.
    EXPECT_NE(screen->imageResultViewCtr(), result);
    EXPECT_EQ(screen->imageResultViewCtr()->dupImagesCount(), 6);
    EXPECT_EQ(screen->stopBtn()->title(), QStringLiteral("Remove"));
    EXPECT_FALSE(screen->stopBtn()->isEnabled());
    EXPECT_EQ(labels("Process", "Complete"), QStringList{"1_successDE_Image"});
    EXPECT_EQ(labels("BeforeDeleter", "Remove"), QStringList{"recycle_Image"});
    // Selectquantity joins the picked count and the total, so two picked of eight reads 2_8.
    EXPECT_EQ(labels("BeforeDeleter", "Selectquantity"), QStringList{"2_8"});
    EXPECT_EQ(labels("Process", "Remover"), QStringList{"1_Image"});
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("CloseView"), 12);
}

// A plain file where the Trash keeps its files: told so and why, nothing
// moves, and the results stay as they were.
TEST_F(ScanImagesScreenTest, ATrashThatCannotTakeFilesSaysSoAndNothingMoves)
{
    // One group of a base and one copy makes two files, which the final count checks.
    const QString folder = makeImages(1, 1);
    scan({folder});
    // A plain file sits where the Trash's files folder should be, so a move into the Trash has no
    // folder to land in.
    ASSERT_TRUE(writeFileBytes(Trash::filesFolder(), "in the way"));
    // Picks every image of the result at once.
    screen->imageResultViewCtr()->autoSelectAll()->click();
    screen->stopBtnAction();
    // Yes answers the removal question. The refusal then comes as a second sheet, which is awaited
    // next.
    ASSERT_TRUE(answerSheet("Yes"));
    ASSERT_TRUE(waitUntil([&] { return sheetShowing(); }));
    // The message quotes the blocking path, decoded from its bytes, between curly quotes.
    EXPECT_EQ(sheetText(), QStringLiteral("The Trash cannot be used: \u201C%1\u201D is not a folder. Nothing was moved.")
                               .arg(QFile::decodeName(Trash::filesFolder())));
    // Closes the notice before the state and the files are checked.
    SheetWindowController::endSheet();
    // The screen is back at its state from right after the scan, and both files are still in
    // place.
    EXPECT_EQ(screen->scanState(), 2u);
    EXPECT_EQ(filesIn(folder).size(), 2);
}

// In permanent mode, removing every image leaves no groups, so finishing takes the screen back
// home.
TEST_F(ScanImagesScreenTest, PermanentRemovalOfAWholeResultGoesHome)
{
    // The mode is stored before the scan, and the engine check below shows that the screen took it
    // from the defaults.
    UserDefaults::standardUserDefaults().setInteger(1, "dupImageRemoveType");
    const QString folder = makeImages(1, 1);
    scan({folder});
    ASSERT_EQ(screen->scanState(), 2u);
    EXPECT_EQ(ScanImagesManager::shared().removeType(), 1u);
    // No destination folder is set in this mode.
    EXPECT_TRUE(ScanImagesManager::shared().removePath().isEmpty());
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    result->autoSelectAll()->click();
    EXPECT_EQ(screen->selectImagesNum(), 2);
    screen->stopBtnAction();
    // In this mode the question warns that the deletion is permanent instead of naming the Trash.
    EXPECT_EQ(sheetText(), QStringLiteral("Those images will be permanently deleted. Are you sure to continue?"));
    ASSERT_TRUE(answerSheet("Yes"));
    // The removal runs on its own until a finish window appears, and the wait is bounded at thirty
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() != nullptr; }, std::chrono::seconds(30)));
    screen->finishWindowController()->completeAciton();
    // Nothing left: the screen goes home.
    ASSERT_TRUE(waitUntil([&] { return backCount == 1; }));
    EXPECT_TRUE(filesIn(folder).isEmpty());
    // The event names this mode delete_Image, where the Trash mode gives recycle_Image.
    EXPECT_EQ(labels("BeforeDeleter", "Remove"), QStringList{"delete_Image"});
}

// Moves two images into a chosen folder where one name is already taken and the other image's
// rename is made to fail. The file already there keeps its bytes, and the failed image stays with
// its error.
TEST_F(ScanImagesScreenTest, RemovalIntoAFolderNeverOverwritesAndAFailedMoveShowsItsError)
{
    // One base and three copies make four images.
    const QString folder = makeImages(1, 3);
    const QString destination = scratch() + "/kept";
    QDir().mkpath(destination);
    scan({folder});
    ScanImagesManager& engine = ScanImagesManager::shared();
    // The folder typed into the real dialog, taken with its "Choose".
    screen->popUpButton()->setSelectedIndex(2);
    screen->popupButtonSelect(screen->popUpButton(), QString());
    ASSERT_TRUE(similar::chooseInFolderDialog(window.get(), destination));
    // The choice sets the engine to type 2 with the folder's bytes, titles the entry with the
    // folder's last name, and stores the folder as text in the defaults.
    EXPECT_EQ(engine.removeType(), 2u);
    EXPECT_EQ(engine.removePath(), QFile::encodeName(destination));
    EXPECT_EQ(screen->popUpButton()->selectedTitle()->text(), QStringLiteral("Remove to kept"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("dupImageRemovePath"), destination);

    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    const ScanImagesGroupItemPtr group = result->dupImagesArray().first();
    const ScanImagesItemPtr clash = group->dupImageItems().at(0);
    const ScanImagesItemPtr failing = group->dupImageItems().at(1);
    // A file of the same name already waits there.
    ASSERT_TRUE(QFile::copy(failing->imagePath(), destination + "/" + clash->imageName()));
    const QByteArray before = [&] {
        QFile f(destination + "/" + clash->imageName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    clickThumbnail(0);
    clickThumbnail(1);
    // The fault compares raw byte paths, so only this image's rename fails, with EACCES. Every
    // other step and path returns 0 and goes through.
    const QByteArray failingPath = failing->rawPath();
    FileManagerFaults faults;
    faults.fail = [failingPath](FileStep step, const QByteArray& path) {
        return step == FileStep::rename && path == failingPath ? EACCES : 0;
    };
    // Faults are set through a static call. They are cleared right after the removal, before any
    // assertion can leave the test with them still in force.
    FileManager::setFaults(faults);
    removeAndFinish();
    FileManager::clearFaults();
    // The event names the folder mode File_Image.
    EXPECT_EQ(labels("BeforeDeleter", "Remove"), QStringList{"File_Image"});
    QFile kept(destination + "/" + clash->imageName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The first image left its place while the file of its name in the destination kept its
    // earlier bytes, so nothing was overwritten.
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_FALSE(QFile::exists(clash->imagePath()));
    EXPECT_TRUE(QFile::exists(failing->imagePath()));
    // The failed image stays, unselected, with its error; the group's box
    // and count follow the images.
    ASSERT_EQ(screen->scanState(), 8u);
    ASSERT_FALSE(screen->dupImagesArray().isEmpty());
    // The failed item is flagged as failed, is no longer picked and carries an error value.
    EXPECT_TRUE(failing->isRemoveFailed());
    EXPECT_FALSE(failing->isSelect());
    ASSERT_TRUE(failing->removeError().has_value());
    // Each group's box must equal what ScanImagesSelection derives from its items, so no box keeps
    // a state its images no longer have.
    for (const ScanImagesGroupItemPtr& left : screen->imageResultViewCtr()->dupImagesArray()) {
        EXPECT_EQ(left->isSelect(), ScanImagesSelection::stateOf(*left));
    }
}

// Every volume reports zero free bytes. A move into the Trash on the same volume needs no room, so
// the removal goes ahead and the screen goes home.
TEST_F(ScanImagesScreenTest, AFullDiskStillTakesImagesToTheTrashOnTheSameVolume)
{
    const QString folder = makeImages(1, 1);
    scan({folder});
    screen->imageResultViewCtr()->autoSelectAll()->click();
    FileManagerFaults faults;
    faults.freeSize = [](const QByteArray&) { return std::optional<uint64_t>(0); };
    FileManager::setFaults(faults);
    removeAndFinish();
    FileManager::clearFaults();
    // Removing the whole group leaves nothing, so the screen goes home once and the folder is
    // empty.
    EXPECT_EQ(backCount, 1);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(ScanImagesScreenTest, TheSpaceCheckCountsOtherVolumesOnlyAndNamesTheMountPoint)
{
    const QString folder = makeImages(1, 1);
    scan({folder});
    ScanImagesGroupList groups = screen->dupImagesArray();
    // Picks every image of the group directly through the selection helper, without clicks.
    ScanImagesSelection::setAll(*groups.first(), true);
    FileManagerFaults faults;
    // Every volume claims 10 free bytes, which is less than any image.
    faults.freeSize = [](const QByteArray&) { return std::optional<uint64_t>(10); };
    FileManager::setFaults(faults);
    // Same volume: no room needed.
    EXPECT_TRUE(ScanImagesViewController::isSpaceEnough(QFile::encodeName(scratch()), groups).enough);
    // Another volume (the shared-memory file system): refused, and named.
    const ScanImagesViewController::SpaceCheck other = ScanImagesViewController::isSpaceEnough("/dev/shm", groups);
    FileManager::clearFaults();
    // The refusal is only checked when /dev/shm really has another device than the scratch folder.
    // Otherwise it is the same volume and needs no room.
    struct stat a {}, b {};
    if (::stat("/dev/shm", &a) == 0 && ::stat(QFile::encodeName(scratch()).constData(), &b) == 0 && a.st_dev != b.st_dev) {
        EXPECT_FALSE(other.enough);
        // needed must exceed the 10 free bytes, and volumeName must be set so the message can name
        // the mount point.
        EXPECT_GT(other.needed, 10);
        EXPECT_FALSE(other.volumeName.isEmpty());
    }
}

// A sparse picture (a long file holding little) asks another volume only
// for the room of its data: the copy keeps its holes.
TEST_F(ScanImagesScreenTest, TheSpaceCheckCountsTheDataOfASparsePicture)
{
    // Two devices are needed. When /dev/shm shares the scratch folder's device, no copy crosses
    // volumes and there is nothing to measure.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(scratch()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    }
    const QByteArray path = QFile::encodeName(scratch() + "/sparse.png");
    // Writes 64 KiB of data at offset 0, then ftruncate extends the file to 256 MiB. On file
    // systems that keep holes, the rest takes no blocks.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray data(64 * 1024, 'p');
    ASSERT_EQ(::pwrite(fd, data.constData(), size_t(data.size()), 0), data.size());
    ASSERT_EQ(::ftruncate(fd, off_t(256) << 20), 0);
    ASSERT_EQ(::close(fd), 0);
    FileManagerFaults faults;
    // Reports 1 MiB free, far below the 256 MiB apparent size but above the 64 KiB of data.
    faults.freeSize = [](const QByteArray&) { return std::optional<uint64_t>(uint64_t(1) << 20); };
    FileManager::setFaults(faults);
    const ScanImagesViewController::SpaceCheck check =
        ScanImagesViewController::isSpaceEnough("/dev/shm", {{path, qint64(256) << 20}});
    FileManager::clearFaults();
    EXPECT_TRUE(check.enough);
    // needed lies between the 64 KiB written and the 1 MiB free, so enough is true.
    EXPECT_GE(check.needed, data.size());
    EXPECT_LT(check.needed, qint64(1) << 20);
}

TEST_F(ScanImagesScreenTest, AStopAnswerAfterTheScanEndedDoesNothing)
{
    const QString folder = makeImages(1, 1);
    // idleScreen gives a screen without a running scan. Setting the engine's state makes stop ask
    // its question, as in the stop test below.
    ScanImagesViewController* made = idleScreen();
    ScanImagesManager::shared().setScanState(1);
    made->stopBtnAction();
    ASSERT_TRUE(sheetShowing());
    // The stop button is disabled while the question is open.
    EXPECT_FALSE(made->stopBtn()->isEnabled());
    // The search ends (found nothing) while the question shows.
    made->scanImagesManagerScanDidFinished(&ScanImagesManager::shared(), 0);
    // The finish closes the open question. The screen then shows the empty result with an enabled
    // Complete button and a hidden Back button.
    EXPECT_FALSE(sheetShowing());
    EXPECT_EQ(made->scanState(), 4u);
    EXPECT_EQ(made->stopBtn()->title(), QStringLiteral("Complete"));
    EXPECT_TRUE(made->stopBtn()->isEnabled());
    EXPECT_EQ(made->mainBoxContent(), made->scanfinishEmptyViewCtr());
    EXPECT_EQ(made->scanfinishEmptyViewCtr()->tipsLabel()->text(),
              QStringLiteral("There are no similar images found on your computer."));
    EXPECT_FALSE(made->backBtn()->isVisible());
    // "Complete" leads home.
    made->stopBtnAction();
    EXPECT_EQ(backCount, 1);
}

namespace {
// A path as the notices show it: a long temporary folder is cut in the middle.
QString asShown(const QString& path)
{
    // Uses the same cut that the notices apply, so the expected texts match however long the
    // temporary folder's path is.
    return NotDataFinishedViewController::cutForALine(path);
}
}  // namespace

TEST_F(ScanImagesScreenTest, TheNoResultScreenNamesTheTrashAsNotSearched)
{
    // Images the user already removed: the search does not look at them.
    const QString trash = similar::makeImages(dataHome() + QStringLiteral("/Trash/files"), 1, 1);
    ScanImagesViewController* made = scan({trash});
    // With only the Trash searched nothing is found, so the empty screen shows and carries the
    // left-out label.
    ASSERT_EQ(made->mainBoxContent(), made->scanfinishEmptyViewCtr());
    QLabel* leftOut = made->scanfinishEmptyViewCtr()->leftOutLabel();
    EXPECT_TRUE(leftOut->isVisible());
    // Compared as std::string, which gtest prints in full when the values differ.
    EXPECT_EQ(leftOut->text().toStdString(), (QStringLiteral("Not scanned:\n") + asShown(trash) + QStringLiteral(": the Trash")).toStdString());

    // A search that left nothing out names nothing.
    ASSERT_TRUE(QDir().mkpath(scratch() + QStringLiteral("/empty")));
    // Complete on the empty screen goes home, and backCount reaching 1 shows it, before the next
    // scan starts.
    made->stopBtnAction();
    ASSERT_TRUE(waitUntil([&] { return backCount == 1; }));
    made = scan({scratch() + QStringLiteral("/empty")});
    ASSERT_EQ(made->mainBoxContent(), made->scanfinishEmptyViewCtr());
    // The label stays hidden when nothing was left out.
    EXPECT_FALSE(made->scanfinishEmptyViewCtr()->leftOutLabel()->isVisible());
}

// Once groups are found, the folders left out are named above them, as the
// duplicate and large-file results name theirs, in dark text on the
// notice's white box whatever the desktop's appearance.
TEST_F(ScanImagesScreenTest, TheResultsNameTheFoldersTheSearchLeftOut)
{
    const QString trash = similar::makeImages(dataHome() + QStringLiteral("/Trash/files"), 1, 1);
    const QString photos = makeImages(1, 1);
    // Runs once with the light appearance forced and once with the dark one.
    for (const int dark : {0, 1}) {
        RYTDarkMode::setForcedAppearance(dark);
        // The guard puts the appearance back to -1 when each pass ends, including when an
        // assertion stops it early.
        const auto restore = qScopeGuard([] { RYTDarkMode::setForcedAppearance(-1); });
        ScanImagesViewController* made = scan({photos, trash});
        ASSERT_EQ(made->mainBoxContent(), made->imageResultViewCtr());
        ASSERT_EQ(made->dupImagesArray().size(), 1);
        EXPECT_TRUE(made->leftOutNoticeView()->isVisible());
        QLabel* notice = made->leftOutNoticeLabel();
        EXPECT_TRUE(notice->isVisible());
        // Plain text, so a path is never read as markup.
        EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice->text().toStdString(),
                  (QStringLiteral("Not scanned:\n") + asShown(trash) + QStringLiteral(": the Trash")).toStdString());
        const QColor text = notice->palette().color(QPalette::WindowText);
        // A lightness under 100, on the 0 to 255 scale, keeps the text dark on the notice's white
        // box in both appearances.
        EXPECT_LT(text.lightness(), 100) << (dark ? "dark" : "light") << " desktop: the text does not show on white";
        // Each pass deletes its screen before the next scan builds another.
        delete made;
    }

    // Nothing left out: no notice over the results.
    ScanImagesViewController* made = scan({photos});
    ASSERT_EQ(made->mainBoxContent(), made->imageResultViewCtr());
    EXPECT_FALSE(made->leftOutNoticeView()->isVisible());
}

namespace {
// Images below a folder named "locked" or "few" fail to open, as those of a
// folder locked after the walk listed them do.
int lockedAfterTheWalk(const char* path, void*)
{
    // Matches on the path text alone. Any path containing /locked/ or /few/ gets EACCES, and every
    // other path gets 0, which adds no error.
    const std::string p(path);
    return p.find("/locked/") != std::string::npos || p.find("/few/") != std::string::npos ? EACCES : 0;
}
}  // namespace

// Images listed but not opened when their turn came were compared with
// none: the results name them with their reason, their folder when it
// holds many of them, and so does the screen that found nothing.
TEST_F(ScanImagesScreenTest, ImagesLockedAfterTheWalkAreNamedWithTheResults)
{
    // Two groups at the top, plus a subfolder holding two images and another holding five.
    const QString photos = makeImages(2, 1);
    const QString few = similar::makeImages(photos + QStringLiteral("/few"), 1, 1);
    const QString locked = similar::makeImages(photos + QStringLiteral("/locked"), 1, 4);
    // Installs the hook the library consults when opening each image, and the guard removes it
    // when the test ends.
    SimagexSetOpenErrorForTesting(&lockedAfterTheWalk, nullptr);
    const auto restore = qScopeGuard([] { SimagexSetOpenErrorForTesting(nullptr, nullptr); });

    // The two top groups still form. The notice names few's two files one by one but sums locked's
    // five under their folder with a count.
    ScanImagesViewController* made = scan({photos});
    ASSERT_EQ(made->mainBoxContent(), made->imageResultViewCtr());
    EXPECT_EQ(made->dupImagesArray().size(), 2);
    EXPECT_TRUE(made->leftOutNoticeView()->isVisible());
    EXPECT_EQ(made->leftOutNoticeLabel()->text().toStdString(),
              (QStringLiteral("Not read:\n") + asShown(few + QStringLiteral("/g0_base.jpg"))
               + QStringLiteral(": you may not read it\n") + asShown(few + QStringLiteral("/g0_copy0.jpg"))
               + QStringLiteral(": you may not read it\n") + asShown(locked) + QStringLiteral(": 5 files you may not read"))
                  .toStdString());
    delete made;

    // When locked is searched alone every image fails, so no group forms and the empty screen
    // carries the notice instead of the results view.
    made = scan({locked});
    ASSERT_EQ(made->mainBoxContent(), made->scanfinishEmptyViewCtr());
    EXPECT_FALSE(made->leftOutNoticeView()->isVisible());
    QLabel* leftOut = made->scanfinishEmptyViewCtr()->leftOutLabel();
    EXPECT_TRUE(leftOut->isVisible());
    EXPECT_EQ(leftOut->text().toStdString(),
              (QStringLiteral("Not read:\n") + asShown(locked) + QStringLiteral(": 5 files you may not read")).toStdString());
}

// Pictures the search could not decode (one no decoder reads, one too large
// for the memory a decode may take) are named with the results and why,
// not only in the library's log.
TEST_F(ScanImagesScreenTest, PicturesThatCouldNotBeDecodedAreNamedWithTheResults)
{
    // Adds a text file named as a JPEG, which no decoder reads, and a TIFF whose header declares
    // 32768 by 32767 pixels, too large for a decode to take.
    const QString photos = makeImages(2, 1);
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(photos + QStringLiteral("/not a picture.jpg")),
                               QByteArray("only words, named as a picture")));
    ASSERT_TRUE(hostile::writeTiffDeclared((photos + QStringLiteral("/declared.tif")).toStdString(), 32768, 32767));

    // The two groups still form. The notice lists the TIFF, then the text file, each with its own
    // reason.
    ScanImagesViewController* made = scan({photos});
    ASSERT_EQ(made->mainBoxContent(), made->imageResultViewCtr());
    EXPECT_EQ(made->dupImagesArray().size(), 2);
    EXPECT_TRUE(made->leftOutNoticeView()->isVisible());
    EXPECT_EQ(made->leftOutNoticeLabel()->text().toStdString(),
              (QStringLiteral("Not read:\n") + asShown(photos + QStringLiteral("/declared.tif"))
               + QStringLiteral(": too large to read\n") + asShown(photos + QStringLiteral("/not a picture.jpg"))
               + QStringLiteral(": could not be read"))
                  .toStdString());
    delete made;
}

namespace {
// Holds every decoder before it first touches its image, until released;
// injects no failure of its own.
std::atomic<bool> decodersHeld{false};
// Shared between the test thread and the decoder threads, hence atomic, and reset at the start of
// the test that uses them.
std::atomic<bool> decodersReleased{false};
// Sets decodersHeld on its first call, then each decoder sleeps in 1 ms steps until
// decodersReleased is set. Returning 0 means no open error is added.
int holdDecoders(const char*, void*)
{
    decodersHeld = true;
    while (!decodersReleased.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
}  // namespace

// The same with the real fault: the folder is locked after the walk listed
// its images and before any was read, and the search runs as a user who
// may not enter it.
TEST_F(ScanImagesScreenTest, ImagesInAFolderLockedAfterTheWalkAreNamedAsNotRead)
{
    // One group at the top and five images in locked, which will be made unreadable during the
    // search.
    const QString photos = makeImages(1, 1);
    const QString locked = similar::makeImages(photos + QStringLiteral("/locked"), 1, 4);
    // Opens home() to 0755 so the other user id switched to below can still walk down to the
    // images.
    ASSERT_EQ(::chmod(QFile::encodeName(home()).constData(), 0755), 0);
    // The flags are globals and keep values between tests, so both are cleared before the hook is
    // installed.
    decodersHeld = false;
    decodersReleased = false;
    SimagexSetOpenErrorForTesting(&holdDecoders, nullptr);
    // As root, file modes would not stop any read. So the search runs as uid 65534, and a run that
    // is not root keeps its own id.
    const bool wasRoot = ::geteuid() == 0;
    ASSERT_TRUE(!wasRoot || ::seteuid(65534) == 0);
    // The guard releases any held decoder, removes the hook, takes back root and reopens locked. A
    // failed assertion therefore leaves no thread waiting and no folder locked.
    const auto restore = qScopeGuard([wasRoot, locked] {
        decodersReleased = true;
        SimagexSetOpenErrorForTesting(nullptr, nullptr);
        if (wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    });

    ScanImagesViewController* made = idleScreen();
    // Starts the search directly with the folder's bytes, so the test can step in while it runs.
    made->configScanImages({QFile::encodeName(photos)});
    // Waits until a decoder is held, which means the walk has listed the images and none has been
    // read yet.
    ASSERT_TRUE(waitUntil([] { return decodersHeld.load(); }, std::chrono::seconds(60)));
    // Takes root again only to change the folder's mode, then drops back to uid 65534 before the
    // decoders go on.
    if (wasRoot) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    // Mode 0 leaves the folder closed to the search's user id.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    ASSERT_TRUE(!wasRoot || ::seteuid(65534) == 0);
    decodersReleased = true;
    // Checks that screen is not null before asking whether it still scans.
    ASSERT_TRUE(waitUntil([&] { return screen && !screen->isScanning(); }, std::chrono::seconds(60)));

    ASSERT_EQ(made->mainBoxContent(), made->imageResultViewCtr());
    // Only the top group forms, and locked's five images are named by their folder.
    EXPECT_EQ(made->dupImagesArray().size(), 1);
    EXPECT_TRUE(made->leftOutNoticeView()->isVisible());
    EXPECT_EQ(made->leftOutNoticeLabel()->text().toStdString(),
              (QStringLiteral("Not read:\n") + asShown(locked) + QStringLiteral(": 5 files you may not read")).toStdString());
}

// A FUSE view of a searched folder would show each image as similar to
// itself: the search leaves it out, and the no-result screen says so.
TEST_F(ScanImagesScreenTest, AViewOfASearchedFolderIsNamedAndNotSearched)
{
    // One base image and no copies, so the folder alone forms no group.
    const QString photos = similar::makeImages(scratch() + QStringLiteral("/R/photos"), 1, 0);
    // Mounts photos again under R/view with bindfs, so a search of R meets the same image twice.
    FuseView view(FuseView::Kind::bindfs, photos, scratch() + QStringLiteral("/R/view"));
    // Skipped where bindfs is not installed or cannot mount.
    if (!view.mounted()) {
        GTEST_SKIP() << "bindfs cannot mount here";
    }
    ScanImagesViewController* made = scan({scratch() + QStringLiteral("/R")});
    ASSERT_EQ(made->mainBoxContent(), made->scanfinishEmptyViewCtr());
    QLabel* leftOut = made->scanfinishEmptyViewCtr()->leftOutLabel();
    EXPECT_TRUE(leftOut->isVisible());
    EXPECT_EQ(leftOut->text().toStdString(),
              (QStringLiteral("Not scanned:\n") + asShown(view.path()) + QStringLiteral(": a mount of a folder scanned already"))
                  .toStdString());
}

TEST_F(ScanImagesScreenTest, StoppingAScanAsksAndCancelGivesTheButtonBack)
{
    // The engine's state is set by hand so that stop asks its question without a scan running.
    ScanImagesViewController* made = idleScreen();
    ScanImagesManager::shared().setScanState(1);
    made->stopBtnAction();
    ASSERT_TRUE(sheetShowing());
    EXPECT_EQ(sheetText(), QStringLiteral("Only a few similar images will be found.  Are you sure to stop?"));
    // Cancel gives back the enabled button. A second try answered Yes puts the engine in state 3
    // and leaves the button disabled.
    ASSERT_TRUE(answerSheet("Cancel"));
    EXPECT_TRUE(made->stopBtn()->isEnabled());
    made->stopBtnAction();
    ASSERT_TRUE(answerSheet("Yes"));
    EXPECT_EQ(ScanImagesManager::shared().scanState(), 3u);
    EXPECT_FALSE(made->stopBtn()->isEnabled());
}

TEST_F(ScanImagesScreenTest, ScanEventsAndTheBackQuestion)
{
    // Earlier scans are counted as 4, which shows as the first field of the completion label.
    UserDefaults::standardUserDefaults().setInteger(4, "ClickDupImageScan");
    const QString folder = makeImages(1, 2);
    scan({folder});
    const QStringList complete = labels("Process", "CompleteScan");
    ASSERT_EQ(complete.size(), 1);
    // Scans so far, finished, size, images, seconds, last progress in percent.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^4_a_[0-9.]+  KB_3_[0-9]+_[0-9]+_Image$")).match(complete.first()).hasMatch())
        << complete.first().toStdString();
    EXPECT_EQ(labels("Process", "Scan"), QStringList{"1_Image"});
    EXPECT_EQ(labels("Process", "Scanresultdata"), QStringList{"1_Image"});
    // Back with results on screen asks first. Yes leads home and logs a label that starts with a_
    // and ends with the 3 images.
    screen->backBtnAction();
    EXPECT_EQ(sheetText(), QStringLiteral("The scanning results will not be saved if you go back."));
    ASSERT_TRUE(answerSheet("Yes"));
    EXPECT_EQ(backCount, 1);
    const QStringList back = labels("Process", "Back");
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back.first().startsWith("a_")) << back.first().toStdString();
    EXPECT_TRUE(back.first().endsWith("_3_Image")) << back.first().toStdString();
}

TEST_F(ScanImagesScreenTest, RemovalModeDefaultsAndAMissingDestination)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Mode 2, with a stored path that ends in a space and does not exist.
    defaults.setInteger(2, "dupImageRemoveType");
    defaults.setObject(scratch() + "/gone ", "dupImageRemovePath");
    const QString folder = makeImages(1, 1);
    scan({folder});
    PopUpButton* pop = screen->popUpButton();
    // The entry's title uses the folder's last name and reads gone, without the trailing space.
    EXPECT_EQ(pop->itemTitles().value(2), QStringLiteral("Remove to gone"));
    EXPECT_EQ(pop->selectedIndex(), 2);
    screen->imageResultViewCtr()->autoSelectAll()->click();
    screen->stopBtnAction();
    ASSERT_TRUE(answerSheet("Yes"));
    // The move is refused with a second sheet. Nothing moved, and the state is the one from after
    // the scan.
    ASSERT_TRUE(waitUntil([&] { return sheetShowing(); }));
    EXPECT_EQ(sheetText(),
              QStringLiteral("The folder does not exist. Please choose another one. It may be moved, renamed or deleted."));
    EXPECT_EQ(screen->scanState(), 2u);
    EXPECT_EQ(filesIn(folder).size(), 2);
    SheetWindowController::endSheet();
    // Cancelled chooser: back to the mode in force.
    defaults.setInteger(0, "dupImageRemoveType");
    ScanImagesManager::shared().setRemoveType(0);
    pop->setSelectedIndex(2);
    screen->popupButtonSelect(pop, QString());
    // Cancelling the chooser sets the pop-up back to index 0, the Trash entry, as its title
    // confirms.
    ASSERT_TRUE(similar::cancelFolderDialog(window.get()));
    EXPECT_EQ(pop->selectedIndex(), 0);
    EXPECT_EQ(pop->selectedTitle()->text(), QStringLiteral("Discard to the Trash"));
}

TEST_F(ScanImagesScreenTest, ARemovalRequestTellsWhatWasPickedAndHowAndCancelKeepsEverything)
{
    const QString folder = makeImages(1, 2);
    scan({folder});
    clickThumbnail(1);
    GACollectionManager& ga = GACollectionManager::default_();
    // Turns on the collection flag and reads the hover and double-click counts. The ViewImage
    // label reports them followed by the 3 images.
    ga.setIsCollectionView(true);
    const QString viewImage = QStringLiteral("%1_%2_3").arg(ga.imageHoverCount()).arg(ga.imageDoubleClickCount());
    // Sizes read before the question, used for the Selectsize label and later for the close label.
    const qint64 picked = screen->selectImagesSize();
    const qint64 total = screen->totalImageSize();
    screen->stopBtnAction();
    EXPECT_EQ(sheetText(),
              QStringLiteral("Are you sure you want to remove the selected images? These pictures will move to the Trash (if "
                             "similar images are located on an external or network drive, they will be copied to the "
                             "Trash and removed from that drive)."));
    EXPECT_EQ(labels("BeforeDeleter", "ViewMode"), QStringList{"1"});
    EXPECT_EQ(labels("BeforeDeleter", "ViewImage"), QStringList{viewImage});
    EXPECT_EQ(labels("Process", "ClickDuplicate"), QStringList{"1_Image"});
    EXPECT_EQ(labels("BeforeDeleter", "Selectquantity"), QStringList{"1_3"});
    EXPECT_EQ(labels("BeforeDeleter", "Selectsize"),
              QStringList{transformedFileSize(uint64_t(picked), true, true) + "_" + transformedFileSize(uint64_t(total), true, true)});
    EXPECT_EQ(labels("BeforeDeleter", "Remove"), QStringList{"recycle_Image"});
    EXPECT_EQ(labels("BeforeDeleter", "FullScreen"), QStringList{"2_Image"});
    // Cancel removes nothing: all three files stay, the results stay up and no Remover event is
    // logged.
    ASSERT_TRUE(answerSheet("Cancel"));
    EXPECT_EQ(screen->scanState(), 2u);
    EXPECT_EQ(filesIn(folder).size(), 3);
    EXPECT_EQ(screen->mainBoxContent(), screen->imageResultViewCtr());
    EXPECT_TRUE(labels("Process", "Remover").isEmpty());

    // Closing the window asks; "Yes" tells the close with the result's
    // numbers (count first) and ends the program.
    int quits = 0;
    // Replaces the real quit with a counter so the test process keeps running.
    AppTermination::setQuitHandlerForTesting([&quits] { ++quits; });
    // isShouldCloseWindow returns false and opens the exit question instead of closing.
    EXPECT_FALSE(screen->isShouldCloseWindow());
    EXPECT_EQ(sheetText(), QStringLiteral("Are you sure you want to exit the program?"));
    ASSERT_TRUE(answerSheet("Yes"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    AppTermination::setQuitHandlerForTesting(nullptr);
    // The close label carries the 3 images and then the total size.
    EXPECT_EQ(labels("Process", "Close"), QStringList{"a_3_" + transformedFileSize(uint64_t(total), true, true) + "_Image"});
}

TEST_F(ScanImagesScreenTest, AStoppedRemovalWithAFailedImageShowsOnlyWhatIsReallySelected)
{
    // Two groups of four, and selecting all picks all 8 images.
    const QString folder = makeImages(2, 3);
    scan({folder});
    ASSERT_EQ(screen->dupImagesArray().size(), 2);
    screen->imageResultViewCtr()->autoSelectAll()->click();
    ASSERT_EQ(screen->selectImagesNum(), 8);
    // The first image the removal reaches fails, and only once the stop has
    // been asked for.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    FileManagerFaults faults;
    // Only the first rename blocks, with exchange marking it entered. It waits up to sixty seconds
    // for release and then fails with EACCES, while later renames and every other step go through.
    faults.fail = [&](FileStep step, const QByteArray&) {
        if (step != FileStep::rename || entered.exchange(true)) {
            return 0;
        }
        for (int i = 0; i < 60000 && !release.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return EACCES;
    };
    FileManager::setFaults(faults);
    screen->stopBtnAction();
    ASSERT_TRUE(answerSheet("Yes"));
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    ASSERT_TRUE(waitUntil([&] { return similar::removalShown(screen); }));
    // While the removal runs, the button reads Stop and asks a question of its own.
    EXPECT_EQ(screen->stopBtn()->title(), QStringLiteral("Stop"));
    screen->stopBtnAction();
    EXPECT_EQ(sheetText(), QStringLiteral("Only a few similar images will be erased. Are you sure to stop?"));
    ASSERT_TRUE(answerSheet("Yes"));
    // Released only after Yes to the stop, so the failure lands once the stop was asked for.
    release = true;
    // Waits until the finish window shows with its overlay.
    ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() && ModalOverlay::overlayFor(screen->finishWindowController()); },
                          std::chrono::seconds(30)));
    FileManager::clearFaults();
    EXPECT_EQ(labels("Process", "Complete"), QStringList{"1_stoppedDE_Image"});
    screen->finishWindowController()->completeAciton();
    ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8; }));
    // Nothing was removed; the failed image is marked and no longer picked;
    // every box and count follows the images' own flags.
    EXPECT_EQ(filesIn(folder).size(), 8);
    qint64 flagged = 0;
    int failed = 0;
    for (const ScanImagesGroupItemPtr& group : screen->imageResultViewCtr()->dupImagesArray()) {
        EXPECT_EQ(group->isSelect(), ScanImagesSelection::stateOf(*group));
        for (const ScanImagesItemPtr& item : group->dupImageItems()) {
            flagged += item->isSelect() ? 1 : 0;
            if (item->isRemoveFailed()) {
                ++failed;
                EXPECT_FALSE(item->isSelect());
            }
        }
    }
    EXPECT_EQ(failed, 1);
    // Eight picked less the one that failed leaves 7 still flagged, matching the screen's count
    // and its label.
    EXPECT_EQ(flagged, 7);
    EXPECT_EQ(screen->selectImagesNum(), 7);
    EXPECT_EQ(screen->selectTip()->text(), QStringLiteral("Selected:"));
    EXPECT_TRUE(screen->selectCount()->text().startsWith(QStringLiteral("7(")));
    EXPECT_TRUE(screen->stopBtn()->isEnabled());
}

TEST_F(ScanImagesScreenTest, AStopQuestionOpenAsTheLastImageGoesHoldsTheEndUntilAnswered)
{
    const QString folder = makeImages(1, 2);
    scan({folder});
    clickThumbnail(1);
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    FileManagerFaults faults;
    // The first rename waits for release, and then every step succeeds.
    faults.fail = [&](FileStep step, const QByteArray&) {
        if (step == FileStep::rename && !entered.exchange(true)) {
            for (int i = 0; i < 60000 && !release.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return 0;
    };
    FileManager::setFaults(faults);
    screen->stopBtnAction();
    ASSERT_TRUE(answerSheet("Yes"));
    // Waits until that rename is underway and the removal view shows, then opens the stop
    // question.
    ASSERT_TRUE(waitUntil([&] { return entered.load() && similar::removalShown(screen); }));
    screen->stopBtnAction();
    ASSERT_TRUE(sheetShowing());
    // The only image goes, and the removal waits for the answer.
    release = true;
    // Three files less the one removed leaves 2.
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder).size() == 2; }));
    // For one second neither a finish window appears nor does the question close, so the end waits
    // for the answer.
    EXPECT_FALSE(waitUntil([&] { return screen->finishWindowController() != nullptr || !sheetShowing(); },
                           std::chrono::milliseconds(1000)));
    // The engine holds state 6 while waiting. After Cancel the removal ends as a success and the
    // state reaches 8.
    EXPECT_EQ(ScanImagesManager::shared().scanState(), 6u);
    ASSERT_TRUE(answerSheet("Cancel"));
    ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() != nullptr; }, std::chrono::seconds(30)));
    FileManager::clearFaults();
    EXPECT_EQ(labels("Process", "Complete"), QStringList{"1_successDE_Image"});
    EXPECT_EQ(ScanImagesManager::shared().scanState(), 8u);
}

TEST_F(ScanImagesScreenTest, AFileGivenAsTheFolderCountsAsMissingAndAPlaceholderInItsNameStays)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString notAFolder = scratch() + "/plain";
    // An empty plain file stands where the destination folder is remembered.
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    defaults.setInteger(2, "dupImageRemoveType");
    defaults.setObject(notAFolder, "dupImageRemovePath");
    const QString folder = makeImages(1, 1);
    scan({folder});
    screen->imageResultViewCtr()->autoSelectAll()->click();
    screen->stopBtnAction();
    // The question names the remembered path as given, before any check on it.
    EXPECT_EQ(sheetText(), QStringLiteral("Are you sure to move the selected files to %1?").arg(notAFolder));
    ASSERT_TRUE(answerSheet("Yes"));
    ASSERT_TRUE(waitUntil([&] { return sheetShowing(); }));
    EXPECT_EQ(sheetText(),
              QStringLiteral("The folder does not exist. Please choose another one. It may be moved, renamed or deleted."));
    SheetWindowController::endSheet();
    EXPECT_EQ(filesIn(folder).size(), 2);
    // isStartRemove is false, so no removal began after the refusal.
    EXPECT_FALSE(screen->isStartRemove());

    // A folder whose name holds a placeholder is named as it is.
    ScanImagesManager& engine = ScanImagesManager::shared();
    // The title must show %@ exactly as written, with nothing put in its place.
    const QString odd = scratch() + "/a%@b";
    QDir().mkpath(odd);
    screen->popUpButton()->setSelectedIndex(2);
    screen->popupButtonSelect(screen->popUpButton(), QString());
    ASSERT_TRUE(similar::chooseInFolderDialog(window.get(), odd));
    EXPECT_EQ(screen->popUpButton()->selectedTitle()->text(), QStringLiteral("Remove to a%@b"));
    EXPECT_EQ(screen->popUpButton()->itemTitles().value(2), QStringLiteral("Remove to a%@b"));
    EXPECT_EQ(engine.removeType(), 2u);
    EXPECT_EQ(engine.removePath(), QFile::encodeName(odd));
    EXPECT_EQ(defaults.integerForKey("dupImageRemoveType"), 2);
}

// A folder whose name is not UTF-8, typed into the dialog (which does not
// list it), is taken by its bytes: the images move into it and the choice
// is remembered as those bytes.
TEST_F(ScanImagesScreenTest, ADestinationWhoseNameIsNotUtf8IsPickedInTheChooser)
{
    // The name is built from bytes, with 0xE9 standing alone, which is not valid UTF-8.
    const QByteArray destination = QFile::encodeName(scratch()) + "/d\xe9st";
    ASSERT_EQ(::mkdir(destination.constData(), 0755), 0);
    const QString folder = makeImages(1, 1);
    scan({folder});
    screen->popUpButton()->setSelectedIndex(2);
    screen->popupButtonSelect(screen->popUpButton(), QString());
    // decodeName turns the bytes into the text typed into the dialog, and the engine must get the
    // original bytes back.
    ASSERT_TRUE(similar::chooseInFolderDialog(window.get(), QFile::decodeName(destination)));
    ScanImagesManager& engine = ScanImagesManager::shared();
    EXPECT_EQ(engine.removeType(), 2u);
    EXPECT_EQ(engine.removePath(), destination);
    EXPECT_EQ(screen->popUpButton()->selectedTitle()->text(),
              QStringLiteral("Remove to d<0xE9>st"));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The stored text maps back to the same bytes through FilePath.
    EXPECT_EQ(FilePath::fromStoredText(defaults.stringForKey("dupImageRemovePath")), destination);
    screen->imageResultViewCtr()->autoSelectAll()->click();
    removeAndFinish();
    EXPECT_TRUE(filesIn(folder).isEmpty());
    int moved = 0;
    // Counts the entries whose names do not start with a dot, which finds both images.
    if (DIR* dir = ::opendir(destination.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            moved += entry->d_name[0] != '.';
        }
        ::closedir(dir);
    }
    EXPECT_EQ(moved, 2);
}

// A destination folder whose name is not UTF-8, remembered from an earlier
// choice, is reached by its own bytes: the images move into it.
TEST_F(ScanImagesScreenTest, ADestinationWhoseNameIsNotUtf8TakesTheImages)
{
    const QByteArray destination = QFile::encodeName(scratch()) + "/caf\xe9 kept";
    ASSERT_EQ(::mkdir(destination.constData(), 0755), 0);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(2, "dupImageRemoveType");
    // Stored through FilePath::storedText, as an earlier choice would be.
    defaults.setObject(FilePath::storedText(destination), "dupImageRemovePath");
    const QString folder = makeImages(1, 1);
    scan({folder});
    ScanImagesManager& engine = ScanImagesManager::shared();
    EXPECT_EQ(engine.removeType(), 2u);
    EXPECT_EQ(engine.removePath(), destination);
    EXPECT_EQ(screen->popUpButton()->selectedTitle()->text(),
              QStringLiteral("Remove to caf<0xE9> kept"));
    const ScanImagesGroupItemPtr group = screen->imageResultViewCtr()->dupImagesArray().first();
    // The count is taken before the removal so it can be compared with the entries in the
    // destination.
    const int count = int(group->dupImageItems().size());
    screen->imageResultViewCtr()->autoSelectAll()->click();
    removeAndFinish();
    EXPECT_TRUE(filesIn(folder).isEmpty());
    DIR* dir = ::opendir(destination.constData());
    ASSERT_NE(dir, nullptr);
    int moved = 0;
    while (dirent* entry = ::readdir(dir)) {
        moved += entry->d_name[0] != '.';
    }
    ::closedir(dir);
    EXPECT_EQ(moved, count);
    // The remembered folder keeps its bytes.
    EXPECT_EQ(FilePath::fromStoredText(defaults.stringForKey("dupImageRemovePath")), destination);
}

// The space check runs off the main thread; a click on the result view
// while it runs changes nothing: the removal takes what was picked at "Yes".
TEST_F(ScanImagesScreenTest, ThePicksAtYesAreWhatIsCheckedAndRemoved)
{
    const QString folder = makeImages(1, 2);
    scan({folder});
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
    const ScanImagesGroupItemPtr group = grid->dupImagesGroup();
    ASSERT_GE(group->dupImageItems().size(), 3);
    // Raw paths of the first two images. Only the first is picked when Yes is answered.
    const QByteArray picked = group->dupImageItems().at(0)->rawPath();
    const QByteArray later = group->dupImageItems().at(1)->rawPath();
    clickThumbnail(0);
    ASSERT_EQ(screen->selectImagesNum(), 1);

    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    FileManagerFaults faults;
    // The free-space fault marks entered and blocks until release, so the check stays held while
    // the test clicks.
    faults.freeSize = [entered, release](const QByteArray&) {
        entered->store(true);
        for (int i = 0; i < 60000 && !release->load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Then it reports 2^40 bytes free, more than enough for the image.
        return std::optional<uint64_t>(uint64_t(1) << 40);
    };
    FileManager::setFaults(faults);
    screen->stopBtnAction();
    ASSERT_TRUE(answerSheet(QStringLiteral("Yes")));
    ASSERT_TRUE(waitUntil([&] { return entered->load(); }));
    // A second image clicked while the check runs.
    similar::clickIn(grid->collectionView(), similar::thumbnailPoint(grid, 1));
    EXPECT_TRUE(waitUntil([&] { return !grid->hasPendingClicks(); }));
    release->store(true);
    ASSERT_TRUE(waitUntil([&] { return screen->finishWindowController() && ModalOverlay::overlayFor(screen->finishWindowController()); },
                          std::chrono::seconds(30)));
    FileManager::clearFaults();
    // Only the image picked at Yes is gone, and the success count is 1.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(picked)));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(later)));
    EXPECT_EQ(ScanImagesManager::shared().removeImagesSuccessCount(), 1);
    screen->finishWindowController()->completeAciton();
    ASSERT_TRUE(waitUntil([&] { return screen->scanState() == 8u; }));
    // The result view is enabled again once the removal has finished.
    EXPECT_TRUE(screen->imageResultViewCtr()->isEnabled());
}

// Paths are shown as they are: a folder named like markup is neither bold
// nor stripped of its tags, on the scanning view and in the tips.
TEST_F(ScanImagesScreenTest, APathThatLooksLikeMarkupIsShownAsItIs)
{
    // The folder's name contains the text <b>x</b>.
    const QString folder = makeImages(1, 1, QStringLiteral("<b>x</b>"));
    ASSERT_TRUE(folder.contains(QStringLiteral("<b>x</b>")));
    scan({folder});
    // A report of the engine on one of the images it compared (a search
    // this small may end before one gets through its throttle).
    const QString compared = screen->dupImagesArray().first()->dupImageItems().first()->imagePath();
    // Calls the progress report directly, with 0.5 and 4, for an image under that folder.
    screen->scanImagesManagerProgressDidChanged(&ScanImagesManager::shared(), 0.5, 4, compared);
    ImagesScanningViewController* scanning = screen->imagesScanningViewCtr();
    QLabel* path = scanning->scanningPathLabel();
    ASSERT_EQ(path->text(), compared);
    ASSERT_TRUE(compared.contains(QStringLiteral("<b>x</b>")));
    // It shows what a label of the same look shows of the text as plain
    // text; read as markup it would draw "x" bold and drop the tags.
    QLabel plain;
    // A plain-text label with the path label's font, palette, alignment, wrap and size draws the
    // reference image.
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(path->font());
    plain.setPalette(path->palette());
    plain.setAlignment(path->alignment());
    plain.setWordWrap(path->wordWrap());
    plain.setText(compared);
    plain.resize(path->size());
    // Where ink falls, against each one's own background.
    const auto ink = [](QWidget* label) {
        const QImage image = label->grab().toImage();
        const int ground = image.pixelColor(0, 0).lightness();
        QList<QPoint> points;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (std::abs(image.pixelColor(x, y).lightness() - ground) > 60) {
                    points.append({x, y});
                }
            }
        }
        return points;
    };
    const QList<QPoint> shown = ink(path);
    EXPECT_FALSE(shown.isEmpty());
    // The same ink points as the plain label mean the path label drew the tags as text.
    EXPECT_EQ(shown, ink(&plain));
    // A tip shows the same text.
    QTextDocument tip;
    // A tip may be rich text. In that case its plain text must equal the label's text, and
    // otherwise the tip itself must.
    tip.setHtml(path->toolTip());
    EXPECT_EQ(Qt::mightBeRichText(path->toolTip()) ? tip.toPlainText() : path->toolTip(), path->text());

    // The list's path tip.
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    // Clicking the list selector switches to the list view.
    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    QWidget* viewport = list->listView()->viewport();
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    // The path's line: below the name, left of the dimensions.
    const QPoint onPath(row.left() + 230, row.top() + 82);
    // A tooltip event at that point on the viewport, with its global position.
    QHelpEvent help(QEvent::ToolTip, onPath, viewport->mapToGlobal(onPath));
    QCoreApplication::sendEvent(viewport, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    tip.setHtml(QToolTip::text());
    const QString imagePath = list->model()->imageForIndex(list->model()->index(0, 0))->imagePath();
    EXPECT_EQ(Qt::mightBeRichText(QToolTip::text()) ? tip.toPlainText() : QToolTip::text(), imagePath);
    // Hides the tip so it does not carry over into later tests.
    QToolTip::hideText();
}

// A name that hides characters shows them written out in the grid, the
// list and the list's tips; the file on the disk keeps its name.
TEST_F(ScanImagesScreenTest, HiddenCharactersOfANameAreWrittenOutInTheGridAndTheList)
{
    // The folder name holds a zero-width space, and the file is renamed to hold a right-to-left
    // override.
    const QString folder = makeImages(1, 1, QStringLiteral("z\u200Bw"));
    const QString written = folder + QStringLiteral("/photo\u202Egpj.jpg");
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/g0_base.jpg"), written));
    scan({folder});
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    // Returns the row showing the renamed file in a model, or an invalid index if no row does.
    const auto shownOf = [&](ScanImagesGroupImagesModel* model) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->imageForIndex(model->index(row, 0))->imagePath() == written) {
                return model->index(row, 0);
            }
        }
        return QModelIndex();
    };
    const QModelIndex inGrid = shownOf(result->scanImagesViewCtr()->model());
    ASSERT_TRUE(inGrid.isValid());
    // The grid's display text writes the override out as <U+202E>.
    EXPECT_EQ(inGrid.data().toString(), QStringLiteral("photo<U+202E>gpj.jpg"));

    QTest::mouseClick(result->listSelectView(), Qt::LeftButton);
    ScanImagesListViewController* list = result->scanimagesListViewCtr();
    const QModelIndex inList = shownOf(list->model());
    ASSERT_TRUE(inList.isValid());
    EXPECT_EQ(inList.data().toString(), QStringLiteral("photo<U+202E>gpj.jpg"));
    QWidget* viewport = list->listView()->viewport();
    list->listView()->scrollTo(inList);
    const QRect row = list->listView()->visualRect(inList);
    // The path's line: below the name, left of the dimensions.
    const QPoint onPath(row.left() + 230, row.top() + 82);
    QHelpEvent help(QEvent::ToolTip, onPath, viewport->mapToGlobal(onPath));
    QCoreApplication::sendEvent(viewport, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    // The tooltip writes out both hidden characters of the path, the folder's and the file's.
    EXPECT_EQ(QToolTip::text(), QString(written).replace(QStringLiteral("z\u200Bw/photo\u202E"),
                                                           QStringLiteral("z<U+200B>w/photo<U+202E>")));
    QToolTip::hideText();
    // The file on the disk keeps its real name.
    EXPECT_TRUE(QFile::exists(written));
}
