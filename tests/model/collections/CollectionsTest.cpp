/*
 * Exercises the recipe collection model classes through a fixture that inserts collections and
 * recipes into a store-backed context and records what the app services were asked to do. The
 * tests pin down the stored text of each collection kind, which kinds are built-in and accept
 * adding, and how folders differ from leaf collections. They also cover unique default names and
 * renames, the title with its icon attachment, summary strings, and both sides of folder and
 * recipe membership. The rest covers trimming the import collection by creation date, index
 * changes, adjustments made when collections are fetched, and device icons.
 */
#include "CollectionFixture.h"

namespace
{

using CollectionsTest = CollectionFixture;

// --- kinds ---

struct KindCase {
    // Each row gives the entity to insert, the kind constant, the exact text that constant must
    // equal, and the expected invincible and canAdd answers; invincible also fixes how many kind
    // tests should answer true.
    const char* entity;
    QString kind;
    const char* storedValue;
    bool invincible;
    bool canAdd;
};

TEST_F(CollectionsTest, KindsAreStoredAsWrittenAndDecideTheTestsAndAdding)
{
    // The stored texts use two prefixes, "RB" for the first seven rows and "KR" for the last
    // three, so a constant's name does not predict its text; every row checks it separately.
    const QList<KindCase> cases {
        { "ManualCollection", KRCollectionKindMainLibrary, "RBCollectionKindMainLibrary", true, true },
        { "ManualCollection", KRCollectionKindSearchCache, "RBCollectionKindSearchCache", true, false },
        { "ManualCollection", KRCollectionKindImportedCollection, "RBCollectionKindImportedCollection", true,
            false },
        { "SmartCollection", KRCollectionKindRecentlyCookedCollection,
            "RBCollectionKindRecentlyCookedCollection", true, false },
        { "ManualCollection", KRCollectionKindManualCollection, "RBCollectionKindManualCollection", false,
            true },
        { "SmartCollection", KRCollectionKindSmartCollection, "RBCollectionKindSmartCollection", false,
            true },
        { "Folder", KRCollectionKindFolder, "RBCollectionKindFolder", false, false },
        { "ManualCollection", KRCollectionKindGroceryListsCollection,
            "KRCollectionKindGroceryListsCollection", true, true },
        { "Folder", KRCollectionKindDevicesFolder, "KRCollectionKindDevicesFolder", true, false },
        { "DeviceCollection", KRCollectionKindDeviceCollection, "KRCollectionKindDeviceCollection", true,
            true },
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.storedValue);
        // Comparing the constant with its literal text catches any change to the persisted kind
        // string, which stored collections would no longer match.
        EXPECT_EQ(c.kind, QString::fromLatin1(c.storedValue));
        auto* collection = insert<RecipeCollection>(QString::fromLatin1(c.entity), c.kind);
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->isInvincible(), c.invincible);
        EXPECT_EQ(collection->canAdd(), c.canAdd);
        // canAdd read through key-value lookup must agree with the accessor.
        EXPECT_EQ(collection->valueForKey(QStringLiteral("canAdd")).toBool(), c.canAdd);
        // One predicate for each of the seven invincible kinds in the table.
        const QList<bool> tests { collection->isLibrary(), collection->isSearchCache(),
            collection->isImportCollection(), collection->isRecentlyCookedCollection(),
            collection->isGroceryListsCollection(), collection->isDevicesFolder(),
            collection->isDeviceCollection() };
        // Each built-in kind answers true to exactly one predicate, for example a search cache
        // only to isSearchCache, giving 1; plain manual, smart and folder kinds give 0.
        EXPECT_EQ(tests.count(true), c.invincible ? 1 : 0);
    }
}

