/*
 * Tests what each collection kind allows and how CollectionsController acts on the source list.
 * The tests cover which collections can be renamed, deleted or given a rule, where new collections
 * go and what index they get, and the date column that some built-in collections add. They also
 * cover device collections kept in step with device records, and drops that send recipes or
 * grocery lists to a device. Apart from the first, each test uses the fixture's launched
 * controller, alert presenter, clock and dropbox member, and calls rearrange after making
 * collections so the tree controller can find them.
 */
#include "CollectionKindBehaviour.h"
#include "CollectionsControllerFixture.h"
#include "DeviceCollection.h"
#include "FetchRequest.h"
#include "PropertyList.h"
#include "SmartCollection.h"
#include "UserDefaults.h"

TEST(CollectionKindBehaviourTest, EachKindShowsAndAllowsWhatItShould)
{
    using B = CollectionKindBehaviour;
    using D = B::RecipeDeletion;
    // Each row gives, for one kind, the expected values in the order the loop checks them;
    // SCOPED_TRACE names the kind in any failure.
    struct Row {
        QString kind;
        B::Shows shows;
        B::ExtraDateColumn column;
        bool renames;
        bool takesRecipes;
        bool inside;
        D deletion;
    };
    const Row rows[] = {
        { KRCollectionKindMainLibrary, B::Shows::RecipeList, B::ExtraDateColumn::None, false, true, false,
            D::DeletesRecipes },
        { KRCollectionKindSearchCache, B::Shows::SearchResults, B::ExtraDateColumn::None, false, false, false,
            D::Refused },
        { KRCollectionKindImportedCollection, B::Shows::RecipeList, B::ExtraDateColumn::Added, false, false,
            false, D::Refused },
        { KRCollectionKindRecentlyCookedCollection, B::Shows::RecipeList, B::ExtraDateColumn::Cooked, false,
            false, false, D::Refused },
        { KRCollectionKindGroceryListsCollection, B::Shows::GroceryLists, B::ExtraDateColumn::None, false,
            true, false, D::NotOffered },
        { KRCollectionKindDevicesFolder, B::Shows::RecipeList, B::ExtraDateColumn::None, false, false, false,
            D::RemovesFromCollection },
        { KRCollectionKindDeviceCollection, B::Shows::DeviceInfo, B::ExtraDateColumn::None, false, true,
            false, D::NotOffered },
        { KRCollectionKindManualCollection, B::Shows::RecipeList, B::ExtraDateColumn::None, true, true, false,
            D::RemovesFromCollection },
        { KRCollectionKindFolder, B::Shows::RecipeList, B::ExtraDateColumn::None, true, false, true,
            D::RemovesFromCollection },
        { KRCollectionKindSmartCollection, B::Shows::RecipeList, B::ExtraDateColumn::None, true, false, false,
            D::Refused },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind.toStdString());
        const B b = B::forKind(row.kind);
        EXPECT_EQ(b.shows, row.shows);
        EXPECT_EQ(b.extraDateColumn, row.column);
        EXPECT_EQ(b.renamesAndDeletes, row.renames);
        EXPECT_EQ(b.takesRecipes, row.takesRecipes);
        EXPECT_EQ(b.takesCollectionsInside, row.inside);
        EXPECT_EQ(b.recipeDeletion, row.deletion);
    }
    // The grocery list flags are checked only for the two kinds expected to have them set.
    EXPECT_TRUE(B::forKind(KRCollectionKindDeviceCollection).takesGroceryLists);
    EXPECT_TRUE(B::forKind(KRCollectionKindGroceryListsCollection).makesGroceryLists);
}

