/*
 * Serves a table view from an ArrayController: row counts and cell objects are asked of the
 * controller on each call, the columns are held here, and the controller's value function reads
 * each cell. An observer registered in the constructor turns controller changes into dataChanged,
 * model resets and controllerSelectionChanged; the destructor removes it. Edits go through
 * setValue, and header sorting writes sort descriptors back to the controller, whose rearrangement
 * then resets this model through that same observer.
 */
#include "ArrangedObjectsModel.h"

#include "CellRoles.h"
#include "ManagedObject.h"

ArrangedObjectsModel::ArrangedObjectsModel(ArrayController& controller, QObject* parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
{
    m_observer = m_controller.addObserver([this](ArrayController::Change change) {
        // Values keep rows in place, so the whole table is reported changed without a reset and
        // the view keeps its selection; returning skips the selection signal.
        if (change == ArrayController::Change::Values) {
            // One signal for every row: the view repaints those it shows.
            if (rowCount() > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        // A Selection change falls through without a reset and only emits the signal.
        if (change == ArrayController::Change::Arrangement) {
            beginResetModel();
            endResetModel();
        }
        // A reset drops the view's selection: the controller's is given back in both cases.
        emit controllerSelectionChanged();
    });
}

ArrangedObjectsModel::~ArrangedObjectsModel()
{
    m_controller.removeObserver(m_observer);
}

void ArrangedObjectsModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
    // The reset cleared the view's selection, so listeners are told to take the controller's
    // again.
    emit controllerSelectionChanged();
}

void ArrangedObjectsModel::addColumn(const Column& column)
{
    // The column count before appending is the new column's index.
    beginInsertColumns({}, int(m_columns.size()), int(m_columns.size()));
    m_columns.append(column);
    endInsertColumns();
}

bool ArrangedObjectsModel::removeColumn(const QString& identifier)
{
    const int column = columnWithIdentifier(identifier);
    if (column < 0)
        return false;
    beginRemoveColumns({}, column, column);
    m_columns.removeAt(column);
    endRemoveColumns();
    return true;
}

int ArrangedObjectsModel::columnWithIdentifier(const QString& identifier) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).identifier == identifier)
            return i;
    }
    return -1;
}

int ArrangedObjectsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_controller.count());
}

int ArrangedObjectsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ArrangedObjectsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const QVariant object = m_controller.objectAt(index.row());
    // A row past the controller's count gives an invalid object and so an empty value.
    if (!object.isValid())
        return {};
    // Answered before the role check, so any column can reach the row's object.
    if (role == CellRoles::RepresentedObjectRole)
        return object;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Column& column = m_columns.at(index.column());
    QVariant value = m_controller.valueAt(object, column.keyPath);
    // Text columns give a string for display but the raw value for editing, so an editor receives
    // the original type.
    if (column.kind == CellKind::Text && role == Qt::DisplayRole && !value.isNull())
        return value.toString();
    return value;
}

bool ArrangedObjectsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= m_columns.size())
        return false;
    const Column& column = m_columns.at(index.column());
    const QVariant object = m_controller.objectAt(index.row());
    // An empty edit key makes the column read-only; setValue fails for objects it cannot store
    // into.
    if (column.editKey.isEmpty() || !object.isValid() || !setValue(object, column, value))
        return false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

bool ArrangedObjectsModel::setValue(const QVariant& object, const Column& column, const QVariant& value)
{
    // Only variants holding a ManagedObject pointer can be edited here; plain values such as maps
    // return false unless a subclass overrides this.
    auto* managed = object.value<ManagedObject*>();
    if (!managed)
        return false;
    managed->setValueForKey(value, column.editKey);
    return true;
}

Qt::ItemFlags ArrangedObjectsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    flags |= Qt::ItemIsDragEnabled;
    if (index.column() < m_columns.size() && !m_columns.at(index.column()).editKey.isEmpty())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ArrangedObjectsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    return {};
}

void ArrangedObjectsModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        return;
    const SortDescriptor& prototype = m_columns.at(column).sortDescriptorPrototype;
    if (prototype.key().isEmpty())
        return;
    // Keeps the prototype's key and selector; only the direction comes from the header.
    const SortDescriptor first(prototype.key(), order == Qt::AscendingOrder, prototype.selector());
    QList<SortDescriptor> descriptors { first };
    // The earlier descriptors follow in their order, minus any with the same key: [date asc, title
    // asc] sorted by title descending gives [title desc, date asc].
    for (const SortDescriptor& descriptor : m_controller.sortDescriptors()) {
        if (descriptor.key() != first.key())
            descriptors.append(descriptor);
    }
    // The controller rearranges and notifies Arrangement, which resets this model through the
    // observer.
    m_controller.setSortDescriptors(descriptors);
}

ArrangedObjectsModel::SortIndicator ArrangedObjectsModel::sortIndicator() const
{
    const QList<SortDescriptor> descriptors = m_controller.sortDescriptors();
    if (descriptors.isEmpty())
        return {};
    const SortDescriptor& first = descriptors.first();
    for (int column = 0; column < m_columns.size(); ++column) {
        // The first column whose prototype has the first descriptor's key wins.
        if (m_columns.at(column).sortDescriptorPrototype.key() == first.key())
            return { column, first.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder };
    }
    return {};
}
