#include "KitchoraProgram.h"

#include "Autosave.h"
#include "BlogController.h"
#include "CloudAgentWebService.h"
#include "DeviceSharing.h"
#include "FetchRequest.h"
#include "GroceryListController.h"
#include "GroceryListPane.h"
#include "ImportService.h"
#include "KRApplicationScripting.h"
#include "KitchoraController.h"
#include "LaunchHandOver.h"
#include "LibraryLock.h"
#include "Log.h"
#include "MGImporter.h"
#include "MainWindow.h"
#include "ManagedObjectContext.h"
#include "MoveToApplications.h"
#include "PersistentStore.h"
#include "PreferencesController.h"
#include "ProgramParts.h"
#include "QtMGImportProgress.h"
#include "QtPresenter.h"
#include "QuitSignals.h"
#include "RVFullScreenController.h"
#include "RecipeArrayController.h"
#include "RecipeController.h"
#include "RecipeMO.h"
#include "RecipePageWiring.h"
#include "RunLoop.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SaveFailure.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchImportWiring.h"
#include "WebServiceWiring.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

namespace
{

// A recipe is marked as being edited while its card is open for editing, which shows the card's
// placeholders. A run that ended without leaving editing (killed, or a power cut) leaves the mark
// in the store; the next launch takes it off, with the placeholders.
void endEditingLeftByLastRun(ManagedObjectContext* context)
{
    if (!context)
        return;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("editing == YES")));
    Error error;
    const std::optional<QList<ManagedObject*>> recipes = context->executeFetchRequest(request, &error);
    if (!recipes)
        return;
    for (ManagedObject* object : *recipes) {
        if (auto* recipe = dynamic_cast<RecipeMO*>(object))
            recipe->setEditing(false);
    }
}

} // namespace

KitchoraProgram::KitchoraProgram(Options options)
    : m_options(std::move(options))
    , m_presenter(m_options.presenter ? std::move(m_options.presenter) : std::make_unique<QtPresenter>())
{
    makeScripting();
}

KitchoraProgram::~KitchoraProgram()
{
    m_autosave.reset();
    m_signals.reset();
    // What lives in or over the window lets go of it first; the window goes before the
    // controller whose store it shows.
    if (m_recipePage)
        m_recipePage->detachFromWindow();
    if (m_searchImport)
        m_searchImport->detachFromWindow();
    if (m_groceries)
        m_groceries->setOutlets({});
    if (m_controller)
        m_controller->setMainWindowAccess(nullptr);
    if (auto* presenter = dynamic_cast<QtPresenter*>(m_presenter.get()))
        presenter->setParentWindow(nullptr);
    m_window.reset();
    m_controller.reset();
    m_searchImport.reset();
    m_webService.reset();
    m_deviceSharing.reset();
    m_recipePage.reset();
    m_groceries.reset();
    // The name goes before the library is let go, so a launch that finds the lock free finds the
    // name free too.
    m_scripting.reset();
    m_library.reset();
}

KitchoraController& KitchoraProgram::controller()
{
    return *m_controller;
}
MainWindow& KitchoraProgram::window()
{
    return *m_window;
}
RecipePageWiring& KitchoraProgram::recipePage()
{
    return *m_recipePage;
}
SearchImportWiring& KitchoraProgram::searchImport()
{
    return *m_searchImport;
}
DeviceSharing& KitchoraProgram::deviceSharing()
{
    return *m_deviceSharing;
}
GroceryListController& KitchoraProgram::groceries()
{
    return *m_groceries;
}
Presenter& KitchoraProgram::presenter()
{
    return *m_presenter;
}
Autosave& KitchoraProgram::autosave()
{
    return *m_autosave;
}

void KitchoraProgram::makeScripting()
{
    KRApplicationScripting::Hooks hooks;
    hooks.context = [this] { return m_controller ? m_controller->managedObjectContext() : nullptr; };
    hooks.selectedRecipe
        = [this] { return m_recipePage ? m_recipePage->controller().currentRecipe() : nullptr; };
    hooks.openFiles = [this](const QStringList& paths) {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
        if (!paths.isEmpty() && m_controller)
            m_controller->openHandedFiles(paths);
    };
    hooks.importText = [this](const QString& text) {
        return m_searchImport ? m_searchImport->importService().importText(text) : QString();
    };
    hooks.tellUser = [this](const QString& message) {
        if (m_presenter)
            m_presenter->showMessage(message);
    };
    m_scripting = std::make_unique<KRApplicationScripting>(std::move(hooks));
}

