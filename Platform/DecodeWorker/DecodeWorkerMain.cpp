// twinsweep-decode: decodes pictures and PDF pages for Twinsweep, one file
// at a time, each given as an open descriptor over the socket the program
// started it with. It loads every decoder it may need first, then walls
// itself in (WorkerSandbox) before it reads any file, and never opens a
// file by name but its own copy of the one it was given (and fonts).
#include "DecodeProtocol.h"
#include "DecodeSocket.h"
#include "FileCopy.h"
#include "PageDrawing.h"
#include "PictureDecoder.h"
#include "WorkerSandbox.h"

#include "DecodeBudget.h"
#include "ImageCompleteness.h"
#include "ImageHash.h"
#include "ImageHeader.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <poppler-qt6.h>

using namespace decodeprotocol;

namespace {

constexpr int kSocket = kSocketDescriptor;

[[noreturn]] void quit()
{
    ::_exit(0);
}

bool readAll(void* data, size_t size)
{
    return receiveAll(kSocket, data, size);
}

bool writeAll(const void* data, size_t size)
{
    return sendAll(kSocket, data, size);
}

template <typename Body>
void send(Kind kind, const Body& body)
{
    if (!decodeprotocol::send(kSocket, kind, body)) {
        quit();  // the program is gone
    }
}

template <typename Body>
Body receiveBody()
{
    Body body;
    if (!readAll(&body, sizeof body)) {
        quit();
    }
    return body;
}

// Asks the program for memory; true when granted.
bool ask(uint64_t bytes)
{
    Need need;
    need.bytes = bytes;
    need.addressSpace = decodeworker::addressSpaceNow();
    send(Kind::need, need);
    Head head;
    Grant grant;
    if (!readAll(&head, sizeof head) || !headIs(head, Kind::grant) || !readAll(&grant, sizeof grant)) {
        quit();
    }
    return grant.answer == uint32_t(GrantAnswer::granted);
}

void answerHash(int fd, const HashRequest& request)
{
    HashAnswer answer;
    decodeworker::FileCopy::Failure why = decodeworker::FileCopy::Failure::none;
    const std::unique_ptr<decodeworker::FileCopy> copy =
        decodeworker::FileCopy::of(fd, request.wantsDigest != 0, &why);
    // Nothing reads the program's file from here on: only the copy.
    ::close(fd);
    const int reduction = int(request.reduction);
    if (!copy) {
        answer.end = uint32_t(why == decodeworker::FileCopy::Failure::tooLarge ? HashEnd::tooLarge : HashEnd::unreadable);
    } else if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) {
        answer.end = uint32_t(HashEnd::unreadable);
    } else {
        answer.bytesRead = copy->size();
        if (copy->digest()) {
            std::memcpy(answer.digest, copy->digest()->data(), sizeof answer.digest);
            answer.hasDigest = 1;
        }
        // The header of the bytes read now: another than the one the program
        // granted memory for, and the file changed between the two.
        const std::optional<simagex::ImageHeader> header = simagex::readImageHeader(copy->path());
        if (!header || uint32_t(header->format) != request.format || header->width != request.width
            || header->height != request.height) {
            answer.end = uint32_t(HashEnd::changed);
        } else if (!simagex::imageDataComplete(copy->path())) {
            answer.end = uint32_t(HashEnd::damaged);
        } else {
            simagex::DecodeControl control;
            control.memory = request.memory;
            simagex::DecodeEnd end = simagex::DecodeEnd::unreadable;
            const std::optional<simagex::ImageHash> hash =
                simagex::hashFile(copy->path(), *header, reduction, control, &end);
            switch (end) {
            case simagex::DecodeEnd::decoded: answer.end = uint32_t(hash ? HashEnd::decoded : HashEnd::unreadable); break;
            case simagex::DecodeEnd::damaged: answer.end = uint32_t(HashEnd::damaged); break;
            case simagex::DecodeEnd::tooManyScans: answer.end = uint32_t(HashEnd::tooManyScans); break;
            case simagex::DecodeEnd::tooLong: answer.end = uint32_t(HashEnd::tooLong); break;
            case simagex::DecodeEnd::tooLarge: answer.end = uint32_t(HashEnd::tooLarge); break;
            case simagex::DecodeEnd::unreadable:
            case simagex::DecodeEnd::stopped: answer.end = uint32_t(HashEnd::unreadable); break;
            }
            if (hash && end == simagex::DecodeEnd::decoded) {
                answer.dct = hash->dct;
                answer.gradient = hash->gradient;
                answer.flat = hash->flat ? 1 : 0;
                for (int i = 0; i < 3; ++i) {
                    answer.meanColour[i] = hash->meanColour[size_t(i)];
                }
            }
        }
    }
    answer.addressSpace = decodeworker::addressSpaceNow();
    send(Kind::hashAnswer, answer);
}

