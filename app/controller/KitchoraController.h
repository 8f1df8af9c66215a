#pragma once

#include "AttributedString.h"
#include "BackgroundUploaderService.h"
#include "CloudAccountService.h"
#include "CollectionsControllerService.h"
#include "DatabaseImportService.h"
#include "DropboxService.h"
#include "GroceryListControllerService.h"
#include "ImportWindowService.h"
#include "KitchoraServices.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "RecipeControllerService.h"
#include "RunLoop.h"
#include "SearchEngineService.h"
#include "WebRecipeService.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class CardFileImport;
class IdleCollectionsController;
class ImportProgress;
class IdleGroceryListController;
class IdleRecipeController;
class MainWindowAccess;
class ManagedObjectModel;
class PersistentStore;
class PersistentStoreCoordinator;
class Presenter;
class RecipeMetaDataChanges;
class RecipeMetaDataFollower;
class SearchCacheEngine;
class SearchEngineAccessBridge;
class UndoManager;
class UnitsEngine;
class UnavailableDatabaseImport;
class UnavailableWebRecipeService;
class UnlinkedDropbox;
class UnconfiguredCloudAccount;
namespace MoveToApplications
{
struct Environment;
}

// User defaults the controller reads or writes (those the model reads live with the model:
// KRAutoShareRecipes in RecipeMO.h, RVImageViewSize in ImageMO.h).
inline const QString KRCompletedSetup = QStringLiteral("KRCompletedSetup");
inline const QString KRThreadedSearching = QStringLiteral("KRThreadedSearching");
inline const QString KRConfirmsRecipeDelete = QStringLiteral("KRConfirmsRecipeDelete");
inline const QString KRConfirmsCollectionDelete = QStringLiteral("KRConfirmsCollectionDelete");
inline const QString KRConfirmsGroceryListDelete = QStringLiteral("KRConfirmsGroceryListDelete");
inline const QString SUEnableAutomaticChecks = QStringLiteral("SUEnableAutomaticChecks");
inline const QString KRDebugMode = QStringLiteral("KRDebugMode");
inline const QString KRClearsSearchCacheOnStartUp = QStringLiteral("KRClearsSearchCacheOnStartUp");
inline const QString QLMKitchoraDropboxSharingEnabledKey
    = QStringLiteral("QLMKitchoraDropboxSharingEnabledKey");
inline const QString KROnlineUsername = QStringLiteral("KROnlineUsername");
// The export panel's format: one of the ExportFormat values.
inline const QString exportFormat = QStringLiteral("exportFormat");
// Posted (no object) after recipes joined or left collections wholesale, so lists read them again.
inline const QString KRCollectionContentChangedNotification
    = QStringLiteral("KRCollectionContentChangedNotification");

// The application controller: owns the library store stack and the built-in collections, runs
// launch, first run and quit, and is the one place every other part reaches the others through
// (it implements KitchoraServices and installs itself while alive). One per process; main thread
// only. Neighbouring subsystems are reached through their service interfaces; those not handed in
// are replaced by least implementations (the search cache is served by SearchCacheEngine).
// Widgets stay out: the main window plugs in through MainWindowAccess and calls the hooks below.
//
// Errors the user must see go through the Presenter; diagnostics through Log.
class KitchoraController : public QObject, public KitchoraServices
{
    Q_OBJECT

public:
    // The neighbouring subsystems; not owned, and each must outlive the controller. nullptr keeps
    // the least implementation.
    struct Neighbours {
        RecipeControllerService* recipeController = nullptr;
        SearchEngineService* searchEngine = nullptr;
        CollectionsControllerService* collectionsController = nullptr;
        GroceryListControllerService* groceryListController = nullptr;
        DropboxService* dropbox = nullptr;
        DatabaseImportService* databaseImport = nullptr;
        CloudAccountService* cloudAccount = nullptr;
        // Makes the background uploader; empty: an uploader that does nothing.
        std::function<std::unique_ptr<BackgroundUploaderService>()> makeUploader;
        WebRecipeService* webRecipeService = nullptr;
        // The import window; nullptr: File > Import does nothing.
        ImportWindowService* importWindow = nullptr;
        // The progress sheet of long openings of card files (the database import's own);
        // nullptr: they run without one.
        ImportProgress* importProgress = nullptr;
    };

