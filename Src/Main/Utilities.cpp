/*
 * Shared helpers for logging, usage counters kept in the standard user defaults, delayed calls on
 * the main queue, bundle images, tool tip text, "%@" filling, colours and values of the main
 * bundle's information list. Most functions keep no state of their own; holdsWordWiderThanScreen
 * keeps one static pattern. The tool tip path runs plainToolTip, then holdsWordWiderThanScreen,
 * then wrappableHtml when a word is too wide. In CBSUtilitie, url() builds on linkHasVersion() and
 * version(), which read the info dictionary through infoString().
 */
#include "Utilities.h"

#include "Foundation/Bundle.h"
#include "Foundation/Dispatch.h"
#include "QVBaseLib/RYLog.h"
#include "QVLibrary/RYTDarkMode.h"

#include <QFileInfo>
#include <QImageReader>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <limits>

QString logEntry(const QStringList& parts, const char* function, const char* file, int line)
{
    // A null function or file becomes empty text. Example: "Src/Main/Utilities.cpp", "f", 30 and
    // {"a","b"} give "f in Utilities.cpp: 30", a line break, 21 blanks and "ab".
    const QString path = QString::fromUtf8(file ? file : "");
    // With no slash, lastIndexOf gives -1, so mid(0) keeps the whole text.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QString::fromUtf8(function ? function : "") + QStringLiteral(" in ") + fileName + QStringLiteral(": ")
           + QString::number(line) + QLatin1Char('\n') + QString(21, QLatin1Char(' ')) + parts.join(QString());
}

void log(const QStringList& parts, const char* function, const char* file, int line)
{
    RYLog::shared().writeData(logEntry(parts, function, file, line));
}

std::optional<qint64> countUsage(const QString& key)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    qint64 count = 1;
    // A key that reads false, whether missing or zero, starts the count at 1 without reading the
    // stored number.
    if (defaults.boolForKey(key)) {
        const std::optional<qint64> stored = defaults.value<qint64>(key);
        // An unreadable value, or the largest qint64, answers nothing and stores nothing, so the
        // count never wraps. A stored 4 becomes 5.
        if (!stored || *stored == std::numeric_limits<qint64>::max()) {
            return std::nullopt;
        }
        count = *stored + 1;
    }
    defaults.setInteger(count, key);
    return count;
}

uint64_t countUsageUnsigned(const QString& key)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A missing or unreadable value counts as 0, so the first call stores and answers 1.
    const uint64_t count = defaults.value<uint64_t>(key).value_or(0) + 1;
    defaults.setObject(QVariant::fromValue<quint64>(count), key);
    return count;
}

void delay(double seconds, std::function<void()> closure)
{
    DispatchQueue::main().asyncAfter(seconds, std::move(closure));
}

