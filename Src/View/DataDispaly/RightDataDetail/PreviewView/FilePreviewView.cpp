/*
 * Shows one file in the preview area by keeping one lazily built child viewer per kind (image,
 * generic card, video player, audio player with artwork) and showing only the one that matches the
 * file's type. showPreView first calls closePreview, then raises the matching viewer. Pictures and
 * audio artwork are read on a worker thread and handed back through the main queue. Two counters
 * drop late results: imageGeneration_ is checked on the main thread, and the shared atomic
 * shownGeneration_ lets a decode still running stop early. Every viewer fills the whole view, and
 * resizeEvent keeps it that way.
 */
#include "FilePreviewView.h"

#include "QuickLook/MediaPlayerView.h"

#include "Foundation/Dispatch.h"
#include "Main/Utilities.h"
#include "QVLibrary/RYTImage.h"
#include "QuickLook/QLAudioArtwork.h"
#include "QuickLook/QLImageView.h"
#include "QuickLook/QLPreviewView.h"
#include "QuickLook/QLPreviewWork.h"
#include "QuickLook/QLThumbnail.h"
#include "View/Extension/KPLExtension.h"

#include <QApplication>
#include <QStyle>

#include <QFile>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>


namespace {

// The bundle image shown for audio without artwork, drawn at `size`.
QImage noArtworkImage(const QSize& size, qreal scale)
{
    const QIcon icon = RYTImage::named(QStringLiteral("Group 882"));
    if (icon.isNull()) {
        return {};
    }
    // With an empty size the icon is asked for 160x160; QIcon::actualSize never returns more than
    // the size asked for.
    const QSize side = icon.actualSize(size.isEmpty() ? QSize(160, 160) : size);
    QPixmap pixmap = icon.pixmap(side, scale);
    return pixmap.toImage();
}

}  // namespace

void FilePreviewView::useProgramFormats()
{
    // A function-local static, so the formatter is installed once per process however many views
    // are built.
    static const bool formatterSet = [] {
        QLPreviewView::setSizeFormatter([](uint64_t bytes) { return transformedFileSize(bytes, true, true); });
        return true;
    }();
    Q_UNUSED(formatterSet);
}

FilePreviewView::FilePreviewView(QWidget* parent)
    : QWidget(parent)
{
    // The formatter part is a no-op after the first call; the backend and decoder preparation runs
    // on every construction.
    useProgramFormats();
    MediaPlayerView::warmUpBackend();
    QuickLook::prepareDecoders();
    // The preview is part of the panel's fixed white surface: a picture
    // smaller than the view sits on white, not on the screen behind.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

FilePreviewView::~FilePreviewView()
{
    // A picture still decoding for this view is given up.
    shownGeneration_->store(0);
}

const QList<QPair<QString, double>>& FilePreviewView::playRates()
{
    // setPlayRate matches a chosen menu item against these titles by exact text, so each title
    // must be unique and match the menu built from this same list.
    static const QList<QPair<QString, double>> rates = {
        {QStringLiteral("0.5x speed"), 0.5},  {QStringLiteral("1.0x speed"), 1.0}, {QStringLiteral("1.25x speed"), 1.25},
        {QStringLiteral("1.5x speed"), 1.5}, {QStringLiteral("2.0x speed"), 2.0},
    };
    return rates;
}

void FilePreviewView::fillParent(QWidget* view)
{
    // The child takes this view's whole rectangle; resizeEvent calls this again for every viewer
    // made so far.
    view->setGeometry(rect());
}

QLImageView* FilePreviewView::imageView()
{
    if (!imageView_) {
        imageView_ = new QLImageView(this);
        fillParent(imageView_);
        imageView_->show();
    }
    return imageView_;
}

QLPreviewView* FilePreviewView::previewView()
{
    if (!previewView_) {
        // The generic card viewer is used for documents, other files, and pictures that cannot be
        // decoded.
        previewView_ = new QLPreviewView(this, QLPreviewView::Style::compact);
        // The preview lies on the panel's fixed white surface: the text
        // and the card keep their light look in the dark appearance too.
        QPalette light = QApplication::style()->standardPalette();
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Window, Qt::white);
        previewView_->setPalette(light);
        fillParent(previewView_);
        previewView_->show();
    }
    return previewView_;
}

