/*
 * Runs the program's device sharing end to end against a scratch synced folder. Before launch that
 * folder already holds folders and records for two devices, and subclasses can add more through
 * leaveBeforeLaunch. SetUp builds the DeviceSharing service, a grocery list controller, the
 * application controller with both as neighbours, and the source list controller. It then runs the
 * launch sequence in the program's order. The tests then change the folder, advance the fake clock
 * by the poll interval and call run(), which drains both the thread pool and the posted main-loop
 * work. Then they check the source list rows, the library and the folder's contents.
 */
#include "DeviceSharing.h"

#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "ControllerFixture.h"
#include "DBSession.h"
#include "EntityDescription.h"
#include "GroceryListController.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "Log.h"
#include "MutableObjectSet.h"
#include "OutsideFile.h"
#include "PropertyList.h"
#include "QLMDropboxController.h"
#include "QLMDropboxPathConstants.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeCollection.h"
#include "RecipePasteboard.h"
#include "UIDevice.h"

#include <QDir>
#include <QMimeData>
#include <QThreadPool>

using namespace QLMDropboxPathConstants;

namespace
{

// The program's device sharing end to end: the application controller with the device sharing
// the program builds, over a scratch synced folder that two other devices already share, and the
// source list's controller as the library window makes it.
class DeviceSharingTest : public ControllerFixture
{
protected:
    // The order matters: device folders and any subclass files are written before DeviceSharing
    // and the controllers exist, so the launch reads them.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        ASSERT_TRUE(syncedDir.isValid());
        // Stored with symlinks resolved, because the tests build paths by appending the sharing
        // controller's relative paths to it.
        synced = QFileInfo(syncedDir.path()).canonicalFilePath();
        leaveDevice(QStringLiteral("Phone"), QStringLiteral("PHONE-UDID"));
        leaveDevice(QStringLiteral("Pad"), QStringLiteral("PAD-UDID"));

        // A fatal assertion inside the called function only returns from that function; this
        // wrapper makes SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(leaveBeforeLaunch());

        // The lambda captures this and reads synced at each call, so the service always sees the
        // fixture's current folder.
        sharing = std::make_unique<DeviceSharing>([this] { return synced; });
        // Signing in: the user chooses the synced folder.
        sharing->service().authenticate();
        ASSERT_TRUE(sharing->service().isLinked());
        ASSERT_TRUE(groceryFolder.isValid());
        // The grocery lists live in their own scratch folder and are linked to the same sharing
        // service.
        groceryLists = std::make_unique<GroceryListController>(presenter);
        groceryLists->setFolder(groceryFolder.path());
        groceryLists->setDropbox(&sharing->service());

        // The controller gets the fixture's recipe controller, the grocery lists and the sharing
        // service; its Environment is left default.
        KitchoraController::Neighbours neighbours;
        neighbours.recipeController = &recipe;
        neighbours.groceryListController = groceryLists.get();
        neighbours.dropbox = &sharing->service();
        controller
            = std::make_unique<KitchoraController>(presenter, neighbours, KitchoraController::Environment {});
        controller->setMainWindowAccess(&window);
        // The source list controller is built from the application controller and registered back
        // on it; showFetchesOn ties fetch progress to the source list's rows, which the Rye Bread
        // test watches.
        sourceList = std::make_unique<CollectionsController>(*controller);
        controller->setCollectionsController(sourceList.get());
        sharing->showFetchesOn(*sourceList);

        // The launch as the program runs it, up to the window becoming main.
        controller->awakeFromNib();
        groceryLists->awakeFromNib();
        controller->applicationWillFinishLaunching();
        sourceList->collectionsTreeController().rearrangeObjects();
        controller->applicationDidFinishLaunching();
        controller->fetchDropboxContents();
        // Drains whatever the first fetch started before any test body runs.
        run();
    }

    void TearDown() override
    {
        // Background file work is waited for first, so none of it touches the objects destroyed
        // below.
        QThreadPool::globalInstance()->waitForDone();
        // The controller is told to drop the source list before the source list is destroyed, and
        // the rest are destroyed in reverse order of their creation.
        controller->setCollectionsController(nullptr);
        sourceList.reset();
        controller.reset();
        groceryLists.reset();
        sharing.reset();
        ControllerFixture::TearDown();
    }

