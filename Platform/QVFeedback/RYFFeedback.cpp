/*
 * Shows a single feedback dialog with two pages: a form, and a result shown once the feedback is
 * saved. RYFFeedback::show() builds the dialog, or reuses the open one and reapplies
 * RYFConfigManager's colors, links and image while it is idle on the form. submit() checks the
 * fields, fills an RYFFeedbackMessage and runs RYFFeedbackStore::save on a worker thread through
 * QtConcurrent. The watcher's finished signal brings control back to saveFinished(), which either
 * re-enables the form with the error or switches to the result page.
 */
#include "RYFFeedback.h"

#include "RYFConfigManager.h"

#include "Foundation/Bundle.h"
#include "QVBaseLib/Helper.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// A function-local static, so it exists on first use. The QPointer goes null when the dialog,
// deleted on close, is destroyed; show() then builds a fresh one.
QPointer<RYFFeedbackDialog>& openDialog()
{
    static QPointer<RYFFeedbackDialog> dialog;
    return dialog;
}

// Keeps the alpha as an integer 0–255, which QColor::name() would drop. For example, opaque red
// gives rgba(255,0,0,255).
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Gives the normal, hover and disabled rules for the button whose objectName is `name`. colorAt
// picks each state's color from the lists and is given the theme color for fills and white for
// titles.
QString buttonStyle(const QString& name, const QList<QColor>& fills, const QList<QColor>& titles,
                    const QColor& theme)
{
    using State = RYFConfigManager::ButtonState;
    // QString::arg fills every occurrence of %1 with `name`, so all three selectors name the same
    // button.
    return QStringLiteral("QPushButton#%1 { background: %2; color: %3; border: none; border-radius: 4px;"
                          " padding: 4px 16px; min-width: 80px; min-height: 24px; }"
                          "QPushButton#%1:hover { background: %4; color: %5; }"
                          "QPushButton#%1:disabled { background: %6; color: %7; }")
        .arg(name, rgba(RYFConfigManager::colorAt(fills, State::normal, theme)),
             rgba(RYFConfigManager::colorAt(titles, State::normal, Qt::white)),
             rgba(RYFConfigManager::colorAt(fills, State::hover, theme)),
             rgba(RYFConfigManager::colorAt(titles, State::hover, Qt::white)),
             rgba(RYFConfigManager::colorAt(fills, State::disabled, theme)),
             rgba(RYFConfigManager::colorAt(titles, State::disabled, Qt::white)));
}

// Tries name.svg, name.png, Images/name.svg and Images/name.png in that order and scales the first
// that loads to fit 64×64, keeping its aspect ratio. An empty name, or no loadable file, gives a
// null pixmap and leaves the result page without an image.
QPixmap okPixmap(const QString& name)
{
    if (name.isEmpty()) {
        return {};
    }
    for (const QString& file : {name + QStringLiteral(".svg"), name + QStringLiteral(".png"),
                                QStringLiteral("Images/") + name + QStringLiteral(".svg"),
                                QStringLiteral("Images/") + name + QStringLiteral(".png")}) {
        const QString path = Bundle::main().pathForResource(file);
        if (!path.isEmpty()) {
            QPixmap pixmap(path);
            // A file that is found but does not load moves on to the next candidate instead of
            // ending the search.
            if (!pixmap.isNull()) {
                return pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
        }
    }
    return {};
}

}  // namespace

