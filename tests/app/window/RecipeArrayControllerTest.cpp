/*
 * Tests how RecipeArrayController lists, removes, counts, sorts and filters the recipes of the
 * selected collection, and how it keeps the selection through each change. The fixture gives every
 * test a fresh store with a main library. Its listing helper builds a controller whose outlets
 * read the fixture's own fields: the selected collection, a recording presenter and a beep
 * counter. Store changes reach the controller only after processPendingChanges, and its deferred
 * pass runs when the test advances the clock by zero. The tests therefore pair these two calls, or
 * call followPendingChanges, before they read the list.
 */
#include "RecipeArrayController.h"

#include "KitchoraController.h"
#include "Log.h"
#include "ManualCollection.h"
#include "ModelStoreFixture.h"
#include "RecipeListModel.h"
#include "RecipeMO.h"
#include "RecipeTableView.h"
#include "RecordingPresenter.h"
#include "SmartCollection.h"

namespace
{

// Each test gets this fixture on a fresh store. Every controller reads the selection, alerts and
// beeps through the fixture's fields, so a test can change them after the controller is built.
class RecipeArrayControllerTest : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because makeCollection needs the store it opens.
        ModelStoreFixture::SetUp();
        // The library is held as a ManualCollection so that tests can read recipes() from it and
        // check membership.
        library = static_cast<ManualCollection*>(makeCollection(KRCollectionKindMainLibrary));
    }

    RecipeMO* recipe(const QString& name, ManualCollection* in = nullptr)
    {
        // The recipe is inserted into the fixture's context, so tests can delete it, roll it back
        // or save it with the rest of the store.
        auto* made = static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), name));
        if (in)
            made->addCollectionsObject(in);
        return made;
    }

    // A controller listing `collection`, as the source list has it selected.
    std::unique_ptr<RecipeArrayController> listing(ManagedObject* collection)
    {
        // The outlet closure reads this field each time it is called, not once here. Setting
        // `selected` later therefore changes what the controller sees on its next call.
        selected = collection;
        RecipeArrayController::Outlets outlets;
        outlets.selectedCollection = [this] { return selected; };
        outlets.presenter = &presenter;
        outlets.beep = [this] { ++beeps; };
        auto controller = std::make_unique<RecipeArrayController>(std::move(outlets));
        // An ascending name sort makes names() alphabetical, for example Apple, Bread, Pie, Soup.
        controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });
        // New recipes join the library on the next pass.
        clock.advance(0);
        // The clock runs one pass and pending changes are processed before setCollection. This way
        // the controller's first full read already sees every recipe made so far.
        context->processPendingChanges();
        controller->setCollection(collection);
        return controller;
    }

    // Returns each arranged row's name in index order, so a test can compare the order shown in
    // one assertion.
    static QStringList names(const RecipeArrayController& controller)
    {
        QStringList result;
        for (qsizetype i = 0; i < controller.count(); ++i)
            result.append(controller.recipeAt(i)->valueForKey(QStringLiteral("name")).toString());
        return result;
    }

    // The main-library collection made in SetUp. One test deletes it.
    ManualCollection* library = nullptr;
    // Returned by the selectedCollection outlet. Null stands for no selected collection.
    ManagedObject* selected = nullptr;
    // Keeps every alert the controller shows and answers each one from its alertAnswers queue.
    RecordingPresenter presenter;
    // Counted by the beep outlet. The controller beeps when it refuses a removal.
    int beeps = 0;
};

} // namespace