MediaPlayerView* FilePreviewView::videoPlayerView()
{
    if (!videoPlayerView_) {
        videoPlayerView_ = new MediaPlayerView(this);
        videoPlayerView_->setControlsStyle(MediaPlayerView::ControlsStyle::inline_);
        // The menu is parented to the player, so it is destroyed with it. Connections are made
        // only here, once per item.
        auto* menu = new QMenu(videoPlayerView_);
        // The titles are fixed texts, as the player's own menu has them.
        for (const auto& rate : playRates()) {
            QAction* item = menu->addAction(rate.first);
            // The QAction is passed as the sender; setPlayRate finds the rate by the action's
            // text.
            connect(item, &QAction::triggered, this, [this, item] { setPlayRate(item); });
        }
        videoPlayerView_->setActionPopUpButtonMenu(menu);
        fillParent(videoPlayerView_);
        videoPlayerView_->show();
    }
    return videoPlayerView_;
}

MediaPlayerView* FilePreviewView::audioPlayerView()
{
    if (!audioPlayerView_) {
        audioPlayerView_ = new MediaPlayerView(this);
        audioPlayerView_->setControlsStyle(MediaPlayerView::ControlsStyle::inline_);
        audioPlayerView_->setSoundOnly(true);
        fillParent(audioPlayerView_);
        audioPlayerView_->show();
    }
    return audioPlayerView_;
}

QWidget* FilePreviewView::backgroundView()
{
    if (!backgroundView_) {
        // Calling this also creates the audio player if it does not exist yet; the backdrop lives
        // inside the player's overlay, not as a direct child of this view.
        QWidget* overlay = audioPlayerView()->contentOverlayView();
        auto* fill = new QVBoxLayout(overlay);
        fill->setContentsMargins(0, 0, 0, 0);
        backgroundView_ = new QWidget(overlay);
        // A fixed white backdrop behind the artwork, in both appearances.
        backgroundView_->setAutoFillBackground(true);
        QPalette palette = backgroundView_->palette();
        palette.setColor(QPalette::Window, Qt::white);
        backgroundView_->setPalette(palette);
        fill->addWidget(backgroundView_);
    }
    return backgroundView_;
}

QLImageView* FilePreviewView::audioTitlePageView()
{
    if (!audioTitlePageView_) {
        QWidget* background = backgroundView();
        // 4 points below the top, 40 above the bottom, where the controls lie.
        auto* inset = new QVBoxLayout(background);
        inset->setContentsMargins(0, 4, 0, 40);
        audioTitlePageView_ = new QLImageView(background);
        inset->addWidget(audioTitlePageView_);
        // Both layouts are activated at once so the artwork view already has its laid-out size;
        // showPreView reads that size right after this call to scale the artwork.
        background->layout()->activate();
        audioPlayerView()->contentOverlayView()->layout()->activate();
    }
    return audioTitlePageView_;
}

void FilePreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* view : viewers()) {
        if (view) {
            fillParent(view);
        }
    }
}

QList<QWidget*> FilePreviewView::viewers() const
{
    // The backdrop and artwork view are left out because layouts inside the audio player size
    // them, not fillParent.
    return {imageView_, previewView_, videoPlayerView_, audioPlayerView_};
}

void FilePreviewView::showOnly(QWidget* viewer)
{
    for (QWidget* view : viewers()) {
        if (view && view != viewer) {
            view->hide();
        }
    }
    // viewer must not be null; callers pass the result of a getter, which creates the viewer on
    // demand.
    viewer->show();
    viewer->raise();
}