TEST_F(CollectionsTest, EachClassAnswersForItsPlaceInTheSourceList)
{
    auto* folder = insert<Folder>(QStringLiteral("Folder"));
    auto* manual = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto* smart = insert<SmartCollection>(QStringLiteral("SmartCollection"));
    auto* device = insert<DeviceCollection>(QStringLiteral("DeviceCollection"));
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    manual->addRecipesObject(soup);
    // Soup goes into the manual collection and the manual collection into the folder, so each has
    // a non-empty to-many for the key checks below.
    folder->addChildrenObject(manual);

    EXPECT_FALSE(folder->valueForKey(QStringLiteral("isLeaf")).toBool());
    EXPECT_TRUE(manual->valueForKey(QStringLiteral("isLeaf")).toBool());
    EXPECT_TRUE(smart->valueForKey(QStringLiteral("isLeaf")).toBool());
    EXPECT_TRUE(device->valueForKey(QStringLiteral("isLeaf")).toBool());

    // A class without a relationship returns an invalid variant for its key, not an empty list,
    // while the relationship it does have reports its one member.
    EXPECT_FALSE(folder->valueForKey(QStringLiteral("recipes")).isValid());
    EXPECT_EQ(folder->valueForKey(QStringLiteral("children")).toList().size(), 1);
    EXPECT_FALSE(manual->valueForKey(QStringLiteral("children")).isValid());
    EXPECT_EQ(manual->valueForKey(QStringLiteral("recipes")).toList().size(), 1);
    EXPECT_FALSE(smart->valueForKey(QStringLiteral("children")).isValid());

    // Leaves ignore children given to them.
    manual->setValueForKey(
        QVariantList { QVariant::fromValue<ManagedObject*>(device) }, QStringLiteral("children"));
    // Neither side of the ignored write changes: the leaf stays childless and the device
    // collection gets no parent.
    EXPECT_TRUE(manual->objectsForKey(QStringLiteral("children")).isEmpty());
    EXPECT_EQ(device->valueForKey(QStringLiteral("parent")).value<ManagedObject*>(), nullptr);

    // Only folders refuse sub-recipes, and only smart collections allow their predicate to be
    // edited.
    EXPECT_FALSE(folder->allowsSubRecipes());
    EXPECT_TRUE(manual->allowsSubRecipes());
    EXPECT_TRUE(smart->allowsSubRecipes());
    EXPECT_FALSE(manual->canEditPredicate());
    EXPECT_TRUE(smart->canEditPredicate());
    EXPECT_FALSE(folder->isSmartCollection());
    EXPECT_TRUE(smart->isSmartCollection());

    // Each class has its own default image name; an explicit setter overrides it and the new value
    // can be read back by key.
    EXPECT_EQ(folder->collectionImageName(), QStringLiteral("image_collection_folder"));
    EXPECT_EQ(manual->collectionImageName(), QStringLiteral("image_collection_manual"));
    EXPECT_EQ(smart->collectionImageName(), QStringLiteral("image_collection_smart"));
    manual->setCollectionImageName(QStringLiteral("image_collection_library"));
    EXPECT_EQ(manual->valueForKey(QStringLiteral("collectionImageName")).toString(),
        QStringLiteral("image_collection_library"));
}

// --- names ---

TEST_F(CollectionsTest, NewCollectionsGetUniqueDefaultNames)
{
    // Manual and smart collections share one numbering for "untitled collection", so the smart one
    // in between takes suffix 1, while folders number their own "untitled folder" names
    // separately.
    auto* first = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto* second = insert<SmartCollection>(QStringLiteral("SmartCollection"));
    auto* third = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto* folder = insert<Folder>(QStringLiteral("Folder"));
    auto* otherFolder = insert<Folder>(QStringLiteral("Folder"));
    EXPECT_EQ(first->name(), QStringLiteral("untitled collection"));
    EXPECT_EQ(second->name(), QStringLiteral("untitled collection 1"));
    EXPECT_EQ(third->name(), QStringLiteral("untitled collection 2"));
    EXPECT_EQ(folder->name(), QStringLiteral("untitled folder"));
    EXPECT_EQ(otherFolder->name(), QStringLiteral("untitled folder 1"));
}

