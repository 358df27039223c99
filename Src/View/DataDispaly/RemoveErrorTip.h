#pragma once

#include "Model/FileInfo.h"

#include <QVariant>

class QAbstractItemView;

// What the mouse finds in a file row's tool tips, for the keyboard and for
// screen readers: the file's whole path (a row too narrow for it cuts it,
// and some rows show only the name) and, when it could not be removed, why.
// Models give it as the row's accessible description, and while a list has
// the keyboard the description of the row it is on shows beside that row as
// its tool tip.
namespace RemoveErrorTip {

// The path of `file` as shown, then the reason it stayed on a line of its
// own, as a model's Qt::AccessibleDescriptionRole; nothing without a file.
QVariant description(const FileInfoPtr& file);
QVariant description(const QString& shownPath, const std::optional<Error>& error);
// Shows the current row's description while `view` has the keyboard (set
// its model first).
void follow(QAbstractItemView* view);

}  // namespace RemoveErrorTip
