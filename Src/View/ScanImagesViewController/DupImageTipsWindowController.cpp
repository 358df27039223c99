/*
 * Builds, on demand, a separate white window holding the same file-name and shown-name line for an
 * image. loadWindow creates the window from its form once, sets itself as that window's event
 * filter and styles it in windowDidLoad. Closing that window calls windowWillClose, which stops
 * the modal overlay. tipLabel is null until loadWindow has run.
 */
#include "Foundation/Bundle.h"
#include "DupImageTipsWindowController.h"

#include "ui_DupImageTipsWindowController.h"

#include "Main/Utilities.h"
#include "Window/ModalOverlay.h"

#include <QEvent>

DupImageTipsWindowController::DupImageTipsWindowController(QObject* parent)
    : WindowController(parent)
    , imageItem_(std::make_shared<ScanImagesItem>())
{
}

DupImageTipsWindowController::~DupImageTipsWindowController() = default;

void DupImageTipsWindowController::setImageItem(const ScanImagesItemPtr& item)
{
    // A null item becomes an empty one. The label text is set only in windowDidLoad, so changing
    // the item after the window is loaded does not change what it shows.
    imageItem_ = item ? item : std::make_shared<ScanImagesItem>();
}

QLabel* DupImageTipsWindowController::tipLabel() const
{
    return ui_ ? ui_->tipLabel : nullptr;
}

void DupImageTipsWindowController::loadWindow()
{
    // The form is built only once; later calls return here, keeping the window and label already
    // made.
    if (ui_) {
        return;
    }
    ui_ = std::make_unique<Ui::DupImageTipsWindowController>();
    auto* window = new QWidget;
    ui_->setupUi(window);
    setWindow(window);
    window->installEventFilter(this);
    windowDidLoad();
}

void DupImageTipsWindowController::windowDidLoad()
{
    QWidget* content = window();
    if (!content) {
        return;
    }
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, color256(54, 78, 101));
    content->setPalette(palette);
    ui_->tipLabel->setTextFormat(Qt::PlainText);
    // Here the two placeholders are joined by a backslash (escaped in the literal), not by the
    // slash the tip view uses.
    ui_->tipLabel->setText(fillPlaceholders(QStringLiteral("%@ \\ %@"),
                                            {shownFileName(imageItem_->rawPath()), shownName(imageItem_->rawPath())}));
}

void DupImageTipsWindowController::windowWillClose()
{
    ModalOverlay::stopModal();
}

bool DupImageTipsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only a Close event on this controller's own window stops the modal. The event is still
    // passed on to the base filter, so the close itself goes ahead.
    if (watched == window() && event->type() == QEvent::Close) {
        windowWillClose();
    }
    return WindowController::eventFilter(watched, event);
}
