/*
 * Holds the previews' process-wide decoding resources, a decode budget and a pool of decoding
 * workers, both made on first use and never destroyed. It also turns worker replies into QImages.
 * previewAsker builds the stop test and the time limit for each request, and imageOf copies a
 * reply's rows into an image. spentBefore and markSpent share, under a mutex, a set of file
 * identities taken from open descriptors, so a file whose decode ended a worker is recognised
 * while it stays unchanged.
 */
#include "QLDecoding.h"

#include "QLPreview.h"

#include "DecodeBudget.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include <sys/stat.h>

namespace QuickLook {

namespace {

using Identity = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

// The identity is the device, inode, size, modification time and change time, each time in
// nanoseconds. Any edit changes it, so an edited file is decoded again.
std::optional<Identity> identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return Identity{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

std::mutex& spentMutex()
{
    // Allocated and never deleted, so no destructor runs on it at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::set<Identity>& spent()
{
    static auto* files = new std::set<Identity>;
    return *files;
}

}  // namespace

simagex::DecodeBudget& previewBudget()
{
    // Never destroyed: a preview still decoding as the program ends gives
    // its grant back to it.
    static auto* budget = new simagex::DecodeBudget();
    return *budget;
}

decodeworker::DecodeWorkers& previewWorkers()
{
    // Never destroyed: a preview still decoding as the program ends gives
    // its worker back to it.
    static auto* workers = [] {
        auto* made = new decodeworker::DecodeWorkers(3, 2);
        made->prepare();
        return made;
    }();
    return *workers;
}

namespace {

std::atomic<double> gSecondsForTesting{0};

}  // namespace

decodeworker::Asker previewAsker(const std::function<bool()>& stop, double seconds)
{
    decodeworker::Asker asker;
    // Copies the caller's test. The request stops when the previews close or when that test says
    // so; an empty test counts as never.
    asker.stop = [stop] { return previewsClosing() || (stop && stop()); };
    const double testing = gSecondsForTesting.load();
    // A positive testing value replaces the caller's seconds. CPU time is given the same limit as
    // wall time.
    asker.clock.wallSeconds = testing > 0 ? testing : seconds;
    asker.clock.cpuSeconds = asker.clock.wallSeconds;
    return asker;
}

void setPreviewSecondsForTesting(double seconds)
{
    gSecondsForTesting.store(seconds);
}

QImage imageOf(const decodeworker::PictureReply& reply)
{
    using decodeprotocol::PixelFormat;
    const decodeprotocol::PictureAnswer& answer = reply.answer;
    // Gives a null image when the worker did not answer, the answer has no pixel format, or the
    // pixel byte count differs from what the answer's size and format need. That last check keeps
    // the row copies within the reply.
    if (reply.outcome != decodeworker::Outcome::answered || answer.format == uint32_t(PixelFormat::none)
        || reply.pixels.size() != decodeprotocol::pixelBytes(answer)) {
        return {};
    }
    QImage image(int(answer.width), int(answer.height),
                 answer.format == uint32_t(PixelFormat::rgb32) ? QImage::Format_RGB32
                                                               : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    // Rows are packed at four bytes per pixel: at width 100, each row is 400 bytes and row y
    // starts at y * 400.
    const size_t row = size_t(answer.width) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), reply.pixels.data() + size_t(y) * row, row);
    }
    return image;
}

bool spentBefore(int fd)
{
    const std::optional<Identity> identity = identityOf(fd);
    std::lock_guard<std::mutex> lock(spentMutex());
    // A descriptor that fstat cannot describe never counts as spent.
    return identity && spent().count(*identity) > 0;
}

void markSpent(int fd)
{
    // When fstat fails, nothing is recorded.
    if (const std::optional<Identity> identity = identityOf(fd)) {
        std::lock_guard<std::mutex> lock(spentMutex());
        spent().insert(*identity);
    }
}

}  // namespace QuickLook