    // Where the controller's files come from.
    struct Environment {
        QString modelFile = QStringLiteral(":/Kitchora.model.json");
        // The sample library store file; empty: defaultSampleLibraryPath().
        std::function<QString()> sampleLibraryPath;
        // How the quit sequence saves the main context; empty: ManagedObjectContext::save.
        std::function<bool(ManagedObjectContext& context, Error* error)> saveMainContext;
    };

    enum class TerminateReply { Now, Cancel };

    // Ingredient names this long or longer are dropped at launch.
    static constexpr qsizetype kLongIngredientLength = 1025;
    static constexpr double kDropboxPollInterval = 300.0;
    static constexpr double kDefaultRecipeUpdateDelay = 60.0;
    // Seconds after the launch before the metadata files start following the library: a library
    // new to this version has every recipe's file written then, in the background.
    static constexpr double kMetaDataFollowDelay = 1.0;
    // A library file larger than this is checked for damage while the window comes up, not before
    // it opens (before its first save all the same): about 1,800 recipes, whose check takes some
    // 15 ms; at 10,000 recipes the check before opening was a fifth of the start.
    static constexpr qint64 kCheckBeforeOpeningBytes = qint64(4) * 1024 * 1024;
    // Test seam: another size for the stores opened from now on (-1: the one above).
    static void setCheckBeforeOpeningBytesForTesting(qint64 bytes);
    // A table of more rows has its word index and counts filled after an upgrade while the
    // window is up, not before it shows (about 60 ms of filling for this many ingredient lines).
    static constexpr qint64 kFillInBackgroundAboveRows = 20000;
    // Test seam: another number of rows for the stores opened from now on (-1: the one above).
    static void setFillInBackgroundAboveRowsForTesting(qint64 rows);

    // Loads the unit tables and the modifier words; touches no store. Starts with the least
    // neighbours.
    KitchoraController(Presenter& presenter, Environment environment, QObject* parent = nullptr);
    KitchoraController(
        Presenter& presenter, Neighbours neighbours, Environment environment, QObject* parent = nullptr);
    // With the least neighbours and the program's files.
    explicit KitchoraController(Presenter& presenter, QObject* parent = nullptr);
    // Stops the Dropbox poll; drops the context, then the coordinator, then the model.
    ~KitchoraController() override;
    KitchoraController(const KitchoraController&) = delete;
    KitchoraController& operator=(const KitchoraController&) = delete;

    // The source list's controller, once the window made it; not owned; nullptr: the one handed
    // in at construction, else the least one.
    void setCollectionsController(CollectionsControllerService* collectionsController);

    // The neighbours made over this controller (they are handed its store); once, before the
    // window is made.
    void setNeighbours(Neighbours neighbours);

    // Not owned; nullptr while there is no window (window steps are then skipped). With it,
    // `beginFirstSubmitUsernameSheet` asks for the user's online name before the first share
    // (the preferences' sheet), then shares the recipe; empty: the user is told to choose a name
    // first.
    void setMainWindowAccess(MainWindowAccess* window,
        std::function<void(ManagedObject* recipe)> beginFirstSubmitUsernameSheet = {});

    // --- Store stack (KitchoraControllerStore.cpp) ---
    // Each made on first use. The coordinator exists also when the store could not be added;
    // the context exists whenever the coordinator does.
    const ManagedObjectModel* managedObjectModel() override;
    PersistentStoreCoordinator* persistentStoreCoordinator();
    ManagedObjectContext* managedObjectContext() override;
    PersistentStore* currentStore() const { return m_currentStore; }
    UndoManager* undoManager() const { return m_undoManager.get(); }
    // The per-user folder (not created here): the application data location, or the temporary
    // folder joined with the process name when there is none.
    static QString applicationSupportFolder();
    // "<process name>.recipedb" in the support folder.
    static QString storePath();
    static QString processName();
    // True when the store file did not exist as the coordinator was made; never cleared.
    bool noRecipeDatabasePresent() const { return m_noRecipeDatabasePresent; }
    // A store made at this launch and never set up is removed and its files go to the trash.
    void removePersistentStoreIfUninitialized();
    // The user chose to quit rather than use the library file as found (not a store, damaged,
    // empty), or was told that it is no library: nothing was written to it, and the program ends
    // without going on with its launch.
    bool libraryRefused() const { return m_libraryRefused; }

