/*
 * Plays a script of commands against the running window, one per line, from the file named in the
 * environment, and appends what it sees to a log file. A 20 ms timer drives each step: it first
 * logs any newly shown question sheet, then runs commands in order until one reports it is not
 * ready. That command stays first and is tried again on the next tick. The mode chosen by the last
 * "scan" command decides which engine the wait and stop commands ask.
 */
#include "SessionScript.h"

#include "MainMenu.h"
#include "MainViewController.h"

#include "Manager/LargeFilesManager.h"
#include "Manager/ScanImagesManager.h"
#include "Manager/ScanManager.h"
#include "QVLibrary/RYTButton.h"
#include "View/FolderSetViewController.h"
#include "Window/SheetWindowController.h"

#include <QFile>
#include <QLabel>
#include <QTimer>

#include <algorithm>

void SessionScript::startFromEnvironment(MainMenu& nib)
{
    const QString scriptPath = qEnvironmentVariable("TWINSWEEP_SESSION_SCRIPT");
    const QString logPath = qEnvironmentVariable("TWINSWEEP_SESSION_LOG");
    // Both variables must be set and the script must open; otherwise no object is made and nothing
    // is logged.
    if (scriptPath.isEmpty() || logPath.isEmpty()) {
        return;
    }
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QStringList commands;
    // Each line is trimmed and blank ones are dropped: "  pause 200 \n\n" yields the single
    // command "pause 200".
    for (const QByteArray& line : script.readAll().split('\n')) {
        const QString command = QString::fromUtf8(line).trimmed();
        if (!command.isEmpty()) {
            commands << command;
        }
    }
    // Lives as long as the window it plays on.
    new SessionScript(nib, commands, logPath);
}

// Parented to the main window, so the script and its timer go when the window goes.
SessionScript::SessionScript(MainMenu& nib, QStringList commands, QString logPath)
    : QObject(nib.window()), nib_(nib), commands_(std::move(commands)), logPath_(std::move(logPath)),
      timer_(new QTimer(this))
{
    timer_->setInterval(20);
    connect(timer_, &QTimer::timeout, this, &SessionScript::tick);
    timer_->start();
}

void SessionScript::log(const QString& line) const
{
    QFile file(logPath_);
    // Opened in append mode for every line, so each line is written out before the next step runs.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line.toUtf8() + '\n');
    }
}

void SessionScript::tick()
{
    watchSheets();
    // A command that returns false blocks the rest until a later tick. "done" is logged once, when
    // the last command completes.
    while (!commands_.isEmpty() && runCommand(commands_.first())) {
        commands_.removeFirst();
        if (commands_.isEmpty()) {
            log(QStringLiteral("done"));
        }
    }
}

void SessionScript::watchSheets()
{
    SheetWindowController* sheet = SheetWindowController::globalSheetController();
    // A sheet is logged once, the first time it shows; the same sheet seen again on later ticks is
    // skipped.
    if (sheet && sheet != lastSheet_.data() && sheet->isShowing()) {
        lastSheet_ = sheet;
        log(QStringLiteral("question: ") + sheet->labelTextField()->text());
    }
}

bool SessionScript::scanRuns() const
{
    MainViewController* root = nib_.mainWindow()->mainViewController();
    // Any mode other than "duplicates" and "large", including the empty one before any scan, is
    // checked against the image engine.
    if (mode_ == QLatin1String("duplicates")) {
        return ScanManager::default_().scaning();
    }
    if (mode_ == QLatin1String("large")) {
        const ScanViewController* screen = root ? root->scanViewController() : nullptr;
        return screen && screen->displayViewType() == ScanViewController::DisplayViewType::displayViewTypeScanning;
    }
    return ScanImagesManager::shared().isSearching();
}

bool SessionScript::scanStopped() const
{
    if (mode_ == QLatin1String("duplicates")) {
        return ScanManager::default_().scanStop();
    }
    if (mode_ == QLatin1String("large")) {
        return LargeFilesManager::default_().stopScanLargeFileFig();
    }
    return ScanImagesManager::shared().scanState() == 3;
}

