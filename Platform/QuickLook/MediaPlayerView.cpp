#include "MediaPlayerView.h"

#include "Foundation/Bundle.h"
#include "QVLibrary/RYTAppearanceFollower.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include "QVLibrary/RYTImage.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QUrl>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QKeyEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVideoSink>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kControlsHeight = 40;

QColor named(const char* name)
{
    const QColor color = RYTDarkMode::colorNamed(QString::fromLatin1(name));
    return color.isValid() ? color : QColor(Qt::red);
}

std::atomic<int> soundOutputForTesting{-1};
std::atomic<bool> backendWarm{false};
std::atomic<bool> warmingUp{false};
std::atomic<void (*)()> warmUpStall{nullptr};

// Run by exit() before the libraries' own teardown. While the library is
// still setting itself up on its thread, that teardown would pull GLib and
// its plug-ins from under it and crash the program on its way out; by now
// everything of the program's own has ended (the application object, the
// workers it waits for), so the process ends here with the status it was
// given.
void endBeforeTeardownWhileWarmingUp(int status, void*)
{
    if (warmingUp.load()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
}
}

void MediaPlayerView::warmUpBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A thread of its own, left to run: quitting must not wait for the
        // library to set itself up (seconds on a machine whose plug-in list
        // is built from scratch). It touches no Qt object and none of ours
        // that static destructors end, only the library and an atomic, so
        // the program's exit may overtake it, ending before the libraries'
        // teardown while the set-up is still under way.
        warmingUp.store(true);
        ::on_exit(endBeforeTeardownWhileWarmingUp, nullptr);
        std::thread([] {
            if (void (*stall)() = warmUpStall.load()) {
                stall();
            }
            // The GStreamer library the Qt back end uses; initialising it
            // twice is harmless and the second call returns at once.
            if (void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL)) {
                using InitCheck = int (*)(int*, char***, void**);
                if (auto init = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"))) {
                    init(nullptr, nullptr, nullptr);
                }
            }
            backendWarm.store(true);
            warmingUp.store(false);
        }).detach();
    });
}

void MediaPlayerView::setWarmUpStallForTesting(void (*stall)())
{
    warmUpStall.store(stall);
}

void MediaPlayerView::setSoundOutputForTesting(int present)
{
    soundOutputForTesting.store(present);
}

bool MediaPlayerView::hasSoundOutput()
{
    const int forced = soundOutputForTesting.load();
    if (forced >= 0) {
        return forced > 0;
    }
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool MediaPlayerView::isBackendWarm()
{
    return backendWarm.load();
}

namespace {

// The slider and the speed button draw the ring the program's other
// controls draw while they have the keyboard.
template <class Control>
class RingedControl : public Control {
public:
    using Control::Control;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Control::paintEvent(event);
        if (this->hasFocus()) {
            QPainter painter(this);
            RYTButton::paintFocusMark(painter, QRectF(this->rect()), 4.0);
        }
    }
};

}  // namespace

MediaPlayerView::MediaPlayerView(QWidget* parent)
    : QWidget(parent)
{
    overlay_ = new QWidget(this);

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("controls"));
    controls_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    playPause_ = new RYTButton(controls_);
    playPause_->setObjectName(QStringLiteral("playPauseButton"));
    playPause_->setFixedSize(24, 24);
    playPause_->setFocusPolicy(Qt::StrongFocus);
    playPause_->setToolTip(localized("Play"));
    connect(playPause_, &QAbstractButton::clicked, this, &MediaPlayerView::playOrPause);
    playPause_->installEventFilter(this);
    row->addWidget(playPause_);

    position_ = new RingedControl<QSlider>(Qt::Horizontal, controls_);
    position_->setObjectName(QStringLiteral("positionSlider"));
    position_->setFocusPolicy(Qt::StrongFocus);
    position_->setRange(0, 0);
    // The arrows go five seconds, Page Up and Down thirty.
    position_->setSingleStep(5000);
    position_->setPageStep(30000);
    connect(position_, &QSlider::sliderMoved, this, [this](int value) {
        if (player_) {
            player_->setPosition(value);
        }
    });
    connect(position_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (player_ && action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) {
            player_->setPosition(position_->sliderPosition());
        }
    });
    row->addWidget(position_, 1);

    time_ = new QLabel(controls_);
    QFont small = time_->font();
    small.setPixelSize(11);
    time_->setFont(small);
    // Drawn on the bar, whose colour follows the appearance.
    RYTAppearanceFollower::followTextColor(time_, QStringLiteral("TitleLabelColor"));
    row->addWidget(time_);

    // Why the player cannot play, in place of the position and the time.
    notice_ = new QLabel(controls_);
    notice_->setObjectName(QStringLiteral("playerNotice"));
    notice_->setFont(small);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    RYTAppearanceFollower::followTextColor(notice_, QStringLiteral("TitleLabelColor"));
    notice_->hide();
    row->addWidget(notice_, 1);

    actionButton_ = new RingedControl<QToolButton>(controls_);
    actionButton_->setObjectName(QStringLiteral("speedButton"));
    actionButton_->setAutoRaise(true);
    actionButton_->setFocusPolicy(Qt::StrongFocus);
    actionButton_->setIcon(RYTImage::named(QStringLiteral("player_speed")));
    actionButton_->setIconSize(QSize(18, 18));
    actionButton_->setToolTip(localized("Playback speed"));
    actionButton_->installEventFilter(this);
    actionButton_->hide();
    // The menu pops up beside the button; it never runs a loop of its own.
    connect(actionButton_, &QToolButton::clicked, this, [this] {
        if (actionMenu_) {
            const QSize hint = actionMenu_->sizeHint();
            actionMenu_->popup(actionButton_->mapToGlobal(QPoint(actionButton_->width() - hint.width(), -hint.height())));
        }
    });
    row->addWidget(actionButton_);

    updateControls();
    layoutParts();
}

