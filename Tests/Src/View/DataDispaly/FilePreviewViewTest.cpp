// The file preview on small files of our own: which viewer shows, the
// players, the speed menu, the artwork, and a big picture decoded off the
// main thread.

#include "Model/FileInfo.h"
#include "Main/Utilities.h"
#include "QuickLook/QLImageView.h"
#include "QuickLook/QLNameLabel.h"
#include "QuickLook/QLPreviewView.h"
#include "QuickLook/QLThumbnail.h"
#include "TestSupport.h"
#include "TurnedPictures.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"
#include "QuickLook/MediaPlayerView.h"

#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTDarkMode.h"
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QToolButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

const QString kMedia = QStringLiteral(TWINSWEEP_TEST_MEDIA_DIR);

class FilePreviewViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        view = std::make_unique<FilePreviewView>();
        view->resize(480, 360);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The players of these tests are made at once, as once the media
        // back end has started.
        ASSERT_TRUE(waitUntil([] { return MediaPlayerView::isBackendWarm(); }, std::chrono::seconds(120)));
    }
    void TearDown() override
    {
        view.reset();
        TempHomeTest::TearDown();
    }

    static FileInfoPtr fileAt(const QString& path)
    {
        return std::make_shared<FileInfo>(ResourceValueURL(QFile::encodeName(path), ResourceValues()));
    }
    FileInfoPtr copyOfMedia(const QString& name)
    {
        QFile source(kMedia + QLatin1Char('/') + name);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << name.toStdString();
        return fileAt(writeFile(QStringLiteral("media/") + name, source.readAll()));
    }
    FileInfoPtr png(const QString& name, int width, int height, const QColor& color)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        const QString path = scratch() + QStringLiteral("/") + name;
        QDir().mkpath(scratch());
        EXPECT_TRUE(image.save(path, "PNG"));
        return fileAt(path);
    }
    // Which of the four viewers shows now.
    QString shown() const
    {
        QStringList names;
        if (view->hasImageView() && view->imageView()->isVisible()) {
            names << QStringLiteral("image");
        }
        if (view->hasPreviewView() && view->previewView()->isVisible()) {
            names << QStringLiteral("preview");
        }
        if (view->hasVideoPlayerView() && view->videoPlayerView()->isVisible()) {
            names << QStringLiteral("video");
        }
        if (view->hasAudioPlayerView() && view->audioPlayerView()->isVisible()) {
            names << QStringLiteral("audio");
        }
        return names.join(QLatin1Char(','));
    }
    bool waitForImage()
    {
        bool shownNow = false;
        auto connection = QObject::connect(view.get(), &FilePreviewView::imageShown, [&] { shownNow = true; });
        const bool ok = waitUntil([&] { return shownNow; });
        QObject::disconnect(connection);
        return ok;
    }

    std::unique_ptr<FilePreviewView> view;
};

