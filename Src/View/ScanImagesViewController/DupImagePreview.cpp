/*
 * Shows a large preview of one scanned image, centred over the owner's top-level window.
 * previewImage raises generation_ and copies it into the shared atomic wanted_. A global queue
 * then decodes the file at the content area's pixel size and shapes the result. The result goes
 * back to the main queue through self_, a shared QPointer that is null once this object is gone.
 * show() drops any result whose generation is no longer current. Otherwise it chooses one of three
 * panels: the image itself, a "can't be previewed" panel, or a card for a picture too large to
 * decode. closePreviewWindow raises the generation, which cancels the pending result.
 */
#include "DupImagePreview.h"

#include "DupImagePreviewView.h"
#include "ScanImagesCellPainting.h"
#include "Foundation/Dispatch.h"
#include "QuickLook/QLPreviewView.h"
#include "QuickLook/QLThumbnail.h"

#include <QFile>
#include <QWidget>

#include <cmath>
#include <mutex>

namespace {
// Guards gDecoder, which workers read while the main thread may replace it.
std::mutex gDecoderMutex;
// When this is empty, workers use QuickLook::loadThumbnail.
DupImagePreview::Decoder gDecoder;
}  // namespace

// self_ is shared with worker lambdas so they can tell whether this object still exists.
DupImagePreview::DupImagePreview(QWidget* owner)
    : QObject(owner)
    , owner_(owner)
    , self_(std::make_shared<QPointer<DupImagePreview>>(this))
{
}

DupImagePreview::~DupImagePreview()
{
    *self_ = nullptr;
    // Generations start at 1, so 0 never matches a running decode, and its callback turns true.
    wanted_->store(0);
    // The views are parented to the window content, not to this object, so they are deleted here.
    delete previewView_.data();
    delete unPreviewView_.data();
    delete cardView_.data();
}

DupImagePreviewView* DupImagePreview::previewView() const
{
    return previewView_;
}

DupImageUnPreviewView* DupImagePreview::unPreviewView() const
{
    return unPreviewView_;
}

DupImageCardView* DupImagePreview::cardView() const
{
    return cardView_;
}

void DupImagePreview::setDecoderForTesting(Decoder decoder)
{
    std::lock_guard<std::mutex> lock(gDecoderMutex);
    gDecoder = std::move(decoder);
}

QWidget* DupImagePreview::contentViewOf(QWidget* owner)
{
    // A null owner has no window to show over.
    if (!owner) {
        return nullptr;
    }
    QWidget* window = owner->window();
    // When owner is its own window, there is no separate content to lie over, so no preview shows.
    return window == owner ? nullptr : window;
}

QSizeF DupImagePreview::previewSize(const QSizeF& image, const QSizeF& content)
{
    return ScanImagesCellPainting::fitSize(image, content);
}

void DupImagePreview::removeOthers(QWidget* content)
{
    // Views of these types left in the same window by another DupImagePreview are taken off. The
    // result is one preview per window.
    for (auto* view : content->findChildren<DupImagePreviewView*>(Qt::FindDirectChildrenOnly)) {
        if (view != previewView_) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
    }
    for (auto* view : content->findChildren<DupImageUnPreviewView*>(Qt::FindDirectChildrenOnly)) {
        if (view != unPreviewView_) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
    }
    for (auto* view : content->findChildren<DupImageCardView*>(Qt::FindDirectChildrenOnly)) {
        if (view != cardView_) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
    }
}

