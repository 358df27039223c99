#pragma once

// What the program and its decoding workers (twinsweep-decode) say to each
// other, over one connected stream socket per worker. Every message is a
// head and a body of the size its kind fixes; the pixels of a picture follow
// its answer. Whoever reads checks every field before using it: a worker may
// have been taken over by the file it decodes, and its words are the file's.
//
// The program asks (a request, with the file's open descriptor passed
// alongside); the worker may ask for memory while it works (`Need`, answered
// by a `Grant`), then answers once. Nothing else is said.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace decodeprotocol {

inline constexpr uint32_t kMagic = 0x54574456;  // "TWDV"
inline constexpr uint32_t kVersion = 1;

// The descriptor the worker finds its socket at.
inline constexpr int kSocketDescriptor = 3;

// The worker's exit status when it runs out of the memory it was given.
inline constexpr int kExitOutOfMemory = 75;

// Workers are not started as programs of their own: loading the decoders'
// libraries takes a fifth of a second. The program starts one, which loads
// them and walls itself in, and asks it for each worker: it forks, and the
// copy (sharing the loaded libraries) serves the socket end it was given.

enum class Kind : uint32_t {
    hello = 1,           // worker, once, when ready for requests
    hashRequest = 2,     // the pixels the similar-image search compares
    pictureRequest = 3,  // a picture fitted into a box (a thumbnail, a preview)
    pdfRequest = 4,      // the first page of a PDF fitted into a box
    svgRequest = 5,      // an SVG drawing fitted into a box
    sizeRequest = 6,     // a picture's width and height as it shows
    need = 7,            // worker: memory wanted, in place of what it asked for before
    grant = 8,           // program: the answer to `need`
    hashAnswer = 9,
    pictureAnswer = 10,  // for picture, PDF and SVG requests; pixels follow
    sizeAnswer = 11,
    spawn = 12,          // program to the first worker: start another, with its socket's end
    spawned = 13,        // the first worker: started, with the new one's process descriptor
    outOfMemory = 14,    // worker, as it ends for want of memory
};

struct Head {
    uint32_t magic = kMagic;
    uint32_t kind = 0;
    uint32_t length = 0;  // bytes of the body
    uint32_t version = kVersion;
};

struct Hello {
    uint64_t addressSpace = 0;  // the worker's size (bytes of address space) now
    uint32_t sandbox = 0;       // the kSandbox… bits of what holds it
    uint32_t landlockVersion = 0;
};
inline constexpr uint32_t kSandboxAddressLimit = 1;
inline constexpr uint32_t kSandboxNoNewPrivileges = 2;
inline constexpr uint32_t kSandboxLandlock = 4;
inline constexpr uint32_t kSandboxSeccomp = 8;
inline constexpr uint32_t kSandboxLandlockNetwork = 16;

// Why a decode for the search gave no hash (or gave one: decoded).
enum class HashEnd : uint32_t {
    decoded = 0,
    unreadable = 1,    // no picture its decoder reads
    damaged = 2,       // its data runs out before its last row
    tooManyScans = 3,  // a JPEG asking for more scans than any encoder writes
    tooLong = 4,       // a JPEG past its time
    tooLarge = 5,      // more memory than it was granted
    changed = 6,       // the header read now is not the one the program admitted
};
inline constexpr uint32_t kLastHashEnd = uint32_t(HashEnd::changed);

struct HashRequest {
    uint32_t format = 0;  // simagex::ImageFormat as the program read the header
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reduction = 1;  // 1, 2, 4 or 8
    uint64_t memory = 0;     // bytes granted for the decode
    uint64_t fileBytes = 0;  // the file's size as the program saw it
    uint32_t wantsDigest = 0;
    uint32_t reserved = 0;
};

struct HashAnswer {
    uint32_t end = 0;  // HashEnd
    uint32_t flat = 0;
    uint64_t dct = 0;
    uint64_t gradient = 0;
    double meanColour[3] = {0, 0, 0};
    uint8_t digest[16] = {};  // MD5 of the bytes decoded
    uint32_t hasDigest = 0;
    uint32_t reserved = 0;
    uint64_t bytesRead = 0;  // what the decode read of the file: all of it
    uint64_t addressSpace = 0;
};

struct PictureRequest {
    uint32_t boxWidth = 0;  // pixels
    uint32_t boxHeight = 0;
    uint64_t budget = 0;  // the capacity of the budget it is granted from
};

struct PdfRequest {
    uint32_t boxWidth = 0;
    uint32_t boxHeight = 0;
};

using SvgRequest = PdfRequest;

struct SizeRequest {
    uint32_t reserved = 0;
    uint32_t reserved2 = 0;
};

