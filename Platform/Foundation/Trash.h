#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <vector>

#include "Error.h"
#include "FileManager.h"
#include "TemporaryItems.h"

// The freedesktop.org home trash ($XDG_DATA_HOME/Trash): a trashed item goes
// to files/<name> and its origin to info/<name>.trashinfo, so file managers
// can put it back. Items from other file systems are copied there.
class Trash {
public:
    // $XDG_DATA_HOME/Trash, with XDG_DATA_HOME defaulting to ~/.local/share.
    static QByteArray homeTrash();
    static QByteArray filesFolder();
    static QByteArray infoFolder();
    // Whether `folder` is filesFolder() however it is spelled (through a
    // link, a bind mount, with "./", "//" or a trailing '/'): the same folder.
    static bool isFilesFolder(const QByteArray& folder);

    // Creates the trash folders that are missing (private to the user).
    static bool createFolders(Error* error = nullptr);

    // Creates what is missing and checks that files/ and info/ are folders
    // this user can add to. When not, the error's description tells the
    // user that the Trash cannot be used, and why.
    static bool checkUsable(Error* error = nullptr);

    // Whether `name` is in use in files/ or has an information file already.
    static bool isNameTaken(const QByteArray& name);

    // The longest name an item can have in the Trash: its information file
    // adds ".trashinfo" to it and must still be a valid name. Longer names
    // are given a shortened one; the information file keeps the original
    // path, so restoring gives the original name back.
    static int maxNameLength();

    // Moves the item at `path` to files/<name>. The information file is
    // created first and exclusively; when `name` is taken by then, nothing
    // happens and the error's code is EEXIST, so the caller can pick another
    // name. A name longer than maxNameLength() is refused (ENAMETOOLONG). On
    // any failure the item stays where it was and no information file is
    // left behind, but for one case: an item copied from another file system
    // of which part could not be removed after all keeps its full copy in
    // the Trash with its information file, and the error is the file
    // manager's partlyMovedError() saying so.
    static bool trashItem(const QByteArray& path, const QByteArray& name, Error* error = nullptr);
    // The same, only when the item at `path` is still `expected`.
    static bool trashItem(const QByteArray& path, const QByteArray& name, const ItemIdentity& expected,
                          Error* error = nullptr);

    // Clears what a removal killed while it moved items into the Trash left
    // there, as far as the program's own records (TemporaryItems) prove it
    // made them: copies under temporary names, and information files whose
    // item never arrived while the item is still where it was. Nothing that
    // only looks like ours is touched. Gives the number of entries removed.
    static int clearLeftovers();
    // The kind of TemporaryItems record an information file has while its
    // item moves.
    static constexpr const char* movingInformationKind = "trash-information";

    // The contents of an information file: the URL-encoded absolute path and
    // the local deletion time.
    static QByteArray trashInfo(const QByteArray& originalPath, const QDateTime& deletionDate);

private:
    static bool trashItem(const QByteArray& path, const QByteArray& name, const ItemIdentity* expected, Error* error);
};

// Moves into the Trash made in steps, so that many items' information files
// reach the disk with one flush instead of one each: add() writes an item's
// information file (and copies an item of another disk into the Trash,
// without a name yet: FileManager::MoveBatch), flush() puts every one
// written on disk and names them, move() then moves each item (or, for a
// copied one, removes its source), and finish() puts the moves on disk
// before the records that name the information files and the copies go.
// Whatever a crash interrupts, an item that left its place has its
// information file on disk, and an information file whose item never
// arrived, or a copy whose source is still at its place, has its record
// (TemporaryItems), by which the next run clears it
// (Trash::clearLeftovers()). Items neither moved nor dropped by then lose
// their information file and their copy in finish() (also when the batch
// goes) and stay where they are. One thread uses a batch at a time.
class TrashBatch {
public:
    enum class Flush {
        batch,     // flush() flushes the file systems once for everything
        eachItem,  // each information file is flushed as it is written
    };
    explicit TrashBatch(Flush flush = Flush::batch);
    ~TrashBatch();
    TrashBatch(const TrashBatch&) = delete;
    TrashBatch& operator=(const TrashBatch&) = delete;

    // Claims `name` in the Trash for the item at `path`, only while it is
    // still `expected` (when given), and writes its information file. False
    // with the error Trash::trashItem() gives for it; EEXIST when the name is
    // taken, so the caller can pick another. The item is number size() - 1.
    bool add(const QByteArray& path, const QByteArray& name, const ItemIdentity* expected, Error* error);
    size_t size() const;
    // How many of the items are copied from another disk.
    size_t copies() const;
    // Whether an item of the batch, not yet moved, has `name`.
    bool holdsName(const QByteArray& name) const;
    // Puts the information files added (and the copies) on disk: 0, or the
    // errno of the failure, when no item may move (drop them).
    int flush();
    // Moves item `index` into the Trash, once flush() succeeded. On failure
    // its information file goes, unless something of the item arrived (the
    // errors of Trash::trashItem()).
    bool move(size_t index, Error* error);
    // Item `index` does not move: its information file goes.
    void drop(size_t index);
    // Whether item `index` could not take its information file's name (or
    // its copy its name) in flush(): taken meanwhile, or no /proc to name
    // it through. It did not move, and may be moved on its own
    // (Trash::trashItem()).
    bool movesAlone(size_t index) const;
    // The moves made reach the disk (the Trash's folder flushed once); the
    // items not moved lose their information file. The batch is then empty.
    void finish();

private:
    struct Item;
    static QByteArray infoOf(const Item& item);
    void dropInfo(Item& item);
    int syncDisks() const;

    Flush flush_;
    std::vector<Item> items_;
    FileManager::MoveBatch copies_;    // of the items of other disks
    TemporaryItems::ListRecord list_;  // names the batch's information files
    bool keepList_ = false;
    bool foldersMade_ = false;
    bool movedAny_ = false;
};
