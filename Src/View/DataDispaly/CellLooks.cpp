/*
 * Shared helpers for the look and behaviour of the result screens: styling buttons, labels, tables
 * and check boxes, picking file icons, selecting rows, and finding the part of a file's path where
 * it differs from its copies. They are free functions in CellLooks and keep no state of their own.
 * The objects they create, a SelectViewPair and WhiteBoxPainter, are owned by the widgets they
 * serve.
 */
#include "CellLooks.h"

#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "Model/FileInfo.h"
#include "View/Extension/KPLExtension.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include "View/CustomView/SelectViewPair.h"
#include "View/DataDispaly/LeftData/MouseUpTextField.h"
#include <QIcon>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace CellLooks {

namespace {

// An event filter that replaces a widget's painting with an antialiased white rounded rectangle.
// Returning true on Paint keeps the widget's own paintEvent from running; child widgets still
// paint themselves.
class WhiteBoxPainter : public QObject {
public:
    WhiteBoxPainter(QObject* parent, double radius)
        : QObject(parent)
        , radius_(radius)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* box = static_cast<QWidget*>(watched);
            QPainter painter(box);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(box->rect()), radius_, radius_);
            painter.fillPath(path, Qt::white);
            return true;
        }
        // Every other event reaches the widget as usual.
        return false;
    }

private:
    double radius_;
};

}  // namespace

void setFilterButtonLook(RYTButton* button, const QColor& fill, const QColor& title)
{
    // The same fill is given to all four states, so the fill does not change on hover or press.
    button->setButtonStateColor(fill, fill, fill, fill);
    button->setTitleColors({title});
}

void setCaptionColor(QLabel* label, const QColor& color)
{
    // Inside a button a label draws in the button's text role.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
}

// Both buttons are checkable, and "All" starts checked. The SelectViewPair is parented to the
// "All" button and is not kept anywhere else; it lives as long as that button. Both captions share
// a 14-pixel font and one mouse delegate.
void setUpFilterButtons(RYTButton* all, RYTButton* selected, MouseUpTextField* allLabel,
                        MouseUpTextField* selectedLabel, MouseUpTextFieldDelegate* delegate)
{
    for (RYTButton* button : {all, selected}) {
        button->setCornerRadius(8.0);
        button->setBorderWidth(0.0);
        button->setCheckable(true);
    }
    all->setChecked(true);
    selected->setChecked(false);
    // One stop of Tab, the filter shown; the keys switch as a click does.
    new SelectViewPair(all, selected, all);
    QFont labelFont;
    labelFont.setPixelSize(14);
    allLabel->setFont(labelFont);
    allLabel->setText(localized("All"));
    allLabel->setMouseDelegate(delegate);
    selectedLabel->setFont(labelFont);
    selectedLabel->setText(localized("Selected"));
    selectedLabel->setMouseDelegate(delegate);
}

// Rows have a fixed height of rowHeight. A minimum section size of 1 lets small row heights take
// effect instead of being raised to the header's minimum. The viewport's base colour is set to
// white.
void setUpCategoryTable(QTableView* table, int rowHeight)
{
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setShowGrid(false);
    setUpResultList(table);
    QPalette palette = table->viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    table->viewport()->setPalette(palette);
}

void paintWhiteRoundedBox(QWidget* box, double radius)
{
    // The filter is parented to box, so it is destroyed with it.
    box->installEventFilter(new WhiteBoxPainter(box, radius));
}

void setUpCheckBox(RYTCheckBox* box)
{
    box->setState(RYTCheckBox::stateOff);
    box->setIconName(QStringLiteral("Selected"));
    box->setIsHover(false);
    box->setButtonType(RYTCheckBox::buttonTypeSwitch);
}

void setLabel(QLabel* label, int pixels, bool bold, const QString& colorName, double alpha)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    // The colour comes from assetColor with the given alpha.
    palette.setColor(QPalette::WindowText, assetColor(colorName, alpha));
    label->setPalette(palette);
}

void setUpOpenFileButton(RYTButton* button)
{
    const QIcon normal = RYTImage::named(QStringLiteral("right_openFile_normal"));
    // The normal image is passed both first and last.
    button->setButtonStateImage(normal, RYTImage::named(QStringLiteral("right_openFile_hover")),
                                RYTImage::named(QStringLiteral("right_openFile_click")), normal);
    button->setToolTip(localized("Open"));
}

void setUpErrorImage(QLabel* imageView)
{
    setIcon(imageView, RYTImage::named(QStringLiteral("right_removeError")));
}

