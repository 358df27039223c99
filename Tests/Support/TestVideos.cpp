/*
 * Makes short test videos by running gst-launch-1.0 with a pipeline built as one string and split
 * into arguments, and finds the plug-in scanner by trying fixed paths and then each folder under
 * /usr/lib. make reports failure as a sentence rather than a flag, so a caller can skip a test
 * with the reason.
 */
#include "TestVideos.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace TestVideos {

QString make(Kind kind, const QString& path, int frames, const QString& scratch)
{
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launch.isEmpty()) {
        return QStringLiteral("gst-launch-1.0 is not installed (gstreamer1.0-tools)");
    }
    const QString source = QStringLiteral("videotestsrc pattern=ball num-buffers=%1 ! "
                                          "video/x-raw,width=320,height=240,framerate=30/1 ! ")
                               .arg(frames);
    const QString encode = kind == Kind::h264Mp4 ? QStringLiteral("x264enc ! h264parse ! mp4mux")
                                                 : QStringLiteral("vp8enc ! webmmux");
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(scratch);
    // GST_REGISTRY sends the tool's plug-in list to a file in `scratch`, so building it never
    // touches the list the test itself uses.
    environment.insert(QStringLiteral("GST_REGISTRY"), scratch + QStringLiteral("/tools-registry.bin"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-q")};
    // The pipeline is split at each space into arguments, so `path` must hold no space; for 60
    // frames the arguments begin -q videotestsrc pattern=ball num-buffers=60 !.
    arguments += (source + encode + QStringLiteral(" ! filesink location=") + path).split(QLatin1Char(' '));
    tool.start(launch, arguments);
    // Two minutes at most. A timeout, a crash, a nonzero exit or an empty output file each count
    // as failure, and the merged output becomes the reason.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0 ||
        QFileInfo(path).size() == 0) {
        return QStringLiteral("gst-launch-1.0 could not make %1: %2")
            .arg(path, QString::fromLocal8Bit(tool.readAll()).trimmed());
    }
    return {};
}

QString pluginScanner()
{
    const QString tail = QStringLiteral("/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner");
    QStringList candidates{QStringLiteral("/usr/lib") + tail, QStringLiteral("/usr/libexec/gstreamer-1.0/gst-plugin-scanner")};
    // Each folder under /usr/lib is tried as a multiarch folder. The fixed paths go first, and the
    // first executable candidate wins.
    for (const QString& multiarch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        candidates << QStringLiteral("/usr/lib/") + multiarch + tail;
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isExecutable()) {
            return candidate;
        }
    }
    return {};
}

}  // namespace TestVideos
