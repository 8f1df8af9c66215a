/*
 * Shows the search results in a table whose rows, headers and selectability come from the search
 * engine through a row table and a model. Header rows and the more-results row span all columns
 * and are drawn by their own cells; a wrapped note label sits under the last row. Every reload
 * follows the same order: set m_reloading, reload the model, call applyRowLayout, reselect rows,
 * clear the flag, then report the selection once through tellSelection. Sorting, header clicks,
 * context menus, drags and the Delete key are handled here, with the controller asked when one is
 * set.
 */
#include "SearchResultTableView.h"

#include "HighlightingLevelIndicatorCell.h"
#include "ManagedObject.h"
#include "MoreResultsCell.h"
#include "SFHFRatingCell.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchResultSeparatorCell.h"
#include "SearchResultsTableModel.h"
#include "TableSelection.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace
{

// The rows that `keep` accepts (QList::removeIf trips over an empty list's null data).
template <typename Keep> QList<int> filtered(const QList<int>& rows, Keep keep)
{
    QList<int> kept;
    for (int row : rows) {
        if (keep(row))
            kept.append(row);
    }
    return kept;
}

} // namespace

SearchResultTableView::SearchResultTableView(SearchEngine& engine, QWidget* parent)
    : QTableView(parent)
    , m_engine(engine)
    , m_rows(engine)
    , m_model(new SearchResultsTableModel(engine, this))
    , m_separatorCell(new SearchResultSeparatorCell(this))
    , m_moreResultsCell(new MoreResultsCell(this))
    , m_ratingCell(new SFHFRatingCell(this))
    , m_rankCell(new HighlightingLevelIndicatorCell(this))
    , m_deleteAction(new QAction(tr("Delete"), this))
    , m_noteLabel(new QLabel(viewport()))
{
    // The note label is a child of the viewport, so it scrolls over the rows; mouse events pass
    // through it to the rows beneath. It stays hidden until setNote gives it text.
    m_noteLabel->setObjectName(QStringLiteral("webSearchNote"));
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noteLabel->hide();
    setObjectName(QStringLiteral("searchResultsTableView"));
    // The model asks the view which rows may be selected, and the view asks the controller once
    // one is set.
    m_model->setSelectable([this](int row) { return isSelectable(row); });
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // This default row height is the value applyRowLayout compares each row's wanted height
    // against.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // The columns together are wider than the pane, so a stretched name column would get only the
    // header's default width and cut names after a dozen letters: it starts wide enough for most.
    setColumnWidth(SearchResultsTableModel::columnOf(QStringLiteral("name")), 200);

    m_ratingCell->setMaximumRating(5.0);
    setItemDelegateForColumn(SearchResultsTableModel::columnOf(QStringLiteral("rating")), m_ratingCell);
    m_rankCell->setMinValue(0.0);
    // The rank bar is drawn on a scale from 0 up to KRMaxResultRankValue.
    m_rankCell->setMaxValue(KRMaxResultRankValue);
    setItemDelegateForColumn(SearchResultsTableModel::columnOf(QStringLiteral("rank")), m_rankCell);
    setColumnWidth(SearchResultsTableModel::columnOf(QStringLiteral("rank")), 56);
    setColumnWidth(SearchResultsTableModel::columnOf(QStringLiteral("rating")), 80);
    // Before a controller is set, the more-results button does nothing.
    connect(m_moreResultsCell, &MoreResultsCell::clicked, this, [this] {
        if (m_controller)
            m_controller->searchMoreResults();
    });

    m_deleteAction->setEnabled(false);
    // The table starts sorted by rank, descending. The header's indicator is set before
    // sortIndicatorChanged is connected, so this start does not reload the table.
    m_sortDescriptors = { SortDescriptor(QStringLiteral("rank"), false) };
    horizontalHeader()->setSortIndicator(
        SearchResultsTableModel::columnOf(QStringLiteral("rank")), Qt::DescendingOrder);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        &SearchResultTableView::sortIndicatorChanged);
    // No controller is set yet, so every row gets the default height here.
    applyRowLayout();
}

SearchResultTableView::~SearchResultTableView() = default;

void SearchResultTableView::setSearchController(SearchController* controller)
{
    m_controller = controller;
}

bool SearchResultTableView::isSelectable(int row) const
{
    if (m_controller)
        return m_controller->shouldSelectRow(row);
    // Without a controller, only rows that hold a result can be selected; headers and the
    // more-results row cannot.
    return m_rows.rowObject(row).result != nullptr;
}

// ---- rows ----

void SearchResultTableView::reloadData()
{
    // Rows are kept by number, not by result. While m_reloading is set, selectionChanged stays
    // silent, and the delegate is told once at the end.
    const QList<int> kept = selectedRows();
    m_reloading = true;
    m_model->reload();
    applyRowLayout();
    selectRows(kept);
    m_reloading = false;
    tellSelection();
}

