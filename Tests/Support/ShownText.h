#pragma once

#include <QLabel>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

// Whether a word-wrapped label shows the whole of its text.
namespace ShownText {

// True when every line of the label's text, laid out at the label's width
// with `option` (how the label wraps), lies within the label, and the label
// within its window: nothing of the text is cut off at an edge.
inline bool showsAll(const QLabel* label, const QTextOption& option)
{
    const QRect box = label->contentsRect();
    QTextLayout layout(label->text(), label->font());
    layout.setTextOption(option);
    qreal height = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        height += line.height();
        fits = fits && line.naturalTextWidth() <= box.width() + 0.5;
    }
    layout.endLayout();
    const QRect inWindow(label->mapTo(label->window(), box.topLeft()), box.size());
    return fits && height <= box.height() + 0.5 && label->window()->rect().contains(inWindow) && label->isVisible();
}

// The text a tool tip shows to the user: rich text as drawn, plain text as is.
inline QString tipShows(const QString& tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    // Less the zero-width spaces that let a long word wrap.
    return document.toPlainText().remove(QChar(0x200B));
}

// True when `shown` is `whole`, or `whole` cut once in the middle for want
// of room: its start, "…", its end.
inline bool isWholeOrCut(const QString& shown, const QString& whole)
{
    if (shown == whole) {
        return true;
    }
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut < 0 || shown.indexOf(QChar(0x2026), cut + 1) >= 0) {
        return false;
    }
    const QStringView start = QStringView(shown).left(cut);
    const QStringView end = QStringView(shown).mid(cut + 1);
    return start.size() + end.size() < whole.size() && whole.startsWith(start) && whole.endsWith(end);
}

}  // namespace ShownText
