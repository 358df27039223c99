#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Documents drawn for the previews, in the worker: the first page of a PDF
// (poppler) and an SVG drawing (Qt's renderer), fitted into a box of pixels.
namespace decodeworker {

// A null image when the file is no PDF it can draw (or is locked).
QImage drawPdfFirstPage(QIODevice& file, const QSize& box);

// SVG files are read whole; beyond this they are not drawn.
inline constexpr qint64 kSvgBytes = 32 * 1024 * 1024;

QImage drawSvg(QIODevice& file, const QSize& box);

}  // namespace decodeworker