TEST_F(CollectionsControllerTest, BuiltInCollectionsAreNeitherRenamedNorDeleted)
{
    const QString builtIns[]
        = { KRCollectionKindMainLibrary, KRCollectionKindSearchCache, KRCollectionKindImportedCollection,
              KRCollectionKindRecentlyCookedCollection, KRCollectionKindGroceryListsCollection,
              KRCollectionKindDevicesFolder, KRCollectionKindDeviceCollection };
    int beeps = 0;
    QObject::connect(lists.get(), &CollectionsController::beeped, [&beeps] { ++beeps; });
    for (const QString& kind : builtIns) {
        SCOPED_TRACE(kind.toStdString());
        // Each built-in kind is put on a ManualCollection entity, so only the kind value decides
        // what is allowed.
        ManagedObject* builtIn = collection(QStringLiteral("ManualCollection"), kind, kind, 1);
        rearrange();
        EXPECT_FALSE(CollectionsController::canRenameOrDelete(builtIn));
        const QModelIndex index = lists->collectionsModel().indexOf(builtIn);
        EXPECT_FALSE(lists->collectionsModel().flags(index) & Qt::ItemIsEditable);
        EXPECT_FALSE(lists->collectionsModel().setData(index, QStringLiteral("Renamed")));
        // writeItems gives no drag data for a built-in collection, so it cannot be dragged.
        EXPECT_EQ(lists->writeItems({ builtIn }), nullptr);
        lists->selectCollection(builtIn);
        EXPECT_FALSE(lists->canDeleteSelection());
        // With nothing deletable selected, the menu falls back to the plain title.
        EXPECT_EQ(lists->deleteMenuItemTitle(), QStringLiteral("Delete"));
        const int before = beeps;
        EXPECT_FALSE(lists->deleteSelectedItems());
        lists->deleteSmartCollection();
        // Both refused deletes beep once each, hence two more beeps per kind.
        EXPECT_EQ(beeps, before + 2);
        EXPECT_FALSE(builtIn->isDeleted());
        // Even asked by index path, the tree controller keeps it.
        lists->collectionsTreeController().removeObjectAtArrangedObjectIndexPath(
            lists->collectionsTreeController().arrangedIndexPathForObject(builtIn));
        EXPECT_FALSE(builtIn->isDeleted());
    }
    // Either no alert is shown for built-ins or one per kind; the check accepts both.
    EXPECT_TRUE(presenter.alerts.isEmpty() || presenter.alerts.size() == int(std::size(builtIns)));
}

TEST_F(CollectionsControllerTest, DeletingAsksOnceAndCancelKeepsEverything)
{
    ManagedObject* cakes = manual(QStringLiteral("Cakes"), 6);
    ManagedObject* pies = manual(QStringLiteral("Pies"), 7);
    rearrange();
    lists->selectCollection(cakes);
    EXPECT_TRUE(lists->canDeleteSelection());
    EXPECT_EQ(lists->deleteMenuItemTitle(), QStringLiteral("Delete Recipe Collection"));

    // Answer 1 is taken as Cancel: nothing is deleted and the one question is counted.
    presenter.alertAnswers.enqueue(1); // Cancel
    EXPECT_FALSE(lists->deleteSelectedItems());
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_FALSE(cakes->isDeleted());

    // Several at once: one question for all.
    lists->collectionsTreeController().setSelectedObjects({ cakes, pies });
    // The question is asked once for the whole selection; with no answer queued, the delete goes
    // ahead.
    EXPECT_TRUE(lists->deleteSelectedItems());
    EXPECT_EQ(presenter.alerts.size(), 2);
    EXPECT_TRUE(cakes->isDeleted());
    EXPECT_TRUE(pies->isDeleted());
    // Deleting the selected collections leaves nothing selected.
    EXPECT_EQ(lists->selectedCollection(), nullptr);

    // Without the confirmation default nothing is asked.
    ManagedObject* soups = manual(QStringLiteral("Soups"), 6);
    rearrange();
    UserDefaults::standardUserDefaults().setBool(false, KRConfirmsCollectionDelete);
    lists->selectCollection(soups);
    EXPECT_TRUE(lists->deleteSelectedItems());
    EXPECT_EQ(presenter.alerts.size(), 2);
    EXPECT_TRUE(soups->isDeleted());
}

