// Paths and file names are shown as they are on every screen: a name that
// looks like markup keeps its tags, in the labels and in the tool tips.
#include "TestSupport.h"

#include "Main/Utilities.h"
#include "Model/FileInfo.h"
#include "QuickLook/QLPreviewView.h"
#include "View/DataDispaly/CellLooks.h"
#include "View/DataDispaly/ElidedLabel.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListSubTableCellView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/RightDataPreviewSubTableCellView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include "ShownText.h"

#include <QTextDocument>

namespace {

// What a label shows of its text: as wide as the whole text when it is
// plain; markup would lose its tags and draw narrower.
bool showsWhole(QLabel* label, const QString& text)
{
    return label->text() == text &&
           label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(text);
}

}  // namespace

using PathTextsTest = TempHomeTest;

TEST_F(PathTextsTest, ToolTipsShowAPathAsItIsAndLeaveOtherTextsAlone)
{
    for (const QString& text : {QStringLiteral("/home/u/<b>x</b>.jpg"), QStringLiteral("<i>a & b</i>"),
                                QStringLiteral("/plain/path/a.jpg"), QStringLiteral("a < b > c")}) {
        EXPECT_EQ(ShownText::tipShows(plainToolTip(text)), text) << text.toStdString();
    }
    // An ordinary path stays the very text.
    EXPECT_EQ(plainToolTip(QStringLiteral("/plain/path/a.jpg")), QStringLiteral("/plain/path/a.jpg"));
}

TEST_F(PathTextsTest, TheDuplicateFileRowsAndThePreviewCardShowANameAsItIs)
{
    const QString folder = scratch() + QStringLiteral("/<b>x</b>");  // two folders: "<b>x<" and "b>"
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/<i>y.xyzq");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x01\x02\x00\x03", 4));
    file.close();
    const FileInfo info(ResourceValueURL(QFile::encodeName(path), ResourceValues()));

    for (const bool remove : {false, true}) {
        RightDataListSubTableCellView outline(remove);
        CellLooks::showFile(&outline, info, 0, true, true, remove);
        EXPECT_TRUE(showsWhole(outline.fileNameLabel(), info.displayPath()));
        EXPECT_EQ(ShownText::tipShows(outline.fileNameLabel()->toolTip()), info.displayPath());
        RightDataPreviewSubTableCellView preview(remove);
        CellLooks::showFile(&preview, info, 0, true, true, remove);
        EXPECT_TRUE(showsWhole(preview.fileNameLabel(), info.displayPath()));
    }

    QLPreviewView card;
    card.resize(400, 300);
    card.setPreviewItem(QFile::encodeName(path));
    ASSERT_TRUE(waitUntil([&] { return !card.isLoading(); }));
    EXPECT_EQ(card.cardNameLabel()->text(), QStringLiteral("<i>y.xyzq"));
    EXPECT_EQ(card.cardNameLabel()->textFormat(), Qt::PlainText);
}

TEST_F(PathTextsTest, ShorteningANameKeepsEachWrittenOutCodeWhole)
{
    const QString shown = shownText(QStringLiteral("/home/u/a\u202Eb\u200Bc/x\u2066y\u202Ez.txt"));
    ASSERT_EQ(shown, QStringLiteral("/home/u/a<U+202E>b<U+200B>c/x<U+2066>y<U+202E>z.txt"));
    const QRegularExpression whole(QStringLiteral("<U\\+[0-9A-F]{4}>"));
    const QFontMetrics metrics(QApplication::font());
    const auto cutInside = [&](const QString& text) {
        QString rest = text;
        rest.remove(whole);
        return rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('+'));
    };
    for (int width = 0; width <= metrics.horizontalAdvance(shown); width += 2) {
        for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
            const QString elided = elidedShown(metrics, shown, mode, width);
            EXPECT_FALSE(cutInside(elided)) << width << " " << elided.toStdString();
        }
        const QString path = ElidedLabel::elidedPath(shown, metrics, width);
        EXPECT_FALSE(cutInside(path)) << width << " " << path.toStdString();
        // The name stays whole while it fits.
        if (metrics.horizontalAdvance(QChar(0x2026) + shown.mid(shown.lastIndexOf(QLatin1Char('/')))) <= width) {
            EXPECT_TRUE(path.endsWith(QStringLiteral("/x<U+2066>y<U+202E>z.txt"))) << path.toStdString();
        }
    }
}