TEST_F(CollectionsTest, RenamingKeepsNamesUniqueAcrossTheStore)
{
    auto* a = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto* b = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto* c = insert<Folder>(QStringLiteral("Folder"));
    a->setName(QStringLiteral("Desserts"));
    // Saving first checks that giving an object the name it already holds is not a clash with its
    // own stored copy.
    save();
    a->setName(QStringLiteral("Desserts"));
    EXPECT_EQ(a->name(), QStringLiteral("Desserts"));
    b->setName(QStringLiteral("Desserts"));
    // A clash with another collection appends the first free number.
    EXPECT_EQ(b->name(), QStringLiteral("Desserts 1"));
    // The number goes on the name as given, not on the previous try.
    c->setValueForKey(QStringLiteral("Desserts"), QStringLiteral("name"));
    // The key-value path goes through the same uniquing, and folders and collections share one
    // namespace, so with "Desserts" and "Desserts 1" taken the folder gets "Desserts 2".
    EXPECT_EQ(c->name(), QStringLiteral("Desserts 2"));
    EXPECT_TRUE(services.presentedErrors.isEmpty());
    // Renames in the main context ask the services to rearrange the source list at least once,
    // without presenting an error.
    EXPECT_GT(services.rearrangeCollectionsCount, 0);
    a->setValueForKey(QVariant(), QStringLiteral("name"));
    b->setValueForKey(QVariant(), QStringLiteral("name"));
    // A null name is stored as null rather than being replaced by a default.
    EXPECT_FALSE(b->valueForKey(QStringLiteral("name")).isValid());

    // Another context sees what the store holds; the source list only shows the main context.
    const int rearranged = services.rearrangeCollectionsCount;
    std::unique_ptr<ManagedObjectContext> other = newContext();
    auto* elsewhere = dynamic_cast<ManualCollection*>(
        ModelStoreFixture::insert(QStringLiteral("ManualCollection"), other.get()));
    ASSERT_TRUE(elsewhere);
    elsewhere->setName(QStringLiteral("Desserts"));
    // a and b were cleared only in memory, but the store still holds a's saved "Desserts", so the
    // other context still finds a clash and adds suffix 1.
    EXPECT_EQ(elsewhere->name(), QStringLiteral("Desserts 1"));
    // Unchanged count: renaming in a context other than the main one does not rearrange the source
    // list.
    EXPECT_EQ(services.rearrangeCollectionsCount, rearranged);
}

TEST_F(CollectionsTest, ANameSearchThatCannotFetchStopsAndKeepsTheName)
{
    // A context on no store cannot run the name template.
    ManagedObjectContext loose;
    ManagedObject* object = ManagedObject::createInstance(QStringLiteral("ManualCollection"));
    loose.insertObject(object, model->entityNamed(QStringLiteral("ManualCollection")));
    auto* collection = dynamic_cast<ManualCollection*>(object);
    ASSERT_TRUE(collection);
    // The default name is still given at insert even without a store.
    EXPECT_EQ(collection->name(), QStringLiteral("untitled collection"));
    // Errors from the insert are cleared so that only the rename is counted below.
    services.presentedErrors.clear();
    collection->setName(QStringLiteral("Soups"));
    EXPECT_EQ(collection->name(), QStringLiteral("Soups"));
    // A failed uniqueness fetch keeps the requested name and presents exactly one error.
    EXPECT_EQ(services.presentedErrors.size(), 1);
}

TEST_F(CollectionsTest, EmptyTextLeavesTheNameAlone)
{
    auto* collection = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    collection->setName(QStringLiteral("Soups"));
    // A null string, an empty string and the literal text "(null)" all leave the name as it was.
    for (const QString& empty : { QString(), QStringLiteral(""), QStringLiteral("(null)") }) {
        collection->setNameWithoutImage(empty);
        EXPECT_EQ(collection->name(), QStringLiteral("Soups"));
    }
    // A non-empty attributed string set through the key sets the plain name from its text.
    collection->setValueForKey(
        QVariant::fromValue(AttributedString(QStringLiteral("Stews"))), QStringLiteral("nameWithoutImage"));
    EXPECT_EQ(collection->name(), QStringLiteral("Stews"));
    EXPECT_EQ(collection->nameWithoutImage().string(), QStringLiteral("Stews"));
}