TEST_F(FilePreviewViewTest, EachKindGoesToItsViewer)
{
    view->showPreView(*png(QStringLiteral("red.png"), 64, 48, Qt::red));
    EXPECT_EQ(shown(), QStringLiteral("image"));
    ASSERT_TRUE(waitForImage());
    EXPECT_EQ(view->imageView()->image().pixelColor(5, 5), QColor(Qt::red));

    view->showPreView(*copyOfMedia(QStringLiteral("clip.mp4")));
    EXPECT_EQ(shown(), QStringLiteral("video"));
    view->showPreView(*copyOfMedia(QStringLiteral("tone.mp3")));
    EXPECT_EQ(shown(), QStringLiteral("audio"));

    const FileInfoPtr text = fileAt(writeFile(QStringLiteral("notes.txt"), "first line\nsecond line\n"));
    view->showPreView(*text);
    EXPECT_EQ(shown(), QStringLiteral("preview"));
    ASSERT_TRUE(waitUntil([&] { return !view->previewView()->isLoading(); }));
    EXPECT_EQ(view->previewView()->shownKind(), QuickLook::PreviewContent::Kind::text);

    const QString pdfPath = scratch() + QStringLiteral("/page.pdf");
    {
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::blue);
    }
    view->showPreView(*fileAt(pdfPath));
    EXPECT_EQ(shown(), QStringLiteral("preview"));
    ASSERT_TRUE(waitUntil([&] { return !view->previewView()->isLoading(); }));
    EXPECT_EQ(view->previewView()->shownKind(), QuickLook::PreviewContent::Kind::image);

    // WebM is a video like the others, in the video player with its speeds.
    view->showPreView(*copyOfMedia(QStringLiteral("clip.webm")));
    EXPECT_EQ(shown(), QStringLiteral("video"));
    ASSERT_NE(view->videoPlayerView()->player(), nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return view->videoPlayerView()->player()->mediaStatus() == QMediaPlayer::LoadedMedia; }));
    EXPECT_TRUE(view->videoPlayerView()->actionButton()->isVisibleTo(view.get()));

    // A kind of its own ("other") shows as a card.
    view->showPreView(*fileAt(writeFile(QStringLiteral("blob.xyzq"), QByteArray("\x01\x02\x00\x03", 4))));
    EXPECT_EQ(shown(), QStringLiteral("preview"));
    ASSERT_TRUE(waitUntil([&] { return !view->previewView()->isLoading(); }));
    EXPECT_EQ(view->previewView()->shownKind(), QuickLook::PreviewContent::Kind::card);
    EXPECT_EQ(view->previewView()->cardNameLabel()->text(), QStringLiteral("blob.xyzq"));
    EXPECT_EQ(view->currentURL(), scratch() + QStringLiteral("/blob.xyzq"));
}

// A card in a view made shorter and shorter: first its icon gives way,
// keeping its shape, then the card is cut at its bottom; the texts keep
// their height and none lies over another.
TEST_F(FilePreviewViewTest, AShortViewShrinksTheCardsIconThenCutsTheCard)
{
    view->showPreView(*fileAt(writeFile(QStringLiteral("blob.xyzq"), QByteArray("\x01\x02\x00\x03", 4))));
    QLPreviewView* card = view->previewView();
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
    QList<QWidget*> parts{card->cardIconView()};
    for (QWidget* label : {card->cardNameLabel(), card->cardKindLabel(), card->cardSizeLabel()}) {
        if (!label->isHidden()) {
            parts << label;
        }
    }
    ASSERT_GE(parts.size(), 3);
    for (const int height : {360, 150, 60}) {
        SCOPED_TRACE(height);
        view->resize(480, height);
        QCoreApplication::processEvents();
        const QSize icon = card->cardIconView()->size();
        EXPECT_EQ(icon.width(), icon.height());
        EXPECT_EQ(icon.width(), height == 360 ? 96 : (height == 150 ? qBound(33, icon.width(), 95) : 32));
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QRect above(parts[i - 1]->mapTo(card, QPoint()), parts[i - 1]->size());
            const QRect part(parts[i]->mapTo(card, QPoint()), parts[i]->size());
            EXPECT_GT(part.top(), above.bottom()) << i;
            EXPECT_GE(part.height(), parts[i]->minimumSizeHint().height()) << i;
        }
        const QRect last(parts.last()->mapTo(card, QPoint()), parts.last()->size());
        EXPECT_EQ(last.bottom() >= card->height(), height == 60);
    }
}

