/*
 * Styling helpers for the scan screen. A per-widget keeper object pins chosen palette colours and
 * puts them back each time the palette changes. Other helpers fetch named surface colours, set
 * label colours, and set view opacity through a graphics effect. The clock helpers turn the
 * seconds counted on a 100 ms timer into mm:ss text and a fake progress step, used while no file
 * path is shown. Two setup functions style the scanning panel and the notice box.
 */
#include "ScanScreenLook.h"

#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include "KPLExtensionView.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"
#include "View/CustomView/KPLBox.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/CustomView/TruncatingLabel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <map>
#include <utility>

namespace ScanScreenLook {

namespace {

// The colours a widget keeps, put back whenever its palette changes.
class PaletteKeeper : public QObject {
public:
    // The keeper is a child of the widget, so it is destroyed with it and filters only that
    // widget's events.
    explicit PaletteKeeper(QWidget* widget)
        : QObject(widget)
    {
        setObjectName(QStringLiteral("PaletteKeeper"));
        widget->installEventFilter(this);
    }

    static PaletteKeeper* of(QWidget* widget)
    {
        // Found by object name among direct children, so repeated calls reuse one keeper per
        // widget.
        auto* keeper = widget->findChild<PaletteKeeper*>(QStringLiteral("PaletteKeeper"), Qt::FindDirectChildrenOnly);
        return keeper ? keeper : new PaletteKeeper(widget);
    }

    void keep(QPalette::ColorGroup group, QPalette::ColorRole role, const QColor& color)
    {
        // Keeping the same group and role again replaces the colour.
        kept_[{group, role}] = color;
    }

    void apply(QWidget* widget)
    {
        QPalette palette = widget->palette();
        bool changed = false;
        for (const auto& [place, color] : kept_) {
            // A colour is also written back when it matches but its brush is not set. The
            // resulting PaletteChange calls apply again, but that pass finds nothing to change and
            // stops.
            if (palette.color(place.first, place.second) != color || !palette.isBrushSet(place.first, place.second)) {
                palette.setColor(place.first, place.second, color);
                changed = true;
            }
        }
        if (changed) {
            widget->setPalette(palette);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            apply(static_cast<QWidget*>(watched));
        }
        // Never consumes the event, so the widget still handles its own palette change.
        return false;
    }

private:
    std::map<std::pair<QPalette::ColorGroup, QPalette::ColorRole>, QColor> kept_;
};

}  // namespace

void keepColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    if (!widget) {
        return;
    }
    PaletteKeeper* keeper = PaletteKeeper::of(widget);
    // Pinned in all three groups, so the colour holds whether the widget is active, inactive or
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        keeper->keep(group, role, color);
    }
    keeper->apply(widget);
}

void keepPalette(QWidget* widget, const QPalette& palette)
{
    if (!widget) {
        return;
    }
    PaletteKeeper* keeper = PaletteKeeper::of(widget);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Every colour role of the given palette is pinned, not just the ones that differ.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            keeper->keep(group, QPalette::ColorRole(role), palette.color(group, QPalette::ColorRole(role)));
        }
    }
    keeper->apply(widget);
}

