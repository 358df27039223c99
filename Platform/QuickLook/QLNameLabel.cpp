#include "QLNameLabel.h"

#include "Foundation/ShownName.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

// The text cut into the pieces a line may end between: its grapheme
// clusters, with each code one piece. Each entry is where a piece starts.
std::vector<qsizetype> pieceStarts(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> codes;
    for (auto match = shownCodePattern().globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch code = match.next();
        codes.emplace_back(code.capturedStart(), code.capturedEnd());
    }
    std::vector<qsizetype> starts;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    auto code = codes.cbegin();
    for (qsizetype at = 0; at < text.size();) {
        starts.push_back(at);
        while (code != codes.cend() && code->second <= at) {
            ++code;
        }
        if (code != codes.cend() && code->first == at) {
            at = code->second;
            continue;
        }
        clusters.setPosition(at);
        const qsizetype next = clusters.toNextBoundary();
        at = next > at ? next : text.size();
    }
    return starts;
}

}  // namespace

QLNameLabel::QLNameLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList QLNameLabel::linesAt(int width) const
{
    const QString shown = text();
    const QFontMetrics metrics(font());
    if (shown.isEmpty() || metrics.horizontalAdvance(shown) <= width) {
        return {shown};
    }
    const std::vector<qsizetype> starts = pieceStarts(shown);
    const auto endOf = [&](size_t piece) { return piece + 1 < starts.size() ? starts[piece + 1] : shown.size(); };
    const auto fits = [&](qsizetype from, qsizetype to) {
        return metrics.horizontalAdvance(QStringView(shown).mid(from, to - from).trimmed().toString()) <= width;
    };
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
    QStringList lines;
    size_t first = 0;
    while (first < starts.size()) {
        if (lines.size() == maximumLines - 1) {
            // The last line: what does not fit gives way in the middle, so
            // that the name's end and extension stay.
            const QString rest = shown.mid(starts[first]);
            if (metrics.horizontalAdvance(rest) <= width) {
                lines << rest;
                break;
            }
            // The fewest pieces left out before the end, found by halves.
            const QString ellipsis(QChar(0x2026));
            size_t tail = starts.size();
            for (size_t low = first + 1, high = starts.size() - 1; low <= high;) {
                const size_t middle = (low + high) / 2;
                if (metrics.horizontalAdvance(ellipsis + shown.mid(starts[middle])) <= width) {
                    tail = middle;
                    high = middle - 1;
                } else {
                    low = middle + 1;
                }
            }
            lines << ellipsis + shown.mid(tail < starts.size() ? starts[tail] : shown.size());
            break;
        }
        // The most pieces that fit (found by halves: a long name is measured
        // a few times, not once a character), ending where a line may break
        // if any such end fits, else anywhere between pieces; at least one.
        size_t fitting = first + 1;
        for (size_t low = first + 1, high = starts.size(); low <= high;) {
            const size_t middle = (low + high) / 2;
            if (fits(starts[first], endOf(middle - 1))) {
                fitting = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        size_t end = fitting;
        while (end > first + 1 && endOf(end - 1) < shown.size()) {
            breaks.setPosition(endOf(end - 1));
            if (breaks.isAtBoundary()) {
                break;
            }
            --end;
        }
        if (end == first + 1 && fitting > end) {
            breaks.setPosition(endOf(end - 1));
            if (endOf(end - 1) < shown.size() && !breaks.isAtBoundary()) {
                end = fitting;  // no break fits: the word is cut between pieces
            }
        }
        lines << shown.mid(starts[first], endOf(end - 1) - starts[first]).trimmed();
        first = end;
    }
    return lines;
}

int QLNameLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = int(linesAt(width - margins.left() - margins.right()).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize QLNameLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right(),
            fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

QSize QLNameLabel::minimumSizeHint() const
{
    // Any width will do: the name takes more lines.
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

void QLNameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QStringList lines = linesAt(area.width());
    const int lineHeight = fontMetrics().lineSpacing();
    int top = area.top() + std::max(0, (area.height() - int(lines.size()) * lineHeight) / 2);
    for (const QString& line : lines) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(), line,
                              foregroundRole());
        top += lineHeight;
    }
}
