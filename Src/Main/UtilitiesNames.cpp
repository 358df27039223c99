#include "Utilities.h"

#include <QRegularExpression>

// Shortening a shown name: a code such as "<U+202E>" is what tells the name
// apart from another, so it is kept whole or dropped whole, never cut.

namespace {

const QRegularExpression& codePattern()
{
    static const QRegularExpression pattern(QStringLiteral("<U\\+[0-9A-F]{4,6}>"));
    return pattern;
}

}  // namespace

QString keepCodesWhole(const QString& shown, const QString& elided)
{
    if (elided == shown || !shown.contains(QLatin1String("<U+"))) {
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

QString elidedShown(const QFontMetrics& metrics, const QString& shown, Qt::TextElideMode mode, int width)
{
    return keepCodesWhole(shown, metrics.elidedText(shown, mode, width));
}

QString elidedShown(const QFontMetricsF& metrics, const QString& shown, Qt::TextElideMode mode, qreal width)
{
    return keepCodesWhole(shown, metrics.elidedText(shown, mode, width));
}
