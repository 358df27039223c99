/*
 * A flat list model of large files for the hand-drawn delegate. setFiles swaps the whole list
 * inside a model reset; rowChanged and allRowsChanged change nothing and only announce repaints,
 * after the caller has changed file objects in place. fileAt, the bounds-checked accessor, is used
 * by both data and the delegate.
 */
#include "RightLargeFileTableModel.h"

#include "View/DataDispaly/RemoveErrorTip.h"

#include "Main/Utilities.h"

RightLargeFileTableModel::RightLargeFileTableModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void RightLargeFileTableModel::setFiles(QList<FileInfoPtr> files)
{
    beginResetModel();
    files_ = std::move(files);
    endResetModel();
}

FileInfoPtr RightLargeFileTableModel::fileAt(int row) const
{
    // Returning null instead of asserting lets callers test for null rather than check the range.
    return row >= 0 && row < files_.size() ? files_.at(row) : nullptr;
}

int RightLargeFileTableModel::rowOf(const FileInfoPtr& file) const
{
    // Gives -1 for a null file or one that is not in the list.
    return file ? int(files_.indexOf(file)) : -1;
}

void RightLargeFileTableModel::rowChanged(int row)
{
    if (row >= 0 && row < files_.size()) {
        // Repaints one row; a row out of range is ignored.
        emit dataChanged(index(row), index(row));
    }
}

void RightLargeFileTableModel::allRowsChanged()
{
    // An empty list emits nothing, because index(-1) would be invalid.
    if (!files_.isEmpty()) {
        emit dataChanged(index(0), index(int(files_.size()) - 1));
    }
}

int RightLargeFileTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no item has child rows.
    return parent.isValid() ? 0 : int(files_.size());
}

QVariant RightLargeFileTableModel::data(const QModelIndex& index, int role) const
{
    const FileInfoPtr file = fileAt(index.row());
    if (!file) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return shownFileName(file->path());
    // The whole path: files of one name in different folders are told
    // apart before one of them goes.
    case Qt::ToolTipRole: return toolTips_ ? QVariant(plainToolTip(shownName(file->path()))) : QVariant();
    // flags below never set ItemIsUserCheckable, so the view itself never toggles this state; the
    // delegate's box handles clicks.
    case Qt::CheckStateRole: return file->selected() ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleDescriptionRole: return RemoveErrorTip::description(file);
    default: return {};
    }
}

Qt::ItemFlags RightLargeFileTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
