#include "SearchImportWiring.h"

#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "ContextualMenuEngine.h"
#include "ImportService.h"
#include "KitchoraController.h"
#include "MGImporter.h"
#include "MainWindow.h"
#include "ProgramParts.h"
#include "QtMGImportProgress.h"
#include "RecipeCollection.h"
#include "RecipeController.h"
#include "RecipeTableView.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchView.h"

#include <QCoreApplication>

SearchImportWiring::SearchImportWiring(KitchoraController& controller, SearchEngine& engine,
    WebSearchService& webRecipes, RecipeController& recipePage)
    : m_engine(engine)
{
    // The other recipe program's database import into the library's store, its progress sheet
    // over the library window.
    m_importProgress = std::make_unique<QtMGImportProgress>();
    m_databaseImport = std::make_unique<MGImporter>(*m_importProgress, controller);

    // The import window, made when first opened, its recipes saved in the library's store; a new
    // recipe shows in the library window, read on the page: leaving it in editing would keep the
    // card's placeholders in front of the user and in the store.
    m_imports = std::make_unique<ImportService>(ImportController::Outlets {
        .showRecipe = [&controller](ManagedObject* recipe) { controller.showRecipe(recipe); },
        .recipePageEditable = [&recipePage] { return recipePage.editable(); },
        .editRecipe = [&recipePage] { recipePage.edit(); },
        .openFiles = [&controller](const QStringList& paths) { controller.openFiles(paths); },
        .supportedFileExtensions = [] { return KitchoraController::supportedFileExtensions(); },
        .managedObjectContext = [&controller] { return controller.managedObjectContext(); },
        .presentError = [&controller](const Error& error) { controller.presentError(error); },
    });

    // The search pane: its fields above the middle pane, its results in place of the recipe list.
    m_engine.setPane({
        .endSearch = {},
        .searchFailed = {},
        .doneLoading = [&controller] { controller.doneLoading(); },
        .sortDescriptors = {},
    });
    m_searchController
        = std::make_unique<SearchController>(m_engine, &webRecipes, SearchController::Outlets {});
    QObject::connect(&controller, &KitchoraController::isLoadingChanged, m_searchController.get(),
        [pane = m_searchController.get()](bool loading) { pane->setBusy(loading); });
    m_searchController->setBusy(controller.isLoading());
}

SearchImportWiring::~SearchImportWiring()
{
    m_searchController.reset();
    m_engine.setPane({});
}

void SearchImportWiring::attachToWindow(const ProgramParts& parts)
{
    KitchoraController& controller = parts.controller;
    MainWindow& window = parts.window;
    RecipeController& page = parts.recipePage;
    ContextualMenuEngine& menus = parts.recipeMenus;
    // Bound before the window shows the pane, which builds the keyboard loop through the window's
    // lists.
    m_searchController->setOutlets({
        .searchResultsTableHidden = [&controller] { return controller.searchResultsTableHidden(); },
        .setSearchResultsTableHidden
        = [&controller](bool hidden) { controller.setSearchResultsTableHidden(hidden); },
        .selectedCollection = [&window] { return window.selectedCollection(); },
        .selectCollection = [&window](ManagedObject* collection) { window.selectCollection(collection); },
        .currentRecipe = [&page] { return page.currentRecipe(); },
        .setRecipePageEditable = [&page](bool editable) { page.setEditable(editable); },
        .pageSelectionDidChange =
            [&page](bool fromSearchResults) {
                page.observedSelectionDidChange(fromSearchResults
                        ? RecipeControllerService::ObservedController::SearchResults
                        : RecipeControllerService::ObservedController::RecipeList,
                    QStringLiteral("selection"));
            },
        .recipeContextualMenu = [&menus](ManagedObject* recipe) { return menus.qmenuForRecipe(recipe); },
        .recipeTableView = [&window]() -> QWidget* { return window.recipeTableView(); },
        .collectionsOutlineView = [&window]() -> QWidget* { return window.collectionsOutlineView(); },
        .startLoading = [&controller] { controller.startLoading(); },
        .doneLoading = [&controller] { controller.doneLoading(); },
        .webSearchOffReason =
            [](const QString& failure) {
                // The client's own words when it has no address to send to.
                return failure
                        == QCoreApplication::translate(
                            "QLMKitchoraCloudAgent", "No web recipe service is configured.")
                    ? QObject::tr("no web recipe service is configured.")
                    : QString();
            },
    });
    window.setSearchController(m_searchController.get());
    m_importProgress->setParentWindow(&window);
    // Going to another collection leaves the search: its words go from the fields, which would
    // otherwise stand over a list they do not filter. The search showing its own results stays.
    SearchController* search = m_searchController.get();
    QObject::connect(&window.collectionsController(), &CollectionsController::selectedCollectionChanged,
        search, [search](ManagedObject* collection) {
            const auto* recipes = dynamic_cast<const RecipeCollection*>(collection);
            if (!recipes || recipes->isSearchCache() || search->getSearchTerms().isEmpty())
                return;
            if (SearchView* fields = search->searchView())
                fields->clearAllSearchFields();
        });
}

void SearchImportWiring::detachFromWindow()
{
    m_searchController->setOutlets({});
}