    // --- Accessors (KitchoraController.cpp) ---
    void presentError(const Error& error) override;
    Presenter& presenter() { return m_presenter; }
    // Runs setupLibrary first when there is none yet.
    ManagedObject* libraryCollection() override;
    ManagedObject* importedCollection() override { return m_importedCollection; }
    ManagedObject* recentlyCookedCollection() const { return m_recentlyCookedCollection; }
    // Runs setupDevicesFolder first when there is none yet (it may stay nullptr).
    ManagedObject* devicesFolder() override;
    QStringList modifiersArray() override { return m_modifiers; }
    void updateSmartCollections() override;
    void rearrangeCollections() override;
    ManagedObject* searchCache() override;

    RecipeControllerService& recipeController() { return *m_recipeController; }
    SearchEngineService& searchEngine() { return *m_searchEngine; }
    CollectionsControllerService& collectionsController() { return *m_collectionsController; }
    GroceryListControllerService& groceryListController() { return *m_groceryListController; }
    DropboxService& dropbox() { return *m_dropbox; }
    DatabaseImportService& databaseImport() { return *m_databaseImport; }
    WebRecipeService& webRecipeService() { return *m_webRecipeService; }
    CloudAccountService& cloudAccount() { return *m_cloudAccount; }
    // nullptr while no import window was handed in.
    ImportWindowService* importWindow() { return m_importWindow; }
    // Brings the import window to the front (made on first use).
    void openImportWindow();
    UnitsEngine& unitsEngine();

    bool searchResultsTableHidden() const { return m_searchResultsTableHidden; }
    void setSearchResultsTableHidden(bool hidden) { m_searchResultsTableHidden = hidden; }

    // The load counter: isLoadingChanged is emitted on the steps 0 -> 1 and 1 -> 0 only.
    bool isLoading() const { return m_loadCount > 0; }
    void startLoading();
    void doneLoading();

    // KROnlineUsername, or a placeholder name when it is empty.
    QString getUsername() const;
    // Whether the source list's selection may be removed (not the library nor Recent Imports),
    // and whether it is Recent Imports.
    bool canRemoveCollection();
    bool isImportedCollection();

    // The program's own description: "CFBundleShortVersionString" (the version), "CFBundleVersion"
    // (the build) and "NSHumanReadableCopyright"; an invalid value for any other key.
    static QVariant infoValueForKey(const QString& key);
    static QString majorVersion();
    static QString buildVersion();
    static QString copyrightString();

    // The first, in case-insensitive order, of the names of the ingredients the main context's
    // trie completes `partial` to; nullopt when it completes to none. The add-ingredient field's
    // completion.
    static std::optional<QString> completionForPartialString(const QString& partial);

    bool uploaderShouldExit() const { return m_exitUpdateThread; }
    // startRecipeUpdate after `seconds` (60 when none).
    void scheduleRecipeUpdate(std::optional<double> seconds = std::nullopt);
    // Makes and starts the background uploader, once per controller.
    void startRecipeUpdate();

    // --- Launch (KitchoraControllerLaunch.cpp), in the order the program calls them ---
    // Once the main window exists: makes the store stack, runs first run when setup is not
    // complete, normalises KRSavedImportsCount.
    void awakeFromNib();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The main window became main: shows the setup sheet once when it is pending.
    void mainWindowDidBecomeMain();
    // Leaves cooking mode unless KRDebugMode is on.
    void applicationWillResignActive();
    // The Dropbox poll; the first call starts a repeating timer that calls it every 300 s.
    void fetchDropboxContents();
    bool isPollingDropbox() const { return m_dropboxPollingTimer != 0; }

    // --- First run and built-in collections (KitchoraControllerCollections.cpp) ---
    void firstRun();
    void showSetupSheet();
    bool isSetupSheetPending() const { return m_setupSheetPending; }
    void finishFirstRunSetup();
    // Replaces the library store with a copy of the sample library; the old store comes back
    // whenever the sample cannot be installed.
    void openDemoLibrary();
    void setupLibrary();
    void setupImportedCollection();
    void setupRecentlyCookedCollection();
    static QDateTime date30DaysAgo();
    void setupDevicesFolder();
    void removeDevicesFolder();
    void setupPlaceholders();
    void cleanUpLongIngredients();
    void verifyCollectionIndexes();
    static QString defaultSampleLibraryPath();

    // --- Move to the Applications folder (KitchoraControllerMove.cpp) ---
    // Offers to move the running single-file bundle into the Applications folder, or to drop it
    // for a copy already installed there; after a move the installed copy is started and `quit`
    // ends the program with status 0.
    void installInApplicationsDirectoryIfDesired(
        const MoveToApplications::Environment& environment, const std::function<void(int status)>& quit);

