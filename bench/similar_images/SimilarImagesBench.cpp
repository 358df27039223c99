// Times the similar-image screens over a real search of generated JPEGs, and
// takes screenshots of their states. Run it under Xvfb:
//
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/similar_images [--folder DIR] [--bases N] [--size WxH]
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/similar_images --screenshots DIR
//
// A frame is one uninterrupted stretch of main-thread work (one event the
// application dispatches); a 5 ms watchdog timer measures the longest time
// the main thread did not get round to it. Both are printed per action.

#include "ImageSet.h"

#include "Foundation/FileManager.h"
#include "Foundation/UserDefaults.h"
#include "GA/QVDASocketServer.h"
#include "Main/AppDelegate.h"
#include "Main/MainMenu.h"
#include "Main/MainViewController.h"
#include "Main/MainWindow.h"
#include "Manager/ScanImagesManager.h"
#include "QVLibrary/RYSelectView.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "../LiveAppearance.h"
#include "QVLibrary/RYTFullSizeWindow.h"
#include "View/ScanImagesViewController/DupImagePreview.h"
#include "View/ScanImagesViewController/DupImagePreviewView.h"
#include "QuickLook/QLPreviewView.h"
#include "QuickLook/QLThumbnail.h"
#include "View/ScanImagesViewController/ImageGridView.h"
#include "View/ScanImagesViewController/ImageListView.h"
#include "View/ScanImagesViewController/ImageThumbnailLoader.h"
#include "View/ScanImagesViewController/ImagesScanResultViewController.h"
#include "View/CustomView/CircularProgressView.h"
#include "View/ScanImagesViewController/ImagesScanningViewController.h"
#include "View/ScanImagesViewController/ScanImagesCollectionViewController.h"
#include "View/ScanImagesViewController/ScanImagesListViewController.h"
#include "View/ScanImagesViewController/ScanImagesViewController.h"
#include "Window/FinishWindowController.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPalette>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <ctime>
#include <unistd.h>

namespace {

// The program's start-up sends its standard output to its log: the figures
// go to the terminal through a copy taken before.
FILE* gOut = stdout;

// Writes to the saved terminal copy and flushes after every line, so the figures appear at once
// even while the program's own output goes elsewhere.
template <typename... Args>
void say(const char* format, Args... args)
{
    std::fprintf(gOut, format, args...);
    std::fflush(gOut);
}

// ---------------------------------------------------------------------------
// Frames and the watchdog

// Processor time of the calling thread, which a busy machine does not stretch.
double threadCpuMs()
{
    // Counts only the time this thread ran, so it can be set against the wall time of the same
    // frame.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wraps every event dispatch so that each outermost dispatch on the main thread is recorded as one
// frame.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // depth_ counts calls nested inside a dispatch. Only the outermost call starts the clocks and
    // records the frame, so events sent from inside a handler are part of the frame that sent
    // them.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ == 0) {
            clock_.restart();
            cpuStart_ = threadCpuMs();
        }
        // With BENCH_DETAIL set while recording, each paint event is timed by itself. Paints over
        // 15 ms are printed with the class of the widget and of its parent. This branch returns
        // before the frame bookkeeping below.
        if (event->type() == QEvent::Paint && recording && qEnvironmentVariableIsSet("BENCH_DETAIL")) {
            QElapsedTimer paint;
            paint.start();
            const bool handled = QApplication::notify(receiver, event);
            const double ms = double(paint.nsecsElapsed()) / 1e6;
            --depth_;
            if (ms > 15) {
                const QWidget* widget = qobject_cast<QWidget*>(receiver);
                const QWidget* parent = widget ? widget->parentWidget() : nullptr;
                std::fprintf(gOut, "paint %.1f ms %s in %s\n", ms, receiver->metaObject()->className(),
                             parent ? parent->metaObject()->className() : "-");
            }
            return handled;
        }
        // The type and class are read before dispatch and only for the outermost event. They name
        // the longest frame if this one turns out to be it.
        const int type = depth_ == 1 ? int(event->type()) : 0;
        const char* what = depth_ == 1 && receiver ? receiver->metaObject()->className() : nullptr;
        const bool result = QApplication::notify(receiver, event);
        // When the outermost call returns, the wall time and the thread's processor time are
        // pushed as a pair. The longest frame's receiver class and event type number are kept, for
        // example "QWidget event 12".
        if (--depth_ == 0 && recording) {
            const double ms = double(clock_.nsecsElapsed()) / 1e6;
            frames.push_back(ms);
            cpuFrames.push_back(threadCpuMs() - cpuStart_);
            if (ms > worst) {
                worst = ms;
                worstWhat = QStringLiteral("%1 event %2").arg(QString::fromLatin1(what ? what : "?")).arg(type);
            }
        }
        return result;
    }

    // Turned on and off by measure(), so events between measured actions are not recorded.
    bool recording = false;
    // Wall-clock milliseconds per frame; cpuFrames holds the processor milliseconds of the same
    // frames, in the same order.
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    double worst = 0;
    QString worstWhat;

    // Work called directly (not through an event) counts as a frame too.
    void frame(const std::function<void()>& work)
    {
        // Events sent synchronously inside `work` still pass through notify() at depth 0. They are
        // recorded as frames of their own, and their time also falls inside this frame.
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        work();
        if (recording) {
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpuFrames.push_back(threadCpuMs() - cpu);
        }
    }

private:
    // Nesting depth of notify() calls; 0 means no event is being dispatched.
    int depth_ = 0;
    QElapsedTimer clock_;
    double cpuStart_ = 0;
};

