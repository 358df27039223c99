#pragma once

#include <QImage>

#include "DecodeBudget.h"
#include "DecodeClient.h"

// The previews' side of the decoding workers: every picture, PDF page and
// SVG drawing a preview shows is decoded by a worker of these, never in the
// program itself.
namespace QuickLook {

// The previews' workers: a few at once (the pane and the grids' thumbnails).
decodeworker::DecodeWorkers& previewWorkers();

// The decoded pixels every preview of the process holds at once.
simagex::DecodeBudget& previewBudget();

// How long a preview may take, with the pane's own give-up and the
// program's end; `stop` as the caller gives it (may be empty).
decodeworker::Asker previewAsker(const std::function<bool()>& stop, double seconds);

// The image a worker sent; null when it sent none.
QImage imageOf(const decodeworker::PictureReply& reply);

// Files whose decode ended a worker (it died, or ran out of time or
// memory) are not handed to a worker again while they stay as they are.
bool spentBefore(int fd);
void markSpent(int fd);

}  // namespace QuickLook