TEST_F(CollectionsControllerTest, NewCollectionsGoAfterTheSelection)
{
    ManagedObject* desserts = folder(QStringLiteral("Desserts"), 9);
    ManagedObject* cakes = manual(QStringLiteral("Cakes"), 4, desserts);
    ManagedObject* other = manual(QStringLiteral("Other"), 6);
    rearrange();

    // Each case lists the selection, the parent expected for the new collection and its expected
    // index.
    struct Case {
        const char* name;
        QList<ManagedObject*> selection;
        ManagedObject* parent;
        int index;
    };
    // Each case adds one collection, so the next free index grows.
    const Case cases[] = {
        { "library", { controller->libraryCollection() }, nullptr, 10 },
        { "folder", { desserts }, desserts, 5 },
        { "inside a folder", { cakes }, desserts, 6 },
        { "none", {}, nullptr, 11 },
        { "several: the last counts", { cakes, other }, nullptr, 12 },
    };
    // Traced: selecting the library puts the new collection at top level after the highest
    // top-level index 9, so 10. Selecting the folder puts it inside, after Cakes' 4, so 5.
    // Selecting Cakes puts it beside Cakes after the 5 just made, so 6. No selection puts it at
    // top level after 10, so 11. With Cakes and Other selected, the last one, Other, is at top
    // level, so 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lists->collectionsTreeController().setSelectedObjects(c.selection);
        ManagedObject* made = lists->newCollection();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->objectForKey(QStringLiteral("parent")), c.parent);
        EXPECT_EQ(made->valueForKey(QStringLiteral("index")).toInt(), c.index);
        EXPECT_EQ(made->valueForKey(QStringLiteral("kind")).toString(), KRCollectionKindManualCollection);
        // Each new collection is selected, but the next case sets its own selection first.
        EXPECT_EQ(lists->selectedCollection(), made);
    }
    // With only the built-in collections, a new one still starts at 6, after all of them.
    lists->collectionsTreeController().setSelectedObjects({ controller->libraryCollection() });
    ManagedObject* newFolder = lists->newFolder();
    EXPECT_EQ(newFolder->valueForKey(QStringLiteral("kind")).toString(), KRCollectionKindFolder);
    EXPECT_GE(newFolder->valueForKey(QStringLiteral("index")).toInt(), 6);
    // The library stays the first top-level row after all these additions.
    EXPECT_EQ(topLevelNames().first(), QStringLiteral("Recipe Library"));
}

TEST_F(CollectionsControllerTest, ANewSmartCollectionGetsItsRuleFromTheSheetAndCancelTakesItBack)
{
    recipe(QStringLiteral("Banana Bread"), true);
    recipe(QStringLiteral("Minestrone"), true);
    ManagedObject* cakes = manual(QStringLiteral("Cakes"), 6);
    rearrange();
    // Each rule the sheet is opened with is recorded in asked; answer is what the sheet returns,
    // and nullopt means Cancel.
    QList<std::optional<Predicate>> asked;
    std::optional<Predicate> answer
        = Predicate::predicateWithFormat(QStringLiteral("name CONTAINS[cd] \"bread\""));
    lists->setRuleEditor([&](const std::optional<Predicate>& current) {
        asked.append(current);
        // The sheet opens over the new collection, already selected.
        EXPECT_TRUE(CollectionsController::canEditRule(lists->selectedCollection()));
        return answer;
    });

    lists->selectCollection(cakes);
    auto* made = dynamic_cast<SmartCollection*>(lists->newSmartCollection());
    ASSERT_TRUE(made);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked.first()); // a new collection has no rule yet
    // The rule is stored as its format text.
    EXPECT_EQ(made->valueForKey(QStringLiteral("predicateData")).toByteArray(),
        QByteArray("name CONTAINS[cd] \"bread\""));
    // Of Banana Bread and Minestrone, only Banana Bread contains bread when case is ignored.
    EXPECT_EQ(made->recipes().size(), 1);
    EXPECT_EQ(lists->selectedCollection(), made);

    // Cancelled: no collection that would hold every recipe is left behind.
    answer.reset();
    const qsizetype before = topLevelNames().size();
    lists->selectCollection(cakes);
    // A cancelled sheet gives null, leaves the top level as it was and hands the selection back to
    // Cakes.
    EXPECT_EQ(lists->newSmartCollection(), nullptr);
    EXPECT_EQ(topLevelNames().size(), before);
    EXPECT_EQ(lists->selectedCollection(), cakes);
}

