/*
 * Tests the behaviour of RecipeMO recipes against a fixture store. The fixture files a
 * main-library collection, inserts recipes and reads or writes their directions as "index:text"
 * strings. clock.advance(0) runs the work a recipe leaves for the next turn, such as joining the
 * library, restoring its picture and dropping surplus empty items. The save/openStack/fetchAll
 * round trip checks what was really stored. Proxy stands in for a selection object when resolving
 * proxies to managed objects.
 */
#include "RecipeMO.h"

#include "BaseMOAdditions.h"
#include "DirectionMO.h"
#include "Log.h"
#include "ModelStoreFixture.h"
#include "UserDefaults.h"

#include <thread>

namespace
{

// Every test starts from a store holding one main-library collection named "Recipe Library", which
// the tests compare recipe collections against.
class RecipeMOTest : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first so the store and context exist before the library collection
        // is made in them.
        ModelStoreFixture::SetUp();
        library = makeCollection("RBCollectionKindMainLibrary");
        library->setPrimitiveValue("Recipe Library", "name");
    }

    // Passes in straight through to insert. If the inserted object is not a RecipeMO, the
    // expectation records a failure and the null pointer is still returned.
    RecipeMO* newRecipe(ManagedObjectContext* in = nullptr)
    {
        auto* recipe = dynamic_cast<RecipeMO*>(insert("Recipe", in));
        EXPECT_TRUE(recipe);
        return recipe;
    }

    // Directions of the recipe as "index:text", in list order.
    static QStringList directions(const RecipeMO* recipe)
    {
        QStringList result;
        // sortedItemsForKey gives list order, so a recipe with texts "Chop." then "Boil." yields
        // "1:Chop.", "2:Boil.".
        for (ManagedObject* item : recipe->sortedItemsForKey("directions"))
            result.append(item->valueForKey("index").toString() + ":" + item->valueForKey("text").toString());
        return result;
    }

    // Gives the recipe exactly these directions, indexed 1..n.
    void setDirections(RecipeMO* recipe, const QStringList& texts)
    {
        // Existing items are deleted first, including the placeholder a new recipe gets, so the
        // list holds only the given texts.
        for (ManagedObject* item : recipe->objectsForKey("directions"))
            dynamic_cast<BaseMO*>(item)->deleteFromManagedObjectContext();
        int index = 0;
        for (const QString& text : texts) {
            // Inserts into the recipe's own context, so the helper also works on recipes fetched
            // after openStack.
            ManagedObject* item = insert("Direction", recipe->managedObjectContext());
            // Pre-increment numbers from 1: { "a", "b" } gets indices 1 and 2, matching what the
            // recipe's own renumbering produces.
            item->setValueForKey(++index, "index");
            item->setValueForKey(text, "text");
            // Setting the recipe side is enough for the item to appear in the recipe's directions,
            // which directions() then reads.
            item->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), "recipe");
        }
    }

    // A recipe "Soup" saved without notes, read again in a new context.
    RecipeMO* soupWithoutNotesReadAgain()
    {
        RecipeMO* recipe = newRecipe();
        // Running the pending turn first lets the new recipe join the library before it is saved.
        clock.advance(0);
        recipe->setValueForKey("Soup", "name");
        // Deleting the placeholder note means the stored recipe has no Note rows, so later reads
        // show what the recipe restores on its own.
        for (ManagedObject* note : recipe->objectsForKey("notes"))
            dynamic_cast<BaseMO*>(note)->deleteFromManagedObjectContext();
        EXPECT_TRUE(save());
        // Reopening the stack gives a fresh context, so the fetched recipe carries nothing left
        // over in memory. value(0) yields null when nothing was fetched.
        openStack();
        auto* fetched = dynamic_cast<RecipeMO*>(fetchAll("Recipe").value(0));
        EXPECT_TRUE(fetched);
        return fetched;
    }

    static QList<ManagedObject*> collectionsOf(const ManagedObject* recipe)
    {
        return recipe->objectsForKey("collections");
    }

    // Set in SetUp to the main-library collection in the fixture's context.
    ManagedObject* library = nullptr;
};

