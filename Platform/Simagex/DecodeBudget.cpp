/*
 * Keeps a count of decoded bytes held against a capacity, shared across threads under one mutex.
 * `acquire` queues each request by turn number, waits on `changed_` until `grantable` picks it,
 * then returns a `Grant` whose destruction hands the bytes back through `give`. Every change to
 * held bytes, capacity or the queue wakes all waiters to check again. The free functions estimate
 * a decode's bytes from its header and pick the least reduction that fits.
 */
#include "DecodeBudget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace simagex {

DecodeBudget::DecodeBudget(uint64_t capacity)
    : capacity_(capacity)
{
}

DecodeBudget::Grant::Grant(DecodeBudget* budget, uint64_t bytes)
    : budget_(budget)
    , bytes_(bytes)
{
}

// The source is left empty, so its destructor gives nothing back and the bytes return exactly
// once.
DecodeBudget::Grant::Grant(Grant&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr))
    , bytes_(std::exchange(other.bytes_, 0))
{
}

DecodeBudget::Grant& DecodeBudget::Grant::operator=(Grant&& other) noexcept
{
    if (this != &other) {
        // The bytes this grant held go back before it takes over the other's.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

DecodeBudget::Grant::~Grant()
{
    release();
}

void DecodeBudget::Grant::release()
{
    if (budget_) {
        budget_->give(bytes_);
        budget_ = nullptr;
        bytes_ = 0;
    }
}

uint64_t DecodeBudget::capacity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

void DecodeBudget::setCapacity(uint64_t capacity)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capacity_ = capacity;
    }
    // Waiters check again: a larger capacity may grant them, a smaller one makes `acquire` refuse
    // them.
    changed_.notify_all();
}

// Called with the mutex held. Example at capacity 512 with 400 held: the first waiter asks 300 and
// does not fit, the second asks 100 and fits, so the second is granted and the first's pass count
// becomes 1. After kMostPasses passes, only the first can be granted.
bool DecodeBudget::grantable(uint64_t turn) const
{
    for (size_t i = 0; i < waiting_.size(); ++i) {
        const Waiting& waiting = waiting_[i];
        const bool fits = held_ + waiting.bytes <= capacity_;
        if (waiting.turn == turn) {
            return fits && (i == 0 || passes_ < kMostPasses);
        }
        if (fits) {
            return false;  // one asked before and fits: its turn first
        }
    }
    return false;
}

std::optional<DecodeBudget::Grant> DecodeBudget::acquire(uint64_t bytes, const std::function<bool()>& cancelled)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Such a request could never fit, so it is refused before it joins the queue.
    if (bytes > capacity_) {
        return std::nullopt;
    }
    const uint64_t turn = nextTurn_++;
    waiting_.push_back({turn, bytes});
    // Out of the queue, granted or not; only a grant passes the first.
    const auto leave = [&](bool granted) {
        const auto at = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.turn == turn; });
        // A new first waiter starts with no passes; only a grant behind the first counts as a
        // pass.
        if (at == waiting_.begin()) {
            passes_ = 0;  // another is first now
        } else if (granted) {
            ++passes_;
        }
        waiting_.erase(at);
    };
    while (!grantable(turn)) {
        // The capacity may have shrunk below this request while it waited.
        if ((cancelled && cancelled()) || bytes > capacity_) {
            leave(false);
            lock.unlock();
            // The queue changed, so those behind it may now be grantable.
            changed_.notify_all();
            return std::nullopt;
        }
        // The cancel flag is not ours to be told of: look at it now and then.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    leave(true);
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    lock.unlock();
    changed_.notify_all();
    // The grant keeps a pointer to this budget, which must outlive it.
    return Grant(this, bytes);
}

void DecodeBudget::give(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clamped so that `held_` never wraps below zero.
        held_ -= std::min(held_, bytes);
    }
    changed_.notify_all();
}

uint64_t DecodeBudget::held() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

uint64_t DecodeBudget::peakHeld() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void DecodeBudget::resetPeak()
{
    std::lock_guard<std::mutex> lock(mutex_);
    peak_ = held_;
}

uint64_t decodedPixels(const ImageHeader& header, int reduction)
{
    const uint64_t r = header.format == ImageFormat::jpeg ? uint64_t(std::clamp(reduction, 1, 8)) : 1;
    // Each side is rounded up: 4000x3000 at 8 gives 500 x 375 = 187500 pixels.
    return ((header.width + r - 1) / r) * ((header.height + r - 1) / r);
}

uint64_t colourDecodeBytes(const ImageHeader& header, int reduction)
{
    const uint64_t pixels = decodedPixels(header, reduction);
    uint64_t perPixel = 3;
    switch (header.format) {
    case ImageFormat::jpeg:
        perPixel += 3;  // a copy turned by the orientation tag
        break;
    case ImageFormat::radiance:
        perPixel += 12;  // floats first, made 8-bit after
        break;
    case ImageFormat::jpeg2000:
    case ImageFormat::openExr:
        perPixel += 4 * uint64_t(header.channels);  // the codec's own planes
        break;
    default:
        break;
    }
    // A 4000x3000 JPEG at 1 takes 12000000 x 6 = 72000000 bytes plus the decoder's buffers.
    return pixels * perPixel + header.decoderBufferBytes;
}

uint64_t unchangedDecodeBytes(const ImageHeader& header)
{
    return header.pixels() * uint64_t(header.channels) * uint64_t(header.bytesPerSample) + header.decoderBufferBytes;
}

std::optional<int> reductionWithin(const ImageHeader& header, uint64_t budget,
                                   const std::function<uint64_t(int)>& bytes, int least)
{
    const bool jpeg = header.format == ImageFormat::jpeg;
    // With JPEG and a least of 2, reductions 2, 4 and 8 are tried; other formats try only 1.
    for (int reduction = jpeg ? std::clamp(least, 1, 8) : 1; reduction <= (jpeg ? 8 : 1); reduction *= 2) {
        if (bytes(reduction) <= budget) {
            return reduction;
        }
    }
    return std::nullopt;
}

}  // namespace simagex
