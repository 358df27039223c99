#include "Utilities.h"

#include <QRegularExpression>

// Shortening a shown name: a code such as "<U+202E>" or "<0xFF>" is what
// tells the name apart from another, so it is kept whole or dropped whole,
// never cut.

namespace {

const QRegularExpression& codePattern()
{
    return shownCodePattern();
}

}  // namespace

QString keepCodesWhole(const QString& shown, const QString& elided)
{
    if (elided == shown || !shown.contains(QLatin1Char('<'))) {
        return elided;
    }
    // Where the kept front ends and the kept end starts in `shown`.
    for (const QString& ellipsis : {QString(QChar(0x2026)), QStringLiteral("...")}) {
        for (qsizetype at = elided.indexOf(ellipsis); at >= 0; at = elided.indexOf(ellipsis, at + 1)) {
            const qsizetype tail = elided.size() - at - ellipsis.size();
            if (at + tail > shown.size() || !shown.startsWith(QStringView(elided).left(at)) ||
                !shown.endsWith(QStringView(elided).right(tail))) {
                continue;
            }
            qsizetype frontEnd = at;
            qsizetype backStart = shown.size() - tail;
            for (auto codes = codePattern().globalMatch(shown); codes.hasNext();) {
                const QRegularExpressionMatch code = codes.next();
                const qsizetype start = code.capturedStart();
                const qsizetype end = code.capturedEnd();
                if (start < frontEnd && frontEnd < end) {
                    frontEnd = start;
                }
                if (start < backStart && backStart < end) {
                    backStart = end;
                }
            }
            if (frontEnd == at && backStart == shown.size() - tail) {
                return elided;
            }
            return shown.left(frontEnd) + ellipsis + shown.mid(backStart);
        }
    }
    return elided;
}

namespace {

// As keepCodesWhole(), and where every code was cut away, one of them comes
// back with what room is left around it: the codes are what tell this name
// from another that reads the same ("photo…<U+202E>…exe" rather than
// "photo…exe").
template <typename Metrics, typename Width>
QString elideKeepingACode(const Metrics& metrics, const QString& shown, Qt::TextElideMode mode, Width width)
{
    const QString elided = keepCodesWhole(shown, metrics.elidedText(shown, mode, width));
    if (elided == shown || mode == Qt::ElideNone || elided.contains(codePattern())) {
        return elided;
    }
    auto codes = codePattern().globalMatch(shown);
    if (!codes.hasNext()) {
        return elided;
    }
    // The first code, or the last where the end of the text is kept.
    QRegularExpressionMatch code = codes.next();
    while (mode == Qt::ElideLeft && codes.hasNext()) {
        code = codes.next();
    }
    const QString kept = code.captured();
    const QString before = shown.left(code.capturedStart());
    const QString after = shown.mid(code.capturedEnd());
    const QString ellipsis(QChar(0x2026));
    // A side keeps its outer end: the name's start before the code, its end
    // and extension after it; a side with no room left still shows that
    // something is missing.
    const auto side = [&](const QString& text, Qt::TextElideMode cut, Width room) {
        if (text.isEmpty()) {
            return text;
        }
        const QString fitted = room > 0 ? keepCodesWhole(text, metrics.elidedText(text, cut, room)) : QString();
        return fitted.isEmpty() ? ellipsis : fitted;
    };
    const Width room = width - metrics.horizontalAdvance(kept);
    const Width backLeast = after.isEmpty() ? Width(0) : Width(metrics.horizontalAdvance(ellipsis));
    const Width frontRoom =
        mode == Qt::ElideRight ? room - backLeast : (mode == Qt::ElideMiddle ? room / 2 : Width(0));
    QString front = side(before, Qt::ElideRight, frontRoom);
    const QString back = side(after, Qt::ElideLeft, room - metrics.horizontalAdvance(front));
    if (mode != Qt::ElideRight) {
        front = side(before, Qt::ElideRight, room - metrics.horizontalAdvance(back));
    }
    return front + kept + back;
}

}  // namespace

QString elidedShown(const QFontMetrics& metrics, const QString& shown, Qt::TextElideMode mode, int width)
{
    return elideKeepingACode(metrics, shown, mode, width);
}

QString elidedShown(const QFontMetricsF& metrics, const QString& shown, Qt::TextElideMode mode, qreal width)
{
    return elideKeepingACode(metrics, shown, mode, width);
}