MediaPlayerView::~MediaPlayerView()
{
    setPlayer(nullptr);
}

QVideoSink* MediaPlayerView::videoSink()
{
    if (!sink_) {
        sink_ = new QVideoSink(this);
        connect(sink_, &QVideoSink::videoFrameChanged, this, &MediaPlayerView::frameArrived);
    }
    return sink_;
}

void MediaPlayerView::whenBackendWarm(QObject* context, std::function<void()> work)
{
    if (isBackendWarm()) {
        work();
        return;
    }
    warmUpBackend();
    // Asked from the main thread, which looks again a few times a second:
    // the warm-up's thread touches nothing of Qt's that the program's end
    // could take from under it.
    auto* poll = new QTimer(context);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, poll, [poll, work = std::move(work)] {
        if (!isBackendWarm()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        work();
    });
    poll->start();
}

void MediaPlayerView::openFile(const QByteArray& path)
{
    closeFile();
    path_ = path;
    reopened_ = false;
    wantsToPlay_ = false;
    // The media back end's first start builds its list of plug-ins, seconds
    // on a cold machine: the first player waits for it off the main thread.
    // A player made on the main thread meanwhile would hold it for all that
    // time, and a stream started right after, before the back end has
    // settled on the main thread, can find no answer from it in the second
    // the picture's output waits for one, and fails.
    const quint64 ticket = openTicket_;
    whenBackendWarm(this, [this, ticket] {
        if (ticket == openTicket_) {
            load();
        }
    });
}

void MediaPlayerView::closeFile()
{
    ++openTicket_;
    path_.clear();
    if (QMediaPlayer* old = own_) {
        own_ = nullptr;
        old->stop();
        if (player_ == old) {
            setPlayer(nullptr);
        }
        old->deleteLater();
    }
}

void MediaPlayerView::load()
{
    auto* player = new QMediaPlayer(this);
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        player->setAudioOutput(new QAudioOutput(player));
    }
    // The picture is attached before the file is opened: the stream then
    // starts on its output and never has it changed under it.
    own_ = player;
    setPlayer(player);
    QString local = QFile::decodeName(path_);
    if (QFile::encodeName(local) != path_) {
        // A name that does not survive decoding is reached through a
        // descriptor of its own, kept open as long as the player lives.
        const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            local = QStringLiteral("/proc/self/fd/%1").arg(fd);
            QObject::connect(player, &QObject::destroyed, [fd] { ::close(fd); });
        }
    }
    player->setSource(QUrl::fromLocalFile(local));
}

void MediaPlayerView::playOrPause()
{
    if (!player_ || !cannotPlay_.isEmpty()) {
        return;
    }
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    } else {
        player_->play();
    }
}

