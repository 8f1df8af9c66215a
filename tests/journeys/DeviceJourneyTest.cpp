#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "EntityDescription.h"
#include "GroceryListController.h"
#include "GroceryListPane.h"
#include "GroceryListsFile.h"
#include "HighlightingDeletableTableView.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "QLMDropboxController.h"
#include "QLMDropboxPathConstants.h"
#include "RecipeCollection.h"
#include "RecipeTableView.h"
#include "UIDevice.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QThreadPool>
#include <csignal>
#include <unistd.h>

using namespace QLMDropboxPathConstants;

namespace
{

const QString bread = QStringLiteral("Market Bread");
const QString rye = QStringLiteral("Rye Bread");
const QString scones = QStringLiteral("Afternoon Tea Scones");

// A recipe card as a device sends it.
QVariantMap deviceRecipe(const QString& name, std::optional<int> onlineID = std::nullopt)
{
    const QString card = QStringLiteral("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:%1\n"
                                        "ING:1:500;g;(null);flour;500 g flour\n"
                                        "DIR:1:Knead and bake.\nEND:VRECIPECARD\n")
                             .arg(name);
    QVariantMap recipe { { QStringLiteral("vrcText"), card }, { QStringLiteral("name"), name } };
    if (onlineID)
        recipe.insert(QStringLiteral("onlineID"), *onlineID);
    return recipe;
}

// A user signed in to a synced folder that a phone shares, with this computer's folder claimed in
// an earlier run: what the phone leaves there is what the program finds.
class DeviceJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        // The journey's own folder, so that a killed run's child shares it.
        synced = journeyFolder(QStringLiteral("synced"));
        ASSERT_FALSE(synced.isEmpty());
        syncedFolder = synced;
        ASSERT_NO_FATAL_FAILURE(leavePhone());
        ASSERT_NO_FATAL_FAILURE(claimOwnFolder());
    }

    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        Journey::TearDown();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Lets the synced folder's file work (on worker threads) and what it posts back run out.
    void settleFiles()
    {
        for (int pass = 0; pass < 20; ++pass) {
            QThreadPool::globalInstance()->waitForDone();
            settle();
        }
    }

    void startAndSettle()
    {
        start();
        settleFiles();
    }

    // Time passes (the poll comes round) while the files are read.
    void waitWithFiles(double seconds)
    {
        settleFiles();
        wait(seconds);
        settleFiles();
    }

    // The user goes to another window and back to the library window.
    void comeBackToTheWindow()
    {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        settle();
        window().activateWindow();
        settleFiles();
        EXPECT_EQ(QApplication::activeWindow(), &window());
    }

    QString devicesFolder() const { return synced + QStringLiteral("/Kitchora/Devices"); }
    QString ownFolder() const
    {
        const QString name = QLMDropboxController::safeFileName(UIDevice::currentDevice().name());
        return devicesFolder() + u'/' + (name.isEmpty() ? QStringLiteral("Computer") : name);
    }
    QString ownRecipes() const { return ownFolder() + u'/' + QLMDropboxRecipeDirectory; }
    QString ownGroceryLists() const { return ownFolder() + u'/' + QLMDropboxGroceryListDirectory; }
    QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files); }

    void claimOwnFolder()
    {
        const QVariantMap info { { QLMDropboxDeviceUDIDKey,
                                     UIDevice::currentDevice().saltedUniqueIdentifier() },
            { QLMDropboxDeviceTypeKey, QStringLiteral("Mac") },
            { QLMDropboxDeviceNameKey, UIDevice::currentDevice().name() } };
        ASSERT_TRUE(QDir().mkpath(ownFolder()));
        ASSERT_TRUE(PropertyList::writePropertyList(
            info, ownFolder() + u'/' + QLMDropboxDevicePlistFilename, PropertyList::Format::Binary));
    }

    void leavePhone()
    {
        const QString folder = devicesFolder() + QStringLiteral("/Phone");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QVariantMap info { { QLMDropboxDeviceUDIDKey, QStringLiteral("PHONE-UDID") },
            { QLMDropboxDeviceTypeKey, QStringLiteral("iPhone") },
            { QLMDropboxDeviceNameKey, QStringLiteral("Phone") },
            { QLMDropboxDeviceKitchoraVersionKey, QStringLiteral("3.0") },
            { QLMDropboxDeviceGroceryListSupportKey, true } };
        ASSERT_TRUE(PropertyList::writePropertyList(
            info, folder + u'/' + QLMDropboxDevicePlistFilename, PropertyList::Format::Binary));
    }

    // The phone sends recipes to this computer.
    void phoneSendsRecipes(
        const QVariantList& recipes, const QString& fileName = QLMDropboxRecipePlistFilename)
    {
        ASSERT_TRUE(QDir().mkpath(ownRecipes()));
        ASSERT_TRUE(PropertyList::writePropertyList(
            recipes, ownRecipes() + u'/' + fileName, PropertyList::Format::Binary));
    }

    // The rows the Grocery Lists pane shows, by name.
    QStringList shownGroceryLists()
    {
        GroceryListPane* pane = window().groceryListPane();
        EXPECT_TRUE(pane && pane->listsTableView()->isVisible()) << "the Grocery Lists pane is not shown";
        QStringList names;
        if (!pane)
            return names;
        const QAbstractItemModel* model = pane->listsTableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    // The library's recipes of this name, as stored.
    static int storedInLibrary(const StoredLibrary& library, const QString& name)
    {
        int count = 0;
        for (ManagedObject* recipe : library.all(QStringLiteral("Recipe"))) {
            if (recipe->valueForKey(QStringLiteral("name")).toString() != name)
                continue;
            for (ManagedObject* collection : recipe->objectsForKey(QStringLiteral("collections"))) {
                if (collection->valueForKey(QStringLiteral("kind")).toString() == KRCollectionKindMainLibrary)
                    ++count;
            }
        }
        return count;
    }

    // The running library's recipes of this name (whether or not the list shows them yet).
    int libraryHolds(const QString& name)
    {
        int count = 0;
        for (ManagedObject* recipe :
            controller().libraryCollection()->objectsForKey(QStringLiteral("recipes")))
            count += recipe->valueForKey(QStringLiteral("name")).toString() == name ? 1 : 0;
        return count;
    }

    // The source list's row of the device of this name.
    ManagedObject* deviceRow(const QString& name)
    {
        const CollectionsTreeModel& model = window().collectionsModel();
        const QModelIndex devices = model.indexOf(controller().devicesFolder());
        for (int row = 0; devices.isValid() && row < model.rowCount(devices); ++row) {
            const QModelIndex index = model.index(row, 0, devices);
            if (index.data(Qt::DisplayRole).toString() == name)
                return model.collectionAt(index);
        }
        return nullptr;
    }

    QString synced;
};