// A key-value object that stands for a managed object, as a controller's selection does.
class Proxy : public KeyValueCoding
{
public:
    // Answers only "objectID", so anything resolving it must go through the id rather than through
    // the object itself.
    explicit Proxy(QVariant id)
        : m_id(std::move(id))
    {
    }
    // Every other key yields an invalid QVariant.
    QVariant valueForKey(const QString& key) const override { return key == "objectID" ? m_id : QVariant(); }

private:
    QVariant m_id;
};

} // namespace

TEST_F(RecipeMOTest, NewRecipeHasItsDefaultsAndJoinsTheLibraryOnTheNextTurn)
{
    RecipeMO* recipe = newRecipe();
    EXPECT_EQ(recipe->valueForKey("name").toString(), "Untitled Recipe");
    // Each of the three lists starts with one placeholder at index 1 whose recipe link points back
    // to the new recipe.
    for (const char* key : { "ingredients", "directions", "notes" }) {
        const QList<ManagedObject*> items = recipe->objectsForKey(key);
        ASSERT_EQ(items.size(), 1) << key;
        EXPECT_EQ(items.first()->valueForKey("index").toInt(), 1) << key;
        EXPECT_EQ(items.first()->objectForKey("recipe"), recipe) << key;
    }
    EXPECT_TRUE(recipe->objectForKey("image"));
    // totalTime starts as an empty string, not a null value.
    EXPECT_EQ(recipe->valueForKey("totalTime"), QVariant(QString("")));
    EXPECT_TRUE(recipe->valueForKey("defaultValues").toBool());
    // Added now, as the wall clock here shows it (the list's Added column shows its date and time).
    const QDateTime added = recipe->valueForKey("dateAdded").toDateTime();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(added.isValid());
    // Allows up to an hour of difference. The matching UTC offset below shows the date is kept in
    // local time.
    EXPECT_LE(std::abs(added.msecsTo(now)), 3600 * 1000);
    EXPECT_EQ(added.offsetFromUtc(), now.offsetFromUtc());
    EXPECT_FALSE(recipe->valueForKey("share").toBool());

    // Membership is deferred: there are no collections right after insert, and exactly the library
    // once the turn has run.
    EXPECT_TRUE(collectionsOf(recipe).isEmpty());
    clock.advance(0);
    EXPECT_EQ(collectionsOf(recipe), QList<ManagedObject*> { library });
    EXPECT_TRUE(save());
}

TEST_F(RecipeMOTest, AutoShareDefaultDecidesTheFirstSharingChoice)
{
    defaults.defaults().setBool(true, KRAutoShareRecipes);
    RecipeMO* recipe = newRecipe();
    // The default switches sharing on, but changedSharing stays false because no user made the
    // choice.
    EXPECT_TRUE(recipe->valueForKey("share").toBool());
    EXPECT_FALSE(recipe->valueForKey("changedSharing").toBool());
}

// A recipe made in another context and saved before that context's run loop turned is still
// filed in the library, found in its own context.
TEST_F(RecipeMOTest, RecipeSavedFromAnotherContextJoinsTheLibrary)
{
    // Saving first puts the library in the store where the background context can reach it.
    ASSERT_TRUE(save());
    std::thread worker([this] {
        std::unique_ptr<ManagedObjectContext> background = newContext();
        RecipeMO* recipe = newRecipe(background.get());
        recipe->setValueForKey("From the reader", "name");
        Error error;
        // The recipe is saved in its own context before any turn of the main clock has run.
        ASSERT_TRUE(background->save(&error)) << error.localizedDescription.toStdString();
        const QList<ManagedObject*> collections = collectionsOf(recipe);
        ASSERT_EQ(collections.size(), 1);
        // Compared by objectID because the library object found here belongs to the background
        // context, not the fixture's.
        EXPECT_EQ(collections.first()->objectID(), library->objectID());
    });
    // Joining before advancing makes the background save finish before the main context's turn
    // runs.
    worker.join();
    clock.advance(0);

    // Re-reading from a fresh stack confirms the library link was stored, not just set in memory.
    openStack();
    const QList<ManagedObject*> recipes = fetchAll("Recipe");
    ASSERT_EQ(recipes.size(), 1);
    const QList<ManagedObject*> collections = collectionsOf(recipes.first());
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(collections.first()->valueForKey("kind").toString(), "RBCollectionKindMainLibrary");
}