TEST_F(RecipeArrayControllerTest, RemovalFollowsTheSelectedCollectionsKind)
{
    // With confirmation off, a removal goes ahead without an alert, so only the collection's kind
    // decides the outcome.
    defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
    struct Case {
        const char* kind;
        bool refusedByTable; // the recipe list beeps before asking the controller
        // The controller beeps and leaves the row in the list.
        bool refusedByController;
        bool stillInCollection;
        bool deleted;
    };
    // In every case one recipe, Soup, is removed. For example, a manual collection only loses
    // Soup, and the library keeps it. A search cache deletes Soup. An imported collection refuses
    // the removal altogether.
    const Case cases[] = {
        { "RBCollectionKindMainLibrary", false, false, false, true },
        { "RBCollectionKindManualCollection", false, false, false, false },
        { "RBCollectionKindImportedCollection", true, true, true, false },
        { "RBCollectionKindRecentlyCookedCollection", true, false, false, false },
        { "RBCollectionKindSearchCache", true, false, false, true }, // its recipes are in no other collection
        { "smart", true, true, true, false },
    };
    // Each case builds its own collection and Soup. At the end it deletes Soup, so the next case
    // starts with an empty library.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        beeps = 0;
        // "smart" is no kind string. It picks a SmartCollection instead of a manual one.
        const bool smart = QLatin1String(c.kind) == QLatin1String("smart");
        ManualCollection* manual = nullptr;
        ManagedObject* collection = library;
        if (smart) {
            auto* made = static_cast<SmartCollection*>(insert(QStringLiteral("SmartCollection")));
            // The predicate matches only the recipe named Soup, so the smart list shows exactly
            // that one row.
            made->setPredicate(*Predicate::predicateWithFormat(QStringLiteral("name == \"Soup\"")));
            collection = made;
        } else if (QLatin1String(c.kind) != QLatin1String("RBCollectionKindMainLibrary")) {
            manual = static_cast<ManualCollection*>(makeCollection(QString::fromLatin1(c.kind)));
            collection = manual;
        }
        RecipeMO* soup = recipe(QStringLiteral("Soup"), manual);
        auto controller = listing(collection);
        ASSERT_EQ(names(*controller), QStringList { QStringLiteral("Soup") });
        // The table's static refusal is checked on its own. For the recently cooked and search
        // cache kinds the table refuses, yet the controller still carries out the removal.
        EXPECT_EQ(RecipeTableView::refusesDeletionIn(collection), c.refusedByTable);

        Log::Capture log;
        controller->removeObjectsAtArrangedObjectIndexes({ 0 });
        EXPECT_EQ(beeps, c.refusedByController ? 1 : 0);
        EXPECT_EQ(soup->isDeleted(), c.deleted);
        if (manual) {
            EXPECT_EQ(manual->recipes().contains(soup), c.stillInCollection);
        }
        if (!c.deleted) {
            EXPECT_TRUE(library->recipes().contains(soup)) << "a recipe left in the library is kept";
        }
        EXPECT_EQ(controller->count(), c.refusedByController ? 1 : 0);
        EXPECT_TRUE(log.contains(QStringLiteral("Handling recipe delete")));
        // Soup is deleted and the change processed, so the next case's ASSERT on a single Soup row
        // holds.
        if (!soup->isDeleted())
            context->deleteObject(soup);
        context->processPendingChanges();
    }
}

// Soup belongs only to the manual collection, so taking it out leaves it in no collection at all.
// The controller then deletes it, unlike the manual-collection case above, where the library keeps
// it.
TEST_F(RecipeArrayControllerTest, ARecipeLeftInNoCollectionIsDeleted)
{
    defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
    auto* manual = static_cast<ManualCollection*>(makeCollection(KRCollectionKindManualCollection));
    RecipeMO* soup = recipe(QStringLiteral("Soup"), manual);
    // Takes the library membership away, so the manual collection is Soup's only one.
    soup->removeCollectionsObject(library);
    auto controller = listing(manual);
    controller->removeObject(QVariant::fromValue<ManagedObject*>(soup));
    EXPECT_TRUE(soup->isDeleted());
    EXPECT_EQ(controller->count(), 0);
}

TEST_F(RecipeArrayControllerTest, WithoutASelectedCollectionNothingIsRemoved)
{
    defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
    RecipeMO* soup = recipe(QStringLiteral("Soup"));
    auto controller = listing(library);
    // `selected` is cleared after the controller was built. At removal time the outlet returns
    // null, so the controller beeps and keeps the row.
    selected = nullptr;
    controller->removeObjectsAtArrangedObjectIndexes({ 0 });
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(soup->isDeleted());
    EXPECT_EQ(controller->count(), 1);
    // A deleted collection counts as none (and the list of it empties).
    selected = library;
    // Soup is left undeleted, and its library is deleted while it is still selected.
    context->deleteObject(library);
    context->processPendingChanges();
    clock.advance(0); // the next pass of the run loop, before the window paints
    EXPECT_EQ(controller->count(), 0);
    // With only a deleted collection selected, removal is refused again. That makes the second
    // beep.
    controller->removeObject(QVariant::fromValue<ManagedObject*>(soup));
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(soup->isDeleted());
}