// The static_cast holds because main constructs a TimedApplication before any call to this.
TimedApplication* application()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Ticks every 5 ms; the longest gap past 5 ms is the longest stall.
class Watchdog {
public:
    // A precise 5 ms timer. Each tick measures the time since the previous one, and anything past
    // 5 ms is the time the main thread kept it waiting. A tick that arrives after 37 ms records a
    // 32 ms stall.
    Watchdog()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double gap = double(clock_.nsecsElapsed()) / 1e6;
            clock_.restart();
            worst_ = std::max(worst_, gap - 5.0);
        });
    }
    // Resets the worst gap, so each measure() reports only its own action.
    void start()
    {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    // Ticks that arrive early give negative gaps, so the result is never below 0.
    double stop()
    {
        timer_.stop();
        // The stretch since the last tick counts too.
        worst_ = std::max(worst_, double(clock_.nsecsElapsed()) / 1e6 - 5.0);
        return std::max(0.0, worst_);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double worst_ = 0;
};

// Set in main to a Watchdog that lives for the whole run.
Watchdog* gWatchdog = nullptr;

// Runs at least one pass of the event loop even when ms is 0, because of the do-while. Each pass
// takes at most 5 ms of events.
void spin(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

// Polls the condition between short passes of the event loop. It returns false once the timeout
// has passed, which is 60 s unless given.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads the current resident size in kB: "VmRSS:   123456 kB" gives 123456. It returns 0 when the
// file cannot be opened or has no such line.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// Runs `action`, records its frames and the watchdog, prints one line.
void measure(const char* name, const std::function<void()>& action)
{
    // Clears the previous action's frames and longest event before recording starts, so the
    // printed line covers this action alone.
    TimedApplication* app = application();
    app->frames.clear();
    app->cpuFrames.clear();
    app->worst = 0;
    app->worstWhat.clear();
    app->recording = true;
    gWatchdog->start();
    QElapsedTimer wall;
    wall.start();
    action();
    const double ms = double(wall.nsecsElapsed()) / 1e6;
    const double stall = gWatchdog->stop();
    app->recording = false;
    // Takes the vector by value, so the recorded frames stay in their order.
    auto sorted = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values;
    };
    const std::vector<double> frames = sorted(app->frames);
    const std::vector<double> cpu = sorted(app->cpuFrames);
    // The index is ⌊n × 0.99⌋, clamped to the last element. With 250 frames that is index 247;
    // with 50 frames, 49.5 rounds down to 49, the longest. No frames gives 0.
    auto p99Of = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    };
    const double longest = frames.empty() ? 0 : frames.back();
    const double longestCpu = cpu.empty() ? 0 : cpu.back();
    // "OVER 50 ms" marks an action whose stall or longest frame exceeded 50 ms.
    say("  %-42s %8.1f ms  frames %5zu  longest %6.1f ms (cpu %5.1f)  p99 %5.1f ms (cpu %5.1f)  stall %6.1f ms%s\n",
        name, ms, frames.size(), longest, longestCpu, p99Of(frames), p99Of(cpu), stall,
        stall > 50 || longest > 50 ? "  OVER 50 ms" : "");
    // With BENCH_DETAIL set, the longest event is named when it took over 20 ms.
    if (qEnvironmentVariableIsSet("BENCH_DETAIL") && app->worst > 20) {
        say("    longest event: %s\n", qPrintable(app->worstWhat));
    }
    }

// ---------------------------------------------------------------------------
// The images