// Looks the name up with the second argument false, falling back to red when the name is unknown.
// alpha scales the colour's own alpha; for example, 0.8 × 0.5 gives 0.4.
QColor lightColor(const QString& name, double alpha)
{
    QColor color = RYTDarkMode::colorNamed(name, false);
    if (!color.isValid()) {
        color = Qt::red;
    }
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// The file's own icon if it has one, otherwise a bundled image for its kind; other kinds get the
// "left_Others" image.
QIcon fileIcon(const FileInfo& file)
{
    QIcon icon = file.icon();
    if (!icon.isNull()) {
        return icon;
    }
    switch (file.fileType()) {
    case FileType::video: return RYTImage::named(QStringLiteral("left_Video"));
    case FileType::audio: return RYTImage::named(QStringLiteral("left_Audio"));
    case FileType::picture: return RYTImage::named(QStringLiteral("left_Photos"));
    case FileType::document: return RYTImage::named(QStringLiteral("left_Document"));
    case FileType::other: break;
    }
    return RYTImage::named(QStringLiteral("left_Others"));
}

std::pair<qsizetype, qsizetype> differingFolders(const FileInfo& file, const QList<FileInfoPtr>& copies)
{
    // The file itself (matched by pointer) and null entries come back as empty paths, which the
    // overload skips.
    return differingFolders(file.path(), copies.size(), [&copies, &file](qsizetype i) {
        const FileInfoPtr& copy = copies.at(i);
        return copy && copy.get() != &file ? copy->path() : QByteArray();
    });
}

// Returns the character range of the shown path that covers the folders where this path differs
// from its copies, or {-1, -1} when there is no other copy or nothing is left. The common leading
// and trailing bytes are measured against every copy, keeping the smallest of each. Example:
// "/a/x/f.txt" against "/a/y/f.txt" shares 3 leading bytes and 6 trailing ones, which gives the
// range 3 to 4, that is "x".
std::pair<qsizetype, qsizetype> differingFolders(const QByteArray& path, qsizetype count,
                                                 const std::function<QByteArray(qsizetype)>& copyAt)
{
    // On the bytes the system named the files with, without decoding every
    // copy for every row painted: a group may have thousands of copies.
    qsizetype shared = path.size();
    qsizetype sharedEnd = path.size();
    bool another = false;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray other = copyAt(i);
        // Empty paths and copies with the very same path cannot show a difference and are skipped.
        if (other.isEmpty() || other == path) {
            continue;
        }
        const qsizetype most = std::min(path.size(), other.size());
        qsizetype front = 0;
        // Each count is capped by the smallest found so far, so later copies can only narrow the
        // common parts.
        while (front < std::min(most, shared) && path[front] == other[front]) {
            ++front;
        }
        qsizetype end = 0;
        while (end < std::min(most, sharedEnd) && path[path.size() - 1 - end] == other[other.size() - 1 - end]) {
            ++end;
        }
        shared = std::min(shared, front);
        sharedEnd = std::min(sharedEnd, end);
        another = true;
    }
    if (!another) {
        return {-1, -1};
    }
    // Whole folders: from the start of the one where the copies part to the
    // end of the one where they meet again.
    const qsizetype from = shared > 0 ? path.lastIndexOf('/', shared - 1) + 1 : 0;
    qsizetype to = path.indexOf('/', std::max(from, path.size() - sharedEnd));
    if (to < 0) {
        to = path.size();
    }
    // Empty when the common front and tail leave no component between them.
    if (to <= from) {
        return {-1, -1};
    }
    // A separator is one byte and one character, also beside a name that is
    // not valid text, and never part of a code the shown path writes; each
    // name is coded on its own: the shown front is the front of the shown
    // path.
    return {shownName(path.left(from)).size(), shownName(path.left(to)).size()};
}

QString sizeText(uint64_t bytes)
{
    return transformedFileSize(bytes, true, true);
}

// Whole-row, single selection with no editing and pixel scrolling. Mouse tracking delivers mouse
// moves with no button held, for hover effects.
void setUpResultList(QAbstractItemView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
}

// No selection model means nothing is done. An invalid index clears the selection but leaves the
// current index alone. A valid one becomes current and selects its whole row, and the view scrolls
// to it only when asked.
void chooseRow(QAbstractItemView* view, const QModelIndex& index, bool bringIntoView)
{
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection) {
        return;
    }
    if (!index.isValid()) {
        selection->clearSelection();
        return;
    }
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (bringIntoView) {
        view->scrollTo(index);
    }
}

void setIcon(QLabel* imageView, const QIcon& icon)
{
    // The pixmap is made at the label's maximum size, capped at 256×256 because an unset maximum
    // is very large, and at the label's device pixel ratio. A null icon clears the label.
    const QSize side = imageView->maximumSize().boundedTo(QSize(256, 256));
    imageView->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(side, imageView->devicePixelRatioF()));
}

}  // namespace CellLooks