TEST_F(RecipeArrayControllerTest, DeletingSeveralRecipesAsksOnceAndCancelDeletesNone)
{
    // Confirmation is on, so each removal shows an alert through the presenter.
    defaults.defaults().setBool(true, KRConfirmsRecipeDelete);
    QList<RecipeMO*> recipes;
    for (const char* name : { "Bread", "Pie", "Soup" })
        recipes.append(recipe(QString::fromLatin1(name)));
    auto controller = listing(library);

    // Only one answer is queued. The later alerts find the queue empty, and the test expects those
    // removals to go ahead.
    presenter.alertAnswers.enqueue(1); // Cancel
    // Indexes 0 and 2 are Bread and Soup in name order. Both are covered by one alert.
    controller->removeObjectsAtArrangedObjectIndexes({ 0, 2 });
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(presenter.alerts[0].message.contains(QStringLiteral("recipes")));
    for (RecipeMO* r : recipes)
        EXPECT_FALSE(r->isDeleted());
    EXPECT_EQ(controller->count(), 3);

    controller->removeObjectsAtArrangedObjectIndexes({ 0, 2 });
    EXPECT_EQ(presenter.alerts.size(), 2);
    EXPECT_TRUE(recipes[0]->isDeleted());
    EXPECT_FALSE(recipes[1]->isDeleted());
    EXPECT_TRUE(recipes[2]->isDeleted());
    EXPECT_EQ(names(*controller), QStringList { QStringLiteral("Pie") });

    controller->removeObjectAtArrangedObjectIndex(0);
    ASSERT_EQ(presenter.alerts.size(), 3);
    EXPECT_FALSE(presenter.alerts[2].message.contains(QStringLiteral("recipes")));
    EXPECT_TRUE(recipes[1]->isDeleted());

    // Off: nobody is asked.
    defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
    // Stew joins on the next pass, and reloadContent reads it into the list. Index 0 is then Stew,
    // the only recipe left.
    recipe(QStringLiteral("Stew"));
    clock.advance(0);
    controller->reloadContent();
    controller->removeObjectAtArrangedObjectIndex(0);
    EXPECT_EQ(presenter.alerts.size(), 3);
    EXPECT_EQ(controller->count(), 0);
}