void MediaPlayerView::keyPressEvent(QKeyEvent* event)
{
    // Space plays or pauses from the slider too (the buttons press
    // themselves).
    if (event->key() == Qt::Key_Space) {
        playOrPause();
        return;
    }
    if (seekByKey(event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MediaPlayerView::seekByKey(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    default:
        return false;
    }
    // Taken even where there is nothing to seek: an arrow left to the
    // window would carry the keyboard off the player, to a button that a
    // Space pressed next would then press.
    event->accept();
    if (position_->isEnabled()) {
        position_->triggerAction(action);
    }
    return true;
}

bool MediaPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows seek from the buttons as from the slider: a button left to
    // itself would hand the keyboard to the next control, outside the player.
    if ((watched == playPause_ || watched == actionButton_) && event->type() == QEvent::KeyPress) {
        if (seekByKey(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaPlayerView::setSoundOnly(bool soundOnly)
{
    soundOnly_ = soundOnly;
    checkCanPlay();
}

void MediaPlayerView::checkCanPlay()
{
    QString reason;
    if (player_ && player_->error() != QMediaPlayer::NoError && player_ == own_ && !reopened_) {
        // A stream can fail as it starts only because the moment was busy
        // (the first start of the media back end, a loaded machine): the
        // file is opened once more, and played on if it was playing, before
        // the pane says it cannot be played.
        reopened_ = true;
        const quint64 ticket = openTicket_;
        QTimer::singleShot(0, this, [this, ticket] {
            if (ticket != openTicket_ || !own_) {
                return;
            }
            const bool play = wantsToPlay_;
            QMediaPlayer* failed = own_;
            own_ = nullptr;
            setPlayer(nullptr);
            failed->deleteLater();
            load();
            if (play && player_) {
                player_->play();
            }
        });
        return;
    }
    if (player_ && player_->error() != QMediaPlayer::NoError) {
        const QString detail = player_->errorString().trimmed();
        reason = detail.isEmpty() ? localized("This file cannot be played.")
                                  : localized("This file cannot be played: %1").arg(detail);
    } else if (player_ && soundOnly_ && !hasSoundOutput()) {
        reason = localized("This file cannot be played: this computer has no sound output.");
    }
    if (reason == cannotPlay_) {
        return;
    }
    cannotPlay_ = reason;
    if (!reason.isEmpty() && player_ && player_->playbackState() != QMediaPlayer::StoppedState) {
        player_->stop();
    }
    updateControls();
}

void MediaPlayerView::setControlsStyle(ControlsStyle style)
{
    controlsStyle_ = style;
    controls_->setVisible(style == ControlsStyle::inline_);
    layoutParts();
}

void MediaPlayerView::setPlayer(QMediaPlayer* player)
{
    if (player_ == player) {
        return;
    }
    for (const QMetaObject::Connection& connection : std::as_const(playerConnections_)) {
        disconnect(connection);
    }
    playerConnections_.clear();
    if (player_ && player_->videoSink() == sink_) {
        player_->setVideoSink(nullptr);
    }
    player_ = player;
    frame_ = QImage();
    if (player_) {
        player_->setVideoSink(videoSink());
        playerConnections_ << connect(player_, &QMediaPlayer::playbackStateChanged, this,
                                      [this](QMediaPlayer::PlaybackState state) {
                                          // A failure stops the player; a pause is the user's.
                                          if (state != QMediaPlayer::StoppedState) {
                                              wantsToPlay_ = state == QMediaPlayer::PlayingState;
                                          }
                                          updateControls();
                                      })
                           << connect(player_, &QMediaPlayer::durationChanged, this, [this] { updateControls(); })
                           << connect(player_, &QMediaPlayer::positionChanged, this, [this] { updateControls(); })
                           << connect(player_, &QMediaPlayer::errorChanged, this, [this] { checkCanPlay(); })
                           << connect(player_, &QObject::destroyed, this, [this] {
                                  frame_ = QImage();
                                  updateControls();
                                  update();
                              });
    }
    cannotPlay_.clear();
    checkCanPlay();
    updateControls();
    update();
}

void MediaPlayerView::setActionPopUpButtonMenu(QMenu* menu)
{
    actionMenu_ = menu;
    actionButton_->setVisible(menu != nullptr);
}

QString MediaPlayerView::timeText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 secs = seconds % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

void MediaPlayerView::updateControls()
{
    const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    const QIcon icon = RYTImage::named(playing ? QStringLiteral("player_pause") : QStringLiteral("player_play"));
    playPause_->setButtonStateImage(icon, icon, icon);
    playPause_->setToolTip(playing ? localized("Pause") : localized("Play"));
    const bool canPlay = player_ != nullptr && cannotPlay_.isEmpty();
    playPause_->setEnabled(canPlay);
    const qint64 duration = player_ ? player_->duration() : 0;
    const qint64 position = player_ ? player_->position() : 0;
    position_->setEnabled(canPlay && duration > 0);
    // A player that cannot play says why where its position would be.
    notice_->setText(cannotPlay_);
    notice_->setVisible(!cannotPlay_.isEmpty());
    position_->setVisible(cannotPlay_.isEmpty());
    time_->setVisible(cannotPlay_.isEmpty());
    position_->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
    if (!position_->isSliderDown()) {
        position_->setValue(int(qMin<qint64>(position, INT_MAX)));
    }
    time_->setText(timeText(position) + QStringLiteral(" / ") + timeText(duration));
}

void MediaPlayerView::frameArrived(const QVideoFrame& frame)
{
    frame_ = frame.isValid() ? frame.toImage() : QImage();
    update();
}

void MediaPlayerView::layoutParts()
{
    overlay_->setGeometry(rect());
    const int controls = controlsStyle_ == ControlsStyle::inline_ ? kControlsHeight : 0;
    controls_->setGeometry(0, height() - controls, width(), controls);
    controls_->raise();
}

void MediaPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void MediaPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int controls = controlsStyle_ == ControlsStyle::inline_ ? kControlsHeight : 0;
    const QRect picture(0, 0, width(), height() - controls);
    painter.fillRect(picture, Qt::black);
    if (!frame_.isNull()) {
        const QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(picture.size()), Qt::KeepAspectRatio);
        const QRectF target(picture.x() + (picture.width() - fitted.width()) / 2.0,
                            picture.y() + (picture.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame_);
    }
    if (controls > 0) {
        painter.fillRect(QRect(0, height() - controls, width(), controls),
                         named("WindowBackgroundColor"));
        painter.fillRect(QRect(0, height() - controls, width(), 1), named("ScanViewLineViewColor"));
    }
}