std::optional<QImage> imageUncache(const QString& name)
{
    const QString resources = Bundle::main().resourcePath();
    if (resources.isEmpty()) {
        return std::nullopt;
    }
    // The program's pictures lie in the Images folder of its resources.
    QString path;
    // Candidates are tried in this order. When none exists, `path` keeps the last one, its read
    // fails and nothing is answered.
    for (const QString& candidate : {QStringLiteral("/Images/%1.png"), QStringLiteral("/Images/%1@2x.png"),
                                     QStringLiteral("/%1.png"), QStringLiteral("/%1@2x.png")}) {
        path = resources + candidate.arg(name);
        if (QFileInfo::exists(path)) {
            break;
        }
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

namespace {

// Whether a word of `text` takes most of the narrowest screen: a tool tip
// wraps only between words, so such a tip would run off the screen. A word
// of few characters never does; only longer ones are measured.
bool holdsWordWiderThanScreen(const QString& text)
{
    constexpr qsizetype fewCharacters = 40;
    // Texts of at most 40 characters, and runs without a QGuiApplication, are never measured.
    if (text.size() <= fewCharacters || !qGuiApp) {
        return false;
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = text.split(spaces, Qt::SkipEmptyParts);
    if (std::none_of(words.cbegin(), words.cend(), [](const QString& word) { return word.size() > fewCharacters; })) {
        return false;
    }
    // The value 1024 is kept only when there are no screens; otherwise the first screen sets it
    // and later ones can only lower it.
    int narrowest = 1024;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        narrowest = i == 0 ? screens[i]->availableGeometry().width()
                           : std::min(narrowest, screens[i]->availableGeometry().width());
    }
    const QFontMetrics metrics(QGuiApplication::font());
    // Room for the tip's frame and for a bolder tool tip font.
    const int room = narrowest * 3 / 4;
    return std::any_of(words.cbegin(), words.cend(), [&](const QString& word) {
        return word.size() > fewCharacters && metrics.horizontalAdvance(word) > room;
    });
}

// `text` escaped, with a zero-width space where a line may end: after each
// folder and each written-out code, and every few characters of a word
// that has neither. None is a name's own: the names shown write theirs out.
QString wrappableHtml(const QString& text)
{
    constexpr qsizetype longestRun = 30;
    QString html;
    // A quarter extra leaves room for escapes and inserted breaks.
    html.reserve(text.size() + text.size() / 4);
    // Where the codes stand: a line never ends inside one.
    QList<std::pair<qsizetype, qsizetype>> codes;
    for (auto match = shownCodePattern().globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch code = match.next();
        codes.append({code.capturedStart(), code.capturedEnd()});
    }
    const auto insideCode = [&codes](qsizetype at) {
        return std::any_of(codes.cbegin(), codes.cend(), [at](const auto& code) {
            // The comparison is strict, so a break may stand at a code's very start or end, never
            // within it.
            return code.first < at && at < code.second;
        });
    };
    // Grapheme boundaries keep a combined character or surrogate pair from being split by a break.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype run = 0;
    // toNextBoundary answers -1 at the end, which is not above `from`, so the loop stops there.
    for (qsizetype from = 0, to = clusters.toNextBoundary(); to > from; from = to, to = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(from, to - from);
        html += cluster.toString().toHtmlEscaped();
        // `run` counts clusters since the last space or inserted break.
        run = cluster.front().isSpace() ? 0 : run + 1;
        // Example: in "/home/u/x" a zero-width space follows each "/", unless that "/" lies inside
        // a code.
        if (run > 0 && (cluster == u"/" || cluster == u">" || run >= longestRun) && !insideCode(to)) {
            html += QChar(0x200B);
            run = 0;
        }
    }
    return html;
}

}  // namespace

QString plainToolTip(const QString& text)
{
    // A too-wide word takes precedence over the rich-text test, because its HTML is escaped
    // anyway.
    if (holdsWordWiderThanScreen(text)) {
        // pre-wrap keeps the text's spacing but lets lines end at the zero-width spaces.
        return QStringLiteral("<p style='white-space:pre-wrap'>") + wrappableHtml(text) + QStringLiteral("</p>");
    }
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // pre keeps blanks and line breaks exactly and never wraps.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString fillPlaceholders(const QString& text, const QStringList& values)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const QString& value : values) {
        // The search runs over `text` after the last marker used, never over `out`. Example: "%@
        // of %@" with {"a"} gives "a of %@", and values beyond the markers are ignored.
        const qsizetype at = text.indexOf(QStringLiteral("%@"), from);
        if (at < 0) {
            break;
        }
        out += QStringView(text).mid(from, at - from);
        out += value;
        from = at + 2;
    }
    out += QStringView(text).mid(from);
    return out;
}

QColor color256(int red, int green, int blue, double alpha)
{
    // Each channel is divided by 256, so 128 gives 0.5.
    return QColor::fromRgbF(static_cast<float>(red / 256.0), static_cast<float>(green / 256.0),
                            static_cast<float>(blue / 256.0), static_cast<float>(alpha));
}

QColor assetColor(const QString& name)
{
    if (name.isEmpty()) {
        // An empty name gives red without asking RYTDarkMode.
        return QColor(Qt::red);
    }
    return RYTDarkMode::colorNamed(name);
}

QColor assetColor(const QString& name, double alpha)
{
    QColor color = assetColor(name);
    // An invalid colour stays invalid; only a valid one takes the alpha.
    if (color.isValid()) {
        color.setAlphaF(static_cast<float>(alpha));
    }
    return color;
}

namespace CBSUtilitie {

namespace {
QString infoString(const char* key)
{
    const QVariant v = Bundle::main().objectForInfoDictionaryKey(QString::fromLatin1(key));
    // Any value that is not a string reads as empty text.
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}
bool infoIsString(const char* key)
{
    return Bundle::main().objectForInfoDictionaryKey(QString::fromLatin1(key)).metaType().id() == QMetaType::QString;
}
}  // namespace

bool linkHasVersion()
{
    // The value must be a string equal to "1"; a number 1 does not count.
    return infoIsString("LinkHasVersion") && infoString("LinkHasVersion") == QLatin1String("1");
}

QString version()
{
    // The store edition uses the marketing version and every other one the build version. The
    // result is a query fragment such as "&v=2.3".
    const bool storeEdition = infoString("WebMark") == QLatin1String(appStoreMark);
    const QString value = storeEdition ? infoString("CFBundleShortVersionString") : infoString("CFBundleVersion");
    return QStringLiteral("&v=%1").arg(value);
}

std::optional<QUrl> url(const QString& key, bool withVersion)
{
    const QVariant v = Bundle::main().objectForInfoDictionaryKey(key);
    // A missing or non-string value gives nothing.
    if (v.metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    QString text = v.toString();
    // The version is appended only when the caller asks for it and the information list allows it.
    if (withVersion && linkHasVersion()) {
        text = text + version();
    }
    const QUrl result(text, QUrl::StrictMode);
    // An empty text, or one that StrictMode parsing rejects, gives nothing.
    if (text.isEmpty() || !result.isValid()) {
        return std::nullopt;
    }
    return result;
}

QString aCFBundleName()
{
    return infoString("CFBundleName");
}

}  // namespace CBSUtilitie
