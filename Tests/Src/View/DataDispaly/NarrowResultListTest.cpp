// The copies of a group in the program's own window at its scan size, where
// the result lists are narrow: four copies that differ only in one folder
// must read differently in both panels, the folder that tells them apart
// and the file's name in sight. And the large-file details in the same
// window, which at twice the scale is shorter than its own minimum.

#include "ScanScreenFixture.h"

#include "Foundation/UserDefaults.h"
#include "Main/MainMenu.h"
#include "Main/Utilities.h"
#include "Model/FileInfo.h"
#include "View/DataDispaly/CellLooks.h"
#include "Manager/ScanManager.h"
#include "RYTFullSizeWindow.h"
#include "View/CustomView/KPLSwitchButton.h"
#include "View/DataDispaly/CellViewDelegate.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/DataDispaly/LeftData/LeftDataViewController.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileDataViewController.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileTableCellView.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileTableModel.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/KPLOutlineView.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListOutlineModel.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListViewController.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/KPLTableView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/RightDataPreviewViewController.h"
#include "View/DataDispaly/RowCountModel.h"
#include "View/LoadingView/LoadingViewController.h"
#include "Window/DupImageNavigationGuide.h"
#include "QVLibrary/RYTableView.h"
#include "QuickLook/QLImageView.h"
#include "QuickLook/QLPreviewView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolTip>

#include "ShownText.h"

namespace {

const QStringList years{QStringLiteral("2021"), QStringLiteral("2022"), QStringLiteral("2023"), QStringLiteral("2024")};

// Where a part shows in `pane`: its rectangle, cut by every view that holds it.
QRect shownRect(const QWidget* part, const QWidget* pane)
{
    QRect shown(part->mapTo(pane, QPoint()), part->size());
    for (const QWidget* holder = part->parentWidget(); holder && holder != pane; holder = holder->parentWidget()) {
        shown &= QRect(holder->mapTo(pane, QPoint()), holder->size());
    }
    return shown & pane->rect();
}

}  // namespace

