/*
 * Tests how KitchoraController launches, using the ControllerFixture fakes for the window,
 * defaults, presenter, Dropbox, collection and grocery controllers, and clock. Each test either
 * calls launch() for a full start on the fixture's store path or makeController() to exercise one
 * method. Tests that launch twice call controller.reset() in between, so the second controller
 * reopens what the first left on disk. The fake counters belong to the fixture, so a count such as
 * window.centered adds up across launches within one test.
 */
#include "ConstantManager.h"
#include "ControllerFixture.h"
#include "EntityDescription.h"
#include "IngredientTrie.h"
#include "Log.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeCollection.h"
#include "UserDefaults.h"

#include <QFileInfo>

namespace
{

using LaunchTest = ControllerFixture;

// Fetches every object of the entity, or only those matching the predicate format when one is
// given; a failed fetch gives an empty list, so callers compare sizes instead of handling errors.
QList<ManagedObject*> fetch(
    ManagedObjectContext* context, const QString& entity, const QString& predicate = {})
{
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(entity);
    if (!predicate.isEmpty())
        request.setPredicate(*Predicate::predicateWithFormat(predicate));
    return context->executeFetchRequest(request).value_or(QList<ManagedObject*>());
}

int indexOf(ManagedObject* collection)
{
    // A null collection maps to -1, so a missing built-in collection fails the index check instead
    // of crashing the test.
    return collection ? collection->valueForKey(QStringLiteral("index")).toInt() : -1;
}

TEST_F(LaunchTest, FirstLaunchWithoutStoreSetsUpANewLibraryAndAsksOnce)
{
    // With no store yet, this launch is the first run: it creates the store file, centres the
    // window and seeds the defaults.
    KitchoraController& c = launch();

    EXPECT_TRUE(c.noRecipeDatabasePresent());
    EXPECT_TRUE(QFileInfo::exists(c.storePath()));
    EXPECT_EQ(window.centered, 1);
    EXPECT_FALSE(defaults.defaults().boolForKey(KRCompletedSetup));
    EXPECT_EQ(defaults.defaults().integerForKey(KRSavedImportsCount), 30);

    // Built-in collections, saved.
    EXPECT_EQ(indexOf(c.libraryCollection()), 0);
    EXPECT_EQ(indexOf(c.importedCollection()), 2);
    EXPECT_EQ(indexOf(c.recentlyCookedCollection()), 2);
    EXPECT_EQ(c.devicesFolder(), nullptr); // Dropbox not linked
    EXPECT_FALSE(context()->hasChanges());

    // Placeholders of the new library.
    const QMap<QString, QString> placeholders
        = ConstantManager::defaultManager().constantsByGroupWithConstantKey(RVPlaceholderConstantKey);
    // Each placeholder entity must exist exactly once under the name its constant group gives, so
    // first-run seeding can neither skip it nor duplicate it.
    for (const auto& [entity, group] : { std::pair { QStringLiteral("Kitchen"), KRKitchenConstantGroup },
             std::pair { QStringLiteral("Cuisine"), KRCuisineConstantGroup },
             std::pair { QStringLiteral("Category"), KRCategoryConstantGroup } }) {
        SCOPED_TRACE(entity.toStdString());
        ASSERT_FALSE(placeholders.value(group).isEmpty());
        EXPECT_EQ(
            fetch(context(), entity, QStringLiteral("name == \"%1\"").arg(placeholders.value(group))).size(),
            1);
    }
    EXPECT_EQ(collections.recipeFetches, 0); // a new library has nothing from Dropbox yet
    EXPECT_EQ(groceries.collectionFetches, 1);
    EXPECT_EQ(uploaderStarts, 1);

    // The setup question comes once, when the window becomes main; the empty library completes setup.
    EXPECT_TRUE(c.isSetupSheetPending());
    // Called twice on purpose: the library question must be asked only on the first call, and
    // answering it with an empty library sets KRCompletedSetup.
    c.mainWindowDidBecomeMain();
    c.mainWindowDidBecomeMain();
    EXPECT_EQ(presenter.libraryQuestions, 1);
    EXPECT_TRUE(defaults.defaults().boolForKey(KRCompletedSetup));
}

TEST_F(LaunchTest, LaunchWithAStoreRunsNoFirstRun)
{
    launch();
    // Completes setup before the controller is destroyed, so the second launch finds both the
    // store and the finished setup.
    controller->mainWindowDidBecomeMain();
    const QString storePath = controller->storePath();
    controller.reset();

    KitchoraController& c = launch();
    EXPECT_FALSE(c.noRecipeDatabasePresent());
    EXPECT_EQ(c.storePath(), storePath);
    EXPECT_FALSE(c.isSetupSheetPending());
    // Still 1 because the fixture's window counter keeps the first launch's centring; the second
    // launch adds none.
    EXPECT_EQ(window.centered, 1); // first launch only
    EXPECT_EQ(collections.recipeFetches, 1);
    // The built-ins were found, not made again.
    EXPECT_EQ(fetch(context(), QStringLiteral("RecipeCollection"),
                  QStringLiteral("kind == \"RBCollectionKindMainLibrary\""))
                  .size(),
        1);
    EXPECT_EQ(fetch(context(), QStringLiteral("RecipeCollection"),
                  QStringLiteral("kind == \"RBCollectionKindRecentlyCookedCollection\""))
                  .size(),
        1);
}

// With KRCompletedSetup already true, launch must repair the other defaults without starting a
// first run.
TEST_F(LaunchTest, DefaultsAreNormalisedAtLaunch)
{
    UserDefaults& d = defaults.defaults();
    d.setBool(true, KRCompletedSetup);
    // A saved-imports count of 0 is out of range and is reset to 30 at launch.
    d.setInteger(0, KRSavedImportsCount);
    d.setBool(false, KRConfirmsCollectionDelete);
    // An empty string is not a usable boolean, so it is replaced by the default of true.
    d.setObject(QString(), KRConfirmsGroceryListDelete);
    launch();
    EXPECT_EQ(d.integerForKey(KRSavedImportsCount), 30);
    EXPECT_TRUE(d.boolForKey(KRConfirmsRecipeDelete)); // absent
    EXPECT_FALSE(d.boolForKey(KRConfirmsCollectionDelete)); // the user's NO stays
    EXPECT_TRUE(d.boolForKey(KRConfirmsGroceryListDelete)); // empty
    EXPECT_EQ(window.centered, 0); // no first run
}

TEST_F(LaunchTest, LoadCounterAnnouncesOnlyTheOuterSteps)
{
    // makeController() builds the controller without launching, so only the loading calls below
    // change the counter.
    KitchoraController& c = makeController();
    QList<bool> announced;
    QObject::connect(
        &c, &KitchoraController::isLoadingChanged, &c, [&](bool loading) { announced.append(loading); });
    // Nested loads keep one counter: only the 0→1 and 1→0 changes emit isLoadingChanged, giving
    // exactly [true, false].
    c.startLoading();
    c.startLoading();
    EXPECT_TRUE(c.isLoading());
    c.doneLoading();
    EXPECT_TRUE(c.isLoading());
    c.doneLoading();
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(announced, QList<bool>({ true, false }));
}

TEST_F(LaunchTest, LoadCounterNeverGoesBelowZero)
{
    KitchoraController& c = makeController();
    QList<bool> announced;
    QObject::connect(
        &c, &KitchoraController::isLoadingChanged, &c, [&](bool loading) { announced.append(loading); });
    // Ends nobody started (recipes of an earlier search arriving late) are ignored...
    c.doneLoading();
    // The count is clamped at zero, so extra ends neither emit a signal nor leave a debt that the
    // next start would have to pay off.
    c.doneLoading();
    EXPECT_FALSE(c.isLoading());
    EXPECT_TRUE(announced.isEmpty());
    // ...so the next load still turns the indicator on, and its end turns it off.
    c.startLoading();
    EXPECT_TRUE(c.isLoading());
    c.doneLoading();
    // The second end finds the count already at zero and is ignored, so no second false is
    // emitted.
    c.doneLoading();
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(announced, QList<bool>({ true, false }));
}

TEST_F(LaunchTest, DropboxPollDecisions)
{
    struct Case {
        const char* name;
        bool linked;
        bool sharingKey;
        int unlinks;
        int recipeFetches;
        int groceryFetches;
    };
    // Each row gives the Dropbox link state, the deprecated sharing switch and the expected
    // unlinks and fetches from a single poll.
    const Case cases[] = {
        { "unlinked, sharing off: unlink and drop devices", false, false, 1, 0, 0 },
        { "unlinked, deprecated switch on: nothing", false, true, 0, 0, 0 },
        { "linked: fetch recipes and grocery lists", true, false, 0, 1, 1 },
        { "linked, switch on: fetch", true, true, 0, 1, 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Fresh fakes for each case keep one row's counts out of the next.
        dropbox = FakeDropbox();
        dropbox.linked = test.linked;
        collections = FakeCollectionsController();
        groceries = FakeGroceryListController();
        defaults.defaults().setBool(test.sharingKey, QLMKitchoraDropboxSharingEnabledKey);
        KitchoraController& c = makeController();
        c.fetchDropboxContents();
        EXPECT_TRUE(c.isPollingDropbox());
        EXPECT_EQ(dropbox.unlinks, test.unlinks);
        EXPECT_EQ(collections.recipeFetches, test.recipeFetches);
        EXPECT_EQ(groceries.dropboxFetches, test.groceryFetches);
        // The poll repeats every five minutes with one timer, however often it is called.
        c.fetchDropboxContents();
        clock.advance(KitchoraController::kDropboxPollInterval);
        EXPECT_EQ(dropbox.unlinks, 3 * test.unlinks);
        EXPECT_EQ(collections.recipeFetches, 3 * test.recipeFetches);
        // Destroying the controller must stop its timer, so another interval adds no fetches.
        controller.reset();
        clock.advance(KitchoraController::kDropboxPollInterval);
        EXPECT_EQ(collections.recipeFetches, 3 * test.recipeFetches);
    }
}

TEST_F(LaunchTest, UnlinkedDropboxRemovesDevicesAndLinkedKeepsThem)
{
    dropbox.linked = true;
    // Two linked devices should create the devices folder at index 5 and report a device count of
    // 2.
    dropbox.devices = 2;
    KitchoraController& c = launch();
    ASSERT_NE(c.devicesFolder(), nullptr);
    EXPECT_EQ(indexOf(c.devicesFolder()), 5);
    ASSERT_FALSE(collections.deviceUpdates.isEmpty());
    EXPECT_EQ(collections.deviceUpdates.last(), 2);
    // An extra DeviceCollection is inserted so the unlink is shown to remove every device
    // collection, not only those the launch made.
    EntityDescription::insertNewObjectForEntityForName(QStringLiteral("DeviceCollection"), context());

    dropbox.linked = false;
    // Once Dropbox reports unlinked, a single poll deletes all DeviceCollection objects and the
    // devices-folder collection.
    c.fetchDropboxContents();
    EXPECT_TRUE(fetch(context(), QStringLiteral("DeviceCollection")).isEmpty());
    EXPECT_TRUE(fetch(context(), QStringLiteral("RecipeCollection"),
        QStringLiteral("kind == \"KRCollectionKindDevicesFolder\""))
                    .isEmpty());
}

TEST_F(LaunchTest, ResigningActiveLeavesCookingModeUnlessDebugging)
{
    KitchoraController& c = makeController();
    recipe.inFullScreen = true;
    // In debug mode, resigning active leaves cooking mode in full screen.
    defaults.defaults().setBool(true, KRDebugMode);
    c.applicationWillResignActive();
    EXPECT_TRUE(recipe.inFullScreen);
    defaults.defaults().setBool(false, KRDebugMode);
    c.applicationWillResignActive();
    EXPECT_FALSE(recipe.inFullScreen);
    // Already out of full screen, so this call must not toggle again; the count stays at 1.
    c.applicationWillResignActive();
    EXPECT_EQ(recipe.toggles, 1);
}

TEST_F(LaunchTest, AStoreThatCannotBeOpenedIsReportedAndLeftAlone)
{
    // Used only to learn the store path, which the next launch will reuse.
    KitchoraController& first = makeController();
    const QString path = first.storePath();
    controller.reset();
    QDir().mkpath(QFileInfo(path).path());
    // Bytes that are not a store; the test checks they survive launch, quit and save untouched.
    const QByteArray garbage("this is no library store, but the user's file all the same");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // Setup is marked complete so launch opens the existing file instead of treating it as a first
    // run.
    defaults.defaults().setBool(true, KRCompletedSetup);
    KitchoraController& c = launch();
    ASSERT_FALSE(presenter.errors.isEmpty());
    EXPECT_TRUE(presenter.errors.first().localizedDescription.contains(QFileInfo(path).fileName()));
    EXPECT_EQ(c.currentStore(), nullptr);

    // Saving fails visibly: the quit asks the user.
    presenter.alertAnswers.enqueue(0);
    EXPECT_EQ(c.applicationShouldTerminate(), KitchoraController::TerminateReply::Cancel);
    EXPECT_EQ(presenter.alerts.size(), 1);
    Error error;
    // With no open store, saveContext must report an error instead of silently succeeding.
    c.saveContext(&error);
    EXPECT_FALSE(error.isNull());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The unreadable file must not be overwritten or replaced.
    EXPECT_EQ(file.readAll(), garbage);
}

} // namespace

TEST_F(LaunchTest, AddIngredientFieldCompletesToTheFirstNameInAnyCase)
{
    launch();
    const std::shared_ptr<IngredientTrie> trie = IngredientTrie::defaultIngredientTrie();
    ASSERT_TRUE(trie);
    // Mixed-case names sharing a prefix check that matching ignores case while the result keeps
    // the stored spelling.
    for (const char* name : { "Zzqa Beta", "zzqa alpha", "Zzqa gamma" })
        ASSERT_TRUE(trie->addIngredient(QString::fromUtf8(name)));
    // "ZZQA" matches all three. Compared without case, alpha < Beta < gamma, so the first is "zzqa
    // alpha".
    EXPECT_EQ(
        KitchoraController::completionForPartialString(QStringLiteral("ZZQA")), QStringLiteral("zzqa alpha"));
    EXPECT_EQ(KitchoraController::completionForPartialString(QStringLiteral("zzqa g")),
        QStringLiteral("Zzqa gamma"));
    // No stored name starts with "zzqx", so there is no completion.
    EXPECT_EQ(KitchoraController::completionForPartialString(QStringLiteral("zzqx")), std::nullopt);
}

TEST_F(LaunchTest, VersionAccessorsReadTheProgramsDescription)
{
    EXPECT_FALSE(KitchoraController::majorVersion().isEmpty());
    EXPECT_EQ(KitchoraController::majorVersion(),
        KitchoraController::infoValueForKey(QStringLiteral("CFBundleShortVersionString")).toString());
    EXPECT_FALSE(KitchoraController::buildVersion().isEmpty());
    EXPECT_TRUE(KitchoraController::copyrightString().contains(QStringLiteral("Kitchora")));
    // A key absent from the program's info gives an invalid QVariant, not an empty string.
    EXPECT_FALSE(KitchoraController::infoValueForKey(QStringLiteral("NoSuchKey")).isValid());
}
