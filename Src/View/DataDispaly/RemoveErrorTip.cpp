#include "RemoveErrorTip.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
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
        // Moving on from a row whose reason shows takes the reason away.
        if (QToolTip::isVisible() && view->property("removeErrorTipShown").toBool()) {
            QToolTip::hideText();
        }
        view->setProperty("removeErrorTipShown", false);
        return;
    }
    const QRect row = view->visualRect(index);
    QToolTip::showText(viewport->mapToGlobal(QPoint(row.left() + 24, row.bottom())), reason, viewport, row);
    view->setProperty("removeErrorTipShown", true);
}

// Shows the reason when the list gets the keyboard on a row that has one.
class FocusWatch : public QObject {
public:
    explicit FocusWatch(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && view_->selectionModel()) {
            showFor(view_, view_->selectionModel()->currentIndex());
        }
        return false;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

QVariant RemoveErrorTip::description(const FileInfoPtr& file)
{
    const std::optional<Error> error = file ? file->removeError() : std::nullopt;
    return error ? QVariant(error->localizedDescription()) : QVariant();
}

void RemoveErrorTip::follow(QAbstractItemView* view)
{
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                     [view](const QModelIndex& current) { showFor(view, current); });
    view->installEventFilter(new FocusWatch(view));
}