TEST_F(DeviceJourney, AGroceryListThePhoneLeftArrivesOnceAndIsKept)
{
    const QVariantMap list { { QStringLiteral("name"), QStringLiteral("Market") },
        { QStringLiteral("items"),
            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("eggs") },
                { QStringLiteral("haveit"), false } } } } };
    ASSERT_TRUE(QDir().mkpath(ownGroceryLists()));
    ASSERT_TRUE(PropertyList::writePropertyList(
        list, ownGroceryLists() + QStringLiteral("/Market-1.plist"), PropertyList::Format::Binary));

    // The launch, the window coming forward and the poll all look in the folder.
    start();
    comeBackToTheWindow();
    waitWithFiles(KitchoraController::kDropboxPollInterval + 1);
    clickCollection(QStringLiteral("Grocery Lists"));
    EXPECT_EQ(joined(shownGroceryLists()), "Market");
    EXPECT_EQ(joined(filesIn(ownGroceryLists())), "");
    quitByMenu();

    const GroceryListsFile::GroceryLists stored
        = GroceryListsFile(KitchoraController::applicationSupportFolder()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->name(), QStringLiteral("Market"));
    ASSERT_EQ(stored.front()->items().size(), 1);
    EXPECT_EQ(stored.front()->items().first().itemName(), QStringLiteral("eggs"));

    startAndSettle();
    clickCollection(QStringLiteral("Grocery Lists"));
    EXPECT_EQ(joined(shownGroceryLists()), "Market");
}

TEST_F(DeviceJourney, ARecipeThePhoneSentWithoutAnIdentifierArrivesOnceInTheShownLibrary)
{
    ASSERT_NO_FATAL_FAILURE(phoneSendsRecipes({ deviceRecipe(bread) }));

    start();
    comeBackToTheWindow();
    // The user looks at the Recipe Library, as after the first run: the recipe shows there.
    EXPECT_EQ(recipeListNames().count(bread), 1) << joined(recipeListNames());
    for (int poll = 0; poll < 3; ++poll)
        waitWithFiles(KitchoraController::kDropboxPollInterval + 1);
    EXPECT_EQ(recipeListNames().count(bread), 1);
    EXPECT_EQ(joined(filesIn(ownRecipes())), "");
    quitByMenu();

    EXPECT_EQ(storedInLibrary(*readStore(), bread), 1);
    startAndSettle();
    waitWithFiles(KitchoraController::kDropboxPollInterval + 1);
    EXPECT_EQ(recipeListNames().count(bread), 1);
}

