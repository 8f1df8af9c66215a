#include "TableSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>

namespace
{

// A row is selected only where it holds an item that can be, as the selection model counts rows:
// headers and other unselectable rows stay out even inside a selected range.
bool hasSelectableItem(const QAbstractItemModel& model, int row, int lastColumn)
{
    for (int column = 0; column <= lastColumn; ++column) {
        if (model.flags(model.index(row, column)).testFlag(Qt::ItemIsSelectable))
            return true;
    }
    return false;
}

} // namespace

namespace TableSelection
{

QList<int> selectedRows(const QAbstractItemView& view)
{
    QList<int> rows;
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !view.model())
        return rows;
    // Read from the ranges: asking the selection model row by row takes time in the square of the
    // rows selected, and thousands of opened recipes are selected at once.
    const int lastColumn = view.model()->columnCount() - 1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.parent().isValid() || range.left() != 0 || range.right() != lastColumn) {
            // Not whole rows: only the selection model can tell which rows are whole.
            rows.clear();
            for (const QModelIndex& index : selection->selectedRows())
                rows.append(index.row());
            break;
        }
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (hasSelectableItem(*view.model(), row, lastColumn))
                rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace TableSelection