RYFFeedbackDialog::RYFFeedbackDialog(QWidget* parent) : QDialog(parent)
{
    // Deletion on close nulls openDialog()'s pointer, so each new show() after a close starts from
    // an empty form.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("RYFFeedbackDialog"));
    setWindowTitle(localized("Feedback"));
    setMinimumSize(480, 420);

    // Page 0 is the form and page 1 the result. showsResult() relies on this order of the
    // addWidget calls below.
    pages_ = new QStackedWidget(this);

    // The form.
    auto* form = new QWidget(pages_);
    auto* intro = new QLabel(localized("Tell us what went wrong or what you would like to see. "
                                       "Your feedback is saved on this computer so you can send it to us."),
                             form);
    intro->setWordWrap(true);
    links_ = new QWidget(form);
    links_->setObjectName(QStringLiteral("links"));
    auto* linksRow = new QHBoxLayout(links_);
    linksRow->setContentsMargins(0, 0, 0, 0);
    // Three labels, one per address that applyColors() fills in. Separators are made only between
    // them, so linkSeparators_[i - 1] stands just before linkLabels_[i].
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral("|"), links_);
            linkSeparators_ << separator;
            linksRow->addWidget(separator);
        }
        // A link of its own: the mouse clicks it, Tab reaches it, and
        // Return or Space opens it.
        auto* link = new QLabel(links_);
        link->setObjectName(QStringLiteral("link"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        link->setFocusPolicy(Qt::StrongFocus);
        // With mouse-only interaction flags the label would ignore the keyboard. The filter opens
        // the link on Return, Enter or Space.
        link->installEventFilter(this);
        connect(link, &QLabel::linkActivated, this, [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });
        linkLabels_ << link;
        linksRow->addWidget(link);
    }
    linksRow->addStretch(1);
    email_ = new QLineEdit(form);
    email_->setObjectName(QStringLiteral("email"));
    email_->setPlaceholderText(localized("Your e-mail address"));
    message_ = new QPlainTextEdit(form);
    message_->setObjectName(QStringLiteral("message"));
    message_->setPlaceholderText(localized("Describe the problem or your suggestion"));
    // Tab leaves the message as it leaves every field; Ctrl+Tab types one.
    message_->setTabChangesFocus(true);
    // The filter inserts a tab character on Ctrl+Tab (see eventFilter).
    message_->installEventFilter(this);
    attachLogs_ = new QCheckBox(localized("Attach log files"), form);
    // Checked by default. applyTheme() unchecks and disables it when no logs path is configured.
    attachLogs_->setChecked(true);
    status_ = new QLabel(form);
    status_->setWordWrap(true);
    progress_ = new QProgressBar(form);
    // A range of 0–0 makes the bar a busy indicator, because the save reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progress_->hide();
    cancel_ = new QPushButton(localized("Cancel"), form);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    submit_ = new QPushButton(localized("Submit"), form);
    submit_->setObjectName(QStringLiteral("submitButton"));
    // As the default button, Return in the e-mail field submits.
    submit_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &RYFFeedbackDialog::submit);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(attachLogs_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(submit_);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->addWidget(intro);
    formLayout->addWidget(links_);
    formLayout->addWidget(new QLabel(localized("E-mail"), form));
    formLayout->addWidget(email_);
    formLayout->addWidget(new QLabel(localized("Message"), form));
    formLayout->addWidget(message_, 1);
    formLayout->addWidget(progress_);
    formLayout->addWidget(status_);
    formLayout->addLayout(buttons);

    // The result.
    auto* done = new QWidget(pages_);
    okImage_ = new QLabel(done);
    okImage_->setAlignment(Qt::AlignCenter);
    result_ = new QLabel(done);
    result_->setWordWrap(true);
    result_->setAlignment(Qt::AlignCenter);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    done_ = new QPushButton(localized("Done"), done);
    done_->setObjectName(QStringLiteral("doneButton"));
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    auto* doneLayout = new QVBoxLayout(done);
    doneLayout->addStretch(1);
    doneLayout->addWidget(okImage_);
    doneLayout->addWidget(result_);
    doneLayout->addStretch(1);
    doneLayout->addWidget(done_, 0, Qt::AlignRight);

    // Reading order, the links first; the message has the keyboard at first.
    setTabOrder(linkLabels_[0], linkLabels_[1]);
    setTabOrder(linkLabels_[1], linkLabels_[2]);
    setTabOrder(linkLabels_[2], email_);
    setTabOrder(email_, message_);
    setTabOrder(message_, attachLogs_);
    setTabOrder(attachLogs_, cancel_);
    setTabOrder(cancel_, submit_);
    // StrongFocus makes these controls reachable by Tab as well as by click, whatever the style's
    // default is.
    for (QWidget* control : {static_cast<QWidget*>(attachLogs_), static_cast<QWidget*>(cancel_),
                             static_cast<QWidget*>(submit_), static_cast<QWidget*>(done_)}) {
        control->setFocusPolicy(Qt::StrongFocus);
    }
    message_->setFocus();

    pages_->addWidget(form);
    pages_->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    // The watcher lives in this GUI-thread object, so saveFinished() runs on the GUI thread and
    // may touch widgets.
    connect(&watcher_, &QFutureWatcher<RYFFeedbackSaveResult>::finished, this, &RYFFeedbackDialog::saveFinished);
    // Must come after every widget it touches, including the link labels and okImage_, has been
    // built.
    applyTheme();
}