class NarrowResultListTest : public ScanScreenTest {
protected:
    // Two pictures, four copies of each, deep in folders that differ only in
    // the year; between the year and the name a short folder for one of
    // them and a long one for the other. Scanned to the result screen in the
    // window's own scan size.
    ScanViewController* scanTheCopies()
    {
        for (const QString& year : years) {
            const QString holidays = QStringLiteral("Pictures kept from the old family computer/Holidays/") + year;
            writeFile(holidays + QStringLiteral("/trip/IMG_0001.jpg"), QByteArray(5000, 'p'));
            writeFile(holidays + QStringLiteral("/Weekend at the lake with the cousins/IMG_0002.jpg"),
                      QByteArray(6000, 'q'));
        }
        ScanViewController* s = scanToResults(scratch() + QStringLiteral("/Pictures kept from the old family computer"),
                                              false);
        EXPECT_EQ(ScanManager::default_().totalFiles().size(), 2);
        EXPECT_LE(nib().window()->width(), 1000);
        return s;
    }
    bool settled(ScanViewController* s)
    {
        return !s->loadingViewCtr()->isLoading() && s->leftDataViewCtr()->reloadsInFlight() == 0;
    }
    // The group whose first file has `name` (in `folder`, when given).
    static int rowOf(const DuplicateFilesList& groups, const QString& name, const QString& folder = QString())
    {
        for (int row = 0; row < groups.size(); ++row) {
            const FileInfoPtr& first = groups[row]->infos().first();
            const QByteArray tail = QFile::encodeName(QLatin1Char('/') + folder + QLatin1Char('/') + name);
            if (first->name() == name && (folder.isEmpty() || first->path().endsWith(tail))) {
                return row;
            }
        }
        return -1;
    }
    // The path labels of a group's file rows as the rows paint them: four
    // different texts, each with its year's folder and the name, none of
    // them whole.
    void expectFourDifferentCopies(CellViewDelegate* cells, const QList<QModelIndex>& rows, const QString& name)
    {
        ASSERT_EQ(rows.size(), years.size());
        QSet<QString> texts;
        for (int i = 0; i < rows.size(); ++i) {
            QWidget* cell = cells->cellForIndex(rows[i]);
            ASSERT_NE(cell, nullptr);
            auto* label = cell->findChild<ElidedLabel*>(QStringLiteral("fileNameLabel"));
            ASSERT_NE(label, nullptr);
            const QString shown = label->shownText();
            SCOPED_TRACE(shown.toStdString());
            // The row is too narrow for the whole path, as in the window
            // where copies were told apart by their tool tips only.
            EXPECT_GT(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
            EXPECT_TRUE(label->text().contains(QLatin1Char('/') + years[i] + QLatin1Char('/')));
            EXPECT_TRUE(shown.contains(QLatin1Char('/') + years[i] + QLatin1Char('/')));
            EXPECT_TRUE(shown.endsWith(QLatin1Char('/') + name));
            EXPECT_EQ(label->toolTip(), plainToolTip(label->text()));
            texts.insert(shown);
        }
        EXPECT_EQ(texts.size(), years.size());
    }
};

TEST_F(NarrowResultListTest, ThePreviewsFileListShowsWhereEachCopyDiffers)
{
    ScanViewController* s = scanTheCopies();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->previewModel());
    RightDataPreviewViewController* preview = s->rightDataPrevieViewCtr();
    for (const QString& name : {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const int row = rowOf(preview->filesArray(), name);
        ASSERT_GE(row, 0);
        clickRowPart(preview->mainTableView(), preview->mainCells(), preview->mainModel()->index(row, 0),
                     "fileNameLabel");
        ASSERT_TRUE(waitUntil([&] {
            return preview->subModel()->rowCount() == 4 && preview->detailFilesArray().first()->name() == name;
        }));
        QList<QModelIndex> rows;
        for (int file = 0; file < 4; ++file) {
            rows << preview->subModel()->index(file, 0);
        }
        expectFourDifferentCopies(preview->subCells(), rows, name);
    }
}

TEST_F(NarrowResultListTest, TheListsRowsShowWhereEachCopyDiffers)
{
    ScanViewController* s = scanTheCopies();
    ASSERT_NE(s, nullptr);
    clickCentre(s->modeSwitchBtn());
    ASSERT_FALSE(s->previewModel());
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    RightDataListViewController* list = s->rightDataListViewCtr();
    RightDataListOutlineModel* model = list->outlineModel();
    for (const QString& name : {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const int row = rowOf(list->filesArray(), name);
        ASSERT_GE(row, 0);
        const DuplicateFilesPtr group = list->filesArray().at(row);
        if (!model->isExpanded(group.get())) {
            clickRowPart(list->outlineView(), list->cellDelegate(), model->indexOfGroup(group.get()), "arrowButton");
        }
        ASSERT_TRUE(model->isExpanded(group.get()));
        QList<QModelIndex> rows;
        for (int file = 0; file < 4; ++file) {
            rows << model->fileIndex(group.get(), file);
        }
        expectFourDifferentCopies(list->cellDelegate(), rows, name);
    }
}

namespace {

// Two copies in sibling folders, for names plain, holding a code and too
// long for the row, under folders short and too long for the row.
struct SiblingPair {
    QString first;
    QString second;
    QString name;
};

const QString kLetters = QStringLiteral("Letters kept from the old family computer");

QList<SiblingPair> siblingPairs()
{
    const QString lengthy = QStringLiteral(" folder, with the letters and photographs the neighbours above us sent");
    return {
        {QStringLiteral("first-folder"), QStringLiteral("second-folder"), QStringLiteral("neighbour above.txt")},
        {QStringLiteral("first-folder"), QStringLiteral("second-folder"), QStringLiteral("photo\u202Egpj.exe")},
        {QStringLiteral("first") + lengthy, QStringLiteral("second") + lengthy, QStringLiteral("neighbour below.txt")},
        {QStringLiteral("first-folder"), QStringLiteral("second-folder"),
         QStringLiteral("a letter to the neighbours above us about the garden fence and the hedge, spring 2023.txt")},
    };
}

// What a copy's row paints, at the row's width: the folder it lies in (at
// least its start) and its name (at least its end), apart from the other's.
void expectOwnFolderShows(ElidedLabel* label, const QString& folder, const QString& name)
{
    const QString shown = label->shownText();
    SCOPED_TRACE(shown.toStdString());
    const QString nameShown = shownText(name);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width() + 2);
    EXPECT_TRUE(label->text().endsWith(QLatin1Char('/') + folder + QLatin1Char('/') + nameShown));
    EXPECT_TRUE(shown.contains(QLatin1Char('/') + folder.left(2))) << "its folder is hidden";
    // Where the row has room for the whole folder beside a few letters of
    // each end of the name (or the code it holds), the name is the one cut.
    const QString ellipsis(QChar(0x2026));
    const QRegularExpressionMatch code = shownCodePattern().match(nameShown);
    const QString someOfName = code.hasMatch() ? ellipsis + code.captured() + ellipsis
                                               : nameShown.left(3) + ellipsis + nameShown.right(6);
    const QString folderAndSome = ellipsis + QLatin1Char('/') + folder + QLatin1Char('/') + someOfName;
    if (label->fontMetrics().horizontalAdvance(folderAndSome) <= label->contentsRect().width()) {
        EXPECT_TRUE(shown.contains(QLatin1Char('/') + folder + QLatin1Char('/'))) << "its folder is cut";
    }
    // The name keeps its end, or where it is too narrow even for that (at
    // twice the scale), the code it holds.
    const QString nameEnd = shown.section(QLatin1Char('/'), -1);
    EXPECT_TRUE(nameEnd.endsWith(nameShown.right(2)) || (code.hasMatch() && nameEnd.contains(code.captured())))
        << "its name is lost";
    EXPECT_NE(shown, QString(QChar(0x2026)) + QLatin1Char('/') + nameShown);
}

}  // namespace

// Every copy of a group keeps in sight the folder where it differs from the
// other, whatever its name holds and wherever that folder stands (the one
// holding the name, "-folder" ending both), in both panels at the window's
// scan size; and the row the keyboard is on tells its whole path.
TEST_F(NarrowResultListTest, EveryCopyKeepsItsOwnFolderAndTheKeyboardReadsItsPath)
{
    // The keyboard is the user's, not the first run's guide's.
    UserDefaults::standardUserDefaults().setBool(true, DupImageNavigationGuide::flagKey());
    const QList<SiblingPair> pairs = siblingPairs();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QByteArray content = "letter " + QByteArray::number(i);
        for (const QString& folder : {pairs[i].first, pairs[i].second}) {
            writeFile(kLetters + QStringLiteral("/x/") + folder + QLatin1Char('/') + pairs[i].name, content);
        }
    }
    ScanViewController* s = scanToResults(scratch() + QLatin1Char('/') + kLetters, false);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ScanManager::default_().totalFiles().size(), pairs.size());
    EXPECT_LE(nib().window()->width(), 1000);
    EXPECT_LE(nib().window()->height(), 625);
    const auto labelOf = [](CellViewDelegate* cells, const QModelIndex& index) {
        QWidget* cell = cells->cellForIndex(index);
        return cell ? cell->findChild<ElidedLabel*>(QStringLiteral("fileNameLabel")) : nullptr;
    };
    // The keyboard walks the rows: each shows its whole path beside it.
    const auto walkByKeys = [&](QAbstractItemView* view, const QList<QModelIndex>& rows, CellViewDelegate* cells) {
        view->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        view->setFocus(Qt::TabFocusReason);
        for (qsizetype at = 0; at < rows.size(); ++at) {
            if (at == 0) {
                view->setCurrentIndex(rows[0]);
            } else {
                QTest::keyClick(view, Qt::Key_Down);
            }
            ASSERT_EQ(view->currentIndex(), rows[at]);
            // The cells are painted one after another: the row's path is
            // read at once.
            ElidedLabel* label = labelOf(cells, rows[at]);
            ASSERT_NE(label, nullptr);
            const QString path = label->text();
            EXPECT_TRUE(waitUntil([&] {
                return QToolTip::isVisible() && ShownText::tipShows(QToolTip::text()) == path;
            })) << QToolTip::text().toStdString() << " / " << path.toStdString();
            EXPECT_EQ(rows[at].data(Qt::AccessibleDescriptionRole).toString().toStdString(), path.toStdString());
        }
        QToolTip::hideText();
    };

    RightDataPreviewViewController* preview = s->rightDataPrevieViewCtr();
    for (const SiblingPair& pair : pairs) {
        SCOPED_TRACE(pair.name.toStdString() + " in " + pair.second.toStdString());
        const int row = rowOf(preview->filesArray(), pair.name, pair.first);
        ASSERT_GE(row, 0);
        clickRowPart(preview->mainTableView(), preview->mainCells(), preview->mainModel()->index(row, 0),
                     "fileNameLabel");
        const QByteArray firstCopy = QFile::encodeName(pair.first + QLatin1Char('/') + pair.name);
        ASSERT_TRUE(waitUntil([&] {
            return preview->subModel()->rowCount() == 2 && preview->detailFilesArray().first()->path().contains(firstCopy);
        }));
        const QList<QModelIndex> rows{preview->subModel()->index(0, 0), preview->subModel()->index(1, 0)};
        QStringList shown;
        for (int copy = 0; copy < 2; ++copy) {
            ElidedLabel* label = labelOf(preview->subCells(), rows[copy]);
            ASSERT_NE(label, nullptr);
            expectOwnFolderShows(label, copy == 0 ? pair.first : pair.second, pair.name);
            shown << label->shownText();
        }
        EXPECT_NE(shown[0], shown[1]);
        walkByKeys(preview->subTableView(), rows, preview->subCells());
    }

    clickCentre(s->modeSwitchBtn());
    ASSERT_FALSE(s->previewModel());
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    RightDataListViewController* list = s->rightDataListViewCtr();
    RightDataListOutlineModel* model = list->outlineModel();
    for (const SiblingPair& pair : pairs) {
        SCOPED_TRACE(pair.name.toStdString() + " in " + pair.second.toStdString());
        const int row = rowOf(list->filesArray(), pair.name, pair.first);
        ASSERT_GE(row, 0);
        const DuplicateFilesPtr group = list->filesArray().at(row);
        if (!model->isExpanded(group.get())) {
            clickRowPart(list->outlineView(), list->cellDelegate(), model->indexOfGroup(group.get()), "arrowButton");
        }
        ASSERT_TRUE(model->isExpanded(group.get()));
        list->outlineView()->scrollTo(model->fileIndex(group.get(), 1));
        const QList<QModelIndex> rows{model->fileIndex(group.get(), 0), model->fileIndex(group.get(), 1)};
        for (int copy = 0; copy < 2; ++copy) {
            ElidedLabel* label = labelOf(list->cellDelegate(), rows[copy]);
            ASSERT_NE(label, nullptr);
            expectOwnFolderShows(label, copy == 0 ? pair.first : pair.second, pair.name);
        }
        walkByKeys(list->outlineView(), rows, list->cellDelegate());
    }
}

