/*
 * Presents the node tree kept by CollectionsTreeController as a one-column Qt item model. Each
 * index carries a pointer to the controller's Node, so index(), parent() and rowCount() walk the
 * controller's tree directly instead of copying it. data() serves a collection's name, an icon
 * derived from its image name, and the object itself for the outline helpers; setData() renames.
 * The controller's willRearrange and didRearrange signals bracket a model reset, and edits are
 * refused between them.
 */
#include "CollectionsTreeModel.h"

#include "CellRoles.h"
#include "KeyValueCoding.h"
#include "ManagedObject.h"
#include "ManagedObjectToNameOneWayTransformer.h"
#include "OutlineItems.h"
#include "RecipeCollection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QStyle>

namespace
{

// The collections' icons: the program carries no pictures of its own for them, so each image name
// maps to the closest picture of the style.
QIcon iconNamed(const QString& imageName)
{
    // With no application object there is no style to ask, and an empty image name gives a null
    // icon.
    if (imageName.isEmpty() || !qApp)
        return {};
    QStyle* style = QApplication::style();
    if (!style)
        return {};
    // Tests run in order and the first match wins: "smartFolder" contains "folder" and so gets the
    // directory icon, never the search one, and "devices" is caught here before the "device" test
    // further down.
    if (imageName.contains(QStringLiteral("folder")) || imageName.contains(QStringLiteral("devices")))
        return style->standardIcon(QStyle::SP_DirIcon);
    if (imageName.contains(QStringLiteral("library")))
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    if (imageName.contains(QStringLiteral("smart")) || imageName.contains(QStringLiteral("search")))
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    if (imageName.contains(QStringLiteral("grocer")))
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (imageName.contains(QStringLiteral("device")) || imageName.contains(QStringLiteral("phone"))
        || imageName.contains(QStringLiteral("pad")) || imageName.contains(QStringLiteral("mac")))
        return style->standardIcon(QStyle::SP_ComputerIcon);
    // Any name that matches none of the words falls back to the plain file icon.
    return style->standardIcon(QStyle::SP_FileIcon);
}

} // namespace

CollectionsTreeModel::CollectionsTreeModel(CollectionsTreeController& controller, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(controller)
{
    // The reset must begin before the controller rebuilds its nodes, because every live index
    // holds a raw pointer into them.
    connect(&m_controller, &CollectionsTreeController::willRearrange, this, [this] {
        beginResetModel();
        m_rearranging = true;
    });
    connect(&m_controller, &CollectionsTreeController::didRearrange, this, [this] {
        // Cleared before endResetModel, so setData() accepts edits again by the time the views
        // hear that the reset is over.
        m_rearranging = false;
        endResetModel();
    });
}

// The pointer belongs to the controller and stays good only until its next rearrangement; the
// invalid (root) index maps to nullptr.
const CollectionsTreeController::Node* CollectionsTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const CollectionsTreeController::Node*>(index.internalPointer())
                           : nullptr;
}

const std::vector<std::unique_ptr<CollectionsTreeController::Node>>& CollectionsTreeModel::childrenOf(
    const QModelIndex& parent) const
{
    const CollectionsTreeController::Node* node = nodeOf(parent);
    // The invisible root's children are the controller's top-level nodes.
    return node ? node->children : m_controller.roots();
}

ManagedObject* CollectionsTreeModel::collectionAt(const QModelIndex& index) const
{
    const CollectionsTreeController::Node* node = nodeOf(index);
    return node ? node->collection : nullptr;
}

QModelIndex CollectionsTreeModel::indexOf(const ManagedObject* collection) const
{
    // Goes collection → arranged index path (one row number per level) from the controller → model
    // index, walked by OutlineItems.
    return indexForPath(m_controller.arrangedIndexPathForObject(collection));
}

QModelIndex CollectionsTreeModel::indexForPath(const QList<int>& path) const
{
    return OutlineItems::outlineItemForArrangedIndexPath(*this, path);
}

QList<int> CollectionsTreeModel::pathOf(const QModelIndex& index) const
{
    return OutlineItems::arrangedIndexPathForOutlineItem(index);
}

QModelIndex CollectionsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& children = childrenOf(parent);
    // Only column 0 exists, and a row past the end gives an invalid index; the stored child node
    // is what parent() reads back.
    if (column != 0 || row < 0 || std::size_t(row) >= children.size())
        return {};
    return createIndex(row, column, children[std::size_t(row)].get());
}

QModelIndex CollectionsTreeModel::parent(const QModelIndex& child) const
{
    const CollectionsTreeController::Node* node = nodeOf(child);
    if (!node || !node->parent)
        return {};
    // Each node keeps its own row among its siblings, so the parent's index needs no search; a
    // top-level node has no parent and maps to the root.
    return createIndex(node->parent->row, 0, node->parent);
}

int CollectionsTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column-0 items have children, as Qt's tree convention expects.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent).size());
}

int CollectionsTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CollectionsTreeModel::data(const QModelIndex& index, int role) const
{
    ManagedObject* collection = collectionAt(index);
    // A node without a collection shows nothing in any role.
    if (!collection)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit share one text: the name given by the one-way transformer, fed the
        // object as a KeyValueCoding*.
        return ManagedObjectToNameOneWayTransformer()
            .transformedValue(QVariant::fromValue(static_cast<KeyValueCoding*>(collection)))
            .toString();
    case Qt::DecorationRole: {
        // Only a RecipeCollection has an image name; any other object shows no icon.
        const auto* recipeCollection = dynamic_cast<const RecipeCollection*>(collection);
        return recipeCollection ? QVariant(iconNamed(recipeCollection->collectionImageName())) : QVariant();
    }
    case CellRoles::RepresentedObjectRole:
        // MainWindow's collectionURI() and the outline helpers read the object back through this
        // role.
        return QVariant::fromValue(static_cast<KeyValueCoding*>(collection));
    default:
        return {};
    }
}

bool CollectionsTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // While the tree is rebuilt the index's node may be gone: an editor closing then commits nothing.
    if (m_rearranging)
        return false;
    // Refused, with nothing changed: a deleted collection, a role other than EditRole, an object
    // that is not a RecipeCollection, or an invincible one.
    auto* collection = dynamic_cast<RecipeCollection*>(collectionAt(index));
    if (collection && collection->isDeleted())
        return false;
    if (role != Qt::EditRole || !collection || collection->isInvincible())
        return false;
    // The view commits from inside its change of current row and still uses the row's index
    // afterwards: a rename must not rebuild the tree under it (the application re-sorts the
    // collections on every rename), so the new order comes on the next pass.
    {
        const CollectionsTreeController::Deferral deferral(m_controller);
        collection->setNameWithoutImage(value.toString());
    }
    // The block above has already ended the deferral, and the index still points at the same live
    // node, so the view repaints the renamed row in place.
    emit dataChanged(index, index);
    // The re-sort then arrives as a full reset through willRearrange and didRearrange.
    m_controller.rearrangeLater();
    return true;
}

Qt::ItemFlags CollectionsTreeModel::flags(const QModelIndex& index) const
{
    const auto* collection = dynamic_cast<const RecipeCollection*>(collectionAt(index));
    // Nodes without a collection still accept drops but cannot be selected or edited.
    if (!collection)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (!collection->isInvincible())
        flags |= Qt::ItemIsEditable;
    // Dragging is opt-in through the collection's "draggable" key, read by key-value coding.
    if (collection->valueForKey(QStringLiteral("draggable")).toBool())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant CollectionsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return QCoreApplication::translate("CollectionsTreeModel", "Collections");
}
