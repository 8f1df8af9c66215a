/*
 * Owns the recipe page's controller, its contextual menus, cooking mode and the remote controls
 * that drive it, all made in the constructor before any window exists. attachToWindow then binds
 * them to the program's parts in a fixed order: page outlets, then sharing (blog, mail,
 * presentation), then menus, then the toolbar, the last two using the sharing object the step
 * before makes. Every outlet captures those parts by reference. detachFromWindow empties the
 * outlets and drops what was made over the window, so it must run before any part it was bound to
 * goes; the destructor runs it again.
 */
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
#include "MailController.h"
#include "MainWindow.h"
#include "PersistentStore.h"
#include "Presenter.h"
#include "ProgramParts.h"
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
#include "SaveFailure.h"
#include "SearchController.h"
#include "SearchResult.h"
#include "SearchTerm.h"
#include "ToolbarController.h"
#include "iChatTheaterController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>

RecipePageWiring::RecipePageWiring()
{
    // Cooking mode for the shown recipe, driven also by an infrared or USB remote while it is on.
    m_remotes
        = std::make_unique<RemoteControlContainer>([this](int identifier, bool pressedDown, RemoteControl*) {
              // Button presses reach cooking mode only while it exists; the container is made
              // first because cooking mode's outlets call into it.
              if (m_cooking)
                  m_cooking->sendRemoteButtonEvent(identifier, pressedDown);
          });
    // Both kinds of remote are added to the one container, so the presses of each come through the
    // same callback above.
    m_remotes->instantiateAndAddRemoteControlDeviceWithClass<AppleRemote>();
    m_remotes->instantiateAndAddRemoteControlDeviceWithClass<KeyspanFrontRowControl>();
    m_cooking = std::make_unique<RVFullScreenController>(RVFullScreenController::Outlets {
        .makeSpeechSynthesizer = {},
        .makeSpeechRecognizer = {},
        .updateSystemActivity = {},
        .screenSize = {},
        .startListeningToRemote = [this] { m_remotes->startListening(); },
        .stopListeningToRemote = [this] { m_remotes->stopListening(); },
    });
    // The page and its menus exist before what they are bound to: the application controller and
    // the window are made over the page, and the search pane shows the menus.
    m_controller = std::make_unique<RecipeController>(RecipeController::Outlets {});
    m_menus = std::make_unique<ContextualMenuEngine>(ContextualMenuEngine::Outlets {});
    // Cooking mode ended from inside (Escape, its exit button, a voice command, the remote): the
    // page ends it on its side, which completes the tear-down.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Held in a ScopedObserver, so the observer is removed when this wiring goes. The fullScreen
    // check leaves the page alone when it is already out of cooking mode.
    m_cookingEnded = ScopedObserver(
        center, center.addObserver(RVWillExitFullScreenMode, m_cooking.get(), [this](const Notification&) {
            if (m_controller->fullScreen())
                m_controller->toggleFullScreen();
        }));
}

RecipePageWiring::~RecipePageWiring()
{
    // Runs the same clean-up as an explicit detach, so the outlets that capture the window and
    // controller by reference are empty before the page and menus go.
    detachFromWindow();
}

void RecipePageWiring::detachFromWindow()
{
    // The window's cook action captures the toolbar by reference; it is emptied here, before the
    // toolbar is reset below.
    if (m_window)
        m_window->setCookAction({});
    m_window = nullptr;
    // The page and the menus outlive the window and the controller they were bound to.
    m_controller->setOutlets({});
    m_menus->setOutlets({});
    m_toolbar.reset();
    m_menuSheets.reset();
    m_desktopSearch.reset();
    // The shared presentation controller outlives this wiring and holds closures over the page and
    // cooking mode. Its outlets are set only in makeSharing, which also makes m_sharing, so a
    // non-null m_sharing means there is something to clear.
    if (m_sharing)
        iChatTheaterController::sharedIChatController().setOutlets({});
    m_sharing.reset();
    m_mail.reset();
    // The blog controller was made with the window as its parent; it is deleted here so it does
    // not live on with outlets bound to parts that are being let go.
    delete m_blog.data();
}