TEST_F(CollectionsTest, TitleShowsTheIconBeforeASpaceAndTheName)
{
    auto* collection = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    collection->setName(QStringLiteral("Soups"));
    AttributedString title = collection->nameWithImage();
    // The title is one attachment character, a space, then the name.
    ASSERT_EQ(title.string(), QString(QChar(NSAttachmentCharacter)) + QStringLiteral(" Soups"));
    auto icon = title.attributeAtIndex(NSAttachmentAttributeName, 0).value<TextAttachment>();
    EXPECT_EQ(icon.cell, TextAttachment::Cell::Image);
    EXPECT_EQ(icon.title, QStringLiteral("image_collection_manual"));
    // Only the first character carries the attachment; the space after it has none.
    EXPECT_FALSE(title.attributeAtIndex(NSAttachmentAttributeName, 1).isValid());

    // A new name or icon shows at once.
    auto heard = countChanges(collection, QStringLiteral("nameWithImage"));
    collection->setNameWithImage(QStringLiteral("Stews"));
    EXPECT_EQ(collection->name(), QStringLiteral("Stews"));
    EXPECT_TRUE(collection->nameWithImage().string().endsWith(QStringLiteral(" Stews")));
    // Setting the titled name must announce a change to nameWithImage, so views showing the title
    // update.
    EXPECT_GE(*heard, 1);
    collection->setName(QStringLiteral("Broths"));
    EXPECT_TRUE(collection->nameWithImage().string().endsWith(QStringLiteral(" Broths")));
    collection->setCollectionImageName(QString(""));
    // With an empty image name the title keeps the space but has no attachment character.
    EXPECT_EQ(collection->nameWithImage().string(), QStringLiteral(" Broths"));
}

// --- summaries ---

TEST_F(CollectionsTest, SummaryCountsRecipesAndDaysInGoodEnglish)
{
    // Days are recipes divided by three, printed to two places; "day" is singular only when the
    // value reads 1.00, as for 3 recipes, while 1 recipe gives 0.33 "days". The recipe word is
    // singular only for 1.
    const QList<std::pair<int, QString>> cases {
        { 0, QStringLiteral("0 recipes, 0.00 days") },
        { 1, QStringLiteral("1 recipe, 0.33 days") },
        { 2, QStringLiteral("2 recipes, 0.67 days") },
        { 3, QStringLiteral("3 recipes, 1.00 day") },
        { 4, QStringLiteral("4 recipes, 1.33 days") },
        { 7, QStringLiteral("7 recipes, 2.33 days") },
    };
    for (const auto& [count, expected] : cases) {
        // A new collection for each case keeps counts from adding up across cases.
        auto* collection = insert<ManualCollection>(QStringLiteral("ManualCollection"));
        for (int i = 0; i < count; ++i)
            collection->addRecipesObject(recipe(QStringLiteral("r%1").arg(i)));
        EXPECT_EQ(collection->valueForKey(QStringLiteral("summaryString")).toString(), expected);
    }
}

// Folders count their child collections instead of recipes, with singular "collection" only for
// one.
TEST_F(CollectionsTest, FolderSummaryCountsItsCollections)
{
    auto* folder = insert<Folder>(QStringLiteral("Folder"));
    EXPECT_EQ(folder->summaryString(), QStringLiteral("0 collections"));
    folder->addChildrenObject(insert<ManualCollection>(QStringLiteral("ManualCollection")));
    EXPECT_EQ(folder->summaryString(), QStringLiteral("1 collection"));
    folder->addChildrenObject(insert<SmartCollection>(QStringLiteral("SmartCollection")));
    EXPECT_EQ(folder->summaryString(), QStringLiteral("2 collections"));
}

// --- membership ---

