#pragma once

#include <functional>
#include <memory>

#include <QStringList>

#include "View/Extension/KPLExtensionView.h"

class KPLBox;
class QLabel;
class RYTButton;
struct LeftOutFolder;
struct UnreadFile;
class QScrollArea;
template <typename T>
class QList;

namespace Ui {
class NotDataFinishedViewController;
}

// What a scan screen shows when its scan found nothing: a congratulation,
// what was not found (duplicates, or files over 10 MB in large-file mode)
// and one button whose press runs finishBlock, set by the scan screen.
// A scan the user stopped says so instead, and how far it had come.
// When the scan left chosen folders out, it names them and why; when it
// left every one out, it found nothing because it looked nowhere, and it
// says that instead of congratulating.
class NotDataFinishedViewController : public ViewController {
    Q_OBJECT
public:
    explicit NotDataFinishedViewController(QWidget* parent = nullptr);
    ~NotDataFinishedViewController() override;

    std::function<void()> finishBlock() const { return finishBlock_; }
    void setFinishBlock(std::function<void()> block) { finishBlock_ = std::move(block); }

    // The button's action.
    void finishedAction();

    // What a scan looks for, as a sentence about it names it.
    enum class Sought { duplicates, largeFiles, similarImages };
    // What a scan stopped before it found anything says of itself: that it
    // was stopped, after `seconds`, with `covered` (the share its ring
    // showed) done, and that nothing had been found by then.
    static QString stoppedText(Sought sought, const QString& covered, double seconds);
    // The scan was stopped before it found anything: the screen says so and
    // offers Finish; it never congratulates.
    void setStopped(const QString& covered, double seconds);
    bool showsStopped() const { return stopped_; }

    // The chosen folders the scan left out; `scannedNothing`: it walked none.
    // `unread`: files it listed but could not read.
    void setLeftOutFolders(const QList<LeftOutFolder>& leftOut, bool scannedNothing,
                           const QList<UnreadFile>& unread = {});
    bool showsNothingScanned() const { return nothingScanned_; }

    // One line per folder left out and why, at most `maxLines` of them and
    // then how many more; paths too long for a line are cut in the middle.
    static QString leftOutLines(const QList<LeftOutFolder>& leftOut, int maxLines);
    // One line per file that could not be read and why; four or more of one
    // folder with the same reason make one line that names the folder.
    static QStringList unreadLines(const QList<UnreadFile>& unread);
    // A path (as `shownName` writes it) as those lines show it: too long,
    // it is cut in the middle, never inside a code.
    static QString cutForALine(const QString& shownPath);
    // Shows all those lines in `label` (under "Not scanned:" when
    // `heading`), which scrolls, in an area made around it once, when they
    // are more than `visibleLines`; the line above them then counts them.
    // Hides it when none.
    // Files not read follow, under "Not read:" (or one heading for both).
    static void showLeftOutLines(QLabel* label, const QList<LeftOutFolder>& leftOut, bool heading, int visibleLines,
                                 const QList<UnreadFile>& unread = {});
    static QScrollArea* scrollAreaAround(QLabel* label);

    // Outlets.
    KPLBox* contentBox() const;
    KPLBox* detailBox() const;
    QLabel* wellDoneLabel() const;
    QLabel* noDuplicateFilesLabel() const;
    QLabel* detailFilesTitleLabel() const;
    QLabel* detailFilesCountLabel() const;
    QLabel* detailEstimatedTimeTitleLabel() const;
    QLabel* detailEstimatedTimeLabel() const;
    QWidget* detailVerticalView() const;
    RYTButton* finishedBtn() const;
    QLabel* congratsIcon() const;
    QLabel* leftOutLabel() const;

private:
    void initConfig();
    void initDetailConfig();
    void showHeadline();

    std::unique_ptr<Ui::NotDataFinishedViewController> ui_;
    std::function<void()> finishBlock_ = [] {};
    bool nothingScanned_ = false;
    bool stopped_ = false;
    QString stoppedCovered_;
    double stoppedSeconds_ = 0.0;
};
