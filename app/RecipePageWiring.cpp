#include "RecipePageWiring.h"

#include "AppleRemote.h"
#include "BlogController.h"
#include "ContextualMenuEngine.h"
#include "CookingModeSheet.h"
#include "DesktopSearch.h"
#include "GroceryList.h"
#include "GroceryListController.h"
#include "KeyspanFrontRowControl.h"
#include "KitchoraController.h"
#include "KitchoraProgram.h"
#include "MailController.h"
#include "MainWindow.h"
#include "Presenter.h"
#include "QtMenuSheets.h"
#include "RVFullScreenController.h"
#include "RVRecipeView.h"
#include "RecipeArrayController.h"
#include "RecipeCollection.h"
#include "RecipeController.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RecipeSharing.h"
#include "RecipeTableView.h"
#include "RemoteControlContainer.h"
#include "SearchController.h"
#include "SearchImportWiring.h"
#include "SearchResult.h"
#include "SearchTerm.h"
#include "ToolbarController.h"
#include "iChatTheaterController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace
{

SearchController* searchPaneOf(KitchoraProgram& program)
{
    SearchImportWiring* searchImport = program.madeSearchImport();
    return searchImport ? searchImport->searchController() : nullptr;
}

} // namespace

RecipePageWiring::RecipePageWiring(KitchoraProgram& program)
    : m_program(program)
{
    KitchoraProgram* self = &m_program;
    // Cooking mode for the shown recipe, driven also by an infrared or USB remote while it is on.
    m_remotes
        = std::make_unique<RemoteControlContainer>([this](int identifier, bool pressedDown, RemoteControl*) {
              if (m_cooking)
                  m_cooking->sendRemoteButtonEvent(identifier, pressedDown);
          });
    m_remotes->instantiateAndAddRemoteControlDeviceWithClass<AppleRemote>();
    m_remotes->instantiateAndAddRemoteControlDeviceWithClass<KeyspanFrontRowControl>();
    RVFullScreenController::Outlets cookingOutlets;
    cookingOutlets.startListeningToRemote = [this] { m_remotes->startListening(); };
    cookingOutlets.stopListeningToRemote = [this] { m_remotes->stopListening(); };
    m_cooking = std::make_unique<RVFullScreenController>(std::move(cookingOutlets));

    // The page asks the window for the selections that decide which recipe it shows.
    RecipeController::Outlets outlets;
    outlets.managedObjectContext = [self] {
        return self->madeController() ? self->madeController()->managedObjectContext() : nullptr;
    };
    outlets.presentError = [self](const Error& error) {
        if (self->madeController())
            self->madeController()->presentError(error);
    };
    outlets.recipeListSelection
        = [self] { return self->madeWindow() ? self->madeWindow()->selectedRecipe() : nullptr; };
    outlets.selectedCollectionKind = [self] {
        const auto* collection = dynamic_cast<const RecipeCollection*>(
            self->madeWindow() ? self->madeWindow()->selectedCollection() : nullptr);
        return collection ? collection->valueForKey(QStringLiteral("kind")).toString() : QString();
    };
    outlets.searchResultsTableHidden
        = [self] { return !self->madeController() || self->madeController()->searchResultsTableHidden(); };
    outlets.searchSelection = [self] {
        SearchController* pane = searchPaneOf(*self);
        return pane ? pane->searchSelection() : nullptr;
    };
    outlets.searchSelectionIsLocal = [self] {
        SearchController* pane = searchPaneOf(*self);
        return !pane || pane->selectionIsLocal();
    };
    outlets.groceryListsTableHidden
        = [self] { return !self->madeWindow() || self->madeWindow()->groceryListsTableHidden(); };
    outlets.deleteSelectedRecipe = [self] {
        if (self->madeWindow())
            self->madeWindow()->recipeTableView()->deleteSelectedRows();
    };
    outlets.mainWindowIsKey = [self] { return self->madeWindow() && self->madeWindow()->isActiveWindow(); };
    outlets.contextualMenuForAttributeValue
        = [this](const QString& keyPath, quint64 index, QWidget* parent) -> QMenu* {
        return m_menus ? m_menus->qmenuForAttributeValue(keyPath, index, parent) : nullptr;
    };
    outlets.enterFullScreenForRecipe = [this](ManagedObject* recipe) {
        return m_cooking->enterFullScreenForRecipe(dynamic_cast<RecipeMO*>(recipe));
    };
    outlets.exitFullScreen
        = [this] { m_cooking->exitFullScreen(RVFullScreenController::Sender::RecipeController); };
    outlets.runFullScreenSheet
        = [self](bool& showAgain) { return CookingModeSheet::run(self->madeWindow(), showAgain); };
    outlets.addImage = [self] {
        if (self->madeController())
            self->madeController()->openImage();
    };
    outlets.showImagePanel = [self] {
        if (self->madeWindow())
            self->madeWindow()->showImagePanel();
    };
    m_controller = std::make_unique<RecipeController>(std::move(outlets));
    // Cooking mode ended from inside (Escape, its exit button, a voice command, the remote): the
    // page ends it on its side, which completes the tear-down.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_cookingEnded = ScopedObserver(
        center, center.addObserver(RVWillExitFullScreenMode, m_cooking.get(), [this](const Notification&) {
            if (m_controller->fullScreen())
                m_controller->toggleFullScreen();
        }));
}