// A video, a picture and a file the previewer can only describe, each chosen
// with a click: the parts of the details pane lie apart and show whole. The
// preview is the one to give way where the pane is short (at twice the
// scale), and keeps its full height where the window has room for it.
TEST_F(NarrowResultListTest, TheLargeFileDetailsNeverLieOverOneAnother)
{
    writeSparse(QStringLiteral("l/movie.mp4"), 30'000'000);
    writeSparse(QStringLiteral("l/photo.jpg"), 20'000'000);
    writeSparse(QStringLiteral("l/disk.iso"), 12'000'000);
    ScanViewController* s = scanToResults(scratch() + QStringLiteral("/l"), true);
    ASSERT_NE(s, nullptr);
    RightLargeFileDataViewController* table = s->rightLargeFileDataViewController();
    ASSERT_TRUE(waitUntil([&] { return table->sortsInFlight() == 0 && table->shownFiles().size() == 3; }));
    QWidget* pane = table->rightView();
    QWidget* preview = table->filePreviewView()->parentWidget();
    const bool roomy = pane->height() >= pane->sizeHint().height();
    for (int row = 0; row < 3; ++row) {
        const QString name = table->shownFiles().at(row)->name();
        SCOPED_TRACE(name.toStdString());
        const QRect rowRect = table->mainTableView()->visualRect(table->tableModel()->index(row, 0));
        QTest::mouseClick(table->mainTableView()->viewport(), Qt::LeftButton, {},
                          RightLargeFileTableCellView::nameRect(rowRect).center());
        ASSERT_TRUE(waitUntil([&] { return table->datesInFlight() == 0 && table->fileName()->text() == name; }));
        QList<QWidget*> parts{table->information(),  table->fileName(),          table->filePath(),
                              table->fileInfo(),     table->creatTimeTextLabel(), table->creatTimeLable(),
                              table->updateTimeTextLable(), table->updateTimeLabel(), table->lastOpenTimeTextLable(),
                              table->lastOpenTimeLable()};
        if (name == QStringLiteral("photo.jpg")) {
            parts << table->iconImage();
            if (roomy) {
                EXPECT_EQ(table->iconImage()->size(), QSize(202, 202));
                EXPECT_EQ(table->iconImage()->mapTo(pane, QPoint()).x(), pane->width() / 2 - 101);
            }
        } else if (name == QStringLiteral("disk.iso")) {
            QLPreviewView* card = table->filePreviewView()->previewView();
            ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
            ASSERT_EQ(card->shownKind(), QuickLook::PreviewContent::Kind::card);
            parts << card->cardIconView() << card->cardNameLabel() << card->cardSizeLabel();
        } else {
            parts << table->filePreviewView();
        }
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QRect shown = shownRect(parts[i], pane);
            SCOPED_TRACE(parts[i]->objectName().toStdString() + " " + std::to_string(i));
            EXPECT_TRUE(parts[i]->isVisible());
            EXPECT_EQ(shown.size(), parts[i]->size()) << "cut";
            if (qobject_cast<QLabel*>(parts[i]) && parts[i] != table->iconImage()) {
                EXPECT_GE(parts[i]->height(), parts[i]->minimumSizeHint().height()) << "pressed";
            }
            for (qsizetype j = 0; j < i; ++j) {
                EXPECT_FALSE(shown.intersects(shownRect(parts[j], pane))) << "over part " << j;
            }
        }
        EXPECT_EQ(preview->height(), roomy ? 202 : qBound(120, preview->height(), 201));
    }
}

