// Names built to mislead, scanned for real and read back from what each
// row, card and tool tip of the duplicate panels shows: a character that
// changes how a name reads without showing itself is written out, and a
// path that looks like markup shows as it is.

#include "PanelDrivers.h"

#include "Foundation/FileManager.h"
#include "Foundation/ShownName.h"
#include "QuickLook/QLPreviewView.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"
#include "Window/SheetWindowController.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include "ShownText.h"

#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

using ShownNamesTest = PanelTest;

// Asks the view for the tool tip over the middle of the cell's file name,
// as the mouse resting there does; what the tip shows.
QString tipOverName(QAbstractItemView* view, CellViewDelegate* cells, const QModelIndex& index)
{
    QWidget* cell = cells->cellForIndex(index);
    auto* name = cell ? cell->findChild<QLabel*>(QStringLiteral("fileNameLabel")) : nullptr;
    if (!name) {
        return QStringLiteral("(no name label)");
    }
    QToolTip::hideText();
    // Asked again until it shows: the view lays its rows out after it shows.
    waitUntil([&] {
        const QPoint at = cells->controlRect(index, name).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible();
    });
    const QString shown = ShownText::tipShows(QToolTip::text());
    QToolTip::hideText();
    return shown;
}

QString nameText(QWidget* cell)
{
    return cell->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
}

}  // namespace

TEST_F(ShownNamesTest, RowsCardsAndTipsWriteOutHiddenCharactersAndShowMarkupAsItIs)
{
    const QString tree = scratch() + QStringLiteral("/tree/");
    struct Name {
        QString written;  // as on the disk, under a/ and under z\u200Bw/
        QString shown;
    };
    const QList<Name> names = {
        {QStringLiteral("photo\u202Egpj.exe"), QStringLiteral("photo<U+202E>gpj.exe")},
        {QStringLiteral("in\u200Bvoice.pdf"), QStringLiteral("in<U+200B>voice.pdf")},
        {QStringLiteral("invoice.pdf"), QStringLiteral("invoice.pdf")},
        {QStringLiteral("&lt;b&gt;<b>unclosed bold.txt"), QStringLiteral("&lt;b&gt;<b>unclosed bold.txt")},
        // What scripts need stays as written.
        {QStringLiteral("\u0646\u0627\u0645\u0647\u200C\u0647\u0627.txt"),
         QStringLiteral("\u0646\u0627\u0645\u0647\u200C\u0647\u0627.txt")},
        {QStringLiteral("\u0915\u094D\u200D\u0937.txt"), QStringLiteral("\u0915\u094D\u200D\u0937.txt")},
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467.txt"),
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467.txt")},
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F.txt"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F.txt")},
    };
    QList<QPair<QString, QByteArray>> files;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray content = "copy " + QByteArray::number(i);
        files << qMakePair(QStringLiteral("a/") + names[i].written, content)
              << qMakePair(QStringLiteral("z\u200Bw/") + names[i].written, content);
    }
    const DuplicateFilesList groups = scan(files);
    ASSERT_EQ(groups.size(), names.size());

    // Each panel in the window in turn, as the mode switch shows them.
    PreviewDriver preview(&screen, window.get());
    window->setCentralWidget(preview.panel);
    preview.show(groups);
    for (const Name& name : names) {
        SCOPED_TRACE(name.shown.toStdString());
        const DuplicateFilesPtr group = groupNamed(groups, name.written);
        ASSERT_TRUE(group);
        const int row = preview.rowOf(group);
        EXPECT_EQ(nameText(preview.groupCell(group)), name.shown);
        EXPECT_EQ(tipOverName(preview.panel->mainTableView(), preview.panel->mainCells(),
                              preview.panel->mainModel()->index(row, 0)),
                  name.shown);
        for (int file = 0; file < 2; ++file) {
            const QString path = tree + (file ? QStringLiteral("z<U+200B>w/") : QStringLiteral("a/")) + name.shown;
            EXPECT_EQ(nameText(preview.fileCell(group, file)), path);
            EXPECT_EQ(tipOverName(preview.panel->subTableView(), preview.panel->subCells(),
                                  preview.panel->subModel()->index(file, 0)),
                      path);
        }
    }
    // The preview card of a file of no known kind is titled with its name.
    const DuplicateFilesPtr exe = groupNamed(groups, names[0].written);
    preview.choose(exe);
    preview.panel->subTableView()->selectRow(0);
    preview.panel->subTableView()->selectRow(1);
    QLPreviewView* card = preview.panel->filePreviewView()->previewView();
    EXPECT_TRUE(waitUntil([&] { return card->cardNameLabel()->text() == names[0].shown; }))
        << card->cardNameLabel()->text().toStdString();
    window->takeCentralWidget();

    ListDriver list(&screen, window.get());
    window->setCentralWidget(list.panel);
    list.show(groups);
    RightDataListOutlineModel* model = list.panel->outlineModel();
    for (const Name& name : names) {
        SCOPED_TRACE(name.shown.toStdString());
        const DuplicateFilesPtr group = groupNamed(groups, name.written);
        list.expand(group);
        EXPECT_EQ(model->data(list.groupIndex(group), Qt::DisplayRole).toString(), name.shown);
        EXPECT_EQ(nameText(list.groupCell(group)), name.shown);
        EXPECT_EQ(tipOverName(list.panel->outlineView(), list.panel->cellDelegate(), list.groupIndex(group)),
                  name.shown);
        for (int file = 0; file < 2; ++file) {
            const QString path = tree + (file ? QStringLiteral("z<U+200B>w/") : QStringLiteral("a/")) + name.shown;
            const QModelIndex index = model->fileIndex(group.get(), file);
            EXPECT_EQ(model->data(index, Qt::DisplayRole).toString(), path);
            EXPECT_EQ(nameText(list.fileCell(group, file)), path);
            EXPECT_EQ(tipOverName(list.panel->outlineView(), list.panel->cellDelegate(), index), path);
        }
    }
}

