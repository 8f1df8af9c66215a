/*
 * A table view that works on the rows of an ArrayController through an item model. A reentrancy
 * flag keeps the view's row selection and the controller's selection indexes in step in both
 * directions. Over an ArrangedObjectsModel it also shows the controller's sort order in the header
 * and installs a rating or date delegate per column. Selected rows are deleted by key or by
 * action, and the selection is painted as a vertical gradient recomputed on focus and activation
 * changes. Line-edit editors get a completer fed from stored entity names. bindContent must run
 * before any of this touches a controller, and each call replaces every connection it made before.
 */
#include "DeletableTableView.h"

#include "AGResizableDateCell.h"
#include "ArrangedObjectsModel.h"
#include "Completions.h"
#include "EntityDescription.h"
#include "ManagedObject.h"
#include "RelationshipDescription.h"
#include "SFHFRatingCell.h"
#include "TableSelection.h"
#include "ToolBarColor.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QSignalBlocker>
#include <QStringListModel>
#include <algorithm>

DeletableTableView::DeletableTableView(QWidget* parent)
    : QTableView(parent)
{
    // The action goes through the same deleteSelectedRows as the Delete key, so a subclass
    // override covers both.
    m_deleteAction = new QAction(tr("Delete"), this);
    connect(m_deleteAction, &QAction::triggered, this, [this] { deleteSelectedRows(); });
    // Headers in the bold small system font.
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(true);
    // The font is one point smaller, with a floor of 1 so a small or unset point size never
    // becomes zero or negative.
    headerFont.setPointSizeF(std::max(1.0, headerFont.pointSizeF() - 1));
    horizontalHeader()->setFont(headerFont);
    // Sets the colours once at construction, since no focus or activation event has arrived yet.
    applySelectionColors();
}

DeletableTableView::~DeletableTableView()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
}

void DeletableTableView::bindContent(
    ArrayController* controller, const QString& keyPath, QAbstractItemModel* model)
{
    // Rebinding first drops the previous model's connections, so the old model's signals no longer
    // reach this view.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_tableContentController = controller;
    m_tableContentKey = controller ? keyPath : QString();
    // Binding keeps the order the table had, unless the controller's order is known.
    const int sortColumn = horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder sortOrder = horizontalHeader()->sortIndicatorOrder();
    setModel(model);
    // Kept as a QPointer, which becomes null if the model is destroyed.
    m_model = model;
    horizontalHeader()->setSortIndicator(sortColumn, sortOrder);
    if (!model)
        return;
    if (auto* arranged = qobject_cast<ArrangedObjectsModel*>(model)) {
        // Whatever changes the order (a header click, the source list, the owner) rearranges, and
        // columns come and go: the indicator is read again each time.
        const auto sync = [this] { syncSortIndicatorFromController(); };
        m_connections.append(connect(arranged, &QAbstractItemModel::modelReset, this, sync));
        m_connections.append(connect(arranged, &QAbstractItemModel::columnsInserted, this, sync));
        m_connections.append(connect(arranged, &QAbstractItemModel::columnsRemoved, this, sync));
        // Shows the controller's current order straight away, without waiting for the first reset.
        syncSortIndicatorFromController();
    }
    // This connects to the selection model that setModel has just installed, which is why it comes
    // after setModel.
    m_connections.append(connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &DeletableTableView::syncSelectionToController));
    m_connections.append(
        connect(model, &QAbstractItemModel::modelReset, this, &DeletableTableView::applyCells));
    m_connections.append(
        connect(model, &QAbstractItemModel::columnsInserted, this, &DeletableTableView::applyCells));
    m_connections.append(
        connect(model, &QAbstractItemModel::columnsRemoved, this, &DeletableTableView::applyCells));
    // Only an ArrangedObjectsModel reports selection changes made on the controller's side. Other
    // models only push the view's selection to the controller.
    if (auto* arranged = qobject_cast<ArrangedObjectsModel*>(model)) {
        m_connections.append(connect(arranged, &ArrangedObjectsModel::controllerSelectionChanged, this,
            &DeletableTableView::syncSelectionFromController));
    }
    // Delegates and widths are set for the current columns before the controller's selection is
    // shown.
    applyCells();
    syncSelectionFromController();
}

QList<int> DeletableTableView::selectedRows() const
{
    return TableSelection::selectedRows(*this);
}

