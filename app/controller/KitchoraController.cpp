// Life of the application controller and the accessors other parts call on it.

#include "KitchoraController.h"

#include "CardFileImport.h"
#include "IdleBackgroundUploader.h"
#include "IdleCollectionsController.h"
#include "IdleGroceryListController.h"
#include "IdleRecipeController.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KRTrieBucket.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ManagerObjectContextStateSaving.h"
#include "ModelClasses.h"
#include "PersistentStoreCoordinator.h"
#include "Presenter.h"
#include "RecipeCollection.h"
#include "RecipeMetaDataChanges.h"
#include "RecipeMetaDataFollower.h"
#include "SearchCacheEngine.h"
#include "SearchEngineAccessBridge.h"
#include "UnavailableDatabaseImport.h"
#include "UnavailableWebRecipeService.h"
#include "UnconfiguredCloudAccount.h"
#include "UndoManager.h"
#include "UnitsEngine.h"
#include "UnlinkedDropbox.h"
#include "UserDefaults.h"

#include <QDir>
#include <QPointer>
#include <algorithm>

namespace
{

// Shown as the online user name until the user sets one.
const QString kPlaceholderUsername = QStringLiteral("KitchoraUser");

} // namespace

// Builds every fallback service before the neighbours are applied, so each service pointer is
// usable before any neighbour is given.
KitchoraController::KitchoraController(Presenter& presenter, Environment environment, QObject* parent)
    : QObject(parent)
    , m_presenter(presenter)
    , m_environment(std::move(environment))
{
    registerModelClasses();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observer's registration is held in m_changesSinceCleanup. Every ObjectsDidChange
    // notification it receives clears m_noUnconnectedRecipes, so the next check cannot rely on an
    // earlier finding.
    m_changesSinceCleanup = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
            [this](const Notification&) { m_noUnconnectedRecipes = false; }));

    m_idleRecipeController = std::make_unique<IdleRecipeController>();
    m_idleCollectionsController = std::make_unique<IdleCollectionsController>();
    m_idleGroceryListController = std::make_unique<IdleGroceryListController>();
    m_unlinkedDropbox = std::make_unique<UnlinkedDropbox>();
    m_unavailableDatabaseImport = std::make_unique<UnavailableDatabaseImport>();
    m_unconfiguredCloudAccount = std::make_unique<UnconfiguredCloudAccount>();
    // The context is read through the lambda on each use, so the search cache follows whatever
    // main context exists at that time, including none.
    m_searchCacheEngine = std::make_unique<SearchCacheEngine>(
        [this] { return m_context.get(); }, [this](const Error& error) { presentError(error); });
    m_unavailableWebRecipeService = std::make_unique<UnavailableWebRecipeService>();
    // Must come after the fallbacks above are made: with empty neighbours each service pointer
    // resolves to its fallback. importProgress, makeUploader and importWindow stay empty.
    setNeighbours({});
    // The bridge reads m_searchEngine on each call, so it follows a later setNeighbours that
    // replaces the engine.
    m_searchEngineAccess = std::make_unique<SearchEngineAccessBridge>([this] { return m_searchEngine; });

    // Units: the user's own, then the program's, then the bare measure words.
    UnitsEngine::defaultEngine().loadUnits(
        QDir(applicationSupportFolder()).filePath(QStringLiteral("units.plist")));
    m_modifiers = UnitsEngine::simpleMeasuresFromFile(QStringLiteral(":/modifiers.txt"));

    setShared(this);
    // The main context access can be used while no context exists: pending changes are processed
    // only when m_context is set.
    ManagerObjectContextStateSaving::setMainContextAccess({ [this] { return m_undoManager.get(); },
        [this] {
            if (m_context)
                m_context->processPendingChanges();
        } });
}

// Delegates first so the fallbacks exist, then replaces them with the given neighbours; any
// neighbour left null keeps its fallback.
KitchoraController::KitchoraController(
    Presenter& presenter, Neighbours neighbours, Environment environment, QObject* parent)
    : KitchoraController(presenter, std::move(environment), parent)
{
    setNeighbours(std::move(neighbours));
}

