#pragma once

#include "Model/FileInfo.h"

#include <QVariant>

class QAbstractItemView;

// Why a file could not be removed, beyond the mark's tool tip under the
// mouse: models give it as the row's accessible description, and while a
// list has the keyboard the reason of the row it is on shows beside that
// row as its tool tip.
namespace RemoveErrorTip {

// The reason `file` stayed, as a model's Qt::AccessibleDescriptionRole;
// nothing when it has none.
QVariant description(const FileInfoPtr& file);
QVariant description(const std::optional<Error>& error);
// Shows the current row's description while `view` has the keyboard (set
// its model first).
void follow(QAbstractItemView* view);

}  // namespace RemoveErrorTip
