/*
 * Helpers for the first-run navigation guide over the three scan buttons. A user-defaults flag
 * records that the guide is done. fillPages and dressPages set the guide's texts, colours, icons
 * and button replicas. updateView sizes each tip bubble to fit its wrapped text. stageFrame gives
 * the area to lay the guide out in, and takeKey maps keys to forward, back and finish callbacks.
 * pinToEdges keeps the guide filling its parent, and holdFocus pulls focus back to the guide while
 * it is shown.
 */
#include "DupImageNavigationGuide.h"

#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "ModalOverlay.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"
#include "QVLibrary/RYTView.h"
#include "View/CustomView/FunctionButton.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace DupImageNavigationGuide {

// isCompleted and setCompleted share this key, so both read and write the same flag.
QString flagKey()
{
    return QStringLiteral("showNavigations2.1.0.0");
}

bool isCompleted()
{
    return UserDefaults::standardUserDefaults().boolForKey(flagKey());
}

void setCompleted()
{
    UserDefaults::standardUserDefaults().setBool(true, flagKey());
}

void fillPages(const Pages& pages)
{
    // Null labels are skipped, so any Pages member may be left unset.
    const QList<std::pair<QLabel*, const char*>> titles = {
        {pages.duplicateBtnTitle, "Scan Duplicates"},
        {pages.dupImagesBtnTitle, "Scan Similar Images"},
        {pages.largeBtnTitle, "Scan Large Files"},
    };
    for (const auto& [label, text] : titles) {
        if (label) {
            label->setText(localized(text));
        }
    }
    // The titles lie on the light face of the buttons they stand for, in
    // either appearance.
    const QColor titleColor = QColor::fromRgbF(54 / 256.0f, 78 / 256.0f, 101 / 256.0f, 1.0f);
    for (const auto& [label, text] : titles) {
        if (label) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, titleColor);
            label->setPalette(palette);
        }
    }
    const QList<std::pair<QLabel*, const char*>> tips = {
        // Copies share their content; a name alone makes no duplicate.
        {pages.duplicateFileTipLabel,
         "Here you may scan for duplicate videos, photos, documents, and other items with the same content."},
        {pages.dupImagesTipLabel, "Here you may scan for similar-looking images."},
        // The program runs on this computer, not on a Mac.
        {pages.largeFileTipLable, "Click the button to scan larger files on your computer."},
    };
    for (const auto& [label, text] : tips) {
        if (label) {
            label->setText(localized(text));
        }
    }
    // Only the large-file bubble keeps its bottom edge while it resizes; the other two keep their
    // top edge.
    updateView(pages.dupTextView, pages.duplicateFileTipLabel, false);
    updateView(pages.dupImageTextView, pages.dupImagesTipLabel, false);
    updateView(pages.largeTextView, pages.largeFileTipLable, true);
}

// The text is measured word-wrapped at the label's current width. The result is capped at
// maximumTipHeight, and a null label gives 0.
int tipTextHeight(const QLabel* textField)
{
    if (!textField) {
        return 0;
    }
    const QFontMetrics metrics(textField->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, textField->width(), maximumTipHeight),
                                              Qt::TextWordWrap | Qt::AlignLeft, textField->text());
    return std::min(needed.height(), maximumTipHeight);
}

void updateView(RYTView* view, QLabel* textField, bool keepsBottomEdge)
{
    if (!view) {
        return;
    }
    if (textField) {
        textField->setTextInteractionFlags(Qt::NoTextInteraction);
        textField->setAutoFillBackground(false);
        QPalette palette = textField->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        textField->setPalette(palette);
        QFont font = textField->font();
        font.setPixelSize(14);
        textField->setFont(font);
        textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        textField->setWordWrap(true);
    }
    const QRect before = view->geometry();
    // The bubble is the text height plus bubblePadding, and the label is centred in it. With a
    // height of 40 and a padding of 20, the bubble is 60 tall and the label's y is 30 − 20 = 10.
    const int h = tipTextHeight(textField);
    const int bubbleHeight = h + bubblePadding;
    if (textField) {
        const QRect label = textField->geometry();
        textField->setGeometry(label.x(), bubbleHeight / 2 - h / 2, label.width(), h);
    }
    // QRect::bottom is y + height − 1, hence the + 1. A bubble at y 100, height 50 has bottom 149;
    // at a new height of 60 its top becomes 90, so the bottom stays put.
    const int top = keepsBottomEdge ? before.bottom() + 1 - bubbleHeight : before.y();
    view->setGeometry(before.x(), top, before.width(), bubbleHeight);
}

// A null space gives an empty rect. If the window has a visible child named
// "FolderSetViewController", its rect is used, mapped into space's coordinates. Otherwise a
// stageWidth × stageHeight rect centred in space is used.
QRect stageFrame(QWidget* space)
{
    if (!space) {
        return {};
    }
    QWidget* window = space->window();
    const QWidget* home = window ? window->findChild<QWidget*>(QStringLiteral("FolderSetViewController")) : nullptr;
    if (home && home->isVisible()) {
        return QRect(space->mapFrom(window, home->mapTo(window, QPoint(0, 0))), home->size());
    }
    return QRect((space->width() - stageWidth) / 2, (space->height() - stageHeight) / 2, stageWidth, stageHeight);
}