KitchoraController::KitchoraController(Presenter& presenter, QObject* parent)
    : KitchoraController(presenter, Environment(), parent)
{
}

KitchoraController::~KitchoraController()
{
    // The import is stopped first, while the context it reads into still exists; its destructor
    // does not save.
    m_cardFileImport.reset();
    // Pending run loop tasks are cancelled so none runs against a destroyed controller.
    RunLoop::cancel(m_dropboxPollingTimer);
    RunLoop::cancel(m_recipeUpdateTask);
    ManagerObjectContextStateSaving::setMainContextAccess({});
    // The shared pointer is cleared only if it still names this controller, so a newer controller
    // that took its place is left alone.
    if (shared() == this)
        setShared(nullptr);
    m_searchEngineAccess.reset();
    // Teardown runs from users to providers: store objects and followers, then the context, then
    // the coordinator, then the model.
    forgetStoreObjects();
    m_metaDataFollower.reset();
    m_metaDataChanges.reset();
    m_context.reset();
    m_coordinator.reset();
    m_model.reset();
}

void KitchoraController::setNeighbours(Neighbours neighbours)
{
    m_recipeController
        = neighbours.recipeController ? neighbours.recipeController : m_idleRecipeController.get();
    m_givenCollectionsController = neighbours.collectionsController;
    // Passing nullptr recomputes the collections controller from the newly given one, so a stale
    // given controller is not kept.
    setCollectionsController(nullptr);
    m_groceryListController = neighbours.groceryListController ? neighbours.groceryListController
                                                               : m_idleGroceryListController.get();
    m_dropbox = neighbours.dropbox ? neighbours.dropbox : m_unlinkedDropbox.get();
    m_databaseImport
        = neighbours.databaseImport ? neighbours.databaseImport : m_unavailableDatabaseImport.get();
    m_importProgress = neighbours.importProgress;
    m_cloudAccount = neighbours.cloudAccount ? neighbours.cloudAccount : m_unconfiguredCloudAccount.get();
    m_searchEngine = neighbours.searchEngine ? neighbours.searchEngine : m_searchCacheEngine.get();
    m_makeUploader = std::move(neighbours.makeUploader);
    m_webRecipeService
        = neighbours.webRecipeService ? neighbours.webRecipeService : m_unavailableWebRecipeService.get();
    m_importWindow = neighbours.importWindow;
}

void KitchoraController::setMainWindowAccess(
    MainWindowAccess* window, std::function<void(ManagedObject* recipe)> beginFirstSubmitUsernameSheet)
{
    m_window = window;
    m_beginFirstSubmitUsernameSheet = std::move(beginFirstSubmitUsernameSheet);
}

void KitchoraController::setCollectionsController(CollectionsControllerService* collectionsController)
{
    // Precedence is the explicit argument, then the neighbour's controller, then the idle one, so
    // m_collectionsController is never null.
    m_collectionsController = collectionsController ? collectionsController
        : m_givenCollectionsController              ? m_givenCollectionsController
                                                    : m_idleCollectionsController.get();
}

void KitchoraController::presentError(const Error& error)
{
    m_presenter.presentError(error);
}

ManagedObject* KitchoraController::libraryCollection()
{
    // Set up lazily; while setup leaves it null, each call tries again.
    if (!m_libraryCollection)
        setupLibrary();
    return m_libraryCollection;
}

ManagedObject* KitchoraController::devicesFolder()
{
    if (!m_devicesFolder)
        setupDevicesFolder();
    return m_devicesFolder;
}

void KitchoraController::updateSmartCollections()
{
    m_collectionsController->updateSmartCollections();
}

void KitchoraController::rearrangeCollections()
{
    m_collectionsController->rearrangeCollections();
}

ManagedObject* KitchoraController::searchCache()
{
    return m_searchEngine->searchCache();
}