void RYFFeedbackDialog::applyTheme()
{
    applyColors();
    const RYFConfigManager* config = RYFConfigManager::shared();
    // show() reapplies this each time the idle form is reopened, so a logs path configured later
    // takes effect.
    attachLogs_->setEnabled(!config->logsPath().isEmpty());
    if (config->logsPath().isEmpty()) {
        attachLogs_->setChecked(false);
    }
    okImage_->setPixmap(okPixmap(config->okImageName()));
}

void RYFFeedbackDialog::applyColors()
{
    const RYFConfigManager* config = RYFConfigManager::shared();
    const QColor theme = config->themeColor();
    setStyleSheet(
        QStringLiteral("QLineEdit, QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 4px; }"
                       "QLineEdit:focus, QPlainTextEdit:focus { border-color: %2; }"
                       "QLabel#link { border: 2px solid transparent; border-radius: 3px; padding: 0 2px; }"
                       "QLabel#link:focus { border-color: %2; }"
                       "QProgressBar { background: %3; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %4; border-radius: 3px; }")
            .arg(rgba(config->borderColor()), rgba(theme), rgba(config->circleProgressBgColor()),
                 rgba(config->circleProgressColor()))
        + buttonStyle(QStringLiteral("submitButton"), config->submitButtonColors(), config->submitButtonTitleColors(),
                      theme)
        + buttonStyle(QStringLiteral("doneButton"), config->submitButtonColors(), config->submitButtonTitleColors(),
                      theme)
        + buttonStyle(QStringLiteral("cancelButton"), config->rightButtonColors(), config->rightButtonTitleColors(),
                      theme)
        // The button with the keyboard: a ring darker than any fill.
        + QStringLiteral("QPushButton#submitButton:focus, QPushButton#doneButton:focus, QPushButton#cancelButton:focus"
                         " { border: 2px solid %1; }")
              .arg(rgba(theme.darker(190))));

    // The address is HTML-escaped before it goes into href. The title is inserted as given.
    const QString link = QStringLiteral("<a style=\"color:%1\" href=\"%2\">%3</a>");
    const QString linkColor = config->linkColor().name();
    const QList<QPair<QString, QString>> given = {{config->orderIssuesUrl(), localized("Order issues")},
                                                  {config->technicalProblemsUrl(), localized("Technical problems")},
                                                  {config->productSupportUrl(), localized("Product support")}};
    // `shown` counts the visible links before index i. A separator shows only when its own link
    // shows and an earlier one does. For example, with only the second and third addresses set,
    // separator 0 is hidden (shown is 0) and separator 1 is visible, giving "Technical problems |
    // Product support".
    int shown = 0;
    for (int i = 0; i < given.size(); ++i) {
        const bool has = !given[i].first.isEmpty();
        linkLabels_[i]->setText(has ? link.arg(linkColor, given[i].first.toHtmlEscaped(), given[i].second) : QString());
        // The raw address, empty when unset, which eventFilter opens for keyboard activation.
        linkLabels_[i]->setProperty("address", given[i].first);
        linkLabels_[i]->setVisible(has);
        if (i > 0) {
            linkSeparators_[i - 1]->setVisible(has && shown > 0);
        }
        shown += has ? 1 : 0;
    }
    // With no address configured, the whole row disappears.
    links_->setVisible(shown > 0);
}