std::optional<int> KitchoraProgram::handOffToRunningProgram()
{
    m_library = std::make_unique<LibraryLock>(KitchoraController::storePath());
    const bool haveLibrary = m_library->take();
    const QDBusConnection& bus = m_options.bus;
    // One program per user: a second launch hands its files to the running one and ends.
    if (haveLibrary && (!bus.isConnected() || m_scripting->registerOn(bus)))
        return std::nullopt;
    if (bus.isConnected()) {
        if (const std::optional<int> status = handOverTo(bus))
            return status;
    }
    // No program took the launch over; one that has the library open all the same keeps it.
    if (haveLibrary)
        return std::nullopt;
    refuseLaunch();
    return 1;
}

std::optional<int> KitchoraProgram::handOverTo(const QDBusConnection& bus)
{
    if (m_options.handedText) {
        QString error;
        if (KRApplicationScripting::handTextToRunningProgram(bus, *m_options.handedText, &error)) {
            if (!error.isEmpty())
                tellRefusal(error);
            return error.isEmpty() ? 0 : 1;
        }
    }
    QStringList absolute;
    absolute.reserve(m_options.files.size());
    for (const QString& file : std::as_const(m_options.files))
        absolute.append(QFileInfo(file).absoluteFilePath());
    // The running program takes a bounded number of paths per call; a long command line goes over
    // in several calls.
    const LaunchHandOver::Outcome outcome
        = LaunchHandOver::handOver(absolute, [&bus](const QStringList& batch, QString* refusal) {
              return KRApplicationScripting::handFilesToRunningProgram(bus, batch, refusal);
          });
    if (!outcome.handed)
        return std::nullopt;
    if (!outcome.failures.isEmpty())
        tellRefusal(outcome.failures.join(QLatin1Char('\n')));
    return outcome.failures.isEmpty() ? 0 : 1;
}

void KitchoraProgram::refuseLaunch()
{
    QStringList message { m_library->inUseMessage() };
    const QStringList& files = m_options.files;
    if (files.size() == 1)
        message.append(tr("The file “%1” was not opened.").arg(QFileInfo(files.constFirst()).fileName()));
    else if (files.size() > 1)
        message.append(tr("The %1 files given were not opened.").arg(QString::number(files.size())));
    if (m_options.handedText)
        message.append(tr("The text given was not imported."));
    tellRefusal(message.join(QLatin1Char(' ')));
}

void KitchoraProgram::tellRefusal(const QString& message)
{
    std::fprintf(stderr, "kitchora: %s\n", qPrintable(message));
    // Started from a menu or a file manager, there is no terminal to read.
    m_presenter->runAlert(message, { tr("OK") });
}

void KitchoraProgram::makeParts()
{
    // The grocery lists outlive the window that shows them.
    m_groceries = std::make_unique<GroceryListController>(*m_presenter);
    m_recipePage = std::make_unique<RecipePageWiring>();
    // Device sharing works on the synced folder the user chose, kept from run to run.
    m_deviceSharing = m_options.chooseSyncedFolder
        ? std::make_unique<DeviceSharing>(m_options.chooseSyncedFolder)
        : std::make_unique<DeviceSharing>();
    m_webService = std::make_unique<WebServiceWiring>();
    // Made with the web service and before the controller installs the library, so the engine
    // reads its cache once the launch has opened the store.
    SearchEngine& searchEngine = SearchEngine::sharedSearchEngine();
    m_controller = std::make_unique<KitchoraController>(*m_presenter, KitchoraController::Environment {});
    KitchoraController& controller = *m_controller;
    m_webService->connectUsername(controller);
    m_searchImport = std::make_unique<SearchImportWiring>(
        controller, searchEngine, m_webService->webService(), m_recipePage->controller());
    controller.setNeighbours({
        .recipeController = &m_recipePage->controller(),
        .searchEngine = &searchEngine,
        .groceryListController = m_groceries.get(),
        .dropbox = &m_deviceSharing->service(),
        .databaseImport = &m_searchImport->databaseImport(),
        .cloudAccount = &m_webService->webService(),
        .makeUploader = WebServiceWiring::uploaderFactory(controller),
        .webRecipeService = &m_webService->webService(),
        .importWindow = &m_searchImport->importService(),
        .importProgress = &m_searchImport->importProgress(),
    });
    m_groceries->setDropbox(&controller.dropbox());
    m_groceries->setFolder(KitchoraController::applicationSupportFolder());
    m_window = std::make_unique<MainWindow>(controller);
}