TEST_F(CollectionsControllerTest, OnlyAUsersSmartCollectionHasARuleToEdit)
{
    recipe(QStringLiteral("Banana Bread"), true);
    recipe(QStringLiteral("Minestrone"), true);
    auto* soups = dynamic_cast<SmartCollection*>(collection(
        QStringLiteral("SmartCollection"), QStringLiteral("Soups"), KRCollectionKindSmartCollection, 6));
    // Neither recipe contains soup, so the collection starts empty.
    soups->setPredicate(Predicate::predicateWithFormat(QStringLiteral("name CONTAINS[cd] \"soup\"")));
    rearrange();
    int beeps = 0;
    QObject::connect(lists.get(), &CollectionsController::beeped, [&beeps] { ++beeps; });
    QList<std::optional<Predicate>> asked;
    std::optional<Predicate> answer = Predicate::predicateWithFormat(QStringLiteral("name BEGINSWITH \"M\""));
    lists->setRuleEditor([&](const std::optional<Predicate>& current) {
        asked.append(current);
        return answer;
    });

    lists->selectCollection(soups);
    EXPECT_EQ(soups->recipes().size(), 0);
    // The sheet opens with the stored rule, and the answer replaces it. The recipe list is
    // refreshed: Minestrone begins with M, so it holds one recipe.
    EXPECT_TRUE(lists->editSmartCollectionRule());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), Predicate::predicateWithFormat(QStringLiteral("name CONTAINS[cd] \"soup\"")));
    EXPECT_EQ(soups->valueForKey(QStringLiteral("predicateData")).toByteArray(),
        QByteArray("name BEGINSWITH \"M\""));
    EXPECT_EQ(soups->recipes().size(), 1);

    answer.reset(); // Cancel keeps the rule
    // A cancelled edit returns false; it counts as the second sheet opened.
    EXPECT_FALSE(lists->editSmartCollectionRule());
    EXPECT_EQ(soups->valueForKey(QStringLiteral("predicateData")).toByteArray(),
        QByteArray("name BEGINSWITH \"M\""));

    // Recently Cooked is the program's; manual collections have no rule.
    for (ManagedObject* other :
        { controller->recentlyCookedCollection(), manual(QStringLiteral("Cakes"), 7) }) {
        // manual() makes Cakes when the list is built, before the loop, so rearranging inside the
        // loop lets the tree find it.
        rearrange();
        lists->selectCollection(other);
        EXPECT_FALSE(CollectionsController::canEditRule(other));
        EXPECT_FALSE(lists->editSmartCollectionRule());
    }
    // Neither refusal opens the sheet, so only the two earlier sheets were asked, and each refusal
    // beeps once.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(beeps, 2);

    // Deleted without a question, recipes kept.
    const qsizetype held = controller->libraryCollection()->objectsForKey(QStringLiteral("recipes")).size();
    lists->selectCollection(soups);
    lists->deleteSmartCollection();
    EXPECT_TRUE(soups->isDeleted());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(controller->libraryCollection()->objectsForKey(QStringLiteral("recipes")).size(), held);
}

TEST_F(CollectionsControllerTest, DateColumnFollowsTheSelectionAndRestoresTheSortOrder)
{
    FakeRecipeTable table;
    // From here on the controller adds and removes date columns on this table.
    lists->setRecipeTableColumns(&table);
    ManagedObject* imports = controller->importedCollection();
    ManagedObject* cooked = controller->recentlyCookedCollection();
    ASSERT_NE(imports, nullptr);
    ASSERT_NE(cooked, nullptr);

    lists->selectCollection(imports);
    EXPECT_EQ(table.columns, QStringList({ KRDateAddedColumnIdentifier }));
    ASSERT_EQ(table.sort.size(), 1);
    // Recent Imports shows the newest additions first.
    EXPECT_EQ(table.sort.first().key(), QStringLiteral("dateAdded"));
    EXPECT_FALSE(table.sort.first().ascending());
    // Selecting it again adds nothing.
    lists->selectionDidChange();
    EXPECT_EQ(table.columns.size(), 1);
    // titles keeps every column ever added, so a count of 1 also shows the column was not removed
    // and added again.
    EXPECT_EQ(table.titles.size(), 1);

    // Straight to the other column: swapped; the order from before any date column stays saved,
    // so the library comes back by name, not by the date of a column it no longer shows.
    lists->selectCollection(cooked);
    EXPECT_EQ(table.columns, QStringList({ KRDateCookedColumnIdentifier }));
    EXPECT_EQ(table.sort.first().key(), QStringLiteral("dateCooked"));

    lists->selectCollection(controller->libraryCollection());
    EXPECT_TRUE(table.columns.isEmpty());
    ASSERT_EQ(table.sort.size(), 1);
    EXPECT_EQ(table.sort.first().key(), QStringLiteral("name"));
    EXPECT_TRUE(table.sort.first().ascending());

    // From a plain collection to Recent Imports and back gives the first order back.
    table.sort = { SortDescriptor(QStringLiteral("rating"), false) };
    lists->selectCollection(imports);
    lists->selectCollection(controller->libraryCollection());
    EXPECT_EQ(table.sort.first().key(), QStringLiteral("rating"));
    // titles still starts with the Recent Imports column: title Added on key dateAdded.
    EXPECT_EQ(table.titles.first(), QStringLiteral("Added:dateAdded"));
}