TEST_F(DeviceJourney, ARecipeKilledRightAfterItArrivedIsStoredOrStillWaitingInTheFolder)
{
    runAndKill([this] {
        ASSERT_NO_FATAL_FAILURE(phoneSendsRecipes({ deviceRecipe(bread) }));
        start();
        // Killed as soon as the recipe is made, before a quiet moment would save.
        for (int pass = 0; pass < 40 && libraryHolds(bread) == 0; ++pass) {
            QThreadPool::globalInstance()->waitForDone();
            settle();
        }
        ASSERT_EQ(libraryHolds(bread), 1) << "the recipe never arrived";
        QThreadPool::globalInstance()->waitForDone();
    });

    const bool stored = storedInLibrary(*readStore(), bread) == 1;
    const bool waiting = !filesIn(ownRecipes()).isEmpty();
    EXPECT_TRUE(stored || waiting) << "the recipe is neither stored nor left in the synced folder";

    // Reopened, it is there once, and its file is gone.
    startAndSettle();
    waitWithFiles(KitchoraController::kDropboxPollInterval + 1);
    EXPECT_EQ(recipeListNames().count(bread), 1);
    quitByMenu();
    EXPECT_EQ(storedInLibrary(*readStore(), bread), 1);
    EXPECT_EQ(joined(filesIn(ownRecipes())), "");
}

TEST_F(DeviceJourney, ARecipeAWebSearchCachedStillArrivesFromThePhone)
{
    startAndSettle();
    // A web search brought in the same recipe: it waits in the search cache, not the library.
    ManagedObjectContext* context = controller().managedObjectContext();
    ManagedObject* cache = controller().searchCache();
    ASSERT_TRUE(cache);
    ManagedObject* cached
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context);
    cached->setValueForKey(QStringLiteral("Web Rye Bread"), QStringLiteral("name"));
    cached->setValueForKey(4711, QStringLiteral("onlineID"));
    cached->mutableSetValueForKey(QStringLiteral("collections")).addObject(cache);
    ASSERT_TRUE(context->save());

    ASSERT_NO_FATAL_FAILURE(
        phoneSendsRecipes({ deviceRecipe(rye, 4711) }, QStringLiteral("Bread-4711.plist")));
    waitWithFiles(KitchoraController::kDropboxPollInterval + 1);

    EXPECT_EQ(recipeListNames().count(rye), 1) << joined(recipeListNames());
    EXPECT_FALSE(recipeListNames().contains(QStringLiteral("Web Rye Bread")));
    EXPECT_EQ(joined(filesIn(ownRecipes())), "");
    quitByMenu();

    const auto library = readStore();
    EXPECT_EQ(storedInLibrary(*library, rye), 1);
    EXPECT_EQ(storedInLibrary(*library, QStringLiteral("Web Rye Bread")), 0);
}

TEST_F(DeviceJourney, ARecipeDraggedOntoThePhoneIsWrittenIntoItsFolder)
{
    startAndSettle();
    ManagedObject* phone = deviceRow(QStringLiteral("Phone"));
    ASSERT_TRUE(phone) << "the source list shows no Phone";

    clickRecipe(scones);
    RecipeTableView* list = window().recipeTableView();
    const std::unique_ptr<QMimeData> dragged(list->model()->mimeData(list->selectionModel()->selectedRows()));
    ASSERT_TRUE(dragged);
    // What the source list does with the recipe list's rows dropped on the phone's row.
    CollectionsController& sourceList = window().collectionsController();
    const CollectionsController::DropInfo drop { CollectionsController::DragSource::OtherView,
        dragged.get() };
    int childIndex = -1;
    ASSERT_NE(sourceList.validateDrop(drop, phone, &childIndex), Qt::IgnoreAction);
    ASSERT_TRUE(sourceList.acceptDrop(drop, phone, childIndex));
    settleFiles();

    const QString sentTo = devicesFolder() + QStringLiteral("/Phone/") + QLMDropboxRecipeDirectory + u'/'
        + QLMDropboxRecipePlistFilename;
    const QVariantList sent = PropertyList::propertyListWithContentsOfFile(sentTo).toList();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().toMap().value(QStringLiteral("vrcText")).toString().contains(scones));
    // Nothing lands in this computer's own folder.
    EXPECT_FALSE(QFileInfo::exists(ownRecipes() + u'/' + QLMDropboxRecipePlistFilename));
    quitByMenu();
    EXPECT_EQ(PropertyList::propertyListWithContentsOfFile(sentTo).toList().size(), 1);
}

