#include "QLPdfPage.h"

#include <poppler-qt6.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace QuickLook {

namespace {

// What the child sends ahead of the pixels.
struct PageHeader {
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;
    qint32 bytesPerLine = 0;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

QImage drawPage(QFile& file, const QSize& box)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document || document->isLocked() || document->numPages() < 1) {
        return {};
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) {
        return {};
    }
    const QSizeF points = page->pageSizeF();  // 1/72 inch
    if (points.isEmpty()) {
        return {};
    }
    const QSizeF fitted = points.scaled(QSizeF(box), Qt::KeepAspectRatio);
    const double dpi = 72.0 * fitted.width() / points.width();
    return page->renderToImage(dpi, dpi);
}

// The child's whole life: draw, send, end without running the parent's
// exit handlers or flushing its buffers.
[[noreturn]] void childMain(QFile& file, const QSize& box, int out)
{
    // A crash on a damaged file ends only this child, silently: the
    // program's crash handlers are not its to run.
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGALRM, SIGPIPE}) {
        std::signal(sig, SIG_DFL);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Ends it even should the parent never read.
    ::alarm(unsigned(kPdfPageSeconds.count()) + 2);
    const QImage image = drawPage(file, box);
    PageHeader header;
    if (!image.isNull()) {
        header = {image.width(), image.height(), qint32(image.format()), qint32(image.bytesPerLine())};
    }
    bool sent = writeAll(out, reinterpret_cast<const char*>(&header), sizeof header);
    if (sent && !image.isNull()) {
        sent = writeAll(out, reinterpret_cast<const char*>(image.constBits()), size_t(image.sizeInBytes()));
    }
    ::_exit(sent ? 0 : 1);
}

void endChild(pid_t child, bool kill)
{
    if (kill) {
        ::kill(child, SIGKILL);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

QImage renderPdfFirstPage(QFile& file, const QSize& box, const std::function<bool()>& abandoned)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        childMain(file, box, pipe[1]);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        return {};
    }

    const auto deadline = std::chrono::steady_clock::now() + kPdfPageSeconds;
    QByteArray received;
    bool ended = false;
    bool failed = false;
    // The pixels of a page fitted into the box, at most; a child that
    // sends more is not believed.
    const qint64 most = qint64(sizeof(PageHeader)) + qint64(box.width() + 2) * (box.height() + 2) * 8 + 4096;
    char chunk[64 * 1024];
    while (!ended && !failed) {
        if ((abandoned && abandoned()) || std::chrono::steady_clock::now() >= deadline) {
            failed = true;
            break;
        }
        pollfd ready{pipe[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, 20);
        if (polled < 0 && errno != EINTR) {
            failed = true;
        } else if (polled > 0) {
            const ssize_t got = ::read(pipe[0], chunk, sizeof chunk);
            if (got > 0) {
                received.append(chunk, got);
                failed = received.size() > most;
            } else if (got == 0) {
                ended = true;
            } else if (errno != EINTR && errno != EAGAIN) {
                failed = true;
            }
        }
    }
    ::close(pipe[0]);
    endChild(child, failed);
    if (failed || received.size() < qsizetype(sizeof(PageHeader))) {
        return {};
    }
    PageHeader header;
    std::memcpy(&header, received.constData(), sizeof header);
    const QImage::Format format = QImage::Format(header.format);
    if (header.width <= 0 || header.height <= 0 || header.width > box.width() + 2 || header.height > box.height() + 2 ||
        format <= QImage::Format_Invalid || format >= QImage::NImageFormats) {
        return {};
    }
    QImage image(header.width, header.height, format);
    if (image.isNull() || image.depth() != 32 || image.bytesPerLine() != header.bytesPerLine ||
        received.size() - qsizetype(sizeof header) != image.sizeInBytes()) {
        return {};
    }
    std::memcpy(image.bits(), received.constData() + sizeof header, size_t(image.sizeInBytes()));
    return image;
}

}  // namespace QuickLook
