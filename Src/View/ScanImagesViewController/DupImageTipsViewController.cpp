/*
 * Shows a small white rounded tip with an image's file name and shown name, placed above or below
 * an anchor rectangle inside a given window. The item is held in a shared pointer that is never
 * null. setDupImageItem swaps the item. showRelativeTo moves the view into the window, cuts the
 * text to fit, sizes and places the view, then shows it on top. The view ignores the mouse, takes
 * no focus and is not activated when shown, so pointer and keyboard stay with what lies beneath.
 */
#include "Foundation/Bundle.h"
#include "DupImageTipsViewController.h"

#include "ui_DupImageTipsViewController.h"

#include "Main/Utilities.h"

#include <QPainter>
#include <QPainterPath>

DupImageTipsViewController::DupImageTipsViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::DupImageTipsViewController>())
    , dupImageItem_(std::make_shared<ScanImagesItem>())
{
    ui_->setupUi(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette palette = ui_->tipsLabel->palette();
    palette.setColor(QPalette::WindowText, color256(54, 78, 101));
    ui_->tipsLabel->setPalette(palette);
    QFont font = ui_->tipsLabel->font();
    font.setPixelSize(12);
    ui_->tipsLabel->setFont(font);
    ui_->tipsLabel->setTextFormat(Qt::PlainText);
    // At construction the label shows the empty item's text; showRelativeTo sets the real text
    // each time it runs.
    ui_->tipsLabel->setText(tipText(*dupImageItem_));
    hide();
}

DupImageTipsViewController::~DupImageTipsViewController() = default;

QLabel* DupImageTipsViewController::tipsLabel() const
{
    return ui_->tipsLabel;
}

QString DupImageTipsViewController::tipText(const ScanImagesItem& item)
{
    // Fills the two placeholders with the file name, then the shown name, both taken from the
    // item's raw path.
    return fillPlaceholders(QStringLiteral("%@ / %@"), {shownFileName(item.rawPath()), shownName(item.rawPath())});
}

void DupImageTipsViewController::setDupImageItem(const ScanImagesItemPtr& item)
{
    // A null item is replaced by an empty one, so tipText can always dereference dupImageItem_.
    dupImageItem_ = item ? item : std::make_shared<ScanImagesItem>();
}

void DupImageTipsViewController::showRelativeTo(QWidget* window, const QRect& anchor)
{
    if (!window) {
        return;
    }
    if (parentWidget() != window) {
        setParent(window);
    }
    // The view may be at most the window's width less 24 (12 each side), but never under 120; the
    // text itself is cut 20 narrower than that, in the middle.
    const int maxWidth = std::max(120, window->width() - 24);
    const QFontMetrics metrics(ui_->tipsLabel->font());
    ui_->tipsLabel->setText(elidedShown(metrics, tipText(*dupImageItem_), Qt::ElideMiddle, maxWidth - 20));
    adjustSize();
    resize(std::min(width(), maxWidth), height());
    int x = anchor.center().x() - width() / 2;
    // Centred on the anchor, then kept 12 from either edge. When the view is too wide for that,
    // the upper bound falls back to 12 so the clamp's range stays valid. Example: window 300, view
    // 200, anchor centre 40 gives x = -60, clamped to 12.
    x = std::clamp(x, 12, std::max(12, window->width() - width() - 12));
    int y = anchor.top() - height() - 4;
    // The tip goes 4 above the anchor; if that would leave less than 4 at the top, it goes 4 below
    // the anchor instead.
    if (y < 4) {
        y = anchor.bottom() + 4;
    }
    move(x, y);
    show();
    raise();
}

void DupImageTipsViewController::close()
{
    hide();
}

bool DupImageTipsViewController::isShown() const
{
    return isVisible();
}

void DupImageTipsViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so the 1-pixel border falls on pixel centres and is not clipped at the
    // widget's edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(color256(220, 224, 236), 1));
    painter.drawPath(path);
}