void RecipePageWiring::attachToWindow(const ProgramParts& parts)
{
    // Kept so detachFromWindow can clear the window's cook action.
    m_window = &parts.window;
    // makeSharing must come before bindMenus and makeToolbar, which both dereference m_sharing.
    bindPage(parts);
    makeSharing(parts);
    bindMenus(parts);
    makeToolbar(parts);
}

// The page asks the window for the selections that decide which recipe it shows.
void RecipePageWiring::bindPage(const ProgramParts& parts)
{
    // Every outlet below captures these parts by reference; they stay valid only until
    // detachFromWindow empties the outlets.
    KitchoraController& controller = parts.controller;
    MainWindow& window = parts.window;
    SearchController& search = parts.search;
    ContextualMenuEngine& menus = *m_menus;
    RVFullScreenController& cooking = *m_cooking;
    m_controller->setOutlets({
        .managedObjectContext = [&controller] { return controller.managedObjectContext(); },
        .presentError = [&controller](const Error& error) { controller.presentError(error); },
        .recipeListSelection = [&window] { return window.selectedRecipe(); },
        .searchSelection = [&search] { return search.searchSelection(); },
        .selectedCollectionKind =
            [&window] {
                // A selection that is not a recipe collection, or no selection, gives an empty
                // kind.
                const auto* collection = dynamic_cast<const RecipeCollection*>(window.selectedCollection());
                return collection ? collection->valueForKey(QStringLiteral("kind")).toString() : QString();
            },
        .searchResultsTableHidden = [&controller] { return controller.searchResultsTableHidden(); },
        .groceryListsTableHidden = [&window] { return window.groceryListsTableHidden(); },
        .searchSelectionIsLocal = [&search] { return search.selectionIsLocal(); },
        .deleteSelectedRecipe = [&window] { window.recipeTableView()->deleteSelectedRows(); },
        .mainWindowIsKey = [&window] { return window.isActiveWindow(); },
        .enterFullScreenForRecipe =
            [&cooking](ManagedObject* recipe) {
                // The cast gives null for any object that is not a RecipeMO.
                return cooking.enterFullScreenForRecipe(dynamic_cast<RecipeMO*>(recipe));
            },
        .exitFullScreen
        = [&cooking] { cooking.exitFullScreen(RVFullScreenController::Sender::RecipeController); },
        .runFullScreenSheet
        = [&window](bool& showAgain) { return CookingModeSheet::run(&window, showAgain); },
        .contextualMenuForAttributeValue
        = [&menus](const QString& keyPath, quint64 index,
              QWidget* parent) { return menus.qmenuForAttributeValue(keyPath, index, parent); },
        .libraryRefusesEditing =
            [&controller, &presenter = parts.presenter] {
                // Answers true only for an open store that is read-only, after telling the user;
                // no store, or a writable one, lets editing go on without a word.
                const PersistentStore* store = controller.currentStore();
                if (!store || !store->isReadOnly())
                    return false;
                presenter.runAlert(SaveFailure::readOnlyEditingMessage(), { QObject::tr("OK") });
                return true;
            },
        .addImage = [&controller] { controller.openImage(); },
        .showImagePanel = [&window] { window.showImagePanel(); },
    });
}

