#include "ElidedLabel.h"

#include "Main/Utilities.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    update();
}

void ElidedLabel::setPath(const QString& path, qsizetype keepFrom, qsizetype keepTo)
{
    elidesPath_ = true;
    keptPath_ = path;
    keepFrom_ = keepFrom;
    keepTo_ = keepTo;
    setText(path);
    update();
}

QString ElidedLabel::shownText() const
{
    const int width = contentsRect().width();
    if (elidesPath_) {
        // The folders to keep belong to the path they were given with.
        const bool kept = text() == keptPath_;
        return elidedPath(text(), fontMetrics(), width, kept ? keepFrom_ : -1, kept ? keepTo_ : -1);
    }
    return elidedShown(fontMetrics(), text(), elideMode_, width);
}

QString ElidedLabel::elidedPath(const QString& path, const QFontMetrics& metrics, int width, qsizetype keepFrom,
                                qsizetype keepTo)
{
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path)) {
        return path;
    }
    const QString ellipsis(QChar(0x2026));
    const QLatin1Char separator('/');
    const qsizetype last = path.lastIndexOf(separator);
    // From the front, each cut at the next separator leaves fewer folders;
    // the first that fits keeps the most of them.
    QString nearest;
    qsizetype cut = path.indexOf(separator, path.startsWith(separator) ? 1 : 0);
    for (; cut >= 0 && cut <= last; cut = path.indexOf(separator, cut + 1)) {
        if (fits(ellipsis + path.mid(cut))) {
            nearest = ellipsis + path.mid(cut);
            break;
        }
    }
    const bool keep = 0 <= keepFrom && keepFrom < keepTo && keepTo <= path.size();
    if (keep && keepFrom < last && keepTo > last) {
        // The copies part in a folder and in the name as well: the name
        // shows anyway, the folders are what must stay.
        keepTo = last;
    }
    if (!nearest.isEmpty() && (!keep || cut < keepFrom)) {
        return nearest;
    }
    if (keep) {
        // The folders to keep, then the folders nearest the name that fit
        // beside them; the ones between give way. First of all the name
        // right after them, where they are its own folder. Where several
        // folders part and they do not fit, the first of them stays alone.
        const qsizetype firstEnd = path.indexOf(separator, keepFrom);
        for (const qsizetype end : {keepTo, firstEnd < keepTo ? firstEnd : qsizetype(-1)}) {
            if (end <= keepFrom) {
                continue;
            }
            const QString front =
                (keepFrom > 1 ? ellipsis + separator : path.left(keepFrom)) + path.mid(keepFrom, end - keepFrom);
            for (qsizetype tail = path.indexOf(separator, end); tail >= 0 && tail <= last;
                 tail = path.indexOf(separator, tail + 1)) {
                const QString shown = front + (tail == end ? QString() : separator + ellipsis) + path.mid(tail);
                if (fits(shown)) {
                    return shown;
                }
            }
        }
    } else if (!nearest.isEmpty()) {
        return nearest;
    }
    // Not even the name fits. The folder that tells this copy from the
    // others (the first of them, or else its own folder) stays in sight in
    // up to half the width, and in no less than a quarter of it where the
    // name needs more: two copies of one long name must not read the same.
    // The name, cut in its middle, keeps its end and extension in the rest.
    const QString name = path.mid(last + 1);
    const bool keepsFolder = keep && keepTo <= last;
    const qsizetype keptEnd = keepsFolder ? std::min(keepTo, path.indexOf(separator, keepFrom)) : last;
    const qsizetype folderStart = keepsFolder ? keepFrom : (last > 0 ? path.lastIndexOf(separator, last - 1) + 1 : 0);
    const QString folder = last > 0 ? path.mid(folderStart, keptEnd - folderStart) : QString();
    if (folder.isEmpty()) {
        return elidedShown(metrics, name, Qt::ElideMiddle, width);
    }
    const QString above = path.left(folderStart);
    const QString before = above.isEmpty() || above == separator ? above : ellipsis + separator;
    const QString between = keptEnd < last ? separator + ellipsis + separator : QString(separator);
    const int room = width - metrics.horizontalAdvance(before + between);
    const int folderWidth = metrics.horizontalAdvance(folder);
    QString shownName = elidedShown(metrics, name, Qt::ElideMiddle, room - std::min(folderWidth, width / 2));
    const int folderLeast = std::min(folderWidth, width / 4);
    if (room - metrics.horizontalAdvance(shownName) < folderLeast) {
        // The name's codes would leave the folder no room: the folder wins.
        shownName = keepCodesWhole(name, metrics.elidedText(name, Qt::ElideMiddle, room - folderLeast));
    }
    const int folderRoom = room - metrics.horizontalAdvance(shownName);
    const QString shownFolder =
        folderWidth <= folderRoom ? folder : elidedShown(metrics, folder, Qt::ElideMiddle, std::max(0, folderRoom));
    return before + shownFolder + between + shownName;
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: the text shortens.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (textFormat() != Qt::PlainText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}
