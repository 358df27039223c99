/*
 * Builds the parts shared by the result lists' rows: a rounded row view taken from a host's pool,
 * or made and styled once; a "selected / count" label with the selected figure highlighted; and an
 * exclamation mark set beside a label for a group that may be missing a copy. The functions keep
 * no state of their own. The mark is found again by its object name among the row widget's direct
 * children, so repeated calls reuse one mark.
 */
#include "ResultRowViews.h"

#include "CellLooks.h"
#include "Foundation/Bundle.h"
#include "Main/Utilities.h"
#include <QAbstractItemView>

#include "QVLibrary/RYTableRowViewHost.h"
#include "View/CustomView/KPLLeftDataTableRowView.h"
#include "View/Extension/KPLExtensionView.h"

#include <QBoxLayout>
#include <QLabel>

#include "QVLibrary/RYTImage.h"

namespace ResultRowViews {

RYTableRowView* rowView(RYTableRowViewHost* host, int row, const QMarginsF& insets, int radius,
                        LeftDataTableRowViewDelegate* delegate)
{
    const QString identifier = KPLLeftDataTableRowView::reuseIdentifier();
    // When the host has no view to reuse (null), a new one is made and styled here, and that
    // styling stays with it across reuses; setRow is applied on every call.
    auto* view = static_cast<KPLLeftDataTableRowView*>(host->makeRowView(identifier));
    if (!view) {
        view = new KPLLeftDataTableRowView;
        view->setIdentifier(identifier);
        view->setSelectedColor(CellLooks::lightColor(QStringLiteral("LeftDataRowViewSelectColor")));
        view->setHighlightColor(CellLooks::lightColor(QStringLiteral("LeftDataRowViewHighlightColor")));
        view->setDelegate(delegate);
        view->setSelectedEdgeInsets(insets.top(), insets.left(), insets.bottom(), insets.right());
        view->setRadius(radius);
        view->setBorderColor(CellLooks::lightColor(QStringLiteral("ButtonNormalColor")));
    }
    view->setRow(row);
    return view;
}

void showSelectCount(QLabel* label, int selected, int count)
{
    if (selected <= 0) {
        label->hide();
        return;
    }
    const QString number = QString::number(selected);
    // For selected 3 and count 10 the text is "3 / 10", and indexOf finds "3" at 0, so the range
    // {0, 1} colours just the selected figure.
    const QString text = number + QStringLiteral(" / ") + QString::number(count);
    const QColor color = label->palette().color(QPalette::WindowText);
    const AttributedString styled =
        highLightText(text, label->font(), color, TextRange{int(text.indexOf(number)), int(number.size())},
                      label->font(), assetColor(QStringLiteral("ButtonTitleNormalBlueColor")));
    label->setTextFormat(Qt::RichText);
    label->setText(styled.toHtml());
    label->show();
}

QString mayBeIncompleteText()
{
    return localized("A file of this size could not be read: this group may be missing a copy.");
}

QLabel* showMayBeIncomplete(QLabel* beside, bool incomplete)
{
    QWidget* row = beside->parentWidget();
    // Only direct children are searched, so each row keeps one mark, and later calls show or hide
    // that same mark.
    auto* mark = row->findChild<QLabel*>(QStringLiteral("incompleteMark"), Qt::FindDirectChildrenOnly);
    if (!mark) {
        // With no mark yet and nothing to show, nothing is created and null is returned.
        if (!incomplete) {
            return nullptr;
        }
        mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("incompleteMark"));
        mark->setFixedSize(14, 14);
        mark->setPixmap(RYTImage::named(QStringLiteral("exclamation")).pixmap(QSize(14, 14), row->devicePixelRatioF()));
        mark->setToolTip(mayBeIncompleteText());
        mark->setAccessibleName(mayBeIncompleteText());
        auto* layout = qobject_cast<QBoxLayout*>(row->layout());
        // If the row has no box layout or `beside` is not in it, the mark stays a child of the row
        // but is not placed in any layout.
        const int at = layout ? layout->indexOf(beside) : -1;
        if (at >= 0) {
            layout->insertWidget(at, mark);
        }
    }
    mark->setVisible(incomplete);
    return mark;
}

}  // namespace ResultRowViews