// Large files of one name in folders that differ only in a middle folder:
// the details of each name the folder where it lies apart from the other,
// at the window's scan size, and the row the keyboard is on tells its whole
// path.
TEST_F(NarrowResultListTest, TheLargeFileDetailsKeepTheFolderWhereFilesOfOneNameDiffer)
{
    // The keyboard is the user's, not the first run's guide's.
    UserDefaults::standardUserDefaults().setBool(true, DupImageNavigationGuide::flagKey());
    const QString deep = QStringLiteral("l/Films kept from the old family computer/%1/2023/"
                                        "holiday by the lake with the cousins/disk image.iso");
    writeSparse(deep.arg(QStringLiteral("Backup")), 30'000'000);
    writeSparse(deep.arg(QStringLiteral("Pictures")), 20'000'000);
    writeSparse(QStringLiteral("l/other.iso"), 12'000'000);
    ScanViewController* s = scanToResults(scratch() + QStringLiteral("/l"), true);
    ASSERT_NE(s, nullptr);
    RightLargeFileDataViewController* table = s->rightLargeFileDataViewController();
    ASSERT_TRUE(waitUntil([&] { return table->sortsInFlight() == 0 && table->shownFiles().size() == 3; }));
    QAbstractItemView* view = table->mainTableView();
    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    view->setFocus(Qt::TabFocusReason);
    for (int row = 0; row < 3; ++row) {
        QTest::keyClick(view, row == 0 ? Qt::Key_Home : Qt::Key_Down);
        ASSERT_EQ(view->currentIndex().row(), row);
        const FileInfoPtr file = table->shownFiles().at(row);
        SCOPED_TRACE(file->displayPath().toStdString());
        ASSERT_TRUE(waitUntil([&] {
            return table->datesInFlight() == 0 && table->fileName()->text() == file->name();
        }));
        EXPECT_TRUE(waitUntil([&] {
            return QToolTip::isVisible() && ShownText::tipShows(QToolTip::text()) == file->displayPath();
        })) << QToolTip::text().toStdString();
        if (file->name() != QStringLiteral("disk image.iso")) {
            continue;
        }
        const QString middle = file->displayPath().section(QLatin1Char('/'), -4, -4);
        ASSERT_TRUE(middle == QStringLiteral("Backup") || middle == QStringLiteral("Pictures"));
        ElidedLabel* folder = table->filePath();
        const QString shown = folder->shownText();
        EXPECT_NE(shown, folder->text()) << "the folder fits whole: nothing to keep";
        EXPECT_TRUE(shown.contains(QLatin1Char('/') + middle + QLatin1Char('/'))) << shown.toStdString();
        EXPECT_LE(folder->fontMetrics().horizontalAdvance(shown), folder->contentsRect().width() + 2);
    }
    QToolTip::hideText();
}