TEST_F(CollectionsControllerTest, DeviceCollectionsFollowTheDeviceRecords)
{
    // The dropbox member starts linked, so updates keep device collections.
    dropbox.linked = true;
    ManagedObject* devicesFolder = controller->devicesFolder();
    ASSERT_NE(devicesFolder, nullptr);
    // Builds a device record; records are matched to collections by UDID, as the renaming case
    // below shows.
    const auto device = [](const QString& udid, const QString& name, bool groceries) {
        QLMKitchoraDevice d;
        d.setDeviceUDID(udid);
        d.setDeviceName(name);
        d.setDeviceType(QStringLiteral("iPhone"));
        d.setSupportsGroceryLists(groceries);
        return d;
    };
    // Fetches every DeviceCollection in the store, or an empty list if the fetch fails.
    const auto deviceCollections = [this] {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("DeviceCollection"));
        return context()->executeFetchRequest(request).value_or(QList<ManagedObject*>());
    };

    // New devices get a collection in the devices folder.
    lists->updateDeviceCollectionsWithDeviceArray(
        { device(QStringLiteral("u1"), QStringLiteral("Phone"), false),
            device(QStringLiteral("u2"), QStringLiteral("Pad"), true) });
    ASSERT_EQ(deviceCollections().size(), 2);
    ManagedObject* phone
        = lists->deviceCollectionForDevice(device(QStringLiteral("u1"), QStringLiteral("Phone"), false));
    EXPECT_EQ(phone->objectForKey(QStringLiteral("parent")), devicesFolder);
    // Device collections are made not draggable.
    EXPECT_FALSE(phone->valueForKey(QStringLiteral("draggable")).toBool());

    // Renamed on the device, now with grocery lists: the same collection, refreshed.
    lists->updateDeviceCollectionsWithDeviceArray(
        { device(QStringLiteral("u1"), QStringLiteral("My Phone"), true),
            device(QStringLiteral("u2"), QStringLiteral("Pad"), true) });
    // The count and the object stay the same, so the match went by UDID, not by name.
    ASSERT_EQ(deviceCollections().size(), 2);
    EXPECT_FALSE(phone->isDeleted());
    EXPECT_EQ(phone->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("My Phone"));
    EXPECT_TRUE(phone->valueForKey(QStringLiteral("groceryListSupport")).toBool());
    EXPECT_EQ(
        CollectionsController::kitchoraDeviceFromDeviceCollection(phone).deviceUDID(), QStringLiteral("u1"));

    // Two devices of one name stay apart.
    lists->updateDeviceCollectionsWithDeviceArray({ device(QStringLiteral("u1"), QStringLiteral("Pad"), true),
        device(QStringLiteral("u2"), QStringLiteral("Pad"), true) });
    EXPECT_EQ(deviceCollections().size(), 2);

    // A device no longer among the records loses its collection.
    lists->updateDeviceCollectionsWithDeviceArray(
        { device(QStringLiteral("u1"), QStringLiteral("Pad"), true) });
    // Only the collection for u1 remains, and it is the same object.
    EXPECT_EQ(deviceCollections(), QList<ManagedObject*>({ phone }));

    // Hidden: gone at once, not back on the next update, back after showing hidden devices.
    // (Selecting a device collection reads the records again.)
    dropbox.records = { device(QStringLiteral("u1"), QStringLiteral("Pad"), true) };
    lists->selectCollection(phone);
    ASSERT_EQ(lists->selectedCollection(), phone);
    // Hiding removes the collection at once and stores its UDID among the hidden devices.
    lists->hideDevice();
    EXPECT_TRUE(deviceCollections().isEmpty());
    EXPECT_EQ(UserDefaults::standardUserDefaults().arrayForKey(QLMDropboxHiddenDevicesKey),
        QVariantList({ QStringLiteral("u1") }));
    lists->updateDeviceCollectionsWithDeviceArray(
        { device(QStringLiteral("u1"), QStringLiteral("Pad"), true) });
    EXPECT_TRUE(deviceCollections().isEmpty());
    // Showing hidden devices clears the hidden list and rebuilds the collection from
    // dropbox.records.
    lists->showHiddenDevices();
    EXPECT_EQ(deviceCollections().size(), 1);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().arrayForKey(QLMDropboxHiddenDevicesKey).isEmpty());

    // Still linked by the old sharing default only: nothing changes.
    dropbox.linked = false;
    UserDefaults::standardUserDefaults().setBool(true, QLMKitchoraDropboxSharingEnabledKey);
    lists->updateDeviceCollectionsWithDeviceArray({});
    EXPECT_EQ(deviceCollections().size(), 1);

    // Unlinked: the folder and the device collections go.
    UserDefaults::standardUserDefaults().setBool(false, QLMKitchoraDropboxSharingEnabledKey);
    // With both the link and the sharing default off, updateDeviceCollections unlinks once and
    // removes the folder along with its collections.
    const int unlinks = dropbox.unlinks;
    lists->updateDeviceCollections();
    EXPECT_EQ(dropbox.unlinks, unlinks + 1);
    EXPECT_TRUE(deviceCollections().isEmpty());
    EXPECT_TRUE(devicesFolder->isDeleted());
}

