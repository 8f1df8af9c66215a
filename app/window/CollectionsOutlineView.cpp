/*
 * A tree view over the controller's collection model that turns selection, expansion, keys,
 * renaming, the context menu and drag and drop into controller calls. It also draws a spinner on
 * busy rows. Selection runs both ways between the view and the tree controller, and m_syncing
 * stops each direction from echoing back. Expanded folders are remembered as objects before a
 * model reset and restored after the controller's rearrangement, which then re-selects the row.
 * m_inDrag marks a drag of collections started here, and a timer advances the spinner step while
 * any row is busy.
 */
#include "CollectionsOutlineView.h"

#include "CellRoles.h"
#include "ImageAndTextCell.h"
#include "KeyValueCoding.h"
#include "OutlineItems.h"
#include "RecipeCollection.h"
#include "TreeSelection.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimerEvent>

CollectionsOutlineView::CollectionsOutlineView(CollectionsController& controller, QWidget* parent)
    : QTreeView(parent)
    , m_controller(controller)
{
    setModel(&controller.collectionsModel());
    // The delegate is parented to the view, which owns it.
    setItemDelegate(new ImageAndTextCell(this));
    header()->hide();
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Renamed by F2, a click on the selected row, or a double-click (which then opens no folder).
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
        | QAbstractItemView::DoubleClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);

    // Its title and enabled state follow the selection through updateDeleteAction.
    m_deleteAction = new QAction(tr("Delete"), this);
    connect(m_deleteAction, &QAction::triggered, this, [this] { m_controller.deleteSelectedItems(); });

    // The view registers itself here, and the destructor undoes this.
    controller.setCollectionsOutlineView(this);
    CollectionsTreeModel& model = controller.collectionsModel();
    connect(
        &model, &QAbstractItemModel::modelAboutToBeReset, this, &CollectionsOutlineView::rememberExpanded);
    // After the rearrangement rather than on the model's reset: the header, set after this view was
    // made, shares its selection and clears it on the reset after this view's slots would have run.
    connect(&controller.collectionsTreeController(), &CollectionsTreeController::didRearrange, this,
        &CollectionsOutlineView::restoreExpanded);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CollectionsOutlineView::selectionFromView);
    connect(&controller.collectionsTreeController(), &CollectionsTreeController::selectionDidChange, this,
        &CollectionsOutlineView::selectionFromController);
    connect(
        &controller, &CollectionsController::progressChanged, this, &CollectionsOutlineView::progressChanged);
    // Sets the action's state before any selection signal arrives.
    updateDeleteAction();
}

CollectionsOutlineView::~CollectionsOutlineView()
{
    // Clears the registration only while it still points here, so a newer view stays registered.
    if (m_controller.collectionsOutlineView() == this)
        m_controller.setCollectionsOutlineView(nullptr);
}

// --- selection and expanded rows ---

void CollectionsOutlineView::selectionFromView()
{
    // A selection pushed in by selectionFromController comes back here as selectionChanged, and
    // the flag stops it from being sent to the controller again.
    if (m_syncing)
        return;
    m_syncing = true;
    m_controller.collectionsTreeController().setSelectedObjects(selectedCollections());
    m_syncing = false;
    updateDeleteAction();
}

// The controller's last selected object becomes the only selected row. Its folders are expanded
// and the row is scrolled into view.
void CollectionsOutlineView::selectionFromController()
{
    if (!m_syncing) {
        m_syncing = true;
        const QList<ManagedObject*> selected = m_controller.collectionsTreeController().selectedObjects();
        const QModelIndex index
            = m_controller.collectionsModel().indexOf(selected.isEmpty() ? nullptr : selected.last());
        // The folders around it open first, so that it is a row to select; none clears the rows.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            expand(parent);
        TreeSelection::selectOneItem(*this, index);
        if (index.isValid())
            scrollTo(index);
        m_syncing = false;
    }
    // Runs even while syncing, so the Delete action matches both directions.
    updateDeleteAction();
}

// Objects are kept rather than indexes, because the reset invalidates every index.
void CollectionsOutlineView::rememberExpanded()
{
    // Folders open inside a closed folder count too: they are open again when it opens.
    m_expanded.clear();
    const CollectionsTreeModel& model = m_controller.collectionsModel();
    for (const QModelIndex& item : OutlineItems::childrenByDepthFirstSearch(model, {})) {
        if (isExpanded(item))
            m_expanded.append(model.collectionAt(item));
    }
}

