/*
 * Presents a controller's window as a dialog over a parent window. OverlayView reparents the
 * content into a full-size child widget that paints a dimmed, rounded veil, centres the content,
 * and fades itself in and out through an opacity effect. beginSheet creates a veil and fades it
 * in; endSheet fades it out and later runs a closed callback. finishClose hands the content back,
 * returns the keyboard to the opener and deletes the veil. A modal veil becomes modal once its
 * fade-in ends: a single application-wide filter then blocks input and spontaneous closes outside
 * that veil and the veils created after it. stopModal lifts this block.
 */
#include "ModalOverlay.h"

#include "WindowController.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QWheelEvent>

namespace {

// Corner radius of the veil drawn in paintEvent.
constexpr double kCornerRadius = 10.0;

// Veils in creation order; each access drops entries whose QPointer became null, so callers see
// only live veils.
QList<QPointer<OverlayView>>& liveOverlays()
{
    static QList<QPointer<OverlayView>> list;
    list.removeAll(nullptr);
    return list;
}

// The veil currently running modally, or null; the QPointer clears itself when that veil is
// deleted.
QPointer<OverlayView>& modalOverlay()
{
    static QPointer<OverlayView> overlay;
    return overlay;
}

// While a veil runs modally, input may reach only that veil and the veils
// laid after it (a notice shown over a modal dialog).
bool inputAllowed(const QWidget* widget)
{
    OverlayView* modal = modalOverlay();
    if (!modal) {
        return true;
    }
    const auto& list = liveOverlays();
    // If the modal veil is missing from the list (index -1), the scan starts at 0 and every live
    // veil counts.
    const qsizetype from = list.indexOf(modal);
    for (qsizetype i = qMax<qsizetype>(0, from); i < list.size(); ++i) {
        const OverlayView* overlay = list.at(i);
        // A widget passes if it is one of these veils or lies inside one, such as its content.
        if (overlay && (overlay == widget || overlay->isAncestorOf(widget))) {
            return true;
        }
    }
    return false;
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Installed on the application only while a veil runs modally.
class ModalBlocker final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!modalOverlay()) {
            return false;
        }
        const QEvent::Type type = event->type();
        // Only spontaneous closes, which come from the window system, are judged; closes made by
        // code pass through.
        const bool closing = type == QEvent::Close && event->spontaneous();
        if (!isInputEvent(type) && !closing) {
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (inputAllowed(widget)) {
                return false;
            }
            if (closing) {
                // Ignoring the event keeps the window open; returning true also stops delivery.
                event->ignore();
            }
            return true;
        }
        // For receivers that are not widgets, only shortcut events are judged.
        if (type == QEvent::Shortcut) {
            // Shortcuts of actions and of widgets outside the dialog.
            if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
                // A shortcut passes when its parent widget is inside an allowed veil; a parent
                // that is not a widget gives null, which fails the test while a veil is modal.
                return !inputAllowed(qobject_cast<QWidget*>(shortcut->parent()));
            }
            // Shortcut events on any other object, such as an action, are blocked.
            return true;
        }
        // Window-level events are handed on to widgets, which decide.
        return false;
    }
};

ModalBlocker* blocker()
{
    // Created on first use and kept for the application's life; it is never deleted.
    static ModalBlocker* instance = nullptr;
    if (!instance) {
        instance = new ModalBlocker;
    }
    return instance;
}

void startModal(OverlayView* overlay)
{
    // Only one veil is modal at a time; a new call replaces the previous one.
    modalOverlay() = overlay;
    qApp->installEventFilter(blocker());
}

}  // namespace

OverlayView::OverlayView(QWidget* parentWindow, QWidget* content)
    : QWidget(parentWindow)
    , content_(content)
{
    // Remembers the control that had focus in the parent window, so finishClose can give the
    // keyboard back to it.
    if (QWidget* focus = QApplication::focusWidget(); focus && parentWindow->isAncestorOf(focus)) {
        opener_ = focus;
    }
    // No system background is drawn; paintEvent paints the translucent veil instead.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The content's size at this moment becomes the dialog's fixed width and its minimum height.
    dialogSize_ = content->size();
    content->setParent(this);
    // Turns the top-level window into a plain child of the veil.
    content->setWindowFlags(Qt::Widget);
    // The dialog keeps its width; a text that needs room makes it taller.
    content->setFixedWidth(dialogSize_.width());
    content->setMinimumHeight(dialogSize_.height());
    content->setMaximumHeight(QWIDGETSIZE_MAX);
    content->show();

    // Starts fully transparent; fadeIn animates the opacity up to 1.
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(0.0);
    setGraphicsEffect(effect_);

    // Covers the parent window; later parent resizes are followed through the event filter.
    setGeometry(parentWindow->rect());
    parentWindow->installEventFilter(this);
    content->installEventFilter(this);
    // Appended last, so a veil created later ranks above earlier ones in inputAllowed.
    liveOverlays().append(this);
    layoutContent();
}