UnitsEngine& KitchoraController::unitsEngine()
{
    return UnitsEngine::defaultEngine();
}

void KitchoraController::startLoading()
{
    // A count of zero or below restarts at 1 and signals true only on that first start. For
    // example, start, start, done, done gives 1 (true), 2, 1, 0 (false).
    if (m_loadCount < 1) {
        m_loadCount = 1;
        emit isLoadingChanged(true);
        return;
    }
    ++m_loadCount;
}

void KitchoraController::doneLoading()
{
    // A load that was never started (or ended twice) must not leave the count below zero, where
    // the next start would not show the indicator.
    if (m_loadCount < 1)
        return;
    if (m_loadCount == 1) {
        m_loadCount = 0;
        emit isLoadingChanged(false);
        return;
    }
    --m_loadCount;
}

QString KitchoraController::getUsername() const
{
    const QString name = UserDefaults::standardUserDefaults().stringForKey(KROnlineUsername);
    // An unset or empty name shows the placeholder rather than a blank user name.
    return isEmpty(name) ? kPlaceholderUsername : name;
}

QVariant KitchoraController::infoValueForKey(const QString& key)
{
    // The keys follow bundle info names; an unknown key gives an invalid QVariant, which the
    // version accessors turn into an empty string.
    if (key == QLatin1String("CFBundleShortVersionString"))
        return QStringLiteral(KITCHORA_VERSION);
    if (key == QLatin1String("CFBundleVersion"))
        return QStringLiteral(KITCHORA_BUILD);
    if (key == QLatin1String("NSHumanReadableCopyright"))
        return tr("Copyright © 2026 the Kitchora developers. All rights reserved.");
    return {};
}

QString KitchoraController::majorVersion()
{
    return infoValueForKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString KitchoraController::buildVersion()
{
    return infoValueForKey(QStringLiteral("CFBundleVersion")).toString();
}

QString KitchoraController::copyrightString()
{
    return infoValueForKey(QStringLiteral("NSHumanReadableCopyright")).toString();
}

std::optional<QString> KitchoraController::completionForPartialString(const QString& partial)
{
    const std::shared_ptr<IngredientTrie> trie = IngredientTrie::defaultIngredientTrie();
    // The trie may be absent, and then no completion is offered.
    return trie ? trie->firstCompletionForPartialString(partial) : std::nullopt;
}

bool KitchoraController::canRemoveCollection()
{
    // The cast gives null when nothing is selected or the selection is not a RecipeCollection;
    // removal is then allowed. Only the library and import collections refuse it.
    auto* selected = dynamic_cast<RecipeCollection*>(m_collectionsController->selectedCollection());
    return !(selected && (selected->isLibrary() || selected->isImportCollection()));
}

bool KitchoraController::isImportedCollection()
{
    auto* selected = dynamic_cast<RecipeCollection*>(m_collectionsController->selectedCollection());
    return selected && selected->isImportCollection();
}

void KitchoraController::scheduleRecipeUpdate(std::optional<double> seconds)
{
    // The QPointer lets the delayed task notice a destroyed controller and do nothing.
    QPointer<KitchoraController> self(this);
    m_recipeUpdateTask = RunLoop::postAfterDelay(seconds.value_or(kDefaultRecipeUpdateDelay), [self] {
        if (self) {
            // The id is cleared before the update starts, so the destructor does not cancel a task
            // that has already run.
            self->m_recipeUpdateTask = 0;
            self->startRecipeUpdate();
        }
    });
}

void KitchoraController::startRecipeUpdate()
{
    // Only one uploader is made per controller; once one exists, later update requests do nothing.
    if (m_uploader)
        return;
    // When there is no factory, or the factory returns null, the idle uploader is used, so start()
    // always has a target.
    m_uploader = m_makeUploader ? m_makeUploader() : nullptr;
    if (!m_uploader)
        m_uploader = std::make_unique<IdleBackgroundUploader>();
    m_uploader->start();
}