// Selected items that are not ManagedObjects are dropped.
QList<ManagedObject*> CollectionsOutlineView::selectedCollections() const
{
    QList<ManagedObject*> collections;
    for (const QVariant& object :
        OutlineItems::objectsForOutlineItems(TreeSelection::allSelectedItems(*this))) {
        if (auto* collection = dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(object)))
            collections.append(collection);
    }
    return collections;
}

// Objects no longer in the model are skipped. The list is cleared for the next reset, and the
// controller's selection is reapplied because the reset cleared the rows' selection.
void CollectionsOutlineView::restoreExpanded()
{
    for (ManagedObject* collection : std::as_const(m_expanded)) {
        const QModelIndex index = m_controller.collectionsModel().indexOf(collection);
        if (index.isValid())
            expand(index);
    }
    m_expanded.clear();
    selectionFromController();
}

void CollectionsOutlineView::expandCollection(ManagedObject* collection)
{
    const QModelIndex index = m_controller.collectionsModel().indexOf(collection);
    if (index.isValid())
        expand(index);
}

// AllEditTriggers opens the editor whatever the view's edit triggers are. Built-in collections are
// left alone.
void CollectionsOutlineView::editCollection(ManagedObject* collection)
{
    const QModelIndex index = m_controller.collectionsModel().indexOf(collection);
    if (index.isValid() && CollectionsController::canRenameOrDelete(collection))
        edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void CollectionsOutlineView::updateDeleteAction()
{
    m_deleteAction->setText(m_controller.deleteMenuItemTitle());
    m_deleteAction->setEnabled(m_controller.canDeleteSelection());
}

// --- keys, renaming, menu ---

void CollectionsOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Only Delete or Backspace with no Shift, Control, Alt or Meta held, and not while a name is
    // being typed, deletes. Every other key goes to the tree view.
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!deleteKey || held != Qt::NoModifier || state() == QAbstractItemView::EditingState) {
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    const QModelIndex current = TreeSelection::selectedItem(*this);
    // The row above is taken before the deletion changes the rows. On the first row there is none,
    // and nothing is selected afterwards.
    const QModelIndex above = current.isValid() ? indexAbove(current) : QModelIndex();
    ManagedObject* selectAfter = m_controller.collectionsModel().collectionAt(above);
    if (!m_controller.deleteSelectedItems() && !current.isValid())
        return;
    // Also after a cancelled confirmation the row above is selected, as the key always does.
    if (current.isValid() && selectAfter)
        m_controller.selectCollection(selectAfter);
}

bool CollectionsOutlineView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Every trigger passes through here, F2 and clicks included, so built-in collections never
    // open an editor.
    if (!CollectionsController::canRenameOrDelete(m_controller.collectionsModel().collectionAt(index)))
        return false;
    if (!QTreeView::edit(index, trigger, event))
        return false;
    // Ahead of the delegate's own filter, which would commit and close on any focus loss.
    if (QWidget* editor = indexWidget(index))
        editor->installEventFilter(this);
    return true;
}

bool CollectionsOutlineView::eventFilter(QObject* watched, QEvent* event)
{
    // A name being typed stays open while a menu, a sheet or another window takes the activation:
    // a rename started from the context menu or right after the rule sheet would otherwise close
    // as that window goes away. A click elsewhere or Return still ends it.
    if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        // Other focus losses, such as a click elsewhere, fall through to the normal handling,
        // which commits and closes.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return true;
    }
    return QTreeView::eventFilter(watched, event);
}

