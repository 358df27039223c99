#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "ImageHeader.h"

// Decoded pixels held at once, across every thread that decodes pictures. A
// header may declare gigabytes in a few hundred bytes, and decoders allocate
// what it declares: without a bound, a folder of such files (or of ordinary
// panoramas decoded on every core at once) takes the machine's memory.
namespace simagex {

inline constexpr uint64_t kDecodeBudgetBytes = uint64_t(512) << 20;

class DecodeBudget {
public:
    explicit DecodeBudget(uint64_t capacity = kDecodeBudgetBytes);

    // What it holds while granted; gives it back when it goes.
    class Grant {
    public:
        Grant() = default;
        Grant(Grant&& other) noexcept;
        Grant& operator=(Grant&& other) noexcept;
        Grant(const Grant&) = delete;
        Grant& operator=(const Grant&) = delete;
        ~Grant();
        uint64_t bytes() const { return bytes_; }

    private:
        friend class DecodeBudget;
        Grant(DecodeBudget* budget, uint64_t bytes);
        void release();
        DecodeBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
    };

    uint64_t capacity() const;
    void setCapacity(uint64_t capacity);
    bool fits(uint64_t bytes) const { return bytes <= capacity(); }

    // Waits until `bytes` can be held beside what is held already. Turns are
    // taken in the order asked, but one that fits now passes those ahead of
    // it that do not (so that a picture needing nearly the whole budget does
    // not hold every other decoder idle while it waits), and only a bounded
    // number of times for each: then the first waits for room and none
    // passes it. nullopt at once for more than the whole budget, and when
    // `cancelled` turns true while waiting.
    std::optional<Grant> acquire(uint64_t bytes, const std::function<bool()>& cancelled = {});

    // How many later requests may pass the first one waiting.
    static constexpr int kMostPasses = 64;

    uint64_t held() const;
    // The most held at once since made (or since the last reset).
    uint64_t peakHeld() const;
    void resetPeak();

private:
    void give(uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t capacity_;
    uint64_t held_ = 0;
    uint64_t peak_ = 0;
    struct Waiting {
        uint64_t turn;
        uint64_t bytes;
    };
    // Whether the request of `turn` is the one to be granted now.
    bool grantable(uint64_t turn) const;

    uint64_t nextTurn_ = 0;
    std::deque<Waiting> waiting_;
    int passes_ = 0;  // of the first one waiting, by those behind it
};

// Pixels decoded at 1/`reduction` of each side (JPEG only; other formats
// decode whole).
uint64_t decodedPixels(const ImageHeader& header, int reduction = 1);

// Bytes an OpenCV decode of the picture in colour (8 bits, three channels)
// holds at most: the pixels and the decoder's own buffers, at 1/`reduction`
// of each side (JPEG only decodes reduced).
uint64_t colourDecodeBytes(const ImageHeader& header, int reduction = 1);

// The same for a decode that keeps channels and depth as stored.
uint64_t unchangedDecodeBytes(const ImageHeader& header);

// The least reduction of each side, `least` or more (1, 2, 4 or 8; JPEG
// only, other formats decode whole), at which `bytes(reduction)` fits in
// `budget`; nullopt when none does.
std::optional<int> reductionWithin(const ImageHeader& header, uint64_t budget,
                                   const std::function<uint64_t(int)>& bytes, int least = 1);

}  // namespace simagex