// A card titled with a name of codes and no place to break, in a pane too
// narrow for it: the title stays within the pane, on lines that end
// between codes, never inside one, and the name's end stays in sight.
TEST_F(FilePreviewViewTest, ACardTitleOfCodesBreaksBetweenThem)
{
    QString name = QStringLiteral("invoice");
    for (int i = 0; i < 12; ++i) {
        name += QChar(0x202E) + QString::number(i) + QChar(0x200B);
    }
    name += QStringLiteral(".xyzq");
    const QString shownTitle = shownText(name);
    const QRegularExpression code(QStringLiteral("<U\\+[0-9A-F]{4}>"));
    view->showPreView(*fileAt(writeFile(name, QByteArray("\x01\x02\x00\x03", 4))));
    QLPreviewView* card = view->previewView();
    ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
    ASSERT_EQ(card->shownKind(), QuickLook::PreviewContent::Kind::card);
    QLabel* title = card->cardNameLabel();
    EXPECT_EQ(title->text(), shownTitle);
    for (const int width : {480, 240, 160}) {
        SCOPED_TRACE(width);
        view->resize(width, 360);
        QCoreApplication::processEvents();
        const QRect place(title->mapTo(card, QPoint()), title->size());
        EXPECT_GE(place.left(), 0);
        EXPECT_LE(place.right(), card->width());
        auto* lines = qobject_cast<QLNameLabel*>(title);
        ASSERT_NE(lines, nullptr);
        const QStringList drawn = lines->linesAt(title->contentsRect().width());
        EXPECT_GT(drawn.size(), 1);
        EXPECT_LE(drawn.size(), QLNameLabel::maximumLines);
        for (const QString& line : drawn) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->contentsRect().width());
            QString outside = line;
            outside.remove(code);
            EXPECT_FALSE(outside.contains(QLatin1Char('<')) || outside.contains(QLatin1Char('>')) ||
                         outside.contains(QLatin1Char('+')));
        }
        EXPECT_TRUE(drawn.first().startsWith(QStringLiteral("invoice")));
        EXPECT_TRUE(drawn.last().endsWith(QStringLiteral(".xyzq")));
        EXPECT_GE(title->height(), int(drawn.size()) * title->fontMetrics().lineSpacing());
    }
}

TEST_F(FilePreviewViewTest, EveryShowMakesANewPausedPlayerAndASwitchStopsTheOld)
{
    const FileInfoPtr video = copyOfMedia(QStringLiteral("clip.mp4"));
    view->showPreView(*video);
    QMediaPlayer* first = view->videoPlayerView()->player();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->playbackState(), QMediaPlayer::PlayingState);
    first->play();
    ASSERT_TRUE(waitUntil([&] { return first->position() > 0 || first->mediaStatus() == QMediaPlayer::EndOfMedia; }));

    view->showPreView(*png(QStringLiteral("pic.png"), 20, 20, Qt::green));
    EXPECT_EQ(shown(), QStringLiteral("image"));
    EXPECT_NE(first->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(waitUntil([&] { return first->position() == 0; }));

    view->showPreView(*video);
    QMediaPlayer* second = view->videoPlayerView()->player();
    EXPECT_NE(second, first);
    EXPECT_NE(second->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(second->position(), 0);
}

TEST_F(FilePreviewViewTest, TheSpeedMenuSetsTheRateAndPlays)
{
    view->showPreView(*copyOfMedia(QStringLiteral("clip.mp4")));
    QMenu* menu = view->videoPlayerView()->actionPopUpButtonMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("0.5x speed"), QStringLiteral("1.0x speed"),
                                   QStringLiteral("1.25x speed"), QStringLiteral("1.5x speed"),
                                   QStringLiteral("2.0x speed")}));
    QMediaPlayer* player = view->videoPlayerView()->player();
    menu->actions().at(3)->trigger();
    EXPECT_DOUBLE_EQ(player->playbackRate(), 1.5);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    // A title that matches no speed changes nothing.
    QAction stray(QStringLiteral("3x speed"));
    view->setPlayRate(&stray);
    EXPECT_DOUBLE_EQ(player->playbackRate(), 1.5);
    // The audio player has no such menu.
    view->showPreView(*copyOfMedia(QStringLiteral("tone.ogg")));
    EXPECT_EQ(view->audioPlayerView()->actionPopUpButtonMenu(), nullptr);
}

