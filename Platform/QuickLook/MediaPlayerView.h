#pragma once

#include <QMediaPlayer>
#include <QMenu>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;
class QVideoSink;
class RYTButton;

// A media player pane: the picture of the attached player (when it has one),
// an overlay above it where callers put their own content, and inline
// controls below: play/pause, the position slider, the time, and a menu
// button when an action menu is set. The pane does not own its player.
class MediaPlayerView : public QWidget {
    Q_OBJECT
public:
    enum class ControlsStyle { none = 0, inline_ = 1 };

    explicit MediaPlayerView(QWidget* parent = nullptr);
    ~MediaPlayerView() override;

    ControlsStyle controlsStyle() const { return controlsStyle_; }
    void setControlsStyle(ControlsStyle style);

    QMediaPlayer* player() const { return player_; }
    // Shows `player`'s picture and drives it with the controls; null detaches.
    void setPlayer(QMediaPlayer* player);

    // Plays the file at `path` (the system's bytes) here: a player of the
    // pane's own, paused at the start, its picture attached before the file
    // is opened; the player before goes. The first of the program waits for
    // the media back end to have started, off the main thread: until then
    // the pane shows no player and the window goes on answering. A file that
    // fails as it starts is opened once more before the pane says it cannot
    // be played.
    void openFile(const QByteArray& path);
    // Stops and lets go of the player openFile() made; nothing shows.
    void closeFile();
    // Runs `work` on the main thread once the media back end has started
    // (at once when it has), unless `context` is gone by then; starts it.
    static void whenBackendWarm(QObject* context, std::function<void()> work);

    // Lies over the picture and under the controls.
    QWidget* contentOverlayView() const { return overlay_; }

    // A pane for sound alone (no picture): it cannot play where the computer
    // has no sound output, and says so in place of its controls.
    bool soundOnly() const { return soundOnly_; }
    void setSoundOnly(bool soundOnly);
    // Why the attached player cannot play, shown in the bar; empty while it can.
    QString cannotPlayReason() const { return cannotPlay_; }

    // The menu behind the action button; the button shows only with a menu.
    QMenu* actionPopUpButtonMenu() const { return actionMenu_; }
    void setActionPopUpButtonMenu(QMenu* menu);

    // The controls, for tests and looks.
    RYTButton* playPauseButton() const { return playPause_; }
    QSlider* positionSlider() const { return position_; }
    QLabel* timeLabel() const { return time_; }
    QToolButton* actionButton() const { return actionButton_; }
    QLabel* noticeLabel() const { return notice_; }
    // The newest picture the player delivered.
    QImage currentFrame() const { return frame_; }

    // Loads the media back end's plug-in list on a worker thread, once per
    // process, so that the first player made on the main thread does not
    // wait for it (the first run on a machine builds that list from scratch).
    static void warmUpBackend();
    static bool isBackendWarm();
    // Run on the warm-up's thread before the library, so a test can make
    // the set-up as slow as a cold machine's.
    static void setWarmUpStallForTesting(void (*stall)());
    // Whether the computer has a sound output: 1 yes, 0 no, -1 as it is.
    static void setSoundOutputForTesting(int present);
    static bool hasSoundOutput();


    // "1:05" style time for milliseconds.
    static QString timeText(qint64 ms);

    // What the play/pause button and Space do.
    void playOrPause();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The player of the file openFile() was given, made now.
    void load();
    // The pane's picture, made with the first player (making it starts the
    // media back end, which must not happen on the main thread first).
    QVideoSink* videoSink();
    void layoutParts();
    void updateControls();
    void checkCanPlay();
    // The arrows seek wherever the keyboard is in the bar; true when `event`
    // was one.
    bool seekByKey(QKeyEvent* event);
    void frameArrived(const QVideoFrame& frame);

    ControlsStyle controlsStyle_ = ControlsStyle::inline_;
    QPointer<QMediaPlayer> player_;
    QVideoSink* sink_ = nullptr;
    QImage frame_;
    QWidget* overlay_ = nullptr;
    QWidget* controls_ = nullptr;
    RYTButton* playPause_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QLabel* notice_ = nullptr;
    QPointer<QMenu> actionMenu_;
    bool soundOnly_ = false;
    QString cannotPlay_;
    QList<QMetaObject::Connection> playerConnections_;
    // What openFile() was given, the player it made, and whether that file
    // was opened once more after a failure; a later file moves the ticket on.
    QByteArray path_;
    QPointer<QMediaPlayer> own_;
    bool reopened_ = false;
    bool wantsToPlay_ = false;
    quint64 openTicket_ = 0;
};
