#include "RemoveErrorTip.h"

#include "Main/Utilities.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolTip>

namespace {

void showFor(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view->hasFocus() || !index.isValid()) {
        return;
    }
    const QString reason = index.data(Qt::AccessibleDescriptionRole).toString();
    QWidget* viewport = view->viewport();
    if (reason.isEmpty()) {
        // Moving on to a row with nothing to say (a group) takes the tip away.
        if (QToolTip::isVisible() && view->property("removeErrorTipShown").toBool()) {
            QToolTip::hideText();
        }
        view->setProperty("removeErrorTipShown", false);
        return;
    }
    const QRect row = view->visualRect(index);
    QToolTip::showText(viewport->mapToGlobal(QPoint(row.left() + 24, row.bottom())), plainToolTip(reason), viewport,
                       row);
    view->setProperty("removeErrorTipShown", true);
}

// Shows the description of the current row once the event at hand is handled:
// after a key (a tool tip goes at any key press, also one that leaves the
// list on its row) and when the list gets the keyboard.
class FocusWatch : public QObject {
public:
    explicit FocusWatch(QAbstractItemView* view) : QObject(view), view_(view) {}

    void showSoon()
    {
        QTimer::singleShot(0, this, [this] {
            if (view_->selectionModel()) {
                showFor(view_, view_->selectionModel()->currentIndex());
            }
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) {
            showSoon();
        }
        return false;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

QVariant RemoveErrorTip::description(const FileInfoPtr& file)
{
    return file ? description(shownName(file->path()), file->removeError()) : QVariant();
}

QVariant RemoveErrorTip::description(const QString& shownPath, const std::optional<Error>& error)
{
    if (!error) {
        return shownPath.isEmpty() ? QVariant() : QVariant(shownPath);
    }
    return shownPath.isEmpty() ? error->localizedDescription()
                               : shownPath + QLatin1Char('\n') + error->localizedDescription();
}

void RemoveErrorTip::follow(QAbstractItemView* view)
{
    auto* watch = new FocusWatch(view);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, watch, &FocusWatch::showSoon);
    view->installEventFilter(watch);
}
