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
#include <QScreen>
#include <QToolTip>
#include "ShownText.h"

#include <QTextDocument>

namespace {

// What a label shows of its text: as wide as the whole text when it is
// plain; markup would lose its tags and draw narrower.
bool showsWhole(QLabel* label, const QString& text)
{
    // Both checks are needed because text() returns the stored string whatever the label's format,
    // so only the size hint shows whether the tags were drawn as characters.
    return label->text() == text &&
           label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(text);
}

}  // namespace

using PathTextsTest = TempHomeTest;

TEST_F(PathTextsTest, ToolTipsShowAPathAsItIsAndLeaveOtherTextsAlone)
{
    // The four texts cover a path with tags, markup with an ampersand, a plain path and bare angle
    // brackets; each must come back unchanged after passing through a tool tip.
    for (const QString& text : {QStringLiteral("/home/u/<b>x</b>.jpg"), QStringLiteral("<i>a & b</i>"),
                                QStringLiteral("/plain/path/a.jpg"), QStringLiteral("a < b > c")}) {
        EXPECT_EQ(ShownText::tipShows(plainToolTip(text)), text) << text.toStdString();
    }
    // An ordinary path stays the very text.
    EXPECT_EQ(plainToolTip(QStringLiteral("/plain/path/a.jpg")), QStringLiteral("/plain/path/a.jpg"));
}

// A file in a folder whose name looks like markup checks that the list row, the preview row and
// the preview card all show the path literally.
TEST_F(PathTextsTest, TheDuplicateFileRowsAndThePreviewCardShowANameAsItIs)
{
    const QString folder = scratch() + QStringLiteral("/<b>x</b>");  // two folders: "<b>x<" and "b>"
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/<i>y.xyzq");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The explicit length of four is needed because the bytes include a zero, which would end a
    // QByteArray built from a bare char pointer.
    file.write(QByteArray("\x01\x02\x00\x03", 4));
    file.close();
    const FileInfo info(ResourceValueURL(QFile::encodeName(path), ResourceValues()));

    // Each cell view is built and filled once for each value of the remove flag, so both variants
    // of each row are checked.
    for (const bool remove : {false, true}) {
        RightDataListSubTableCellView outline(remove);
        CellLooks::showFile(&outline, info, 0, true, true, remove);
        EXPECT_TRUE(showsWhole(outline.fileNameLabel(), info.displayPath()));
        // The outline row's tool tip must also give back the same display path.
        EXPECT_EQ(ShownText::tipShows(outline.fileNameLabel()->toolTip()), info.displayPath());
        RightDataPreviewSubTableCellView preview(remove);
        CellLooks::showFile(&preview, info, 0, true, true, remove);
        EXPECT_TRUE(showsWhole(preview.fileNameLabel(), info.displayPath()));
    }

    QLPreviewView card;
    card.resize(400, 300);
    card.setPreviewItem(QFile::encodeName(path));
    // The card loads in the background, so its label is only read once loading has finished.
    ASSERT_TRUE(waitUntil([&] { return !card.isLoading(); }));
    EXPECT_EQ(card.cardNameLabel()->text(), QStringLiteral("<i>y.xyzq"));
    // The text alone could match even if the label were treated as markup; the format check makes
    // sure the tag is drawn as characters.
    EXPECT_EQ(card.cardNameLabel()->textFormat(), Qt::PlainText);
}

TEST_F(PathTextsTest, ShorteningANameKeepsEachWrittenOutCodeWhole)
{
    // As the assertion shows, shownText writes each of these code points out as a visible code of
    // the form <U+hex>.
    const QString shown = shownText(QStringLiteral("/home/u/a\u202Eb\u200Bc/x\u2066y\u202Ez.txt"));
    ASSERT_EQ(shown, QStringLiteral("/home/u/a<U+202E>b<U+200B>c/x<U+2066>y<U+202E>z.txt"));
    const QRegularExpression whole(QStringLiteral("<U\\+[0-9A-F]{4,6}>"));
    const QFontMetrics metrics(QApplication::font());
    // Every complete code is removed first; any '<', '>' or '+' left over can only come from a
    // code cut in two, since the path has none of these characters elsewhere.
    const auto cutInside = [&](const QString& text) {
        QString rest = text;
        rest.remove(whole);
        return rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('+'));
    };
    // Every width from zero up to the full text, in steps of two pixels, is tried with each elide
    // mode and with path eliding.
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

