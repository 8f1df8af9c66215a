/*
 * Adapts an ArrayController so a table's rows can be dragged within the same table, and asks
 * before grocery lists are deleted. writeRows puts two payloads on the drag: the row indexes for a
 * move and the objects' property lists for a copy. validateDrop and acceptDrop then read back one
 * of them, depending on whether Option is held. A move runs through
 * moveObjectsInArrangedObjectsFromIndexes, which sets m_movingObjects while it removes and
 * reinserts rows. The remove overrides check that flag so a move never asks for delete
 * confirmation.
 */
#include "DNDArrayController.h"

#include "CountOfIndexesInRange.h"
#include "KitchoraController.h"
#include "Localized.h"
#include "Presenter.h"
#include "PropertyList.h"
#include "RecipePasteboard.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <QMimeData>
#include <algorithm>

DNDArrayController::DNDArrayController()
    : DNDArrayController(Outlets {})
{
}

DNDArrayController::DNDArrayController(Outlets outlets)
    : m_outlets(std::move(outlets))
{
}

void DNDArrayController::writeRows(const QList<qsizetype>& rows, QMimeData& data) const
{
    // Sorting and removing duplicates gives each row once, in table order. For example, rows {3,
    // 1, 3} become {1, 3}, so a view that reports one index per column does not duplicate objects.
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QVariantList indexes;
    QVariantList plists;
    for (qsizetype row : sorted) {
        const QVariant object = objectAt(row);
        if (!object.isValid())
            continue;
        indexes.append(qint64(row));
        // With no representation function the copied payload stays an empty list, so a later
        // Option-drop of it is refused.
        if (m_propertyListRepresentation)
            plists.append(m_propertyListRepresentation(object));
    }
    // Both payloads are always written. The drop, not the drag, decides whether a move or a copy
    // is used.
    data.setData(RecipePasteboard::movedRowsMimeType,
        PropertyList::dataWithPropertyList(indexes, PropertyList::Format::Binary));
    data.setData(RecipePasteboard::copiedRowsMimeType,
        PropertyList::dataWithPropertyList(plists, PropertyList::Format::Binary));
}

DNDArrayController::DropTarget DNDArrayController::validateDrop(
    const void* source, qsizetype proposedRow, bool optionHeld) const
{
    if (!source || source != m_outlets.tableView)
        return {};
    // A negative proposed row becomes 0, so a drop above the first row still lands at the top.
    return { optionHeld ? DragOperation::Copy : DragOperation::Move, std::max<qsizetype>(proposedRow, 0) };
}

bool DNDArrayController::acceptDrop(const QMimeData& data, const void* source, qsizetype row, bool optionHeld)
{
    if (validateDrop(source, row, optionHeld).operation == DragOperation::None)
        return false;
    // Row may equal count(), which means a drop after the last row.
    row = std::clamp<qsizetype>(row, 0, count());
    if (!optionHeld) {
        const std::optional<QVariantList> moved
            = PropertyList::arrayWithData(data.data(RecipePasteboard::movedRowsMimeType));
        if (!moved || moved->isEmpty())
            return false;
        QList<qsizetype> indexes;
        for (const QVariant& index : *moved) {
            bool ok = false;
            const qsizetype value = index.toLongLong(&ok);
            // One bad index rejects the whole drop before anything is moved, so a stale or damaged
            // payload never moves only some of the rows.
            if (!ok || value < 0 || value >= count())
                return false;
            indexes.append(value);
        }
        setSelectionIndexes(moveObjectsInArrangedObjectsFromIndexes(indexes, row));
        return true;
    }
    const std::optional<QVariantList> copied
        = PropertyList::arrayWithData(data.data(RecipePasteboard::copiedRowsMimeType));
    if (!copied || copied->isEmpty() || !m_objectWithPropertyListRepresentation)
        return false;
    // Copies are made of this table's own class: a list table copies lists, an item table items.
    QVariantList objects;
    QList<qsizetype> indexes;
    for (const QVariant& plist : *copied) {
        const QVariant object = m_objectWithPropertyListRepresentation(plist);
        if (!object.isValid())
            continue;
        objects.append(object);
        // Targets are consecutive from the drop row: at row 2, three valid copies get 2, 3 and 4.
        // Skipped property lists leave no gap.
        indexes.append(row + indexes.size());
    }
    if (objects.isEmpty())
        return false;
    insertObjectsAtArrangedObjectIndexes(objects, indexes);
    setSelectionIndexes(indexes);
    return true;
}