// Names whose bytes decoded alone, or decoded at all, would read as another
// name: a byte-order mark at the start (decoding a name alone drops it), a
// name of that mark only, and bytes that are not UTF-8 beside a name that
// holds U+FFFD itself. Each reads apart in the group rows, file rows, card
// and last-file question.
TEST_F(ShownNamesTest, NamesDecodingWouldMakeAlikeReadApart)
{
    const QList<QPair<QByteArray, QString>> names = {
        {QByteArray("\xEF\xBB\xBFinvoice.xyzq"), QStringLiteral("<U+FEFF>invoice.xyzq")},
        {QByteArray("\xEF\xBB\xBF"), QStringLiteral("<U+FEFF>")},
        {QByteArray("a\xFF.xyzq"), QStringLiteral("a<0xFF>.xyzq")},
        {QByteArray("a\xFE.xyzq"), QStringLiteral("a<0xFE>.xyzq")},
        {QByteArray("a\xEF\xBF\xBD.xyzq"), QStringLiteral("a\uFFFD.xyzq")},
    };
    const QByteArray tree = QFile::encodeName(scratch()) + "/tree";
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const QByteArray& folder : {QByteArray("/a/"), QByteArray("/b/")}) {
            // Not text: the preview shows the card.
            ASSERT_TRUE(writeFileBytes(tree + folder + names[i].first, QByteArray("\x01\x02\x00", 3) + char(i)));
        }
    }
    ScanManager& engine = ScanManager::default_();
    engine.setFolderList({tree});
    engine.scanDuplicateFile();
    ASSERT_TRUE(waitUntil([&] { return engine.scanFinished() && !engine.scaning(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(engine.waitUntilIdle(60000));
    const DuplicateFilesList groups = engine.totalFiles();
    ASSERT_EQ(groups.size(), names.size());
    const auto groupOf = [&](const QByteArray& name) {
        for (const DuplicateFilesPtr& group : groups) {
            if (group->infos().first()->path().endsWith("/a/" + name)) {
                return group;
            }
        }
        return DuplicateFilesPtr();
    };

    PreviewDriver preview(&screen, window.get());
    window->setCentralWidget(preview.panel);
    preview.show(groups);
    for (const auto& [written, shown] : names) {
        SCOPED_TRACE(shown.toStdString());
        const DuplicateFilesPtr group = groupOf(written);
        ASSERT_TRUE(group);
        EXPECT_EQ(nameText(preview.groupCell(group)), shown);
        EXPECT_EQ(nameText(preview.fileCell(group, 1)), QFile::decodeName(tree) + QStringLiteral("/b/") + shown);
        // The card titles the file with its name.
        preview.panel->subTableView()->selectRow(1);
        QLPreviewView* card = preview.panel->filePreviewView()->previewView();
        EXPECT_TRUE(waitUntil([&] { return !card->isLoading() && card->cardNameLabel()->text() == shown; }))
            << card->cardNameLabel()->text().toStdString();
        // Ticking both copies asks about the last one by its name.
        preview.clickFileBox(group, 1);
        preview.clickFileBox(group, 0);
        SheetWindowController* sheet = waitForSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->labelTextField()->text().contains(QLatin1Char('"') + shown + QLatin1Char('"')))
            << sheet->labelTextField()->text().toStdString();
        answerSheet(false);
    }
    window->takeCentralWidget();

    ListDriver list(&screen, window.get());
    window->setCentralWidget(list.panel);
    list.show(groups);
    for (const auto& [written, shown] : names) {
        SCOPED_TRACE(shown.toStdString());
        const DuplicateFilesPtr group = groupOf(written);
        list.expand(group);
        EXPECT_EQ(nameText(list.groupCell(group)), shown);
        EXPECT_EQ(list.panel->outlineModel()->data(list.groupIndex(group), Qt::DisplayRole).toString(), shown);
        EXPECT_EQ(nameText(list.fileCell(group, 0)), QFile::decodeName(tree) + QStringLiteral("/a/") + shown);
    }
}

// A file that could not go is marked, and why is told in its tool tip, its
// accessible description and beside its row while the list has the keyboard.
// The name in that sentence reads as the row shows it: written out where it
// hides, never markup, never turning the rest of the sentence around, and
// the tip wraps within the screen however long the name.
TEST_F(ShownNamesTest, FailuresNameTheFileAsTheScreensShowIt)
{
    QString zeroWidths;
    for (int i = 0; i < 85; ++i) {
        zeroWidths += QChar(0x200B);
    }
    const QList<QPair<QString, QString>> names = {
        {QStringLiteral("<b>in\u200Bvoice\u202Egpj.exe"), QStringLiteral("<b>in<U+200B>voice<U+202E>gpj.exe")},
        {zeroWidths, QString(zeroWidths).replace(QChar(0x200B), QStringLiteral("<U+200B>"))},
        {QStringLiteral("\uFEFFinvoice.pdf"), QStringLiteral("<U+FEFF>invoice.pdf")},
    };
    QList<QPair<QString, QByteArray>> files;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray content = "failing copy " + QByteArray::number(i);
        files << qMakePair(QStringLiteral("a/") + names[i].first, content)
              << qMakePair(QStringLiteral("b/") + names[i].first, content);
    }
    const DuplicateFilesList groups = scan(files);
    ASSERT_EQ(groups.size(), names.size());
    QList<QByteArray> failing;
    for (const DuplicateFilesPtr& group : groups) {
        group->infos()[1]->setSelected(true);
        group->setSelectState(ControlState::mixed);
        failing << group->infos()[1]->path();
    }
    FileManagerFaults faults;
    faults.fail = [failing](FileStep step, const QByteArray& path) {
        return step == FileStep::remove && failing.contains(path) ? EACCES : 0;
    };
    FileManager::setFaults(faults);
    ScanManager& engine = ScanManager::default_();
    engine.removeDuplicateFiles(RemoveType::forever_());
    ASSERT_TRUE(waitUntil([&] { return engine.removeFinished(); }));
    FileManager::clearFaults();
    // What the scan screen does at the end of a removal.
    for (const DuplicateFilesPtr& group : engine.totalFiles()) {
        engine.setErrorRemoveCount(engine.errorRemoveCount() + group->errorCount());
        group->setSelectState(ControlState::off);
    }
    const DuplicateFilesList left = engine.totalFiles();
    ASSERT_EQ(left.size(), names.size());

    ListDriver list(&screen, window.get());
    window->setCentralWidget(list.panel);
    list.show(left);
    RightDataListOutlineModel* model = list.panel->outlineModel();
    QAbstractItemView* view = list.panel->outlineView();
    const int screenWidth = view->screen()->availableGeometry().width();
    const auto shownTip = [&] {
        const QList<QWidget*> tops = QApplication::topLevelWidgets();
        const auto tip = std::find_if(tops.cbegin(), tops.cend(),
                                      [](QWidget* w) { return w->inherits("QTipLabel") && w->isVisible(); });
        return tip == tops.cend() ? nullptr : *tip;
    };
    for (const auto& [written, shown] : names) {
        SCOPED_TRACE(shown.toStdString());
        const DuplicateFilesPtr group = groupNamed(left, written);
        ASSERT_TRUE(group);
        const FileInfoPtr file = group->infos()[1];
        ASSERT_TRUE(file->removeError().has_value());
        const QString why = file->removeError()->localizedDescription();
        EXPECT_TRUE(why.contains(QStringLiteral("\u201C") + shown + QStringLiteral("\u201D"))) << why.toStdString();
        EXPECT_FALSE(why.contains(QChar(0x202E)) || why.contains(QChar(0x200B))) << why.toStdString();

        list.expand(group);
        // However long the name, each copy shows the folder that tells it
        // from the other.
        QStringList drawn;
        for (int copy = 0; copy < 2; ++copy) {
            auto* path = list.fileCell(group, copy)->findChild<ElidedLabel*>(QStringLiteral("fileNameLabel"));
            ASSERT_NE(path, nullptr);
            drawn << path->shownText();
            EXPECT_LE(path->fontMetrics().horizontalAdvance(drawn.last()), path->contentsRect().width() + 2);
        }
        const QString a = QStringLiteral("/a/");
        const QString b = QStringLiteral("/b/");
        EXPECT_TRUE((drawn[0].contains(a) && drawn[1].contains(b)) || (drawn[0].contains(b) && drawn[1].contains(a)))
            << drawn.join(QLatin1Char('|')).toStdString();
        const QModelIndex failed = model->fileIndex(group.get(), 1);
        // The keyboard and screen readers get the path, then why.
        const QString pathThenWhy = shownName(file->path()) + QLatin1Char('\n') + why;
        EXPECT_TRUE(pathThenWhy.startsWith(scratch() + QStringLiteral("/tree/b/") + shown));
        EXPECT_EQ(model->data(failed, Qt::AccessibleDescriptionRole).toString(), pathThenWhy);
        // Under the pointer, over the mark.
        QWidget* cell = list.fileCell(group, 1);
        auto* mark = cell ? cell->findChild<QLabel*>(QStringLiteral("errorImageView")) : nullptr;
        ASSERT_TRUE(mark && mark->isVisible());
        QToolTip::hideText();
        EXPECT_TRUE(waitUntil([&] {
            const QPoint at = list.panel->cellDelegate()->controlRect(failed, mark).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &help);
            return QToolTip::isVisible();
        }));
        EXPECT_EQ(ShownText::tipShows(QToolTip::text()), why);
        ASSERT_NE(shownTip(), nullptr);
        EXPECT_LE(shownTip()->width(), screenWidth);
        QToolTip::hideText();
        // With the keyboard on the row: the list is clicked, then the arrows
        // go to the failed file.
        view->setFocus(Qt::MouseFocusReason);
        view->setCurrentIndex(model->fileIndex(group.get(), 0));
        QTest::keyClick(view, Qt::Key_Down);
        ASSERT_EQ(view->currentIndex(), failed);
        EXPECT_TRUE(waitUntil([&] {
            return QToolTip::isVisible() && ShownText::tipShows(QToolTip::text()) == pathThenWhy;
        })) << QToolTip::text().toStdString();
        ASSERT_NE(shownTip(), nullptr);
        EXPECT_LE(shownTip()->width(), screenWidth);
        QToolTip::hideText();
    }
}
