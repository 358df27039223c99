/*
 * A QLabel that shortens its plain text to fit its width and can colour runs of characters.
 * effectiveTextColor picks the colour from an explicit colour, then a named colour, then the
 * palette. paintEvent draws the shortened text in one colour, unless the runs still belong to the
 * current text and the shortening keeps its start; it then draws each stretch of one colour, left
 * to right.
 */
#include "TruncatingLabel.h"

#include "Main/Utilities.h"

#include "QVLibrary/RYTDarkMode.h"

#include <QFontMetricsF>
#include <QPainter>

TruncatingLabel::TruncatingLabel(QWidget* parent)
    : QLabel(parent)
{
    // Plain text, because paintEvent draws text() itself and would show markup as written.
    setTextFormat(Qt::PlainText);
}

// runsText_ records the text the runs describe. A later plain setText leaves them stale, and
// paintEvent then ignores them.
void TruncatingLabel::setColoredText(const QString& text, const QList<ColorRun>& runs)
{
    setText(text);
    colorRuns_ = runs;
    runsText_ = text;
    update();
}

void TruncatingLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    update();
}

void TruncatingLabel::setTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

void TruncatingLabel::setTextColorName(const QString& name)
{
    textColorName_ = name;
    update();
}

void TruncatingLabel::setOnLightSurface(bool light)
{
    onLightSurface_ = light;
    update();
}

// A valid explicit colour wins. Next comes the named colour, looked up with the second argument
// false on a light surface; an unknown name falls through. Last is the palette's active
// foreground.
QColor TruncatingLabel::effectiveTextColor() const
{
    if (textColor_.isValid()) {
        return textColor_;
    }
    if (!textColorName_.isEmpty()) {
        const QColor named = onLightSurface_ ? RYTDarkMode::colorNamed(textColorName_, false)
                                             : RYTDarkMode::colorNamed(textColorName_);
        if (named.isValid()) {
            return named;
        }
    }
    return palette().color(QPalette::Active, foregroundRole());
}

QString TruncatingLabel::shownText() const
{
    const QRect area = contentsRect();
    return elidedShown(fontMetrics(), text(), elideMode_, area.width());
}

QSize TruncatingLabel::minimumSizeHint() const
{
    // Any width will do: the text shortens itself.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void TruncatingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QString shown = shownText();
    const QColor base = effectiveTextColor();
    // Runs index characters from the start of the text, so they apply only when the shown text
    // keeps that start: no elision, elision at the right end, or text that fit as it was.
    const bool runs = !colorRuns_.isEmpty() && runsText_ == text() &&
                      (elideMode_ == Qt::ElideRight || elideMode_ == Qt::ElideNone || shown == text());
    if (!runs) {
        painter.setPen(base);
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
        return;
    }
    // The shown text is a leading part of the text (plus an ellipsis): each
    // character keeps the colour of its run.
    QList<QColor> colors(shown.size(), base);
    for (const ColorRun& run : colorRuns_) {
        // Runs are clipped to the shown length, and an invalid run colour leaves the base colour.
        // Example: text "report.pdf" with a run at 7 of length 3 colours "pdf"; shown as "repo…"
        // (5 characters), that run colours nothing.
        for (int i = qMax(0, run.start); i < qMin<int>(int(shown.size()), run.start + run.length); ++i) {
            if (run.color.isValid()) {
                colors[i] = run.color;
            }
        }
    }
    const QFontMetricsF metrics(font());
    const QRectF area = contentsRect();
    double x = area.left();
    // The text is placed by hand for right or centred alignment, because it is drawn piece by
    // piece from a starting point. The baseline centres one line of the font's height in the
    // contents rectangle.
    if (alignment() & Qt::AlignRight) {
        x = area.right() - metrics.horizontalAdvance(shown);
    } else if (alignment() & Qt::AlignHCenter) {
        x = area.left() + (area.width() - metrics.horizontalAdvance(shown)) / 2.0;
    }
    const double baseline = area.top() + (area.height() - metrics.height()) / 2.0 + metrics.ascent();
    int from = 0;
    // Each piece is the longest stretch of one colour; x advances by its measured width.
    while (from < shown.size()) {
        int to = from + 1;
        while (to < shown.size() && colors[to] == colors[from]) {
            ++to;
        }
        const QString piece = shown.mid(from, to - from);
        painter.setPen(colors[from]);
        painter.drawText(QPointF(x, baseline), piece);
        x += metrics.horizontalAdvance(piece);
        from = to;
    }
}