TEST_F(CollectionsTest, FolderChildrenKnowTheirParent)
{
    auto* folder = insert<Folder>(QStringLiteral("Folder"));
    auto* child = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    auto heard = countChanges(folder, QStringLiteral("children"));
    folder->addChildrenObject(child);
    // Adding a child sets its parent, the inverse side of the relationship.
    EXPECT_EQ(child->valueForKey(QStringLiteral("parent")).value<ManagedObject*>(), folder);
    EXPECT_EQ(folder->children(), QList<ManagedObject*> { child });
    EXPECT_GE(*heard, 1);
    folder->removeChildrenObject(child);
    // Removing the child clears the parent again.
    EXPECT_EQ(child->valueForKey(QStringLiteral("parent")).value<ManagedObject*>(), nullptr);
    EXPECT_TRUE(folder->children().isEmpty());
}

TEST_F(CollectionsTest, ManualMembershipKeepsBothSidesInStep)
{
    auto* collection = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    auto heard = countChanges(collection, QStringLiteral("recipes"));
    collection->addRecipesObject(soup);
    // Adding to the collection also adds the collection to the recipe's own collections.
    EXPECT_TRUE(soup->objectsForKey(QStringLiteral("collections")).contains(collection));
    collection->removeRecipesObject(soup);
    EXPECT_TRUE(soup->objectsForKey(QStringLiteral("collections")).isEmpty());
    EXPECT_TRUE(collection->recipes().isEmpty());
    // One notice for the add and one for the remove, with no repeats.
    EXPECT_EQ(*heard, 2);
}