// The player goes by the keyboard: play/pause, the position and the speed
// are Tab stops; Space plays and pauses, the arrows seek.
TEST_F(FilePreviewViewTest, ThePlayerGoesByTheKeyboard)
{
    view->showPreView(*copyOfMedia(QStringLiteral("clip.mp4")));
    MediaPlayerView* pane = view->videoPlayerView();
    QMediaPlayer* player = pane->player();
    ASSERT_TRUE(waitUntil([&] { return player->duration() > 0; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto focused = [] { return QApplication::focusWidget(); };
    QList<QWidget*> met;
    for (int i = 0; i < 6 && !met.contains(focused()); ++i) {
        if (focused()) {
            met << focused();
        }
        QTest::keyClick(focused() ? focused() : view.get(), Qt::Key_Tab);
    }
    for (QWidget* control : {static_cast<QWidget*>(pane->playPauseButton()), static_cast<QWidget*>(pane->positionSlider()),
                             static_cast<QWidget*>(pane->actionButton())}) {
        EXPECT_TRUE(met.contains(control)) << control->metaObject()->className();
    }

    pane->playPauseButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane->playPauseButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    QTest::keyClick(pane->playPauseButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() != QMediaPlayer::PlayingState; }));
    player->setPosition(0);
    ASSERT_TRUE(waitUntil([&] { return player->position() == 0; }));
    QTest::keyClick(pane->positionSlider(), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return player->position() > 0; }));
    QTest::keyClick(pane->positionSlider(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
}

// The arrows stay in the video player on each of its controls: play, the
// position and the speed button, also once a play has failed and only the
// speed button is left; the controls beside it (Back before, a pop-up
// after) never get the keyboard by an arrow, so the Space that follows
// still acts in the player.
TEST_F(FilePreviewViewTest, EveryControlOfTheVideoPlayerKeepsTheArrows)
{
    auto* back = new QPushButton(QStringLiteral("Back"), view.get());
    back->setObjectName(QStringLiteral("back"));
    back->setGeometry(0, 0, 60, 24);
    auto* after = new QPushButton(QStringLiteral("Remove to"), view.get());
    after->setObjectName(QStringLiteral("popUp"));
    after->setGeometry(70, 0, 60, 24);
    for (QPushButton* button : {back, after}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->show();
        button->raise();
    }
    QWidget::setTabOrder(back, view.get());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto arrowsStayOn = [&](QWidget* control) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), control);
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right}) {
            QTest::keyClick(focused(), key);
            ASSERT_EQ(focused(), control) << "an arrow took the keyboard to " << (focused() ? focused()->objectName().toStdString() : "nothing");
        }
    };

    view->showPreView(*copyOfMedia(QStringLiteral("clip.mp4")));
    MediaPlayerView* pane = view->videoPlayerView();
    ASSERT_TRUE(waitUntil([&] { return pane->player()->duration() > 0 && pane->positionSlider()->isEnabled(); }));
    for (QWidget* control : {static_cast<QWidget*>(pane->playPauseButton()),
                             static_cast<QWidget*>(pane->positionSlider()), static_cast<QWidget*>(pane->actionButton())}) {
        arrowsStayOn(control);
    }
    // Space then opens the speed menu, not what lies beside the player.
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return pane->actionPopUpButtonMenu()->isVisible(); }));
    QTest::keyClick(pane->actionPopUpButtonMenu(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !pane->actionPopUpButtonMenu()->isVisible(); }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    // A video that cannot be played: the speed button is its one control.
    view->showPreView(*fileAt(writeFile(QStringLiteral("media/broken.mp4"), QByteArray(4096, 'x'))));
    ASSERT_TRUE(waitUntil([&] { return pane->noticeLabel()->isVisibleTo(view.get()); }));
    ASSERT_FALSE(pane->playPauseButton()->isEnabled());
    arrowsStayOn(pane->actionButton());
}