TEST_F(RecipeArrayControllerTest, CountTextSaysRecipeOnlyForOne)
{
    const struct {
        qsizetype count;
        const char* text;
    } cases[] = { { 0, "0 Recipes" }, { 1, "1 Recipe" }, { 12, "12 Recipes" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(RecipeArrayController::itemCountString(c.count), QString::fromLatin1(c.text));
    }
    for (int i = 0; i < 12; ++i)
        recipe(QStringLiteral("Recipe %1").arg(i));
    EXPECT_EQ(listing(library)->itemCountString(), QStringLiteral("12 Recipes"));
    // A controller with no collection lists nothing, so its text is the zero case.
    EXPECT_EQ(listing(nullptr)->itemCountString(), QStringLiteral("0 Recipes"));
}

TEST_F(RecipeArrayControllerTest, SortingKeepsTheSelectedRecipesSelected)
{
    const struct {
        const char* name;
        double rating;
    } made[] = { { "Bread", 3 }, { "Pie", 5 }, { "Soup", 3 }, { "Apple", 1 } };
    for (const auto& m : made)
        recipe(QString::fromLatin1(m.name))->setValueForKey(m.rating, QStringLiteral("rating"));
    auto controller = listing(library);
    EXPECT_EQ(names(*controller), (QStringList { "Apple", "Bread", "Pie", "Soup" }));
    // Index 2 is Pie in name order.
    controller->setSelectionIndexes({ 2 });

    // Rating descending, then name descending, gives Pie (5), Soup (3), Bread (3), Apple (1). The
    // selection follows Pie from row 2 to row 0.
    controller->setSortDescriptors(
        { SortDescriptor(QStringLiteral("rating"), false), SortDescriptor(QStringLiteral("name"), false) });
    EXPECT_EQ(names(*controller), (QStringList { "Pie", "Soup", "Bread", "Apple" }));
    EXPECT_EQ(controller->selectionIndexes(), QList<qsizetype> { 0 });
    EXPECT_EQ(
        controller->selectedRecipes().value(0)->valueForKey(QStringLiteral("name")), QStringLiteral("Pie"));

    // The filter rating == 3 drops Pie. The selection then empties; it does not move to another
    // row.
    controller->setFilterPredicate(Predicate::predicateWithFormat(QStringLiteral("rating == 3")));
    EXPECT_EQ(names(*controller), (QStringList { "Soup", "Bread" }));
    EXPECT_TRUE(controller->selectionIndexes().isEmpty());
}

TEST_F(RecipeArrayControllerTest, AddPutsANewRecipeIntoTheSelectedManualCollectionAndOpensIt)
{
    auto* manual = static_cast<ManualCollection*>(makeCollection(KRCollectionKindManualCollection));
    auto controller = listing(manual);
    int edits = 0;
    qsizetype told = -1;
    // The current outlets are copied so that the fixture's selection, presenter and beep closures
    // stay in place. Three more closures are added before the outlets are set back.
    RecipeArrayController::Outlets outlets = controller->outlets();
    outlets.editRecipe = [&edits] { ++edits; };
    outlets.recipePageEditable = [] { return false; };
    // Records the index the controller reports for the added row. The new recipe is the only row,
    // so the index should be 0.
    outlets.didAddObjectAtIndex = [&told](RecipeArrayController&, qsizetype index) { told = index; };
    controller->setOutlets(outlets);

    controller->add();
    ASSERT_EQ(controller->count(), 1);
    ManagedObject* added = controller->recipeAt(0);
    EXPECT_TRUE(manual->recipes().contains(added));
    EXPECT_TRUE(library->recipes().contains(added));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(edits, 0) << "editing starts on the next pass";
    clock.advance(0);
    EXPECT_EQ(edits, 1);
}

TEST_F(RecipeArrayControllerTest, ChangesOfOnePassAreFollowedTogetherOnTheNextKeepingTheSelection)
{
    recipe(QStringLiteral("Pie"), library);
    RecipeMO* soup = recipe(QStringLiteral("Soup"), library);
    auto controller = listing(library);
    // Selects Soup by object, so the check at the end holds even though Soup's name and row
    // change.
    controller->setSelectedObjects({ QVariant::fromValue<ManagedObject*>(soup) });
    int arrangements = 0;
    // Counts only Arrangement changes. Other kinds of change don't add to the count.
    controller->addObserver([&arrangements](ArrayController::Change change) {
        arrangements += change == ArrayController::Change::Arrangement;
    });

    // An import: one change of the store per recipe, all within one pass.
    for (const char* name : { "Bread", "Apple", "Tart", "Cake" }) {
        recipe(QString::fromLatin1(name), library);
        context->processPendingChanges();
    }
    // Renaming Soup to Broth changes a sort key. After the pass it sorts between Bread and Cake.
    soup->setValueForKey(QStringLiteral("Broth"), QStringLiteral("name"));
    context->processPendingChanges();
    EXPECT_EQ(arrangements, 0);
    EXPECT_TRUE(controller->hasPendingChanges());

    // One pass applies all five changes with a single arrangement.
    clock.advance(0);
    EXPECT_EQ(arrangements, 1);
    EXPECT_FALSE(controller->hasPendingChanges());
    EXPECT_EQ(names(*controller), (QStringList { "Apple", "Bread", "Broth", "Cake", "Pie", "Tart" }));
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { soup });
}