void DeletableTableView::deleteSelectedRows()
{
    if (!m_tableContentController)
        return;
    // View rows are handed over directly as arranged-object indexes, so model rows must follow the
    // controller's arranged order.
    QList<qsizetype> indexes;
    for (int row : selectedRows())
        indexes.append(row);
    // The controller performs the removal. The view's rows change only when the model reports it.
    m_tableContentController->removeObjectsAtArrangedObjectIndexes(indexes);
}

void DeletableTableView::validateDeleteAction()
{
    m_deleteAction->setText(tr("Delete"));
    // Enabled exactly when at least one row is selected. The text is reset on every validation.
    m_deleteAction->setEnabled(!selectedRows().isEmpty());
}

void DeletableTableView::beep()
{
    QApplication::beep();
}

void DeletableTableView::keyPressEvent(QKeyEvent* event)
{
    // Both Delete and Backspace count as the delete key.
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // The keypad bit comes with some delete keys; Shift, Control, Alt and Meta make it another key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // While a cell editor is open, these keys keep the base class's editing behaviour.
    if (!deleteKey || !plain || state() == EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (selectedRows().isEmpty())
        beep();
    else
        deleteSelectedRows();
    // Accepted in both the beep and the delete case, so the key does not propagate to the parent
    // widget.
    event->accept();
}

// --- selection colours ---

QColor DeletableTableView::lighterColor(const QColor& selection)
{
    // The lighter colour: HSV (210°, 0.80, 0.70) gives (210°, 0.58, 0.78). Saturation is floored
    // at 0 and value capped at 1, and hue and alpha are kept.
    const QColor c = selection.toHsv();
    return QColor::fromHsvF(c.hsvHueF(), std::max(c.hsvSaturationF() - 0.22f, 0.0f),
        std::min(c.valueF() + 0.08f, 1.0f), c.alphaF());
}

QColor DeletableTableView::darkerColor(const QColor& selection)
{
    const QColor c = selection.toHsv();
    // Saturation of 0.04 or below becomes 0, so a near-grey stays grey. (0.80, 0.70) gives (0.72,
    // 0.58).
    const float saturation
        = c.hsvSaturationF() > 0.04f ? std::clamp(c.hsvSaturationF() - 0.08f, 0.0f, 1.0f) : 0.0f;
    return QColor::fromHsvF(c.hsvHueF(), saturation, std::max(c.valueF() - 0.12f, 0.0f), c.alphaF());
}

DeletableTableView::SelectionColors DeletableTableView::selectionColors(
    const QColor& selection, bool focused, bool keyWindow)
{
    // The frame uses the selection colour itself, and top and bottom are its lighter and darker
    // variants.
    SelectionColors colors { selection, lighterColor(selection), darkerColor(selection) };
    for (QColor* color : { &colors.frame, &colors.top, &colors.bottom }) {
        // Lightening applies first when the table lacks focus. Greying then applies on top of it
        // when the window is inactive.
        if (!focused)
            *color = ToolBarColor::lightenedColor(*color);
        if (!keyWindow) {
            // The grey level is qGray's weighted luminance of the colour, and alpha is kept.
            const int grey = qGray(color->rgb());
            *color = QColor(grey, grey, grey, color->alpha());
        }
    }
    return colors;
}

void DeletableTableView::applySelectionColors()
{
    // The base colour comes from the application palette, because the view's own Highlight is
    // replaced by the gradient brush below.
    const QColor selection = QApplication::palette(this).color(QPalette::Active, QPalette::Highlight);
    const SelectionColors colors = selectionColors(selection, hasFocus(), isActiveWindow());
    // Each selected cell fills its own rectangle: a gradient in the cell's box runs from the top
    // of the row to its bottom.
    QLinearGradient gradient(0, 0, 0, 1);
    // In bounding-box mode, 0 to 1 spans each filled cell rectangle, so every row gets the full
    // gradient.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    // The frame colour fills the outer 4% at top and bottom. In a 20-pixel row that is a band of
    // about 0.8 pixels.
    gradient.setColorAt(0, colors.frame);
    gradient.setColorAt(0.04, colors.top);
    gradient.setColorAt(0.96, colors.bottom);
    gradient.setColorAt(1, colors.frame);
    QPalette palette = this->palette();
    // Both groups get the same brush, so the inactive look comes from selectionColors, not from
    // the palette's group switch.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        palette.setBrush(group, QPalette::Highlight, QBrush(gradient));
    // The text is white over every shade of the gradient.
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
}

void DeletableTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Focus changes switch between the focused colours and the paler ones.
    applySelectionColors();
}

void DeletableTableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    applySelectionColors();
}

void DeletableTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Window activation changes switch between colour and grey.
    if (event->type() == QEvent::ActivationChange)
        applySelectionColors();
}