// A video that fails as it starts (here: not there yet when the player
// opens it, back a moment later) is opened once more and plays, with no
// word of a failure; one that fails again is said to be unplayable.
TEST_F(FilePreviewViewTest, AVideoThatFailsAsItStartsIsOpenedOnceMoreBeforeItIsSaidUnplayable)
{
    const FileInfoPtr clip = copyOfMedia(QStringLiteral("clip.mp4"));
    const QString path = QFile::decodeName(clip->path());
    const QString away = path + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(path, away));
    MediaPlayerView* pane = view->videoPlayerView();
    bool failedOnce = false;
    view->showPreView(*clip);
    ASSERT_NE(pane->player(), nullptr);
    QObject::connect(pane->player(), &QMediaPlayer::errorOccurred, [&] {
        failedOnce = true;
        QFile::rename(away, path);
    });
    ASSERT_TRUE(waitUntil([&] { return failedOnce; }));
    ASSERT_TRUE(waitUntil([&] { return pane->player() && pane->player()->duration() > 0; }));
    EXPECT_EQ(pane->cannotPlayReason(), QString());
    EXPECT_FALSE(pane->noticeLabel()->isVisibleTo(view.get()));
    QTest::mouseClick(pane->playPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pane->player()->playbackState() == QMediaPlayer::PlayingState; }));

    // Not a video at all: it fails twice, and then says so.
    view->showPreView(*fileAt(writeFile(QStringLiteral("media/noise.mp4"), QByteArray(8192, '\x5a'))));
    ASSERT_TRUE(waitUntil([&] { return !pane->cannotPlayReason().isEmpty(); }));
    EXPECT_TRUE(pane->cannotPlayReason().startsWith(QStringLiteral("This file cannot be played")))
        << pane->cannotPlayReason().toStdString();
    EXPECT_FALSE(pane->playPauseButton()->isEnabled());
}

TEST_F(FilePreviewViewTest, AudioShowsItsCoverElseTheBundleImage)
{
    view->showPreView(*copyOfMedia(QStringLiteral("cover.mp3")));
    ASSERT_TRUE(waitForImage());
    const QImage cover = view->audioTitlePageView()->image();
    ASSERT_FALSE(cover.isNull());
    EXPECT_EQ(cover.pixelColor(cover.width() / 2, cover.height() / 2), QColor(200, 30, 30));
    QMediaPlayer* first = view->audioPlayerView()->player();

    view->showPreView(*copyOfMedia(QStringLiteral("tone.flac")));
    ASSERT_TRUE(waitForImage());
    const QImage fallback = view->audioTitlePageView()->image();
    ASSERT_FALSE(fallback.isNull());
    EXPECT_NE(fallback.pixelColor(fallback.width() / 2, fallback.height() / 2), QColor(200, 30, 30));
    EXPECT_NE(view->audioPlayerView()->player(), first);
    EXPECT_EQ(view->backgroundView()->palette().color(QPalette::Window), QColor(Qt::white));
    // The artwork lies 4 points below the top and 40 above the bottom.
    const QRect artwork = view->audioTitlePageView()->geometry();
    EXPECT_EQ(artwork.top(), 4);
    EXPECT_EQ(view->backgroundView()->height() - artwork.bottom() - 1, 40);
}

// Decoding a 40-megapixel picture must not hold up the main thread: a
// 10 ms timer keeps ticking with no gap of 50 ms or more.
TEST_F(FilePreviewViewTest, ABigPictureIsDecodedOffTheMainThread)
{
    const FileInfoPtr big = png(QStringLiteral("big.png"), 8000, 5000, QColor(10, 120, 200));
    // What a process does once (the image viewer made, its first layout and
    // fonts, the decoding worker started) is done before the clock runs: a
    // sanitizer's build spends hundreds of ms there, on any picture.
    view->showPreView(*png(QStringLiteral("first.png"), 16, 16, Qt::red));
    ASSERT_TRUE(waitForImage());
    // The main thread's own processor time between heartbeats: decoding 40
    // megapixels there would spend far more than 50 ms in one stretch, while
    // a machine busy with other work stretches only the wall clock.
    const auto mainThreadMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    qint64 last = mainThreadMs();
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = mainThreadMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start();
    view->showPreView(*big);
    ASSERT_TRUE(waitForImage());
    heartbeat.stop();
    EXPECT_LT(longest, 50);
    const QImage shownImage = view->imageView()->image();
    EXPECT_LE(shownImage.width(), qRound(480 * view->devicePixelRatioF()));
    EXPECT_EQ(shownImage.pixelColor(3, 3), QColor(10, 120, 200));
}

