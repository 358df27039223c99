/*
 * Helpers shared by the desktop views. The open helpers take a file or folder path, log its
 * extension and check it with stat. Runnable files are swapped for their folder, and the desktop's
 * application database is asked off the main thread before the path goes to the desktop opener. A
 * ticket queue makes the opens run in the order they were asked for. The rest places and sizes
 * windows, keeps a name-to-factory registry for cell widgets, builds styled text runs with
 * highlighting and HTML output, prints quoted debug lines to stdout, and maps list navigation keys
 * to a row.
 */
#include "KPLExtensionView.h"

#include "Main/Utilities.h"
#include "DesktopApplications.h"
#include "Foundation/Bundle.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include "Foundation/Dispatch.h"
#include "Foundation/ResourceValues.h"
#include "QVLibrary/RYTFullSizeWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <map>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extension as the usage event reports it: what follows the last dot of
// the name, empty for names without one and for hidden names like ".bashrc".
QString pathExtension(const QString& path)
{
    // Example: "/a/b.tar.gz" gives "gz", and "/x/.bashrc" finds its dot at 0, so it gives an empty
    // extension.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot is -1 when the name has no dot, and 0 when the name is hidden, as in ".bashrc".
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1);
}

}  // namespace

void openFilePath(const QByteArray& path)
{
    // An empty path returns before anything is logged or opened.
    if (path.isEmpty()) {
        return;
    }
    asyncGALog(QStringLiteral("BeforeDeleter"), QStringLiteral("ViewFormat"), pathExtension(QFile::decodeName(path)));
    openFileAtPath(path);
}

void openFilePath(const QString& path)
{
    // The name goes through the local file-name encoding, so the byte overload does the work.
    openFilePath(QFile::encodeName(path));
}

QByteArrayList chosenPaths(const QFileDialog* dialog)
{
    QByteArrayList paths;
    // Non-local URLs are dropped, so the list can be empty even when something was selected.
    for (const QUrl& url : dialog->selectedUrls()) {
        if (url.isLocalFile()) {
            paths << FilePath::onDisk(FilePath::fromFileUrl(url));
        }
    }
    return paths;
}

namespace {

// A name that is not valid text still reaches the file: its bytes go into
// the address as they are.
QUrl localFileUrl(const QByteArray& target)
{
    const QString text = QFile::decodeName(target);
    return QFile::encodeName(text) == target ? QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath())
                                             : QUrl::fromEncoded("file://" + target.toPercentEncoding("/"));
}

QByteArray folderOf(const QByteArray& path)
{
    // Example: "/a/b.txt" gives "/a". "/b.txt" has its slash at 0, and the lower bound of 1 keeps
    // "/".
    return path.left(std::max<qsizetype>(1, path.lastIndexOf('/')));
}

// Declared here because the sheet callback in offerFolder calls back into it.
void handToDesktop(const QByteArray& target, bool folder);

void tellFolderNotShown(const QByteArray& folder)
{
    // Without a main window there is nothing to attach the notice to, so the user sees nothing.
    QWidget* parent = ModalOverlay::applicationMainWindow();
    if (!parent) {
        return;
    }
    // With the path to copy, to reach the folder some other way; as the rows
    // show it, so that a character that hides cannot make it read as
    // another folder.
    SheetWindowController::beginNotice(
        fillPlaceholders(localized("The folder “%@” could not be shown: no file manager on this computer opens it."),
                         {shownName(folder)}),
        shownName(folder), parent);
}

void offerFolder(const QByteArray& file)
{
    QWidget* parent = ModalOverlay::applicationMainWindow();
    if (!parent) {
        return;
    }
    // Only the part after the last slash is shown in the message.
    const QString name = shownName(file.mid(file.lastIndexOf('/') + 1));
    SheetWindowController::beginSheet(
        SheetWindowController::SheetActionType::uncertain,
        fillPlaceholders(localized("“%@” could not be opened: no application on this computer opens files of its "
                                   "kind. You can show it in its folder instead."),
                         {name}),
        localized("Show in Folder"), localized("Cancel"), parent, nullptr, [file](int response) {
            // Any other response closes the sheet without opening anything.
            if (response == 1) {
                handToDesktop(folderOf(file), true);
            }
        });
}

// The hand-overs in the order they were asked for, though their looks at
// the database end in any order: two images clicked one after the other
// open one after the other. Main thread only.
struct HandOvers {
    // The ticket that the next hand-over request gets.
    quint64 next = 0;
    // The ticket whose hand-over must run next. Later ones wait in ready until it has run.
    quint64 due = 0;
    // Finished lookups keyed by ticket, held until every earlier ticket has run.
    std::map<quint64, std::function<void()>> ready;
};

