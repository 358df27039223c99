/*
 * Three Qt models over shared image items: a flat list of group names, a flat list of one group's
 * images, and a two-level tree with groups as sections and their images as children. Each setter
 * swaps its data inside a model reset. The image models also serve as ImageItemSource, which
 * imageOf uses to fetch the item behind an index from whichever model it belongs to.
 */
#include "ScanImagesModels.h"

#include "Main/Utilities.h"
#include "View/DataDispaly/RemoveErrorTip.h"

ScanImagesItemPtr ImageItemSource::imageOf(const QModelIndex& index)
{
    // An invalid index has no model, and a model that is not an ImageItemSource fails the cast;
    // both give null.
    const auto* source = dynamic_cast<const ImageItemSource*>(index.model());
    return source ? source->imageForIndex(index) : nullptr;
}

// --- Groups -------------------------------------------------------------------

void ScanImagesGroupListModel::setGroups(const ScanImagesGroupList& groups)
{
    beginResetModel();
    groups_ = groups;
    endResetModel();
}

ScanImagesGroupItemPtr ScanImagesGroupListModel::groupAt(int row) const
{
    return row >= 0 && row < groups_.size() ? groups_.at(row) : nullptr;
}

void ScanImagesGroupListModel::refresh()
{
    if (!groups_.isEmpty()) {
        // Marks every row changed at once; an empty list emits nothing, since it has no row to
        // name.
        emit dataChanged(index(0), index(int(groups_.size()) - 1));
    }
}

int ScanImagesGroupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(groups_.size());
}

QVariant ScanImagesGroupListModel::data(const QModelIndex& index, int role) const
{
    const ScanImagesGroupItemPtr group = groupAt(index.row());
    // Only the display and tool tip roles answer, both with the group's name.
    if (!group || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return group->groupName();
}

// --- One group's images ---------------------------------------------------------

void ScanImagesGroupImagesModel::setGroup(const ScanImagesGroupItemPtr& group)
{
    beginResetModel();
    group_ = group;
    endResetModel();
}

void ScanImagesGroupImagesModel::refresh()
{
    const int rows = rowCount();
    if (rows > 0) {
        emit dataChanged(index(0), index(rows - 1));
    }
}

ScanImagesItemPtr ScanImagesGroupImagesModel::imageForIndex(const QModelIndex& index) const
{
    // Indexes from another model, or past the end of the group's images, give null.
    if (!group_ || !index.isValid() || index.model() != this || index.row() >= group_->dupImageItems().size()) {
        return nullptr;
    }
    return group_->dupImageItems().at(index.row());
}

int ScanImagesGroupImagesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !group_ ? 0 : int(group_->dupImageItems().size());
}

QVariant ScanImagesGroupImagesModel::data(const QModelIndex& index, int role) const
{
    const ScanImagesItemPtr item = imageForIndex(index);
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return shownFileName(item->rawPath());
    case Qt::AccessibleDescriptionRole:
        return RemoveErrorTip::description(shownName(item->rawPath()), item->removeError());
    default: return {};
    }
}

// --- Sections -------------------------------------------------------------------

void ScanImagesSectionModel::setGroups(const ScanImagesGroupList& groups)
{
    beginResetModel();
    groups_ = groups;
    endResetModel();
}

// An item's internal id is its section + 1; a section's is 0.
ScanImagesItemPtr ScanImagesSectionModel::imageForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() == 0) {
        return nullptr;
    }
    // Example: an image at row 2 of section 3 has internal id 4 and is looked up as item 2 of
    // groups_[3].
    const qsizetype section = qsizetype(index.internalId()) - 1;
    if (section >= groups_.size() || !groups_.at(section)) {
        return nullptr;
    }
    const auto& items = groups_.at(section)->dupImageItems();
    return index.row() < items.size() ? items.at(index.row()) : nullptr;
}

QModelIndex ScanImagesSectionModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || row >= rowCount(parent)) {
        return {};
    }
    // Top-level rows get id 0, and a child takes its parent's row plus one, so id 0 never names a
    // child.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row()) + 1 : quintptr(0));
}

QModelIndex ScanImagesSectionModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    // A child's parent is rebuilt as the top-level row numbered id - 1.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int ScanImagesSectionModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return int(groups_.size());
    }
    // Children have no rows of their own, so the tree stops at two levels; a null or missing group
    // has no rows either.
    if (parent.internalId() != 0 || parent.row() >= groups_.size() || !groups_.at(parent.row())) {
        return 0;
    }
    return int(groups_.at(parent.row())->dupImageItems().size());
}

int ScanImagesSectionModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ScanImagesSectionModel::data(const QModelIndex& index, int role) const
{
    const ScanImagesItemPtr item = imageForIndex(index);
    // Section rows (id 0) give no data here; only images show their file names.
    if (!item || role != Qt::DisplayRole) {
        return {};
    }
    return shownFileName(item->rawPath());
}