// Writes the editor's text to the model before closing it, and does nothing when no editor is
// open.
void CollectionsOutlineView::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CollectionsOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // What the menu does may rebuild the list, which drops an open editor: a name being typed is
    // kept first.
    commitOpenEditor();
    QMenu menu(this);
    menu.addAction(tr("New Collection"), this, [this] { m_controller.newCollection(); });
    menu.addAction(tr("New Folder"), this, [this] { m_controller.newFolder(); });
    menu.addAction(tr("New Smart Collection"), this, [this] { m_controller.newSmartCollection(); });
    menu.addSeparator();
    // The same in-place renaming as F2 and a double-click, for the same collections.
    QAction* rename
        = menu.addAction(tr("Rename"), this, [this] { editCollection(m_controller.selectedCollection()); });
    // Built-in collections get the item disabled rather than removed.
    rename->setEnabled(CollectionsController::canRenameOrDelete(m_controller.selectedCollection()));
    // A smart collection with a rule gets rule editing and its own delete item. Any other
    // selection gets the shared Delete action.
    if (CollectionsController::canEditRule(m_controller.selectedCollection())) {
        menu.addAction(tr("Edit Rule…"), this, [this] { m_controller.editSmartCollectionRule(); });
        menu.addAction(tr("Delete Smart Collection"), this, [this] {
            // As the Delete key does, the row above is selected next.
            ManagedObject* above = m_controller.collectionsModel().collectionAt(
                indexAbove(TreeSelection::selectedItem(*this)));
            m_controller.deleteSmartCollection();
            if (above)
                m_controller.selectCollection(above);
        });
    } else {
        // Brings the action's title and state up to date for the current selection before it is
        // shown.
        updateDeleteAction();
        menu.addAction(m_deleteAction);
    }
    const auto* selected = dynamic_cast<const RecipeCollection*>(m_controller.selectedCollection());
    // Only a device collection offers hiding its device.
    if (selected && selected->isDeviceCollection())
        menu.addAction(tr("Hide Device"), this, [this] { m_controller.hideDevice(); });
    // Blocks until the menu closes; the chosen action runs from there.
    menu.exec(event->globalPos());
}

// --- dragging ---

void CollectionsOutlineView::startDrag(Qt::DropActions)
{
    // Nothing is dragged when the controller gives no data, for example for a collection that
    // cannot be dragged.
    std::unique_ptr<QMimeData> data = m_controller.writeItems(selectedCollections());
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // The drag image is the union of the selected rows. The hot spot keeps the cursor where it
    // grabbed the row.
    QRect rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows |= visualRect(index);
    const QPixmap image = dragImage(
        viewport()->grab(rows), palette().color(QPalette::Base), palette().color(QPalette::Highlight));
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rows.topLeft());
    }
    // Set for the length of the blocking exec, so dragMoveEvent can tell this list's own drags
    // apart.
    m_inDrag = true;
    // Collections only move within the list; the Trash has no counterpart here.
    drag->exec(Qt::MoveAction);
    m_inDrag = false;
    // Clears any drop indicator left on the rows.
    viewport()->update();
}