    // Lets the file work on the thread pool and the main-loop work it posts run to their end.
    void run()
    {
        // Forty rounds, each running work due at the current fake time and then waiting for the
        // pool, so a chain of posted main-loop work and pool jobs gets up to forty steps to
        // finish.
        for (int pass = 0; pass < 40; ++pass) {
            clock.advance(0);
            QThreadPool::globalInstance()->waitForDone();
        }
    }

    // What other devices left in the synced folder before the program starts.
    virtual void leaveBeforeLaunch() { }

    // This computer's folder as an earlier run claimed it.
    QString ownFolder() const
    {
        // The device's name made safe for a file name; an empty result falls back to "Computer".
        const QString name = QLMDropboxController::safeFileName(UIDevice::currentDevice().name());
        return synced + QStringLiteral("/Kitchora/Devices/")
            + (name.isEmpty() ? QStringLiteral("Computer") : name);
    }
    void claimOwnFolder()
    {
        // The record carries this computer's salted identifier, so a launch can recognise the
        // folder as its own; DeviceSharingLaunchTest checks the launch reuses it.
        const QVariantMap info { { QLMDropboxDeviceUDIDKey,
                                     UIDevice::currentDevice().saltedUniqueIdentifier() },
            { QLMDropboxDeviceTypeKey, QStringLiteral("Mac") },
            { QLMDropboxDeviceNameKey, UIDevice::currentDevice().name() } };
        ASSERT_TRUE(QDir().mkpath(ownFolder()));
        ASSERT_TRUE(PropertyList::writePropertyList(
            info, ownFolder() + u'/' + QLMDropboxDevicePlistFilename, PropertyList::Format::Binary));
    }

    // A device's folder with its record, as a device writes it.
    void leaveDevice(const QString& name, const QString& udid)
    {
        const QString folder = synced + QStringLiteral("/Kitchora/Devices/") + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        // The record written for another device, including a version and a flag saying it supports
        // grocery lists.
        const QVariantMap info { { QLMDropboxDeviceUDIDKey, udid },
            { QLMDropboxDeviceTypeKey, QStringLiteral("iPhone") }, { QLMDropboxDeviceNameKey, name },
            { QLMDropboxDeviceKitchoraVersionKey, QStringLiteral("3.0") },
            { QLMDropboxDeviceGroceryListSupportKey, true } };
        ASSERT_TRUE(PropertyList::writePropertyList(
            info, folder + u'/' + QLMDropboxDevicePlistFilename, PropertyList::Format::Binary));
    }

    // The source list's rows under the devices folder, by their shown names.
    QStringList deviceRows() const
    {
        // If the devices folder is not in the model, the index is invalid, the loop never runs and
        // the list is empty.
        const CollectionsTreeModel& model = sourceList->collectionsModel();
        const QModelIndex devices = model.indexOf(controller->devicesFolder());
        QStringList names;
        for (int row = 0; devices.isValid() && row < model.rowCount(devices); ++row)
            names.append(model.index(row, 0, devices).data(Qt::DisplayRole).toString());
        // Sorted, so comparisons do not depend on row order.
        names.sort();
        return names;
    }

    ManagedObject* newLibraryRecipe(const QString& name)
    {
        ManagedObject* made
            = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
        made->setValueForKey(name, QStringLiteral("name"));
        // The recipe is added to the library collection, so libraryNames sees it.
        made->mutableSetValueForKey(QStringLiteral("collections")).addObject(controller->libraryCollection());
        // Processes the insertion and relationship change at once instead of leaving them pending.
        context()->processPendingChanges();
        return made;
    }

    QStringList libraryNames() const
    {
        QStringList names;
        // Reads the library collection's recipes; sorted below, so callers can compare or count
        // regardless of order.
        for (ManagedObject* recipe :
            controller->libraryCollection()->objectsForKey(QStringLiteral("recipes")))
            names.append(recipe->valueForKey(QStringLiteral("name")).toString());
        names.sort();
        return names;
    }

    // syncedDir owns the scratch folder, while synced holds its resolved path used for all
    // comparisons.
    QTemporaryDir syncedDir;
    QTemporaryDir groceryFolder;
    std::unique_ptr<GroceryListController> groceryLists;
    QString synced;
    std::unique_ptr<DeviceSharing> sharing;
    std::unique_ptr<CollectionsController> sourceList;
};

