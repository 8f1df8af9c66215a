/*
 * Presents the shown grocery list's items as a three-column table: have-it checkbox, amount, and
 * name. Reads come from the item ArrangedObjectsModel. Edits go through the GroceryListController
 * to the list itself, not into the model. Drags are written by the item DNDArrayController, so
 * moves and copies within the table follow its rules.
 */
#include "GroceryItemsTableModel.h"

#include "GroceryAmount.h"
#include "GroceryListController.h"
#include "RecipePasteboard.h"

#include <QMimeData>

GroceryItemsTableModel::GroceryItemsTableModel(GroceryListController& controller, QObject* parent)
    : ArrangedObjectsModel(controller.itemArrayController(), parent)
    , m_controller(controller)
{
    Column haveIt;
    haveIt.identifier = QStringLiteral("itemsTableHaveItCID");
    haveIt.keyPath = QStringLiteral("haveit");
    haveIt.editKey = QStringLiteral("haveit");
    haveIt.width = 24;
    Column amount;
    amount.identifier = QStringLiteral("itemsTableAmountCID");
    amount.title = tr("Amount");
    amount.keyPath = QStringLiteral("amount");
    amount.editKey = QStringLiteral("amount");
    amount.width = 110;
    Column name;
    name.identifier = QStringLiteral("itemsTableItemNameCID");
    name.title = tr("Item");
    name.keyPath = QStringLiteral("name");
    name.editKey = QStringLiteral("name");
    // setData picks a column's editKey by its position in this list, while data and flags test
    // HaveItColumn, AmountColumn and NameColumn. This order and those constants must agree.
    setColumns({ haveIt, amount, name });
}

QVariant GroceryItemsTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() == HaveItColumn) {
        // The checkbox column answers only the check state, so no text is drawn beside the box.
        if (role != Qt::CheckStateRole)
            return {};
        const bool haveIt = ArrangedObjectsModel::data(index, Qt::EditRole).toBool();
        return haveIt ? Qt::Checked : Qt::Unchecked;
    }
    // The name reads with its amount ("3 bananas"); the cook edits the name as it is kept.
    if (index.isValid() && index.column() == NameColumn && role == Qt::DisplayRole) {
        // The amount is read from the same row's amount column, as it is stored, to join with the
        // name.
        const QString amount
            = ArrangedObjectsModel::data(this->index(index.row(), AmountColumn), Qt::EditRole).toString();
        return GroceryAmount::nameAfterAmount(ArrangedObjectsModel::data(index, role).toString(), amount);
    }
    return ArrangedObjectsModel::data(index, role);
}

bool GroceryItemsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() >= columns().size())
        return false;
    const Column& column = columns().at(index.column());
    QVariant stored = value;
    if (index.column() == HaveItColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any state but Qt::Checked, including partial, is stored as false.
        stored = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // The list announces the change and the item controller shows it again.
    m_controller.setValueForItemAtIndex(index.row(), column.editKey, stored);
    // The table shows the edit when the list reports its items changed and the controller reloads
    // them.
    return true;
}

Qt::ItemFlags GroceryItemsTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = ArrangedObjectsModel::flags(index);
    // The have-it cell toggles by its checkbox and never opens an editor.
    if (index.isValid() && index.column() == HaveItColumn)
        flags = (flags & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
    return flags;
}

QStringList GroceryItemsTableModel::mimeTypes() const
{
    return { RecipePasteboard::movedRowsMimeType, RecipePasteboard::copiedRowsMimeType };
}

QMimeData* GroceryItemsTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<qsizetype> rows;
    // The view passes one index per selected cell, so each row may appear several times; writeRows
    // keeps it once. The view takes ownership of the returned QMimeData.
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    auto* data = new QMimeData;
    m_controller.itemArrayController().writeRows(rows, *data);
    return data;
}

Qt::DropActions GroceryItemsTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions GroceryItemsTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}