// --- a receive killed again and again ---

// Each run is a child process (this executable running the disabled test below) on the journey's
// folders, which kills itself with SIGKILL right after the store took its `KITCHORA_RECEIVE_KILL_AT`th
// received recipe: the moment a kill does the most harm, the recipe saved and its file still there.
// The kill points are fixed, so that the few runs a sanitized build affords hit that moment.
const char* const killAtVariable = "KITCHORA_RECEIVE_KILL_AT";
const QString sentPrefix = QStringLiteral("Sent recipe ");
constexpr int kSent = 300;

TEST_F(DeviceJourney, DISABLED_ReceivesUntilItKillsItself)
{
    const int killAt = qEnvironmentVariableIntValue(killAtVariable);
    ASSERT_GT(killAt, 0) << "runs only as the child of KillsDuringAReceiveLeaveEachRecipeOnce";
    int received = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const ScopedObserver saves(center,
        center.addObserver(
            ManagedObjectContext::DidSaveNotification, nullptr, [&](const Notification& saved) {
                for (const QVariant& value :
                    saved.userInfo.value(ManagedObjectContext::InsertedObjectsKey).toList()) {
                    const auto* object = value.value<ManagedObject*>();
                    if (object
                        && object->valueForKey(QStringLiteral("name")).toString().startsWith(sentPrefix)
                        && ++received == killAt)
                        ::kill(::getpid(), SIGKILL);
                }
            }));
    start();
    for (int pass = 0; pass < 200 && !filesIn(ownRecipes()).isEmpty(); ++pass)
        settleFiles();
    FAIL() << "the receive ended after " << received << " recipes, before the kill at " << killAt;
}

TEST_F(DeviceJourney, KillsDuringAReceiveLeaveEachRecipeOnce)
{
    QVariantList sent;
    for (int i = 0; i < kSent; ++i)
        sent.append(deviceRecipe(sentPrefix + QString::number(i)));
    ASSERT_NO_FATAL_FAILURE(phoneSendsRecipes(sent));
    UserDefaults::standardUserDefaults().setObject(syncedFolder, QStringLiteral("DBSyncedFolder kitchora"));
    UserDefaults::standardUserDefaults().synchronize();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KITCHORA_JOURNEY_PARENT_HOME"),
        QFileInfo(journeyFolder(QStringLiteral("synced")) + QStringLiteral("/../..")).canonicalFilePath());
    environment.insert(
        QStringLiteral("KITCHORA_JOURNEY_PARENT_SETTINGS"), UserDefaults::standardUserDefaults().fileName());
    // What the killed children's scratch folders leave goes with the journey's.
    environment.insert(QStringLiteral("TMPDIR"), journeyFolder(QStringLiteral("scratch")));
    for (const char* variable : { "GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX" })
        environment.remove(QString::fromLatin1(variable));
    // After the first recipe of a new library, then 200 more: 201 saved before the last run. Two
    // kills at fixed points keep the journey short under the sanitizers; each leaves the list file
    // with recipes already saved from it, which is what a kill at any moment of a receive can do.
    for (const int killAt : { 1, 200 }) {
        SCOPED_TRACE(killAt);
        environment.insert(QString::fromLatin1(killAtVariable), QString::number(killAt));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=DeviceJourney.DISABLED_ReceivesUntilItKillsItself"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        child.waitForFinished(-1);
        const std::string output
            = (child.readAllStandardOutput().right(4000) + child.readAllStandardError().right(3000))
                  .toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output;
        ASSERT_FALSE(filesIn(ownRecipes()).isEmpty()) << "the file went before the kill";
    }

    // The settings as the kills left them on the disk; the last run receives the rest.
    UserDefaults::setStandardUserDefaultsFile(UserDefaults::standardUserDefaults().fileName());
    start();
    for (int pass = 0; pass < 200 && !filesIn(ownRecipes()).isEmpty(); ++pass)
        settleFiles();
    EXPECT_EQ(joined(filesIn(ownRecipes())), "");
    quitByMenu();

    QMap<QString, int> stored;
    for (const QString& name : readStore()->recipeNames()) {
        if (name.startsWith(sentPrefix))
            ++stored[name];
    }
    EXPECT_EQ(stored.size(), kSent);
    const auto twice = std::find_if(stored.begin(), stored.end(), [](int count) { return count != 1; });
    EXPECT_TRUE(twice == stored.end())
        << twice.key().toStdString() << " is stored " << twice.value() << " times";
}

} // namespace