void FilePreviewView::showPreView(const FileInfo& file)
{
    const QByteArray path = file.path();
    currentURL_ = file.displayPath();
    // The previous file's card is cleared and both players stopped before the new one opens.
    closePreview();
    // Example: the third file shown gets generation 3. A decode started for file 2 then sees
    // shownGeneration_ equal to 3, not 2, and stops. Its result, if one still arrives, fails the
    // imageGeneration_ check.
    const quint64 generation = ++imageGeneration_;
    shownGeneration_->store(generation);
    const qreal scale = devicePixelRatioF();
    // The worker callbacks can outlive this view; a QPointer becomes null once the view is
    // destroyed, and the main-thread callbacks return early in that case.
    QPointer<FilePreviewView> self(this);

    switch (file.fileType()) {
    case FileType::audio: {
        showOnly(audioPlayerView());
        QLImageView* artwork = audioTitlePageView();
        artwork->setImage({});
        // The view's box in logical pixels, used to cap the decoded artwork size.
        const QSize box = artwork->size();
        QuickLook::runPreviewWork([self, path, box, scale, generation] {
            QImage image = QuickLook::audioArtwork(path);
            if (!image.isNull() && !box.isEmpty()) {
                // Example: a 200x150 box at scale 2 gives 400x300 pixels. A 1000x1000 cover is
                // scaled down to 300x300, while a 300x200 cover is left as it is. Setting the
                // pixel ratio to 2 then draws either one at half its pixel size.
                const QSize pixels(qRound(box.width() * scale), qRound(box.height() * scale));
                if (image.width() > pixels.width() || image.height() > pixels.height()) {
                    image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                }
                image.setDevicePixelRatio(scale);
            }
            DispatchQueue::main().async([self, generation, image] {
                if (!self || self->imageGeneration_ != generation) {
                    return;
                }
                QLImageView* view = self->audioTitlePageView();
                // A file with no artwork, or none readable, shows the bundle placeholder.
                view->setImage(image.isNull() ? noArtworkImage(QSize(160, 160), self->devicePixelRatioF()) : image);
                emit self->imageShown();
            });
        });
        // Playback opens at once; the artwork arrives later and replaces the blank image.
        audioPlayerView()->openFile(path);
        break;
    }
    case FileType::picture: {
        showOnly(imageView());
        // The picture before belongs to another file: it goes at once, not
        // when this one is read.
        imageView()->setImage({});
        // Before the view has a size, 400x300 is assumed as the target box.
        const QSize box = size().isEmpty() ? QSize(400, 300) : size();
        QuickLook::runPreviewWork([self, path, box, scale, generation, shown = shownGeneration_] {
            const QuickLook::Thumbnail picture =
                QuickLook::loadThumbnail(path, box, scale, [&shown, generation] { return shown->load() != generation; });
            DispatchQueue::main().async([self, path, generation, picture] {
                if (!self || self->imageGeneration_ != generation) {
                    return;
                }
                if (picture.tooLarge || picture.image.isNull()) {
                    // Too large to decode, or no reader could show it (a
                    // picture cut short, one named for another format): the
                    // file's card, with its pixel size where it is known.
                    self->showOnly(self->previewView());
                    self->previewView()->setPreviewItem(path);
                } else {
                    self->imageView()->setImage(picture.image);
                }
                emit self->imageShown();
            });
        });
        break;
    }
    case FileType::video:
        // Video and the card kinds open synchronously, so no generation check is needed.
        showOnly(videoPlayerView());
        videoPlayerView()->openFile(path);
        break;
    case FileType::document:
    case FileType::other:
        showOnly(previewView());
        previewView()->setPreviewItem(path);
        break;
    }
}

void FilePreviewView::closePreview()
{
    if (imageView_) {
        imageView_->hide();
    }
    if (previewView_) {
        previewView_->hide();
        // An empty item clears the card, so a hidden previewer does not keep the old file.
        previewView_->setPreviewItem({});
    }
    for (MediaPlayerView* view : {videoPlayerView_, audioPlayerView_}) {
        if (view && view->player()) {
            // Stopping rewinds as one step; a seek sent while the back end
            // is still pausing can be dropped, leaving the old position.
            view->player()->stop();
        }
    }
}

void FilePreviewView::setPlayRate(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || !videoPlayerView_ || !videoPlayerView_->player()) {
        return;
    }
    for (const auto& rate : playRates()) {
        // An action whose text matches no entry is ignored.
        if (rate.first == item->text()) {
            // Choosing a speed plays at that speed.
            videoPlayerView_->player()->setPlaybackRate(rate.second);
            videoPlayerView_->player()->play();
            return;
        }
    }
}
