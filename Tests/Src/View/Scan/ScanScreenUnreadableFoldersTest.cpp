// Folders below the chosen ones that an ordinary user may not open: the
// scan screen and the no-result screen name every one of them, under a line
// that counts them.

#include "ScanScreenFixture.h"

#include "Main/MainViewController.h"
#include "Manager/ScanManager.h"
#include "View/DataDispaly/CellViewDelegate.h"
#include "View/DataDispaly/ResultRowViews.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/KPLTableView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/RightDataPreviewViewController.h"
#include "View/DataDispaly/RowCountModel.h"
#include "QVLibrary/RYTButton.h"
#include "View/CustomView/KPLBox.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QScrollArea>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ScanScreenUnreadableFoldersTest : public ScanScreenTest {
protected:
    // Twelve folders of another user that let nobody in, below `folder`;
    // the lines the screens show for them.
    QStringList lockedFolders(const QString& folder)
    {
        QStringList lines;
        for (int i = 10; i < 22; ++i) {
            const QString path = scratch() + "/" + folder + "/locked-" + QString::number(i);
            EXPECT_TRUE(QDir().mkpath(path));
            EXPECT_EQ(::chmod(bytes(path).constData(), 0), 0);
            lines << NotDataFinishedViewController::cutForALine(path) + QStringLiteral(": you may not read it");
        }
        return lines;
    }
    static QStringList shownLines(QLabel* label, QString& heading)
    {
        QStringList lines = label->text().split('\n');
        heading = lines.takeFirst();
        lines.sort();
        return lines;
    }
};

}  // namespace

TEST_F(ScanScreenUnreadableFoldersTest, EveryFolderLeftOutIsListedAndCounted)
{
    writeFile("chosen/a.txt", "the same words");
    writeFile("chosen/b.txt", "the same words");
    const QStringList chosenLines = lockedFolders("chosen");
    const QStringList emptyLines = lockedFolders("empty");
    ASSERT_EQ(::chmod(bytes(home()).constData(), 0755), 0);

    // As the user who runs the program: no permission is overridden.
    const bool wasRoot = ::geteuid() == 0;
    ASSERT_TRUE(!wasRoot || ::seteuid(65534) == 0);
    const std::shared_ptr<void> restore(nullptr, [wasRoot](void*) {
        if (wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    });

    ScanViewController* s = startScan(scratch() + "/empty", false);
    ASSERT_TRUE(waitUntil([&] { return s->contentBox()->contentView() == s->notDataFinishedViewCtr(); },
                          std::chrono::seconds(30)));
    NotDataFinishedViewController* empty = s->notDataFinishedViewCtr();
    EXPECT_TRUE(empty->leftOutLabel()->isVisible());
    QString heading;
    EXPECT_EQ(shownLines(empty->leftOutLabel(), heading), emptyLines);
    EXPECT_EQ(heading, QStringLiteral("Not scanned: 12 folders"));
    clickCentre(empty->finishedBtn());
    ASSERT_TRUE(waitUntil([this] { return root()->mainViewBox()->contentView() == root()->folderSetViewController(); }));

    s = scanToResults(scratch() + "/chosen", false);
    ASSERT_EQ(s->contentBox()->contentView(), s->scanDataView());
    EXPECT_TRUE(s->leftOutNoticeView()->isVisible());
    EXPECT_EQ(shownLines(s->leftOutNoticeLabel(), heading), chosenLines);
    EXPECT_EQ(heading, QStringLiteral("Not scanned: 12 folders"));
    // More lines than the notice has room for: they scroll.
    auto* area = qobject_cast<QScrollArea*>(s->leftOutNoticeLabel()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->isVisible());
    EXPECT_LT(area->viewport()->height(), s->leftOutNoticeLabel()->height());
}

// A folder locked after the walk listed its files: they fail to open when
// their turn comes. The results name the folder (five files, one reason),
// and the group that may lack one of its copies carries a mark whose tool
// tip says so; a group of other sizes does not.
TEST_F(ScanScreenUnreadableFoldersTest, FilesLockedAfterTheWalkAreNamedAndTheirGroupIsMarked)
{
    writeFile("chosen/keep/a.txt", "the same words");
    writeFile("chosen/keep/b.txt", "the same words");
    writeFile("chosen/locked/a.txt", "the same words");
    for (int i = 1; i <= 4; ++i) {
        const QByteArray body(200 + i, char('p' + i));
        writeFile(QStringLiteral("chosen/free/s%1").arg(i), body);
        writeFile(QStringLiteral("chosen/locked/s%1").arg(i), body);
    }
    writeFile("chosen/fine/a.bin", "read as ever, and well");
    writeFile("chosen/fine/b.bin", "read as ever, and well");
    const QString locked = scratch() + "/chosen/locked";
    ASSERT_EQ(::chmod(bytes(home()).constData(), 0755), 0);

    // As the user who runs the program: no permission is overridden.
    const bool wasRoot = ::geteuid() == 0;
    ASSERT_TRUE(!wasRoot || ::seteuid(65534) == 0);
    const std::shared_ptr<void> restore(nullptr, [wasRoot, locked](void*) {
        if (wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    });
    // The walk has listed every file; the folder is locked before the first is read.
    auto gate = std::make_unique<EngineGate>(EngineGate::Kind::duplicateScan);
    ScanViewController* s = startScan(scratch() + "/chosen", false);
    ASSERT_TRUE(waitUntil([&] { return gate->holding(); }, std::chrono::seconds(30)));
    if (wasRoot) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    ASSERT_TRUE(!wasRoot || ::seteuid(65534) == 0);
    gate->open();
    ASSERT_TRUE(waitForResults());
    gate.reset();

    ASSERT_EQ(s->contentBox()->contentView(), s->scanDataView());
    EXPECT_TRUE(s->leftOutNoticeView()->isVisible());
    EXPECT_EQ(s->leftOutNoticeLabel()->text().toStdString(),
              (QStringLiteral("Not read:\n") + NotDataFinishedViewController::cutForALine(locked)
               + QStringLiteral(": 5 files you may not read")).toStdString());

    RightDataPreviewViewController* preview = s->rightDataPrevieViewCtr();
    ASSERT_EQ(preview->filesArray().size(), 2);
    for (int row = 0; row < 2; ++row) {
        const DuplicateFilesPtr& group = preview->filesArray()[row];
        const bool keep = group->infos().first()->displayPath().contains(QStringLiteral("/keep/"));
        const QModelIndex index = preview->mainModel()->index(row, 0);
        const QRect rect = preview->mainTableView()->visualRect(index);
        QWidget* cell = preview->mainCells()->cellForIndex(index);
        ASSERT_TRUE(cell);
        auto* mark = cell->findChild<QLabel*>(QStringLiteral("incompleteMark"));
        EXPECT_EQ(mark && mark->isVisible(), keep) << row;
        if (!keep || !mark) {
            continue;
        }
        // Over the mark, the reason.
        QWidget* viewport = preview->mainTableView()->viewport();
        const QPoint at = rect.topLeft() + mark->geometry().center();
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        EXPECT_TRUE(waitUntil([&] {
            return QToolTip::isVisible() && QToolTip::text() == ResultRowViews::mayBeIncompleteText();
        })) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
}
