/*
 * Flattens a list of duplicate groups into a single-column table in which each group is a row,
 * followed by one row per file while the group is open. The row counts of each group are kept in a
 * Fenwick tree in sums_, so turning a flat row into a group and file, or a group into its first
 * row, takes logarithmic time; totalRows_ holds their total. expanded_ maps each open group to a
 * snapshot of its file count, and rowsOf reads that snapshot. setGroups, expand, collapse and the
 * two All methods wrap every change to groups_ or expanded_ in the matching begin and end model
 * calls and keep sums_ in step, so changes must go through them.
 */
#include "RightDataListOutlineModel.h"

#include "Main/Utilities.h"
#include "View/DataDispaly/RemoveErrorTip.h"

#include <bit>

namespace {
// Beyond this many separate runs of new groups a reset is cheaper than the
// insertions one by one.
constexpr size_t kMaxInsertRuns = 64;
}

RightDataListOutlineModel::RightDataListOutlineModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int RightDataListOutlineModel::rowsOf(int position) const
{
    // `position` must be a valid index into the list; nothing checks it here.
    const DuplicateFiles* group = groups_.list()[position].get();
    // A group listed twice opens at its first place only; an open group
    // shows the files it had when it opened, until the next list.
    const auto open = expanded_.constFind(group);
    if (open == expanded_.cend() || groups_.rowOf(group) != position) {
        return 1;
    }
    return 1 + open->files;
}

void RightDataListOutlineModel::rebuildSums()
{
    const int count = int(groups_.list().size());
    // The tree is 1-based: index 0 stays 0, and index i covers groups ending at i - 1.
    sums_.assign(size_t(count) + 1, 0);
    totalRows_ = 0;
    for (int i = 1; i <= count; ++i) {
        const int rows = rowsOf(i - 1);
        totalRows_ += rows;
        sums_[size_t(i)] += rows;
        // A linear build: each node passes its total on to its parent at i plus its lowest set
        // bit. For rows 1, 3, 1, 1 this gives sums_ 1, 4, 1, 6 and a total of 6.
        const int up = i + (i & -i);
        if (up <= count) {
            sums_[size_t(up)] += sums_[size_t(i)];
        }
    }
}

void RightDataListOutlineModel::addToSum(int position, int delta)
{
    totalRows_ += delta;
    // Group `position` sits at tree index position + 1; the loop climbs to every node that covers
    // it.
    for (int i = position + 1; i < int(sums_.size()); i += i & -i) {
        sums_[size_t(i)] += delta;
    }
}

int RightDataListOutlineModel::rowsBefore(int position) const
{
    int sum = 0;
    // Adds up the groups before `position`; with sums_ 1, 4, 1, 6, rowsBefore(3) = sums_[3] +
    // sums_[2] = 1 + 4 = 5.
    for (int i = position; i > 0; i -= i & -i) {
        sum += sums_[size_t(i)];
    }
    return sum;
}

RightDataListOutlineModel::Place RightDataListOutlineModel::placeOfRow(int row) const
{
    if (row < 0 || row >= totalRows_) {
        return {};
    }
    // The last group whose rows begin at or before `row`: walk down the
    // tree, taking every block that ends before it.
    const int count = int(sums_.size()) - 1;
    int position = 0;
    int before = 0;
    // For rows 1, 3, 1, 1 and row 2: step 4 skips (6 > 2), step 2 skips (4 > 2), step 1 takes
    // sums_[1] = 1, which gives group 1 and file 0.
    for (int step = int(std::bit_floor(unsigned(count))); step > 0; step >>= 1) {
        const int next = position + step;
        if (next <= count && before + sums_[size_t(next)] <= row) {
            position = next;
            before += sums_[size_t(next)];
        }
    }
    // A file of -1 marks the group's own row.
    return Place{position, row - before - 1};
}

