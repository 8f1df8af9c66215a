/*
 * Tests CollectionsTreeController, which builds a tree of nodes from the collections in a context
 * supplied by a callback. The tests cover sorting roots and folder children by index and then by
 * name, lookups by index path in both directions, and the handling of an absent context. They also
 * check Deferral: while one or more are alive, rearrangeObjects calls are held back and then run
 * once on the next event-loop pass.
 */
#include "CollectionsTreeController.h"

#include "Folder.h"
#include "ModelStoreFixture.h"
#include "RecipeCollection.h"

#include <QCoreApplication>

namespace
{

class CollectionsTreeControllerTest : public ModelStoreFixture
{
protected:
    // Inserts a named object, sets its index, and sets kind through the primitive setter.
    ManagedObject* collection(const QString& entity, const QString& name, int index, const QString& kind)
    {
        ManagedObject* made = insertNamed(entity, name);
        made->setValueForKey(index, QStringLiteral("index"));
        made->setPrimitiveValue(kind, QStringLiteral("kind"));
        return made;
    }

    // Flattens a node list to its collection names, in tree order.
    static QStringList names(const std::vector<std::unique_ptr<CollectionsTreeController::Node>>& nodes)
    {
        QStringList result;
        for (const auto& node : nodes)
            result.append(node->collection->valueForKey(QStringLiteral("name")).toString());
        return result;
    }
};

} // namespace

// Recent Imports and Recently Cooked share index 2 and are ordered by name. Folder children sort
// the same way: Pies (0) before Cakes (1). Gone is deleted, so it gets no node.
TEST_F(CollectionsTreeControllerTest, TopLevelAndFolderChildrenByIndexThenName)
{
    collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Zucchini"), 6, KRCollectionKindManualCollection);
    auto* folder = static_cast<Folder*>(
        collection(QStringLiteral("Folder"), QStringLiteral("Desserts"), 7, KRCollectionKindFolder));
    collection(QStringLiteral("ManualCollection"), QStringLiteral("Recent Imports"), 2,
        KRCollectionKindImportedCollection);
    collection(QStringLiteral("SmartCollection"), QStringLiteral("Recently Cooked"), 2,
        KRCollectionKindRecentlyCookedCollection);
    collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Recipe Library"), 0, KRCollectionKindMainLibrary);
    ManagedObject* cakes = collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Cakes"), 1, KRCollectionKindManualCollection);
    ManagedObject* pies = collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Pies"), 0, KRCollectionKindManualCollection);
    folder->addChildrenObject(cakes);
    folder->addChildrenObject(pies);
    ManagedObject* gone = collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Gone"), 8, KRCollectionKindManualCollection);
    context->deleteObject(gone);
    context->processPendingChanges();

    ManagedObjectContext* current = context.get();
    // The callback captures current by reference, so setting it to null later makes the next
    // rearrangement see no context.
    CollectionsTreeController tree([&current] { return current; });
    tree.rearrangeObjects();
    EXPECT_EQ(names(tree.roots()),
        QStringList({ "Recipe Library", "Recent Imports", "Recently Cooked", "Zucchini", "Desserts" }));
    const CollectionsTreeController::Node* desserts = tree.nodeAt({ 4 });
    ASSERT_NE(desserts, nullptr);
    EXPECT_EQ(desserts->collection, folder);
    EXPECT_EQ(names(desserts->children), QStringList({ "Pies", "Cakes" }));
    // Child nodes point back to the node of their folder.
    EXPECT_EQ(desserts->children[1]->parent, desserts);

    EXPECT_EQ(tree.arrangedIndexPathForObject(cakes), QList<int>({ 4, 1 }));
    EXPECT_EQ(tree.nodeAt({ 4, 1 })->collection, cakes);
    EXPECT_TRUE(tree.arrangedIndexPathForObject(gone).isEmpty());
    EXPECT_TRUE(tree.arrangedIndexPathForObject(nullptr).isEmpty());
    // Paths past the last child or with negative steps return null.
    EXPECT_EQ(tree.nodeAt({ 4, 2 }), nullptr);
    EXPECT_EQ(tree.nodeAt({ -1 }), nullptr);

    current = nullptr;
    tree.rearrangeObjects();
    // With no context, rearrangement leaves no roots.
    EXPECT_TRUE(tree.roots().empty());
}

TEST_F(CollectionsTreeControllerTest, RearrangementsAskedWhileTheTreeIsInUseComeOnceOnTheNextPass)
{
    ManagedObject* cakes = collection(
        QStringLiteral("ManualCollection"), QStringLiteral("Cakes"), 6, KRCollectionKindManualCollection);
    context->processPendingChanges();
    ManagedObjectContext* current = context.get();
    CollectionsTreeController tree([&current] { return current; });
    int rearrangements = 0;
    QObject::connect(&tree, &CollectionsTreeController::didRearrange, [&] { ++rearrangements; });
    tree.rearrangeObjects();
    ASSERT_EQ(rearrangements, 1);
    const CollectionsTreeController::Node* node = tree.nodeAt({ 0 });

    {
        // Nested deferrals: the requests made inside are held until both go out of scope.
        const CollectionsTreeController::Deferral outer(tree);
        const CollectionsTreeController::Deferral inner(tree);
        collection(
            QStringLiteral("ManualCollection"), QStringLiteral("Pies"), 7, KRCollectionKindManualCollection);
        context->processPendingChanges();
        tree.rearrangeObjects();
        tree.rearrangeObjects();
    }
    // The nodes a caller holds are still the tree's.
    EXPECT_EQ(rearrangements, 1);
    // The held node pointer stays valid because no rebuild has run yet.
    EXPECT_EQ(tree.nodeAt({ 0 }), node);
    EXPECT_EQ(node->collection, cakes);
    EXPECT_TRUE(tree.isRearrangementPending());
    // The pending requests run as one rebuild on the next event pass, which is why the count
    // becomes 2 and not 4.
    QCoreApplication::processEvents();
    EXPECT_EQ(rearrangements, 2);
    EXPECT_EQ(names(tree.roots()), QStringList({ "Cakes", "Pies" }));

    // One asked from inside a rearrangement follows it; one done at once meanwhile satisfies it.
    QMetaObject::Connection again = QObject::connect(
        &tree, &CollectionsTreeController::willRearrange, [&] { tree.rearrangeObjects(); });
    tree.rearrangeObjects();
    QObject::disconnect(again);
    EXPECT_EQ(rearrangements, 3);
    EXPECT_TRUE(tree.isRearrangementPending());
    // A direct call meanwhile satisfies that pending request, so the later event pass adds no
    // rebuild.
    tree.rearrangeObjects();
    EXPECT_EQ(rearrangements, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(rearrangements, 4);
}
