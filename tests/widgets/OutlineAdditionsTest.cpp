/*
 * Checks the tree helpers in OutlineItems and TreeSelection against a small QStandardItemModel
 * shown in a QTreeView. It covers depth-first walks, arranged index paths to and from objects, and
 * siblings and paths that lead nowhere. It also covers saving and restoring expanded rows by a
 * unique value, and selecting rows. An object not in the tree gives no path and logs a line. A
 * final test covers the name transformer.
 */
#include "CellRoles.h"
#include "KeyValueCoding.h"
#include "Log.h"
#include "ManagedObjectToNameOneWayTransformer.h"
#include "OutlineItems.h"
#include "TreeSelection.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{

// Library, Folder (Inner (Deep), Soups), Desserts; each item's object is its name.
struct OutlineFixture : ::testing::Test {
    OutlineFixture()
    {
        auto* folder = item("Folder");
        auto* inner = item("Inner");
        inner->appendRow(item("Deep"));
        folder->appendRow(inner);
        folder->appendRow(item("Soups"));
        model.appendRow(item("Library"));
        model.appendRow(folder);
        model.appendRow(item("Desserts"));
        view.setModel(&model);
        // Extended selection lets several rows be selected at once, which the selection test
        // needs.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(200, 300);
    }

    static QStandardItem* item(const QString& name)
    {
        auto* item = new QStandardItem(name);
        // Each item's represented object is its name, so lookups by object match on that string.
        item->setData(name, CellRoles::RepresentedObjectRole);
        return item;
    }

    QModelIndex at(const QList<int>& path) const
    {
        // Maps a path of row numbers from the root to an index. The index is invalid when the path
        // leads nowhere.
        return OutlineItems::outlineItemForArrangedIndexPath(model, path);
    }

    static QStringList names(const QModelIndexList& items)
    {
        QStringList names;
        for (const QModelIndex& index : items)
            names.append(index.data().toString());
        return names;
    }

    // Gives a row's display text as its unique value for expanded-state arrays. The tests pass
    // nullptr instead to show the calls refusing.
    const TreeSelection::UniqueValue byName = [](const QModelIndex& index) { return index.data(); };
    QStandardItemModel model;
    QTreeView view;
};

} // namespace

TEST_F(OutlineFixture, ChildrenByDepthFirstSearchAreInPreOrder)
{
    // The walk starts below the given item and leaves the item itself out. An invalid index walks
    // the whole model, and a leaf gives an empty list.
    EXPECT_EQ(names(OutlineItems::childrenByDepthFirstSearch(model, at({ 1 }))),
        QStringList({ "Inner", "Deep", "Soups" }));
    EXPECT_EQ(names(OutlineItems::childOutlineItemsByDepthFirstSearchUnderItem(model, {})),
        QStringList({ "Library", "Folder", "Inner", "Deep", "Soups", "Desserts" }));
    EXPECT_TRUE(OutlineItems::childrenByDepthFirstSearch(model, at({ 0 })).isEmpty());
}

TEST_F(OutlineFixture, IndexPathsOfObjectsAtAnyDepth)
{
    const struct {
        const char* object;
        QList<int> path;
    } cases[] = {
        { "Library", { 0 } },
        { "Deep", { 1, 0, 0 } },
        { "Soups", { 1, 1 } },
        { "Desserts", { 2 } },
    };
    for (const auto& c : cases) {
        // Each object is round-tripped three ways: object to path, object to index to object, and
        // index to path.
        EXPECT_EQ(OutlineItems::arrangedIndexPathForObject(model, QString(c.object)), c.path) << c.object;
        const QModelIndex item = OutlineItems::outlineItemForObject(model, QString(c.object));
        EXPECT_EQ(OutlineItems::objectForOutlineItem(item).toString(), c.object);
        EXPECT_EQ(OutlineItems::arrangedIndexPathForOutlineItem(item), c.path) << c.object;
    }
    EXPECT_EQ(OutlineItems::lastIndex({ 1, 0, 2 }), 2);
    // An empty path has no last index and gives −1.
    EXPECT_EQ(OutlineItems::lastIndex({}), -1);
}

TEST_F(OutlineFixture, AnObjectNotInTheTreeHasNoPathAndIsLogged)
{
    Log::Capture capture;
    // Each of the two failed lookups logs one line, which the capture collects.
    EXPECT_EQ(OutlineItems::arrangedIndexPathForObject(model, QString("Breads")), std::nullopt);
    EXPECT_FALSE(OutlineItems::outlineItemForObject(model, QString("Breads")).isValid());
    EXPECT_EQ(capture.lines(),
        QStringList(
            { "unable to determine indexPath for object", "unable to determine indexPath for object" }));
}

