/*
 * Tests for the feedback dialog and the store that writes messages to disk. The dialog is a single
 * shared instance opened by RYFFeedback::show and shaped by the RYFConfigManager singleton, which
 * is reset around every test. Pressing Submit starts a save that runs while the test polls with
 * waitUntil. A saved message is a timestamped folder under Feedback in the support folder, holding
 * feedback.txt and, when asked, a copy of the log folder. Store tests call RYFFeedbackStore::save
 * directly with a fixed date. Write failures are injected through the process-wide FileManager
 * faults, or come from a small, full file system.
 */
#include "QVFeedback/RYFConfigManager.h"
#include "QVFeedback/RYFFeedback.h"
#include "QVFeedback/RYFFeedbackStore.h"

#include "Foundation/FileManager.h"
#include "TestSupport.h"
#include "UrlCatcher.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Returns an empty string when the file cannot be opened. A missing file then fails content checks
// instead of throwing.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}  // namespace

class QVFeedbackTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The configuration is a shared singleton. Without this reset, a log path or link set by
        // an earlier test would change what the dialog shows here.
        RYFConfigManager::shared()->reset();
    }
    void TearDown() override
    {
        // Before deleting the dialog, the teardown waits until any save under way has ended. The
        // QPointer turns null if the dialog is destroyed first, and deleting a null pointer does
        // nothing.
        if (RYFFeedbackDialog* dialog = RYFFeedback::currentDialog()) {
            QPointer<RYFFeedbackDialog> guard(dialog);
            waitUntil([&] { return !guard || !guard->isSaving(); });
            delete guard.data();
        }
        RYFConfigManager::shared()->reset();
        TempHomeTest::TearDown();
    }
    // The folder saved feedback goes to: under the data home, and the same base the dialog's saved
    // folders are checked against.
    QString support() const { return dataHome() + QStringLiteral("/example.twinsweep.Twinsweep"); }
};