    // --- Substitution rules file (KitchoraControllerSubstitutions.cpp) ---
    void readSubstitutionsFromFile(const QString& path);
    void writeSubstitutionsToFile(const QString& path, bool atomically);

    // --- Quit (KitchoraControllerQuit.cpp) ---
    // Deletes the recipes that belong to no collection and saves; failures are logged.
    void cleanupUnconnectedRecipes();
    // Saves the main context, repairing objects that miss mandatory properties. False only when
    // the edit in progress cannot be committed (error set); a failed save leaves its error in
    // `error` and answers true.
    bool saveContext(Error* error);
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();

    // --- Opening, exporting and menu actions (KitchoraControllerFiles.cpp) ---
    // The file kinds the program opens: "vrc", "recipemetadata", "mgdatabase".
    static QStringList supportedFileExtensions();
    // Opens each file by its extension (any case): card files join the library and Recent
    // Imports, a metadata file shows its recipe, a database package (or the database file in it)
    // starts that import. Files that cannot be read are reported and change nothing. Card files
    // with more cards than one batch go on reading on the run loop under the progress sheet;
    // the recipes opened are selected in the list once all are in (unless a metadata file of the
    // same opening names the recipe to show).
    void openFiles(const QStringList& paths);
    // openFiles for files another program handed over (a second launch, a script): what cannot be
    // opened is told in one message that does not wait for the user, so no alert holds the sender.
    void openHandedFiles(const QStringList& paths);
    // The running opening of card files, or nullptr.
    CardFileImport* runningCardFileImport() const;

private:
    CardFileImport& cardFileImport();
    // Hands a chosen database path to the importer, or says the import is not built in.
    void importDatabase(const QString& path);
    // An opening's failure: collected while handed files open, an alert otherwise.
    void reportOpeningFailure(const QString& message);

public:
    // The recipe the page shows: the recipe controller's, or the only recipe the window's list
    // has selected while the page shows none.
    ManagedObject* currentRecipe();
    // The recipe list's selected recipes, in list order.
    QList<ManagedObject*> selectedRecipes();
    // Selects the recipe in the window's list (with the collection that holds it), so the page
    // shows it; nothing while there is no window.
    void showRecipe(ManagedObject* recipe);

    void saveAction();
    void openAction();
    void importMacGourmetAction();
    void exportAction();
    enum ExportFormat { VRCExportFormat = 1, PDFExportFormat = 2, RTFExportFormat = 3, TXTExportFormat = 4 };
    // Chooses the export format from the sender (nullptr: no sender, refused) and makes the save
    // panel require its extension.
    void selectExportType(const Presenter::ExportTypeSender* sender);
    // "vrc", "pdf", "rtf", "txt"; empty for any other value.
    static QString extensionForExportFormat(int format);
    // The bytes an export in `format` writes (PDF excluded); empty when there is nothing.
    QByteArray exportData(int format);
    // Writes the recipe page as PDF to `path`; false (logged and shown) when it cannot.
    bool exportToPDF(const QString& path);
    void openImage();
    // The add-ingredient sheet; Add finds or makes the ingredient of that name.
    void addIngredient();
    // Shares the recipe (the current one when nullptr) with the web recipe service when its
    // "share" is on.
    void addToOnline(ManagedObject* recipe = nullptr);
    void addToOnlineQuietly(ManagedObject* recipe, bool quietly);
    void addImageToOnline();

signals:
    void isLoadingChanged(bool loading);

private:
    struct BuiltInCollection;

    // KitchoraControllerStore.cpp
    void makeCoordinator();
    static QVariantMap storeOptions();
    bool addStoreAtPath(const QString& path, Error* error);
    void forgetStoreObjects();
    // A library file found empty, not a store, or damaged: told, and done with as the user chooses;
    // it is never written to, and never silently replaced by an empty library.
    bool answerEmptyFile(const QString& path);
    void answerUnopenedStore(const QString& path, const Error& error);
    void answerDamagedStore(const QString& path, const Error& error);
    bool recoverStore(const QString& path, const QString& copy, QString* told);
    // "1 recipe", "5,026 recipes".
    static QString recipeCount(qint64 recipes);
    bool startNewLibrary(const QString& path, const QString& label);
    void refuseLibrary();
    void watchForDamage();
    void takeIntegrityCheck();
    // Saves what setting up the built-in collections changed at launch.
    void saveLaunchChanges();

