// Times the duplicate result panels with many groups, action by action, and
// takes screenshots of them over a real scan. Run it under Xvfb:
//
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/result_panels [--groups N] [--walk K] [--pages P]
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/result_panels --screenshots DIR
//
// A "frame" is one uninterrupted stretch of main-thread work: one event the
// application dispatches (a timer, a posted call, a paint). For every action
// the program prints the wall time, the longest frame and the 99th
// percentile of the frames. Beside the wall-clock frames it prints the
// longest frame in the main thread's own processor time, which leaves out
// the time the system gave other programs: on a busy machine the two differ.

#include "BenchSupport.h"
#include "HomeTrips.h"
#include "HostilePictures.h"
#include "PanelHarness.h"
#include "RemovalBench.h"
#include "ScanScreenBench.h"

#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Main/Utilities.h"
#include "Manager/ScanManager.h"
#include "QVLibrary/RYTButton.h"
#include "QVLibrary/RYTCheckBox.h"
#include "QVLibrary/RYTDarkMode.h"
#include "../LiveAppearance.h"
#include "QVLibrary/RYTableView.h"
#include "View/DataDispaly/CellViewDelegate.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/KPLOutlineView.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListMainTableCellView.h"
#include "View/DataDispaly/RightDataDetail/OutlineView/RightDataListOutlineModel.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/FilePreviewView.h"
#include "View/DataDispaly/RightDataDetail/PreviewView/KPLTableView.h"
#include "QuickLook/MediaPlayerView.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// ---------------------------------------------------------------------------