bool RightDataListOutlineModel::setGroups(const DuplicateFilesList& groups)
{
    // Open groups that the new list no longer holds are forgotten; the
    // others show the files they hold now.
    auto keepOpenGroupsShown = [this] {
        for (auto it = expanded_.begin(); it != expanded_.end();) {
            if (groups_.rowOf(it.key()) < 0) {
                it = expanded_.erase(it);
            } else {
                it->files = it->group->fileCount();
                ++it;
            }
        }
        rebuildSums();
    };
    // A removal takes files out of the groups it leaves in place: when an
    // open group no longer has the files its rows show, inserting only the
    // new groups would leave rows that point past its files.
    bool filesChanged = false;
    for (auto it = expanded_.cbegin(); it != expanded_.cend() && !filesChanged; ++it) {
        // Compares each open group's snapshot with its current file count; the first mismatch ends
        // the loop.
        filesChanged = it->files != it->group->fileCount();
    }
    if (filesChanged) {
        beginResetModel();
        // Inside the reset both callbacks simply apply the change, since the reset already covers
        // any kind of change.
        groups_.update(groups, kMaxInsertRuns, [](int, int, const std::function<void()>& apply) { apply(); },
                       [](const std::function<void()>& apply) { apply(); });
        keepOpenGroupsShown();
        endResetModel();
        // This path returns false whatever update reports.
        return false;
    }
    return groups_.update(
        groups, kMaxInsertRuns,
        [this](int first, int count, const std::function<void()>& apply) {
            // New groups are closed: one row each, at the row of the group
            // now at `first`.
            const int row = first < int(groups_.list().size()) ? firstRowOf(first) : totalRows_;
            beginInsertRows(QModelIndex(), row, row + count - 1);
            apply();
            // Sums are rebuilt before endInsertRows because the view reads rowCount, which is
            // totalRows_, as soon as the insertion ends.
            rebuildSums();
            endInsertRows();
        },
        [this, &keepOpenGroupsShown](const std::function<void()>& apply) {
            // Used by update in place of insertions, as the kMaxInsertRuns note explains; the open
            // groups' snapshots are refreshed inside the same reset.
            beginResetModel();
            apply();
            keepOpenGroupsShown();
            endResetModel();
        });
}

DuplicateFilesPtr RightDataListOutlineModel::groupAt(const QModelIndex& index) const
{
    const Place place = placeOfRow(index.isValid() ? index.row() : -1);
    // Only a group's own row, with file -1, gives the group.
    return place.group >= 0 && place.file < 0 ? groups_.list()[place.group] : nullptr;
}

FileInfoPtr RightDataListOutlineModel::fileAt(const QModelIndex& index) const
{
    const Place place = placeOfRow(index.isValid() ? index.row() : -1);
    if (place.group < 0 || place.file < 0) {
        return nullptr;
    }
    const QList<FileInfoPtr>& files = groups_.list()[place.group]->infos();
    // Guards against a snapshot count larger than the group's current file list.
    return place.file < files.size() ? files[place.file] : nullptr;
}

DuplicateFilesPtr RightDataListOutlineModel::parentGroup(const QModelIndex& index) const
{
    const Place place = placeOfRow(index.isValid() ? index.row() : -1);
    return place.group >= 0 ? groups_.list()[place.group] : nullptr;
}

QModelIndex RightDataListOutlineModel::indexOfGroup(const DuplicateFiles* group) const
{
    const int position = groups_.rowOf(group);
    return position >= 0 ? index(firstRowOf(position), 0) : QModelIndex();
}

QModelIndex RightDataListOutlineModel::fileIndex(const DuplicateFiles* group, int file) const
{
    const int position = groups_.rowOf(group);
    // The file must be among the rows actually shown, which comes from the snapshot and not from
    // the group's current count.
    if (position < 0 || file < 0 || file >= rowsOf(position) - 1) {
        return {};
    }
    return index(firstRowOf(position) + 1 + file, 0);
}

QModelIndex RightDataListOutlineModel::indexOfFile(const DuplicateFiles* group, const FileInfo* file) const
{
    if (!group || !file) {
        return {};
    }
    const QList<FileInfoPtr>& files = group->infos();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i].get() == file) {
            return fileIndex(group, int(i));
        }
    }
    return {};
}