OverlayView::~OverlayView()
{
    // A veil destroyed while modal must not leave the application filter blocking input.
    if (modalOverlay() == this) {
        ModalOverlay::stopModal();
    }
    // The dialog's window belongs to its controller; give it back.
    releaseContent();
    if (closed_) {
        // The parent window went away under the dialog: still answer, later.
        QMetaObject::invokeMethod(qApp, std::move(closed_), Qt::QueuedConnection);
    }
}

bool OverlayView::isRunningModal() const
{
    return modalOverlay() == this;
}

double OverlayView::alpha() const
{
    // The effect is removed once fade-in ends, so a missing effect means fully opaque.
    return effect_ ? effect_->opacity() : 1.0;
}

void OverlayView::layoutContent()
{
    if (!content_) {
        return;
    }
    const int width = dialogSize_.width();
    int height = dialogSize_.height();
    // Height is the larger of the original height and what the content needs at the fixed width.
    // For example, 300 against 340 gives 340; a 400-wide dialog on an 800×600 veil is then placed
    // at (200, 130).
    if (content_->hasHeightForWidth()) {
        height = qMax(height, content_->heightForWidth(width));
    } else {
        height = qMax(height, content_->minimumSizeHint().height());
    }
    content_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void OverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath veil;
    veil.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // 40% black over the whole veil, with corners rounded to kCornerRadius.
    painter.fillPath(veil, QColor::fromRgbF(0, 0, 0, 0.4f));
}

void OverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

