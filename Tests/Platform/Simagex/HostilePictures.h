#pragma once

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

}  // namespace hostile