TEST_F(DeviceSharingTest, TheSourceListShowsTheDevicesWhoseFoldersAreInTheSyncedFolder)
{
    EXPECT_EQ(deviceRows(), QStringList({ QStringLiteral("Pad"), QStringLiteral("Phone") }));
    // This computer claimed a folder of its own beside theirs, which is no device row.
    const QString own = sharing->controller().pathToCurrentDeviceDirectory();
    // The relative path begins with a slash, as it is appended directly to synced; for example
    // "/Kitchora/Devices/" followed by this computer's folder name.
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(synced + own + u'/' + QLMDropboxDevicePlistFilename));

    // A device whose folder goes is gone from the list at the next poll.
    ASSERT_TRUE(QDir(synced + QStringLiteral("/Kitchora/Devices/Pad")).removeRecursively());
    // Advancing by the poll interval triggers the next poll, which must notice the removed folder.
    clock.advance(KitchoraController::kDropboxPollInterval);
    run();
    EXPECT_EQ(deviceRows(), QStringList({ QStringLiteral("Phone") }));
}

TEST_F(DeviceSharingTest, ARecipeDroppedOnADeviceIsWrittenIntoItsFolder)
{
    ManagedObject* soup = newLibraryRecipe(QStringLiteral("Pumpkin Soup"));
    ASSERT_TRUE(context()->save());
    ManagedObject* phone = nullptr;
    // The Phone row's object is found among the devices folder's children by its name.
    for (ManagedObject* child : controller->devicesFolder()->objectsForKey(QStringLiteral("children"))) {
        if (child->valueForKey(QStringLiteral("name")).toString() == QStringLiteral("Phone"))
            phone = child;
    }
    ASSERT_NE(phone, nullptr);
    QMimeData data;
    // The pasteboard carries only the recipe's URI; the recipe was saved first.
    RecipePasteboard::writeRecipeURIs(data, { soup->objectID().URIRepresentation() });

    ASSERT_TRUE(sourceList->acceptDrop({ CollectionsController::DragSource::OtherView, &data }, phone, -1));
    run();

    // The recipe ends up in the Phone's Recipes folder under the recipe list file name, as a list
    // with one entry whose vrcText holds the recipe.
    const QString list
        = synced + QStringLiteral("/Kitchora/Devices/Phone/Recipes/") + QLMDropboxRecipePlistFilename;
    const QVariantList sent = PropertyList::propertyListWithContentsOfFile(list).toList();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first()
                    .toMap()
                    .value(QStringLiteral("vrcText"))
                    .toString()
                    .contains(QStringLiteral("Pumpkin Soup")));
    // Only the device dropped on receives anything; the Pad gets no Recipes folder.
    EXPECT_FALSE(QFileInfo::exists(synced + QStringLiteral("/Kitchora/Devices/Pad/Recipes")));
}

TEST_F(DeviceSharingTest, ARecipeFileLeftInThisComputersFolderArrivesInTheLibrary)
{
    // The card a device would send.
    ManagedObject* source = newLibraryRecipe(QStringLiteral("Rye Bread"));
    clock.advance(0);
    // The file is built the way a device would send it, from a real recipe, which is then deleted
    // and saved so the library no longer has it when the file arrives.
    QVariantMap plist = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(source).value();
    plist.insert(QStringLiteral("onlineID"), 4711);
    context()->deleteObject(source);
    ASSERT_TRUE(context()->save());
    ASSERT_FALSE(libraryNames().contains(QStringLiteral("Rye Bread")));

    // Written into this computer's own folder in the synced folder, where devices leave recipes
    // for it.
    const QString recipes
        = synced + sharing->controller().pathToCurrentDeviceDirectory() + u'/' + QLMDropboxRecipeDirectory;
    ASSERT_TRUE(QDir().mkpath(recipes));
    ASSERT_TRUE(PropertyList::writePropertyList(
        QVariantList { plist }, recipes + QStringLiteral("/Bread-4711.plist"), PropertyList::Format::Binary));
    bool spinnerShown = false;
    // The progress count is back to zero by the end, so this records whether the devices folder's
    // count was ever above zero while the file was fetched.
    QObject::connect(sourceList.get(), &CollectionsController::progressChanged, sourceList.get(),
        [&] { spinnerShown = spinnerShown || sourceList->progressCount(controller->devicesFolder()) > 0; });

    clock.advance(KitchoraController::kDropboxPollInterval);
    run();

    EXPECT_TRUE(libraryNames().contains(QStringLiteral("Rye Bread")));
    // The import must leave the context saved, and its file must be removed from the folder.
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(QDir(recipes).entryList(QDir::Files), QStringList());
    // The file's fetch showed on the devices folder's row, and ended.
    EXPECT_TRUE(spinnerShown);
    EXPECT_EQ(sourceList->dropboxProgressIndicatorCounter(), 0u);
}

