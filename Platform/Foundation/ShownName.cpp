#include "ShownName.h"

#include <QFile>

#include <algorithm>
#include <string>

namespace {

// Unicode's Default_Ignorable_Code_Point.
bool isIgnorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Whether a UTF-16 unit may start one of them: most names hold none and are
// returned as they are, without a second look.
bool mayStartIgnorable(char16_t u)
{
    return u == 0x00AD || u == 0x034F || u == 0x061C || u == 0x115F || u == 0x1160 || u == 0x17B4 || u == 0x17B5 ||
           (u >= 0x180B && u <= 0x180F) || (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2060 && u <= 0x206F) || u == 0x3164 || (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFEFF ||
           u == 0xFFA0 || (u >= 0xFFF0 && u <= 0xFFF8) || u == 0xD82F || u == 0xD834 || (u >= 0xDB40 && u <= 0xDB43);
}

// The code points of a text; a lone surrogate stays as it is.
std::u32string codePoints(const QString& text)
{
    std::u32string points;
    points.reserve(size_t(text.size()));
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            points += QChar::surrogateToUcs4(c, text.at(at + 1));
            ++at;
        } else {
            points += char32_t(c.unicode());
        }
    }
    return points;
}

bool isJoiner(char32_t c)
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
        return isIgnorable(c);
    }
}

char32_t pointAt(const std::u32string& points, qsizetype at)
{
    return at >= 0 && at < qsizetype(points.size()) ? points[size_t(at)] : 0;
}

// The code point before position `at` (0 when there is none), past the
// marks that belong to whatever script their base is in (accents,
// variation selectors): "e\u0301" is a Latin letter to a joiner after it.
char32_t baseBefore(const std::u32string& points, qsizetype at)
{
    while (at > 0) {
        const char32_t c = points[size_t(at - 1)];
        if (QChar::script(c) != QChar::Script_Inherited) {
            return c;
        }
        --at;
    }
    return 0;
}

bool holdsRightToLeft(const std::u32string& points)
{
    for (const char32_t c : points) {
        if (isIgnorable(c)) {
            continue;  // a right-to-left mark alone holds no such text
        }
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            return true;
        }
    }
    return false;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// A character a variation selector may follow: emoji and symbols, Han
// ideographs, and the scripts with standard variants of their letters.
bool takesVariant(const std::u32string& points, qsizetype at)
{
    const char32_t base = pointAt(points, at - 1);
    const char32_t selector = points[size_t(at)];
    if (base == 0) {
        return false;
    }
    // A keycap: "1\uFE0F\u20E3".
    if ((base == '#' || base == '*' || (base >= '0' && base <= '9')) && selector == 0xFE0F) {
        return pointAt(points, at + 1) == 0x20E3;
    }
    if (base < 0x80) {
        return false;
    }
    switch (QChar::script(base)) {
    case QChar::Script_Han:
    case QChar::Script_Mongolian:
    case QChar::Script_Myanmar:
    case QChar::Script_PhagsPa:
        return true;
    default:
        break;
    }
    if (selector != 0xFE0E && selector != 0xFE0F) {
        return false;
    }
    const QChar::Category category = QChar::category(base);
    return category == QChar::Symbol_Other || category == QChar::Symbol_Math || base == 0x00A9 || base == 0x00AE ||
           base == 0x203C || base == 0x2049 || base == 0x2139 || base == 0x3030 || base == 0x303D;
}

// Tags spell a region after a black flag and end with a cancel tag
// ("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"
// is England's flag); anywhere else they only hide.
bool inFlagTags(const std::u32string& points, qsizetype at)
{
    const auto isTag = [](char32_t c) { return c >= 0xE0020 && c <= 0xE007F; };
    qsizetype first = at;
    while (first > 0 && isTag(points[size_t(first - 1)])) {
        --first;
    }
    qsizetype last = at;
    while (last + 1 < qsizetype(points.size()) && isTag(points[size_t(last + 1)])) {
        ++last;
    }
    return isTag(points[size_t(at)]) && pointAt(points, first - 1) == 0x1F3F4 && points[size_t(last)] == 0xE007F &&
           last > first;
}

bool needed(const std::u32string& points, qsizetype at, bool rightToLeft)
{
    const char32_t c = points[size_t(at)];
    if (isJoiner(c)) {
        // A joiner acts on its neighbours: it is needed as soon as one of
        // them is of a script that joins.
        return !joinsNothing(baseBefore(points, at)) || !joinsNothing(pointAt(points, at + 1));
    }
    if (c == 0x200E || c == 0x200F || c == 0x061C) {
        return rightToLeft;
    }
    if (c == 0x034F) {
        // Keeps two marks from trading places; between letters it only hides.
        return isMark(pointAt(points, at - 1)) && isMark(pointAt(points, at + 1));
    }
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) {
        return takesVariant(points, at);
    }
    if ((c >= 0x180B && c <= 0x180D) || c == 0x180F) {
        return QChar::script(baseBefore(points, at)) == QChar::Script_Mongolian;
    }
    if (c == 0x180E) {
        return QChar::script(baseBefore(points, at)) == QChar::Script_Mongolian &&
               QChar::script(pointAt(points, at + 1)) == QChar::Script_Mongolian;
    }
    if (c >= 0x1BCA0 && c <= 0x1BCA3) {
        return QChar::script(baseBefore(points, at)) == QChar::Script_Duployan;
    }
    if (c >= 0xE0020 && c <= 0xE007F) {
        return inFlagTags(points, at);
    }
    return false;
}

QString code(char32_t c)
{
    return QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

}  // namespace

QString shownText(const QString& decoded)
{
    if (std::none_of(decoded.cbegin(), decoded.cend(), [](QChar c) { return mayStartIgnorable(c.unicode()); })) {
        return decoded;
    }
    const std::u32string points = codePoints(decoded);
    const bool rightToLeft = holdsRightToLeft(points);
    QString shown;
    shown.reserve(decoded.size() + 16);
    bool changed = false;
    for (qsizetype at = 0; at < qsizetype(points.size()); ++at) {
        const char32_t c = points[size_t(at)];
        if (isIgnorable(c) && !needed(points, at, rightToLeft)) {
            shown += code(c);
            changed = true;
        } else if (QChar::requiresSurrogates(c)) {
            shown += QChar(QChar::highSurrogate(c));
            shown += QChar(QChar::lowSurrogate(c));
        } else {
            shown += QChar(char16_t(c));
        }
    }
    return changed ? shown : decoded;
}

QString shownName(const QByteArray& bytes)
{
    return shownText(QFile::decodeName(bytes));
}
