#pragma once

#include "EditCommandTarget.h"
#include "MainWindowAccess.h"
#include "NotificationCenter.h"
#include "PolishedWindow.h"
#include "SearchControllerService.h"
#include "SplitViewRules.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class BackgroundView;
class CollectionsController;
class CollectionsOutlineView;
class CollectionsTreeModel;
class DropboxSharingInfoView;
class GrayBackgroundView;
class GrayButton;
class GroceryListPane;
class ImagePanel;
class QMenu;
class KitchoraController;
class ManagedObject;
class PolishedHeader;
class PreferencesController;
class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTreeView;
class RecipeArrayController;
class RecipeListColumns;
class RecipeListModel;
class RecipeSharingService;
class RecipeTableView;
class RecipeTableDelegate;

// The library window: the source list of collections on the left; on the right a second splitter
// with the middle pane (the recipe list of the selected collection, or the grocery lists) and the
// recipe page. The splitters keep the widths of SplitViewRules; the source list's divider is a
// one-point line, the list and the page meet with none. Headers on the header image title the source list and
// the middle pane; the bar along the bottom edge holds the add and import buttons, each under its pane.
// Closing the window asks the controller whether to quit and quits when it may. Themed, like the other
// polished windows, when the user turns theming on: the window then paints the bottom bar behind the buttons
// in place of the plain grey one.
//
// The recipe list follows every change of the main context by itself, and the shown recipe is
// shown again when a change touched it; reloadLibrary() reads the collections again (after they
// moved or an undo). Not owned: the controller, which must outlive the window.
// Main thread only.
class MainWindow : public PolishedWindow, public MainWindowAccess
{
    Q_OBJECT

public:
    explicit MainWindow(KitchoraController& controller, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Reads the collections again and keeps the selected collection and recipe when they are still
    // there; otherwise selects the library and its first recipe.
    void reloadLibrary();
    // The same at the end of the launch: the recipe list, read moments before, is read again only
    // when a change of the store was told since.
    void reloadLibraryAfterLaunch();
    // Selects the collection's row (nullptr or not in the list: the library) and the first recipe.
    void selectCollection(ManagedObject* collection);

    ManagedObject* selectedCollection() const;
    ManagedObject* selectedRecipe() const;
    const CollectionsTreeModel& collectionsModel() const { return *m_collections; }
    CollectionsController& collectionsController() const { return *m_collectionsController; }
    CollectionsOutlineView* collectionsOutlineView() const { return m_collectionsOutlineView; }
    const RecipeListModel& recipesModel() const { return *m_recipes; }
    RecipeArrayController& recipeArrayController() const { return *m_recipeArrayController; }
    RecipeTableView* recipeTableView() const { return m_recipeTableView; }
    // Under the recipe list: "12 Recipes".
    QString recipeCountText() const;
    QTextBrowser* recipeView() const { return m_recipeView; }

    // The header above the middle pane.
    PolishedHeader* tableHeader() const { return m_tableHeader; }
    QSplitter* mainSplitter() const { return m_mainSplitter; }
    QSplitter* recipeViewSplitter() const { return m_recipeViewSplitter; }
    // The bar along the bottom edge, its grey background (hidden while the window paints its own
    // bar) and its buttons.
    QWidget* bottomBar() const { return m_bottomBar; }
    GrayBackgroundView* bottomBarBackground() const { return m_bottomBarBackground; }
    GrayButton* addCollectionButton() const { return m_addCollectionButton; }
    GrayButton* addRecipeButton() const { return m_addRecipeButton; }
    GrayButton* addGroceryListButton() const { return m_addGroceryListButton; }
    GrayButton* importButton() const { return m_importButton; }

    bool groceryListsTableHidden() const { return m_groceryListsTableHidden; }
    // Shows the recipe list (true) or the grocery lists, and titles the header above them.
    void setGroceryListsTableHidden(bool hidden);
    QString tableHeaderTitle() const;
    // Shown in place of the recipe list while a device collection is selected.
    DropboxSharingInfoView* dropboxInfoView() const { return m_dropboxInfoView; }
    bool dropboxInfoViewShown() const;
    // What the info view's button does (the preferences window's Sharing pane); empty: nothing.
    void setOpenSharingPreferences(std::function<void()> open) { m_openSharingPreferences = std::move(open); }
    // Closing the window (and File > Quit) asks this whether to quit; it runs the program's quit
    // sequence and answers false when the user cancelled. Empty: the controller's own quit steps.
    void setQuitHandler(std::function<bool()> quit) { m_quitHandler = std::move(quit); }
    // What Recipe > Blog this Recipe… and Email this Recipe… reach (not owned; nullptr: the items are
    // disabled, as they are without a shown recipe).
    void setRecipeSharing(RecipeSharingService* sharing);

    // The Edit menu follows the keyboard focus. Undo and Redo act on the focused text's own steps
    // (the recipe page's while its card is edited, a search field's), else on the library's; Cut,
    // Copy, Paste and Select All on the focused text (Select All also on the recipe list); Delete on
    // the focused list, the recipe page outside text editing deleting the selected recipes. Titles
    // and enabling are brought up to date when the menu opens; outside it every item stays on, so
    // its shortcut reaches the focused view, and an item that cannot act does nothing.
    using EditCommand = EditCommandTarget::Command;
    // What an Edit menu item would do for the focused view now.
    struct EditAct {
        QString title;
        bool enabled = false;
        std::function<void()> perform;
    };
    QMenu* editMenu() const { return m_editMenu; }
    QAction* editAction(EditCommand command) const { return m_editActions.at(size_t(command)); }
    void validateEditMenu();
    QAction* deleteMenuAction() const { return editAction(EditCommand::Delete); }
    void validateDeleteMenuAction() { validateEditMenu(); }
    // The grocery lists pane (owned from now on): its lists table shows in the middle pane and the
    // selected list where the recipe page is, while the Grocery Lists collection is selected.
    void setGroceryListPane(GroceryListPane* pane);
    GroceryListPane* groceryListPane() const { return m_groceryListPane; }
    // The search pane's controller (not owned; must outlive the window): its search fields go above
    // the middle pane, its results in place of the recipe list, and it hears every change of the
    // source list's selection.
    void setSearchController(SearchControllerService* search);

    // The window became the main window: the controller's first-run question and Dropbox poll.
    void windowDidBecomeMain();

    // What File > Print prints now: what the main window shows while it is the active window,
    // nothing otherwise. The item is enabled only while there is something to print.
    SplitViewRules::PrintingTarget printingTarget() const;
    QAction* printAction() const { return m_printAction; }
    // The preferences window, made the first time it is shown.
    QAction* preferencesAction() const { return m_preferencesAction; }
    PreferencesController& preferencesController();
    // Runs the print panel for the printing target and prints it when the user accepts.
    void print();
    // Recipe > Cook Full Screen does what the strip's Cook button does (which counts the cooking);
    // without it the item only toggles the page's cooking mode.
    void setCookAction(std::function<void()> cook) { m_cook = std::move(cook); }
    // Edit Recipe, Cook Full Screen, Print, Blog and Email act on the shown recipe: disabled without
    // one (edit and cook stay on while they can be left). Run when the shown recipe, editing or
    // cooking changes.
    void updateRecipeActions();

    // MainWindowAccess
    // The recipe page writes back the card being edited and leaves editing.
    bool commitEditing() override;
    void centerWindow() override;
    QString outlineAutosaveName() const override;
    // Each expanded folder by its object URI, so the state survives reordering.
    QVariantList expandedStateArray() const override;
    void restoreExpandedStateFromArray(const QVariantList& state) override;
    void collapseAllSearchFields() override
    {
        if (m_searchController)
            m_searchController->collapseAllSearchFields();
    }
    QList<ManagedObject*> selectedRecipes() const override;
    void selectRecipe(ManagedObject* recipe) override;
    void selectRecipes(const QList<ManagedObject*>& recipes) override;
    void holdRecipeListFollowing(bool held) override;

    // The floating panel with the shown recipe's picture: made on first use.
    void showImagePanel();
    void closeImagePanel();
    // The help page at its section on writing ingredient amounts.
    void showIngredientAmountHelp();
    ImagePanel* imagePanel() const { return m_imagePanel; }
    // The main menu "Recipe", for the parts that add their items to it.
    QMenu* recipeMenu() const { return m_recipeMenu; }
    // The recipe list's drags and its write-back before the selection changes.
    RecipeTableDelegate& recipeTableDelegate() const { return *m_recipeTableDelegate; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_quitHandler;
    void buildPanes();
    QWidget* buildSourceList();
    QWidget* buildMiddlePane();
    QWidget* buildRecipeList();
    void buildMenus();
    void updatePrintingTarget();
    GrayButton* addButton(const QString& text, const QString& toolTip);
    void buildBottomBar();
    // Puts the bottom bar's buttons under their panes.
    void layoutBottomBar();
    void themedDidChange(bool themed);
    void collectionSelectionChanged();
    void recipeSelectionChanged();
    void showRecipe(ManagedObject* recipe);
    // "Objects did change" of the main context: the shown recipe is shown again when the change
    // touched it (a script, an undo, a device), whoever made it.
    void objectsDidChange(const Notification& notification);
    void selectRecipeRow(int row);
    bool deviceCollectionSelected() const;
    // SplitViewRules on the main splitter: after a resize, and after the divider moved.
    void applyMainSplitterResizeRules();
    void constrainMainDivider(int position);
    // The library's undo or redo; editing on the recipe page ends first, so the card it writes
    // back never overwrites what the undo restored.
    void undoOrRedo(bool undo);
    void showHelp();
    // MainWindowEditMenu.cpp.
    void buildEditMenu();
    EditAct editAct(EditCommand command);
    EditAct libraryUndoAct(bool undo);
    // The Delete action of a list, brought up to date with its selection.
    EditAct listDeleteAct(QAction* deleteAction);
    // MainWindowFiles.cpp: File and Recipe menu items for opening, exporting and sharing.
    void buildFileActions(QMenu* file, QMenu* recipe);

    KitchoraController& m_controller;
    QSplitter* m_mainSplitter = nullptr;
    QSplitter* m_recipeViewSplitter = nullptr;
    CollectionsController* m_collectionsController = nullptr;
    CollectionsOutlineView* m_collectionsOutlineView = nullptr;
    CollectionsTreeModel* m_collections = nullptr;
    PolishedHeader* m_tableHeader = nullptr;
    BackgroundView* m_viewerBackgroundView = nullptr; // white behind the middle pane's views
    QStackedWidget* m_viewerBackground = nullptr;
    QWidget* m_bottomBar = nullptr;
    GrayBackgroundView* m_bottomBarBackground = nullptr;
    GrayButton* m_addCollectionButton = nullptr;
    GrayButton* m_addRecipeButton = nullptr;
    GrayButton* m_addGroceryListButton = nullptr;
    GrayButton* m_importButton = nullptr;
    RecipeTableView* m_recipeTableView = nullptr;
    QLabel* m_recipeCount = nullptr;
    QWidget* m_groceryListsContainer = nullptr;
    // The model goes before the controller it observes.
    std::unique_ptr<RecipeArrayController> m_recipeArrayController;
    std::unique_ptr<RecipeListModel> m_recipes;
    std::unique_ptr<RecipeListColumns> m_recipeListColumns;
    QTextBrowser* m_recipeView = nullptr;
    // The recipe page when its controller made one (it then takes the read-only pane's place).
    QWidget* m_recipePage = nullptr;
    QPointer<QTextBrowser> m_helpWindow;
    QAction* m_printAction = nullptr;
    QAction* m_editRecipeAction = nullptr;
    QAction* m_cookAction = nullptr;
    std::function<void()> m_cook;
    QMenu* m_editMenu = nullptr;
    std::array<QAction*, 7> m_editActions {};
    // The widget the Edit commands act on while the menu bar holds the focus (a menu closed with
    // Escape leaves it there).
    QPointer<QWidget> m_editFocus;
    DropboxSharingInfoView* m_dropboxInfoView = nullptr;
    std::function<void()> m_openSharingPreferences;
    QAction* m_preferencesAction = nullptr;
    std::unique_ptr<PreferencesController> m_preferencesController;
    bool m_groceryListsTableHidden = true;
    GroceryListPane* m_groceryListPane = nullptr;
    QStackedWidget* m_recipeViewerStack = nullptr; // the recipe page or the shown grocery list
    double m_leftPaneWidth = 0; // the source list's width before the last resize
    // The source list's share of the split view's width as the user left it: resizes keep it.
    double m_leftPaneFraction = 0;
    bool m_applyingRules = false;
    ImagePanel* m_imagePanel = nullptr;
    ScopedObserver m_collectionContentObserver;
    ScopedObserver m_storeObserver;
    // The recipe the page (or the read-only card) was last told of; compared, never followed.
    const ManagedObject* m_shownRecipe = nullptr;
    SearchControllerService* m_searchController = nullptr;
    QMenu* m_recipeMenu = nullptr;
    std::unique_ptr<RecipeTableDelegate> m_recipeTableDelegate;
    RecipeSharingService* m_recipeSharing = nullptr;
    QAction* m_blogRecipeAction = nullptr;
    QAction* m_emailRecipeAction = nullptr;
};
