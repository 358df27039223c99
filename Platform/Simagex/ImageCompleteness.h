#pragma once

#include <string>

namespace simagex {

// Whether the file holds its picture whole, judged from its structure
// without decoding: a JPEG whose scan data runs out (or into zeros, as a
// download leaves a file it had set to full length) before the end-of-image
// marker, a PNG whose chunks stop before IEND, a WebP shorter than its
// header says. Decoders fill such a picture's missing rows with grey and
// report success, so the picture would pass as whole. Anything after a
// complete picture (the film of a motion photo, a camera's own data) is
// not looked at. Other formats, and files that are not pictures, are left
// to their decoder: true.
bool imageDataComplete(const std::string& path);

}  // namespace simagex