TEST_F(RecipeArrayControllerTest, CodeThatReadsTheListRightAfterAChangeFollowsItFirst)
{
    recipe(QStringLiteral("Pie"), library);
    auto controller = listing(library);
    int arrangements = 0;
    controller->addObserver([&arrangements](ArrayController::Change change) {
        arrangements += change == ArrayController::Change::Arrangement;
    });
    RecipeMO* apple = recipe(QStringLiteral("Apple"), library);
    context->processPendingChanges();
    // Applies the waiting change now. Apple sorts before Pie, so it is found at index 0.
    controller->followPendingChanges();
    EXPECT_EQ(controller->indexOfRecipe(apple), 0);
    EXPECT_EQ(arrangements, 1);
    // The post already made finds nothing left to do.
    clock.advance(0);
    EXPECT_EQ(arrangements, 1);

    // Choosing another collection reads it whole and drops what was waiting for the old one.
    recipe(QStringLiteral("Bread"), library);
    context->processPendingChanges();
    auto* other = static_cast<ManualCollection*>(makeCollection(KRCollectionKindManualCollection));
    // The Bread change was waiting for the library. Switching to `other` reads the new collection
    // whole and clears it.
    controller->setCollection(other);
    EXPECT_FALSE(controller->hasPendingChanges());
    clock.advance(0);
    // The new manual collection is empty, so nothing of the library stays listed after the pass.
    EXPECT_EQ(controller->count(), 0);

    // A list that ends with changes waiting leaves nothing behind to run.
    recipe(QStringLiteral("Cake"), other);
    context->processPendingChanges();
    ASSERT_TRUE(controller->hasPendingChanges());
    // The controller is destroyed with a change waiting. The next clock advance checks that no
    // deferred pass calls into the destroyed controller.
    controller.reset();
    clock.advance(0);
}

TEST_F(RecipeArrayControllerTest, AStoredLibraryIsSortedWithoutWakingItsRecipes)
{
    ManagedObject* soups = insertNamed(QStringLiteral("Category"), QStringLiteral("Soups"));
    ManagedObject* bread = insertNamed(QStringLiteral("Category"), QStringLiteral("Bread"));
    // Two categories and one missing category give the category sort a tie, a missing value and
    // case differences to order.
    for (const auto& [name, category] : { std::pair { "pea soup", soups }, { "Bagels", bread },
             { "apple pie", nullptr }, { "Borscht", soups } })
        recipe(QString::fromLatin1(name), library)
            ->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
    clock.advance(0);
    ASSERT_TRUE(save());
    openStack();
    auto* stored = static_cast<ManualCollection*>(fetchAll(QStringLiteral("ManualCollection")).value(0));
    ASSERT_TRUE(stored);

    const struct {
        SortDescriptor by;
        QStringList names;
    } rows[] = {
        { SortDescriptor(QStringLiteral("name")), { "Bagels", "Borscht", "apple pie", "pea soup" } },
        { SortDescriptor(QStringLiteral("category.name"), false),
            { "pea soup", "Borscht", "Bagels", "apple pie" } },
    };
    for (const auto& row : rows) {
        // Each row reopens the stack, so every controller starts from unloaded recipes.
        openStack();
        stored = static_cast<ManualCollection*>(fetchAll(QStringLiteral("ManualCollection")).value(0));
        std::unique_ptr<RecipeArrayController> controller = listing(stored);
        controller->setSortDescriptors({ row.by });
        for (qsizetype i = 0; i < controller->count(); ++i)
            EXPECT_TRUE(controller->recipeAt(i)->isFault()) << row.by.key().toStdString();
        EXPECT_EQ(names(*controller), row.names) << row.by.key().toStdString();
    }
}