// `bases` unrelated images with three altered copies each, and one base
// with `bigCopies` copies; kept in `folder` for the next run.
void makeImages(const QString& folder, int bases, int bigCopies, cv::Size size)
{
    // The marker is written last, so only a generation that finished is reused. An interrupted one
    // is written again over the files it left.
    const QString done = folder + QStringLiteral("/.complete");
    if (QFile::exists(done)) {
        return;
    }
    QDir().mkpath(folder + QStringLiteral("/big"));
    std::atomic<int> next{0};
    auto work = [&] {
        // next++ is atomic, so each base number goes to exactly one of the three threads.
        for (int b = next++; b < bases; b = next++) {
            // 500 bases per subfolder: base 1234 goes into s2.
            const QString sub = folder + QStringLiteral("/s%1").arg(b / 500);
            QDir().mkpath(sub);
            const auto kind = imageset::Kind(b % 5);
            // Seeds are 1000 + 13 b, so no two bases share a seed.
            const cv::Mat base = imageset::makeBase(kind, unsigned(1000 + b * 13), size);
            const std::string stem = (sub + QStringLiteral("/b%1").arg(b)).toStdString();
            imageset::write(stem + ".jpg", base, 90);
            // Three copies per base: half size at quality 80, quality 40, and 10 % brighter at
            // quality 85.
            imageset::write(stem + "_half.jpg", imageset::resized(base, 0.5), 80);
            imageset::write(stem + "_q40.jpg", base, 40);
            imageset::write(stem + "_bright.jpg", imageset::brightened(base, 1.1), 85);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back(work);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // One large group: a single base with `bigCopies` copies. Main asks for 999, which makes the
    // 1000-image group the benchmark picks.
    const cv::Mat big = imageset::makeBase(imageset::Kind::photo, 7, size);
    imageset::write((folder + QStringLiteral("/big/base.jpg")).toStdString(), big, 90);
    for (int c = 0; c < bigCopies; ++c) {
        // Odd copies are brightened by 1 + 0.0001 c and even copies are resized to 0.6 + 0.0003 c.
        // Together with the quality 60 + c % 35, which runs from 60 to 94, this makes every copy a
        // different file.
        const cv::Mat copy = c % 2 ? imageset::brightened(big, 1.0 + 0.0001 * c) : imageset::resized(big, 0.6 + 0.0003 * c);
        imageset::write((folder + QStringLiteral("/big/copy%1.jpg").arg(c)).toStdString(), copy, 60 + c % 35);
    }
    // Opening the file for writing creates the empty marker; nothing is written to it.
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
}

// ---------------------------------------------------------------------------
// The screen in the program's own window

struct Program {
    // The whole program's window, built anew for each Program. Destroying it takes down the window
    // and its screens.
    std::unique_ptr<MainMenu> nib;

    Program(QSize size)
    {
        nib = std::make_unique<MainMenu>();
        // Runs the delegate's two launch steps in their launch order before the window is shown.
        nib->appDelegate()->applicationWillFinishLaunching();
        nib->appDelegate()->applicationDidFinishLaunching();
        nib->window()->show();
        // The result is ignored: after 10 s the benchmark goes on regardless.
        waitUntil([] { return AppDelegate::startUpBlockDone(); }, 10000);
        nib->window()->resize(size);
        spin(200);
    }
    ~Program()
    {
        // ScanImagesManager::shared() outlives each Program. An open sheet is ended, and any
        // search is stopped and waited for, before the window that shows them is destroyed.
        if (SheetWindowController::globalSheetController()) {
            SheetWindowController::endSheet();
        }
        ScanImagesManager::shared().stop();
        ScanImagesManager::shared().waitUntilSearchEnds(10000);
        nib.reset();
        // Widgets queued for deletion go now, before the next Program builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spin(50);
    }
    MainViewController* root() const { return nib->mainWindow()->mainViewController(); }
    ScanImagesViewController* screen() const { return root()->scanImagesViewController(); }
    QWidget* window() const { return nib->window(); }

    // The folder is passed as local 8-bit bytes in a list of one.
    void start(const QString& folder) { root()->displayScanImagesViewCtr({QFile::encodeName(folder)}); }
    bool waitForEnd(int timeoutMs = 600000)
    {
        // True once the screen exists and no longer scans; it waits ten minutes unless told
        // otherwise.
        return waitUntil([this] { return screen() && !screen()->isScanning(); }, timeoutMs);
    }
};

// Waits up to 60 s for the shared sheet, then clicks its visible button whose title matches. It
// returns false when no sheet shows or no button matches. It returns true once the sheet is gone
// or its overlay has been removed.
bool answerSheet(const QString& title)
{
    if (!waitUntil([] {
            SheetWindowController* sheet = SheetWindowController::globalSheetController();
            return sheet && sheet->isShowing();
        })) {
        return false;
    }
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    // Only these two buttons are looked at; a title found on neither means no click.
    for (RYTButton* button : {sheet->determineBtn(), sheet->uncertainBtn()}) {
        if (button && button->isVisible() && button->title() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            // The QPointer becomes null if the sheet is deleted, which also counts as an answer.
            QPointer<SheetWindowController> watched(sheet);
            return waitUntil([watched] { return !watched || !ModalOverlay::overlayFor(watched.data()); });
        }
    }
    return false;
}

// Starts from the top, then moves down one page per frame. setValue clamps to the maximum, so the
// last step ends the loop.
void scrollToEnd(QAbstractScrollArea* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    spin();
    while (bar->value() < bar->maximum()) {
        application()->frame([bar] { bar->setValue(bar->value() + bar->pageStep()); });
        // Let the paint of this page happen before the next.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}

// The index in displayImageArray of the group with the most images. On a tie the first one wins,
// and an empty list gives 0.
int rowOfLargestGroup(ImagesScanResultViewController* result)
{
    const ScanImagesGroupList groups = result->displayImageArray();
    int best = 0;
    for (int i = 1; i < groups.size(); ++i) {
        if (groups.at(i)->dupImageItems().size() > groups.at(best)->dupImageItems().size()) {
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Timings

void benchmark(const QString& folder, QSize size)
{
    // One full pass over one window size: the search, the group list, the large group, three grid
    // sizes, selection, and the preview.
    say("\nWindow %d x %d\n", size.width(), size.height());
    Program program(size);
    say("  window is %d x %d\n", program.window()->width(), program.window()->height());
    // Emptied so the grids decode their thumbnails from the start, not from a previous window
    // size.
    ImageThumbnailLoader& loader = ImageThumbnailLoader::shared();
    loader.clear();

    // Covers the search and its measure together. The line printed after it gives the search in
    // seconds beside its groups and images.
    QElapsedTimer scanClock;
    scanClock.start();
    // Includes every repaint of the live grid that the search triggers while it runs.
    measure("scan with the live grid", [&] {
        program.start(folder);
        if (!program.waitForEnd()) {
            say("  the search did not end\n");
        }
    });
    ScanImagesViewController* screen = program.screen();
    ImagesScanResultViewController* result = screen->imageResultViewCtr();
    qint64 images = 0;
    // The total across groups, so a picture counted in two groups is counted twice.
    for (const auto& group : screen->dupImagesArray()) {
        images += group->dupImageItems().size();
    }
    say("  search: %.1f s, %lld groups, %lld images; resident %ld MB\n", double(scanClock.elapsed()) / 1000,
                qlonglong(screen->dupImagesArray().size()), qlonglong(images), residentKilobytes() / 1024);
    // Records the paints that follow the switch to the result view after the search ends.
    measure("result view shown (next paints)", [&] { spin(300); });

    measure("group list scrolled end to end", [&] { scrollToEnd(result->listView()); });
    // Page by page back to the top. setValue clamps at 0, which ends the loop.
    measure("group list scrolled back", [&] {
        QScrollBar* bar = result->listView()->verticalScrollBar();
        while (bar->value() > 0) {
            application()->frame([bar] { bar->setValue(bar->value() - bar->pageStep()); });
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    });

    // With the images from makeImages, this is the big folder's group of the base and 999 copies.
    const int bigRow = rowOfLargestGroup(result);
    measure("1,000-image group chosen", [&] {
        application()->frame([&] { result->didClickItemAt(bigRow); });
        spin(100);
    });
    ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
    // Grid sizes 0, 3 and 6 on the slider. After each scroll, the loader is given up to 60 s to go
    // idle, so the decode count includes thumbnails still in flight.
    for (const int step : {0, 3, 6}) {
        const qint64 decodedBefore = loader.decodedCount();
        QElapsedTimer decodeClock;
        decodeClock.start();
        const QByteArray name = QByteArray("grid size ") + QByteArray::number(step) + " scrolled end to end";
        measure(name.constData(), [&] {
            application()->frame([&] { result->slider()->setValue(step); });
            spin(50);
            scrollToEnd(grid->collectionView());
        });
        loader.waitForIdle(60000);
        const qint64 decoded = loader.decodedCount() - decodedBefore;
        // The rate is decoded × 1000 / milliseconds, with the milliseconds at least 1: 1500
        // decoded in 3000 ms prints 500 a second.
        say("    thumbnails decoded %lld (%.0f a second), dropped so far %lld, cache %.1f MB, resident %ld MB\n",
                    qlonglong(decoded), decoded * 1000.0 / std::max<qint64>(1, decodeClock.elapsed()),
                    qlonglong(loader.droppedCount()), double(loader.cacheBytes()) / 1e6, residentKilobytes() / 1024);
    }
    measure("select all", [&] {
        // "select all" and "clear all" click the same box; the second click is the one measured as
        // clearing.
        application()->frame([&] { result->autoSelectAll()->click(); });
        spin(50);
    });
    say("    selected %lld of %lld\n", qlonglong(screen->selectImagesNum()), qlonglong(screen->totalImageNum()));
    measure("\"Selected\" tab with everything selected", [&] {
        application()->frame([&] { result->clickSelectedTab(); });
        spin(50);
    });
    measure("\"All\" tab again", [&] {
        application()->frame([&] { result->clickAllTab(); });
        spin(50);
    });
    measure("clear all", [&] {
        application()->frame([&] { result->autoSelectAll()->click(); });
        spin(50);
    });

    // The grid scrolled to its end at size 2 while its thumbnails, dropped
    // from the cache, land one after another: run once bare, as the measure
    // of what the same repaints cost with the preview open over them.
    auto gridWithThumbnailsLoading = [&] {
        // The cache is emptied and the size set in one frame. Every cell the scroll reaches must
        // then wait for its thumbnail.
        application()->frame([&] {
            loader.clear();
            result->slider()->setValue(2);
        });
        spin(50);
        scrollToEnd(grid->collectionView());
        // Waits up to 60 s for the last pending thumbnail, then spins 100 ms more for its paint.
        waitUntil([&] { return loader.pendingCount() == 0; });
        spin(100);
    };
    measure("grid alone, thumbnails loading", gridWithThumbnailsLoading);
    // Back to size 0 before the preview, as the scrolls above started.
    application()->frame([&] { result->slider()->setValue(0); });
    spin(50);

    // A 12-megapixel photograph previewed over the window.
    QTemporaryDir scratch;
    // The scratch folder is removed when `scratch` goes out of scope at the end of benchmark().
    const QString large = scratch.path() + QStringLiteral("/large.jpg");
    // 4000 × 3000 is 12,000,000 pixels, the 12 megapixels the measure's name gives.
    imageset::write(large.toStdString(), imageset::makeBase(imageset::Kind::photo, 99, {4000, 3000}), 90);
    // The item is filled by hand with the three fields the preview reads: display path, raw byte
    // path and name.
    auto item = std::make_shared<ScanImagesItem>();
    item->setImagePath(large);
    item->setRawPath(QFile::encodeName(large));
    item->setImageName(QStringLiteral("large.jpg"));
    // The preview opens over the grid, the same grid the next measure scrolls.
    DupImagePreview preview(grid);
    QElapsedTimer previewClock;
    measure("12-megapixel preview shown", [&] {
        // Started inside the action, so the time printed below runs to the end of its spin as
        // well.
        previewClock.start();
        application()->frame([&] { preview.previewImage(item); });
        waitUntil([&] { return preview.previewView() && preview.previewView()->isVisible(); });
        spin();
    });
    say("    preview on screen after %lld ms\n", qlonglong(previewClock.elapsed()));
    // The same with the preview open: every repaint beneath runs under it.
    measure("grid under the open preview, thumbnails loading", gridWithThumbnailsLoading);
    // Closed before the line about the end, so the resident size is read with the preview gone.
    preview.closePreviewWindow();
    say("  resident at the end %ld MB, thumbnail cache %.1f MB\n", residentKilobytes() / 1024,
                double(loader.cacheBytes()) / 1e6);
}

// ---------------------------------------------------------------------------
// Screenshots

using Shot = std::function<void(QWidget*, const QString&)>;

// Each stop of the Tab chain holding the focus, from the "All" tab round to
// "Remove"; the pop-up's menu opened and moved by keys; the switch, the
// images' list and the "Selected" tab in focus.
void focusShots(QWidget* window, ScanImagesViewController* screen, ImagesScanResultViewController* result,
                const Shot& shot)
{
    // Key presses only reach the focused widget while the window is active. A window that stays
    // inactive is reported, and the shots are still taken.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        say("  the window did not become active: the focus shots show no focus\n");
    }
    // The pointer off the images, where it shows no tip.
    QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, 2)));
    // Also tells the grid the pointer left, since moving the cursor alone may not send it a leave.
    result->scanImagesViewCtr()->pointerLeft();
    // Sends each key to whichever widget holds the focus at that moment, or to the window when
    // none does.
    const auto key = [window](Qt::Key which) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, which);
    };
    // Eleven stops from the "All" tab, each shot named with its two-digit number and the focused
    // widget's object name, for example "17-focus-03-<name>". A widget with no object name leaves
    // the name part empty.
    result->allSelectView()->setFocus(Qt::TabFocusReason);
    for (int stop = 0; stop < 11; ++stop) {
        QWidget* focused = QApplication::focusWidget();
        const QString name = focused ? focused->objectName() : QStringLiteral("none");
        shot(window, QStringLiteral("17-focus-%1-%2").arg(stop, 2, 10, QLatin1Char('0')).arg(name));
        key(Qt::Key_Tab);
    }
    // Space opens the pop-up's menu and Down moves within it. Escape closes it before the switch
    // is focused.
    screen->popUpButton()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    shot(window, QStringLiteral("18-focus-popup-menu"));
    key(Qt::Key_Escape);
    // Space on the switch, then Tab into the images and Down to a row. Space on listSelectView
    // follows before the tab shot.
    result->collectionSelectView()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    shot(window, QStringLiteral("19-focus-list-switch"));
    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    shot(window, QStringLiteral("19-focus-list-image"));
    result->listSelectView()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    result->allSelectView()->setFocus(Qt::TabFocusReason);
    // Right moves from the "All" tab to "Selected", and Left moves back before the focus is
    // cleared.
    key(Qt::Key_Right);
    shot(window, QStringLiteral("20-focus-selected-tab"));
    key(Qt::Key_Left);
    // Clearing the focus keeps focus rings out of the shots taken after this.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

// "@2x" in the names of shots taken at twice the scale.
QString shotSuffix()
{
    // QT_SCALE_FACTOR is read as a number. Above 1.5 the name gets "@2x"; a value that does not
    // parse reads as 0 and gives no suffix.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    return scale > 1.5 ? QStringLiteral("@2x") : QString();
}

// Every state is shot twice, light then dark. Each state is built in a Program of its own, so
// nothing carries over between them.
void screenshots(const QString& out, const QString& images)
{
    QDir().mkpath(out);
    const QString suffix = shotSuffix();
    QTemporaryDir scratch;
    // A folder holding only a text file, so a search of it finds no picture.
    const QString empty = scratch.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    QFile note(empty + QStringLiteral("/note.txt"));
    note.open(QIODevice::WriteOnly);
    note.write("not an image\n");
    note.close();

    for (const bool dark : {false, true}) {
        // The desktop's dark palette with it, as a user in the dark
        // appearance has: the window's bars and title follow the palette.
        RYTDarkMode::setForcedAppearance(dark ? 1 : 0);
        // Dark builds a palette from one colour; light goes back to the style's standard palette.
        QApplication::setPalette(dark ? QPalette(QColor(40, 42, 46)) : QApplication::style()->standardPalette());
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Each shot waits 250 ms of events and saves to "<out>/<name>-<mode><tag><suffix>.png",
        // for example "01-empty-stopped-dark.png". The same save is then handed to
        // LiveAppearance::across, whose enabled() flag main sets from --live.
        auto shot = [&](QWidget* window, const QString& name) {
            const auto save = [&](const QString& tag) {
                spin(250);
                const QString file = QStringLiteral("%1/%2-%3%4%5.png").arg(out, name, mode, tag, suffix);
                window->grab().save(file);
                say("  %s\n", qPrintable(file));
            };
            save(QString());
            LiveAppearance::across(dark, save);
        };
        // A copy of the images per appearance: the removals take some.
        const QString folder = scratch.path() + QStringLiteral("/images-") + mode;
        QDir().mkpath(folder);
        for (const QString& name : QDir(images).entryList(QDir::Files)) {
            QFile::copy(images + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
        }
        {
            // At 1000 × 580, the same size as the benchmark's smaller window.
            Program program(QSize(1000, 580));
            program.start(empty);
            program.waitForEnd();
            shot(program.window(), QStringLiteral("01-empty-found-nothing"));
            // The same search as stopped before it found a group.
            program.screen()->imagesScanningViewCtr()->circularProgress()->setProgress(0.375);
            // The progress is set by hand before the stop is reported with 0, so the stopped state
            // shows a part-filled circle.
            program.screen()->scanImagesManagerScanDidStop(&ScanImagesManager::shared(), 0);
            shot(program.window(), QStringLiteral("01-empty-stopped"));
        }
        {
            // A Trash folder chosen: named as not searched.
            const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/files");
            // HOME points into a temporary folder (see main), so this Trash folder is made there.
            QDir().mkpath(trash);
            Program program(QSize(1000, 580));
            program.start(trash);
            program.waitForEnd();
            shot(program.window(), QStringLiteral("01-empty-trash-not-searched"));
        }
        {
            // A bindfs view of a folder searched with it: named as not
            // searched, for its images are searched where they lie.
            const QString viewed = scratch.path() + QStringLiteral("/viewed");
            // A folder with a note inside "shown", mounted at "shown view". The search of `viewed`
            // then meets the mount inside it.
            QDir().mkpath(viewed + QStringLiteral("/shown"));
            QFile::copy(empty + QStringLiteral("/note.txt"), viewed + QStringLiteral("/shown/note.txt"));
            const QString view = viewed + QStringLiteral("/shown view");
            QDir().mkpath(view);
            // Runs only when bindfs mounts, which it exits 0 for. The Program is scoped inside, so
            // it is destroyed before the lazy unmount below.
            if (QProcess::execute(QStringLiteral("bindfs"), {viewed + QStringLiteral("/shown"), view}) == 0) {
                {
                    Program program(QSize(1000, 580));
                    program.start(viewed);
                    program.waitForEnd();
                    shot(program.window(), QStringLiteral("01-empty-view-not-searched"));
                }
                {
                    // The same view beside pictures that form groups: the
                    // results name it above them.
                    const QString withView = scratch.path() + QStringLiteral("/with-view-") + mode;
                    // The images and a mounted view side by side in one folder, so the result
                    // screen has groups and the view to name above them.
                    QDir().mkpath(withView);
                    for (const QString& name : QDir(images).entryList(QDir::Files)) {
                        QFile::copy(images + QLatin1Char('/') + name, withView + QLatin1Char('/') + name);
                    }
                    const QString shown = withView + QStringLiteral("/shown");
                    QDir().mkpath(shown);
                    QFile::copy(empty + QStringLiteral("/note.txt"), shown + QStringLiteral("/note.txt"));
                    const QString inside = withView + QStringLiteral("/shown view");
                    QDir().mkpath(inside);
                    if (QProcess::execute(QStringLiteral("bindfs"), {shown, inside}) == 0) {
                        {
                            Program program(QSize(1000, 580));
                            program.start(withView);
                            program.waitForEnd();
                            // The engine's state is set to 2 by hand before the shot, as in the
                            // other result shots.
                            ScanImagesManager::shared().setScanState(2);
                            shot(program.window(), QStringLiteral("04-result-left-out"));
                        }
                        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-uz"), inside});
                    }
                }
                QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-uz"), view});
            }
        }
        {
            // The main sequence of result shots over the per-appearance copy of the images.
            Program program(QSize(1000, 580));
            program.start(folder);
            program.waitForEnd();
            ScanImagesViewController* screen = program.screen();
            ScanImagesManager& engine = ScanImagesManager::shared();
            // The engine's groups, kept to feed the hand-built scanning view and to pick the first
            // image to preview.
            const ScanImagesGroupList groups = engine.dupImages();
            // The scanning view, shown again by hand: first the animation,
            // then the live grid.
            {
                // A second screen is swapped into the window and fed the engine's callbacks by
                // hand: start, progress at 0.18 with 400 and a path, then the groups.
                auto* fresh = new ScanImagesViewController;
                program.root()->mainViewBox()->setContentView(fresh);
                fresh->scanImageManagerDidStart(&engine);
                fresh->scanImagesManagerProgressDidChanged(&engine, 0.18, 400, folder + QStringLiteral("/g3_copy1.jpg"));
                shot(program.window(), QStringLiteral("02-scanning-animation"));
                fresh->scanImagesManagerScanData(&engine, groups);
                // A name that reads as markup is shown as it is.
                fresh->scanImagesManagerProgressDidChanged(&engine, 0.64, 400,
                                                           folder + QStringLiteral("/<b>g5</b>_base.jpg"));
                // The markup-like name is shown in this live-grid shot.
                shot(program.window(), QStringLiteral("03-scanning-live-grid"));
                // The real screen is put back first, so the box no longer shows `fresh` when it is
                // deleted.
                program.root()->mainViewBox()->setContentView(screen);
                delete fresh;
            }
            engine.setScanState(2);
            ImagesScanResultViewController* result = screen->imageResultViewCtr();
            shot(program.window(), QStringLiteral("04-result-grid-size4"));
            // Some picked: two in the first group, the whole second group;
            // the pointer on the first image's magnifier.
            ScanImagesCollectionViewController* grid = result->scanImagesViewCtr();
            // Grid indexes 1 and 2 are picked, and index 1 on the result controller, as the
            // comment above lists.
            grid->selectIndex(1, RYTCheckBox::stateOn);
            grid->selectIndex(2, RYTCheckBox::stateOn);
            result->selectIndex(1, RYTCheckBox::stateOn);
            shot(program.window(), QStringLiteral("06-result-picked"));
            focusShots(program.window(), screen, result, shot);
            // At each size the pointer is moved over the first cell's centre for the shot, then
            // sent to (-1, -1) to leave it.
            for (const int step : {0, 3, 6}) {
                result->slider()->setValue(step);
                spin(50);
                ImageGridView* cells = grid->collectionView();
                const QRect first = cells->visualRect(cells->model()->index(0, 0));
                grid->pointerMoved(first.center());
                shot(program.window(), QStringLiteral("05-result-grid-size%1-picked").arg(step));
                grid->pointerMoved(QPoint(-1, -1));
            }
            // Size 3 for the tip; the real cursor and the grid's pointer are both moved to the
            // first cell.
            result->slider()->setValue(3);
            // The tip over a thumbnail.
            ImageGridView* view = grid->collectionView();
            const QRect cell = view->visualRect(view->model()->index(0, 0));
            QCursor::setPos(view->viewport()->mapToGlobal(cell.center()));
            grid->pointerMoved(cell.center());
            shot(program.window(), QStringLiteral("07-result-tip"));
            grid->pointerLeft();
            result->clickListMode();
            shot(program.window(), QStringLiteral("08-result-list"));
            result->clickSelectedTab();
            shot(program.window(), QStringLiteral("09-result-selected-tab"));
            result->clickAllTab();
            // "Selected" with nothing picked: its empty state under the tabs.
            std::vector<std::vector<bool>> kept;
            // Every selection flag is saved and cleared, so the "Selected" tab shows its empty
            // state. The flags are then restored in the same group and item order, and the box
            // state is refreshed after each change.
            for (const auto& group : result->dupImagesArray()) {
                std::vector<bool> flags;
                for (const auto& image : group->dupImageItems()) {
                    flags.push_back(image->isSelect());
                    image->setIsSelect(false);
                }
                kept.push_back(flags);
            }
            result->changeAutoSelectBoxState();
            result->clickSelectedTab();
            shot(program.window(), QStringLiteral("09-result-selected-empty"));
            result->clickAllTab();
            for (size_t g = 0; g < kept.size(); ++g) {
                const auto& items = result->dupImagesArray().at(qsizetype(g))->dupImageItems();
                for (size_t i = 0; i < kept[g].size(); ++i) {
                    items.at(qsizetype(i))->setIsSelect(kept[g][i]);
                }
            }
            result->changeAutoSelectBoxState();
            // The group list right to left.
            program.window()->setLayoutDirection(Qt::RightToLeft);
            // Right to left only for this shot, and then set back before the previews.
            shot(program.window(), QStringLiteral("09-result-right-to-left"));
            program.window()->setLayoutDirection(Qt::LeftToRight);
            result->clickCollectionMode();
            // The previews.
            const ScanImagesItemPtr first = groups.first()->dupImageItems().first();
            // The first image of the first group, which assumes the search found at least one
            // group.
            DupImagePreview preview(grid);
            preview.previewImage(first);
            waitUntil([&] { return preview.previewView() && preview.previewView()->isVisible(); }, 10000);
            shot(program.window(), QStringLiteral("10-preview"));
            preview.closePreviewWindow();
            // A text file given as an image, which shows the view for what cannot be previewed.
            auto notImage = std::make_shared<ScanImagesItem>();
            notImage->setImageName(QStringLiteral("note.txt"));
            notImage->setImagePath(empty + QStringLiteral("/note.txt"));
            notImage->setRawPath(QFile::encodeName(empty + QStringLiteral("/note.txt")));
            preview.previewImage(notImage);
            waitUntil([&] { return preview.unPreviewView() && preview.unPreviewView()->isVisible(); }, 10000);
            shot(program.window(), QStringLiteral("11-cannot-preview"));
            preview.closePreviewWindow();
            // A picture too large to decode within the previews' budget
            // (lowered here, so that an ordinary panorama stands for a bomb).
            const QString panorama = empty + QStringLiteral("/panorama.png");
            // 3000 × 2000 is 6,000,000 pixels, or 24,000,000 bytes at four bytes each. 8 << 20 is
            // 8,388,608, so the card appears in place of the picture.
            QImage wide(3000, 2000, QImage::Format_RGB32);
            wide.fill(QColor(90, 140, 200));
            wide.save(panorama);
            QuickLook::setPreviewDecodeBudgetForTesting(8 << 20);
            auto tooLarge = std::make_shared<ScanImagesItem>();
            tooLarge->setImageName(QStringLiteral("panorama.png"));
            tooLarge->setImagePath(panorama);
            tooLarge->setRawPath(QFile::encodeName(panorama));
            preview.previewImage(tooLarge);
            waitUntil([&] {
                return preview.cardView() && preview.cardView()->isVisible() &&
                       preview.cardView()->card()->shownKind() == QuickLook::PreviewContent::Kind::card;
            }, 10000);
            shot(program.window(), QStringLiteral("11-too-large-card"));
            preview.closePreviewWindow();
            // Set back to 0 once the card is shot, before the removal.
            QuickLook::setPreviewDecodeBudgetForTesting(0);
            QFile::remove(panorama);
            spin(100);
            // The removal: the question, the progress view, the finish sheet
            // and the groups left.
            screen->stopBtnAction();
            // The removal question is a sheet, so the shot waits until it shows.
            waitUntil([] {
                SheetWindowController* sheet = SheetWindowController::globalSheetController();
                return sheet && sheet->isShowing();
            });
            shot(program.window(), QStringLiteral("12-remove-question"));
            // Two of the picked images cannot go, so the groups left show
            // their failure marks.
            const ScanImagesGroupList shown = result->displayImageArray();
            // The second image of the first shown group and the first image of the second shown
            // group. Renames or removals of these two fail with EACCES; every other step returns
            // 0.
            const QSet<QByteArray> refused = {shown.at(0)->dupImageItems().at(1)->rawPath(),
                                              shown.at(1)->dupImageItems().at(0)->rawPath()};
            FileManagerFaults faults;
            faults.fail = [refused](FileStep step, const QByteArray& path) {
                return (step == FileStep::rename || step == FileStep::remove) && refused.contains(path) ? EACCES : 0;
            };
            FileManager::setFaults(faults);
            answerSheet(QStringLiteral("Yes"));
            // Taken once the card has faded in whole, not half-way.
            waitUntil([&] {
                // The overlay's alpha reaches 1.0 only once the fade-in has ended.
                const OverlayView* overlay =
                    screen->finishWindowController() ? ModalOverlay::overlayFor(screen->finishWindowController()) : nullptr;
                return overlay && overlay->alpha() >= 1.0;
            });
            shot(program.window(), QStringLiteral("14-finish-sheet"));
            // completeAciton closes the finish sheet. The wait for scan state 8 comes before the
            // faults are cleared and the groups left are shot.
            screen->finishWindowController()->completeAciton();
            waitUntil([&] { return screen->scanState() == 8; });
            FileManager::clearFaults();
            shot(program.window(), QStringLiteral("15-groups-left-deleted"));
            ImagesScanResultViewController* left = screen->imageResultViewCtr();
            // The keyboard on an image that stayed: its reason shows beside
            // it. The tip is a window of its own, so the screen is taken.
            const auto shootReason = [&](QAbstractItemView* view, const QString& name) {
                // The first row whose accessible description is not empty gets the keyboard. A
                // view with no such row is not shot.
                QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    if (!model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString().isEmpty()) {
                        program.window()->activateWindow();
                        view->setFocus(Qt::TabFocusReason);
                        view->setCurrentIndex(model->index(row, 0));
                        spin(400);
                        QWidget* window = program.window();
                        const QPoint origin = window->mapToGlobal(QPoint());
                        const QString file = QStringLiteral("%1/%2-%3%4.png").arg(out, name, mode, suffix);
                        // The screen is grabbed over the window's rectangle, so the tip window on
                        // top is in the picture.
                        window->screen()->grabWindow(0, origin.x(), origin.y(), window->width(), window->height()).save(file);
                        say("  %s (tip %s)\n", qPrintable(file), QToolTip::isVisible() ? qPrintable(QToolTip::text()) : "not shown");
                        QToolTip::hideText();
                        return;
                    }
                }
            };
            shootReason(left->scanImagesViewCtr()->collectionView(), QStringLiteral("15-groups-left-keyboard-reason"));
            // The list mode gets its own shot and its own keyboard shot, then the grid is
            // restored.
            left->clickListMode();
            shot(program.window(), QStringLiteral("16-groups-left-list"));
            shootReason(left->scanimagesListViewCtr()->listView(), QStringLiteral("16-groups-left-list-keyboard-reason"));
            left->clickCollectionMode();
            // The removal view in progress, fed by hand.
            screen->removeManagerDidStart(&engine);
            // The removal view is fed its start and a progress of 0.42 by hand.
            screen->removeManagerProgressDidChange(&engine, 0.42);
            shot(program.window(), QStringLiteral("13-removing"));
            // The engine's removal delegate is cleared before this screen goes with its Program.
            engine.setRemoveDelegate(nullptr);
        }
    }
    // -1 and the standard palette end the forced appearance after both passes.
    RYTDarkMode::setForcedAppearance(-1);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// Copies of pictures in folders that differ only in a middle folder, one
// of them named with a letter under many marks, in the list at the window's
// default size, light and dark, with the keyboard on a row.
void namesScreenshots(const QString& out, const QString& images)
{
    QDir().mkpath(out);
    const QString suffix = shotSuffix();
    QTemporaryDir scratch;
    // A long root name, so the paths in the list are too long to show whole.
    const QString root = scratch.path() + QStringLiteral("/Pictures kept from the old family computer");
    // "a" followed by twelve combining acute accents (U+0301): one letter under many marks.
    QString stacked = QStringLiteral("a");
    for (int i = 0; i < 12; ++i) {
        stacked += QChar(0x0301);
    }
    // Groups g0 and g1 only: g0 has 2 copies and g1 has 3, so seven files are copied into each
    // middle folder.
    const QStringList names = QDir(images).entryList({QStringLiteral("g0_*"), QStringLiteral("g1_*")}, QDir::Files);
    // Two folders that differ only in their middle folder. In each, g1's base is saved under the
    // stacked name.
    for (const QString& middle : {QStringLiteral("Backup"), QStringLiteral("Pictures")}) {
        const QString folder = root + QLatin1Char('/') + middle + QStringLiteral("/2023/a trip with the family to the lake");
        QDir().mkpath(folder);
        for (const QString& name : names) {
            const QString shown = name.startsWith(QLatin1String("g1_base")) ? stacked + QStringLiteral(".jpg") : name;
            QFile::copy(images + QLatin1Char('/') + name, folder + QLatin1Char('/') + shown);
        }
    }
    for (const bool dark : {false, true}) {
        RYTDarkMode::setForcedAppearance(dark ? 1 : 0);
        QApplication::setPalette(dark ? QPalette(QColor(40, 42, 46)) : QApplication::style()->standardPalette());
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // At 1000 × 625, in list mode.
        Program program(QSize(1000, 625));
        program.start(root);
        program.waitForEnd();
        // The engine's state is set to 2 by hand before list mode, as in the other result shots.
        ScanImagesManager::shared().setScanState(2);
        ImagesScanResultViewController* result = program.screen()->imageResultViewCtr();
        result->clickListMode();
        spin(400);
        QWidget* window = program.window();
        // Grabs the screen over the window so a tip, which is a window of its own, shows in the
        // picture.
        const auto grabScreen = [&](const QString& name) {
            spin(400);
            const QPoint origin = window->mapToGlobal(QPoint());
            const QString file = QStringLiteral("%1/%2-%3%4.png").arg(out, name, mode, suffix);
            window->screen()->grabWindow(0, origin.x(), origin.y(), window->width(), window->height()).save(file);
            say("  %s (%dx%d, tip %s)\n", qPrintable(file), window->width(), window->height(),
                QToolTip::isVisible() ? qPrintable(QToolTip::text()) : "not shown");
        };
        const int groups = int(result->displayImageArray().size());
        // One shot per group, each group made current in the group list first.
        for (int group = 0; group < groups; ++group) {
            result->listView()->setCurrentIndex(result->listView()->model()->index(group, 0));
            spin(300);
            grabScreen(QStringLiteral("names-list-group%1").arg(group));
        }
        // The keyboard on the second row: its whole path beside it.
        QAbstractItemView* list = result->scanimagesListViewCtr()->listView();
        // Home then Down puts the keyboard on the second row.
        window->activateWindow();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        grabScreen(QStringLiteral("names-list-keyboard"));
        QToolTip::hideText();
    }
    // Ends the forced appearance and returns to the standard palette.
    RYTDarkMode::setForcedAppearance(-1);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void makeScreenshotImages(const QString& folder)
{
    // Eight bases with 2 + g % 3 copies each (2, 3, 4, 2, 3, 4, 2, 3): 31 files. Even copies are
    // resized to 0.8 or 0.6, odd copies are brightened by 5 %, and quality falls by one per copy.
    QDir().mkpath(folder);
    for (int g = 0; g < 8; ++g) {
        const cv::Mat base = imageset::makeBase(imageset::Kind(g % 5), unsigned(31 + g * 7), {640, 480});
        const std::string stem = (folder + QStringLiteral("/g%1").arg(g)).toStdString();
        imageset::write(stem + "_base.jpg", base, 92);
        for (int c = 0; c < 2 + g % 3; ++c) {
            const cv::Mat copy = c % 2 == 0 ? imageset::resized(base, 0.8 - 0.1 * c) : imageset::brightened(base, 1.05);
            imageset::write(stem + "_copy" + std::to_string(c) + ".jpg", copy, 80 - c);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The duplicate is taken before the application starts, so `gOut` still reaches the terminal
    // once start-up sends standard output to the log. If fdopen fails, stdout stays.
    if (FILE* copy = fdopen(dup(STDOUT_FILENO), "w")) {
        gOut = copy;
    }
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Where the images are made and kept."),
                                    QStringLiteral("DIR"), QStringLiteral("bench/out/similar_images"));
    QCommandLineOption basesOption(QStringLiteral("bases"), QStringLiteral("Unrelated images, three copies each."),
                                   QStringLiteral("N"), QStringLiteral("5000"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size; both sizes when not given."),
                                  QStringLiteral("WxH"));
    QCommandLineOption shotsOption(QStringLiteral("screenshots"), QStringLiteral("Write screenshots here."),
                                   QStringLiteral("DIR"));
    QCommandLineOption liveOption(QStringLiteral("live"),
                                  QStringLiteral("Shoot each state again after a switch of the desktop's appearance and "
                                                 "after the switch back."));
    QCommandLineOption namesShotsOption(QStringLiteral("names-screenshots"),
                                        QStringLiteral("Write screenshots of the list's paths and names here."),
                                        QStringLiteral("DIR"));
    parser.addOptions({folderOption, basesOption, sizeOption, shotsOption, namesShotsOption, liveOption});
    parser.process(app);
    // Read by LiveAppearance::across in every shot.
    LiveAppearance::enabled() = parser.isSet(liveOption);

    // Everything the program would write goes to a temporary home.
    QTemporaryDir home;
    // HOME and the XDG folders point into a temporary folder, and the defaults are reset after
    // they change. The program's writes thus stay in a folder removed on exit.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    UserDefaults::resetStandardUserDefaults();
    QVDASocketServer::defaultManager().setSpawnHelper(false);
    // Made after the application, since its QTimer needs the application's event loop.
    Watchdog watchdog;
    gWatchdog = &watchdog;

    // --names-screenshots is checked first; with both options given, only the names shots are
    // taken.
    if (parser.isSet(namesShotsOption)) {
        // The shot images are made inside the temporary home and go with it.
        const QString images = home.path() + QStringLiteral("/shots-images");
        makeScreenshotImages(images);
        namesScreenshots(parser.value(namesShotsOption), images);
        return 0;
    }
    if (parser.isSet(shotsOption)) {
        const QString images = home.path() + QStringLiteral("/shots-images");
        makeScreenshotImages(images);
        screenshots(parser.value(shotsOption), images);
        return 0;
    }
    const QString folder = QDir(parser.value(folderOption)).absolutePath();
    // toInt() gives 0 for text that is not a number, and 0 bases leaves only the large group.
    const int bases = parser.value(basesOption).toInt();
    QElapsedTimer made;
    made.start();
    // 999 copies of one base at 320 × 240, which makes the 1000-image group timed in benchmark().
    makeImages(folder, bases, 999, {320, 240});
    say("Images in %s (%d bases with three copies, one with 999), ready after %.1f s\n", qPrintable(folder),
                bases, double(made.elapsed()) / 1000);
    // Both window sizes unless --size is given. "WxH" is split at 'x', and a missing part becomes
    // 0.
    QList<QSize> sizes = {QSize(1000, 580), QSize(1920, 1080)};
    if (parser.isSet(sizeOption)) {
        const QStringList parts = parser.value(sizeOption).split(QLatin1Char('x'));
        sizes = {QSize(parts.value(0).toInt(), parts.value(1).toInt())};
    }
    for (const QSize& size : sizes) {
        benchmark(folder, size);
    }
    return 0;
}
