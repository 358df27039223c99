#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QSize>

// Pictures for the previews, decoded in the worker: Qt's readers first
// (with scaled decoding), OpenCV for what Qt cannot read (JPEG 2000,
// Radiance, Sun raster, ...). Sizes come from the picture's header. A decode
// holds its pixels within what the program grants it from the previews'
// budget, reduced where the format allows; a picture that cannot fit is not
// decoded at all.
namespace decodeworker {

class FileCopy;

struct DecodedPicture {
    QImage image;                    // null when the file could not be shown
    std::optional<QSize> pixelSize;  // from the header; none when it is no picture
    bool tooLarge = false;           // a picture whose pixels do not fit in the budget
};

// Asks the program for `bytes` more memory; false when refused.
using Acquire = std::function<bool(uint64_t bytes)>;

// The picture fitted into `box` pixels (keeping its shape), decoded from
// the copy; `capacity` is the whole budget's.
DecodedPicture decodePicture(const FileCopy& copy, const QSize& box, uint64_t capacity, const Acquire& acquire);

// Width and height as the picture shows (its orientation tag counted), of
// the file open at `fd`; nullopt when it is not a picture.
std::optional<QSize> pictureSize(int fd);

}  // namespace decodeworker