void DupImagePreview::previewImage(const ScanImagesItemPtr& item)
{
    QWidget* content = contentViewOf(owner_);
    if (!item || !content) {
        return;
    }
    // Each request gets a new generation, and any older decode becomes stale.
    const quint64 generation = ++generation_;
    wanted_->store(generation);
    isOpenPreview_ = true;
    decoding_ = true;
    const qreal ratio = content->devicePixelRatioF();
    const QSize area = content->size();
    // For example, 800×600 points at ratio 2 gives 1600×1200 pixels. An empty area still asks for
    // 1×1.
    const QSize pixels(qMax(1, qRound(area.width() * ratio)), qMax(1, qRound(area.height() * ratio)));
    // The raw path bytes are preferred; otherwise the image path is encoded as a file name.
    const QByteArray path = item->rawPath().isEmpty() ? QFile::encodeName(item->imagePath()) : item->rawPath();
    auto self = self_;
    // Only shared pointers and values are captured, never this, because the object may be
    // destroyed before the worker finishes.
    DispatchQueue::global().async([self, wanted = wanted_, path, area, ratio, pixels, generation] {
        Decoder decoder;
        {
            std::lock_guard<std::mutex> lock(gDecoderMutex);
            // The decoder is copied under the lock so that decoding runs without holding the
            // mutex.
            decoder = gDecoder;
        }
        // The callback turns true once wanted_ no longer holds this request's generation.
        const QuickLook::Thumbnail loaded =
            decoder ? QuickLook::Thumbnail{decoder(path, pixels), {}, false}
                    : QuickLook::loadThumbnail(path, pixels, 1.0,
                                               [&wanted, generation] { return wanted->load() != generation; });
        const QImage& image = loaded.image;
        // Scaled and rounded here, at the size it will show: a photograph
        // made ready on the main thread would hold it for a third of a second.
        const QImage shaped = DupImagePreviewView::shapedImage(image, shownSize(image, area), ratio);
        // tooLarge counts only when no image came back.
        const bool tooLarge = image.isNull() && loaded.tooLarge;
        DispatchQueue::main().async([self, image, shaped, tooLarge, path, generation] {
            // If the preview was destroyed meanwhile, the result is discarded.
            if (DupImagePreview* preview = *self) {
                preview->show(image, shaped, tooLarge, path, generation);
            }
        });
    });
}

QSize DupImagePreview::shownSize(const QImage& image, const QSize& content)
{
    const QSizeF size = previewSize(image.deviceIndependentSize(), QSizeF(content));
    return {qRound(size.width()), qRound(size.height())};
}

void DupImagePreview::showPanel(QWidget* panel, QWidget* content)
{
    for (QWidget* other : {static_cast<QWidget*>(previewView_.data()), static_cast<QWidget*>(unPreviewView_.data()),
                           static_cast<QWidget*>(cardView_.data())}) {
        if (other && other != panel) {
            other->hide();
        }
    }
    panel->setParent(content);
    // A content area 1000 wide with a panel 500 wide gives x = 250.
    panel->move((content->width() - panel->width()) / 2, (content->height() - panel->height()) / 2);
    panel->show();
    panel->raise();
}

void DupImagePreview::show(const QImage& image, const QImage& shaped, bool tooLarge, const QByteArray& path,
                           quint64 generation)
{
    // isOpenPreview_ also catches a result that arrives after closePreviewWindow.
    if (generation != generation_ || !isOpenPreview_) {
        return;  // the pointer left, or another image was asked for since
    }
    decoding_ = false;
    QWidget* content = contentViewOf(owner_);
    if (!content) {
        return;
    }
    removeOthers(content);
    if (tooLarge) {
        // A picture that is there but cannot be decoded within the budget
        // still says what it is and how large.
        isCanPreview_ = false;
        if (!cardView_) {
            cardView_ = new DupImageCardView;
        }
        cardView_->card()->setPreviewItem(path);
        showPanel(cardView_, content);
    } else if (image.isNull()) {
        isCanPreview_ = false;
        if (!unPreviewView_) {
            unPreviewView_ = new DupImageUnPreviewView;
        }
        // The panel is sized before showPanel centres it, since centring uses its width and
        // height.
        unPreviewView_->resize(DupImageUnPreviewView::panelWidth, DupImageUnPreviewView::panelHeight);
        showPanel(unPreviewView_, content);
    } else {
        isCanPreview_ = true;
        for (QWidget* panel : {static_cast<QWidget*>(unPreviewView_.data()), static_cast<QWidget*>(cardView_.data())}) {
            if (panel) {
                panel->hide();
            }
        }
        if (!previewView_) {
            previewView_ = new DupImagePreviewView;
        }
        previewView_->setParent(content);
        const QSize rounded = shownSize(image, content->size());
        previewView_->setImageGeometry(QRect(QPoint((content->width() - rounded.width()) / 2,
                                                    (content->height() - rounded.height()) / 2),
                                             rounded));
        previewView_->setImage(image, shaped);
        // An image whose fitted size rounds to empty keeps the view hidden.
        previewView_->setVisible(!rounded.isEmpty());
        previewView_->raise();
    }
    if (onShown) {
        onShown();
    }
}

void DupImagePreview::closePreviewWindow()
{
    // Raising the generation makes show() ignore any decode still in flight.
    wanted_->store(++generation_);
    isOpenPreview_ = false;
    decoding_ = false;
    for (QWidget* view : {static_cast<QWidget*>(previewView_.data()), static_cast<QWidget*>(unPreviewView_.data()),
                          static_cast<QWidget*>(cardView_.data())}) {
        if (view) {
            view->hide();
            // The views are detached from the window but kept for reuse; the destructor deletes
            // them.
            view->setParent(nullptr);
        }
    }
}
