// Names built to mislead on the scan screen, read back from what it shows:
// the large-file table and its details write out the characters that hide
// themselves, and the list of folders left out shows every folder, in its
// text and in its tool tip, as plain text.

#include "ScanScreenFixture.h"

#include "Main/MainViewController.h"
#include "Manager/UserHomes.h"
#include "QVLibrary/RYTableView.h"
#include "View/CustomView/KPLBox.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/DataDispaly/NotDataFinished/NotDataFinishedViewController.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileDataViewController.h"
#include "View/DataDispaly/RightDataDetail/LargeFileView/RightLargeFileTableModel.h"
#include "View/FolderSetViewController.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include "ShownText.h"

#include <QTextDocument>

namespace {

using ScanScreenNamesTest = ScanScreenTest;

}  // namespace

TEST_F(ScanScreenNamesTest, TheLargeFileTableAndItsDetailsWriteOutHiddenCharacters)
{
    writeSparse(QStringLiteral("l/z\u200Bw/photo\u202Egpj.exe"), 12'000'000);
    ScanViewController* s = scanToResults(scratch() + QStringLiteral("/l"), true);
    RightLargeFileDataViewController* table = s->rightLargeFileDataViewController();
    ASSERT_TRUE(waitUntil([&] { return table->sortsInFlight() == 0 && table->shownFiles().size() == 1; }));
    const QString folder = scratch() + QStringLiteral("/l/z<U+200B>w");
    const QModelIndex row = table->tableModel()->index(0, 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("photo<U+202E>gpj.exe"));
    EXPECT_EQ(ShownText::tipShows(row.data(Qt::ToolTipRole).toString()), folder + QStringLiteral("/photo<U+202E>gpj.exe"));

    const QRect rect = table->mainTableView()->visualRect(row);
    QTest::mouseClick(table->mainTableView()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(waitUntil([&] { return !table->fileName()->text().isEmpty(); }));
    EXPECT_EQ(table->fileName()->text(), QStringLiteral("photo<U+202E>gpj.exe"));
    EXPECT_EQ(table->filePath()->text(), folder);
    EXPECT_EQ(ShownText::tipShows(table->filePath()->toolTip()), folder);
}

TEST_F(ScanScreenNamesTest, TheFoldersLeftOutShowAsPlainTextEachOne)
{
    // Other users' homes with names that hide characters or look like markup.
    const QStringList written = {QStringLiteral("<b>bold"), QStringLiteral("z\u200Bw"), QStringLiteral("ann\u202Eexe"),
                                 QStringLiteral("&lt;i&gt;"), QStringLiteral("e"), QStringLiteral("f"),
                                 QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i")};
    const QStringList shown = {QStringLiteral("<b>bold"), QStringLiteral("z<U+200B>w"),
                               QStringLiteral("ann<U+202E>exe"),
                               QStringLiteral("&lt;i&gt;"), QStringLiteral("e"), QStringLiteral("f"),
                               QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i")};
    std::vector<UserHomes::Account> accounts;
    QByteArrayList chosen;
    QStringList lines;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QString home = QStringLiteral("homes/") + written[i];
        writeFile(home + QStringLiteral("/a.txt"), "words");
        accounts.push_back({anotherPersonsUid(int(i)), bytes(scratch() + QLatin1Char('/') + home)});
        chosen << accounts.back().home;
        lines << NotDataFinishedViewController::cutForALine(scratch() + QStringLiteral("/homes/") + shown[i])
                     + QStringLiteral(": another user's home folder");
    }
    UserHomes::setLookupForTesting([accounts] { return accounts; });
    writeFile(QStringLiteral("pair/one.txt"), "same");
    writeFile(QStringLiteral("pair/two.txt"), "same");
    ASSERT_TRUE(QDir().mkpath(scratch() + QStringLiteral("/empty")));

    // With results and without: every folder is a plain line of the list, none
    // hides in a tip that could draw its name as markup.
    FolderSetViewController* home = root()->folderSetViewController();
    scanFromHome(QByteArrayList{bytes(scratch() + QStringLiteral("/pair"))} + chosen,
                 &FolderSetViewController::scanDuplicates);
    ASSERT_TRUE(waitForResults());
    QLabel* notice = screen()->leftOutNoticeLabel();
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_TRUE(notice->text().endsWith(lines.join(QLatin1Char('\n')))) << notice->text().toStdString();
    EXPECT_TRUE(notice->toolTip().isEmpty());

    while (!home->folderList().isEmpty()) {
        home->deleteFile(0);
    }
    scanFromHome(QByteArrayList{bytes(scratch() + QStringLiteral("/empty"))} + chosen,
                 &FolderSetViewController::scanDuplicates);
    ASSERT_TRUE(waitForResults());
    NotDataFinishedViewController* empty = screen()->notDataFinishedViewCtr();
    ASSERT_EQ(screen()->contentBox()->contentView(), empty);
    EXPECT_EQ(empty->leftOutLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(empty->leftOutLabel()->text().endsWith(lines.join(QLatin1Char('\n'))))
        << empty->leftOutLabel()->text().toStdString();
    EXPECT_TRUE(empty->leftOutLabel()->toolTip().isEmpty());
    UserHomes::setLookupForTesting(nullptr);
}