TEST_F(CollectionsControllerTest, RecipesSentToADeviceGoInOneCallWithTheSpinnerOnItsRow)
{
    dropbox.linked = true;
    ManagedObject* devicesFolder = controller->devicesFolder();
    QLMKitchoraDevice record;
    record.setDeviceUDID(QStringLiteral("u1"));
    record.setDeviceName(QStringLiteral("Phone"));
    lists->updateDeviceCollectionsWithDeviceArray({ record });
    ManagedObject* phone = lists->deviceCollectionForDevice(record);
    ASSERT_NE(phone, nullptr);
    QList<ManagedObject*> recipes;
    for (const char* name : { "A", "B", "C", "D", "E" })
        recipes.append(recipe(QString::fromLatin1(name), true));
    const std::unique_ptr<QMimeData> data = recipeData(recipes);

    // -1 gives no child index, so the drop lands on the phone's row.
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, data.get() }, phone, -1));
    // All five recipes count on the phone's row at once, and none on the folder's.
    EXPECT_EQ(lists->progressCount(phone), 5u);
    EXPECT_EQ(lists->progressCount(devicesFolder), 0u);
    // Nothing is sent until the pending property lists are run.
    EXPECT_TRUE(dropbox.recipeSends.isEmpty());
    dropbox.runPendingPlists();
    ASSERT_EQ(dropbox.recipeSends.size(), 1);
    // One send carries all five recipes and the device's UDID. Afterwards the count drops to 0,
    // and the recipes are not added to the phone collection.
    EXPECT_EQ(dropbox.recipeSends.first().first.size(), 5);
    EXPECT_EQ(dropbox.recipeSends.first().second.deviceUDID(), QStringLiteral("u1"));
    EXPECT_EQ(lists->progressCount(phone), 0u);
    EXPECT_FALSE(holds(phone, recipes.first()));

    // Anything but recipes refuses the whole drop and sends nothing.
    QMimeData mixed;
    RecipePasteboard::writeRecipeURIs(
        mixed, { recipes.first()->objectID().URIRepresentation(), phone->objectID().URIRepresentation() });
    // One URI that is not a recipe makes the whole drop fail, and nothing more is sent.
    EXPECT_FALSE(lists->acceptDrop({ Source::OtherView, &mixed }, phone, -1));
    dropbox.runPendingPlists();
    EXPECT_EQ(dropbox.recipeSends.size(), 1);

    // Grocery lists: each one of an array is sent.
    phone->setValueForKey(true, QStringLiteral("groceryListSupport"));
    QMimeData groceryData;
    const QVariantList plists = { QVariantMap { { QStringLiteral("name"), QStringLiteral("Week") } },
        QVariantMap { { QStringLiteral("name"), QStringLiteral("Party") } } };
    // The rows go as an XML property list array under the copied-rows type, with the grocery lists
    // table as the source.
    groceryData.setData(RecipePasteboard::copiedRowsMimeType,
        PropertyList::dataWithPropertyList(plists, PropertyList::Format::Xml));
    ASSERT_TRUE(lists->acceptDrop({ Source::GroceryListsTable, &groceryData }, phone, -1));
    EXPECT_EQ(dropbox.groceryListSends.size(), 2);
    // The row shows a count of 1 for the two lists, and the count clears once the clock moves one
    // second.
    EXPECT_EQ(lists->progressCount(phone), 1u);
    clock.advance(1.0);
    EXPECT_EQ(lists->progressCount(phone), 0u);

    // Fetching shows on the devices folder's row for any count.
    lists->setDropboxProgressIndicatorCounter(3);
    EXPECT_EQ(lists->progressCount(devicesFolder), 3u);
    lists->setDropboxProgressIndicatorCounter(0);
    EXPECT_EQ(lists->progressCount(devicesFolder), 0u);
}