TEST_F(DeviceSharingTest, HostileFilesInTheFolderAreLeftThereAndTheOthersStillArrive)
{
    ManagedObject* source = newLibraryRecipe(QStringLiteral("Rye Bread"));
    clock.advance(0);
    const QVariantMap plist = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(source).value();
    context()->deleteObject(source);
    ASSERT_TRUE(context()->save());

    const QString recipes
        = synced + sharing->controller().pathToCurrentDeviceDirectory() + u'/' + QLMDropboxRecipeDirectory;
    ASSERT_TRUE(QDir().mkpath(recipes));
    ASSERT_TRUE(PropertyList::writePropertyList(
        QVariantList { plist }, recipes + QStringLiteral("/Bread-1.plist"), PropertyList::Format::Binary));
    // Beside one good file, each hostile file is made as "<name>-2.plist" under the per-file
    // budget for device folder files.
    for (const HostileFile& file : hostileFiles())
        makeHostileFile(recipes, QLatin1String(file.name), QStringLiteral("%1-2.plist").arg(file.name),
            InputBudget::kDeviceFolderFile);
    // Lists system entries too, so special files such as FIFOs are counted among what must stay.
    const QStringList left = QDir(recipes).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const qint64 before = OutsideFile::bytesRead();
    Log::Capture log;

    clock.advance(KitchoraController::kDropboxPollInterval);
    run();

    EXPECT_TRUE(libraryNames().contains(QStringLiteral("Rye Bread")));
    // Reading is bounded: the hostile files together may add at most two budgets' worth plus one
    // byte each.
    EXPECT_LE(OutsideFile::bytesRead() - before, 2 * (InputBudget::kDeviceFolderFile + 1));
    // Every refused file is still there, and a fetch of one said why (a link out of the folder and
    // a folder are not fetched at all).
    QStringList stillThere = left;
    // Only the good file may go; every other entry must be listed exactly as before the poll.
    stillThere.removeAll(QStringLiteral("Bread-1.plist"));
    EXPECT_EQ(QDir(recipes).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), stillThere);
    const QString logged = log.lines().join(u'\n');
    for (const char* fetched : { "sparse", "fifo", "overBudget" })
        EXPECT_TRUE(logged.contains(QStringLiteral("could not fetch"))
            && logged.contains(QStringLiteral("%1-2.plist").arg(fetched)))
            << fetched << "\n"
            << logged.toStdString();
    EXPECT_FALSE(QFileInfo::exists(recipes + QStringLiteral("/Bread-1.plist")));

    // The next file a device leaves arrives too.
    ManagedObject* next = newLibraryRecipe(QStringLiteral("Oat Cake"));
    clock.advance(0);
    const QVariantMap cake = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(next).value();
    context()->deleteObject(next);
    ASSERT_TRUE(context()->save());
    ASSERT_TRUE(PropertyList::writePropertyList(
        QVariantList { cake }, recipes + QStringLiteral("/Cake-3.plist"), PropertyList::Format::Binary));
    clock.advance(KitchoraController::kDropboxPollInterval);
    run();
    EXPECT_TRUE(libraryNames().contains(QStringLiteral("Oat Cake")));
    EXPECT_FALSE(context()->hasChanges());
}

// A device left a grocery list and a recipe without an identifier for this computer while the
// program was not running; the launch, the window coming forward and the poll all read the folder.
class DeviceSharingLaunchTest : public DeviceSharingTest
{
protected:
    // Claims this computer's folder first, so the launch finds it already there, then leaves one
    // grocery list and one recipe list file in it.
    void leaveBeforeLaunch() override
    {
        ASSERT_NO_FATAL_FAILURE(claimOwnFolder());
        const QVariantMap list { { QStringLiteral("name"), QStringLiteral("Market") },
            { QStringLiteral("items"),
                QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("eggs") },
                    { QStringLiteral("haveit"), false } } } } };
        ASSERT_TRUE(QDir().mkpath(ownFolder() + QStringLiteral("/Grocery Lists")));
        ASSERT_TRUE(PropertyList::writePropertyList(list,
            ownFolder() + QStringLiteral("/Grocery Lists/Market-1.plist"), PropertyList::Format::Binary));
        const QString card = QStringLiteral("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Market Bread\n"
                                            "ING:1:500;g;(null);flour;500 g flour\n"
                                            "DIR:1:Knead and bake.\nEND:VRECIPECARD\n");
        const QVariantMap bread { { QStringLiteral("vrcText"), card },
            { QStringLiteral("name"), QStringLiteral("Market Bread") } };
        ASSERT_TRUE(QDir().mkpath(ownFolder() + u'/' + QLMDropboxRecipeDirectory));
        ASSERT_TRUE(PropertyList::writePropertyList(QVariantList { bread },
            ownFolder() + u'/' + QLMDropboxRecipeDirectory + u'/' + QLMDropboxRecipePlistFilename,
            PropertyList::Format::Binary));
    }

    // Kept in the controller's order and not sorted, so a list read twice would show up as a
    // duplicate name.
    QStringList groceryListNames(const GroceryListController& lists) const
    {
        QStringList names;
        for (const GroceryList* list : lists.listsArray())
            names.append(list->name());
        return names;
    }
};

