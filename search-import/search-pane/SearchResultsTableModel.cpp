/*
 * Serves the engine's rows to Qt views through a SearchResultsTable built on the same engine,
 * reading the row object afresh at every call. A header row answers separator roles, and a result
 * answers the value at the column's identifier, which is also the key path that edits write to.
 * reload() only brackets a reset, so attached views ask again. The predicate set through
 * setSelectable narrows which result rows can be selected and dragged, and drags pack the distinct
 * rows into MIME data through the table.
 */
#include "SearchResultsTableModel.h"

#include "CellRoles.h"
#include "RecipePasteboard.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QSet>

SearchResultsTableModel::SearchResultsTableModel(SearchEngine& engine, QObject* parent)
    : QAbstractTableModel(parent)
    , m_engine(engine)
    , m_rows(engine)
{
}

const QList<SearchResultsTableModel::Column>& SearchResultsTableModel::columns()
{
    // Built once, on the first call: the titles are translated then, under the
    // "SearchResultTableView" context, and keep that text afterwards.
    static const QList<Column> list {
        { QStringLiteral("rank"), QCoreApplication::translate("SearchResultTableView", "Rank") },
        { QStringLiteral("name"), QCoreApplication::translate("SearchResultTableView", "Name") },
        { QStringLiteral("category"), QCoreApplication::translate("SearchResultTableView", "Category") },
        { QStringLiteral("cuisine"), QCoreApplication::translate("SearchResultTableView", "Cuisine") },
        { QStringLiteral("rating"), QCoreApplication::translate("SearchResultTableView", "Rating") },
    };
    return list;
}

int SearchResultsTableModel::columnOf(const QString& identifier)
{
    // A linear search over the five columns: "cuisine" gives 3, and an unknown identifier gives
    // -1.
    for (int column = 0; column < columns().size(); ++column) {
        if (columns().at(column).identifier == identifier)
            return column;
    }
    return -1;
}

void SearchResultsTableModel::reload()
{
    // Nothing is cleared between the two calls because the model keeps no copy of the rows; the
    // reset only makes views drop their indexes and ask rowCount and data again.
    beginResetModel();
    endResetModel();
}

int SearchResultsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.numberOfRows();
}

int SearchResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant SearchResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const SearchResultsTable::Row object = m_rows.rowObject(index.row());
    // Header rows answer the same title, count and disclosure path whatever the column.
    if (object.separator) {
        switch (role) {
        case Qt::DisplayRole:
            return object.separator->title();
        case CellRoles::CountStringValueRole:
            return object.separator->countStringValue();
        case CellRoles::DisclosurePathRole:
            return QVariant::fromValue(object.separator->disclosurePath());
        default:
            return {};
        }
    }
    // A row with neither a separator nor a result answers nothing here.
    if (!object.result || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    const QString& key = columns().at(index.column()).identifier;
    // Only the name column has a tooltip, its full name; the other columns return a null value and
    // show none.
    if (role == Qt::ToolTipRole)
        return key == QLatin1String("name") ? object.result->name() : QVariant();
    // Display and edit both get the same key-path value, so editing starts from what the cell
    // shows.
    return object.result->valueForKey(key);
}

bool SearchResultsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Writes through the table at the column's key path; only the edited cell is reported as
    // changed.
    m_rows.setObjectValue(value, columns().at(index.column()).identifier, index.row());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags SearchResultsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int row = index.row();
    // Headers and rows without a result are enabled but can be neither selected nor dragged.
    if (!m_rows.rowObject(row).result)
        return Qt::ItemIsEnabled;
    // An empty predicate lets every result row through.
    if (m_selectable && !m_selectable(row))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant SearchResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles are answered; the vertical header gets nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= columns().size())
        return {};
    return columns().at(section).title;
}

QStringList SearchResultsTableModel::mimeTypes() const
{
    return { RecipePasteboard::recipeURIsMimeType };
}

QMimeData* SearchResultsTableModel::mimeData(const QModelIndexList& indexes) const
{
    // The indexes come one per cell, so a row appears once for each column; the set keeps one
    // entry per row, in no particular order.
    QSet<int> rows;
    for (const QModelIndex& index : indexes)
        rows.insert(index.row());
    // Per Qt's mimeData contract, the caller takes ownership of the returned object.
    auto* data = new QMimeData;
    m_rows.writeRows(QList<int>(rows.begin(), rows.end()), *data);
    return data;
}
