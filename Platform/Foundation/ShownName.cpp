#include "ShownName.h"

#include "ResourceValues.h"

#include <QRegularExpression>
#include <QStringDecoder>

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

// A byte that is no part of valid UTF-8 stands in the decoded points as this
// plus the byte: above every code point, so no rule below takes it for one.
constexpr char32_t kInvalidByte = 0x110000;

bool isInvalidByte(char32_t c)
{
    return c >= kInvalidByte;
}

// The scripts whose letters a joiner acts on: those that join their letters
// (Arabic, Syriac, N'Ko, Mongolian and their kin) and those whose consonants
// take half or conjunct forms (the Indic scripts and their kin in South-East
// Asia). Beside Han, Hangul, kana, Hebrew, Thai, Armenian, Latin or a symbol
// a joiner does nothing but hide.
bool usesJoiners(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Mandaic:
    case QChar::Script_Manichaean:
    case QChar::Script_PsalterPahlavi:
    case QChar::Script_PhagsPa:
    case QChar::Script_Adlam:
    case QChar::Script_HanifiRohingya:
    case QChar::Script_Sogdian:
    case QChar::Script_Chorasmian:
    case QChar::Script_OldUyghur:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
    case QChar::Script_Limbu:
    case QChar::Script_Balinese:
    case QChar::Script_Javanese:
    case QChar::Script_Sundanese:
    case QChar::Script_TaiTham:
    case QChar::Script_Batak:
    case QChar::Script_Brahmi:
    case QChar::Script_Kaithi:
    case QChar::Script_Chakma:
    case QChar::Script_Sharada:
    case QChar::Script_Takri:
    case QChar::Script_Grantha:
    case QChar::Script_Khojki:
    case QChar::Script_Modi:
    case QChar::Script_Siddham:
    case QChar::Script_Khudawadi:
    case QChar::Script_Tirhuta:
    case QChar::Script_Newa:
    case QChar::Script_Bhaiksuki:
    case QChar::Script_Dogra:
    case QChar::Script_Nandinagari:
    case QChar::Script_SylotiNagri:
    case QChar::Script_Saurashtra:
    case QChar::Script_MeeteiMayek:
    case QChar::Script_MasaramGondi:
    case QChar::Script_GunjalaGondi:
    case QChar::Script_DivesAkuru:
    case QChar::Script_Soyombo:
    case QChar::Script_ZanabazarSquare:
        return true;
    default:
        return false;
    }
}

QChar::Script scriptOf(char32_t c)
{
    return c == 0 || isInvalidByte(c) ? QChar::Script_Unknown : QChar::script(c);
}

// A pictograph that emoji sequences join: the emoji blocks, the
// miscellaneous symbols and dingbats, the skin tones. Not the older symbols
// that merely may show as emoji (© ® ‼): a joiner beside those only hides.
bool isEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF);
}

// A virama: it joins the consonants beside it, and a joiner right after it
// picks the form the consonant before takes (half, chillu, explicit virama).
bool isVirama(char32_t c)
{
    return c != 0 && !isInvalidByte(c) && QChar::combiningClass(c) == 9 && usesJoiners(QChar::script(c));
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
        if (scriptOf(c) != QChar::Script_Inherited) {
            return c;
        }
        --at;
    }
    return 0;
}