// Sharing a recipe: the blog sheet over the window, mail, and the presentation to a video call (no
// video-chat program of this desktop asks for one, so it has no manager).
void RecipePageWiring::makeSharing(const ProgramParts& parts)
{
    KitchoraController& controller = parts.controller;
    Presenter& presenter = parts.presenter;
    RecipeController& page = *m_controller;
    RVFullScreenController& cooking = *m_cooking;
    // The message and its informative text are joined by a blank line into one alert with a single
    // OK, shared by mail and the presentation.
    const auto runAlert = [&presenter](const QString& message, const QString& informative) {
        presenter.runAlert(message + QStringLiteral("\n\n") + informative, { QObject::tr("OK") });
    };
    // Made with the window as parent so its sheet belongs to that window, which is why
    // detachFromWindow deletes it before the window goes.
    m_blog = new BlogController(
        BlogController::Outlets {
            .currentRecipe = [&controller] { return controller.currentRecipe(); },
            .applicationSupportFolder = KitchoraController::applicationSupportFolder(),
            .service = nullptr,
            .marsEditInstalled = {},
        },
        &parts.window);
    m_mail = std::make_unique<MailController>(MailController::Outlets {
        .recipePageText = [&page] { return page.cardToPrint().string(); },
        .presentFailure = runAlert,
        .openMail = {},
    });
    // Sharing holds the blog and mail controllers by reference; detachFromWindow resets it before
    // the mail controller goes and before the blog is deleted.
    m_sharing = std::make_unique<RecipeSharing>(*m_blog, *m_mail);
    parts.window.setRecipeSharing(m_sharing.get());
    iChatTheaterController::sharedIChatController().setOutlets({
        .currentRecipe = [&controller] { return controller.currentRecipe(); },
        .cookingModeIsOn = [&page] { return page.fullScreen(); },
        .enterCookingModeWindowed =
            [&cooking](ManagedObject* recipe) {
                cooking.enterFullScreenForRecipe(dynamic_cast<RecipeMO*>(recipe), true);
            },
        .cookingModeView = [&cooking]() -> QWidget* { return cooking.window(); },
        .runAlert = runAlert,
    });
}

// The contextual menus of the recipe list and the recipe page, and the main menu "Recipe".
void RecipePageWiring::bindMenus(const ProgramParts& parts)
{
    KitchoraController& controller = parts.controller;
    MainWindow& window = parts.window;
    GroceryListController& groceries = parts.groceries;
    Presenter& presenter = parts.presenter;
    SearchController& search = parts.search;
    RecipeController& page = *m_controller;
    RecipeSharing& sharing = *m_sharing;
    m_desktopSearch = std::make_unique<DesktopSearch>();
    m_menuSheets = std::make_unique<QtMenuSheets>();
    // The sheets the menus open are shown over the library window.
    m_menuSheets->setParentWindow(&window);
    m_menus->setOutlets({
        .currentRecipe = [&page] { return page.currentRecipe(); },
        .showRecipe = [&window](ManagedObject* recipe) { window.selectRecipe(recipe); },
        .searchSelectionIsLocal = [&search] { return search.selectionIsLocal(); },
        .searchResultsTableHidden = [&controller] { return controller.searchResultsTableHidden(); },
        .groceryListsTableHidden = [&window] { return window.groceryListsTableHidden(); },
        .groceryListNames =
            [&groceries] {
                // Names follow listsArray order, so the index of a name picked from this list is
                // the int the add-to-list outlets below look up.
                QStringList names;
                for (const GroceryList* list : groceries.listsArray())
                    names.append(list->name());
                return names;
            },
        .createGroceryListWithIngredient =
            [&groceries](ManagedObject* line) {
                if (auto* ingredient = dynamic_cast<RecipeIngredientMO*>(line))
                    groceries.createGroceryListWithRecipeIngredient(ingredient);
            },
        .createGroceryListWithRecipe =
            [&groceries](ManagedObject* recipe) {
                if (auto* shown = dynamic_cast<RecipeMO*>(recipe))
                    groceries.createGroceryListWithRecipe(shown);
            },
        .addRecipeIngredientToGroceryList =
            [&groceries](int list, ManagedObject* line) {
                // value() gives null for an index out of range, e.g. list 3 when only 2 lists are
                // left since the menu was built, and then nothing is added.
                if (GroceryList* target = groceries.listsArray().value(list))
                    target->addRecipeIngredient(QVariant::fromValue(line));
            },
        .addRecipeToGroceryList =
            [&groceries](int list, ManagedObject* recipe) {
                if (GroceryList* target = groceries.listsArray().value(list))
                    target->addRecipe(QVariant::fromValue(recipe));
            },
        .blog = [&sharing](ManagedObject* recipe) { sharing.blogRecipe(recipe); },
        .emailRecipe = [&sharing](ManagedObject* recipe) { sharing.emailRecipe(recipe); },
        .addToOnline = [&controller](ManagedObject* recipe) { controller.addToOnline(recipe); },
        .searchForObject =
            [&search](ManagedObject* object) {
                // An object no search term can be made from starts no search.
                if (const std::shared_ptr<SearchTerm> term = SearchTerm::searchTermWithObject(object))
                    search.manualSearchForTerms({ term }, true);
            },
        .searchForOnlineUser = {},
        .removeRecipe =
            [&window](ManagedObject* recipe) {
                window.recipeArrayController().removeObject(QVariant::fromValue(recipe));
            },
        .changeRecipe = [&page](const std::function<void()>& change) { page.changeRecipe(change); },
        .beep = [&presenter] { presenter.beep(); },
        .presentError = [&controller](const Error& error) { controller.presentError(error); },
        .openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        .copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .desktopSearch = m_desktopSearch.get(),
        .sheets = m_menuSheets.get(),
    });
    ContextualMenuEngine& menus = *m_menus;
    // A right click on the recipe list builds its menu per recipe from the same engine as the page
    // and the Recipe menu.
    window.recipeTableView()->setContextualMenuBuilder(
        [&menus](ManagedObject* recipe) { return menus.qmenuForRecipe(recipe); });
    QMenu* recipeMenu = window.recipeMenu();
    menus.installInRecipeMenu(recipeMenu);
    // The Recipe menu's shortcuts answer for the recipe shown, before the menu was ever opened.
    QObject::connect(&page, &RecipeController::currentRecipeChanged, recipeMenu,
        [&menus, recipeMenu] { menus.menuNeedsUpdate(recipeMenu); });
}

