#pragma once

#include <QList>

class QAbstractItemView;

// Which rows of a table view the user has selected.
namespace TableSelection
{

// The rows selected, ascending, each once, as the selection model counts them (a row with no
// selectable item is never selected); none without a selection model.
QList<int> selectedRows(const QAbstractItemView& view);

} // namespace TableSelection