// The image in one of the two layouts the program takes, and sent.
void sendPicture(QImage image, const std::optional<QSize>& pixelSize, bool tooLarge)
{
    PictureAnswer answer;
    if (!image.isNull()) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    }
    if (!image.isNull()) {
        answer.format = uint32_t(image.hasAlphaChannel() ? PixelFormat::argb32Premultiplied : PixelFormat::rgb32);
        answer.width = uint32_t(image.width());
        answer.height = uint32_t(image.height());
    }
    if (pixelSize && pixelSize->isValid() && !pixelSize->isEmpty()) {
        answer.hasPixelSize = 1;
        answer.pixelWidth = uint32_t(pixelSize->width());
        answer.pixelHeight = uint32_t(pixelSize->height());
    }
    answer.tooLarge = tooLarge ? 1 : 0;
    answer.addressSpace = decodeworker::addressSpaceNow();
    send(Kind::pictureAnswer, answer);
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(image.constScanLine(y), size_t(image.width()) * 4)) {
            quit();
        }
    }
}

QSize boxOf(uint32_t width, uint32_t height)
{
    return QSize(int(std::min<uint32_t>(width, kLargestBoxSide)), int(std::min<uint32_t>(height, kLargestBoxSide)));
}

void answerPicture(int fd, const PictureRequest& request)
{
    decodeworker::FileCopy::Failure why = decodeworker::FileCopy::Failure::none;
    const std::unique_ptr<decodeworker::FileCopy> copy = decodeworker::FileCopy::of(fd, false, &why);
    ::close(fd);
    if (!copy) {
        sendPicture({}, std::nullopt, why == decodeworker::FileCopy::Failure::tooLarge);
        return;
    }
    const decodeworker::DecodedPicture picture =
        decodeworker::decodePicture(*copy, boxOf(request.boxWidth, request.boxHeight), request.budget, &ask);
    sendPicture(picture.image, picture.pixelSize, picture.tooLarge);
}

void answerDocument(int fd, Kind kind, const PdfRequest& request)
{
    QFile file;
    QImage image;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const QSize box = boxOf(request.boxWidth, request.boxHeight);
        image = kind == Kind::pdfRequest ? decodeworker::drawPdfFirstPage(file, box) : decodeworker::drawSvg(file, box);
        file.close();
    }
    ::close(fd);
    if (image.width() > int(request.boxWidth + kBoxSlack) || image.height() > int(request.boxHeight + kBoxSlack)) {
        image = image.scaled(boxOf(request.boxWidth, request.boxHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    sendPicture(image, std::nullopt, false);
}

void answerSize(int fd)
{
    SizeAnswer answer;
    if (const std::optional<QSize> size = decodeworker::pictureSize(fd)) {
        answer.known = 1;
        answer.width = uint32_t(size->width());
        answer.height = uint32_t(size->height());
    }
    ::close(fd);
    answer.addressSpace = decodeworker::addressSpaceNow();
    send(Kind::sizeAnswer, answer);
}

// Every decoder loaded while files may still be opened: Qt's image
// plug-ins, the fonts of PDF pages and SVG text, OpenCV's allocator.
void loadDecoders()
{
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader reader(&nothing, format);
        reader.canRead();
    }
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                               "<text x='1' y='15' font-family='sans-serif'>Aa</text></svg>";
    QSvgRenderer renderer(drawing);
    QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        renderer.render(&painter);
    }
    const QByteArray pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 60 30]/Contents 4 0 R"
        "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
        "4 0 obj<</Length 35>>stream\nBT /F1 12 Tf 2 10 Td (Aa) Tj ET\nendstream endobj\n"
        "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    if (std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf)) {
        if (std::unique_ptr<Poppler::Page> page = document->page(0)) {
            page->renderToImage(72, 72);
        }
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    cv::setNumThreads(0);
    const simagex::OpenCvAllocationBound none(0);
}

