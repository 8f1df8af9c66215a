/*
 * Installs the text-highlighting delegate as the default delegate for every cell of this deletable
 * table view.
 */
#include "HighlightingDeletableTableView.h"

#include "HilightingTextFieldCell.h"

HighlightingDeletableTableView::HighlightingDeletableTableView(QWidget* parent)
    : DeletableTableView(parent)
{
    setItemDelegate(new HilightingTextFieldCell(this));
}
