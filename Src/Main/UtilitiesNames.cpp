#include "Utilities.h"

#include <QFile>
#include <QRegularExpression>

// Names as the screens show them. A file name may hold characters that draw
// nothing yet change what the reader sees: a right-to-left override turns
// "photo\u202Egpj.exe" into what reads as "photoexe.jpg", a zero-width space
// makes "in\u200Bvoice.pdf" look like "invoice.pdf". Each is written out as a
// short code instead; everything a script really needs stays as written.

namespace {

// Never needed to write a word in any script: the direction embeddings,
// overrides and isolates, and the invisible spaces, hyphen and operators.
bool alwaysShown(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0x2060 && c <= 0x2064) ||
           c == 0x200B || c == 0xFEFF || c == 0x00AD || c == 0x180E;
}

bool isJoiner(char16_t c)
{
    return c == 0x200C || c == 0x200D;
}

// A neighbour a joiner cannot act on: nothing at all, or a character of the
// Latin, Greek or Cyrillic scripts, a digit, a space or a punctuation mark.
// Arabic and Indic letters, viramas and emoji may be joined.
bool joinsNothing(char32_t c)
{
    if (c == 0 || c < 0x80) {
        return true;
    }
    switch (QChar::script(c)) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return c <= 0xFFFF && alwaysShown(char16_t(c));
    }
}

// The code point before position `at` (0 when there is none), past the
// marks that belong to whatever script their base is in (accents,
// variation selectors): "e\u0301" is a Latin letter to a joiner after it.
char32_t before(const QString& text, qsizetype at)
{
    while (at > 0) {
        char32_t c = text.at(at - 1).unicode();
        qsizetype width = 1;
        if (QChar::isLowSurrogate(c) && at >= 2 && text.at(at - 2).isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(at - 2), text.at(at - 1));
            width = 2;
        }
        if (QChar::script(c) != QChar::Script_Inherited) {
            return c;
        }
        at -= width;
    }
    return 0;
}

// The code point after position `at` (0 when there is none).
char32_t after(const QString& text, qsizetype at)
{
    if (at + 1 >= text.size()) {
        return 0;
    }
    const QChar c = text.at(at + 1);
    if (c.isHighSurrogate() && at + 2 < text.size() && text.at(at + 2).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text.at(at + 2));
    }
    return c.unicode();
}

bool writtenAsCode(const QString& text, qsizetype at)
{
    const char16_t c = text.at(at).unicode();
    if (alwaysShown(c)) {
        return true;
    }
    // A joiner acts on its neighbours: it is needed as soon as one of them
    // is of a script that joins.
    return isJoiner(c) && joinsNothing(before(text, at)) && joinsNothing(after(text, at));
}

const QRegularExpression& codePattern()
{
    static const QRegularExpression pattern(QStringLiteral("<U\\+[0-9A-F]{4}>"));
    return pattern;
}

}  // namespace

QString shownText(const QString& decoded)
{
    // Most names hold none of these: they are returned as they are, shared.
    qsizetype first = 0;
    while (first < decoded.size() && !writtenAsCode(decoded, first)) {
        ++first;
    }
    if (first == decoded.size()) {
        return decoded;
    }
    QString shown = decoded.left(first);
    shown.reserve(decoded.size() + 16);
    for (qsizetype at = first; at < decoded.size(); ++at) {
        if (writtenAsCode(decoded, at)) {
            shown += QStringLiteral("<U+%1>").arg(uint(decoded.at(at).unicode()), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            shown += decoded.at(at);
        }
    }
    return shown;
}

QString shownName(const QByteArray& bytes)
{
    return shownText(QFile::decodeName(bytes));
}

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