// The cut itself, at widths between those of the rows: whole folders leave
// from the front, as few as the width needs, and a name too long for the
// width keeps its end.
TEST(ElidedPathTest, FoldersLeaveFromTheFrontAndALongNameKeepsItsEnd)
{
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString path = QStringLiteral("/home/ann/Pictures/Holidays/2023/trip/IMG_0001.jpg");
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(ElidedLabel::elidedPath(path, metrics, metrics.horizontalAdvance(path)), path);

    for (int width = metrics.horizontalAdvance(path) - 1; width >= metrics.horizontalAdvance(ellipsis + "/IMG_0001.jpg");
         width -= 7) {
        SCOPED_TRACE(width);
        const QString shown = ElidedLabel::elidedPath(path, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        ASSERT_TRUE(shown.startsWith(ellipsis + QLatin1Char('/'))) << shown.toStdString();
        const QString kept = shown.mid(1);
        ASSERT_TRUE(path.endsWith(kept));
        // One folder more would not have fitted.
        const qsizetype before = path.lastIndexOf(QLatin1Char('/'), path.size() - kept.size() - 1);
        if (before > 0) {
            EXPECT_GT(metrics.horizontalAdvance(ellipsis + path.mid(before)), width) << shown.toStdString();
        }
    }

    // Not even the name fits: its folder stays in sight, in up to half the
    // width, and the name loses its middle, keeping its end.
    const int narrow = metrics.horizontalAdvance(QStringLiteral("IMG_0001.jpg")) - 2;
    const QString name = ElidedLabel::elidedPath(path, metrics, narrow);
    EXPECT_LE(metrics.horizontalAdvance(name), narrow);
    EXPECT_TRUE(name.startsWith(ellipsis + QStringLiteral("/trip/I"))) << name.toStdString();
    EXPECT_TRUE(name.mid(7).contains(ellipsis)) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("g"))) << name.toStdString();

    // Folders further from the name that are to stay keep their place, and
    // those between them and the name give way; the front cut is taken
    // where it keeps them anyway.
    const qsizetype year = path.indexOf(QStringLiteral("2023"));
    const QString kept = ellipsis + QStringLiteral("/2023/") + ellipsis + QStringLiteral("/IMG_0001.jpg");
    EXPECT_EQ(ElidedLabel::elidedPath(path, metrics, metrics.horizontalAdvance(kept), year, year + 4), kept);
    const QString wider = ellipsis + QStringLiteral("/Holidays/2023/trip/IMG_0001.jpg");
    EXPECT_EQ(ElidedLabel::elidedPath(path, metrics, metrics.horizontalAdvance(wider), year, year + 4), wider);
    // Where they cannot stay whole beside the name, they stay and the name
    // is cut: left out, the copies would read as if they lay in one folder.
    const QString cut = ElidedLabel::elidedPath(path, metrics, metrics.horizontalAdvance(kept) - 1, year, year + 4);
    EXPECT_TRUE(cut.startsWith(ellipsis + QStringLiteral("/2023/") + ellipsis + QStringLiteral("/IMG")))
        << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".jpg")) && cut.count(ellipsis) == 3) << cut.toStdString();

    // A relative path and a bare name are cut the same way.
    const QString relative = QStringLiteral("Holidays/2023/trip/IMG_0001.jpg");
    EXPECT_EQ(ElidedLabel::elidedPath(relative, metrics, metrics.horizontalAdvance(ellipsis + "/trip/IMG_0001.jpg")),
              ellipsis + QStringLiteral("/trip/IMG_0001.jpg"));
    EXPECT_TRUE(ElidedLabel::elidedPath(QStringLiteral("IMG_0001.jpg"), metrics, narrow).endsWith(QStringLiteral(".jpg")));
}

