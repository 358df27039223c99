// Folders below the chosen ones that an ordinary user may not open: the
// scan screen and the no-result screen name every one of them, under a line
// that counts them.

#include "ScanScreenFixture.h"

#include "Main/MainViewController.h"
#include "QVLibrary/RYTButton.h"
#include "View/CustomView/KPLBox.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"

#include <QDir>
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
            lines << path + QStringLiteral(": you may not read it");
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