// Pictures chosen one after another: the last one chosen is the one shown.
TEST_F(FilePreviewViewTest, TheNewestPictureWins)
{
    const FileInfoPtr slow = png(QStringLiteral("slow.png"), 4000, 3000, Qt::yellow);
    const FileInfoPtr fast = png(QStringLiteral("fast.png"), 10, 10, Qt::magenta);
    view->showPreView(*slow);
    view->showPreView(*fast);
    ASSERT_TRUE(waitForImage());
    QTest::qWait(0);
    ASSERT_TRUE(waitUntil([&] { return !view->imageView()->image().isNull(); }));
    // Wait until the slow decode would have landed.
    const QImage before = view->imageView()->image();
    EXPECT_EQ(before.pixelColor(1, 1), QColor(Qt::magenta));
    FileInfoPtr marker = png(QStringLiteral("marker.png"), 10, 10, Qt::cyan);
    view->showPreView(*marker);
    ASSERT_TRUE(waitForImage());
    EXPECT_EQ(view->imageView()->image().pixelColor(1, 1), QColor(Qt::cyan));
}

// A picture too large to decode within the previews' budget shows the
// file's card with its pixel size; while it is read, the picture of the file
// before is gone, never shown under the new file's name.
TEST_F(FilePreviewViewTest, APictureTooLargeToDecodeShowsItsCardAndNeverTheFileBefore)
{
    const FileInfoPtr small = png(QStringLiteral("small.png"), 40, 30, Qt::red);
    const FileInfoPtr large = png(QStringLiteral("large.png"), 3000, 2000, Qt::blue);
    QuickLook::setPreviewDecodeBudgetForTesting(8 << 20);
    const auto restore = qScopeGuard([] { QuickLook::setPreviewDecodeBudgetForTesting(0); });

    view->showPreView(*small);
    ASSERT_TRUE(waitForImage());
    ASSERT_FALSE(view->imageView()->image().isNull());
    view->showPreView(*large);
    EXPECT_TRUE(view->imageView()->image().isNull()) << "the file before still shows";
    ASSERT_TRUE(waitForImage());
    EXPECT_EQ(shown(), QStringLiteral("preview"));
    QLPreviewView* card = view->previewView();
    ASSERT_TRUE(waitUntil([&] { return card->shownKind() == QuickLook::PreviewContent::Kind::card; }));
    EXPECT_EQ(card->cardNameLabel()->text(), QStringLiteral("large.png"));
    EXPECT_TRUE(card->cardPixelsLabel()->isVisibleTo(card));
    EXPECT_EQ(card->cardPixelsLabel()->text(), QStringLiteral("3000 × 2000 pixels"));

    // A picture that fits shows as a picture again.
    view->showPreView(*small);
    ASSERT_TRUE(waitForImage());
    EXPECT_EQ(shown(), QStringLiteral("image"));
    EXPECT_EQ(view->imageView()->image().pixelColor(1, 1), QColor(Qt::red));
}