// --- cells ---

QAbstractItemDelegate* DeletableTableView::cellForColumn(int column)
{
    // Only ArrangedObjectsModel columns carry a kind. A column past the described ones gets no
    // delegate.
    const auto* arranged = qobject_cast<const ArrangedObjectsModel*>(model());
    if (!arranged || column >= arranged->columns().size())
        return nullptr;
    switch (arranged->columns().at(column).kind) {
    case ArrangedObjectsModel::CellKind::Rating: {
        // The rating cell is parented to the view and shows five stars at most.
        auto* cell = new SFHFRatingCell(this);
        cell->setMaximumRating(5);
        return cell;
    }
    case ArrangedObjectsModel::CellKind::Date:
        return new AGResizableDateCell(this);
    // Any other kind returns nullptr, which leaves the view's default delegate in charge.
    default:
        return nullptr;
    }
}

void DeletableTableView::applyCells()
{
    const auto* arranged = qobject_cast<const ArrangedObjectsModel*>(model());
    if (!arranged)
        return;
    for (int column = 0; column < arranged->columnCount(); ++column) {
        // The view does not delete a replaced delegate, so the old one is deleted here.
        // deleteLater lets any painting or editing still using it finish first.
        QAbstractItemDelegate* old = itemDelegateForColumn(column);
        setItemDelegateForColumn(column, cellForColumn(column));
        if (old)
            old->deleteLater();
        // A width of 0 or less leaves the column at its current width.
        if (arranged->columns().at(column).width > 0)
            setColumnWidth(column, arranged->columns().at(column).width);
    }
}

// --- selection in step with the controller ---

void DeletableTableView::syncSelectionToController()
{
    // The flag stops the loop: selecting rows from the controller emits selectionChanged, which
    // lands here.
    if (m_syncingSelection || !m_tableContentController)
        return;
    m_syncingSelection = true;
    QList<qsizetype> indexes;
    for (int row : selectedRows())
        indexes.append(row);
    m_tableContentController->setSelectionIndexes(indexes);
    // The flag is cleared before the check below, so a correcting sync from the controller can
    // run.
    m_syncingSelection = false;
    // Someone told of the new selection changed the store (the page opening the recipe for
    // editing), and the list rearranged meanwhile: the view lost the rows the controller kept.
    if (!showsControllerSelection())
        syncSelectionFromController();
}

bool DeletableTableView::showsControllerSelection() const
{
    // Without a controller there is nothing to disagree with, so the view counts as in step.
    if (!m_tableContentController)
        return true;
    const QList<int> rows = selectedRows();
    const QList<qsizetype> indexes = m_tableContentController->selectionIndexes();
    // Compares the two lists element by element, so the same rows in a different order count as
    // different.
    return std::ranges::equal(rows, indexes);
}

void DeletableTableView::syncSortIndicatorFromController()
{
    const auto* arranged = qobject_cast<const ArrangedObjectsModel*>(model());
    if (!arranged)
        return;
    const ArrangedObjectsModel::SortIndicator indicator = arranged->sortIndicator();
    // Only shown here: the order is already the controller's, so the view must not sort again.
    const QSignalBlocker blocker(horizontalHeader());
    // The blocker lasts to the end of the function, so the header emits no sortIndicatorChanged
    // for this change.
    horizontalHeader()->setSortIndicator(indicator.column, indicator.order);
}

void DeletableTableView::syncSelectionFromController()
{
    // Returns early while the other direction is mid-sync, or when nothing is bound.
    if (m_syncingSelection || !m_tableContentController || !model())
        return;
    m_syncingSelection = true;
    QItemSelection selection;
    // Those told of the selection may change the store, and the list rearranged under it drops
    // the view's rows while this sync holds off the controller's word: the rows are given again.
    for (int pass = 0; pass < 3; ++pass) {
        // The selection is rebuilt from fresh controller indexes on each pass. After three passes
        // it is left as the last pass made it.
        selection.clear();
        // One range per run of adjacent rows (the indexes are ascending).
        const QList<qsizetype> rows = m_tableContentController->selectionIndexes();
        // Adjacent indexes are grouped into runs. For example, [2, 3, 4, 7] becomes the ranges 2–4
        // and 7–7, each spanning every column.
        for (qsizetype first = 0; first < rows.size();) {
            qsizetype last = first;
            while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1)
                ++last;
            selection.select(model()->index(int(rows.at(first)), 0),
                model()->index(int(rows.at(last)), model()->columnCount() - 1));
            first = last + 1;
        }
        // ClearAndSelect with Rows replaces the whole selection. The selectionChanged this emits
        // is ignored by syncSelectionToController while the flag is set.
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (showsControllerSelection())
            break;
    }
    const QList<qsizetype> indexes = m_tableContentController->selectionIndexes();
    if (!indexes.isEmpty()) {
        // The first selected row becomes current without touching the selection, thanks to
        // NoUpdate, and is scrolled into view.
        const QModelIndex current = model()->index(int(indexes.first()), 0);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        scrollTo(current);
    }
    // The flag is cleared before the emit below, so that emit also reaches
    // syncSelectionToController, which writes the view's rows back to the controller.
    m_syncingSelection = false;
    // Listeners of the view's selection hear of it even when the rows did not change.
    emit selectionModel()->selectionChanged(selection, {});
}

