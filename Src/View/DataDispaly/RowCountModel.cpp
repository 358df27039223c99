/*
 * A one-column Qt table model that keeps no rows of its own: it asks the owner's callback for the
 * row count and an optional callback for non-display roles, and it wraps the owner's array changes
 * in Qt's reset and insert notifications so attached views stay in step.
 */
#include "RowCountModel.h"

RowCountModel::RowCountModel(std::function<int()> count, QObject* parent)
    : QAbstractTableModel(parent)
    , count_(std::move(count))
{
}

int RowCountModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_();
}

int RowCountModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant RowCountModel::data(const QModelIndex& index, int role) const
{
    // Only non-display roles reach the callback. The display role always gives an empty value, so
    // the cells must paint the row themselves.
    return data_ && index.isValid() && role != Qt::DisplayRole ? data_(index.row(), role) : QVariant();
}

Qt::ItemFlags RowCountModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void RowCountModel::reload(const std::function<void()>& apply)
{
    beginResetModel();
    if (apply) {
        apply();
    }
    endResetModel();
}

void RowCountModel::insertRows(int first, int count, const std::function<void()>& apply)
{
    // A non-positive count still runs apply, but views get no insert notice.
    if (count <= 0) {
        apply();
        return;
    }
    // Example: first 3 and count 2 announce rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + count - 1);
    apply();
    endInsertRows();
}

void RowCountModel::rowChanged(int row)
{
    // Rows outside the current count are ignored.
    if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, 0));
    }
}