// The strip of buttons above the recipe page.
void RecipePageWiring::makeToolbar(const ProgramParts& parts)
{
    KitchoraController& controller = parts.controller;
    MainWindow& window = parts.window;
    SearchController& search = parts.search;
    RecipeSharing& sharing = *m_sharing;
    m_toolbar = std::make_unique<ToolbarController>(ToolbarController::Outlets {
        .recipeController = m_controller.get(),
        .selectedSearchResults =
            [&search] {
                // Each selected result is wrapped in three closures holding its shared_ptr, so the
                // toolbar reads and sets its local flag and gets its recipe without knowing
                // SearchResult, and the result stays alive as long as those closures do.
                QList<ToolbarController::SearchResultAccess> selected;
                for (const std::shared_ptr<SearchResult>& result : search.multipleSelection())
                    selected.append({ [result] { return result->isLocalResult(); },
                        [result](bool local) { result->setIsLocalResult(local); },
                        [result] { return result->recipe(); } });
                return selected;
            },
        .reselectSearchResults =
            [&search] {
                // Applies the table's current selection indexes to it again.
                search.setSearchResultsTableViewSelectionIndexes(
                    search.searchResultsTableViewSelectionIndexes());
            },
        .libraryCollection = [&controller] { return controller.libraryCollection(); },
        .blog = [&sharing] { sharing.blogRecipe(nullptr); },
        .emailRecipe = [&sharing] { sharing.emailRecipe(nullptr); },
        .print = [&window] { window.print(); },
        .present = [] { iChatTheaterController::sharedIChatController().startPresentation(); },
    });
    // With no recipe view yet, the strip is made but not placed on the page.
    if (RVRecipeView* page = m_controller->recipeView())
        page->setToolbar(m_toolbar->toolbarView());
    // The menu's Cook is the strip's, so either counts the cooking; both follow the shown recipe.
    ToolbarController& toolbar = *m_toolbar;
    // Captures the toolbar by reference; detachFromWindow empties this action before it resets
    // m_toolbar.
    window.setCookAction([&toolbar] { toolbar.cookButtonPressed(); });
    const auto validate = [&toolbar, &window] {
        toolbar.validateButtons();
        window.updateRecipeActions();
    };
    // The toolbar is the connections' context, so Qt drops them when detachFromWindow destroys it.
    QObject::connect(m_controller.get(), &RecipeController::currentRecipeChanged, m_toolbar.get(), validate);
    QObject::connect(m_controller.get(), &RecipeController::editableChanged, m_toolbar.get(), validate);
    // Add to Library follows the selected search results.
    QObject::connect(&search, &SearchController::selectionChanged, m_toolbar.get(), validate);
    // Run once now so the buttons and the window's recipe actions match the recipe shown at attach
    // time, before any change signal arrives.
    validate();
}