void KitchoraProgram::wireParts()
{
    MainWindow& window = *m_window;
    // Files arriving from the devices' folders turn the devices folder's icon into a spinner.
    m_deviceSharing->showFetchesOn(window.collectionsController());
    window.setGroceryListPane(new GroceryListPane(*m_groceries));
    const ProgramParts parts {
        .presenter = *m_presenter,
        .controller = *m_controller,
        .window = window,
        .groceries = *m_groceries,
        .recipePage = m_recipePage->controller(),
        .recipeMenus = m_recipePage->menus(),
        .search = *m_searchImport->searchController(),
    };
    m_searchImport->attachToWindow(parts);
    m_groceries->setOutlets({
        .selectCollection = [&window](ManagedObject* collection) { window.selectCollection(collection); },
        .selectedRecipes =
            [&window] {
                QList<ManagedObject*> recipes;
                for (const QVariant& recipe : window.recipeArrayController().selectedObjects())
                    recipes.append(recipe.value<ManagedObject*>());
                return recipes;
            },
        .sendMail = {},
    });
    window.setOpenSharingPreferences(
        [&window] { window.preferencesController().showPane(QStringLiteral("Sharing")); });
    m_recipePage->attachToWindow(parts);
    if (auto* presenter = dynamic_cast<QtPresenter*>(m_presenter.get()))
        presenter->setParentWindow(&window);
    // Sharing without an online name asks for one first.
    m_controller->setMainWindowAccess(&window, [&window](ManagedObject* recipe) {
        window.preferencesController().beginFirstSubmitUsernameSheet(recipe);
    });
}

void KitchoraProgram::launch()
{
    makeParts();
    wireParts();
    connectQuit();

    m_controller->awakeFromNib();
    // The library file was found unusable and the user chose to quit: nothing is shown or written.
    if (m_controller->libraryRefused()) {
        m_quit = true;
        if (m_options.exit)
            m_options.exit(1);
        else
            RunLoop::postToMain([] { QCoreApplication::exit(1); });
        return;
    }
    m_groceries->awakeFromNib();
    m_controller->applicationWillFinishLaunching();
    endEditingLeftByLastRun(m_controller->managedObjectContext());
    m_window->reloadLibrary();
    if (m_options.windowMade)
        m_options.windowMade(m_window.get());
    m_window->show();
    m_controller->applicationDidFinishLaunching();
    {
        MoveToApplications::Environment environment = MoveToApplications::Environment::current();
        const auto launchCopy = environment.launch;
        // The installed copy must find the bus name and the library free, or it would hand over to
        // this one or be kept out.
        environment.launch = [this, launchCopy](const QString& path) {
            if (m_scripting)
                m_scripting->unregister();
            m_library->release();
            return launchCopy(path);
        };
        m_controller->installInApplicationsDirectoryIfDesired(environment,
            [](int status) { RunLoop::postToMain([status] { QCoreApplication::exit(status); }); });
    }

    makeAutosave();

    // Posted after the launch's own next-pass work (the clean-up of recipes that belong to no
    // collection), so the lists are read again once that is done.
    RunLoop::postToMain([this] { runLaunchedWork(); });
}