HandOvers& handOvers()
{
    static HandOvers queue;
    return queue;
}

// Hands the file or folder to the desktop's opener. The opener says nothing
// when no application takes the file's kind (or when there is no opener at
// all), so the desktop's database is asked first, off the main thread, and
// the user is told either way.
void handToDesktop(const QByteArray& target, bool folder)
{
    // The ticket is taken at once on the calling thread, so the order of requests, not the order
    // of lookups, decides the order of opens.
    const quint64 ticket = handOvers().next++;
    DispatchQueue::global().async([target, folder, ticket] {
        // The database lookup runs on the global queue, so the main thread is not held up by it.
        const bool known = DesktopApplications::hasApplicationFor(target);
        // The result goes back to the main thread, the only thread that touches the queue.
        DispatchQueue::main().async([target, folder, known, ticket] {
            HandOvers& queue = handOvers();
            queue.ready[ticket] = [target, folder, known] {
                // The opener is only tried when some application is known. If openUrl itself
                // fails, the user is still told.
                if (known && QDesktopServices::openUrl(localFileUrl(target))) {
                    return;
                }
                TSLOG(QStringLiteral("No application opens"), QFile::decodeName(target));
                if (folder) {
                    tellFolderNotShown(target);
                } else {
                    offerFolder(target);
                }
            };
            // Example: tickets 0 and 1 are issued and 1 finishes first. It is stored, due 0 is not
            // found, and the loop stops. When 0 arrives, it runs, due becomes 1, 1 is found and
            // runs, and due becomes 2.
            for (auto it = queue.ready.find(queue.due); it != queue.ready.end(); it = queue.ready.find(queue.due)) {
                // The entry is moved out and erased before it is called, so the map no longer
                // holds it if the call reaches the queue again.
                const std::function<void()> handOver = std::move(it->second);
                queue.ready.erase(it);
                ++queue.due;
                handOver();
            }
        });
    });
}

}  // namespace

void openFileAtPath(const QByteArray& path)
{
    if (path.isEmpty()) {
        return;
    }
    QByteArray absolute = path;
    // A relative path is joined to the process's current directory before stat and before it goes
    // to the opener.
    if (!absolute.startsWith('/')) {
        absolute = QFile::encodeName(QDir::currentPath()) + '/' + absolute;
    }
    struct stat st {};
    // If stat fails, for example because the file is missing or unreachable, the user gets a
    // notice and nothing is handed over.
    if (::stat(absolute.constData(), &st) != 0) {
        SheetWindowController::showContentFileNotExist();
        return;
    }
    // Opening a program or a launcher would run it: show where it lies.
    const bool runnable = S_ISREG(st.st_mode)
                          && (::access(absolute.constData(), X_OK) == 0 || absolute.toLower().endsWith(".desktop"));
    // Runnable means a regular file that this process may execute, or one whose name ends in
    // ".desktop" in any case. Directories are never runnable, since S_ISREG rejects them.
    if (runnable) {
        handToDesktop(folderOf(absolute), true);
    } else {
        // The folder flag picks the failure notice: a folder gets a plain notice, and a file gets
        // the offer to show its folder.
        handToDesktop(absolute, S_ISDIR(st.st_mode));
    }
}

void placeWindow(QWidget* window, QSize size, const QRect& before)
{
    // Null widgets, child widgets, and full-screen or maximized windows are left alone.
    if (!window || !window->isWindow() || (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) {
        return;
    }
    // The layouts learn a new content's limits only once their requests have
    // run, innermost first.
    for (int pass = 0; pass < 8; ++pass) {
        // Each pass can post more layout requests for outer layouts. Eight passes is a fixed cap,
        // not a check that they have settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (window->layout()) {
        window->layout()->activate();
    }
    // The frame around the content, as the window system draws it.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    // No larger than the screen has room for, unless the content needs more.
    if (const QScreen* screen = window->screen()) {
        // Example: the screen has 1920x1050 free and the frame adds 0x28, so the content is capped
        // at 1920x1022.
        size = size.boundedTo(screen->availableGeometry().size() - (outer.size() - inner.size()));
    }
    // The minimum sizes are applied after the screen cap, so content that needs more space can
    // exceed the screen. The maximum size is applied last and wins over all of them.
    size = size.expandedTo(window->minimumSize()).expandedTo(window->minimumSizeHint()).boundedTo(window->maximumSize());
    const QSize outerSize = size + (outer.size() - inner.size());
    // The frame is centred on the before rectangle. Example: before is (100,100) and 800x600, and
    // the frame is 400x300, so the top-left is (300,250).
    QPoint topLeft = before.topLeft()
                     + QPoint((before.width() - outerSize.width()) / 2, (before.height() - outerSize.height()) / 2);
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left plus width minus 1, hence the +1. When the frame is wider than
        // the area, std::max keeps its left edge on screen.
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - outerSize.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - outerSize.height())));
    }
    // resize takes the content size, while the position below is computed for the frame.
    window->resize(size);
    // A window's position is its frame's.
    window->move(topLeft);
}