// Whether the name from `from` to `to` holds right-to-left text.
bool holdsRightToLeft(const std::u32string& points, size_t from, size_t to)
{
    for (size_t at = from; at < to; ++at) {
        const char32_t c = points[at];
        if (isIgnorable(c) || isInvalidByte(c)) {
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
    if (c == 0 || isInvalidByte(c)) {
        return false;
    }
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
    if (base == 0 || isInvalidByte(base)) {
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
        // A joiner acts on the two letters it stands between, and only in a
        // script that joins them.
        const char32_t before = baseBefore(points, at);
        const char32_t after = pointAt(points, at + 1);
        if (c == 0x200D && isEmoji(before) && isEmoji(after)) {
            return true;
        }
        if (isVirama(pointAt(points, at - 1))) {
            return true;  // also at a word's end: the old way to write a chillu
        }
        const QChar::Script script = scriptOf(before);
        return usesJoiners(script) && scriptOf(after) == script;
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
        return scriptOf(baseBefore(points, at)) == QChar::Script_Mongolian;
    }
    if (c == 0x180E) {
        return scriptOf(baseBefore(points, at)) == QChar::Script_Mongolian &&
               scriptOf(pointAt(points, at + 1)) == QChar::Script_Mongolian;
    }
    if (c >= 0x1BCA0 && c <= 0x1BCA3) {
        return scriptOf(baseBefore(points, at)) == QChar::Script_Duployan;
    }
    if (c >= 0xE0020 && c <= 0xE007F) {
        return inFlagTags(points, at);
    }
    return false;
}

QString code(char32_t c)
{
    if (isInvalidByte(c)) {
        const uint byte = uint(c - kInvalidByte);
        return QStringLiteral("<0x%1>").arg(QString::number(byte, 16).toUpper().rightJustified(2, u'0'));
    }
    return QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// Marks one letter may carry before the rest are written out: enough for
// Vietnamese, pointed Hebrew and Indic vowel signs.
constexpr int kMarksShown = 3;

QString shownPoints(const std::u32string& points)
{
    QString shown;
    shown.reserve(qsizetype(points.size()) + 16);
    // Whether a direction mark is needed is decided name by name: a folder
    // in Arabic does not make a mark in a Latin name below it needed.
    size_t nameEnd = 0;
    bool rightToLeft = false;
    int marks = 0;
    for (size_t at = 0; at < points.size(); ++at) {
        if (at >= nameEnd) {
            nameEnd = points.find(U'/', at);
            nameEnd = nameEnd == std::u32string::npos ? points.size() : nameEnd + 1;
            rightToLeft = holdsRightToLeft(points, at, nameEnd);
        }
        const char32_t c = points[at];
        marks = isMark(c) ? marks + 1 : 0;
        const bool hidden = isIgnorable(c) && !needed(points, qsizetype(at), rightToLeft);
        if (isInvalidByte(c) || marks > kMarksShown || hidden) {
            shown += code(c);
        } else if (QChar::requiresSurrogates(c)) {
            shown += QChar(QChar::highSurrogate(c));
            shown += QChar(QChar::lowSurrogate(c));
        } else {
            shown += QChar(char16_t(c));
        }
    }
    return shown;
}

// Whether any character of `text` may have to be written out; most names
// hold none and are returned as they are, without a second look.
bool mayHoldHidden(QStringView text)
{
    int marks = 0;
    for (const QChar c : text) {
        if (mayStartIgnorable(c.unicode()) || c.isSurrogate()) {
            return true;
        }
        marks = c.isMark() ? marks + 1 : 0;
        if (marks > kMarksShown) {
            return true;
        }
    }
    return false;
}

// The code points of UTF-8 bytes; each byte of a sequence that is not valid
// UTF-8 (cut short, overlong, a surrogate, beyond U+10FFFF) stands alone
// as kInvalidByte plus its value.
std::u32string utf8Points(const QByteArray& bytes)
{
    std::u32string points;
    points.reserve(size_t(bytes.size()));
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype at = 0; at < n;) {
        const unsigned char lead = s[at];
        if (lead < 0x80) {
            points += char32_t(lead);
            ++at;
            continue;
        }
        // The sequence's length, the bits its lead byte holds and the least
        // point it may write (anything less is an overlong form).
        const int length = lead >= 0xF0 ? (lead <= 0xF4 ? 4 : 0) : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        char32_t point = lead & (0x7F >> length);
        const char32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        bool valid = length > 0 && at + length <= n;
        for (int i = 1; valid && i < length; ++i) {
            const unsigned char next = s[at + i];
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        valid = valid && point >= least && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
        if (valid) {
            points += point;
            at += length;
        } else {
            points += kInvalidByte + lead;
            ++at;
        }
    }
    return points;
}

// UTF-8 as a name is decoded whole: a leading byte-order mark is kept, and
// a sequence cut short at the end is an error, not bytes awaited.
QStringDecoder nameDecoder()
{
    using Flag = QStringDecoder::Flag;
    return QStringDecoder(QStringDecoder::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
}

}  // namespace

QString shownText(const QString& decoded)
{
    if (!mayHoldHidden(decoded)) {
        return decoded;
    }
    return shownPoints(codePoints(decoded));
}

QString shownName(const QByteArray& bytes)
{
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; })) {
        return QString::fromLatin1(bytes);  // nothing to write out in ASCII
    }
    // Most names are valid UTF-8: decoded at once, they are looked at as any
    // text is; only the others are taken apart byte by byte.
    QStringDecoder decoder = nameDecoder();
    const QString decoded = decoder(bytes);
    if (!decoder.hasError()) {
        return shownText(decoded);
    }
    return shownPoints(utf8Points(bytes));
}

QString decodedName(const QByteArray& bytes)
{
    QStringDecoder decoder = nameDecoder();
    return decoder(bytes);
}

const QRegularExpression& shownCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("<(?:U\\+[0-9A-F]{4,6}|0x[0-9A-F]{2})>"));
    return pattern;
}

QString shownFileName(const QByteArray& path)
{
    return shownName(FilePath::lastComponent(path));
}