RecipePageWiring::~RecipePageWiring()
{
    detachFromWindow();
}

void RecipePageWiring::detachFromWindow()
{
    if (MainWindow* window = m_program.madeWindow())
        window->setCookAction({});
    m_toolbar.reset();
    m_menus.reset();
    m_menuSheets.reset();
    m_desktopSearch.reset();
    if (m_sharing)
        iChatTheaterController::sharedIChatController().setOutlets({});
    m_sharing.reset();
    m_mail.reset();
    delete m_blog.data();
}

void RecipePageWiring::attachToWindow()
{
    KitchoraController& controller = m_program.controller();
    MainWindow& window = m_program.window();
    GroceryListController& groceries = m_program.groceries();
    Presenter& presenter = m_program.presenter();
    SearchController& searchController = *m_program.searchImport().searchController();

    // Sharing a recipe: the blog sheet over the window, mail, and the presentation to a video call
    // (no video-chat program of this desktop asks for one, so it has no manager).
    m_blog
        = new BlogController(BlogController::Outlets { [&controller] { return controller.currentRecipe(); },
                                 KitchoraController::applicationSupportFolder(), nullptr, {} },
            &window);
    m_mail = std::make_unique<MailController>(
        MailController::Outlets { [this] { return m_controller->cardToPrint().string(); },
            [&presenter](const QString& message, const QString& informative) {
                presenter.runAlert(message + QStringLiteral("\n\n") + informative, { QObject::tr("OK") });
            },
            {} });
    m_sharing = std::make_unique<RecipeSharing>(*m_blog, *m_mail);
    window.setRecipeSharing(m_sharing.get());
    iChatTheaterController::Outlets presentation;
    presentation.currentRecipe = [&controller] { return controller.currentRecipe(); };
    presentation.cookingModeIsOn = [this] { return m_controller->fullScreen(); };
    presentation.enterCookingModeWindowed = [this](ManagedObject* recipe) {
        m_cooking->enterFullScreenForRecipe(dynamic_cast<RecipeMO*>(recipe), true);
    };
    presentation.cookingModeView = [this]() -> QWidget* { return m_cooking->window(); };
    presentation.runAlert = [&presenter](const QString& message, const QString& informative) {
        presenter.runAlert(message + QStringLiteral("\n\n") + informative, { QObject::tr("OK") });
    };
    iChatTheaterController::sharedIChatController().setOutlets(std::move(presentation));

    // The contextual menus of the recipe list and the recipe page, and the main menu "Recipe".
    m_desktopSearch = std::make_unique<DesktopSearch>();
    m_menuSheets = std::make_unique<QtMenuSheets>();
    m_menuSheets->setParentWindow(&window);
    ContextualMenuEngine::Outlets menuOutlets;
    menuOutlets.currentRecipe = [this] { return m_controller->currentRecipe(); };
    menuOutlets.showRecipe = [&window](ManagedObject* recipe) { window.selectRecipe(recipe); };
    menuOutlets.searchResultsTableHidden = [&controller] { return controller.searchResultsTableHidden(); };
    menuOutlets.groceryListsTableHidden = [&window] { return window.groceryListsTableHidden(); };
    menuOutlets.groceryListNames = [&groceries] {
        QStringList names;
        for (const GroceryList* list : groceries.listsArray())
            names.append(list->name());
        return names;
    };
    menuOutlets.createGroceryListWithIngredient = [&groceries](ManagedObject* line) {
        if (auto* ingredient = dynamic_cast<RecipeIngredientMO*>(line))
            groceries.createGroceryListWithRecipeIngredient(ingredient);
    };
    menuOutlets.createGroceryListWithRecipe = [&groceries](ManagedObject* recipe) {
        if (auto* shown = dynamic_cast<RecipeMO*>(recipe))
            groceries.createGroceryListWithRecipe(shown);
    };
    menuOutlets.addRecipeIngredientToGroceryList = [&groceries](int list, ManagedObject* line) {
        if (GroceryList* target = groceries.listsArray().value(list))
            target->addRecipeIngredient(QVariant::fromValue(line));
    };
    menuOutlets.addRecipeToGroceryList = [&groceries](int list, ManagedObject* recipe) {
        if (GroceryList* target = groceries.listsArray().value(list))
            target->addRecipe(QVariant::fromValue(recipe));
    };
    menuOutlets.addToOnline = [&controller](ManagedObject* recipe) { controller.addToOnline(recipe); };
    menuOutlets.removeRecipe = [&window](ManagedObject* recipe) {
        window.recipeArrayController().removeObject(QVariant::fromValue(recipe));
    };
    menuOutlets.beep = [&presenter] { presenter.beep(); };
    menuOutlets.presentError = [&controller](const Error& error) { controller.presentError(error); };
    menuOutlets.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    menuOutlets.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    menuOutlets.desktopSearch = m_desktopSearch.get();
    menuOutlets.sheets = m_menuSheets.get();
    menuOutlets.blog = [this](ManagedObject* recipe) { m_sharing->blogRecipe(recipe); };
    menuOutlets.emailRecipe = [this](ManagedObject* recipe) { m_sharing->emailRecipe(recipe); };
    menuOutlets.searchSelectionIsLocal = [&searchController] { return searchController.selectionIsLocal(); };
    menuOutlets.searchForObject = [&searchController](ManagedObject* object) {
        if (const std::shared_ptr<SearchTerm> term = SearchTerm::searchTermWithObject(object))
            searchController.manualSearchForTerms({ term }, true);
    };
    m_menus = std::make_unique<ContextualMenuEngine>(std::move(menuOutlets));
    window.recipeTableView()->setContextualMenuBuilder(
        [this](ManagedObject* recipe) { return m_menus->qmenuForRecipe(recipe); });
    m_menus->installInRecipeMenu(window.recipeMenu());
    // The Recipe menu's shortcuts answer for the recipe shown, before the menu was ever opened.
    QObject::connect(m_controller.get(), &RecipeController::currentRecipeChanged, m_menus.get(),
        [this, menu = window.recipeMenu()] { m_menus->menuNeedsUpdate(menu); });

    // The strip of buttons above the recipe page.
    ToolbarController::Outlets toolbarOutlets;
    toolbarOutlets.recipeController = m_controller.get();
    toolbarOutlets.libraryCollection = [&controller] { return controller.libraryCollection(); };
    toolbarOutlets.print = [&window] { window.print(); };
    toolbarOutlets.blog = [this] { m_sharing->blogRecipe(nullptr); };
    toolbarOutlets.emailRecipe = [this] { m_sharing->emailRecipe(nullptr); };
    toolbarOutlets.selectedSearchResults = [&searchController] {
        QList<ToolbarController::SearchResultAccess> selected;
        for (const std::shared_ptr<SearchResult>& result : searchController.multipleSelection())
            selected.append({ [result] { return result->isLocalResult(); },
                [result](bool local) { result->setIsLocalResult(local); },
                [result] { return result->recipe(); } });
        return selected;
    };
    toolbarOutlets.reselectSearchResults = [&searchController] {
        searchController.setSearchResultsTableViewSelectionIndexes(
            searchController.searchResultsTableViewSelectionIndexes());
    };
    toolbarOutlets.present = [] { iChatTheaterController::sharedIChatController().startPresentation(); };
    m_toolbar = std::make_unique<ToolbarController>(std::move(toolbarOutlets));
    if (RVRecipeView* page = m_controller->recipeView())
        page->setToolbar(m_toolbar->toolbarView());
    // The menu's Cook is the strip's, so either counts the cooking; both follow the shown recipe.
    window.setCookAction([this] { m_toolbar->cookButtonPressed(); });
    const auto validate = [this, &window] {
        m_toolbar->validateButtons();
        window.updateRecipeActions();
    };
    QObject::connect(m_controller.get(), &RecipeController::currentRecipeChanged, m_toolbar.get(), validate);
    QObject::connect(m_controller.get(), &RecipeController::editableChanged, m_toolbar.get(), validate);
    // Add to Library follows the selected search results.
    QObject::connect(&searchController, &SearchController::selectionChanged, m_toolbar.get(), validate);
    validate();
}