TEST_F(QVFeedbackTest, SubmitSavesTheMessageWithACopyOfTheLogsAndSaysWhere)
{
    // Two logs, one in a subfolder. The count line must read 2, and the copy must keep the GALog
    // subfolder.
    const QString logs = writeFile(QStringLiteral("Logs/Twinsweep.log"), "line one\n");
    writeFile(QStringLiteral("Logs/GALog/helper.log"), "helper\n");
    RYFConfigManager* config = RYFConfigManager::shared();
    config->setLogsPath(scratch() + QStringLiteral("/Logs"));
    config->setProductID(QStringLiteral("pid-1"));
    RYFFeedback::show();
    RYFFeedbackDialog* dialog = RYFFeedback::currentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // With a log folder configured, attaching the logs starts ticked.
    EXPECT_TRUE(dialog->attachLogsBox()->isChecked());

    // The e-mail is typed key by key as a user would; the message is set in one step.
    QTest::keyClicks(dialog->emailField(), QStringLiteral("user@example.org"));
    dialog->messageField()->setPlainText(QStringLiteral("The scan stops at 50%."));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The save runs asynchronously, so the test waits for the dialog to switch to its result view.
    ASSERT_TRUE(waitUntil([&] { return dialog->showsResult(); }));

    const QString folder = dialog->savedFolder();
    EXPECT_TRUE(folder.startsWith(support() + QStringLiteral("/Feedback/"))) << folder.toStdString();
    // The status text shown to the user must contain the exact folder the message went to.
    EXPECT_TRUE(dialog->statusText().contains(folder));
    const QString text = readAll(folder + QStringLiteral("/feedback.txt"));
    EXPECT_TRUE(text.contains(QStringLiteral("E-mail: user@example.org")));
    EXPECT_TRUE(text.contains(QStringLiteral("Product: pid-1")));
    EXPECT_TRUE(text.contains(QStringLiteral("The scan stops at 50%.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Logs: 2 files attached")));
    EXPECT_EQ(readAll(folder + QStringLiteral("/Logs/Twinsweep.log")), QStringLiteral("line one\n"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/Logs/GALog/helper.log")), QStringLiteral("helper\n"));
    // The original log stays where it was.
    EXPECT_TRUE(QFile::exists(logs));
}

TEST_F(QVFeedbackTest, InvalidInputIsRefusedAndNothingIsSaved)
{
    // Nothing is configured here. There is no log path, so the attach box must come up disabled.
    RYFFeedback::show();
    RYFFeedbackDialog* dialog = RYFFeedback::currentDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->messageField()->setPlainText(QStringLiteral("hello"));
    // A valid message with a bad address is refused on the address.
    dialog->emailField()->setText(QStringLiteral("not an address"));
    dialog->submit();
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Please enter a valid e-mail address."));
    dialog->emailField()->setText(QStringLiteral("a@b.co"));
    // Whitespace-only text counts as no message, so the message is trimmed before it is checked.
    dialog->messageField()->setPlainText(QStringLiteral("   \n"));
    dialog->submit();
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Please enter your message."));
    // A refused submit never starts a save, and the Feedback folder is not even created.
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_FALSE(QDir(support() + QStringLiteral("/Feedback")).exists());
    // Without a log folder there is nothing to attach.
    EXPECT_FALSE(dialog->attachLogsBox()->isEnabled());
}

TEST_F(QVFeedbackTest, ShowingTwiceKeepsOneDialogAndOnlyGivenLinksAppear)
{
    // Only these two links are configured. Text for an unconfigured link, such as "Technical
    // problems", must not appear.
    RYFConfigManager::shared()->setOrderIssuesUrl(QStringLiteral("https://x.example/order"));
    RYFConfigManager::shared()->setProductSupportUrl(QStringLiteral("https://x.example/help"));
    RYFFeedback::show();
    RYFFeedbackDialog* first = RYFFeedback::currentDialog();
    RYFFeedback::show();
    // A second show() brings back the same dialog instead of opening another.
    EXPECT_EQ(RYFFeedback::currentDialog(), first);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->linksText().contains(QStringLiteral("https://x.example/order")));
    EXPECT_TRUE(first->linksText().contains(QStringLiteral("https://x.example/help")));
    EXPECT_FALSE(first->linksText().contains(QStringLiteral("Technical problems")));
}

// By the keyboard alone: the dialog opens in the message, so the first
// words typed are kept; Tab leaves the message (Ctrl+Tab types a tab) and
// goes once round every control, Shift+Tab the same way back; Space presses
// the control that has the keyboard.
TEST_F(QVFeedbackTest, GoesByTheKeyboard)
{
    // A log is written so the attach box is enabled and takes part in the Tab order. One link is
    // configured, so one link label does too.
    writeFile(QStringLiteral("Logs/Twinsweep.log"), "line\n");
    RYFConfigManager::shared()->setLogsPath(scratch() + QStringLiteral("/Logs"));
    RYFConfigManager::shared()->setOrderIssuesUrl(QStringLiteral("https://x.example/order"));
    RYFFeedback::show();
    RYFFeedbackDialog* dialog = RYFFeedback::currentDialog();
    ASSERT_NE(dialog, nullptr);
    // Focus only moves once the window is active, so key presses before this would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const auto focused = [] { return QApplication::focusWidget(); };
    // Each key goes to the widget that has focus, or to the dialog when nothing does.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused() ? focused() : dialog, Qt::Key(key), modifiers);
    };
    ASSERT_EQ(focused(), dialog->messageField());
    QTest::keyClicks(focused(), QStringLiteral("Hello"));
    // Ctrl+Tab inserts a tab character into the message instead of moving focus.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog->messageField()->toPlainText(), QStringLiteral("Hello\t"));

    QList<QWidget*> forward{focused()};
    // The test tabs until focus returns to where it started, recording each widget. The cap of 12
    // presses stops a chain that never comes back from looping forever.
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        if (focused() == forward.first()) {
            break;
        }
        forward.append(focused());
    }
    // Plain Tab typed nothing into the message while moving through.
    EXPECT_EQ(dialog->messageField()->toPlainText(), QStringLiteral("Hello\t"));
    EXPECT_EQ(forward, (QList<QWidget*>{dialog->messageField(), dialog->attachLogsBox(), dialog->cancelButton(),
                                        dialog->submitButton(), dialog->linkLabels().first(), dialog->emailField()}));
    QList<QWidget*> back{focused()};
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab, Qt::ShiftModifier);
        if (focused() == back.first()) {
            break;
        }
        back.append(focused());
    }
    // The backward list starts at the same widget and then runs in reverse. Reversing all but the
    // first entry turns it into forward order. For example, [m, e, l, s, c, a] becomes [m, a, c,
    // s, l, e].
    std::reverse(back.begin() + 1, back.end());
    EXPECT_EQ(back, forward);

    // Space ticks the box and presses Cancel.
    while (focused() != dialog->attachLogsBox()) {
        press(Qt::Key_Tab);
    }
    // The box starts ticked, so Space unticks it.
    press(Qt::Key_Space);
    EXPECT_FALSE(dialog->attachLogsBox()->isChecked());
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), dialog->cancelButton());
    // The guard turns null if the dialog is destroyed once Cancel is pressed.
    QPointer<RYFFeedbackDialog> open(dialog);
    // Return on the link opens it.
    {
        // Within this scope, https links opened by the dialog are caught and recorded instead of
        // reaching a browser.
        UrlCatcher browser(QStringLiteral("https"));
        dialog->linkLabels().first()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://x.example/order"))});
        // Focus is handed back to Cancel before the catcher goes away, ready for the Space below.
        dialog->cancelButton()->setFocus(Qt::TabFocusReason);
    }
    press(Qt::Key_Space);
    // Cancel either destroys or hides the dialog; either one counts as closed.
    EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
}