QColor surfaceColor(const QString& name, double alpha)
{
    // An empty or unknown name falls back to red, and the alpha is still applied.
    QColor color = name.isEmpty() ? QColor() : RYTDarkMode::colorNamed(name, false);
    if (!color.isValid()) {
        color = QColor(Qt::red);
    }
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

void setTextColor(QLabel* label, const QColor& color)
{
    if (!label) {
        return;
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QColor textColor(const QLabel* label)
{
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

void setViewAlpha(QWidget* view, double alpha)
{
    if (!view) {
        return;
    }
    // Stored even at full opacity, so viewAlpha reads back the last value set.
    view->setProperty("viewAlpha", alpha);
    if (alpha >= 1.0) {
        // An opacity effect renders the view through a picture; drop it when
        // it changes nothing.
        if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) {
            view->setGraphicsEffect(nullptr);
        }
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        // The effect is a child of the view and is replaced only when it is cleared at alpha 1.
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

double viewAlpha(const QWidget* view)
{
    // A null view reads as 0, and a view never set reads as 1.
    if (!view) {
        return 0.0;
    }
    const QVariant alpha = view->property("viewAlpha");
    return alpha.isValid() ? alpha.toDouble() : 1.0;
}

void keepScrollBarsLight(QWidget* root)
{
    // The style's standard palette is copied into a new palette, and every scroll bar below the
    // root pins it, so later palette changes do not recolour the bars.
    const QPalette standard = QApplication::style()->standardPalette();
    QPalette light;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            light.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role),
                           standard.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
        }
    }
    QList<QAbstractScrollArea*> areas = root->findChildren<QAbstractScrollArea*>();
    // The root is included when it is a scroll area itself.
    if (auto* own = qobject_cast<QAbstractScrollArea*>(root)) {
        areas.prepend(own);
    }
    for (QAbstractScrollArea* area : areas) {
        keepPalette(area->verticalScrollBar(), light);
        keepPalette(area->horizontalScrollBar(), light);
    }
}

QString clockText(qint64 seconds)
{
    // Negative seconds show as 00:00. Example: 125 gives "02:05". Minutes are not capped, so 6000
    // gives "100:00".
    if (seconds < 0) {
        seconds = 0;
    }
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 truncatedSeconds(double seconds)
{
    // 0.1 added 300 times is a hair below 30: allow for that drift.
    const double whole = std::floor(seconds + 1e-6);
    // Example: 29.9999999 floors to 30. Negative input gives 0.
    return whole <= 0 ? 0 : static_cast<qint64>(whole);
}

qint64 roundedUpSeconds(double seconds)
{
    // Example: 30.0000001 gives 30, and 30.1 gives 31.
    const double whole = std::ceil(seconds - 1e-6);
    return whole <= 0 ? 0 : static_cast<qint64>(whole);
}

double virtualScanStep(double elapsedSeconds)
{
    // The step gets smaller as time passes: 0.0001 per tick for the first 100 s, then smaller
    // steps up to 1100 s.
    if (elapsedSeconds <= 100.0) {
        return 0.0001;
    }
    if (elapsedSeconds <= 300.0) {
        return 0.000025;
    }
    if (elapsedSeconds <= 600.0) {
        return 0.00001;
    }
    if (elapsedSeconds <= 1100.0) {
        return 0.000004;
    }
    // After 1100 s the fake progress stops growing.
    return 0.0;
}

QTimer* scanningTimer(QPointer<QTimer>& timer, QObject* owner, const std::function<void()>& tick)
{
    // The timer is made once and runs every 100 ms. If it is deleted, the QPointer clears and the
    // next call makes a new one. It is not started here.
    if (!timer) {
        timer = new QTimer(owner);
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, owner, tick);
    }
    return timer;
}

double tickScanningClock(double& seconds, QLabel* timeLabel, bool pathShown)
{
    // Each tick adds 0.1 s, which matches the timer's 100 ms interval.
    seconds += 0.1;
    timeLabel->setText(clockText(truncatedSeconds(seconds)));
    // Until the engine names a file, the walk gives no measure of its own.
    return pathShown ? 0.0 : virtualScanStep(seconds);
}

void setUpScanningPanel(QLabel* title, int titlePixelSize, CircularProgressView* ring, TruncatingLabel* path,
                        QLabel* elapsedCaption, QLabel* clock)
{
    QFont titleFont = title->font();
    titleFont.setPixelSize(titlePixelSize);
    titleFont.setBold(true);
    title->setFont(titleFont);
    ring->setOnLightSurface(true);
    setTextColor(title, surfaceColor(QStringLiteral("TitleLabelColor")));
    title->setText(localized("Scanning"));

    // The path starts empty and is cut in the middle, so both ends of a long path stay visible.
    path->setText(QString());
    path->setElideMode(Qt::ElideMiddle);
    path->setTextColor(surfaceColor(QStringLiteral("TitleLabelColor"), 0.5));

    QFont caption = elapsedCaption->font();
    caption.setPixelSize(13);
    elapsedCaption->setFont(caption);
    setTextColor(elapsedCaption, surfaceColor(QStringLiteral("TitleLabelColor"), 0.4));
    elapsedCaption->setText(localized("Elapsed time") + QStringLiteral(": "));
    clock->setFont(shuziFont(14));
    setTextColor(clock, surfaceColor(QStringLiteral("TitleLabelColor")));
}

void setUpLeftOutNotice(KPLBox* box, QWidget* content, QLabel* icon, QLabel* text)
{
    box->setContentView(content);
    // The box's colour and border are fixed, not taken from the theme.
    box->setFillColor(Qt::white);
    box->setBorderWidth(1.0);
    box->setBorderColor(color256(240, 140, 26, 0.5));
    box->setCornerRadius(6.0);
    // The pixmap is drawn at the label's device pixel ratio, so it stays sharp on high-density
    // screens.
    icon->setPixmap(RYTImage::named(QStringLiteral("exclamation")).pixmap(QSize(16, 16), icon->devicePixelRatioF()));
    QFont font = text->font();
    font.setPixelSize(12);
    text->setFont(font);
    // keepColor pins the text colour, so later palette changes do not reset it.
    keepColor(text, QPalette::WindowText, surfaceColor(QStringLiteral("TitleLabelColor"), 0.8));
    // A long path is cut, never a reason to widen the window.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

}  // namespace ScanScreenLook
