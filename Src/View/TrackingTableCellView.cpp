/*
 * Draws and drives one row of a folder list. FolderPathTextField paints its label text as a bold
 * folder name over the whole path in smaller, faded type. TrackingTableCellView paints a rounded
 * card behind the row and owns a delete button that starts hidden. The button is shown on hover
 * (enterEvent then mouseEntered) or while the row is keyboard-chosen, and is hidden on leave
 * unless the cursor is still over the row or the row is still chosen. A click on the button, or
 * Delete/Backspace while it is visible, hands the button's "tag" property to the delegate's
 * deleteFile.
 */
#include "TrackingTableCellView.h"

#include "ui_TrackingTableCellView.h"

#include "Main/Utilities.h"

#include "QVLibrary/RYTAppearanceFollower.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"

#include <QCursor>
#include <QKeyEvent>
#include <QEnterEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>

FolderPathTextField::FolderPathTextField(QWidget* parent) : QLabel(parent) {}

void FolderPathTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = contentsRect();
    const QString text = this->text();
    QString path = text;
    // Trailing slashes are trimmed first, so "/a/b/" gives the heading "b". The loop stops at one
    // character, so "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // A path reads best as its folder's name over the whole path; the path
    // is shortened in the middle so both ends stay readable.
    const bool isPath = path.contains(QLatin1Char('/')) && path != QLatin1String("/");
    // With "/a/b" the heading is "b". A text with no slash, or the root alone, is drawn as one
    // line of its own unchanged text.
    const QString heading = isPath ? path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) : text;

    QFont headingFont = font();
    headingFont.setPixelSize(14);
    headingFont.setWeight(QFont::DemiBold);
    QFont detailFont = font();
    detailFont.setPixelSize(12);
    const QFontMetricsF headingMetrics(headingFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double gap = 4;
    // The height of the whole block is used to centre both lines vertically in the contents rect.
    // The gap and the detail height count only when a second line is drawn.
    const double height = headingMetrics.height() + (isPath ? gap + detailMetrics.height() : 0);
    double y = box.top() + (box.height() - height) / 2;

    QColor color = palette().color(QPalette::WindowText);
    painter.setPen(color);
    painter.setFont(headingFont);
    // The heading is cut at its end when it is too wide. The path below is cut in the middle.
    painter.drawText(QRectF(box.left(), y, box.width(), headingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     elidedShown(headingMetrics, heading, Qt::ElideRight, box.width()));
    if (isPath) {
        y += headingMetrics.height() + gap;
        // The detail line reuses the heading colour at 55% opacity.
        color.setAlphaF(0.55f);
        painter.setPen(color);
        painter.setFont(detailFont);
        // The detail line shows the text as given, with its trailing slashes kept.
        painter.drawText(QRectF(box.left(), y, box.width(), detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         elidedShown(detailMetrics, text, Qt::ElideMiddle, box.width()));
    }
}

// Hover events are turned on so that enterEvent and leaveEvent fire for the row.
TrackingTableCellView::TrackingTableCellView(QWidget* parent)
    : RYTableCellView(parent), ui_(std::make_unique<Ui::TrackingTableCellView>())
{
    ui_->setupUi(this);
    setAttribute(Qt::WA_Hover);
    const QIcon icon = RYTImage::named(QStringLiteral("folderRowIcon"));
    if (!icon.isNull()) {
        // The icon is rendered at the icon view's maximum size and the widget's device pixel
        // ratio, so it stays sharp on high-density screens.
        ui_->iconView->setPixmap(icon.pixmap(ui_->iconView->maximumSize(), devicePixelRatioF()));
    }
    // The text keeps its width when the button hides.
    QSizePolicy policy = ui_->deleteButton->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui_->deleteButton->setSizePolicy(policy);
    RYTAppearanceFollower::followTextColor(ui_->textField, QStringLiteral("TitleLabelColor"));
    connect(ui_->deleteButton, &RYTButton::clicked, this, &TrackingTableCellView::deleteFileBtnAction);
    ui_->deleteButton->hide();
}

TrackingTableCellView::~TrackingTableCellView() = default;

RYTButton* TrackingTableCellView::deleteButton() const
{
    return ui_->deleteButton;
}

QLabel* TrackingTableCellView::textField() const
{
    return ui_->textField;
}

// Only the button is hidden here; keyboardChosen_ keeps its value.
void TrackingTableCellView::prepareForReuse()
{
    ui_->deleteButton->hide();
}

void TrackingTableCellView::mouseEntered()
{
    showDeleteButton();
}

// Each call clears the title and sets the "deletePath" image in the first state slot, with empty
// icons in the other three. It also rounds the button into a pill from its current height, so a
// height of 24 gives a radius of 12.
void TrackingTableCellView::showDeleteButton()
{
    RYTButton* button = ui_->deleteButton;
    button->show();
    button->setTitle(QString());
    button->setCornerRadius(button->height() / 2.0);
    const QIcon image = RYTImage::named(QStringLiteral("deletePath"));
    button->setButtonStateImage(image, QIcon(), QIcon(), QIcon());
}

// windowPoint is in window coordinates. The row's geometry is moved into the central widget's
// coordinates, and the point is mapped into the row and shifted 16 px right. If the window is the
// row itself, frame stays empty and only keyboardChosen_ keeps the button shown.
void TrackingTableCellView::mouseExited(const QPoint& windowPoint)
{
    QWidget* window = this->window();
    QRect frame;
    if (window && window != this) {
        auto* mainWindow = qobject_cast<QMainWindow*>(window);
        QWidget* content = mainWindow ? mainWindow->centralWidget() : window;
        if (content) {
            frame = QRect(content->mapFrom(window, geometry().topLeft()), geometry().size());
        }
    }
    const QPoint point = (window ? mapFrom(window, windowPoint) : windowPoint) + QPoint(16, 0);
    ui_->deleteButton->setVisible(frame.contains(point) || keyboardChosen_);
}

// An unchanged value returns at once. When the row is unchosen, the button stays visible if the
// mouse is still over the row.
void TrackingTableCellView::setKeyboardChosen(bool chosen)
{
    if (chosen == keyboardChosen_) {
        return;
    }
    keyboardChosen_ = chosen;
    if (chosen) {
        showDeleteButton();
    } else if (!underMouse()) {
        ui_->deleteButton->hide();
    }
    // Repaints so the focus mark drawn in paintEvent appears or goes.
    update();
}

// Returns true when the row consumes the key. Any modifier other than the keypad flag returns
// false, so shortcuts pass on.
bool TrackingTableCellView::rowKey(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Delete and Backspace are consumed even when the button is hidden. Auto-repeats are
        // ignored, so holding the key clicks only once.
        if (!event->isAutoRepeat() && ui_->deleteButton->isVisible()) {
            ui_->deleteButton->click();
        }
        return true;
    case Qt::Key_Space:
        // Space ticks and presses everywhere else: on a row it would take a
        // folder off by mistake, so it does nothing here.
        return true;
    default:
        return false;
    }
}

void TrackingTableCellView::deleteFileBtnAction()
{
    // A call from a sender that is not a RYTButton, or with no delegate set, does nothing. A
    // missing "tag" property reads as 0.
    auto* button = qobject_cast<RYTButton*>(sender());
    if (button && delegate_) {
        delegate_->deleteFile(button->property("tag").toInt());
    }
}

void TrackingTableCellView::enterEvent(QEnterEvent* event)
{
    RYTableCellView::enterEvent(event);
    mouseEntered();
}

void TrackingTableCellView::leaveEvent(QEvent* event)
{
    RYTableCellView::leaveEvent(event);
    QWidget* window = this->window();
    // The cursor position is taken at leave time in window coordinates. With no window, the global
    // position is used.
    mouseExited(window ? window->mapFromGlobal(QCursor::pos()) : QCursor::pos());
}

void TrackingTableCellView::paintEvent(QPaintEvent*)
{
    // A card per row, with room between rows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4.5 and 5.5 insets put the 1 px antialiased border on pixel centres and leave space
    // between stacked rows.
    const QRectF card = QRectF(rect()).adjusted(4.5, 5.5, -4.5, -5.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    painter.fillPath(path, RYTDarkMode::colorNamed(QStringLiteral("FolderCellBackgroundColor")));
    painter.setPen(QPen(RYTDarkMode::colorNamed(QStringLiteral("FolderCellBorderColor")), 1));
    painter.drawPath(path);
    if (keyboardChosen_) {
        // The mark sits 2.5 px outside the card with a radius of 14, against the card's 12, so it
        // follows the card's curve.
        RYTButton::paintFocusMark(painter, card.adjusted(-2.5, -2.5, 2.5, 2.5), 14);
    }
}
