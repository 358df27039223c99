#pragma once

#include <chrono>
#include <functional>

#include <QFile>
#include <QImage>
#include <QSize>

namespace QuickLook {

// How long a PDF page may take to draw before its preview gives up. A
// sanitizer build draws several times slower, and an ordinary page must
// still show there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kPdfPageSeconds{12};
#else
inline constexpr std::chrono::seconds kPdfPageSeconds{4};
#endif

// Draws the first page of the PDF open in `file`, fitted into `box` pixels,
// in a decoding worker, so that a page that would draw for ever (forms that
// draw each other, an image of billions of pixels: poppler cannot be
// interrupted inside one drawing step) costs nothing once given up: the
// worker is ended when `abandoned` turns true, after kPdfPageSeconds, or
// when it fails. A null image then. Safe on any thread.
QImage renderPdfFirstPage(QFile& file, const QSize& box, const std::function<bool()>& abandoned);

}  // namespace QuickLook