// --- completions ---

std::optional<QStringList> DeletableTableView::completions(const ArrayController* controller, int row,
    const QString& sortKey, const QString& partial, const QStringList& proposed)
{
    // A missing controller, a negative row or an empty key leaves the proposed list unchanged.
    if (!controller || row < 0 || sortKey.isEmpty())
        return proposed;
    QString key = sortKey;
    // Only the part before the last dot is kept. "cuisine.name" becomes "cuisine", and a key
    // without a dot stays as it is.
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot >= 0)
        key.truncate(dot);
    // Name columns get no completions at all, including "name" and keys such as "name.first".
    if (key == QLatin1String("name"))
        return std::nullopt;
    const EntityDescription* entity = nullptr;
    // The entity is looked up only for controllers that name an entity.
    if (!controller->entityName().isEmpty()) {
        const auto* object = controller->objectAt(row).value<ManagedObject*>();
        if (object) {
            // If the row's value for the key is a managed object, its entity is used. Otherwise
            // the key's relationship destination is used, which still works when the value is
            // empty.
            const auto* value
                = controller->valueAt(QVariant::fromValue(const_cast<ManagedObject*>(object)), key)
                      .value<ManagedObject*>();
            if (value)
                entity = value->entity();
            else if (object->entity())
                if (const RelationshipDescription* relationship = object->entity()->relationshipNamed(key))
                    entity = relationship->destinationEntity();
        }
    }
    static const QStringList namedEntities { QStringLiteral("Cuisine"), QStringLiteral("Category"),
        QStringLiteral("Kitchen"), QStringLiteral("Ingredient") };
    if (entity && namedEntities.contains(entity->name())) {
        const std::optional<QStringList> found
            = Completions::sharedCompletions().completionsArrayForString(partial, entity);
        // A single match is not offered, and neither is none: fewer than two names gives nullopt.
        if (!found || found->size() < 2)
            return std::nullopt;
        return found;
    }
    // Any other column offers the caller's proposals, again only when there are at least two.
    if (proposed.size() >= 2)
        return proposed;
    return std::nullopt;
}

bool DeletableTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // When the base class opens no editor, no completer is added.
    if (!QTableView::edit(index, trigger, event))
        return false;
    // Only line-edit editors get a completer. Any other editor is left as the delegate made it.
    auto* editor = qobject_cast<QLineEdit*>(indexWidget(index));
    if (!editor)
        return true;
    // A persistent index keeps pointing at the edited cell even if rows move while editing.
    m_editedIndex = index;
    // One string model is created lazily and shared by every edit's completer.
    if (!m_completions)
        m_completions = new QStringListModel(this);
    // The completer is parented to the editor, so it goes away with it.
    auto* completer = new QCompleter(m_completions, editor);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    editor->setCompleter(completer);
    // textEdited fires only for user typing, so completions are recomputed per keystroke and not
    // for programmatic text.
    connect(editor, &QLineEdit::textEdited, this, &DeletableTableView::updateCompletions);
    return true;
}

void DeletableTableView::updateCompletions(const QString& text)
{
    const auto* arranged = qobject_cast<const ArrangedObjectsModel*>(model());
    // The edited index must be valid and its column must be a described one.
    if (!arranged || !m_editedIndex.isValid() || m_editedIndex.column() >= arranged->columns().size())
        return;
    // The column's sort key decides which entity's names are completed.
    const QString sortKey = arranged->columns().at(m_editedIndex.column()).sortDescriptorPrototype.key();
    const std::optional<QStringList> found
        = completions(m_tableContentController, m_editedIndex.row(), sortKey, text);
    // nullopt empties the list, so the popup shows nothing.
    m_completions->setStringList(found.value_or(QStringList()));
}
