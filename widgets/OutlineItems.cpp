/*
 * Converts among tree-model indexes, the objects they carry under
 * CellRoles::RepresentedObjectRole, and row paths from the top level down. Only column 0 is
 * walked. Lookups build on each other: outlineItemForObject finds a path with
 * arrangedIndexPathForObject and walks it down again with outlineItemForArrangedIndexPath, which
 * siblingObjectsAtArrangedIndexPath also uses. Searches are recursive, so their depth follows the
 * tree's.
 */
#include "OutlineItems.h"

#include "CellRoles.h"
#include "Log.h"

#include <QAbstractItemModel>

namespace
{

void appendDescendants(const QAbstractItemModel& model, const QModelIndex& parent, QModelIndexList& into)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        // The child goes in before its own descendants, which gives pre-order.
        into.append(child);
        appendDescendants(model, child, into);
    }
}

} // namespace

namespace OutlineItems
{

QVariant objectForOutlineItem(const QModelIndex& item)
{
    // An invalid item gives an invalid QVariant.
    return item.data(CellRoles::RepresentedObjectRole);
}

QVariantList objectsForOutlineItems(const QModelIndexList& items)
{
    QVariantList objects;
    for (const QModelIndex& item : items)
        objects.append(objectForOutlineItem(item));
    return objects;
}

QList<int> arrangedIndexPathForOutlineItem(const QModelIndex& item)
{
    QList<int> path;
    // Climbs to the invalid root, prepending rows: row 2 under top-level row 0 gives [0, 2]. An
    // invalid item gives the empty path.
    for (QModelIndex at = item; at.isValid(); at = at.parent())
        path.prepend(at.row());
    return path;
}

std::optional<QList<int>> arrangedIndexPathForObject(const QAbstractItemModel& model, const QVariant& object)
{
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex top = model.index(row, 0);
        // Each top-level item is tested before its subtree, and the first equal object wins,
        // compared with QVariant equality.
        if (objectForOutlineItem(top) == object)
            return arrangedIndexPathForOutlineItem(top);
        // The whole subtree list is built before any item in it is compared.
        for (const QModelIndex& descendant : childrenByDepthFirstSearch(model, top)) {
            if (objectForOutlineItem(descendant) == object)
                return arrangedIndexPathForOutlineItem(descendant);
        }
    }
    // Reached on no match, and also for an empty model.
    Log::log(QStringLiteral("unable to determine indexPath for object"));
    return std::nullopt;
}

QModelIndex outlineItemForObject(const QAbstractItemModel& model, const QVariant& object)
{
    const std::optional<QList<int>> path = arrangedIndexPathForObject(model, object);
    return path ? outlineItemForArrangedIndexPath(model, *path) : QModelIndex();
}

QModelIndex outlineItemForArrangedIndexPath(const QAbstractItemModel& model, const QList<int>& path)
{
    // The walk starts at the invalid root, so the empty path also returns an invalid index.
    QModelIndex item;
    for (int row : path) {
        // A row out of range ends the walk: [0, 5] under a top-level item with 3 children gives an
        // invalid index.
        if (row < 0 || row >= model.rowCount(item))
            return QModelIndex();
        item = model.index(row, 0, item);
    }
    return item;
}

QVariantList siblingObjectsAtArrangedIndexPath(const QAbstractItemModel& model, const QList<int>& path)
{
    const QModelIndex item = outlineItemForArrangedIndexPath(model, path);
    if (!item.isValid())
        return {};
    QVariantList objects;
    // A top-level item's parent is the invalid root, so its siblings are all the top-level rows.
    const QModelIndex parent = item.parent();
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row)
        objects.append(objectForOutlineItem(model.index(row, 0, parent)));
    return objects;
}

QModelIndexList childrenByDepthFirstSearch(const QAbstractItemModel& model, const QModelIndex& item)
{
    QModelIndexList descendants;
    appendDescendants(model, item, descendants);
    return descendants;
}

} // namespace OutlineItems
