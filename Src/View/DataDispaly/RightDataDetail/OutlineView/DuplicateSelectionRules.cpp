/*
 * Keeps a duplicate group's three-state box in step with its files' selected flags, and guards the
 * one choice that needs the user's consent: ticking a group's last unticked file, which selects
 * every copy. applyFileBox sets the file's flag at once and then either commits the group's state,
 * undoes the tick when no main window exists, or shows a sheet whose answer later commits or
 * undoes it. The counter `asking` tracks sheets still open, so isAsking can report that an answer
 * is pending. The "don't ask again" choice is stored under completeScanKey in the user defaults.
 */
#include "DuplicateSelectionRules.h"

#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Main/Utilities.h"
#include "Window/ModalOverlay.h"
#include "Window/SheetWindowController.h"

#include <QPointer>

#include <memory>

namespace DuplicateSelectionRules {

namespace {
int asking = 0;
}

ControlState computedState(const DuplicateFiles& group)
{
    const int count = group.fileCount();
    const int selected = group.selectedCount();
    // On only when there are files and all of them are ticked: 3 of 3 gives on, 1 of 3 gives
    // mixed, and an empty group gives off.
    if (count > 0 && selected == count) {
        return ControlState::on;
    }
    return selected > 0 ? ControlState::mixed : ControlState::off;
}

ControlState applyGroupBox(DuplicateFiles& group, int advancedState)
{
    // Any value other than mixed becomes off, so the group box can never tick a whole group from
    // here.
    const ControlState state = advancedState == int(ControlState::mixed) ? ControlState::mixed : ControlState::off;
    const QList<FileInfoPtr>& files = group.infos();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // In the mixed state every file except the first is ticked, so with 3 files the flags
        // become false, true, true and one copy is kept.
        files[i]->setSelected(i > 0 && state == ControlState::mixed);
    }
    group.setSelectState(state);
    return state;
}

bool isAsking()
{
    return asking > 0;
}

void applyFileBox(const DuplicateFilesPtr& group, const FileInfoPtr& file, bool on, QObject* context,
                  std::function<void(bool applied)> done)
{
    if (!group || !file) {
        return;
    }
    file->setSelected(on);
    const ControlState state = computedState(*group);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Only a tick that completes the group needs asking; unticking, or a tick that still leaves a
    // file unticked, is committed at once.
    const bool lastFile = on && state == ControlState::on;
    // A saved "don't ask again" also commits without asking.
    if (!lastFile || defaults.boolForKey(QString::fromLatin1(completeScanKey))) {
        group->setSelectState(state);
        if (done) {
            done(true);
        }
        return;
    }

    QWidget* window = ModalOverlay::applicationMainWindow();
    if (!window) {
        // Nobody can be asked: the engine would remove the last copy of
        // this content unasked, so the tick does not stand.
        file->setSelected(false);
        if (done) {
            done(false);
        }
        return;
    }

    // The sheet's check box writes here until the answer arrives.
    auto dontAskAgain = std::make_shared<bool>(defaults.boolForKey(QString::fromLatin1(completeScanKey)));
    QString message = localized("Are you sure to select the last file in \"%@\" to remove duplicates?");
    message.replace(QStringLiteral("%@"), shownFileName(file->path()));
    QPointer<QObject> guard(context);
    // `bound` tells a null context apart from a destroyed one: with no context `done` is still
    // called, but once the context is gone it is not.
    const bool bound = context != nullptr;
    // Raised before the sheet opens and lowered first thing in its callback, so isAsking is true
    // for exactly as long as the sheet waits.
    ++asking;
    SheetWindowController::beginSheet(
        SheetWindowController::SheetActionType::filterFlag, message, localized("Yes"), localized("Cancel"), window,
        dontAskAgain.get(), [group, file, dontAskAgain, guard, bound, done = std::move(done)](int response) {
            --asking;
            // The check box's value is stored whichever button was pressed, Cancel included.
            UserDefaults::standardUserDefaults().setBool(*dontAskAgain, QString::fromLatin1(completeScanKey));
            // Response 1 is the "Yes" button.
            const bool yes = response == 1;
            if (yes) {
                // Read again: the answer may come after other changes.
                group->setSelectState(computedState(*group));
            } else {
                file->setSelected(false);
            }
            if ((guard || !bound) && done) {
                done(yes);
            }
        });
}

}  // namespace DuplicateSelectionRules
