// Time and resident peak of each preview of a picture: the pane's preview,
// the grid cell's thumbnail and the list's pixel size. Each file runs in a
// child of its own, so the peaks do not mix; the peak is the program's own
// (the decoding workers' memory is theirs).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include <sys/wait.h>
#include <unistd.h>

#include "QLPreview.h"
#include "QLThumbnail.h"

namespace {

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::string(field).size());
        }
    }
    return -1;
}

// How a file's previews are timed: the first previews of the process, the
// second previews of the file (--warm), or its first once the previews have
// shown another picture (--ready).
enum class Start { cold, warm, ready };

void measure(const QByteArray& path, Start start)
{
    QByteArray first = path;
    if (start == Start::ready) {
        // As a pane that has shown a picture before: what the previews
        // set up once (the decoders' processes, the codecs) is ready.
        QImage other(64, 48, QImage::Format_RGB32);
        other.fill(Qt::darkCyan);
        first = "/tmp/oversized_previews_ready_" + QByteArray::number(::getpid()) + ".png";
        other.save(QString::fromLocal8Bit(first), "PNG");
    }
    if (start != Start::cold) {
        QuickLook::loadPreview(first, QSize(480, 360), 2.0);
        QuickLook::thumbnailImage(first, QSize(60, 90), 2.0);
        QuickLook::imageDimensions(first);
    }
    if (start == Start::ready) {
        ::unlink(first.constData());
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    const QuickLook::PreviewContent pane = QuickLook::loadPreview(path, QSize(480, 360), 2.0);
    const auto t1 = std::chrono::steady_clock::now();
    const QImage cell = QuickLook::thumbnailImage(path, QSize(60, 90), 2.0);
    const auto t2 = std::chrono::steady_clock::now();
    const std::optional<QSize> size = QuickLook::imageDimensions(path);
    const auto t3 = std::chrono::steady_clock::now();
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("%s: preview %s in %.1f ms, cell thumbnail %s in %.1f ms, pixel size %s in %.1f ms; resident peak +%ld MiB\n",
                path.constData(), pane.kind == QuickLook::PreviewContent::Kind::card ? "card" : "picture", ms(t0, t1),
                cell.isNull() ? "none" : "made", ms(t1, t2),
                size ? qPrintable(QStringLiteral("%1 x %2").arg(size->width()).arg(size->height())) : "unknown",
                ms(t2, t3), (statusKiB("VmHWM:") - before) / 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray how = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const Start start = how == "--warm" ? Start::warm : how == "--ready" ? Start::ready : Start::cold;
    for (int i = start == Start::cold ? 1 : 2; i < argc; ++i) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            measure(QByteArray(argv[i]), start);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