TEST_F(DeviceSharingLaunchTest, WhatADeviceLeftArrivesOnceAndIsKept)
{
    // The launch reused the claimed folder instead of making a new one; the relative path is
    // ownFolder with the synced prefix cut off.
    ASSERT_EQ(sharing->controller().pathToCurrentDeviceDirectory(), ownFolder().mid(synced.size()));
    // The window comes forward again and the poll comes round.
    controller->fetchDropboxContents();
    clock.advance(KitchoraController::kDropboxPollInterval);
    run();

    EXPECT_EQ(groceryListNames(*groceryLists), QStringList({ QStringLiteral("Market") }));
    EXPECT_EQ(libraryNames().count(QStringLiteral("Market Bread")), 1);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(QDir(ownFolder() + QStringLiteral("/Grocery Lists")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(ownFolder() + u'/' + QLMDropboxRecipeDirectory).entryList(QDir::Files), QStringList());

    // After a quit the lists read back hold it once.
    ASSERT_TRUE(groceryLists->applicationWillTerminate());
    GroceryListController reopened(presenter);
    reopened.setFolder(groceryFolder.path());
    reopened.awakeFromNib();
    EXPECT_EQ(groceryListNames(reopened), QStringList({ QStringLiteral("Market") }));
}

// A web search cached a recipe with the web identifier of one a device sends: the cache is not
// the library, so the device's recipe arrives in it.
TEST_F(DeviceSharingTest, ARecipeOnlyInTheSearchCacheDoesNotStopTheSameOneArriving)
{
    // Uses the controller's search cache collection if it has one, or makes a manual collection
    // marked as the search cache.
    ManagedObject* cache = controller->searchCache();
    if (!cache) {
        cache = EntityDescription::insertNewObjectForEntityForName(
            QStringLiteral("ManualCollection"), context());
        cache->setValueForKey(KRCollectionKindSearchCache, QStringLiteral("kind"));
    }
    ManagedObject* cached
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context());
    cached->setValueForKey(QStringLiteral("Web Rye Bread"), QStringLiteral("name"));
    cached->setValueForKey(4711, QStringLiteral("onlineID"));
    // The cached recipe belongs only to the cache, under the same web ID 4711 that the device's
    // file carries.
    cached->setValueForKey(QVariantList { QVariant::fromValue(cache) }, QStringLiteral("collections"));
    ManagedObject* source = newLibraryRecipe(QStringLiteral("Rye Bread"));
    clock.advance(0);
    QVariantMap plist = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(source).value();
    plist.insert(QStringLiteral("onlineID"), 4711);
    context()->deleteObject(source);
    ASSERT_TRUE(context()->save());
    ASSERT_FALSE(libraryNames().contains(QStringLiteral("Rye Bread")));
    const QString recipes
        = synced + sharing->controller().pathToCurrentDeviceDirectory() + u'/' + QLMDropboxRecipeDirectory;
    ASSERT_TRUE(QDir().mkpath(recipes));
    ASSERT_TRUE(PropertyList::writePropertyList(
        QVariantList { plist }, recipes + QStringLiteral("/Bread-4711.plist"), PropertyList::Format::Binary));

    clock.advance(KitchoraController::kDropboxPollInterval);
    run();

    // The device's recipe arrives once in the library, the cached recipe does not move into it,
    // and the file is removed.
    EXPECT_EQ(libraryNames().count(QStringLiteral("Rye Bread")), 1);
    EXPECT_FALSE(libraryNames().contains(QStringLiteral("Web Rye Bread")));
    EXPECT_EQ(QDir(recipes).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(context()->hasChanges());
}

} // namespace