TEST_F(RecipeMOTest, FetchRestoresPlaceholdersAndDropsExtraEmptyItems)
{
    RecipeMO* recipe = newRecipe();
    clock.advance(0);
    // Two empty directions are stored on purpose, one first and one between texts, to see which
    // survives the reload.
    setDirections(recipe, { "", "Chop.", "", "Boil." });
    for (ManagedObject* note : recipe->objectsForKey("notes"))
        dynamic_cast<BaseMO*>(note)->deleteFromManagedObjectContext();
    context->deleteObject(recipe->objectForKey("image"));
    recipe->setValueForKey(QVariant(), "image");
    recipe->setValueForKey(QVariant(), "totalTime");
    ASSERT_TRUE(save());

    openStack();
    const QList<ManagedObject*> recipes = fetchAll("Recipe");
    ASSERT_EQ(recipes.size(), 1);
    auto* fetched = dynamic_cast<RecipeMO*>(recipes.first());
    ASSERT_TRUE(fetched);
    // After the fetch, the empty totalTime and the single placeholder note are back at once.
    EXPECT_EQ(fetched->valueForKey("totalTime"), QVariant(QString("")));
    ASSERT_EQ(fetched->objectsForKey("notes").size(), 1);
    EXPECT_EQ(fetched->objectsForKey("notes").first()->valueForKey("index").toInt(), 1);
    // Still four directions here: the empty ones are only dropped on the next turn.
    EXPECT_EQ(directions(fetched).size(), 4);

    clock.advance(0);
    // The first empty item stays as index 1, the later empty one goes and "Boil." moves from 4 to
    // 3. The picture also comes back only after the turn.
    EXPECT_EQ(directions(fetched), (QStringList { "1:", "2:Chop.", "3:Boil." }));
    EXPECT_TRUE(fetched->objectForKey("image"));
    EXPECT_TRUE(save());
}

TEST_F(RecipeMOTest, AFetchedRecipesListsAreSetUpOnlyWhenFirstUsedAndNotAsAnUndoStep)
{
    RecipeMO* fetched = soupWithoutNotesReadAgain();
    ASSERT_TRUE(fetched);
    // Clearing the undo stack makes canUndo below reflect only what reading the recipe did.
    undoManager.removeAllActions();
    // Listing recipes reads their rows only.
    EXPECT_EQ(fetched->valueForKey("name").toString(), "Soup");
    clock.advance(0);
    // Reading only the name and running a turn creates no items and leaves the context unchanged.
    EXPECT_FALSE(context->hasChanges());

    ASSERT_EQ(fetched->objectsForKey("notes").size(), 1);
    EXPECT_EQ(fetched->sortedItemsForKey("notes").first()->valueForKey("index").toInt(), 1);
    clock.advance(0);
    EXPECT_TRUE(fetched->objectForKey("image"));
    // Creating the placeholder note and picture on first use records no undo action.
    EXPECT_FALSE(undoManager.canUndo());
}

// Looking at a recipe stores nothing: the item that stands in for an empty list is written only
// once something is typed into it.
TEST_F(RecipeMOTest, TheStandInForAnEmptyListIsStoredOnlyOnceItHasText)
{
    RecipeMO* fetched = soupWithoutNotesReadAgain();
    ASSERT_TRUE(fetched);
    // Using the list gives it a placeholder note, yet the save that follows writes no Note row.
    ASSERT_EQ(fetched->objectsForKey("notes").size(), 1);
    clock.advance(0);
    ASSERT_TRUE(save());
    openStack();
    EXPECT_TRUE(fetchAll("Note").isEmpty());

    fetched = dynamic_cast<RecipeMO*>(fetchAll("Recipe").value(0));
    ASSERT_TRUE(fetched);
    const QList<ManagedObject*> notes = fetched->objectsForKey("notes");
    ASSERT_EQ(notes.size(), 1);
    clock.advance(0);
    // Typing text into the placeholder is what makes it a real change that the save stores, with
    // index 1.
    notes.first()->setValueForKey("Serve hot.", "text");
    EXPECT_TRUE(context->hasChanges());
    ASSERT_TRUE(save());
    openStack();
    const QList<ManagedObject*> stored = fetchAll("Note");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()->valueForKey("text").toString(), "Serve hot.");
    EXPECT_EQ(stored.first()->valueForKey("index").toInt(), 1);
}

