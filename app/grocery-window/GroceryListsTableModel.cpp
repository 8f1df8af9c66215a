/*
 * Gives the lists table two columns, an editable name and a date, over the lists array
 * controller's arranged objects. Writing dragged rows into the MIME data is left to that
 * controller.
 */
#include "GroceryListsTableModel.h"

#include "GroceryListController.h"
#include "RecipePasteboard.h"

#include <QMimeData>

GroceryListsTableModel::GroceryListsTableModel(GroceryListController& controller, QObject* parent)
    : ArrangedObjectsModel(controller.listsArrayController(), parent)
    , m_controller(controller)
{
    Column name;
    name.identifier = QStringLiteral("groceryListNameCID");
    name.title = tr("Name");
    name.keyPath = QStringLiteral("name");
    name.editKey = QStringLiteral("name");
    Column date;
    date.identifier = QStringLiteral("groceryListDateCID");
    date.title = tr("Date");
    date.keyPath = QStringLiteral("date");
    date.kind = CellKind::Date;
    setColumns({ name, date });
}

QStringList GroceryListsTableModel::mimeTypes() const
{
    return { RecipePasteboard::movedRowsMimeType, RecipePasteboard::copiedRowsMimeType };
}

QMimeData* GroceryListsTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<qsizetype> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    auto* data = new QMimeData;
    // The controller fills the MIME data for these rows; this model only gathers their row
    // numbers.
    m_controller.listsArrayController().writeRows(rows, *data);
    return data;
}

Qt::DropActions GroceryListsTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions GroceryListsTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QVariant GroceryListsTableModel::data(const QModelIndex& index, int role) const
{
    // The name column's tooltip repeats its display text, so a name the view cuts short with an
    // ellipsis can still be read in full.
    if (role == Qt::ToolTipRole && index.column() == 0)
        return ArrangedObjectsModel::data(index, Qt::DisplayRole);
    return ArrangedObjectsModel::data(index, role);
}

bool GroceryListsTableModel::setValue(const QVariant& object, const Column& column, const QVariant& value)
{
    // Edits are accepted only for a row holding a GroceryListPtr and only in the name column;
    // anything else returns false and changes nothing.
    GroceryList* list = object.value<GroceryListPtr>().data();
    if (!list || column.editKey != QLatin1String("name"))
        return false;
    list->setName(value.toString());
    return true;
}