void dressPages(QWidget* guide)
{
    // Children are looked up by key + "Replica" and key + "Arrow"; any that are missing are
    // skipped.
    const QList<std::pair<QString, FunctionButton::FunctionType>> kinds = {
        {QStringLiteral("dup"), FunctionButton::FunctionType::scanDuplicateFile},
        {QStringLiteral("images"), FunctionButton::FunctionType::scanImages},
        {QStringLiteral("large"), FunctionButton::FunctionType::scanlargeFile},
    };
    for (const auto& [key, type] : kinds) {
        if (auto* replica = guide->findChild<FunctionButton*>(key + QStringLiteral("Replica"))) {
            // A picture of the button: the page takes the click.
            replica->setFunctionType(type);
            replica->setAttribute(Qt::WA_TransparentForMouseEvents);
            replica->setFocusPolicy(Qt::NoFocus);
        }
        if (auto* arrow = guide->findChild<QLabel*>(key + QStringLiteral("Arrow"))) {
            arrow->setPixmap(RYTImage::named(QStringLiteral("navigationArrow")).pixmap(arrow->size(), guide->devicePixelRatioF()));
        }
    }
    const QList<std::pair<QString, QString>> icons = {
        {QStringLiteral("dupIcon"), QStringLiteral("DuplicateFiles")},
        {QStringLiteral("imagesIcon"), QStringLiteral("SimilarImages")},
        {QStringLiteral("dupImagesBtnImages"), QStringLiteral("SimilarImages")},
        {QStringLiteral("largeIcon"), QStringLiteral("LargeFiles")},
    };
    for (const auto& [name, image] : icons) {
        if (auto* icon = guide->findChild<QLabel*>(name)) {
            icon->setPixmap(RYTImage::named(image).pixmap(QSize(26, 26), guide->devicePixelRatioF()));
            icon->setStyleSheet(QStringLiteral("background: white; border-radius: 8px;"));
        }
    }
    // findChildren searches at every depth, so every RYTView inside the guide is styled as a
    // bubble.
    for (RYTView* bubble : guide->findChildren<RYTView*>()) {
        bubble->setBackgroundColor(RYTDarkMode::colorNamed(QStringLiteral("NavigationBubbleColor")));
        bubble->setCornerRadius(QSizeF(10, 10));
    }
}

namespace {

enum class KeyStep { none, forward, back, finish };

// Control, Alt or Meta give none, so shortcuts pass through. Shift turns Tab into back but cancels
// the arrows, Return, Enter and Space.
KeyStep keyStep(const QKeyEvent* event)
{
    if (!event || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return KeyStep::none;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        return KeyStep::finish;
    case Qt::Key_Backtab:
        return KeyStep::back;
    case Qt::Key_Tab:
        return shift ? KeyStep::back : KeyStep::forward;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return shift ? KeyStep::none : KeyStep::back;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return shift ? KeyStep::none : KeyStep::forward;
    default:
        return KeyStep::none;
    }
}

}  // namespace

// Any mapped key is accepted and returns true. Key releases and auto-repeats are swallowed without
// acting, so a held key moves only one step; an empty callback also swallows the key.
bool takeKey(QKeyEvent* event, const KeySteps& steps)
{
    const KeyStep step = keyStep(event);
    if (step == KeyStep::none) {
        return false;
    }
    event->accept();
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return true;
    }
    const std::function<void()>& act = step == KeyStep::forward ? steps.forward
                                       : step == KeyStep::back  ? steps.back
                                                                : steps.finish;
    if (act) {
        act();
    }
    return true;
}

namespace {
// The pin is a child of the view, so it is deleted with the view. parent_ is a QPointer, so it
// reads null after the parent is destroyed.
class EdgePin final : public QObject {
public:
    EdgePin(QWidget* view, QWidget* parent) : QObject(view), view_(view), parent_(parent)
    {
        parent->installEventFilter(this);
        view->setGeometry(parent->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The check on the view's parent stops the resizing once the view has moved to another
        // parent.
        if (watched == parent_ && event->type() == QEvent::Resize && view_->parentWidget() == parent_) {
            view_->setGeometry(parent_->rect());
        }
        // Returns false so the parent still handles its own resize.
        return false;
    }

private:
    QWidget* view_;
    QPointer<QWidget> parent_;
};
}  // namespace

// A view with no parent is left alone. Otherwise the pin lasts as long as the view does.
void pinToEdges(QWidget* view)
{
    if (view && view->parentWidget()) {
        new EdgePin(view, view->parentWidget());
    }
}

void holdFocus(QWidget* guide)
{
    if (!guide) {
        return;
    }
    guide->setFocusPolicy(Qt::StrongFocus);
    // The guide is the connection's context, so the connection ends when the guide is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, guide, [guide](QWidget*, QWidget* now) {
        // Nothing is done when focus leaves the application, the guide is hidden, or focus is
        // already inside the guide.
        if (!now || !guide->isVisible() || now == guide || guide->isAncestorOf(now)) {
            return;
        }
        // Focus moving into another window is left alone.
        if (now->window() != guide->window()) {
            return;
        }
        // A dialog laid over the window later (a notice) keeps its own focus.
        for (QWidget* up = now; up; up = up->parentWidget()) {
            if (qobject_cast<OverlayView*>(up) && !up->isAncestorOf(guide)) {
                return;
            }
        }
        // Focus that lands anywhere else in the guide's window is pulled back to the guide.
        guide->setFocus(Qt::OtherFocusReason);
    });
    // A guide that is already visible takes focus at once rather than waiting for a focus change.
    if (guide->isVisible()) {
        guide->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace DupImageNavigationGuide