// Empty rows give a null pixmap, and the caller then sets no image. For a 200 by 40 grab, the
// frame is drawn from (1,1) to (199,39). It has a 33% background fill and an 85% two-pixel stroke,
// with the rows drawn two pixels lower.
QPixmap CollectionsOutlineView::dragImage(const QPixmap& rows, const QColor& background, const QColor& frame)
{
    if (rows.isNull() || rows.size().isEmpty())
        return {};
    QPixmap image(rows.size());
    image.setDevicePixelRatio(rows.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(QPointF(0, 0), rows.deviceIndependentSize()).adjusted(1.0, 1.0, -1.0, -1.0);
    QColor fill = background;
    fill.setAlphaF(0.33f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, 5.0, 5.0);
    painter.drawPixmap(QPointF(0, 2.0), rows);
    QColor stroke = frame;
    stroke.setAlphaF(0.85f);
    painter.setPen(QPen(stroke, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, 5.0, 5.0);
    return image;
}

CollectionsController::DragSource CollectionsOutlineView::dragSourceOf(const QObject* source) const
{
    using Source = CollectionsController::DragSource;
    // Qt gives no source for a drag from another application.
    if (!source)
        return Source::OtherApplication;
    if (source == this || source == viewport())
        return Source::CollectionsList;
    const QWidget* lists = m_controller.groceryListsTableView();
    // The grocery lists view or any widget inside it counts as that table.
    if (lists && (source == lists || lists->isAncestorOf(qobject_cast<const QWidget*>(source))))
        return Source::GroceryListsTable;
    return Source::OtherView;
}

const QObject* CollectionsOutlineView::sourceOf(const QDropEvent& event) const
{
    return event.source();
}

// A point below every row drops at the end of the top level. For a row 20 pixels tall starting at
// y 100, the margin is 5. y 103 is before the row, y 117 is after it (its bottom is 119, and 119
// minus 5 is 114), and y 110 is onto it. An expanded row gives no "after", so a drop there lands
// inside it.
CollectionsOutlineView::DropPlace CollectionsOutlineView::dropPlaceAt(const QPoint& position) const
{
    const CollectionsTreeModel& model = m_controller.collectionsModel();
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return { nullptr, model.rowCount() };
    const QRect rect = visualRect(index);
    const int margin = std::max(2, rect.height() / 4);
    ManagedObject* parent = model.collectionAt(index.parent());
    if (position.y() < rect.top() + margin)
        return { parent, index.row() };
    if (position.y() > rect.bottom() - margin && !isExpanded(index))
        return { parent, index.row() + 1 };
    return { model.collectionAt(index), -1 };
}

// Any change validateDrop makes to the child index is dropped here. Only the action matters while
// hovering.
Qt::DropAction CollectionsOutlineView::validate(const QDropEvent& event) const
{
    CollectionsController::DropInfo info;
    info.source = dragSourceOf(sourceOf(event));
    info.data = event.mimeData();
    info.sourceOperations = event.possibleActions();
    DropPlace place = dropPlaceAt(event.position().toPoint());
    return m_controller.validateDrop(info, place.target, &place.childIndex);
}

// Lets in only drags that carry data and start inside this application.
void CollectionsOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering the list is always allowed; each position is judged as the drag moves.
    if (event->mimeData()
        && dragSourceOf(sourceOf(*event)) != CollectionsController::DragSource::OtherApplication)
        event->accept();
    else
        event->ignore();
}

void CollectionsOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    // A dragged collection hovering over the devices folder does not open it.
    const auto* hovered = dynamic_cast<const RecipeCollection*>(
        m_controller.collectionsModel().collectionAt(indexAt(event->position().toPoint())));
    // A delay of -1 stops auto-expansion. It is set only while this list's own collection hovers
    // over the devices folder; everything else expands after 700 ms.
    setAutoExpandDelay(m_inDrag && hovered && hovered->isDevicesFolder() ? -1 : 700);
    // The base class runs first for autoscroll and expansion. The controller's verdict then
    // decides acceptance.
    QTreeView::dragMoveEvent(event);
    const Qt::DropAction action = validate(*event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CollectionsOutlineView::dropEvent(QDropEvent* event)
{
    CollectionsController::DropInfo info;
    info.source = dragSourceOf(sourceOf(*event));
    info.data = event->mimeData();
    info.sourceOperations = event->possibleActions();
    DropPlace place = dropPlaceAt(event->position().toPoint());
    // The drop is validated again at the release point, and the child index it adjusts is the one
    // acceptDrop receives.
    const Qt::DropAction action = m_controller.validateDrop(info, place.target, &place.childIndex);
    if (action == Qt::IgnoreAction || !m_controller.acceptDrop(info, place.target, place.childIndex)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    viewport()->update();
}

// --- spinner ---

void CollectionsOutlineView::progressChanged()
{
    // Busy when the global counter or any row's count is above 0. The depth-first walk stops at
    // the first busy row it finds.
    bool anyBusy = m_controller.dropboxProgressIndicatorCounter() > 0;
    const CollectionsTreeModel& model = m_controller.collectionsModel();
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int row = 0; row < model.rowCount(parent) && !anyBusy; ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            anyBusy = m_controller.progressCount(model.collectionAt(index)) > 0;
            visit(index);
        }
    };
    visit({});
    // An 80 ms tick over 12 steps of 30 degrees gives one turn in just under a second.
    if (anyBusy && m_spinnerTimer == 0)
        m_spinnerTimer = startTimer(80);
    else if (!anyBusy && m_spinnerTimer != 0) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    viewport()->update();
}

void CollectionsOutlineView::timerEvent(QTimerEvent* event)
{
    // Other timers, such as the base view's, are passed on.
    if (event->timerId() != m_spinnerTimer) {
        QTreeView::timerEvent(event);
        return;
    }
    m_spinnerStep = (m_spinnerStep + 1) % 12;
    viewport()->update();
}

void CollectionsOutlineView::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows with no running transfer are drawn normally.
    if (m_controller.progressCount(m_controller.collectionsModel().collectionAt(index)) == 0) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The spinner stands where the icon would be.
    QStyleOptionViewItem withoutIcon = option;
    withoutIcon.features &= ~QStyleOptionViewItem::HasDecoration;
    QTreeView::drawRow(painter, withoutIcon, index);
    const QRect cell = visualRect(index);
    // A 20-pixel row gets a 16-pixel square, and a 14-pixel row a 10-pixel one.
    const int side = std::min(cell.height() - 4, 16);
    const QRectF spinner(cell.left() + 2, cell.center().y() - side / 2.0, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(option.palette.color(QPalette::Text), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Qt angles are in sixteenths of a degree. The arc spans 270 degrees from a start that moves
    // 30 degrees clockwise each step; at step 3 it starts at -90 degrees.
    painter->drawArc(spinner.adjusted(2, 2, -2, -2), -m_spinnerStep * 30 * 16, 270 * 16);
    painter->restore();
}