void setMainWindowFullScreenButtonEnable(QWidget* window, bool enable)
{
    // The QPointer drops to null if the window is deleted before the queued block runs. given
    // separates a null argument from a deleted window.
    QPointer<QWidget> guarded(window);
    const bool given = window != nullptr;
    DispatchQueue::main().async([guarded, given, enable] {
        if (!given || !guarded) {
            return;
        }
        // Windows of any other class are ignored.
        if (auto* full = qobject_cast<RYTFullSizeWindow*>(guarded.data())) {
            full->setFullScreenButtonEnabled(enable);
        }
    });
}

namespace {
QHash<QString, std::function<QWidget*()>>& cellNibs()
{
    // A function-local static, so the registry exists from its first use.
    static QHash<QString, std::function<QWidget*()>> nibs;
    return nibs;
}
}  // namespace

void registerCellNib(const QString& nibName, std::function<QWidget*()> factory)
{
    // Registering a name again replaces its earlier factory.
    cellNibs().insert(nibName, std::move(factory));
}

QWidget* instantiateCellNib(const QString& nibName)
{
    const auto it = cellNibs().constFind(nibName);
    // An unknown name or an empty factory gives nullptr. Otherwise each call returns whatever the
    // factory makes.
    if (it == cellNibs().constEnd() || !*it) {
        return nullptr;
    }
    return (*it)();
}

QString cellNibName(const QMetaObject& meta, bool remove)
{
    QString name = QString::fromLatin1(meta.className());
    // Namespace qualifiers are stripped, so "Ns::Cell" becomes "Cell", or "RemoveCell" when remove
    // is set.
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    return remove ? QStringLiteral("Remove") + name : name;
}

QString AttributedString::string() const
{
    QString text;
    // Joins the runs' text with no separators.
    for (const AttributedRun& run : runs) {
        text += run.text;
    }
    return text;
}

QString AttributedString::toHtml() const
{
    QString html;
    for (const AttributedRun& run : runs) {
        QString escaped = run.text.toHtmlEscaped();
        // Newlines are replaced after escaping, so the inserted <br/> tags are not escaped
        // themselves.
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        QString style = QStringLiteral("font-family:'%1';").arg(run.font.family());
        // A pixel size wins over a point size. If the font has neither, no font-size is written.
        if (run.font.pixelSize() > 0) {
            style += QStringLiteral("font-size:%1px;").arg(run.font.pixelSize());
        } else if (run.font.pointSizeF() > 0) {
            style += QStringLiteral("font-size:%1pt;").arg(run.font.pointSizeF());
        }
        style += QStringLiteral("font-weight:%1;").arg(static_cast<int>(run.font.weight()));
        if (run.color.isValid()) {
            // HexArgb gives #AARRGGBB, so the alpha is kept.
            style += QStringLiteral("color:%1;").arg(run.color.name(QColor::HexArgb));
        }
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escaped);
    }
    return html;
}

void AttributedString::append(const QString& text, const QFont& font, const QColor& color)
{
    // Empty text is never stored, so no run holds empty text.
    if (text.isEmpty()) {
        return;
    }
    runs.append(AttributedRun{text, font, color});
}

AttributedString highLightText(const QString& text, const QFont& font, const QColor& color, const QString& highLight,
                               const QFont& hightLightFont, const QColor& highLightColor)
{
    AttributedString result;
    // With nothing to highlight, the whole text becomes one plain run.
    if (highLight.isEmpty()) {
        result.append(text, font, color);
        return result;
    }
    // Matching is case-sensitive. Example: "abcab" with "ab" splits into "", "c", "", which gives
    // the runs "ab" (highlighted), "c", "ab" (highlighted). The empty pieces are dropped by
    // append.
    const QStringList pieces = text.split(highLight);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result.append(pieces.at(i), font, color);
        if (i + 1 < pieces.size()) {
            result.append(highLight, hightLightFont, highLightColor);
        }
    }
    return result;
}

