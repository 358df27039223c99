#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Pictures whose headers declare far more pixels than their files hold, made
// at run time in a few hundred bytes (or kilobytes).
namespace hostile {

// A 1-bit grey PNG of `width` x `height` pixels, all black, compressed row by
// row: 32768 x 32767 takes about 150 KB.
bool writePngBomb(const std::string& path, uint32_t width, uint32_t height);

// An 8-bit colour TIFF whose directory declares the size, with one byte of
// pixel data.
bool writeTiffDeclared(const std::string& path, uint32_t width, uint32_t height);

// A Radiance picture whose header declares the size, with one pixel of data.
bool writeHdrDeclared(const std::string& path, uint32_t width, uint32_t height);

// Files whose headers tell a reader walking them by hand another size than
// the decoder decodes, and JPEGs that ask the decoder for endless work.

// The whole file, or an empty text.
std::string readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::string& bytes);

// A grey TIFF whose size tags come twice: `width` x `height` first (what
// libtiff keeps and decodes), then `lastWidth` x `lastHeight`. With
// `withData` its pixels are all there (small sizes only), else one byte is.
bool writeTiffSizedTwice(const std::string& path, uint32_t width, uint32_t height, uint32_t lastWidth,
                         uint32_t lastHeight, bool withData);

// The JPEG with `FF 00 00 06` after its start marker, which libjpeg skips as
// junk and a walk of the segments takes for a length that lands on a frame of
// `fakeWidth` x `fakeHeight` hidden in a comment.
std::string withFakeFrame(const std::string& jpeg, uint16_t fakeWidth, uint16_t fakeHeight);

// The JPEG with its frame declaring `width` x `height`; the data stays.
std::string declaring(const std::string& jpeg, uint16_t width, uint16_t height);

// A Radiance picture of `width` x `height` whose header ends, for OpenCV's
// reader, at a 127-byte line, and which holds `-Y plantedHeight +X
// plantedWidth` after a blank line further on. With `withData` its pixels
// are all there (small sizes only), else one is.
bool writeHdrLongLine(const std::string& path, uint32_t width, uint32_t height, uint32_t plantedWidth,
                      uint32_t plantedHeight, bool withData);

// A copy of the JPEG with `count` empty comment segments after its start.
std::string withEmptyComments(const std::string& jpeg, int count);

// A progressive JPEG followed by `scans` empty scans before its end: each
// passes over every block of the picture.
std::string withEmptyScans(const std::string& progressiveJpeg, int scans);

// Pictures whose decoders spend memory or time on what no budget of pixels
// counts (valid, or nearly so).

// A copy of the PNG with `chunks` compressed text chunks (zTXt) after its
// header, each `textBytes` of text in a few kilobytes.
std::string withTextBombs(const std::string& png, int chunks, size_t textBytes);

// A copy of the JPEG with `count` empty APP1 segments after its start, which
// a decoder keeping them for their EXIF walks one list of for each.
std::string withEmptyExifSegments(const std::string& jpeg, int count);

// A copy of the JPEG with `count` comment segments of `bytes` bytes (at
// most 65533) after its start.
std::string withComments(const std::string& jpeg, int count, size_t bytes);

// A `width` x `height` colour TIFF whose one tile is declared `tileSide`
// pixels square (a multiple of 16), with `dataBytes` bytes of pixel data.
bool writeTiffOneHugeTile(const std::string& path, uint32_t width, uint32_t height, uint32_t tileSide,
                          uint32_t dataBytes);

// A grey TIFF of `side` x `side` pixels in JPEG-compressed tiles of `tile`
// pixels square, each tile the same JPEG (of `tile` x `tile` grey pixels).
bool writeTiffOfJpegTiles(const std::string& path, uint32_t side, uint32_t tile, const std::string& tileJpeg);

// An 8-bit BMP of `width` x `height` compressed as RLE8 (runs of one grey).
bool writeBmpRle8(const std::string& path, uint32_t width, uint32_t height);

}  // namespace hostile
