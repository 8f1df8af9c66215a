/*
 * Gives the collection controller tests a launched application with a CollectionsController built
 * on it, plus builders for collections and recipes. SetUp launches before building the controller,
 * and TearDown drops the controller before the base fixture tears down. Each builder calls
 * processPendingChanges after its changes so the store's pending work is done before tests
 * rearrange the tree. FakeRecipeTable records what the controller asks of the recipe table, and
 * OutlineViewDraggedInto fixes the drag source that the outline view reports.
 */
#pragma once

// The source list's controller over a launched application controller, with helpers that make
// collections and recipes, and the doubles its tests share.

#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "ControllerFixture.h"
#include "EntityDescription.h"
#include "Folder.h"
#include "MutableObjectSet.h"
#include "RecipeCollection.h"
#include "RecipePasteboard.h"
#include "RecipeTableColumns.h"

#include <QMimeData>
#include <memory>

using Source = CollectionsController::DragSource;

// The recipe table as the recipe list shows it: records what the source list asks of it.
class FakeRecipeTable : public RecipeTableColumns
{
public:
    bool hasColumn(const QString& identifier) const override { return columns.contains(identifier); }
    // Each added column is recorded by identifier, and its title is stored with its key as
    // title:key, so tests can check both in one string. Removing a column leaves its title
    // recorded.
    void addDateColumn(const QString& identifier, const QString& title, const QString& key) override
    {
        columns.append(identifier);
        titles.append(title + u':' + key);
    }
    void removeColumn(const QString& identifier) override { columns.removeAll(identifier); }
    QList<SortDescriptor> sortDescriptors() const override { return sort; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors) override { sort = descriptors; }

    QStringList columns;
    QStringList titles;
    // Starts sorted by name ascending, the order tests expect back once no date column is shown.
    QList<SortDescriptor> sort { SortDescriptor(QStringLiteral("name"), true) };
};

class CollectionsControllerTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        launch();
        lists = std::make_unique<CollectionsController>(*controller);
        // Arranges the tree once so it reflects the launched store before any test reads it.
        lists->collectionsTreeController().rearrangeObjects();
    }

    void TearDown() override
    {
        // The controller was built on *controller, so it goes before the base fixture tears that
        // down.
        lists.reset();
        ControllerFixture::TearDown();
    }

    // Entity and kind are set separately, so a test can give any entity any kind; the entity must
    // make a RecipeCollection. A parent that is not a Folder is ignored, which leaves the
    // collection at top level.
    ManagedObject* collection(const QString& entity, const QString& name, const QString& kind, int index,
        ManagedObject* parent = nullptr)
    {
        auto* made = dynamic_cast<RecipeCollection*>(
            EntityDescription::insertNewObjectForEntityForName(entity, context()));
        made->setName(name);
        made->setValueForKey(kind, QStringLiteral("kind"));
        made->setIndex(index);
        made->setValueForKey(true, QStringLiteral("draggable"));
        if (auto* folder = dynamic_cast<Folder*>(parent))
            folder->addChildrenObject(made);
        context()->processPendingChanges();
        return made;
    }

    ManagedObject* manual(const QString& name, int index, ManagedObject* parent = nullptr)
    {
        return collection(
            QStringLiteral("ManualCollection"), name, KRCollectionKindManualCollection, index, parent);
    }

    ManagedObject* folder(const QString& name, int index, ManagedObject* parent = nullptr)
    {
        return collection(QStringLiteral("Folder"), name, KRCollectionKindFolder, index, parent);
    }

    // With inLibrary the recipe is added to the library; without it, the recipe is removed from
    // every collection it is in after the insert.
    ManagedObject* recipe(const QString& name, bool inLibrary)
    {
        ManagedObject* made
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
        made->setValueForKey(name, QStringLiteral("name"));
        context()->processPendingChanges();
        MutableObjectSet collections = made->mutableSetValueForKey(QStringLiteral("collections"));
        if (inLibrary)
            collections.addObject(controller->libraryCollection());
        else
            collections.removeAllObjects();
        context()->processPendingChanges();
        return made;
    }

    static bool holds(ManagedObject* collection, ManagedObject* recipe)
    {
        return collection->objectsForKey(QStringLiteral("recipes")).contains(recipe);
    }

    void rearrange() { lists->collectionsTreeController().rearrangeObjects(); }

    QStringList topLevelNames()
    {
        QStringList names;
        // Index path {0} selects the siblings of the first top-level node, that is, the whole top
        // level.
        for (ManagedObject* c : lists->collectionsTreeController().siblingObjectsAtArrangedIndexPath({ 0 }))
            names.append(c->valueForKey(QStringLiteral("name")).toString());
        return names;
    }

    static std::unique_ptr<QMimeData> recipeData(const QList<ManagedObject*>& recipes)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> uris;
        for (ManagedObject* r : recipes)
            uris.append(r->objectID().URIRepresentation());
        RecipePasteboard::writeRecipeURIs(*data, uris);
        return data;
    }

    std::unique_ptr<CollectionsController> lists;
};

// The list with the source a real drag from the recipe list would report.
class OutlineViewDraggedInto : public CollectionsOutlineView
{
public:
    OutlineViewDraggedInto(CollectionsController& controller, const QObject* source)
        : CollectionsOutlineView(controller)
        , m_source(source)
    {
    }

protected:
    const QObject* sourceOf(const QDropEvent&) const override { return m_source; }

private:
    // Not owned: the object passed in must outlive the view.
    const QObject* m_source;
};