QList<qsizetype> DNDArrayController::moveObjectsInArrangedObjectsFromIndexes(
    const QList<qsizetype>& indexes, qsizetype row)
{
    QList<qsizetype> sorted;
    for (qsizetype index : indexes) {
        if (index >= 0 && index < count())
            sorted.append(index);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty())
        return {};
    row = std::clamp<qsizetype>(row, 0, count());
    // Set while rows are removed and reinserted, so removeObjectsAtArrangedObjectIndexes does not
    // ask to delete lists that are only moving.
    m_movingObjects = true;
    // The drop row counts rows before the move, so moved rows above it shift it up. With
    // [a,b,c,d,e], indexes {1,3} and row 4: both indexes are below 4, so first is 2 and targets
    // are {2,3}. Removing b and d leaves [a,c,e], and inserting gives [a,c,b,d,e].
    const qsizetype first = row - CountOfIndexesInRange::countOfIndexesInRange(sorted, 0, row);
    QVariantList objects;
    QList<qsizetype> targets;
    for (qsizetype index : sorted) {
        // Objects are captured before the removal, while the indexes still point at them.
        objects.append(objectAt(index));
        targets.append(first + targets.size());
    }
    removeObjectsAtArrangedObjectIndexes(sorted);
    insertObjectsAtArrangedObjectIndexes(objects, targets);
    m_movingObjects = false;
    return targets;
}

QVariant DNDArrayController::newObject()
{
    return m_newObject ? m_newObject() : QVariant();
}

void DNDArrayController::add()
{
    ArrayController::add();
    // The new object is taken to be the selected one, so this relies on the base add selecting
    // what it inserts.
    if (selectsInsertedObjects() && selectionIndex() >= 0 && m_outlets.didAddObjectAtIndex)
        m_outlets.didAddObjectAtIndex(*this, selectionIndex());
}

bool DNDArrayController::confirmsRemoval() const
{
    return m_objectClass == GroceryListClassName;
}

bool DNDArrayController::confirmDelete(qsizetype count) const
{
    // Each of these cases deletes without asking: no presenter, off the main thread, or the user
    // default turned off.
    if (!m_outlets.presenter || !RunLoop::isMainThread()
        || !UserDefaults::standardUserDefaults().boolForKey(KRConfirmsGroceryListDelete))
        return true;
    const QString message = count > 1
        ? localized("Are you sure you want to delete the selected grocery lists?")
        : localized("Are you sure you want to delete the selected grocery list?");
    // Button 0 is "Delete". Any other answer, including "Cancel", keeps the rows.
    return m_outlets.presenter->runAlert(message, { localized("Delete"), localized("Cancel") }) == 0;
}

void DNDArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    if (confirmsRemoval() && !m_movingObjects && !confirmDelete(1))
        return;
    dropObjectsAtArrangedObjectIndexes({ index });
}

void DNDArrayController::removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes)
{
    // One row is confirmed as one; several are asked about once.
    if (confirmsRemoval() && !m_movingObjects && !indexes.isEmpty() && !confirmDelete(indexes.size()))
        return;
    dropObjectsAtArrangedObjectIndexes(indexes);
}

void DNDArrayController::removeObject(const QVariant& object)
{
    if (confirmsRemoval() && !confirmDelete(1))
        return;
    dropObjects({ object });
}

void DNDArrayController::removeObjects(const QVariantList& objects)
{
    if (confirmsRemoval() && !objects.isEmpty() && !confirmDelete(objects.size()))
        return;
    dropObjects(objects);
}