TEST_F(QVFeedbackTest, StoreNeverReusesAFolderAndSkipsLinksOutOfTheLogs)
{
    writeFile(QStringLiteral("Logs/a.log"), "a");
    writeFile(QStringLiteral("outside/secret.txt"), "secret");
    // A link inside the log folder points at a file outside it. It must not be copied, so only
    // a.log is counted.
    QFile::link(scratch() + QStringLiteral("/outside/secret.txt"), scratch() + QStringLiteral("/Logs/link.txt"));
    RYFFeedbackMessage feedback;
    feedback.email = QStringLiteral("a@b.co");
    feedback.message = QStringLiteral("m");
    feedback.attachLogs = true;
    feedback.logsPath = scratch() + QStringLiteral("/Logs");
    // A fixed date makes the folder name exact: the time is written with dots, as "03.04.05".
    feedback.date = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    const RYFFeedbackSaveResult first = RYFFeedbackStore::save(feedback, support());
    // Saving again with the same date cannot reuse the folder, so the second gets " 2" appended.
    const RYFFeedbackSaveResult second = RYFFeedbackStore::save(feedback, support());
    ASSERT_TRUE(first.saved && second.saved);
    EXPECT_EQ(first.folder, support() + QStringLiteral("/Feedback/2026-01-02 03.04.05"));
    EXPECT_EQ(second.folder, support() + QStringLiteral("/Feedback/2026-01-02 03.04.05 2"));
    EXPECT_EQ(first.copiedLogFiles, 1);
    EXPECT_FALSE(QFile::exists(first.folder + QStringLiteral("/Logs/link.txt")));

    // With an empty support path nothing is saved, and the result carries a non-empty error.
    const RYFFeedbackSaveResult nowhere = RYFFeedbackStore::save(feedback, QString());
    EXPECT_FALSE(nowhere.saved);
    EXPECT_FALSE(nowhere.error.isEmpty());
}

// A message that cannot be written is never reported as saved: the dialog
// stays, keeps what the user wrote and says why; a later try can succeed.
TEST_F(QVFeedbackTest, AFailedWriteKeepsTheDialogAndTheTextAndSaysWhy)
{
    FileManagerFaults faults;
    // Only the data write of feedback.txt fails, with ENOSPC. Creating the folders and copying
    // anything else proceed.
    faults.fail = [](FileStep step, const QByteArray& path) {
        return step == FileStep::writeData && path.endsWith("feedback.txt") ? ENOSPC : 0;
    };
    FileManager::setFaults(faults);
    RYFFeedback::show();
    RYFFeedbackDialog* dialog = RYFFeedback::currentDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->emailField()->setText(QStringLiteral("user@example.org"));
    dialog->messageField()->setPlainText(QStringLiteral("A long story."));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The outcome is in once the form takes input again or the result shows.
    ASSERT_TRUE(waitUntil([&] { return dialog->submitButton()->isEnabled() || dialog->showsResult(); }));

    EXPECT_FALSE(dialog->showsResult());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->statusText().contains(QStringLiteral("could not be saved"))) << dialog->statusText().toStdString();
    // The reason shown includes the system's own text for ENOSPC.
    EXPECT_TRUE(dialog->statusText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_EQ(dialog->messageField()->toPlainText(), QStringLiteral("A long story."));
    EXPECT_EQ(dialog->emailField()->text(), QStringLiteral("user@example.org"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_TRUE(dialog->messageField()->isEnabled());
    // The failed attempt leaves nothing under Feedback. The check also passes if the folder was
    // never made.
    EXPECT_TRUE(QDir(support() + QStringLiteral("/Feedback")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // With the fault gone, the same dialog and text save on a second press.
    FileManager::clearFaults();
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->showsResult(); }));
    EXPECT_TRUE(readAll(dialog->savedFolder() + QStringLiteral("/feedback.txt")).contains(QStringLiteral("A long story.")));
}

TEST_F(QVFeedbackTest, AFullDiskIsNotReportedAsSaved)
{
    SmallFileSystem disk(64);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small file system of its own needs root here";
    }
    // The Feedback folder is made before the disk is filled, so the failure comes from writing the
    // message and not from creating its folder.
    QDir().mkpath(disk.path() + QStringLiteral("/Feedback"));
    disk.fill();
    RYFFeedbackMessage feedback;
    feedback.email = QStringLiteral("a@b.co");
    feedback.message = QStringLiteral("Please keep this.");

    const RYFFeedbackSaveResult result = RYFFeedbackStore::save(feedback, disk.path());

    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << result.error.toStdString();
    // No feedback.txt may be found at any depth, not even an empty one from a write that failed
    // halfway.
    QDirIterator it(disk.path() + QStringLiteral("/Feedback"), {QStringLiteral("feedback.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "an empty message is left behind";
}

TEST(RYFFeedbackStoreTest, EmailCheck)
{
    EXPECT_TRUE(RYFFeedbackStore::isValidEmail(QStringLiteral("a.b@c.example.org")));
    // Spaces around the address are accepted, so the check trims before it validates.
    EXPECT_TRUE(RYFFeedbackStore::isValidEmail(QStringLiteral("  a@b.co ")));
    // Refused: empty text, no "@", no dot after the "@", nothing before or right after the "@", a
    // space, two "@", and a trailing dot.
    for (const char* bad : {"", "a", "a@b", "@b.co", "a@.co", "a b@c.co", "a@b@c.co", "a@b."}) {
        EXPECT_FALSE(RYFFeedbackStore::isValidEmail(QString::fromLatin1(bad))) << bad;
    }
}