struct Spawn {
    uint32_t reserved = 0;
    uint32_t reserved2 = 0;
};

struct Spawned {
    int32_t pid = 0;  // the new worker; its process descriptor comes with it
    uint32_t reserved = 0;
};

// The memory the work from now on takes, beyond the file: what was granted
// at an earlier need of the same request is given back first.
struct Need {
    uint64_t bytes = 0;
    uint64_t addressSpace = 0;  // the worker's size now
};

enum class GrantAnswer : uint32_t { granted = 1, refused = 2 };

struct Grant {
    uint32_t answer = 0;
    uint32_t reserved = 0;
};

// The pixels that follow an answer with an image: rows of `width` 32-bit
// pixels, top down, as Qt's 32-bit formats lay them out in memory.
enum class PixelFormat : uint32_t { none = 0, rgb32 = 1, argb32Premultiplied = 2 };

struct PictureAnswer {
    uint32_t format = 0;  // PixelFormat; none: no image follows
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hasPixelSize = 0;  // the picture's own size as it shows, from its header
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t tooLarge = 0;  // a picture that does not fit in the budget
    uint32_t reserved = 0;
    uint64_t addressSpace = 0;
};

struct SizeAnswer {
    uint32_t known = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reserved = 0;
    uint64_t addressSpace = 0;
};

template <typename Body>
inline constexpr bool kPlain = std::is_trivially_copyable_v<Body> && std::is_standard_layout_v<Body>;
static_assert(kPlain<Head> && kPlain<Hello> && kPlain<HashRequest> && kPlain<HashAnswer> && kPlain<PictureRequest>
              && kPlain<PdfRequest> && kPlain<SizeRequest> && kPlain<Need> && kPlain<Grant>
              && kPlain<PictureAnswer> && kPlain<SizeAnswer> && kPlain<Spawn> && kPlain<Spawned>);

// The body size each kind must have.
inline constexpr uint32_t bodySize(Kind kind)
{
    switch (kind) {
    case Kind::hello: return sizeof(Hello);
    case Kind::hashRequest: return sizeof(HashRequest);
    case Kind::pictureRequest: return sizeof(PictureRequest);
    case Kind::pdfRequest: return sizeof(PdfRequest);
    case Kind::svgRequest: return sizeof(SvgRequest);
    case Kind::sizeRequest: return sizeof(SizeRequest);
    case Kind::need: return sizeof(Need);
    case Kind::grant: return sizeof(Grant);
    case Kind::hashAnswer: return sizeof(HashAnswer);
    case Kind::pictureAnswer: return sizeof(PictureAnswer);
    case Kind::sizeAnswer: return sizeof(SizeAnswer);
    case Kind::spawn: return sizeof(Spawn);
    case Kind::spawned: return sizeof(Spawned);
    case Kind::outOfMemory: return 0;
    }
    return 0;
}

// Whether a head read from the socket is one of ours, of a kind the reader
// expects, with the body size that kind has.
inline bool headIs(const Head& head, Kind kind)
{
    return head.magic == kMagic && head.version == kVersion && head.kind == uint32_t(kind)
        && head.length == bodySize(kind);
}

// The side of a picture sent back may pass its box by this much (rounding).
inline constexpr uint32_t kBoxSlack = 2;

// Whether the answer's image is one the asker can take: a known format, a
// size within the box it asked for (no image at all is fine too), and a
// pixel size that is not nonsense.
inline bool answerFits(const PictureAnswer& answer, uint32_t boxWidth, uint32_t boxHeight)
{
    if (answer.hasPixelSize > 1 || answer.tooLarge > 1) {
        return false;
    }
    if (answer.hasPixelSize && (answer.pixelWidth == 0 || answer.pixelHeight == 0 || answer.pixelWidth > INT32_MAX
                                || answer.pixelHeight > INT32_MAX)) {
        return false;
    }
    if (answer.format == uint32_t(PixelFormat::none)) {
        return answer.width == 0 && answer.height == 0;
    }
    if (answer.format != uint32_t(PixelFormat::rgb32) && answer.format != uint32_t(PixelFormat::argb32Premultiplied)) {
        return false;
    }
    return answer.width > 0 && answer.height > 0 && answer.width <= uint64_t(boxWidth) + kBoxSlack
        && answer.height <= uint64_t(boxHeight) + kBoxSlack;
}

inline uint64_t pixelBytes(const PictureAnswer& answer)
{
    return uint64_t(answer.width) * answer.height * 4;
}

// The most a box may hold; larger ones are refused before asking.
inline constexpr uint32_t kLargestBoxSide = 16384;

}  // namespace decodeprotocol