    // KitchoraControllerFiles.cpp
    // The whole text of the recipe page: the current recipe's card.
    AttributedString recipePageText();

    // KitchoraControllerCollections.cpp
    ManagedObject* setupBuiltInCollection(const BuiltInCollection& builtIn);
    std::optional<QList<ManagedObject*>> fetchTemplate(const QString& name, Error* error);
    bool installSampleLibraryFiles(const QString& store, const QString& sample, QString* backupFolder);

    Presenter& m_presenter;
    Environment m_environment;
    MainWindowAccess* m_window = nullptr;

    // Least implementations, used for the neighbours not handed in.
    std::unique_ptr<IdleRecipeController> m_idleRecipeController;
    std::unique_ptr<SearchCacheEngine> m_searchCacheEngine;
    std::unique_ptr<IdleCollectionsController> m_idleCollectionsController;
    std::unique_ptr<IdleGroceryListController> m_idleGroceryListController;
    std::unique_ptr<UnlinkedDropbox> m_unlinkedDropbox;
    std::unique_ptr<UnavailableDatabaseImport> m_unavailableDatabaseImport;
    RecipeControllerService* m_recipeController = nullptr;
    SearchEngineService* m_searchEngine = nullptr;
    CollectionsControllerService* m_collectionsController = nullptr;
    CollectionsControllerService* m_givenCollectionsController = nullptr;
    GroceryListControllerService* m_groceryListController = nullptr;
    DropboxService* m_dropbox = nullptr;
    DatabaseImportService* m_databaseImport = nullptr;
    ImportProgress* m_importProgress = nullptr;
    std::unique_ptr<CardFileImport> m_cardFileImport;
    bool m_selectOpenedRecipes = true;
    // Set while openHandedFiles runs: the failures to tell without an alert.
    QStringList* m_handedFailures = nullptr;
    std::unique_ptr<UnconfiguredCloudAccount> m_unconfiguredCloudAccount;
    CloudAccountService* m_cloudAccount = nullptr;
    std::function<std::unique_ptr<BackgroundUploaderService>()> m_makeUploader;
    std::unique_ptr<BackgroundUploaderService> m_uploader;
    std::unique_ptr<SearchEngineAccessBridge> m_searchEngineAccess;
    std::unique_ptr<UnavailableWebRecipeService> m_unavailableWebRecipeService;
    WebRecipeService* m_webRecipeService = nullptr;
    std::function<void(ManagedObject* recipe)> m_beginFirstSubmitUsernameSheet;
    ImportWindowService* m_importWindow = nullptr;

    // Store stack; members are destroyed in reverse order: context, coordinator, model.
    std::unique_ptr<ManagedObjectModel> m_model;
    std::unique_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<UndoManager> m_undoManager;
    std::unique_ptr<ManagedObjectContext> m_context;
    // The recipes saved since the metadata files were last written, and the worker that writes
    // them after each save (destroyed first).
    std::unique_ptr<RecipeMetaDataChanges> m_metaDataChanges;
    std::unique_ptr<RecipeMetaDataFollower> m_metaDataFollower;
    PersistentStore* m_currentStore = nullptr;
    // The launch's changes wait for the check of the library still running in the background.
    bool m_saveWhenChecked = false;
    bool m_noRecipeDatabasePresent = false;
    bool m_libraryRefused = false;

    // Built-in collections of the main context.
    ManagedObject* m_libraryCollection = nullptr;
    ManagedObject* m_importedCollection = nullptr;
    ManagedObject* m_recentlyCookedCollection = nullptr;
    ManagedObject* m_devicesFolder = nullptr;

    QStringList m_modifiers;
    bool m_searchResultsTableHidden = true;
    qint64 m_loadCount = 0;
    bool m_exitUpdateThread = false;
    bool m_awoken = false;
    bool m_setupSheetPending = false;
    RunLoop::Token m_dropboxPollingTimer = 0;
    RunLoop::Token m_recipeUpdateTask = 0;

    // The clean-up found no recipe in no collection, and no context has changed since (a save
    // tells its changes first): quit need not look again, which reads every recipe of a big
    // library.
    bool m_noUnconnectedRecipes = false;
    ScopedObserver m_changesSinceCleanup;
};