// A worker decodes on one thread: the program runs as many workers as it
// has cores. Qt would scale and convert large pictures on a pool of
// threads, each with a stack of its own and, from the C library, a heap
// reserving 64 MiB of address space: under the worker's ceiling a thread
// that cannot start leaves Qt waiting for its part of the work for ever.
// One pool thread with a small stack, and one heap for every thread.
void oneThreadOfWork()
{
    ::mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setStackSize(1 << 20);
}

void* watchProgram(void*)
{
    // The program gone (or done with this worker): end, even mid-decode.
    for (;;) {
        pollfd hangUp{kSocket, POLLRDHUP, 0};
        const int polled = ::poll(&hangUp, 1, -1);
        if (polled > 0 && (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
            quit();
        }
    }
    return nullptr;
}

void startWatch()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, &watchProgram, nullptr) == 0) {
        ::pthread_detach(thread);
    }
    pthread_attr_destroy(&attributes);
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Out of the memory it was given: the program is told, as the worker ends.
void outOfMemory()
{
    Head head;
    head.kind = uint32_t(Kind::outOfMemory);
    head.length = 0;
    ::send(kSocket, &head, sizeof head, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::_exit(kExitOutOfMemory);
}

// A worker's whole life: requests one after the other until the program
// closes its end.
[[noreturn]] void serve(uint64_t most, uint32_t sandbox, uint32_t landlockVersion)
{
    Hello hello;
    hello.sandbox = sandbox | decodeworker::limitWorker(most);
    hello.landlockVersion = landlockVersion;
    std::set_new_handler(&outOfMemory);
    startWatch();
    hello.addressSpace = decodeworker::addressSpaceNow();
    send(Kind::hello, hello);
    for (;;) {
        Head head;
        int fd = -1;
        if (!receiveHead(kSocket, head, fd)) {
            quit();
        }
        const Kind kind = Kind(head.kind);
        if (head.magic != kMagic || head.version != kVersion || fd < 0 || head.length != bodySize(kind)) {
            quit();
        }
        switch (kind) {
        case Kind::hashRequest:
            answerHash(fd, receiveBody<HashRequest>());
            break;
        case Kind::pictureRequest:
            answerPicture(fd, receiveBody<PictureRequest>());
            break;
        case Kind::pdfRequest:
        case Kind::svgRequest:
            answerDocument(fd, kind, receiveBody<PdfRequest>());
            break;
        case Kind::sizeRequest:
            receiveBody<SizeRequest>();
            answerSize(fd);
            break;
        default:
            quit();
        }
        // What the decode took goes back to the system between files.
        ::malloc_trim(0);
    }
}

// Sends the new worker's id, with its process descriptor.
void sendSpawned(pid_t pid)
{
    Spawned spawned;
    spawned.pid = pid;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    const bool sent = decodeprotocol::send(kSocket, Kind::spawned, spawned, pidfd);
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    if (!sent) {
        quit();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Nothing of the program's but the socket stays open.
    ::close_range(kSocket + 1, ~0U, 0);
    uint64_t most = uint64_t(1) << 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--most") == 0) {
            most = std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::set_new_handler([] { ::_exit(kExitOutOfMemory); });
    qInstallMessageHandler(quiet);
    QGuiApplication application(argc, argv);
    oneThreadOfWork();
    loadDecoders();
    const decodeworker::Sandbox sandbox = decodeworker::enterSandbox();
    Hello hello;
    hello.addressSpace = decodeworker::addressSpaceNow();
    hello.sandbox = sandbox.bits;
    hello.landlockVersion = sandbox.landlockVersion;
    send(Kind::hello, hello);

    // The first worker only starts the others: each a copy of it, the
    // decoders loaded and the walls up, serving the socket end it was given.
    for (;;) {
        Head head;
        int fd = -1;
        if (!receiveHead(kSocket, head, fd)) {
            quit();
        }
        Spawn spawn;
        if (!headIs(head, Kind::spawn) || fd < 0 || !readAll(&spawn, sizeof spawn)) {
            quit();
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::dup2(fd, kSocket) < 0) {
                ::_exit(1);
            }
            ::close(fd);
            serve(most, sandbox.bits, sandbox.landlockVersion);
        }
        ::close(fd);
        if (pid < 0) {
            Spawned failed;
            failed.pid = 0;
            send(Kind::spawned, failed);
        } else {
            sendSpawned(pid);
        }
        // The workers that ended since.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}
