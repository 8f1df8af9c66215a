#include "SearchImportWiring.h"

#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "ContextualMenuEngine.h"
#include "ImportService.h"
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "MGImporter.h"
#include "MainWindow.h"
#include "QtMGImportProgress.h"
#include "RecipeCollection.h"
#include "RecipeController.h"
#include "RecipePageWiring.h"
#include "RecipeTableView.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchView.h"

#include <QCoreApplication>

SearchImportWiring::SearchImportWiring(KitchoraProgram& program, WebSearchService& webRecipes)
    : m_program(program)
    , m_webRecipes(webRecipes)
{
    KitchoraProgram* self = &m_program;
    // The other recipe program's database import, its progress sheet over the library window.
    m_importProgress = std::make_unique<QtMGImportProgress>();
    m_databaseImport = std::make_unique<MGImporter>(*m_importProgress);
    SearchEngine::setSharedWebService(&m_webRecipes);

    // The import window, made when first opened; a new recipe shows in the library window, read
    // on the page: leaving it in editing would keep the card's placeholders in front of the user
    // and in the store.
    ImportController::Outlets outlets;
    outlets.showRecipe = [self](ManagedObject* recipe) {
        if (self->madeWindow())
            self->madeWindow()->selectRecipe(recipe);
    };
    outlets.recipePageEditable = [self] { return self->recipePage().controller().editable(); };
    outlets.editRecipe = [self] { self->recipePage().controller().edit(); };
    outlets.openFiles = [self](const QStringList& paths) {
        if (self->madeController())
            self->madeController()->openFiles(paths);
    };
    outlets.supportedFileExtensions = [] { return KitchoraController::supportedFileExtensions(); };
    m_imports = std::make_unique<ImportService>(std::move(outlets));
}

SearchImportWiring::~SearchImportWiring()
{
    m_searchController.reset();
    SearchEngine::sharedSearchEngine().setPane({});
    SearchEngine::setSharedWebService(nullptr);
}

void SearchImportWiring::makeSearchPane()
{
    KitchoraProgram* self = &m_program;
    KitchoraController& controller = m_program.controller();
    SearchEngine::sharedSearchEngine().setPane({ {}, {}, [&controller] { controller.doneLoading(); }, {} });
    // The search pane: its fields above the middle pane, its results in place of the recipe list.
    SearchController::Outlets outlets;
    outlets.searchResultsTableHidden = [&controller] { return controller.searchResultsTableHidden(); };
    outlets.setSearchResultsTableHidden
        = [&controller](bool hidden) { controller.setSearchResultsTableHidden(hidden); };
    outlets.selectedCollection
        = [self] { return self->madeWindow() ? self->madeWindow()->selectedCollection() : nullptr; };
    outlets.selectCollection = [self](ManagedObject* collection) {
        if (self->madeWindow())
            self->madeWindow()->selectCollection(collection);
    };
    outlets.currentRecipe = [self] { return self->recipePage().controller().currentRecipe(); };
    outlets.recipeContextualMenu = [self](ManagedObject* recipe) -> QMenu* {
        ContextualMenuEngine* menus = self->recipePage().menus();
        return menus ? menus->qmenuForRecipe(recipe) : nullptr;
    };
    outlets.setRecipePageEditable
        = [self](bool editable) { self->recipePage().controller().setEditable(editable); };
    outlets.pageSelectionDidChange = [self](bool fromSearchResults) {
        self->recipePage().controller().observedSelectionDidChange(fromSearchResults
                ? RecipeControllerService::ObservedController::SearchResults
                : RecipeControllerService::ObservedController::RecipeList,
            QStringLiteral("selection"));
    };
    outlets.recipeTableView = [self]() -> QWidget* {
        return self->madeWindow() ? self->madeWindow()->recipeTableView() : nullptr;
    };
    outlets.collectionsOutlineView = [self]() -> QWidget* {
        return self->madeWindow() ? self->madeWindow()->collectionsOutlineView() : nullptr;
    };
    outlets.startLoading = [&controller] { controller.startLoading(); };
    outlets.doneLoading = [&controller] { controller.doneLoading(); };
    outlets.webSearchOffReason = [](const QString& failure) {
        // The client's own words when it has no address to send to.
        return failure
                == QCoreApplication::translate(
                    "QLMKitchoraCloudAgent", "No web recipe service is configured.")
            ? QObject::tr("no web recipe service is configured.")
            : QString();
    };
    m_searchController = std::make_unique<SearchController>(
        SearchEngine::sharedSearchEngine(), &m_webRecipes, std::move(outlets));
    QObject::connect(&controller, &KitchoraController::isLoadingChanged, m_searchController.get(),
        [pane = m_searchController.get()](bool loading) { pane->setBusy(loading); });
    m_searchController->setBusy(controller.isLoading());
}

void SearchImportWiring::attachToWindow()
{
    m_importProgress->setParentWindow(&m_program.window());
    // Going to another collection leaves the search: its words go from the fields, which would
    // otherwise stand over a list they do not filter. The search showing its own results stays.
    SearchController* search = m_searchController.get();
    if (!search)
        return;
    QObject::connect(&m_program.window().collectionsController(),
        &CollectionsController::selectedCollectionChanged, search, [search](ManagedObject* collection) {
            const auto* recipes = dynamic_cast<const RecipeCollection*>(collection);
            if (!recipes || recipes->isSearchCache() || search->getSearchTerms().isEmpty())
                return;
            if (SearchView* fields = search->searchView())
                fields->clearAllSearchFields();
        });
}