TEST_F(PathTextsTest, ShorteningANameNeverDropsEveryCode)
{
    const QFontMetrics metrics(QApplication::font());
    const QRegularExpression code(QStringLiteral("<U\\+[0-9A-F]{4,6}>"));
    QString zeroWidths;
    for (int i = 0; i < 85; ++i) {
        zeroWidths += QChar(0x200B);  // 255 bytes, the longest name
    }
    for (const QString& written : {QStringLiteral("photo\u202Egpj.exe"), QStringLiteral("in\U000E0041voice.pdf"),
                                   QStringLiteral("a long holiday photo\u202Egpj.exe"), zeroWidths}) {
        const QString shown = shownText(written);
        // This measures the first code in the shown text, for example <U+200B> for the run of
        // zero-width spaces.
        const int codeWidth = metrics.horizontalAdvance(code.match(shown).captured());
        // The smallest width tried leaves room for one code and two ellipses, and every width
        // stays below the full text, so each result has to be shortened.
        for (int width = codeWidth + metrics.horizontalAdvance(QChar(0x2026)) * 2;
             width < metrics.horizontalAdvance(shown); width += 7) {
            for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
                const QString elided = elidedShown(metrics, shown, mode, width);
                EXPECT_TRUE(elided.contains(code)) << mode << " " << width << " " << elided.toStdString();
                EXPECT_TRUE(elided.contains(QChar(0x2026))) << mode << " " << width << " " << elided.toStdString();
                // The elided text may be up to two pixels wider than asked.
                EXPECT_LE(metrics.horizontalAdvance(elided), width + 2) << elided.toStdString();
            }
        }
    }
}

TEST_F(PathTextsTest, APathWhoseNameDoesNotFitKeepsItsFolder)
{
    const QFontMetrics metrics(QApplication::font());
    QString name;
    for (int i = 0; i < 85; ++i) {
        name += QStringLiteral("<U+200B>");
    }
    const QString front = QStringLiteral("/home/u/copies/");
    const QString first = front + QStringLiteral("a/") + name;
    const QString second = front + QStringLiteral("z<U+200B>w/") + name;
    const int width = 300;
    // The name is 85 codes of eight characters each, far wider than the 300 pixels given, so it
    // can never fit whole.
    ASSERT_GT(metrics.horizontalAdvance(name), width);
    // The folders that tell the copies apart, as the rows give them.
    const QString a = ElidedLabel::elidedPath(first, metrics, width, front.size(), front.size() + 1);
    const QString z = ElidedLabel::elidedPath(second, metrics, width, front.size(), front.size() + 10);
    EXPECT_NE(a, z);
    EXPECT_TRUE(a.contains(QStringLiteral("/a/"))) << a.toStdString();
    EXPECT_TRUE(z.contains(QStringLiteral("/z<U+200B>w/"))) << z.toStdString();
    // Without them, its own folder.
    const QString own = ElidedLabel::elidedPath(first, metrics, width);
    // With no span given, the file's own parent folder "a" is kept after a leading ellipsis,
    // followed by the start of the name.
    EXPECT_TRUE(own.startsWith(QStringLiteral("\u2026/a/<U+200B>"))) << own.toStdString();
    for (const QString& path : {a, z, own}) {
        EXPECT_LE(metrics.horizontalAdvance(path), width + 2) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral("<U+200B>"))) << path.toStdString();
    }
    // A folder too long for half the width gives way in its middle.
    const QString longFolder = front + QString(60, QLatin1Char('f')) + QLatin1Char('/') + name;
    const QString cut = ElidedLabel::elidedPath(longFolder, metrics, width);
    EXPECT_TRUE(cut.contains(QStringLiteral("f\u2026f"))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), width + 2) << cut.toStdString();
}

TEST_F(PathTextsTest, AToolTipTooWideForTheScreenWrapsWithinIt)
{
    QString name;
    for (int i = 0; i < 85; ++i) {
        name += QStringLiteral("<U+200B>");
    }
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    // The screen's available width, not its full width, is the bound each tip must stay within.
    const int screenWidth = owner.screen()->availableGeometry().width();
    for (const QString& text : {QStringLiteral("/home/u/copies/a/") + name, QStringLiteral("<b>") + name,
                                QString(400, QLatin1Char('x')) + QStringLiteral(".txt")}) {
        const QString tip = plainToolTip(text);
        EXPECT_EQ(ShownText::tipShows(tip), text);
        QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), tip, &owner);
        ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
        const QList<QWidget*> tips = QApplication::topLevelWidgets();
        // Each tool tip appears as a top-level widget of class QTipLabel, so the visible one is
        // picked out to measure its width.
        const auto label = std::find_if(tips.cbegin(), tips.cend(),
                                        [](QWidget* w) { return w->inherits("QTipLabel") && w->isVisible(); });
        ASSERT_NE(label, tips.cend());
        EXPECT_LE((*label)->width(), screenWidth) << text.toStdString();
        // The tip is hidden before the next text, so the next wait and search only find the next
        // text's tip.
        QToolTip::hideText();
    }
}