// The store's order of a saved library is in the order sorting in memory gives: missing values and
// case included, in either direction.
TEST_F(RecipeArrayControllerTest, TheStoresOrderIsInTheOrderSortingInMemoryGives)
{
    const struct {
        const char* name;
        QVariant rating;
        int cookCount;
    } made[] = {
        { "Pie", 3, 2 },
        { "apple", QVariant(), 0 },
        { "Apple", 5, 2 },
        { "Pie", 3, 1 },
        { "Éclair", 1, 7 },
        { "", QVariant(), 0 },
    };
    for (const auto& m : made) {
        RecipeMO* r = recipe(QString::fromUtf8(m.name), library);
        r->setValueForKey(m.rating, QStringLiteral("rating"));
        r->setValueForKey(m.cookCount, QStringLiteral("cookCount"));
    }
    recipe(QStringLiteral("Unnamed"), library)->setValueForKey(QVariant(), QStringLiteral("name"));
    clock.advance(0);
    ASSERT_TRUE(save());
    const QList<QList<SortDescriptor>> orders {
        { SortDescriptor(QStringLiteral("name")) },
        { SortDescriptor(QStringLiteral("name"), false) },
        { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Selector::CaseInsensitiveCompare) },
        { SortDescriptor(QStringLiteral("rating"), false), SortDescriptor(QStringLiteral("name")) },
        { SortDescriptor(QStringLiteral("cookCount"), false) },
        { SortDescriptor(QStringLiteral("dateAdded"), false) },
        {},
    };
    for (const QList<SortDescriptor>& descriptors : orders) {
        // Labels each failure with the first key, or "none" for the empty order.
        const std::string label = descriptors.isEmpty() ? "none" : descriptors.first().key().toStdString();
        auto stored = listing(library);
        stored->setSortDescriptors(descriptors);
        // Without an order the collection's own is kept, as it always was.
        EXPECT_EQ(stored->listsStoredOrder(), !descriptors.isEmpty()) << label;
        // Each row is in order with the next as the descriptors compare them in memory; ties may
        // come in any order.
        ASSERT_EQ(stored->count(), 7) << label;
        // Checks each adjacent pair of rows. The first descriptor that doesn't tie decides the
        // pair. A result of 0 or less means a comes before b or ties with it. For example, the two
        // Pies with rating 3 tie on rating and on name, so either order passes.
        for (qsizetype i = 0; i + 1 < stored->count(); ++i) {
            const QVariant a = QVariant::fromValue(stored->recipeAt(i));
            const QVariant b = QVariant::fromValue(stored->recipeAt(i + 1));
            int result = 0;
            for (const SortDescriptor& descriptor : descriptors)
                result = result ? result : descriptor.compareObject(a, b);
            EXPECT_LE(result, 0) << label << " row " << i;
        }
    }
}

// A library listed in the store's order shows changes at once, sorted here while they are
// unsaved, keeps its selection throughout, and goes back to the store's order after the save.
TEST_F(RecipeArrayControllerTest, AStoredListFollowsChangesAndGoesBackToTheStoreAfterASave)
{
    defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
    // After the save, the name sort lists these four from the store.
    for (const char* name : { "Bread", "Pie", "Soup", "Tart" })
        recipe(QString::fromLatin1(name), library);
    clock.advance(0);
    ASSERT_TRUE(save());
    auto controller = listing(library);
    ASSERT_TRUE(controller->listsStoredOrder());
    // Row 1 is Pie in the stored name order.
    ManagedObject* pie = controller->recipeAt(1);
    controller->setSelectedObjects({ QVariant::fromValue(pie) });

    // Row 3, Tart, is renamed to Apple tart. That unsaved sort-key change moves the list off the
    // store's order.
    controller->recipeAt(3)->setValueForKey(QStringLiteral("Apple tart"), QStringLiteral("name"));
    recipe(QStringLiteral("Cake"), library);
    context->processPendingChanges();
    // Row 2 is Soup. Confirmation is off, so it is removed without an alert.
    controller->removeObject(QVariant::fromValue(controller->recipeAt(2))); // Soup
    controller->followPendingChanges();
    EXPECT_FALSE(controller->listsStoredOrder());
    EXPECT_EQ(names(*controller), (QStringList { "Apple tart", "Bread", "Cake", "Pie" }));
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { pie });

    // After the save and one pass, the list is read from the store again. The order and the
    // selection are the same as the in-memory sort gave.
    ASSERT_TRUE(save());
    clock.advance(0);
    EXPECT_TRUE(controller->listsStoredOrder());
    EXPECT_EQ(names(*controller), (QStringList { "Apple tart", "Bread", "Cake", "Pie" }));
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { pie });
    EXPECT_EQ(controller->itemCountString(), QStringLiteral("4 Recipes"));

    // Removing from the stored order takes the row out at once.
    controller->removeObject(QVariant::fromValue(controller->recipeAt(0)));
    EXPECT_EQ(controller->count(), 3);
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { pie });
}