// Copies in sibling folders whose names end alike ("first-folder" beside
// "second-folder"): at every width that has room for the folder, each copy
// shows it right before its name, however the name reads; narrower, the
// folder still shows in part, never the name alone as if the copy lay in the
// folder above. The same where the copies differ in their names as well.
TEST(ElidedPathTest, ACopyNeverHidesTheFolderItLiesIn)
{
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString ellipsis(QChar(0x2026));
    const auto file = [](const QString& path) {
        return std::make_shared<FileInfo>(ResourceValueURL(QFile::encodeName(path), ResourceValues()));
    };
    for (const QString& name : {QStringLiteral("neighbour above.txt"), QStringLiteral("photo\u202Egpj.exe")}) {
        const QList<FileInfoPtr> copies{file(QStringLiteral("/home/ann/x/first-folder/") + name),
                                        file(QStringLiteral("/home/ann/x/second-folder/") + name)};
        const QString nameShown = shownText(name);
        for (const FileInfoPtr& copy : copies) {
            const QString path = shownName(copy->path());
            const QString folder = path.section(QLatin1Char('/'), -2, -2);
            const auto [from, to] = CellLooks::differingFolders(*copy, copies);
            ASSERT_EQ(path.mid(from, to - from), folder);
            const QString tail = ellipsis + QLatin1Char('/') + folder + QLatin1Char('/') + nameShown;
            const int roomy = metrics.horizontalAdvance(tail);
            const int narrowest = metrics.horizontalAdvance(ellipsis) * 10;
            for (int width = metrics.horizontalAdvance(path); width > narrowest; width -= 3) {
                const QString shown = ElidedLabel::elidedPath(path, metrics, width, from, to);
                SCOPED_TRACE(std::to_string(width) + " " + shown.toStdString());
                EXPECT_LE(metrics.horizontalAdvance(shown), width + 2);
                EXPECT_NE(shown, ellipsis + QLatin1Char('/') + nameShown);
                EXPECT_TRUE(shown.contains(QLatin1Char('/') + folder.left(1))) << "the folder is hidden";
                if (width >= roomy) {
                    EXPECT_TRUE(shown.endsWith(tail.mid(1))) << "the folder is cut";
                }
            }
        }
    }
    // Copies that differ in a folder and in their names: the folder stays.
    const QList<FileInfoPtr> renamed{file(QStringLiteral("/p/Backup/2023/trip by the lake/IMG_0001.jpg")),
                                     file(QStringLiteral("/p/Pictures/2023/trip by the lake/IMG_0001 copy.jpg"))};
    for (const FileInfoPtr& copy : renamed) {
        const QString path = copy->displayPath();
        const auto [from, to] = CellLooks::differingFolders(*copy, renamed);
        const int width = metrics.horizontalAdvance(ellipsis + QStringLiteral("/trip by the lake/IMG_0001 copy.jpg"));
        const QString shown = ElidedLabel::elidedPath(path, metrics, width, from, to);
        EXPECT_TRUE(shown.contains(QLatin1Char('/') + path.section(QLatin1Char('/'), 2, 2))) << shown.toStdString();
    }
}