bool SessionScript::runCommand(const QString& command)
{
    // The verb is the first word and the rest is everything after it. "scan large /home/a b" gives
    // mode "large" and the single folder "/home/a b", spaces kept.
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString rest = command.section(QLatin1Char(' '), 1);
    MainViewController* root = nib_.mainWindow()->mainViewController();
    if (verb == QLatin1String("scan")) {
        mode_ = rest.section(QLatin1Char(' '), 0, 0);
        const QByteArrayList folders{QFile::encodeName(rest.section(QLatin1Char(' '), 1))};
        FolderSetViewController* home = root->folderSetViewController();
        // Set before the closure runs, because the start closure reads this flag to choose between
        // the duplicate and large-file engines.
        FolderSetViewController::setIsScanLargeFile(mode_ == QLatin1String("large"));
        const auto& start = mode_ == QLatin1String("images") ? home->startScanImagesClosure() : home->startScanClosure();
        if (start) {
            start(folders);
        }
        // Done even when no closure is set, so the script does not stall on it.
        return true;
    }
    if (command == QLatin1String("wait scanning")) {
        if (!scanRuns()) {
            return false;
        }
        log(QStringLiteral("scanning"));
        return true;
    }
    if (command == QLatin1String("wait finished")) {
        // The screen has the end once it shows the results.
        const ScanViewController* screen = root->scanViewController();
        const ScanImagesViewController* images = root->scanImagesViewController();
        const bool shown = mode_ == QLatin1String("images")
                               ? images && !images->isScanning()
                               : screen && screen->displayViewType()
                                               != ScanViewController::DisplayViewType::displayViewTypeScanning;
        if (scanRuns() || !shown) {
            return false;
        }
        log(QStringLiteral("finished stopped=%1").arg(scanStopped() ? 1 : 0));
        return true;
    }
    if (verb == QLatin1String("pause")) {
        // The deadline is set on the first try only. Negative values count as 0, so "pause -5"
        // ends on the next check.
        if (pauseEnd_.isForever()) {
            pauseEnd_ = QDeadlineTimer(std::max(0, rest.toInt()));
        }
        if (!pauseEnd_.hasExpired()) {
            return false;
        }
        // Reset to Forever so the next pause command starts its own deadline.
        pauseEnd_ = QDeadlineTimer(QDeadlineTimer::Forever);
        return true;
    }
    if (command == QLatin1String("stop")) {
        // The duplicate and large-file screens share one Stop button; it
        // asks first, as it does for a user.
        ScanViewController* screen = root->scanViewController();
        if (screen && !scanRuns()) {
            // Ended before the stop came: said, so a script that times the
            // stop does not wait for a button that no longer shows.
            log(QStringLiteral("stop: no scan runs"));
            return true;
        }
        // Waits, tick by tick, until the Stop button shows.
        if (!screen || !screen->startBtn()->isVisible()) {
            return false;
        }
        screen->startBtn()->click();
        return true;
    }
    if (command == QLatin1String("close")) {
        nib_.window()->close();
        return true;
    }
    if (verb == QLatin1String("answer")) {
        watchSheets();
        SheetWindowController* sheet = SheetWindowController::globalSheetController();
        if (!sheet || !sheet->isShowing()) {
            return false;
        }
        RYTButton* button = nullptr;
        // Only visible buttons whose title equals the rest of the line count; if both match, the
        // second one checked is clicked.
        for (RYTButton* candidate : {sheet->uncertainBtn(), sheet->determineBtn()}) {
            if (candidate->isVisible() && candidate->title() == rest) {
                button = candidate;
            }
        }
        if (!button) {
            return false;
        }
        // Logged before the click, so the scanning state is the one at the moment of answering.
        log(QStringLiteral("answer %1 while scanning=%2").arg(rest).arg(scanRuns() ? 1 : 0));
        button->click();
        return true;
    }
    // Unknown commands are logged and passed over, so the rest of the script still runs.
    log(QStringLiteral("unknown command: ") + command);
    return true;
}