TEST(MediaPlayerViewTest, TimesReadAsMinutesAndSeconds)
{
    EXPECT_EQ(MediaPlayerView::timeText(0), QStringLiteral("0:00"));
    EXPECT_EQ(MediaPlayerView::timeText(65'400), QStringLiteral("1:05"));
    EXPECT_EQ(MediaPlayerView::timeText(3'725'000), QStringLiteral("1:02:05"));
    EXPECT_EQ(MediaPlayerView::timeText(-5), QStringLiteral("0:00"));
}

// The bar under the picture takes the appearance as it paints; the time on
// it follows the desktop's switch as well.
TEST(MediaPlayerViewTest, TheTimeFollowsTheDesktopsSwitchOfAppearance)
{
    const QPalette light = QApplication::style()->standardPalette();
    RYTDarkMode::setForcedAppearance(-1);
    QApplication::setPalette(light);
    const auto restore = qScopeGuard([light] { QApplication::setPalette(light); });
    MediaPlayerView view;
    view.show();
    const auto shows = [&](bool dark) {
        return view.timeLabel()->palette().color(QPalette::WindowText) ==
               RYTDarkMode::colorNamed(QStringLiteral("TitleLabelColor"), dark);
    };
    EXPECT_TRUE(shows(false));
    QApplication::setPalette(QPalette(QColor(40, 42, 46)));
    EXPECT_TRUE(waitUntil([&] { return shows(true); }));
}

}  // namespace

namespace {

// A picture no reader here can show is named as one: the card says what the
// file is, where an empty area would say nothing.
TEST_F(FilePreviewViewTest, APictureNoReaderCanShowShowsItsCard)
{
    // An AVIF photo named as a JPEG: its box structure, which no reader
    // here decodes.
    QByteArray avif("\x00\x00\x00\x1C" "ftypavif\x00\x00\x00\x00" "avifmif1miaf", 28);
    avif += QByteArray("\x00\x00\x01\x00" "meta", 8) + QByteArray(248, '\x5A');
    const FileInfoPtr named = fileAt(writeFile(QStringLiteral("pictures/holiday.jpg"), avif));

    // A PNG cut at nine tenths of its bytes.
    QImage noise(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 7 + y * 91) % 256));
        }
    }
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG"));
    const FileInfoPtr cut = fileAt(writeFile(QStringLiteral("pictures/cut.png"), whole.left(whole.size() * 9 / 10)));
    const FileInfoPtr good = png(QStringLiteral("good.png"), 40, 30, Qt::green);

    for (const auto& [file, name] :
         {std::pair{named, QStringLiteral("holiday.jpg")}, std::pair{cut, QStringLiteral("cut.png")}}) {
        SCOPED_TRACE(name.toStdString());
        view->showPreView(*good);
        ASSERT_TRUE(waitForImage());
        ASSERT_EQ(shown(), QStringLiteral("image"));
        view->showPreView(*file);
        ASSERT_TRUE(waitForImage());
        EXPECT_EQ(shown(), QStringLiteral("preview"));
        QLPreviewView* card = view->previewView();
        ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
        EXPECT_EQ(card->shownKind(), QuickLook::PreviewContent::Kind::card);
        EXPECT_EQ(card->cardNameLabel()->text(), name);
        EXPECT_TRUE(card->cardNameLabel()->isVisibleTo(view.get()));
    }
}

// Phones store a portrait photo on its side with a tag saying how to turn
// it; the preview shows every such photo upright, in its own shape.
TEST_F(FilePreviewViewTest, APortraitPhonePhotoShowsUpright)
{
    const QSize upright(300, 400);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = scratch() + QStringLiteral("/phone%1.jpg").arg(orientation);
        QDir().mkpath(scratch());
        ASSERT_TRUE(turned::writeTurnedJpeg(path, orientation, upright));
        view->showPreView(*fileAt(path));
        ASSERT_TRUE(waitForImage());
        ASSERT_EQ(shown(), QStringLiteral("image"));
        const QImage image = view->imageView()->image();
        ASSERT_FALSE(image.isNull());
        // Portrait, 3 by 4, within the rounding of one pixel.
        EXPECT_LT(image.width(), image.height());
        EXPECT_NEAR(double(image.width()) / image.height(), 0.75, 0.01);
        EXPECT_TRUE(turned::showsUpright(image));
    }
}