// Where copies part: from the folder where they first differ to the one
// after which they agree again, on the displayed path.
TEST(ElidedPathTest, TheFoldersWhereCopiesDifferAreFoundOnTheirPaths)
{
    const auto file = [](const char* path) {
        return std::make_shared<FileInfo>(ResourceValueURL(QByteArray(path), ResourceValues()));
    };
    const QList<FileInfoPtr> years{file("/p/Holidays/2021/trip/a.jpg"), file("/p/Holidays/2022/trip/a.jpg"),
                                   file("/p/Holidays/2031/trip/a.jpg")};
    for (const FileInfoPtr& copy : years) {
        const auto [from, to] = CellLooks::differingFolders(*copy, years);
        EXPECT_EQ(copy->displayPath().mid(from, to - from), copy->displayPath().mid(12, 4));
    }
    // Names that differ are where they part; a name alone has no others.
    const QList<FileInfoPtr> names{file("/p/a/photo.jpg"), file("/p/a/photo copy.jpg")};
    const auto [from, to] = CellLooks::differingFolders(*names[1], names);
    EXPECT_EQ(names[1]->displayPath().mid(from, to - from), QStringLiteral("photo copy.jpg"));
    EXPECT_EQ(CellLooks::differingFolders(*names[0], {names[0]}), std::make_pair(qsizetype(-1), qsizetype(-1)));
    // Before a name that is not valid text the positions are those of the
    // shown path still, where its bytes are written out.
    const QList<FileInfoPtr> bytes{file("/p/\xe9t\xe9/x/a.jpg"), file("/p/\xc3\xa9t\xc3\xa9/y/a.jpg")};
    for (const FileInfoPtr& copy : bytes) {
        const auto [start, end] = CellLooks::differingFolders(*copy, bytes);
        const QString shown = shownName(copy->path());
        EXPECT_EQ(shown.mid(start, end - start), shown.section(QLatin1Char('/'), 2, 3)) << shown.toStdString();
    }
}