AttributedString highLightText(const QString& text, const QFont& font, const QColor& color,
                               const TextRange& highLightRange, const QFont& hightLightFont,
                               const QColor& highLightColor)
{
    // A range reaching outside the text is clipped rather than trusted.
    const qsizetype size = text.size();
    const qsizetype location = highLightRange.location;
    // A negative length counts as 0, so only the part before location is plain and the highlight
    // is empty.
    const qsizetype length = qMax(0, highLightRange.length);
    const qsizetype start = std::clamp<qsizetype>(location, 0, size);
    // Example: size 5, location 3, length 10 gives start 3 and end 5. Location -2 with length 4
    // gives start 0 and end 2.
    const qsizetype end = std::clamp<qsizetype>(location + length, start, size);
    AttributedString result;
    result.append(text.left(start), font, color);
    result.append(text.mid(start, end - start), hightLightFont, highLightColor);
    result.append(text.mid(end), font, color);
    return result;
}

namespace {

QString debugQuoted(const QString& text)
{
    // Only quote, backslash, newline, carriage return, tab and NUL are escaped, and the result is
    // wrapped in double quotes.
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString valueText(const QVariant& value)
{
    // An invalid variant prints as "nil". Text conversion is tried before list conversion, and
    // anything else prints as its type name.
    if (!value.isValid()) {
        return QStringLiteral("nil");
    }
    if (value.canConvert<QString>()) {
        return value.toString();
    }
    if (value.canConvert<QStringList>()) {
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QString::fromLatin1(value.typeName());
}

void writeLine(const QString& line)
{
    // Each line is written as UTF-8 and flushed right away, so output is not held in a buffer.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

QString printKPLText(const QVariant& value, const QString& typeName, int line, const char* function)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Time, type, function and line come first, then the value after a newline. A null function
    // prints as empty.
    const QString text = time + QLatin1Char(' ') + typeName + QLatin1Char(' ') + QString::fromUtf8(function ? function : "")
                         + QLatin1Char(' ') + QString::number(line) + QChar(0xFF1A) + QLatin1Char('\n')
                         + valueText(value);
    // The whole entry is quoted, so its newline becomes \n and each entry prints on one line.
    return debugQuoted(text);
}

void printKPL(const QVariant& value, const QObject* obj, int line, const char* function)
{
    // A null object prints its type as "nil", and namespace qualifiers are stripped from the class
    // name.
    QString type = obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil");
    type = type.mid(type.lastIndexOf(QLatin1Char(':')) + 1);
    writeLine(printKPLText(value, type, line, function));
}

void printKPL(const QVariant& value, const char* typeName, int line, const char* function)
{
    writeLine(printKPLText(value, QString::fromUtf8(typeName ? typeName : "nil"), line, function));
}

ViewController::ViewController(QWidget* parent)
    : QWidget(parent)
{
}

bool ViewController::isShouldCloseWindow()
{
    // By default every controller lets its window close.
    return true;
}

void ViewController::windowDidEnterFullScreen()
{
}

void ViewController::windowDidExitFullScreen()
{
}

bool isShouldCloseWindow(QWidget* controller)
{
    auto* vc = qobject_cast<ViewController*>(controller);
    // Widgets that are not ViewController always allow the close.
    return vc ? vc->isShouldCloseWindow() : true;
}

void windowDidEnterFullScreen(QWidget* controller)
{
    if (auto* vc = qobject_cast<ViewController*>(controller)) {
        vc->windowDidEnterFullScreen();
    }
}

void windowDidExitFullScreen(QWidget* controller)
{
    if (auto* vc = qobject_cast<ViewController*>(controller)) {
        vc->windowDidExitFullScreen();
    }
}

QFont systemFont(double size)
{
    QFont font = QGuiApplication::font();
    if (size > 0.0) {
        // The size is rounded to at least 1 pixel. A size of 0 or less keeps the application
        // font's own size.
        font.setPixelSize(qMax(1, qRound(size)));
    }
    return font;
}

QFont shuziFont(double size)
{
    // The family check runs once per process. A font added later is not picked up.
    static const bool installed = QFontDatabase::hasFamily(QStringLiteral("Shuzi"));
    QFont font = installed ? QFont(QStringLiteral("Shuzi")) : QGuiApplication::font();
    // Unlike systemFont, the size is always set, so 0 becomes 1 pixel.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

std::optional<int> rowForListKey(const QKeyEvent* event, int current, int count, int page)
{
    // Any modifier other than the keypad rejects the key, so Shift+Down gives nullopt.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return std::nullopt;
    }
    int row = current;
    switch (event->key()) {
    case Qt::Key_Up:
        row -= 1;
        break;
    case Qt::Key_Down:
        row += 1;
        break;
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = count - 1;
        break;
    default:
        return std::nullopt;
    }
    // Example: current 2, count 10, page 5 and PageUp give -3, which is clamped to 0. In an empty
    // list every handled key gives -1.
    return count > 0 ? std::clamp(row, 0, count - 1) : -1;
}
