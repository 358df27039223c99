/*
 * A flat list model over stored path strings. Each row shows its path's display name as text and
 * as tooltip, and one chosen row answers true to ChosenRole. setEntries replaces the whole list
 * with a reset. setChosenRow refreshes only the row that was chosen before and the row chosen now.
 */
#include "WhiteListPathModel.h"

#include "Foundation/ResourceValues.h"
#include "Main/Utilities.h"

#include <QFile>

WhiteListPathModel::WhiteListPathModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void WhiteListPathModel::setEntries(const QStringList& entries)
{
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

void WhiteListPathModel::setChosenRow(int row)
{
    // Choosing the same row again emits nothing.
    if (row == chosenRow_) {
        return;
    }
    const int old = chosenRow_;
    chosenRow_ = row;
    // Both rows are refreshed so the old one drops its mark. rowChanged skips rows outside
    // entries_, so a negative row sends no signal.
    rowChanged(old);
    rowChanged(row);
}

QString WhiteListPathModel::displayPath(int row) const
{
    // An out-of-range row or an empty stored entry shows as blank text.
    if (row < 0 || row >= entries_.size() || entries_.at(row).isEmpty()) {
        return {};
    }
    return shownName(FilePath::fromStoredText(entries_.at(row)));
}

int WhiteListPathModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant WhiteListPathModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayPath(index.row());
    case Qt::ToolTipRole:
        return plainToolTip(displayPath(index.row()));
    case ChosenRole:
        return index.row() == chosenRow_;
    default:
        return {};
    }
}

Qt::ItemFlags WhiteListPathModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void WhiteListPathModel::rowChanged(int row)
{
    if (row >= 0 && row < entries_.size()) {
        const QModelIndex at = index(row, 0);
        emit dataChanged(at, at);
    }
}
