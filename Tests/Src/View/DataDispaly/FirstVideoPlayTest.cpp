// The first video played in a session, with the media back end starting
// from scratch as on a fresh account (its plug-in list built anew, which
// takes seconds, and far longer on a loaded machine): the window goes on
// answering while the back end starts, and the videos then play, H.264 and
// VP8 alike, with no word of a failure.

#include "Model/FileInfo.h"
#include "QVLibrary/RYTButton.h"
#include "QuickLook/MediaPlayerView.h"
#include "TestSupport.h"
#include "TestVideos.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QTest>
#include <QTimer>
#include <QVideoSink>

#include <gtest/gtest.h>

namespace {

class FirstVideoPlayTest : public TempHomeTest {
protected:
    static FileInfoPtr fileAt(const QString& path)
    {
        return std::make_shared<FileInfo>(ResourceValueURL(QFile::encodeName(path), ResourceValues()));
    }

    // Plays the video shown from its start and waits for its end: the frames
    // it showed while playing, or -1 when it said it cannot be played.
    static int playThrough(MediaPlayerView* pane)
    {
        EXPECT_TRUE(waitUntil([&] { return pane->player() && pane->player()->duration() > 0; },
                              std::chrono::seconds(120)));
        if (!pane->player()) {
            return -1;
        }
        QMediaPlayer* player = pane->player();
        int frames = 0;
        const auto counting = QObject::connect(player->videoSink(), &QVideoSink::videoFrameChanged, [&] {
            frames += player->playbackState() == QMediaPlayer::PlayingState ? 1 : 0;
        });
        QTest::mouseClick(pane->playPauseButton(), Qt::LeftButton);
        const bool ended = waitUntil(
            [&] {
                return pane->player() != player || player->mediaStatus() == QMediaPlayer::EndOfMedia ||
                       !pane->cannotPlayReason().isEmpty();
            },
            std::chrono::seconds(120));
        QObject::disconnect(counting);
        EXPECT_TRUE(ended);
        EXPECT_EQ(pane->cannotPlayReason(), QString());
        return pane->cannotPlayReason().isEmpty() ? frames : -1;
    }
};

}  // namespace

TEST_F(FirstVideoPlayTest, TheFirstVideosOfASessionPlayWhileTheWindowAnswersAsTheMediaBackEndStarts)
{
    if (MediaPlayerView::isBackendWarm()) {
        GTEST_SKIP() << "the media back end has started in this process already";
    }
    const QString media = scratch() + QStringLiteral("/media");
    QDir().mkpath(media);
    const QString h264 = media + QStringLiteral("/first.mp4");
    const QString vp8 = media + QStringLiteral("/second.webm");
    for (const auto& [kind, path] : {std::pair{TestVideos::Kind::h264Mp4, h264}, std::pair{TestVideos::Kind::vp8WebM, vp8}}) {
        const QString failed = TestVideos::make(kind, path, 45, scratch() + QStringLiteral("/tools"));
        if (!failed.isEmpty()) {
            GTEST_SKIP() << failed.toStdString();
        }
    }
    const QString scanner = TestVideos::pluginScanner();
    if (scanner.isEmpty()) {
        GTEST_SKIP() << "the media back end's plug-in scanner is not where it is looked for";
    }

    // The back end builds its plug-in list from scratch, through a scanner
    // that waits at a gate: its start lasts until the window lets it on (or,
    // when the window stood still all along, until the scanner gives up).
    const QString start = scratch() + QStringLiteral("/start");
    QDir().mkpath(start);
    const QString gated = start + QStringLiteral("/gst-plugin-scanner");
    {
        QFile script(gated);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    ": > '%1/started'\n"
                                    "i=0\n"
                                    "while [ ! -e '%1/go' ]; do\n"
                                    "  i=$((i + 1))\n"
                                    "  if [ $i -gt 600 ]; then : > '%1/gave-up'; break; fi\n"
                                    "  sleep 0.05\n"
                                    "done\n"
                                    "exec '%2' \"$@\"\n")
                         .arg(start, scanner)
                         .toLocal8Bit());
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    qputenv("GST_REGISTRY", QFile::encodeName(start + QStringLiteral("/registry.bin")));
    qputenv("GST_PLUGIN_SCANNER_1_0", QFile::encodeName(gated));
    qputenv("GST_PLUGIN_SCANNER", QFile::encodeName(gated));

    FilePreviewView view;
    view.resize(480, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(start + QStringLiteral("/started")); }, std::chrono::seconds(60)))
        << "the media back end did not start building its plug-in list";

    // The user chooses a video while the back end is still starting; the
    // gate opens at the window's next turn.
    QTimer::singleShot(0, [&] { QFile(start + QStringLiteral("/go")).open(QIODevice::WriteOnly); });
    view.showPreView(*fileAt(h264));
    MediaPlayerView* pane = view.videoPlayerView();
    // A slow machine drops late frames: some show, and the player never
    // says it cannot play.
    EXPECT_GT(playThrough(pane), 0);
    EXPECT_FALSE(QFile::exists(start + QStringLiteral("/gave-up")))
        << "the window stood still while the media back end started";

    view.showPreView(*fileAt(vp8));
    EXPECT_GT(playThrough(pane), 0);
}
