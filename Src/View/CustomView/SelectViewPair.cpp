/*
 * Makes two controls behave as one keyboard choice. The private constructor stores both controls,
 * a test for which one is chosen and a click action, and installs the object as an event filter on
 * both. The public constructors supply these for select views or for checkable buttons, connect
 * each control's change signal to follow, and call follow once to set the starting Tab stops.
 * follow hands the Tab stop to the chosen control, or makes both controls stops. eventFilter turns
 * arrow, Space and Return presses into clicks.
 */
#include "SelectViewPair.h"

#include "QVLibrary/RYSelectView.h"
#include "QVLibrary/RYTButton.h"

#include <QAbstractButton>
#include <QKeyEvent>

// stops_ is set after delegating, because the delegated constructor leaves the default of one
// stop; follow runs only after it is set.
SelectViewPair::SelectViewPair(RYSelectView* first, RYSelectView* second, QObject* parent, Stops stops)
    : SelectViewPair(
          first, second, [](const QWidget* view) { return static_cast<const RYSelectView*>(view)->selected(); },
          [](QWidget* view) { static_cast<RYSelectView*>(view)->click(); }, parent)
{
    stops_ = stops;
    for (RYSelectView* view : {first, second}) {
        connect(view, &RYSelectView::selectedChanged, this, [this] { follow(); });
    }
    follow();
}

// Buttons always form a single stop.
SelectViewPair::SelectViewPair(QAbstractButton* first, QAbstractButton* second, QObject* parent)
    : SelectViewPair(
          first, second, [](const QWidget* button) { return static_cast<const QAbstractButton*>(button)->isChecked(); },
          [](QWidget* button) { static_cast<QAbstractButton*>(button)->click(); }, parent)
{
    for (QAbstractButton* button : {first, second}) {
        connect(button, &QAbstractButton::toggled, this, [this] { follow(); });
    }
    follow();
}

// The controls are held through QPointer, so a destroyed control reads as null; chosen and follow
// check for that. The object's lifetime follows parent.
SelectViewPair::SelectViewPair(QWidget* first, QWidget* second, std::function<bool(const QWidget*)> isChosen,
                               std::function<void(QWidget*)> click, QObject* parent)
    : QObject(parent)
    , first_(first)
    , second_(second)
    , isChosen_(std::move(isChosen))
    , click_(std::move(click))
{
    first->installEventFilter(this);
    second->installEventFilter(this);
}

// Example: while a switch moves from first to second, both may be selected for an instant; this
// gives null, and the second signal settles it.
QWidget* SelectViewPair::chosen() const
{
    if (!first_ || !second_ || isChosen_(first_) == isChosen_(second_)) {
        return nullptr;
    }
    return isChosen_(first_) ? first_.data() : second_.data();
}

void SelectViewPair::follow()
{
    // Between the two changes of a switch both (or neither) are chosen: the
    // second change settles it.
    if (stops_ == Stops::each) {
        // With a stop each, both controls take Tab focus whatever is chosen, and the chosen-stop
        // hand-off below is skipped.
        for (QWidget* control : {first_.data(), second_.data()}) {
            if (control) {
                control->setFocusPolicy(Qt::TabFocus);
            }
        }
        return;
    }
    QWidget* now = chosen();
    if (!now) {
        return;
    }
    RYSelectView::makeTabStop(now, {first_.data(), second_.data()});
}

bool SelectViewPair::eventFilter(QObject* watched, QEvent* event)
{
    // Other events, and events of objects other than the two controls, pass through unchanged.
    if (event->type() != QEvent::KeyPress || (watched != first_ && watched != second_)) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* other = watched == first_ ? second_.data() : first_.data();
    // The arrows go the way they point, as along a tab bar; Space and
    // Return take the other one.
    bool move = RYTButton::isPressKey(key);
    // Arrows count only with no modifier other than the keypad one, so Shift+Left passes through.
    // An arrow that points away from the other control, such as Left on first, is consumed with no
    // target and does nothing.
    if (!(key->modifiers() & ~Qt::KeypadModifier)) {
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            move = true;
            other = watched == second_ ? first_.data() : nullptr;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            move = true;
            other = watched == first_ ? second_.data() : nullptr;
            break;
        default:
            break;
        }
    }
    // Keys that are neither press keys nor arrows are left for the control itself.
    if (!move) {
        return false;
    }
    // With a stop each, Space and Return click the focused control itself instead of the other
    // one.
    if (stops_ == Stops::each && RYTButton::isPressKey(key)) {
        other = static_cast<QWidget*>(watched);
    }
    // An auto-repeated key is consumed without clicking, so holding a key does not flip the choice
    // back and forth. With a stop each, focus moves only when the click actually made the other
    // control chosen.
    if (other && !key->isAutoRepeat()) {
        click_(other);
        if (stops_ == Stops::each && other != watched && isChosen_(other)) {
            other->setFocus(Qt::TabFocusReason);
        }
    }
    return true;
}