void benchmark(int groupCount, int walk, int pages)
{
    // The memory line is read before the groups are built and again after putIntoEngine, so the
    // printed pair shows what building the groups and handing them to the engine cost together.
    std::printf("Building %d synthetic groups... ", groupCount);
    std::fflush(stdout);
    const QString before = memoryLine();
    const DuplicateFilesList groups = makeGroups(groupCount);
    putIntoEngine(groups);
    std::printf("done (%s before, %s after)\n", qPrintable(before), qPrintable(memoryLine()));

    // The harness is a local of the loop body, so each mode gets fresh widgets that are torn down
    // before the next mode, both over the same groups.
    for (bool previewMode : {false, true}) {
        PanelHarness harness(previewMode);
        harness.resize(1000, 580);
        harness.show();
        (void)QTest::qWaitForWindowExposed(&harness);
        // As while a scan runs: the media back end loads its plug-in list
        // meanwhile.
        drain([] { return MediaPlayerView::isBackendWarm(); }, 30000);
        // The prefix holds groupCount * 99 / 100 groups. With the default of 100,000 that is
        // 99,000 groups and 1,000 left to append; with 50 it is 4950 / 100 = 49 groups and 1 left.
        const DuplicateFilesList first(groups.begin(), groups.begin() + groupCount * 99 / 100);
        const char* mode = previewMode ? "preview" : "list";

        {
            // The first timed load fills an empty panel with every group at once.
            Measure m(QStringLiteral("%1: setDataArray, %2 groups").arg(QLatin1String(mode)).arg(groupCount));
            runStep([&] {
                if (previewMode) {
                    harness.preview->setDataArray(groups);
                } else {
                    harness.list->setDataArray(groups);
                }
            });
        }
        // This step has no Measure. The panel goes back to the 99 percent prefix, so the next
        // timed step grows an already filled panel, as a refresh during a scan does, instead of
        // loading a first time.
        runStep([&] {
            if (previewMode) {
                harness.preview->setDataArray(first);
            } else {
                harness.list->setDataArray(first);
            }
        });
        {
            // The label's numbers come from the split above, for example "1000 appended to 99000"
            // with the default group count.
            Measure m(QStringLiteral("%1: scan refresh, %2 appended to %3")
                          .arg(QLatin1String(mode))
                          .arg(groupCount - first.size())
                          .arg(first.size()));
            runStep([&] {
                if (previewMode) {
                    harness.preview->setDataArray(groups);
                } else {
                    harness.list->setDataArray(groups);
                }
            });
        }

        // Both panels give a QAbstractItemView, so the paging, the reset and the later checkbox
        // click share one path. The preview's table is cast up because both branches of the
        // conditional need one type.
        QAbstractItemView* view = previewMode ? static_cast<QAbstractItemView*>(harness.preview->mainTableView())
                                              : harness.list->outlineView();
        {
            Measure m(QStringLiteral("%1: scroll the whole list page by page").arg(QLatin1String(mode)));
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(0);
            // The loop ends at the bottom of the list or after `pages` steps. The default -1 of
            // --pages makes the second test always true, so the whole list is paged through.
            for (int page = 0; bar->value() < bar->maximum() && (pages < 0 || page < pages); ++page) {
                runStep([bar] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
            }
        }
        // The scroll position is reset between measurements, so the jump back to the top is
        // counted in neither action.
        view->verticalScrollBar()->setValue(0);
        drain();

        // Opening and closing groups applies only to the outline of the list mode; the preview
        // mode walks its group table instead.
        if (!previewMode) {
            RightDataListOutlineModel* outline = harness.list->outlineModel();
            // A user opens one group a click: every arrow click is a frame
            // of its own, at the top of the list where most rows follow.
            const int clicks = std::min<int>(walk, int(groups.size()));
            {
                Measure m(QStringLiteral("list: open %1 groups, one arrow click a turn").arg(clicks));
                // `clicks` is `walk` bounded by the number of groups. With --walk 2000 and 100,000
                // groups, the first 2,000 open; a list shorter than `walk` opens whole.
                for (int i = 0; i < clicks; ++i) {
                    runStep([&, i] { harness.list->rightDataListMainTableCellViewArrowClick(groups[i], true); });
                }
            }
            {
                Measure m(QStringLiteral("list: close them, one arrow click a turn"));
                // The same groups close in the same order, each through the arrow handler with
                // false, one frame per click.
                for (int i = 0; i < clicks; ++i) {
                    runStep([&, i] { harness.list->rightDataListMainTableCellViewArrowClick(groups[i], false); });
                }
            }
            // The count is printed after every opened group has closed again, so it shows what the
            // panel still keeps of those clicks.
            std::printf("   collapse memory: %lld groups\n", (long long)harness.list->collapseItemArray().size());
            {
                Measure m(QStringLiteral("list: expand every group"));
                // expandAll goes to the outline model in a single step, unlike the click-by-click
                // walk above.
                runStep([&] { outline->expandAll(); });
            }
            // The row count after expanding shows how many rows the next scroll and the collapse
            // must handle.
            std::printf("   rows: %d, %s\n", outline->rowCount(), qPrintable(memoryLine()));
            {
                Measure m(QStringLiteral("list: scroll the expanded list, 200 pages"));
                QScrollBar* bar = view->verticalScrollBar();
                // At most 200 page steps, fewer if the bottom comes first. The final jump to the
                // maximum still draws the list's end when 200 pages did not reach it.
                for (int page = 0; page < 200 && bar->value() < bar->maximum(); ++page) {
                    runStep([bar] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
                }
                runStep([bar] { bar->setValue(bar->maximum()); });
            }
            {
                Measure m(QStringLiteral("list: collapse every group"));
                runStep([&] { outline->collapseAll(); });
            }
            // The position goes back to the top before the left panel's steps, so the clicked row
            // 0 below is on screen.
            view->verticalScrollBar()->setValue(0);
            drain();
        } else {
            // One selectRow per runStep, bounded by both `walk` and the group count, so each row
            // change is its own frame.
            KPLTableView* table = harness.preview->mainTableView();
            Measure m(QStringLiteral("preview: walk the group table, %1 rows").arg(walk));
            for (int row = 0; row < walk && row < groups.size(); ++row) {
                runStep([table, row] { table->selectRow(row); });
            }
        }

        // The left panel: a reload in "All", then the "Selected" view.
        LeftDataViewController* left = harness.left;
        {
            // The left panel's first load is not timed. The flag it waits on is a local of this
            // block, set by the completion callback.
            bool done = false;
            runStep([&] { left->setDataArray([&] { done = true; }); }, [&] { return done; });
        }
        {
            Measure m(QStringLiteral("%1: left reload, All").arg(QLatin1String(mode)));
            bool done = false;
            // `done` is declared anew in this block, so a late callback from the earlier load
            // cannot end this wait.
            runStep([&] { left->reloadData(true, [&] { done = true; }); }, [&] { return done; });
        }
        // The selection is made between measurements, so its cost falls in none of them, and the
        // Selected view gets rows to list.
        selectAllButFirst(groups);
        {
            Measure m(QStringLiteral("%1: left switch to Selected (rows built)").arg(QLatin1String(mode)));
            // selectAction takes no callback here, so the switch counts as finished when
            // reloadsInFlight falls back to zero.
            runStep([&] { left->selectAction(); }, [&] { return left->reloadsInFlight() == 0; });
        }
        {
            Measure m(QStringLiteral("%1: left reload, Selected").arg(QLatin1String(mode)));
            bool done = false;
            runStep([&] { left->reloadData(true, [&] { done = true; }); }, [&] { return done; });
        }

        // A group box clicked by the mouse, until the left panel has
        // re-sorted the selected categories.
        {
            QAbstractItemView* rightView = view;
            CellViewDelegate* cells =
                previewMode ? harness.preview->mainCells() : harness.list->cellDelegate();
            // With the view scrolled to the top, row 0 has a live cell widget for cellForIndex to
            // return and for findChild to search.
            view->verticalScrollBar()->setValue(0);
            drain();
            const QModelIndex index = rightView->model()->index(0, 0);
            QWidget* cell = cells->cellForIndex(index);
            RYTCheckBox* box = cell->findChild<RYTCheckBox*>(QStringLiteral("checkBox"));
            // controlRect gives where the checkbox sits for that index. Its centre is the point
            // passed to mouseClick on the viewport.
            const QPoint at = cells->controlRect(index, box).center();
            // Three rounds at the same point, each with its own Measure and its own `done`, give
            // three samples of one round trip.
            for (int i = 0; i < 3; ++i) {
                bool done = false;
                // The hook is set before the click, so the left panel's reload that ends the round
                // is caught.
                harness.onLeftReloaded = [&] { done = true; };
                Measure m(QStringLiteral("%1: group box click, round trip").arg(QLatin1String(mode)));
                runStep([&] { QTest::mouseClick(rightView->viewport(), Qt::LeftButton, {}, at); },
                        [&] { return done; });
            }
            // The hook is cleared once the rounds end. Its lambda holds a reference to a `done`
            // that has already gone out of scope.
            harness.onLeftReloaded = nullptr;
        }
        // Memory is printed once per mode, after all of that mode's actions.
        std::printf("   memory: %s\n", qPrintable(memoryLine()));
    }
}

// ---------------------------------------------------------------------------
// Screenshots over a real scan

QByteArray pdfBytes()
{
    // The PDF is drawn into memory: the QBuffer collects QPdfWriter's output in `bytes`.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font;
    font.setPointSize(28);
    painter.setFont(font);
    // The title fills the top third of the page. The bar below starts at half the height, and its
    // one-sixth left margin centres a bar two thirds of the page wide.
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter, QStringLiteral("Quarterly report"));
    painter.fillRect(QRect(writer.width() / 6, writer.height() / 2, writer.width() * 2 / 3, writer.height() / 8),
                     QColor(47, 128, 237));
    // The painter is ended before `bytes` is returned, because QPdfWriter completes the document
    // when painting ends.
    painter.end();
    return bytes;
}

void screenshots(const QString& folder)
{
    QDir().mkpath(folder);
    // The sample files go under the home's Documents, and the scan below covers only this folder.
    const QString home = QDir::homePath() + QStringLiteral("/Documents/Twinsweep sample");
    const QString media = QStringLiteral(TWINSWEEP_SOURCE_DIR "/Tests/Src/View/DataDispaly/media/");
    const QByteArray png = pngBytes(640, 420, QColor(47, 128, 237), QColor(39, 174, 96));
    const QByteArray png2 = pngBytes(400, 400, QColor(242, 153, 74), QColor(142, 108, 239));
    const QByteArray text = "Meeting notes\n=============\n\n- Reclaim disk space before the release\n- Check the "
                            "duplicate photos in the shared folder\n- Archive the old recordings\n";
    const QByteArray pdf = pdfBytes();
    QFile mp4(media + QStringLiteral("clip.mp4"));
    mp4.open(QIODevice::ReadOnly);
    const QByteArray video = mp4.readAll();
    QFile mp3(media + QStringLiteral("tone.mp3"));
    mp3.open(QIODevice::ReadOnly);
    const QByteArray audio = mp3.readAll();
    // The same bytes are written at three places, so each picture has three copies to group.
    for (const QString& place : {QStringLiteral("Pictures/Holiday"), QStringLiteral("Desktop/Backup"),
                                 QStringLiteral("Downloads")}) {
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/beach.png"), png);
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/sunset.png"), png2);
    }
    // A picture too large to decode: the preview shows its card.
    for (const QString& place : {QStringLiteral("Pictures/Holiday"), QStringLiteral("Downloads")}) {
        QDir().mkpath(home + QLatin1Char('/') + place);
        hostile::writePngBomb(QFile::encodeName(home + QLatin1Char('/') + place + QStringLiteral("/panorama.png"))
                                  .toStdString(),
                              32768, 32767);
    }
    // Text, PDF, video and audio each get two copies, so every kind of preview has a group.
    for (const QString& place : {QStringLiteral("Documents"), QStringLiteral("Desktop/Backup")}) {
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/notes.txt"), text);
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/report.pdf"), pdf);
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/clip.mp4"), video);
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/tone.mp3"), audio);
    }
    // Names that hide characters (a direction override, a zero-width space)
    // are written out; a Persian word keeps the joiner it needs.
    for (const QString& place : {QStringLiteral("Downloads"), QStringLiteral("Desktop/Ba\u200Bckup")}) {
        // These bytes match no other sample, so the two copies pair only with each other despite
        // their extension.
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/photo\u202Egpj.exe"), "MZ not a picture");
        // The appended line makes these bytes differ from report.pdf, so the hidden-character
        // names form their own group.
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/in\u200Bvoice.pdf"), pdf + "%% copy\n");
        writeSample(home + QLatin1Char('/') + place + QStringLiteral("/\u0646\u0627\u0645\u0647\u200C\u0647\u0627.txt"),
                    "letters\n");
    }
    ScanManager& engine = ScanManager::default_();
    engine.setFolderList({QFile::encodeName(home)});
    engine.scanDuplicateFile();
    // The wait needs both the finished flag and the end of scanning, then waitUntilIdle, before
    // totalFiles is read.
    drain([&] { return engine.scanFinished() && !engine.scaning(); }, 60000);
    engine.waitUntilIdle(60000);
    std::printf("scan: %d groups\n", int(engine.totalFiles().size()));
    // The selection is made before any harness is built, so every shot shows chosen files.
    selectAllButFirst(engine.totalFiles());

    // The appearance is forced and the palette set before the harnesses of that theme exist, so
    // both panels are drawn in it from the start.
    for (bool dark : {false, true}) {
        RYTDarkMode::setForcedAppearance(dark ? 1 : 0);
        QApplication::setPalette(dark ? QPalette(QColor(40, 42, 46)) : QApplication::style()->standardPalette());
        for (bool previewMode : {false, true}) {
            PanelHarness harness(previewMode);
            harness.resize(1000, 580);
            harness.show();
            (void)QTest::qWaitForWindowExposed(&harness);
            // Each harness loads its left panel and waits for the callback before any shot is
            // taken.
            bool done = false;
            harness.left->setDataArray([&] { done = true; });
            drain([&] { return done; });
            // This waits 1,500 ms of event loop, so loads still running for previews and
            // thumbnails can finish before the grab.
            auto settle = [] {
                QElapsedTimer clock;
                clock.start();
                drain([&] { return clock.elapsed() > 1500; });
            };
            const QString theme = QLatin1String(dark ? "dark" : "light");
            auto shoot = [&](const QString& state) {
                settle();
                // The name is the folder, the state and the theme, for example list-dark.png, or
                // preview-3-pdf-light.png for the fourth row.
                const QString name = QStringLiteral("%1/%2-%3.png").arg(folder, state, theme);
                harness.grab().save(name);
                std::printf("wrote %s\n", qPrintable(name));
            };
            if (previewMode) {
                // Every kind of file the preview shows, the second file of
                // its group chosen.
                const DuplicateFilesList shown = harness.preview->filesArray();
                // For every group row, the second file of its sub-table is selected; the file
                // extension is taken from the group's first file name.
                for (int row = 0; row < shown.size(); ++row) {
                    harness.preview->mainTableView()->selectRow(row);
                    harness.preview->subTableView()->selectRow(1);
                    const QString extension = QFileInfo(shown[row]->infos().first()->name()).suffix();
                    shoot(QStringLiteral("preview-%1-%2").arg(row).arg(extension));
                }
            } else {
                // The first and third groups are opened, so the list shot shows open and closed
                // groups side by side.
                harness.list->rightDataListMainTableCellViewArrowClick(harness.list->filesArray().first(), true);
                harness.list->rightDataListMainTableCellViewArrowClick(harness.list->filesArray().at(2), true);
                shoot(QStringLiteral("list"));
                for (const DuplicateFilesPtr& group : harness.list->filesArray()) {
                    const QString name = group->infos().first()->name();
                    // U+202E and U+200B are the direction override and the zero-width space
                    // written into the sample names above, so only those groups open.
                    if (name.contains(QChar(0x202E)) || name.contains(QChar(0x200B))) {
                        harness.list->rightDataListMainTableCellViewArrowClick(group, true);
                    }
                }
                shoot(QStringLiteral("list-hidden-characters"));
                // The "Selected" view of the left panel.
                harness.left->selectAction();
                // The Selected shot waits until reloadsInFlight is zero, so it shows the rebuilt
                // rows.
                drain([&] { return harness.left->reloadsInFlight() == 0; });
                shoot(QStringLiteral("list-selected"));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    // The Fusion style is set before any widget is built, so timings and shots do not depend on
    // the desktop's style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCommandLineParser parser;
    parser.addHelpOption();
    // With the default of 100,000 synthetic groups, the prefix split in benchmark gives 99,000 and
    // 1,000.
    QCommandLineOption groupsOption(QStringLiteral("groups"), QStringLiteral("Synthetic groups."), QStringLiteral("N"),
                                    QStringLiteral("100000"));
    QCommandLineOption walkOption(QStringLiteral("walk"), QStringLiteral("Rows walked in the group table, groups opened in the list."),
                                  QStringLiteral("K"), QStringLiteral("2000"));
    QCommandLineOption shotsOption(QStringLiteral("screenshots"), QStringLiteral("Write screenshots here."),
                                   QStringLiteral("DIR"));
    QCommandLineOption scanShotsOption(QStringLiteral("scan-screenshots"),
                                       QStringLiteral("Write screenshots of the scan screen here."),
                                       QStringLiteral("DIR"));
    QCommandLineOption namesShotsOption(QStringLiteral("names-screenshots"),
                                        QStringLiteral("Write screenshots of names and folders that read alike here."),
                                        QStringLiteral("DIR"));
    QCommandLineOption homeShotsOption(QStringLiteral("home-screenshots"),
                                       QStringLiteral("Write screenshots of the home and its trips to a scan here."),
                                       QStringLiteral("DIR"));
    QCommandLineOption scanScreenOption(QStringLiteral("scan-screen"),
                                        QStringLiteral("Time the scan screen over a scan of this tree."),
                                        QStringLiteral("TREE"));
    // A negative value lifts the page bound in benchmark's first scroll loop.
    QCommandLineOption pagesOption(QStringLiteral("pages"),
                                   QStringLiteral("Pages scrolled in the group lists (all when negative)."),
                                   QStringLiteral("P"), QStringLiteral("-1"));
    QCommandLineOption runsOption(QStringLiteral("runs"),
                                  QStringLiteral("Scans of the tree through the screen, and as many of the engine alone."),
                                  QStringLiteral("R"), QStringLiteral("3"));
    QCommandLineOption removalOption(QStringLiteral("removal"),
                                     QStringLiteral("Time a removal of this many files from the window beside the "
                                                    "engine's alone."),
                                     QStringLiteral("FILES"));
    QCommandLineOption treesOption(QStringLiteral("trees"), QStringLiteral("Where the removal's tree is made."),
                                   QStringLiteral("DIR"), QStringLiteral("/tmp/twinsweep-bench"));
    QCommandLineOption peersOption(QStringLiteral("peers"),
                                   QStringLiteral("With --removal: the engine's removals beside trash-put and rm."));
    QCommandLineOption writerOption(QStringLiteral("writer"),
                                    QStringLiteral("With --peers: also while fio writes to the disk."));
    QCommandLineOption liveOption(QStringLiteral("live"),
                                  QStringLiteral("Shoot each state again after a switch of the desktop's appearance and "
                                                 "after the switch back."));
    parser.addOptions({groupsOption, walkOption, pagesOption, shotsOption, scanShotsOption, namesShotsOption,
                       homeShotsOption, scanScreenOption, runsOption, liveOption, removalOption, treesOption,
                       peersOption, writerOption});
    parser.process(app);
    // The --live flag is copied into LiveAppearance before any mode runs.
    LiveAppearance::enabled() = parser.isSet(liveOption);

    // Everything the program would write goes to a temporary home. It lies
    // two levels down: the engines take the home's parent for the folder of
    // every user's home and scan nothing else below it, and a home right in
    // /tmp would keep every tree in /tmp out of the scan.
    QTemporaryDir base;
    // The temporary folder is removed when `base` goes out of scope at the end of main, together
    // with the home inside it.
    const QString home = base.path() + QStringLiteral("/home/bench");
    QDir().mkpath(home);
    // HOME and the three XDG folders are pointed into the temporary home before anything reads
    // them.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    // This runs after the variables change, so the defaults that follow are read and written under
    // the temporary home.
    UserDefaults::resetStandardUserDefaults();
    // No last-file question stops the clicks.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("CompleteScan"));

    // Only one mode runs per start. The order of these tests decides which wins when several
    // options are given, and the panel benchmark runs when none is.
    if (parser.isSet(homeShotsOption)) {
        homeTripScreenshots(parser.value(homeShotsOption));
        return 0;
    }
    if (parser.isSet(scanShotsOption)) {
        scanScreenScreenshots(parser.value(scanShotsOption));
        return 0;
    }
    if (parser.isSet(namesShotsOption)) {
        namesScreenshots(parser.value(namesShotsOption));
        return 0;
    }
    if (parser.isSet(removalOption)) {
        // A --runs of 0 or a value that is not a number reads as 0 and is raised to 1. The
        // removal's tree goes to --trees, with /tmp/twinsweep-bench by default.
        removalBenchmark(parser.value(removalOption).toInt(), std::max(1, parser.value(runsOption).toInt()),
                         parser.value(treesOption), {parser.isSet(peersOption), parser.isSet(writerOption)});
        return 0;
    }
    if (parser.isSet(scanScreenOption)) {
        scanScreenBenchmark(parser.value(scanScreenOption), parser.value(groupsOption).toInt(),
                            std::max(1, parser.value(runsOption).toInt()));
        return 0;
    }
    if (parser.isSet(shotsOption)) {
        screenshots(parser.value(shotsOption));
        return 0;
    }
    // With no mode option, the panel benchmark runs with the defaults: 100,000 groups, a walk of
    // 2,000 and every page.
    benchmark(parser.value(groupsOption).toInt(), parser.value(walkOption).toInt(), parser.value(pagesOption).toInt());
    return 0;
}