TEST_F(OutlineFixture, SiblingObjectsAndPathsThatLeadNowhere)
{
    // The siblings of a path are every object under its parent, whatever its last row: {1, 1}
    // gives Folder's two children, and {2} gives the top level.
    EXPECT_EQ(
        OutlineItems::siblingObjectsAtArrangedIndexPath(model, { 1, 1 }), QVariantList({ "Inner", "Soups" }));
    EXPECT_EQ(OutlineItems::siblingObjectsAtArrangedIndexPath(model, { 2 }),
        QVariantList({ "Library", "Folder", "Desserts" }));
    // Row 3 is past the three top rows, {1, 5} is past Folder's two children, −1 is negative, and
    // {0, 0} asks for a child of a leaf.
    for (const QList<int>& nowhere :
        { QList<int> { 3 }, QList<int> { 1, 5 }, QList<int> { -1 }, QList<int> { 0, 0 } }) {
        EXPECT_FALSE(at(nowhere).isValid());
        EXPECT_TRUE(OutlineItems::siblingObjectsAtArrangedIndexPath(model, nowhere).isEmpty());
    }
    EXPECT_EQ(OutlineItems::objectsForOutlineItems({ at({ 2 }), at({ 1, 0 }) }),
        QVariantList({ "Desserts", "Inner" }));
}

TEST_F(OutlineFixture, RestoringExpandedStateOpensFoldersBeforeTheirChildren)
{
    // An empty array succeeds and opens nothing. A null unique-value function fails and leaves the
    // view as it was.
    EXPECT_TRUE(TreeSelection::restoreExpandedStateFromArray(view, {}, byName));
    EXPECT_FALSE(view.isExpanded(at({ 1 })));
    EXPECT_FALSE(TreeSelection::restoreExpandedStateFromArray(view, { "Folder" }, nullptr));
    EXPECT_FALSE(view.isExpanded(at({ 1 })));

    // The inner folder is no row until its parent opens.
    EXPECT_TRUE(TreeSelection::restoreExpandedStateFromArray(view, { "Inner", "Folder" }, byName));
    EXPECT_TRUE(view.isExpanded(at({ 1 })));
    EXPECT_FALSE(view.isExpanded(at({ 1, 0 })));

    view.collapse(at({ 1 }));
    EXPECT_TRUE(TreeSelection::restoreExpandedStateFromArray(view, { "Folder", "Inner" }, byName));
    EXPECT_TRUE(view.isExpanded(at({ 1 })));
    EXPECT_TRUE(view.isExpanded(at({ 1, 0 })));
    // The array lists expanded rows in row order. Without a unique-value function there is no
    // array at all.
    EXPECT_EQ(TreeSelection::expandedStateArray(view, byName), QVariantList({ "Folder", "Inner" }));
    EXPECT_EQ(TreeSelection::expandedStateArray(view, nullptr), std::nullopt);

    view.collapse(at({ 1 }));
    EXPECT_EQ(TreeSelection::expandedStateArray(view, byName), QVariantList());
    // Expanding every top-level row leaves the rows without children out.
    view.expandToDepth(0);
    EXPECT_EQ(TreeSelection::expandedStateArray(view, byName), QVariantList({ "Folder" }));
}

TEST_F(OutlineFixture, SelectionOfItemsInRowOrder)
{
    view.expand(at({ 1 }));
    // A true third argument extends the selection. allSelectedItems reports rows in row order, not
    // in the order they were picked, and selectedItem is the first of them.
    TreeSelection::selectOneItem(view, at({ 2 }));
    TreeSelection::selectOneItem(view, at({ 1, 1 }), true);
    TreeSelection::selectOneItem(view, at({ 0 }), true);
    EXPECT_EQ(names(TreeSelection::allSelectedItems(view)), QStringList({ "Library", "Soups", "Desserts" }));
    EXPECT_EQ(TreeSelection::selectedItem(view).data().toString(), "Library");

    // An item inside a collapsed folder is no row: extending leaves the selection, else it is cleared.
    TreeSelection::selectOneItem(view, at({ 1, 0, 0 }), true);
    EXPECT_EQ(names(TreeSelection::allSelectedItems(view)).size(), 3);
    TreeSelection::selectOneItem(view, at({ 1, 0, 0 }));
    EXPECT_TRUE(TreeSelection::allSelectedItems(view).isEmpty());
    EXPECT_FALSE(TreeSelection::selectedItem(view).isValid());

    TreeSelection::selectOneItem(view, at({ 1, 1 }));
    EXPECT_EQ(names(TreeSelection::allSelectedItems(view)), QStringList({ "Soups" }));
}

TEST(ManagedObjectToNameOneWayTransformer, ShowsAnObjectByItsName)
{
    // The transformer reads "name" from an object behind a KeyValueCoding pointer. A plain string
    // or an invalid value gives an invalid result, and the reverse direction returns its input
    // unchanged.
    struct Named : KeyValueCoding {
        QVariant valueForKey(const QString& key) const override
        {
            return key == "name" ? QVariant("Soups") : QVariant();
        }
    } named;
    const ManagedObjectToNameOneWayTransformer transformer;
    const QVariant object = QVariant::fromValue<KeyValueCoding*>(&named);
    EXPECT_EQ(transformer.transformedValue(object), QVariant("Soups"));
    EXPECT_FALSE(transformer.transformedValue(QVariant("Soups")).isValid());
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_EQ(transformer.reverseTransformedValue(QVariant(4)), QVariant(4));
}