QModelIndex RightDataListOutlineModel::indexOfShownFile(const FileInfo& file) const
{
    // Only open groups give their files rows; the first row wins.
    QModelIndex found;
    for (auto it = expanded_.cbegin(); it != expanded_.cend(); ++it) {
        const QList<FileInfoPtr>& files = it->group->infos();
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Matching by identity or by equality lets a FileInfo from another list find its row
            // here.
            if (files[i].get() == &file || *files[i] == file) {
                const QModelIndex at = fileIndex(it.key(), int(i));
                // The iteration order of expanded_ is not row order, so the lowest row is kept
                // explicitly.
                if (at.isValid() && (!found.isValid() || at.row() < found.row())) {
                    found = at;
                }
                break;
            }
        }
    }
    return found;
}

bool RightDataListOutlineModel::expand(const DuplicateFiles* group)
{
    const int position = groups_.rowOf(group);
    if (position < 0 || expanded_.contains(group)) {
        return false;
    }
    const DuplicateFilesPtr& shown = groups_.list()[position];
    const int files = shown->fileCount();
    const int row = firstRowOf(position);
    // A group with no files is still recorded as open but adds no rows, so no insertion is
    // announced.
    if (files > 0) {
        beginInsertRows(QModelIndex(), row + 1, row + files);
    }
    expanded_.insert(group, Open{shown, files});
    // The sums change between the begin and end calls, so the view sees the new count when the
    // insertion ends.
    addToSum(position, files);
    if (files > 0) {
        endInsertRows();
    }
    return true;
}

bool RightDataListOutlineModel::collapse(const DuplicateFiles* group)
{
    const int position = groups_.rowOf(group);
    if (position < 0 || !expanded_.contains(group)) {
        return false;
    }
    // Removes the rows the snapshot shows, not the group's current count, so the removal matches
    // what the view holds.
    const int files = rowsOf(position) - 1;
    const int row = firstRowOf(position);
    if (files > 0) {
        beginRemoveRows(QModelIndex(), row + 1, row + files);
    }
    expanded_.remove(group);
    addToSum(position, -files);
    if (files > 0) {
        endRemoveRows();
    }
    return true;
}

void RightDataListOutlineModel::expandAll()
{
    beginResetModel();
    for (const DuplicateFilesPtr& group : groups_.list()) {
        // Groups that are already open get fresh snapshots taken from their current counts.
        expanded_.insert(group.get(), Open{group, group->fileCount()});
    }
    rebuildSums();
    endResetModel();
}

void RightDataListOutlineModel::collapseAll()
{
    beginResetModel();
    expanded_.clear();
    rebuildSums();
    endResetModel();
}

void RightDataListOutlineModel::groupChanged(const DuplicateFiles* group, bool withFiles)
{
    const int position = groups_.rowOf(group);
    if (position < 0) {
        return;
    }
    const int row = firstRowOf(position);
    // With withFiles the group row and its shown file rows repaint; for a closed group that is one
    // row either way.
    const int last = withFiles ? row + rowsOf(position) - 1 : row;
    emit dataChanged(index(row, 0), index(last, 0));
}

int RightDataListOutlineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : totalRows_;
}

int RightDataListOutlineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant RightDataListOutlineModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::AccessibleDescriptionRole) {
        return RemoveErrorTip::description(fileAt(index));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    if (const FileInfoPtr file = fileAt(index)) {
        // File rows show shownName of their path, while group rows show shownFileName of their
        // first file; an empty group gives an empty string.
        return shownName(file->path());
    }
    if (const DuplicateFilesPtr group = groupAt(index)) {
        return group->infos().isEmpty() ? QString() : shownFileName(group->infos().first()->path());
    }
    return {};
}

Qt::ItemFlags RightDataListOutlineModel::flags(const QModelIndex& index) const
{
    // The table is flat: openness comes from inserted rows, not from a tree, so no item has
    // children.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