void SearchResultTableView::tellSelection()
{
    // A reload clears the selection without a signal: the delegate hears what is left.
    if (m_controller)
        m_controller->tableViewSelectionDidChange();
}

void SearchResultTableView::applyRowLayout()
{
    // Spans and row delegates belong to row numbers, which shift after a reload, so the old ones
    // are undone before any are set again.
    for (int row : std::as_const(m_spannedRows))
        setItemDelegateForRow(row, nullptr);
    m_spannedRows.clear();
    clearSpans();
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const bool more = m_engine.moreResultsAvailable();
    for (int row = 0; row < rows; ++row) {
        const bool header = m_rows.rowObject(row).separator != nullptr;
        // The last row is the more-results row only while the engine reports more results
        // available.
        const bool moreRow = more && row == rows - 1;
        if (header || moreRow) {
            setSpan(row, 0, 1, columns);
            setItemDelegateForRow(row,
                header ? static_cast<QAbstractItemDelegate*>(m_separatorCell)
                       : static_cast<QAbstractItemDelegate*>(m_moreResultsCell));
            m_spannedRows.append(row);
        }
        // Only rows whose height differs from the default are resized. For example, with a default
        // of 20, a row the controller gives 24 gets a 24-pixel section.
        const double height = m_controller ? m_controller->heightOfRow(row, rowHeight) : rowHeight;
        if (int(height) != rowHeight)
            verticalHeader()->resizeSection(row, int(height));
    }
    // Row positions may have moved, so the note is placed again.
    placeNote();
}

void SearchResultTableView::setNote(const QString& note)
{
    m_noteLabel->setText(note);
    m_noteLabel->setVisible(!note.isEmpty());
    placeNote();
}

void SearchResultTableView::placeNote()
{
    // A hidden note is not placed. setNote shows it before calling this, so a new note gets its
    // geometry at once.
    if (m_noteLabel->isHidden())
        return;
    // The web list is the last one: the note sits right under its last row, or its header.
    const int rows = m_model->rowCount();
    // The top is the bottom of the last row in viewport coordinates, which is why scrolling and
    // resizing place the note again. For example, a last row at y 100 with height 20 puts the
    // label at 124; with no rows it sits at 4.
    const int top = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    const int margin = 8;
    // The label spans the viewport less 8 pixels on each side, never below 0, and its height fits
    // the wrapped text at that width.
    const int width = std::max(0, viewport()->width() - 2 * margin);
    m_noteLabel->setGeometry(margin, top + 4, width, m_noteLabel->heightForWidth(width));
}

void SearchResultTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeNote();
}

void SearchResultTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeNote();
}

QList<int> SearchResultTableView::selectedRows() const
{
    return TableSelection::selectedRows(*this);
}

void SearchResultTableView::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    const int last = m_model->columnCount() - 1;
    for (int row : rows) {
        if (row < 0 || row >= m_model->rowCount())
            continue;
        // Rows outside the model are skipped. ClearAndSelect replaces the whole selection, so an
        // empty list clears it.
        selection.select(m_model->index(row, 0), m_model->index(row, last));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SearchResultTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Selection changes made during a reload are reported once by tellSelection afterwards.
    if (m_controller && !m_reloading)
        m_controller->tableViewSelectionDidChange();
}

// ---- sorting ----

void SearchResultTableView::sortIndicatorChanged(int section, Qt::SortOrder order)
{
    if (section < 0 || section >= SearchResultsTableModel::columns().size())
        return;
    const QString key = SearchResultsTableModel::columns().at(section).identifier;
    // The clicked column becomes the first key and the earlier keys follow, with its old entry
    // dropped. For example, [rank desc] after a click on name ascending becomes [name asc, rank
    // desc].
    QList<SortDescriptor> descriptors { SortDescriptor(key, order == Qt::AscendingOrder) };
    for (const SortDescriptor& previous : std::as_const(m_sortDescriptors)) {
        if (previous.key() != key)
            descriptors.append(previous);
    }
    setSortDescriptors(descriptors);
}

void SearchResultTableView::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    // The row table is given the current selection and returns the row numbers it should have
    // after the new order, so those rows are selected after the reload.
    const QList<int> rows = m_rows.sortDescriptorsDidChange(descriptors, selectedRows());
    m_reloading = true;
    m_model->reload();
    applyRowLayout();
    m_reloading = false;
    selectRows(rows);
    tellSelection();
}

// ---- header clicks ----