bool RYFFeedbackDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // An exact ControlModifier, so Ctrl+Shift+Tab still moves focus back.
        if (watched == message_ && key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            message_->insertPlainText(QStringLiteral("\t"));
            // Returning true consumes the key, so the editor does not also act on it.
            return true;
        }
        auto* link = qobject_cast<QLabel*>(watched);
        const bool presses = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (link && linkLabels_.contains(link) && presses) {
            QDesktopServices::openUrl(QUrl(link->property("address").toString()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString RYFFeedbackDialog::statusText() const
{
    return showsResult() ? result_->text() : status_->text();
}

// Hidden links have empty text and are skipped. The rest are joined in the same " | " style as the
// separators, as HTML.
QString RYFFeedbackDialog::linksText() const
{
    QStringList texts;
    for (const QLabel* label : linkLabels_) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts.join(QStringLiteral(" | "));
}

bool RYFFeedbackDialog::showsResult() const
{
    return pages_->currentIndex() == 1;
}

void RYFFeedbackDialog::submit()
{
    // Ignores a second submission while the first save is still running.
    if (isSaving()) {
        return;
    }
    // The check sees the field as typed, while the stored address below is trimmed.
    if (!RYFFeedbackStore::isValidEmail(email_->text())) {
        status_->setText(localized("Please enter a valid e-mail address."));
        email_->setFocus();
        return;
    }
    // A message of only whitespace is refused, but a message that passes is stored untrimmed.
    if (message_->toPlainText().trimmed().isEmpty()) {
        status_->setText(localized("Please enter your message."));
        message_->setFocus();
        return;
    }
    const RYFConfigManager* config = RYFConfigManager::shared();
    RYFFeedbackMessage feedback;
    feedback.email = email_->text().trimmed();
    feedback.message = message_->toPlainText();
    feedback.productID = config->productID();
    feedback.productVersion =
        Bundle::main().infoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString();
    // Logs are attached only when a logs path exists, whatever the checkbox says.
    feedback.attachLogs = attachLogs_->isChecked() && !config->logsPath().isEmpty();
    feedback.logsPath = config->logsPath();
    feedback.date = QDateTime::currentDateTime();
    // Computed on the GUI thread and handed to the worker, together with a copy of the message.
    const QString parent = Helper::appSuportWithBundleIdentifier();

    status_->setText(localized("Saving…"));
    progress_->show();
    // Cancel stays enabled while saving, so the dialog can still be dismissed.
    submit_->setEnabled(false);
    email_->setEnabled(false);
    message_->setEnabled(false);
    attachLogs_->setEnabled(false);
    // The lambda captures `feedback` and `parent` by value, so the worker thread never reads the
    // widgets.
    watcher_.setFuture(QtConcurrent::run([feedback, parent] { return RYFFeedbackStore::save(feedback, parent); }));
}

void RYFFeedbackDialog::saveFinished()
{
    // Reached from `finished`, so result() is ready and does not block.
    const RYFFeedbackSaveResult result = watcher_.result();
    progress_->hide();
    if (!result.saved) {
        status_->setText(localized("Your feedback could not be saved: %1").arg(result.error));
        submit_->setEnabled(true);
        email_->setEnabled(true);
        message_->setEnabled(true);
        // Uses the same rule as applyTheme(); the checked state is left as the user set it.
        attachLogs_->setEnabled(!RYFConfigManager::shared()->logsPath().isEmpty());
        return;
    }
    savedFolder_ = result.folder;
    QString text = localized("Thank you for your feedback!") + QLatin1Char('\n')
                   + localized("It was saved in the folder:") + QLatin1Char('\n') + result.folder;
    // Only a nonzero count is mentioned, e.g. "2 log files could not be copied."
    if (result.failedLogFiles > 0) {
        text += QLatin1Char('\n') + localized("%1 log files could not be copied.").arg(result.failedLogFiles);
    }
    result_->setText(text);
    pages_->setCurrentIndex(1);
    // Return now triggers Done, which accepts and closes the dialog.
    done_->setDefault(true);
    done_->setFocus(Qt::OtherFocusReason);
}

void RYFFeedback::show(QWidget* parentWindow)
{
    QPointer<RYFFeedbackDialog>& dialog = openDialog();
    if (!dialog) {
        // Parented to the top-level window of the widget passed in, and window-modal only when
        // there is such a parent; otherwise it is a free window.
        QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
        dialog = new RYFFeedbackDialog(parent);
        if (parent) {
            dialog->setWindowModality(Qt::WindowModal);
        }
    } else if (!dialog->isSaving() && !dialog->showsResult()) {
        dialog->applyTheme();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

RYFFeedbackDialog* RYFFeedback::currentDialog()
{
    // Null when no dialog is open, because a closed dialog deletes itself.
    return openDialog();
}