void KitchoraProgram::makeAutosave()
{
    ManagedObjectContext* context = m_controller->managedObjectContext();
    if (!context)
        return;
    Autosave::Hooks hooks;
    // What is typed on the card counts as unsaved too, and goes into its recipe (editing goes
    // on) before the save.
    RecipeController& page = m_recipePage->controller();
    // The first failed save is told at once, with its cause; again only after one has worked.
    hooks.save = [this, &page] {
        return page.saveKeepingEditing([this] {
            Error error;
            if (m_controller->managedObjectContext()->save(&error)) {
                m_autosaveFailureTold = false;
                return true;
            }
            Log::logf(QStringLiteral("Autosave failed: %1"), error.localizedDescription);
            if (!m_autosaveFailureTold) {
                m_autosaveFailureTold = true;
                presenter().showMessage(SaveFailure::autosaveMessage(error));
            }
            return false;
        });
    };
    hooks.hasUnsavedChanges = [&page] { return page.hasUnsavedChanges(); };
    hooks.unsavedChanged = [this](bool unsaved) { m_window->setWindowModified(unsaved); };
    // The title marks unsaved changes while they wait for the save. A library that cannot be
    // written says so from the start, not at its first failed save.
    QString title = m_window->windowTitle().remove(QStringLiteral("[*]"));
    if (const PersistentStore* store = m_controller->currentStore(); store && store->isReadOnly())
        title = tr("%1 (Read-Only)").arg(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    m_window->setWindowTitle(title + QStringLiteral("[*]"));
    m_autosave = std::make_unique<Autosave>(*context, std::move(hooks));
    connect(&page, &RecipeController::cardEdited, m_autosave.get(), &Autosave::noteChange);
}

void KitchoraProgram::runLaunchedWork()
{
    m_window->reloadLibraryAfterLaunch();
    // Without a window manager the window may never be activated; the first-run question must
    // come all the same.
    if (m_controller->isSetupSheetPending())
        m_window->windowDidBecomeMain();
    if (!m_options.files.isEmpty())
        m_controller->openFiles(m_options.files);
    if (m_options.handedText) {
        const QString error = m_searchImport->importService().importText(*m_options.handedText);
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    // scripts/screenshot pictures a secondary window: "Preferences" or "Preferences/<pane>".
    const QString open = qEnvironmentVariable("KITCHORA_OPEN_WINDOW");
    if (open.section(QLatin1Char('/'), 0, 0) == QStringLiteral("Preferences"))
        m_window->preferencesController().showPane(open.section(QLatin1Char('/'), 1));
    // scripts/screenshot --search types into the first search field, which takes the focus here.
    SearchController* search = m_searchImport->searchController();
    if (qEnvironmentVariableIsSet("KITCHORA_SEARCH") && search->searchView()
        && !search->searchView()->searchFields().isEmpty()) {
        m_window->activateWindow();
        search->searchView()->searchFields().first()->searchField()->setFocus();
    }
    // "Import", with KITCHORA_IMPORT_FILE: the import window holding that file.
    if (open == QStringLiteral("Import")) {
        m_controller->openImportWindow();
        const QString file = qEnvironmentVariable("KITCHORA_IMPORT_FILE");
        ImportService& imports = m_searchImport->importService();
        if (!file.isEmpty() && imports.importController().readDataForFilename(file))
            imports.importController().findAreas();
    }
    // "Blog" or "Blog/<tab>": the blog sheet for the shown recipe, at that tab.
    if (open.section(QLatin1Char('/'), 0, 0) == QStringLiteral("Blog") && m_recipePage->blog()) {
        m_recipePage->blog()->showWindow();
        if (!open.section(QLatin1Char('/'), 1).isEmpty())
            m_recipePage->blog()->selectTab(open.section(QLatin1Char('/'), 1));
    }
    // Reading and sorting a big library's list at launch leaves megabytes freed inside the heap,
    // which the allocator keeps unless asked; the launch is done, so they go back to the system,
    // with the pages the launch's reads left in SQLite's cache.
    if (PersistentStore* store = m_controller->currentStore())
        store->releaseMemory();
    malloc_trim(0);
}

void KitchoraProgram::connectQuit()
{
    m_window->setQuitHandler([this] { return quit(QuitReason::Window); });
    auto* application = QCoreApplication::instance();
    // Whatever else ends the event loop still runs the sequence (once).
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { quit(QuitReason::ApplicationExit); });
    if (auto* gui = qobject_cast<QGuiApplication*>(application)) {
        // The desktop session ending: save now, while the session manager waits for us.
        connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { quit(QuitReason::SessionEnding); });
        // Another program taking the focus ends cooking mode. Looked at again once the event loop
        // is back, so a focus hand-over between two of our own windows doesn't count.
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                return;
            QTimer::singleShot(0, this, [this] {
                if (m_controller && QGuiApplication::applicationState() != Qt::ApplicationActive)
                    m_controller->applicationWillResignActive();
            });
        });
    }
    if (m_options.catchSignals) {
        m_signals = std::make_unique<QuitSignals>();
        connect(m_signals.get(), &QuitSignals::quitRequested, this, [this] { quit(QuitReason::Signal); });
    }
}

bool KitchoraProgram::quit(QuitReason reason)
{
    if (m_quit)
        return true;
    // Asked again while the user is being asked whether to quit: that answer decides.
    if (m_quitting)
        return false;
    m_quitting = true;
    const bool mayCancel = reason == QuitReason::Window;
    RecipeController& page = m_recipePage->controller();
    if (page.fullScreen())
        page.toggleFullScreen();
    // What is typed on the card is the user's: the save below first has the window write it back
    // into the recipe, which leaves editing (its placeholders go), as when another recipe is chosen.
    // A database import still running ends (and saves what it made).
    m_searchImport->databaseImport().cancelMacGourmetImport();
    const KitchoraController::TerminateReply reply = m_controller->applicationShouldTerminate();
    if (reply == KitchoraController::TerminateReply::Cancel && mayCancel) {
        m_quitting = false;
        return false;
    }
    m_quit = true;
    m_autosave.reset();
    // A search index being made on a worker is given up before the last save: no thread is left
    // writing the library once it closes.
    SearchEngine::sharedSearchEngine().stopMakingStoredIndex();
    m_controller->applicationWillTerminate();
    m_groceries->applicationWillTerminate();
    if (reason == QuitReason::ApplicationExit)
        return true;
    if (m_options.exit)
        m_options.exit(0);
    else
        QCoreApplication::exit(0);
    return true;
}