// A listed recipe changed in what its row shows but not in what the list sorts by (the recipe page
// fills in a shown recipe's empty note and picture) keeps its place: its row is shown anew without
// reading and sorting the library again. A change of a sort key, or of anything while a filter is
// set, arranges the list again.
TEST_F(RecipeArrayControllerTest, AChangeThatLeavesTheSortKeysAsSavedShowsWithoutSortingAgain)
{
    const struct {
        const char* name;
        double rating;
    } made[] = { { "Bread", 3 }, { "Pie", 5 }, { "Soup", 3 }, { "Tart", 1 } };
    for (const auto& m : made)
        recipe(QString::fromLatin1(m.name), library)->setValueForKey(m.rating, QStringLiteral("rating"));
    clock.advance(0);
    ASSERT_TRUE(save());

    const QList<SortDescriptor> byName { SortDescriptor(QStringLiteral("name")) };
    const QList<SortDescriptor> byRating { SortDescriptor(QStringLiteral("rating"), false),
        SortDescriptor(QStringLiteral("name")) };
    // Each case changes Soup.
    const struct {
        const char* label;
        QList<SortDescriptor> order;
        const char* filter;
        const char* key;
        QVariant value;
        bool arranged;
        QStringList names;
    } cases[] = {
        { "a note", byName, nullptr, "notes", {}, false, { "Bread", "Pie", "Soup", "Tart" } },
        { "the rating, by name", byName, nullptr, "rating", 5.0, false, { "Bread", "Pie", "Soup", "Tart" } },
        { "the name, by name", byName, nullptr, "name", QStringLiteral("Apple soup"), true,
            { "Apple soup", "Bread", "Pie", "Tart" } },
        { "the rating, by rating", byRating, nullptr, "rating", 4.0, true,
            { "Pie", "Soup", "Bread", "Tart" } },
        { "the rating, filtered", byName, "rating >= 3", "rating", 2.0, true, { "Bread", "Pie" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The rollback discards the previous case's unsaved change to Soup, so each case starts
        // from the saved values.
        context->rollback();
        auto controller = listing(library);
        controller->setSortDescriptors(c.order);
        if (c.filter)
            controller->setFilterPredicate(Predicate::predicateWithFormat(QString::fromLatin1(c.filter)));
        // Whether the list came from the store before the change. A repaint-only change has to
        // leave this as it was.
        const bool stored = controller->listsStoredOrder();
        const auto listed = [&controller](const char* name) -> ManagedObject* {
            for (qsizetype i = 0; i < controller->count(); ++i) {
                if (controller->recipeAt(i)->valueForKey(QStringLiteral("name")).toString()
                    == QLatin1String(name))
                    return controller->recipeAt(i);
            }
            return nullptr;
        };
        ManagedObject* pie = listed("Pie");
        ManagedObject* soup = listed("Soup");
        ASSERT_TRUE(pie && soup);
        controller->setSelectedObjects({ QVariant::fromValue(pie) });
        // The model's dataChanged signal stands for a row shown anew without arranging the list.
        RecipeListModel model(*controller);
        int arrangements = 0;
        int repaints = 0;
        controller->addObserver([&arrangements](ArrayController::Change change) {
            arrangements += change == ArrayController::Change::Arrangement;
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&repaints] { ++repaints; });

        // The notes case adds a Note object to Soup's notes relationship instead of setting a
        // value.
        if (QLatin1String(c.key) == QLatin1String("notes"))
            soup->mutableSetValueForKey(QStringLiteral("notes")).addObject(insert(QStringLiteral("Note")));
        else
            soup->setValueForKey(c.value, QString::fromLatin1(c.key));
        context->processPendingChanges();
        clock.advance(0);

        EXPECT_FALSE(controller->hasPendingChanges());
        EXPECT_EQ(arrangements, c.arranged ? 1 : 0);
        // Exactly one of the two happens. With no filter, a rating change under the name sort only
        // repaints. Under the rating sort the same key is a sort key, so the list is arranged
        // again.
        EXPECT_EQ(repaints, c.arranged ? 0 : 1);
        if (!c.arranged) {
            EXPECT_EQ(controller->listsStoredOrder(), stored) << "the store's order stays";
        }
        // In the filtered case Soup's rating 2 fails rating >= 3, so only Bread (3) and Pie (5)
        // remain in name order.
        EXPECT_EQ(names(*controller), c.names);
        EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { pie });
    }
}