// A reader stores only what a card holds; the placeholders and picture come when the lists are used.
TEST_F(RecipeMOTest, AReadersRecipeStoresNoPlaceholdersAndGetsThemWhenItsListsAreUsed)
{
    // Builds a recipe as a reader does: no placeholders, defaults cleared, and only the one typed
    // direction added. at receives the index used.
    RecipeMO* recipe = RecipeMO::insertNewRecipeWithoutPlaceholderItems(context.get());
    ASSERT_TRUE(recipe);
    recipe->clearDefaults();
    recipe->setValueForKey("Soup", "name");
    quint64 at = 0;
    recipe->addInstanceOfClass("DirectionMO", 1, &at);
    recipe->sortedItemsForKey("directions").first()->setValueForKey("Boil.", "text");
    // Defers the placeholders until the lists are used, so the save below stores no Note,
    // RecipeIngredient or Image rows.
    recipe->setUpListsWhenUsed();
    ASSERT_TRUE(save());
    undoManager.removeAllActions();
    for (const char* entity : { "Note", "RecipeIngredient", "Image" })
        EXPECT_TRUE(fetchAll(entity).isEmpty()) << entity;

    EXPECT_EQ(recipe->objectsForKey("notes").size(), 1);
    EXPECT_EQ(recipe->objectsForKey("ingredients").size(), 1);
    // The typed direction is kept; only the empty lists get a placeholder.
    EXPECT_EQ(directions(recipe), QStringList { "1:Boil." });
    clock.advance(0);
    EXPECT_TRUE(recipe->objectForKey("image"));
    // Filling the lists on use records no undo action.
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(RecipeMOTest, AddingAnItemMovesTheLaterOnesUp)
{
    // index is the requested position and used the one the recipe reports. An index past the end
    // appends ({a,b} with 10 gives 3), 0 is treated as 1, and items at or after the position move
    // up by one.
    const struct {
        QStringList before;
        quint64 index;
        quint64 used;
        QStringList after;
    } rows[] = {
        { { "a", "b" }, 10, 3, { "1:a", "2:b", "3:" } },
        { { "a", "b", "c" }, 1, 1, { "1:", "2:a", "3:b", "4:c" } },
        { { "a", "b", "c" }, 2, 2, { "1:a", "2:", "3:b", "4:c" } },
        { { "a", "b" }, 0, 1, { "1:", "2:a", "3:b" } },
    };
    for (const auto& row : rows) {
        RecipeMO* recipe = newRecipe();
        setDirections(recipe, row.before);
        // used is reset for each row so a value left over from an earlier row cannot pass the
        // check.
        quint64 used = 0;
        recipe->addInstanceOfClass("DirectionMO", row.index, &used);
        EXPECT_EQ(used, row.used) << row.index;
        EXPECT_EQ(directions(recipe), row.after) << row.index;
    }
}

TEST_F(RecipeMOTest, RemovingAnItemRenumbersAndNeverLeavesTheListEmpty)
{
    RecipeMO* recipe = newRecipe();
    setDirections(recipe, { "only" });
    // Clearing dirty first shows that the removal itself marks the recipe dirty.
    recipe->setDirty(false);
    recipe->removeInstanceOfClass("DirectionMO", 1);
    // Removing the only item leaves one empty item at index 1 instead of an empty list.
    EXPECT_EQ(directions(recipe), QStringList { "1:" });
    EXPECT_TRUE(recipe->isDirty());

    setDirections(recipe, { "a", "b", "c" });
    recipe->removeInstanceOfClass("DirectionMO", 2);
    // Removing index 2 from a,b,c drops "b" and renumbers "c" from 3 to 2.
    EXPECT_EQ(directions(recipe), (QStringList { "1:a", "2:c" }));

    recipe->setDirty(false);
    // Index 9 is past the end: the list is unchanged, but the recipe is still marked dirty.
    recipe->removeInstanceOfClass("DirectionMO", 9);
    EXPECT_EQ(directions(recipe), (QStringList { "1:a", "2:c" }));
    EXPECT_TRUE(recipe->isDirty());

    // Removing the only placeholder note also leaves one note at index 1.
    recipe->removeInstanceOfClass("NoteMO", 1);
    ASSERT_EQ(recipe->objectsForKey("notes").size(), 1);
    EXPECT_EQ(recipe->objectsForKey("notes").first()->valueForKey("index").toInt(), 1);
    ASSERT_TRUE(save());
}

TEST_F(RecipeMOTest, UnsupportedItemClassesChangeNothing)
{
    RecipeMO* recipe = newRecipe();
    // Counts inserted objects so the end can show the unsupported calls inserted nothing.
    const int inserted = context->insertedObjects().size();
    Log::Capture capture;
    recipe->addInstanceOfClass("CommentMO", 2);
    recipe->removeInstanceOfClass("CommentMO", 3);
    // Unsupported classes are only logged, with the class name and index in the message.
    EXPECT_TRUE(capture.contains("Unsupported add of class: CommentMO with index: 2"));
    EXPECT_TRUE(capture.contains("Unsupported removal of class: CommentMO with index: 3"));
    EXPECT_EQ(context->insertedObjects().size(), inserted);
}

TEST_F(RecipeMOTest, ExtraPlaceholdersGoButTheFirstItemStays)
{
    RecipeMO* recipe = newRecipe();
    setDirections(recipe, { "", "a", "", "b" });
    // Empty items after the first are dropped and the rest renumbered. The leading empty item
    // stays as index 1.
    recipe->removeExtraPlaceholders();
    EXPECT_EQ(directions(recipe), (QStringList { "1:", "2:a", "3:b" }));
}

TEST_F(RecipeMOTest, LeavingEditModeDropsTheEmptyItemsEditingAdded)
{
    RecipeMO* recipe = newRecipe();
    // The list is filled while editing, as items added during editing would be.
    recipe->setValueForKey(true, "editing");
    setDirections(recipe, { "a", "", "b", "" });
    recipe->setCached(true);
    // Setting editing to true again keeps the cached flag and all four items.
    recipe->setValueForKey(true, "editing");
    EXPECT_EQ(directions(recipe).size(), 4);
    EXPECT_TRUE(recipe->isCached());

    // Leaving edit mode clears the cached flag and drops the empty items, so a,"",b,"" becomes
    // "1:a", "2:b".
    recipe->setValueForKey(false, "editing");
    EXPECT_FALSE(recipe->isCached());
    EXPECT_EQ(directions(recipe), (QStringList { "1:a", "2:b" }));
    EXPECT_FALSE(recipe->valueForKey("editing").toBool());
}

TEST_F(RecipeMOTest, RatingStaysWithinZeroToFive)
{
    RecipeMO* recipe = newRecipe();
    const struct {
        double given;
        double stored;
    } rows[] = { { 7, 5 }, { -1, 0 }, { 3.5, 3.5 }, { 5, 5 }, { 0, 0 } };
    for (const auto& row : rows) {
        // setRatingValue clamps to 0..5: 7 is stored as 5, -1 as 0, and 3.5 is kept.
        recipe->setRatingValue(row.given);
        EXPECT_DOUBLE_EQ(recipe->valueForKey("rating").toDouble(), row.stored) << row.given;
    }
    // Setting the rating this way does not count as a local rating.
    EXPECT_FALSE(recipe->valueForKey("ratedLocally").toBool());
}

TEST_F(RecipeMOTest, UserRatingIsOneUndoableChange)
{
    RecipeMO* recipe = newRecipe();
    clock.advance(0);
    ASSERT_TRUE(save());
    undoManager.removeAllActions();
    recipe->setDirty(false);

    // Setting rating by key is treated as a user rating: ratedLocally, changedRating and dirty are
    // all set with it.
    recipe->setValueForKey(4, "rating");
    EXPECT_DOUBLE_EQ(recipe->valueForKey("rating").toDouble(), 4);
    EXPECT_TRUE(recipe->valueForKey("ratedLocally").toBool());
    EXPECT_TRUE(recipe->valueForKey("changedRating").toBool());
    EXPECT_TRUE(recipe->isDirty());

    // Processing pending changes closes the undo group, so a single undo reverts the rating and
    // both flags together.
    context->processPendingChanges();
    ASSERT_TRUE(undoManager.canUndo());
    undoManager.undo();
    EXPECT_DOUBLE_EQ(recipe->valueForKey("rating").toDouble(), 0);
    EXPECT_FALSE(recipe->valueForKey("ratedLocally").toBool());
    EXPECT_FALSE(recipe->valueForKey("changedRating").toBool());
}

TEST_F(RecipeMOTest, SharingChoiceIsMarkedChangedButLeavesTheCard)
{
    RecipeMO* recipe = newRecipe();
    recipe->setDirty(false);
    recipe->setValueForKey(true, "share");
    EXPECT_TRUE(recipe->valueForKey("share").toBool());
    EXPECT_TRUE(recipe->valueForKey("changedSharing").toBool());
    // The sharing change is marked changed but does not make the recipe dirty.
    EXPECT_FALSE(recipe->isDirty());
}

TEST_F(RecipeMOTest, NameNeverStaysEmpty)
{
    RecipeMO* recipe = newRecipe();
    recipe->setDirty(false);
    recipe->setValueForKey("Soup", "name");
    EXPECT_EQ(recipe->valueForKey("name").toString(), "Soup");
    EXPECT_TRUE(recipe->isDirty());
    // A null QVariant, a null string and the literal "(null)" each fall back to "Untitled Recipe".
    for (const QVariant& empty : { QVariant(), QVariant(QString()), QVariant(QString("(null)")) }) {
        recipe->setValueForKey(empty, "name");
        EXPECT_EQ(recipe->valueForKey("name").toString(), "Untitled Recipe");
    }
}

TEST_F(RecipeMOTest, KitchenCategoryAndCuisineFromText)
{
    ManagedObject* kitchen = insertNamed("Kitchen", "Grandma");
    RecipeMO* recipe = newRecipe();
    recipe->setDirty(false);
    // Text for kitchen resolves to the existing Kitchen of that name rather than being stored as a
    // string.
    recipe->setValueForKey("Grandma", "kitchen");
    EXPECT_EQ(recipe->objectForKey("kitchen"), kitchen);
    EXPECT_TRUE(recipe->isDirty());

    recipe->setValueForKey("Dessert", "category");
    recipe->setValueForKey("French", "cuisine");
    EXPECT_EQ(recipe->valueForKeyPath("category.name").toString(), "Dessert");
    EXPECT_EQ(recipe->valueForKeyPath("cuisine.name").toString(), "French");
    // Exactly one Category exists after setting the category from text.
    EXPECT_EQ(fetchAll("Category").size(), 1);

    // Clearing the kitchen unlinks both sides: the kitchen's recipes list no longer holds the
    // recipe.
    recipe->setValueForKey(QVariant(), "kitchen");
    EXPECT_EQ(recipe->objectForKey("kitchen"), nullptr);
    EXPECT_TRUE(kitchen->objectsForKey("recipes").isEmpty());
}

TEST_F(RecipeMOTest, CookCountAndDirtyFlagAreNotUndoable)
{
    RecipeMO* recipe = newRecipe();
    clock.advance(0);
    ASSERT_TRUE(save());
    undoManager.removeAllActions();
    // Two increments and a display refresh record no undo action, yet the count and the dirty flag
    // are both set.
    recipe->incrementCookCount();
    recipe->incrementCookCount();
    BaseMOAdditions::refreshDisplayString(recipe);
    context->processPendingChanges();
    EXPECT_EQ(recipe->valueForKey("cookCount").toInt(), 2);
    EXPECT_TRUE(recipe->valueForKey("dirty").toBool());
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(RecipeMOTest, ScalingTheYieldScalesItsWholeNumber)
{
    const struct {
        QString yield;
        QString factor;
        QString scaled;
    } rows[] = {
        { "4 servings", "2", "8 servings" },
        { "Makes 12 muffins", "0.5", "Makes 6 muffins" },
        { "1.5 loaves", "2", "3 loaves" },
        { "about 1 1/2 cups", "2", "about 3 cups" },
        { "3/4 cup", "2", "1.5 cups" },
        // The words follow the number into the plural or back.
        { "1 loaf", "2", "2 loaves" },
        { "Makes 2 loaves", "0.5", "Makes 1 loaf" },
        { "serves a crowd", "2", "serves a crowd" },
        { "", "2", "" },
    };
    // Every row, including yields with no number or an empty yield, leaves the recipe dirty after
    // scaling.
    for (const auto& row : rows) {
        RecipeMO* recipe = newRecipe();
        recipe->setValueForKey(row.yield, "yield");
        recipe->setDirty(false);
        recipe->scaleByFactor(Decimal::decimalNumberWithString(row.factor));
        EXPECT_EQ(recipe->valueForKey("yield").toString(), row.scaled) << row.yield.toStdString();
        EXPECT_TRUE(recipe->isDirty());
    }
}

TEST_F(RecipeMOTest, ScalingByZeroChangesNothing)
{
    RecipeMO* recipe = newRecipe();
    recipe->setValueForKey("4 servings", "yield");
    clock.advance(0);
    ASSERT_TRUE(save());
    undoManager.removeAllActions();
    recipe->setDirty(false);
    // A zero factor leaves the yield, the dirty flag and the undo stack unchanged.
    recipe->scaleByFactor(Decimal::zero());
    context->processPendingChanges();
    EXPECT_EQ(recipe->valueForKey("yield").toString(), "4 servings");
    EXPECT_FALSE(recipe->isDirty());
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(RecipeMOTest, UserCollectionsBringTheLibraryAlong)
{
    ManagedObject* favourites = makeCollection("RBCollectionKindManualCollection");
    ManagedObject* cache = makeCollection("RBCollectionKindSearchCache");
    RecipeMO* recipe = newRecipe();
    RecipeMO* found = newRecipe();
    // Adding a manual collection also adds the library, on both sides of the relation.
    recipe->addCollectionsObject(favourites);
    EXPECT_TRUE(collectionsOf(recipe).contains(favourites));
    EXPECT_TRUE(collectionsOf(recipe).contains(library));
    EXPECT_TRUE(library->objectsForKey("recipes").contains(recipe));

    // Setting collections to just the search cache keeps the library out, even after the turn
    // below.
    found->setValueForKey(QVariantList { QVariant::fromValue(cache) }, "collections");
    EXPECT_EQ(collectionsOf(found), QList<ManagedObject*> { cache });
    clock.advance(0);
    EXPECT_EQ(collectionsOf(found), QList<ManagedObject*> { cache });
}

TEST_F(RecipeMOTest, LeavingTheLibraryDeletesTheRecipeUnlessTheSearchCacheHoldsIt)
{
    ManagedObject* favourites = makeCollection("RBCollectionKindManualCollection");
    ManagedObject* cache = makeCollection("RBCollectionKindSearchCache");
    RecipeMO* kept = newRecipe();
    RecipeMO* gone = newRecipe();
    clock.advance(0);
    kept->addCollectionsObject(cache);
    kept->addCollectionsObject(favourites);
    gone->addCollectionsObject(favourites);

    // kept is held by the search cache, so it stays. Its manual collection is removed along with
    // the library, leaving only the cache.
    kept->removeCollectionsObject(library);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(collectionsOf(kept), QList<ManagedObject*> { cache });
    EXPECT_EQ(services.updateSmartCollectionsCount, 1);

    // Replacing the collections with one that lacks the library deletes the recipe, which is not
    // in the search cache. Each removal triggers one smart-collection update.
    gone->setValueForKey(QVariantList { QVariant::fromValue(favourites) }, "collections");
    EXPECT_TRUE(gone->isDeleted());
    EXPECT_EQ(services.updateSmartCollectionsCount, 2);
    ASSERT_TRUE(save());
    // Only kept is stored after the save.
    EXPECT_EQ(fetchAll("Recipe").size(), 1);
}

TEST_F(RecipeMOTest, ClearDefaultsLeavesAnEmptyRecipeForAReader)
{
    RecipeMO* recipe = newRecipe();
    recipe->setValueForKey("Thai", "cuisine");
    // Running the turn first puts the recipe in the library, so the emptied collections show that
    // clearDefaults removes that too.
    clock.advance(0);
    recipe->clearDefaults();
    for (const char* key : { "ingredients", "directions", "notes", "collections" })
        EXPECT_TRUE(recipe->objectsForKey(key).isEmpty()) << key;
    EXPECT_EQ(recipe->objectForKey("cuisine"), nullptr);
    EXPECT_FALSE(recipe->valueForKey("defaultValues").toBool());
    // The recipe has no items, collections or cuisine, and its defaultValues flag is off, but it
    // is not deleted.
    EXPECT_FALSE(recipe->isDeleted());
}

TEST_F(RecipeMOTest, ProxiesResolveToTheMainContextsObject)
{
    RecipeMO* recipe = newRecipe();
    clock.advance(0);
    ASSERT_TRUE(save());
    // An invalid value resolves to null, and a managed object resolves to itself.
    EXPECT_EQ(RecipeMO::managedObjectForProxy(QVariant()), nullptr);
    EXPECT_EQ(RecipeMO::managedObjectForProxy(QVariant::fromValue<ManagedObject*>(recipe)), recipe);
    Proxy proxy(QVariant::fromValue(recipe->objectID()));
    // A key-value object resolves through its objectID. One whose objectID is not an id resolves
    // to null.
    EXPECT_EQ(RecipeMO::managedObjectForProxy(QVariant::fromValue<KeyValueCoding*>(&proxy)), recipe);
    Proxy stranger(QVariant("not an id"));
    EXPECT_EQ(RecipeMO::managedObjectForProxy(QVariant::fromValue<KeyValueCoding*>(&stranger)), nullptr);
}

TEST_F(RecipeMOTest, CardObserversHearOfTheFieldsItShows)
{
    RecipeMO* recipe = newRecipe();
    int heard = 0;
    // Observers of the card's attributedString hear of each shown field that changes, here the
    // name and then cookTime.
    recipe->addObserver("attributedString",
        [&](ManagedObject*, const QString&, const QVariant&, const QVariant&) { ++heard; });
    recipe->setValueForKey("Stew", "name");
    const int afterName = heard;
    EXPECT_GE(afterName, 1);
    recipe->setValueForKey("2 hours", "cookTime");
    EXPECT_GT(heard, afterName);
}

TEST_F(RecipeMOTest, AddingAnItemIsOneUndoStep)
{
    RecipeMO* recipe = newRecipe();
    setDirections(recipe, { "a", "b" });
    clock.advance(0);
    ASSERT_TRUE(save());
    undoManager.removeAllActions();

    // Inserting at index 1 shifts a and b up. Processing pending changes closes this as a single
    // undo step.
    recipe->addInstanceOfClass("DirectionMO", 1);
    context->processPendingChanges();
    EXPECT_EQ(directions(recipe), (QStringList { "1:", "2:a", "3:b" }));
    ASSERT_TRUE(undoManager.canUndo());
    undoManager.undo();
    context->processPendingChanges();
    EXPECT_EQ(directions(recipe), (QStringList { "1:a", "2:b" }));
    // One undo restores the original numbering and leaves nothing more to undo.
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(RecipeMOTest, TurningIntoAFaultDropsTheCachedCard)
{
    RecipeMO* recipe = newRecipe();
    clock.advance(0);
    ASSERT_TRUE(save());
    recipe->setCachedAttributedString(AttributedString("card"));
    recipe->setCached(true);
    // Turning the recipe into a fault without merging drops the cached flag and the cached card,
    // while the name is still read back from the store.
    context->refreshObject(recipe, false);
    EXPECT_FALSE(recipe->isCached());
    EXPECT_EQ(recipe->cachedAttributedString(), nullptr);
    EXPECT_EQ(recipe->valueForKey("name").toString(), "Untitled Recipe");
}