bool OverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the parent window's size; resizeEvent then re-centres the content.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the event stops clicks on the veil from passing to the parent window beneath.
    event->accept();
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void OverlayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void OverlayView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool OverlayView::focusNextPrevChild(bool next)
{
    // Returning true claims the Tab press, so focus never moves to widgets under the veil.
    if (!content_) {
        return true;
    }
    QWidget* from = QApplication::focusWidget();
    if (!from || !content_->isAncestorOf(from)) {
        // The search starts at the focused control if it is inside the dialog, otherwise at the
        // dialog itself.
        from = content_;
    }
    // Round the dialog's chain; what lies under the veil is never reached.
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (content_->isAncestorOf(w) && w->isVisibleTo(content_) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True is returned even when no stop qualifies, so focus stays where it is.
    return true;
}

void OverlayView::animateTo(double alpha, std::function<void()> done)
{
    // QAbstractAnimation::stop does not emit finished, so the replaced fade's callback never runs.
    if (animation_) {
        animation_->stop();
        delete animation_.data();
    }
    // fadeIn removes the effect when it ends, so a later fade-out recreates it at full opacity.
    if (!effect_) {
        effect_ = new QGraphicsOpacityEffect(this);
        effect_->setOpacity(1.0);
        setGraphicsEffect(effect_);
    }
    auto* animation = new QPropertyAnimation(effect_, "opacity", this);
    animation->setDuration(fadeDuration());
    // Starting from the current opacity means reversing a fade partway through has no jump.
    animation->setStartValue(effect_->opacity());
    animation->setEndValue(alpha);
    connect(animation, &QPropertyAnimation::finished, this, [done = std::move(done)] { done(); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OverlayView::fadeIn(bool runModal)
{
    show();
    raise();
    if (content_) {
        // The dialog's own choice of control, else its first Tab stop.
        QWidget* chosen = content_->focusWidget();
        // The dialog's own focus widget is kept only if it lies inside the dialog and tabStopFrom
        // accepts it; otherwise the search starts from the content's next widget.
        if (!chosen || !content_->isAncestorOf(chosen) || !ModalOverlay::tabStopFrom(chosen, content_)) {
            chosen = ModalOverlay::tabStopFrom(content_->nextInFocusChain(), content_);
        }
        content_->setFocus(Qt::OtherFocusReason);
        if (chosen) {
            chosen->setFocus(Qt::TabFocusReason);
        }
    }
    phase_ = Phase::fadingIn;
    animateTo(1.0, [this, runModal] {
        // Does nothing if the phase has moved on in the meantime.
        if (phase_ != Phase::fadingIn) {
            return;
        }
        phase_ = Phase::shown;
        // Fully shown: draw without the effect, crisp and cheap.
        setGraphicsEffect(nullptr);
        effect_ = nullptr;
        // Input blocking starts only after the fade-in completes, and only while the content still
        // exists.
        if (runModal && content_) {
            startModal(this);
        }
    });
}

void OverlayView::fadeOut(std::function<void()> closed)
{
    // A second close request during closing has its callback chained after the first. Once the
    // veil is closed, a stored callback runs from the destructor instead.
    if (phase_ == Phase::fadingOut || phase_ == Phase::closed) {
        if (closed) {
            if (closed_) {
                closed_ = [first = std::move(closed_), second = std::move(closed)] {
                    first();
                    second();
                };
            } else {
                closed_ = std::move(closed);
            }
        }
        return;
    }
    // Blocking ends at once, so the window beneath responds during the fade.
    if (isRunningModal()) {
        ModalOverlay::stopModal();
    }
    phase_ = Phase::fadingOut;
    closed_ = std::move(closed);
    animateTo(0.0, [this] { finishClose(); });
}

void OverlayView::closeNow()
{
    if (phase_ == Phase::closed) {
        return;
    }
    // Cancels a running fade without its callback, then closes right away.
    if (animation_) {
        animation_->stop();
        delete animation_.data();
    }
    if (isRunningModal()) {
        ModalOverlay::stopModal();
    }
    finishClose();
}

void OverlayView::releaseContent()
{
    // The content is taken back only while it is still this veil's child; it is hidden and made
    // parentless again, so the controller's window outlives the veil.
    if (content_ && content_->parentWidget() == this) {
        content_->removeEventFilter(this);
        content_->hide();
        content_->setParent(nullptr);
    }
}

void OverlayView::finishClose()
{
    phase_ = Phase::closed;
    // Computed before hide(), because hiding moves focus away.
    const bool hadKeyboard = content_ && (content_->hasFocus() || content_->isAncestorOf(QApplication::focusWidget()));
    hide();
    releaseContent();
    // The keyboard goes back to the opener only if the dialog held focus or nothing has focus, so
    // focus moved elsewhere is left alone.
    if (opener_ && (hadKeyboard || !QApplication::focusWidget())) {
        ModalOverlay::giveKeyboardBack(opener_);
    }
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
    liveOverlays().removeAll(this);
    // The callback is moved out and cleared before it runs, so it runs once and the destructor has
    // nothing to queue; deleteLater keeps the veil valid during the callback.
    auto closed = std::move(closed_);
    closed_ = nullptr;
    deleteLater();
    if (closed) {
        closed();
    }
}

namespace ModalOverlay {

void beginSheet(QWidget* parentWindow, WindowController* controller, bool runModal)
{
    // Does nothing without a parent, a controller or the controller's window.
    if (!parentWindow || !controller || !controller->window()) {
        return;
    }
    QWidget* window = controller->window();
    // A window already on a veil is closed there at once, so one window never sits on two veils.
    if (auto* current = qobject_cast<OverlayView*>(window->parentWidget())) {
        // Shown already: take it off its old veil first.
        current->closeNow();
    }
    // The veil goes on the top-level window of parentWindow, so any widget inside that window can
    // be passed.
    auto* overlay = new OverlayView(parentWindow->window(), window);
    overlay->fadeIn(runModal);
}

void endSheet(QWidget* parentWindow, WindowController* controller, std::function<void()> closed)
{
    // parentWindow is not used; the veil is found from the controller's window.
    Q_UNUSED(parentWindow);
    OverlayView* overlay = overlayFor(controller);
    if (!overlay) {
        // With no open veil the callback runs at once, but only if the controller has a window.
        if (closed && controller && controller->window()) {
            closed();
        }
        return;
    }
    overlay->fadeOut(std::move(closed));
}

OverlayView* overlayFor(const WindowController* controller)
{
    if (!controller || !controller->window()) {
        return nullptr;
    }
    auto* overlay = qobject_cast<OverlayView*>(controller->window()->parentWidget());
    // A veil that has closed but is not yet deleted is not reported.
    return overlay && overlay->phase() != OverlayView::Phase::closed ? overlay : nullptr;
}

OverlayView* modalWindow()
{
    return modalOverlay();
}

void stopModal()
{
    modalOverlay() = nullptr;
    qApp->removeEventFilter(blocker());
}

namespace {
QPointer<QWidget>& registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}
}  // namespace

QWidget* applicationMainWindow()
{
    // Order of preference: the registered window if it is visible, then the active window if it is
    // a visible QMainWindow, then the first visible QMainWindow among the top-level widgets, else
    // nullptr.
    QWidget* registered = registeredMainWindow();
    if (registered && registered->isVisible()) {
        return registered;
    }
    QWidget* active = QApplication::activeWindow();
    if (qobject_cast<QMainWindow*>(active) && active->isVisible()) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void setApplicationMainWindow(QWidget* window)
{
    registeredMainWindow() = window;
}

QWidget* tabStopFrom(QWidget* from, QWidget* within)
{
    // Walks the focus chain starting with from itself and returns the first visible, enabled
    // Tab-focus widget inside within; it stops after one full lap.
    for (QWidget* w = from; w && within; w = w->nextInFocusChain()) {
        if (within->isAncestorOf(w) && w->isVisibleTo(within) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            return w;
        }
        if (w->nextInFocusChain() == from) {
            break;
        }
    }
    return nullptr;
}

void giveKeyboardBack(QWidget* control)
{
    if (!control) {
        return;
    }
    // Focus goes to the control if it is a Tab stop, otherwise to the next Tab stop in its window.
    if (QWidget* stop = tabStopFrom(control, control->window())) {
        stop->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace ModalOverlay
