#pragma once

#include <QByteArray>

#include <cstdint>

// What the removal of one item gives its disk back, measured just before it
// goes. A file counts its allocated blocks, not its length (a sparse file
// frees what it holds; on FAT and exFAT, which store the whole length, its
// whole clusters), less the extents its file system says it shares
// with other files (reflinked copies, snapshots). A file that keeps another
// name (a hard link) frees nothing, and neither does an item that only
// moves into a folder on its own file system. Deleting it, or moving it
// into the Trash, which the user empties, gives its blocks back. An extent
// its file system compressed (btrfs) gives back what it holds on disk:
// exact where the file system's tree can be read (the administrator's
// right), else estimated from where the file's extents lie on disk, never
// less than a block nor more than its length per extent.
namespace FreedSpace {

// `movedInto` is the folder the item goes into; empty when it is deleted.
uint64_t freedBy(const QByteArray& path, const QByteArray& movedInto);

// The room a copy of the item at `path` onto another disk takes: what it
// holds as data, holes left out, as a copy that keeps holes writes it (a
// folder: its members' data); its whole length with `wholeLength`, for a
// disk that stores holes as zeros (FAT, exFAT: see holesTakeRoomIn).
// `fallback` when the item cannot be read.
uint64_t roomForCopy(const QByteArray& path, uint64_t fallback, bool wholeLength);
// Whether a copy into the folder `into` needs the room of its whole length
// (DiskIdentity::Disk::keepsHoles); false for an empty `into`.
bool holesTakeRoomIn(const QByteArray& into);

// Lets the exact reading of compressed extents be tried (the default) or
// not, as for a user without the right to it (tests).
void setTreeSearchAllowedForTesting(bool allowed);

}  // namespace FreedSpace