// Sound on a computer without a sound output cannot play: the player says
// so where its position would be, and neither plays nor pretends to. Where
// there is an output, the audio player goes by the keyboard as the video
// player does: the play button and the position are Tab stops, Space plays
// and pauses, and the arrows seek and never carry the keyboard off the
// player (to a button beside it that the next Space would press).
TEST_F(FilePreviewViewTest, APlayerThatCannotPlaySaysSoAndOneThatCanGoesByTheKeyboard)
{
    const auto restore = qScopeGuard([] { MediaPlayerView::setSoundOutputForTesting(-1); });
    auto* back = new QPushButton(QStringLiteral("Back"), view.get());
    back->setGeometry(0, 0, 60, 24);
    back->setFocusPolicy(Qt::StrongFocus);
    back->show();
    back->raise();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    MediaPlayerView::setSoundOutputForTesting(0);
    view->showPreView(*copyOfMedia(QStringLiteral("tone.mp3")));
    MediaPlayerView* pane = view->audioPlayerView();
    QLabel* notice = pane->noticeLabel();
    ASSERT_TRUE(waitUntil([&] { return notice->isVisibleTo(view.get()); }));
    EXPECT_EQ(notice->text(), QStringLiteral("This file cannot be played: this computer has no sound output."));
    EXPECT_FALSE(pane->timeLabel()->isVisibleTo(view.get())) << "no 0:00 / 0:00 beside it";
    EXPECT_FALSE(pane->playPauseButton()->isEnabled());
    QTest::keyClick(pane, Qt::Key_Space);
    QTest::qWait(50);
    EXPECT_NE(pane->player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(pane->playPauseButton()->toolTip(), QStringLiteral("Play")) << "the icon does not turn to pause";

    // A computer that has a sound output. This one may have none, where a
    // player of sound alone never gets under way: the sound file played
    // here holds a picture track as well, which plays without one.
    MediaPlayerView::setSoundOutputForTesting(1);
    QFile clip(kMedia + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const FileInfoPtr sound = fileAt(writeFile(QStringLiteral("media/song.m4a"), clip.readAll()));
    ASSERT_EQ(sound->fileType(), FileType::audio);
    view->showPreView(*sound);
    ASSERT_EQ(shown(), QStringLiteral("audio"));
    QMediaPlayer* player = pane->player();
    ASSERT_TRUE(waitUntil([&] { return player->duration() > 0; }));
    EXPECT_FALSE(notice->isVisibleTo(view.get()));
    EXPECT_TRUE(pane->timeLabel()->isVisibleTo(view.get()));
    const auto focused = [] { return QApplication::focusWidget(); };
    back->setFocus(Qt::TabFocusReason);
    QList<QWidget*> met;
    for (int i = 0; i < 6 && !met.contains(focused()); ++i) {
        met << focused();
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    EXPECT_TRUE(met.contains(pane->playPauseButton()));
    EXPECT_TRUE(met.contains(pane->positionSlider()));

    for (QWidget* control :
         {static_cast<QWidget*>(pane->playPauseButton()), static_cast<QWidget*>(pane->positionSlider())}) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), control);
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Left}) {
            QTest::keyClick(focused(), key);
            EXPECT_EQ(focused(), control) << "an arrow took the keyboard away";
        }
    }
    // Back at the start, once the seeks above have settled.
    player->setPosition(0);
    ASSERT_TRUE(waitUntil([&] { return player->position() == 0 && pane->positionSlider()->value() == 0; }));
    pane->playPauseButton()->setFocus(Qt::TabFocusReason);
    // The arrow moves the position (the clip is shorter than a step: to its
    // end, where the media library may or may not go).
    QTest::keyClick(pane->playPauseButton(), Qt::Key_Right);
    EXPECT_EQ(pane->positionSlider()->sliderPosition(), player->duration());
    player->setPosition(0);
    ASSERT_TRUE(waitUntil([&] { return player->position() == 0; }));
    QTest::keyClick(pane->playPauseButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_EQ(focused(), pane->playPauseButton());
    QTest::keyClick(pane->playPauseButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->playbackState() != QMediaPlayer::PlayingState; }));
}

}  // namespace
