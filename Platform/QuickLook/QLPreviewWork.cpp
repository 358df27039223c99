#include "QLPreviewWork.h"

#include "Foundation/Dispatch.h"
#include "QLPreview.h"

#include <QCoreApplication>

namespace QuickLook {

namespace {

void closePreviews()
{
    QuickLook::setPreviewsClosing(true);
}

}  // namespace

void runPreviewWork(std::function<void()> work)
{
    DispatchQueue& queue = DispatchQueue::global(DispatchQueue::QoS::userInitiated);
    // End routines run last added first: this one, added after the queue's
    // own, tells the previews still drawing to give up before the queue
    // waits for its work at the application's end.
    static QCoreApplication* closingFor = nullptr;
    if (QCoreApplication::instance() && closingFor != QCoreApplication::instance()) {
        closingFor = QCoreApplication::instance();
        QuickLook::setPreviewsClosing(false);
        qAddPostRoutine(&closePreviews);
    }
    queue.async(std::move(work));
}

}  // namespace QuickLook
