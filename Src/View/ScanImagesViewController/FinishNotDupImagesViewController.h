#pragma once

#include <memory>

#include "View/Extension/KPLExtensionView.h"

class QLabel;
struct LeftOutFolder;
struct UnreadFile;
namespace Ui {
class FinishNotDupImagesViewController;
}

// What the similar-image screen shows when a search found no group: a
// heading, a tip line and the chosen folders that were not searched; a
// search the user stopped says so.
class FinishNotDupImagesViewController : public ViewController {
    Q_OBJECT
public:
    explicit FinishNotDupImagesViewController(QWidget* parent = nullptr);
    ~FinishNotDupImagesViewController() override;

    QLabel* wellDoneLabel() const;
    QLabel* tipsLabel() const;
    QLabel* leftOutLabel() const;
    // Names the chosen folders the search left out, each with its reason;
    // none hides the lines.
    // Also the images that could not be opened when their turn came.
    void setLeftOutFolders(const QList<LeftOutFolder>& leftOut, const QList<UnreadFile>& unread);
    // The search was stopped before it found a group: the view says so,
    // after how long and with how much (`covered`, as the ring showed it)
    // done, and does not congratulate.
    void setStopped(const QString& covered, double seconds);

private:
    std::unique_ptr<Ui::FinishNotDupImagesViewController> ui_;
};