QList<int> SearchResultTableView::selectionAfterHeaderClick(
    const QList<int>& selection, int clickedRow, int oldRowCount, int newRowCount)
{
    QList<int> s = selection;
    std::sort(s.begin(), s.end());
    // The selection is adjusted only when it is not empty, does not begin at row 0, and the table
    // had at least 3 rows.
    if (!s.isEmpty() && s.first() != 0 && oldRowCount >= 3) {
        const int h = clickedRow;
        if (s.first() < h) {
            // Rows above the header keep their places; those of the toggled list go away.
            const int size = int(s.size());
            // For example, with the header at 5 and a selection of [2, 6, 7] (size 3), rows 5 to 7
            // are removed, which leaves [2].
            s = filtered(s, [h, size](int row) { return row < h || row > h + size - 1; });
        } else {
            // When the whole selection lies at or below the header, every row moves by the change
            // in row count. For example, [6, 7] with 10 rows growing to 14 becomes [10, 11]; row 0
            // and rows above the header are then dropped.
            const int delta = newRowCount - oldRowCount;
            for (int& row : s)
                row += delta;
            s = filtered(s, [h](int row) { return row != 0 && row >= h; });
        }
    }
    // Whatever the toggle left, the selection stays within the table.
    return filtered(s, [newRowCount](int row) { return row >= 0 && row < newRowCount; });
}

void SearchResultTableView::headerClicked(int row)
{
    const SearchResultsTable::Row object = m_rows.rowObject(row);
    if (!object.separator)
        return;
    const int oldRows = m_model->rowCount();
    const QList<int> selection = selectedRows();
    // Toggling changes how many rows there are, so the old count is read from the model before the
    // toggle and the new count from the row table after it.
    object.separator->toggleDisclosure();
    const int newRows = m_rows.numberOfRows();
    QList<int> kept = selectionAfterHeaderClick(selection, row, oldRows, newRows);
    m_reloading = true;
    m_model->reload();
    applyRowLayout();
    m_reloading = false;
    // A kept row number may now land on a header or the more-results row, so only selectable rows
    // are selected.
    kept = filtered(kept, [this](int r) { return isSelectable(r); });
    selectRows(kept);
    tellSelection();
    viewport()->update();
}

void SearchResultTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A left press on a header toggles it and goes no further, so it starts no selection and no
    // drag.
    if (index.isValid() && event->button() == Qt::LeftButton && m_rows.rowObject(index.row()).separator) {
        headerClicked(index.row());
        return;
    }
    QTableView::mousePressEvent(event);
}

// ---- deleting, menus, drags ----

void SearchResultTableView::deleteSelectedRows()
{
    // No results are removed from the table: the Delete and Backspace keys only beep and emit
    // beeped.
    QApplication::beep();
    emit beeped();
}

void SearchResultTableView::keyPressEvent(QKeyEvent* event)
{
    // Only Delete or Backspace with no modifier held is caught; everything else goes to the table.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && event->modifiers() == Qt::NoModifier) {
        deleteSelectedRows();
        return;
    }
    QTableView::keyPressEvent(event);
}

QMenu* SearchResultTableView::menuForRow(int row)
{
    const SearchResultsTable::Row object = m_rows.rowObject(row);
    // Headers, the more-results row, a missing controller, or a result whose recipe has not
    // arrived give no menu.
    if (!object.result || !m_controller)
        return nullptr;
    ManagedObject* recipe = object.result->recipe();
    const auto& build = m_controller->outlets().recipeContextualMenu;
    return recipe && build ? build(recipe) : nullptr;
}

void SearchResultTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    QMenu* menu = index.isValid() ? menuForRow(index.row()) : nullptr;
    if (!menu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // exec blocks until the menu closes, and the view then deletes the menu the outlet built.
    menu->exec(event->globalPos());
    delete menu;
}

QPixmap SearchResultTableView::dragImageForRows(const QList<int>& rows)
{
    QList<QRect> rects;
    QRect bounds;
    for (int row : rows) {
        if (m_rows.rowObject(row).separator)
            continue;
        // Row rectangles are in viewport coordinates, and header rows are left out of the image.
        const QRect rect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        rects.append(rect);
        bounds = bounds.united(rect);
    }
    if (rects.isEmpty())
        return {};
    QPixmap pixmap(bounds.size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.7);
    for (const QRect& rect : rects)
        viewport()->render(&painter, rect.topLeft() - bounds.topLeft(), QRegion(rect));
    return pixmap;
}

Qt::DropActions SearchResultTableView::draggingSourceOperationMask(bool local)
{
    // Drops inside the application may copy or move; drops elsewhere may also link.
    return local ? (Qt::CopyAction | Qt::MoveAction) : (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

void SearchResultTableView::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QModelIndexList indexes;
    for (int row : rows)
        indexes.append(m_model->index(row, 0));
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData(indexes));
    const QPixmap image = dragImageForRows(rows);
    // When only headers are selected, the image is null and the drag uses the default image.
    if (!image.isNull())
        drag->setPixmap(image);
    // The supportedActions argument goes unused: the drag always offers the local mask, with
    // copying as the default action.
    drag->exec(draggingSourceOperationMask(true), Qt::CopyAction);
}