TEST_F(CollectionsTest, TrimmingRecentImportsDropsTheOldestBeyondTheLimit)
{
    // The import limit is read from the defaults under this key.
    defaults.defaults().setInteger(30, KRSavedImportsCount);
    auto* library = insert<ManualCollection>(QStringLiteral("ManualCollection"), KRCollectionKindMainLibrary);
    auto* imports
        = insert<ManualCollection>(QStringLiteral("ManualCollection"), KRCollectionKindImportedCollection);
    const QDateTime start(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    ManagedObject* oldest = nullptr;
    // Added out of date order, so the set's order cannot decide.
    for (int i : { 5, 0, 17, 30, 2, 9, 11, 1, 3, 4, 6, 7, 8, 10, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23,
             24, 25, 26, 27, 28, 29 }) {
        // Recipe ri is created i minutes after the start, so r0 is the oldest; it also goes into
        // the library so that trimming is seen to drop only import membership.
        ManagedObject* r = recipe(QStringLiteral("r%1").arg(i), start.addSecs(i * 60));
        library->addRecipesObject(r);
        imports->addRecipesObject(r);
        if (i == 0)
            oldest = r;
    }
    // r0 through r30 give 31 recipes, one over the limit.
    ASSERT_EQ(imports->recipes().size(), 31);
    library->trimImportCollection(); // not the import collection: nothing happens
    EXPECT_EQ(library->recipes().size(), 31);
    imports->trimImportCollection();
    // One over the limit removes exactly the oldest, r0.
    EXPECT_EQ(imports->recipes().size(), 30);
    EXPECT_FALSE(imports->recipes().contains(oldest));
    EXPECT_TRUE(library->recipes().contains(oldest));
    // The trimmed recipe stays in the library and is not deleted; only its import membership ends.
    EXPECT_FALSE(oldest->isDeleted());
    imports->trimImportCollection();
    // At the limit a second trim removes nothing.
    EXPECT_EQ(imports->recipes().size(), 30);

    defaults.defaults().setInteger(28, KRSavedImportsCount);
    imports->trimImportCollection();
    const QStringList kept = names(imports->recipes());
    EXPECT_EQ(kept.size(), 28);
    // Lowering the limit to 28 drops the two oldest that remain, r1 and r2, and keeps r3.
    EXPECT_FALSE(kept.contains(QStringLiteral("r1")));
    EXPECT_FALSE(kept.contains(QStringLiteral("r2")));
    EXPECT_TRUE(kept.contains(QStringLiteral("r3")));
}

TEST_F(CollectionsTest, TrimmingWithoutASetLimitKeepsThirty)
{
    auto* imports
        = insert<ManualCollection>(QStringLiteral("ManualCollection"), KRCollectionKindImportedCollection);
    const QDateTime start(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // 32 recipes created a day apart, with no limit set in the defaults.
    for (int i = 0; i < 32; ++i)
        imports->addRecipesObject(recipe(QStringLiteral("r%1").arg(i), start.addDays(i)));
    imports->trimImportCollection();
    // Without a set limit thirty are kept, so two are dropped.
    EXPECT_EQ(imports->recipes().size(), 30);
}

// The built-in collections are placed at every launch; a place they already hold must not count
// as a change, or every launch saves and the library is listed from its objects.
TEST_F(CollectionsTest, PlacingACollectionWhereItIsChangesNothing)
{
    auto* library = insert<ManualCollection>(QStringLiteral("ManualCollection"), KRCollectionKindMainLibrary);
    library->setIndex(0);
    save();
    // Setting the index it already has after a save leaves the object unchanged.
    library->setIndex(0);
    EXPECT_FALSE(library->hasChanges());
    library->setIndex(2);
    // A different index counts as a change and is stored.
    EXPECT_TRUE(library->hasChanges());
    EXPECT_EQ(library->index().toInt(), 2);
}

// --- life cycle ---

TEST_F(CollectionsTest, FetchedCollectionsBecomeDraggableAndTheSearchCacheStaysInPlace)
{
    auto* user = insert<ManualCollection>(QStringLiteral("ManualCollection"));
    user->setName(QStringLiteral("Mine"));
    auto* cache = insert<ManualCollection>(QStringLiteral("ManualCollection"), KRCollectionKindSearchCache);
    cache->setName(QStringLiteral("Search Results"));
    // The search cache is saved as draggable at index 7 to show that fetching overrides both.
    cache->setValueForKey(true, QStringLiteral("draggable"));
    cache->setIndex(7);
    save();
    // Reopening makes the fetch below load the saved objects, so the adjustments made on fetch
    // run.
    open();
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
    auto fetched = context->executeFetchRequest(request);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 2);
    for (ManagedObject* object : *fetched) {
        auto* collection = dynamic_cast<RecipeCollection*>(object);
        ASSERT_TRUE(collection);
        if (collection->isSearchCache()) {
            EXPECT_FALSE(collection->valueForKey(QStringLiteral("draggable")).toBool());
            // On fetch the search cache is made not draggable and its index is set to 1, whatever
            // was saved.
            EXPECT_EQ(collection->index().toInt(), 1);
        } else {
            // Every other fetched collection becomes draggable even though it was never set so.
            EXPECT_TRUE(collection->valueForKey(QStringLiteral("draggable")).toBool());
        }
    }
}

// --- device collections ---

TEST_F(CollectionsTest, DeviceIconFollowsTheDeviceTypeOnly)
{
    // The icon depends only on the exact device type text: "iPod" without "touch" and a missing
    // type both fall back to the unknown icon.
    const QList<std::pair<QVariant, QString>> cases {
        { QStringLiteral("iPhone"), QStringLiteral("image_collection_device_iphone") },
        { QStringLiteral("iPod touch"), QStringLiteral("image_collection_device_ipod") },
        { QStringLiteral("iPad"), QStringLiteral("image_collection_device_ipad") },
        { QStringLiteral("Mac"), QStringLiteral("image_collection_device_mac") },
        { QStringLiteral("iPod"), QStringLiteral("image_collection_device_unknown") },
        { QVariant(), QStringLiteral("image_collection_device_unknown") },
    };
    for (const auto& [type, icon] : cases) {
        auto* device
            = insert<DeviceCollection>(QStringLiteral("DeviceCollection"), KRCollectionKindDeviceCollection);
        device->setValueForKey(type, QStringLiteral("deviceType"));
        // An explicit image name set after the type is overridden, since device collections take
        // their icon from deviceType only.
        device->setCollectionImageName(QStringLiteral("image_collection_manual"));
        EXPECT_EQ(device->collectionImageName(), icon) << type.toString().toStdString();
        // The title's attachment uses the same device icon as collectionImageName.
        EXPECT_EQ(device->nameWithImage()
                      .attributeAtIndex(NSAttachmentAttributeName, 0)
                      .value<TextAttachment>()
                      .title,
            icon);
    }
}

} // namespace
