/*
 * Builds and runs the library window: the collections source list on the left, a middle pane
 * stacking the recipe list, grocery lists or the device sharing notice, and a recipe page on the
 * right, above a bottom bar of buttons. A change of collection flows from CollectionsController
 * into collectionSelectionChanged(), which retargets the RecipeArrayController and selects the
 * first row. Recipe selection drives showRecipe(), which either notifies the recipe controller's
 * page or fills a QTextBrowser. The grocery list pane and the search controller attach later, each
 * only once. Event filters and SplitViewRules keep the divider limits and place the bottom buttons
 * under the panes.
 */
#include "MainWindow.h"

#include "BackgroundView.h"
#include "CellRoles.h"
#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "DropboxSharingInfoView.h"
#include "GrayBackgroundView.h"
#include "GrayButton.h"
#include "GroceryListPane.h"
#include "GroceryListView.h"
#include "JRFeedbackController.h"
#include "KRAboutWindow.h"
#include "KitchoraController.h"
#include "LineSplitView.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PolishedChrome.h"
#include "PolishedColumnHeaderCell.h"
#include "PolishedHeader.h"
#include "PolishedSplitView.h"
#include "PreferencesController.h"
#include "Presenter.h"
#include "RecipeCardDocument.h"
#include "RecipeCollection.h"
#include "RecipeListColumns.h"
#include "RecipeListModel.h"
#include "RecipeTableDelegate.h"
#include "RecipeTableView.h"
#include "SplitViewRules.h"
#include "TreeSelection.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>

namespace
{

// A column whose children meet edge to edge, as the chrome's dividers expect.
QVBoxLayout* flushColumn(QWidget* owner)
{
    // The layout installs itself on owner, so callers just add widgets to it.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Whether a changed object is part of what the recipe's card shows: the recipe, one of its
// items (ingredient lines, directions, notes, picture), or its category, cuisine or kitchen.
bool touchesRecipe(const ManagedObject* object, ManagedObject* recipe)
{
    // Example: an ingredient line whose "recipe" is the shown recipe counts, while a cuisine that
    // only gained a recipe and kept its name does not.
    if (!object)
        return false;
    if (object == recipe || object->objectForKey(QStringLiteral("recipe")) == recipe)
        return true;
    for (const QString& key :
        { QStringLiteral("category"), QStringLiteral("cuisine"), QStringLiteral("kitchen") }) {
        // The card shows its name; recipes joining or leaving it (an import) leave the card alone.
        if (recipe->objectForKey(key) == object)
            return object->isDeleted() || object->changedValues().contains(QStringLiteral("name"));
    }
    return false;
}

} // namespace

MainWindow::MainWindow(KitchoraController& controller, QWidget* parent)
    : PolishedWindow(parent)
    , m_controller(controller)
{
    setTitle(tr("Kitchora"));
    // Created before buildPanes(), because buildSourceList() reads its model and buildRecipeList()
    // hands it the table columns.
    m_collectionsController = new CollectionsController(controller, this);
    m_controller.setCollectionsController(m_collectionsController);
    buildPanes();
    buildMenus();
    connect(this, &PolishedWindow::themedChanged, this, &MainWindow::themedDidChange);
    // Called once by hand because the signal reports only later changes.
    themedDidChange(themed());
    resize(1180, 760);
    // Computed after the resize, so the fraction is of the window's starting width.
    m_leftPaneFraction = m_leftPaneWidth / width();
    // The recipe list follows the change on the next pass; the page is refreshed here at once.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_storeObserver = ScopedObserver(center,
        center.addObserver(ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
            [this](const Notification& notification) { objectsDidChange(notification); }));
}

MainWindow::~MainWindow()
{
    // Clears the controller's reference only while it still points at this window's collections
    // controller.
    if (&m_controller.collectionsController() == m_collectionsController)
        m_controller.setCollectionsController(nullptr);
    // The collections controller is a QObject child and outlives this body, while the columns are
    // a member freed before it; it must not keep a pointer to them.
    m_collectionsController->setRecipeTableColumns(nullptr);
    // The views go before the source list's controller they show.
    m_recipeTableView->setTableDelegate(nullptr);
    // Taking and deleting the central widget destroys the panes and views now, while the models
    // and controllers they point at are still alive.
    delete takeCentralWidget();
}

GrayButton* MainWindow::addButton(const QString& text, const QString& toolTip)
{
    // The buttons are children of the bar and placed by hand in layoutBottomBar(); no layout
    // manages them.
    auto* button = new GrayButton(text, m_bottomBar);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    // Enabled where what they act on is there.
    button->setEnabled(false);
    // Sized to their hint once, which is the size layoutBottomBar() passes to SplitViewRules.
    button->resize(button->sizeHint());
    return button;
}

void MainWindow::buildBottomBar()
{
    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_bottomBar->setFixedHeight(int(PolishedChrome::kBottomBorderThickness));
    m_bottomBarBackground = new GrayBackgroundView(m_bottomBar);
    // Lowered so the buttons paint over it; layoutBottomBar() keeps it filling the bar.
    m_bottomBarBackground->lower();
    // The bar's own resizes and moves re-place the buttons through eventFilter().
    m_bottomBar->installEventFilter(this);

    m_addRecipeButton = addButton(QStringLiteral("+"), tr("Add a recipe"));
    m_addGroceryListButton = addButton(QStringLiteral("+≡"), tr("Add a grocery list"));
    m_addCollectionButton = addButton(QStringLiteral("+▤"), tr("Add a collection"));
    // Adding a collection is always possible; Import is enabled only when the controller has an
    // import window.
    m_addCollectionButton->setEnabled(true);
    connect(m_addCollectionButton, &QPushButton::clicked, this,
        [this] { m_collectionsController->newCollection(); });
    m_importButton = addButton(tr("Import"), tr("Import recipes"));
    m_importButton->setEnabled(m_controller.importWindow() != nullptr);
    connect(m_importButton, &QPushButton::clicked, this, [this] { m_controller.openImportWindow(); });
}

void MainWindow::buildPanes()
{
    // The bar comes first because buildRecipeList() connects the add-recipe button.
    buildBottomBar();
    QWidget* leftPane = buildSourceList();
    QWidget* middlePane = buildMiddlePane();

    // Right: the recipe page.
    m_recipeView = new QTextBrowser;
    m_recipeView->setOpenLinks(false);
    m_recipeView->document()->setDocumentMargin(18);
    m_recipeView->setMinimumWidth(int(RecipeViewerMinWidth));

    // The list and the page meet edge to edge; the source list keeps its line.
    m_recipeViewSplitter = new PolishedSplitView(Qt::Horizontal);
    m_recipeViewSplitter->setObjectName(QStringLiteral("recipeViewSplitter"));
    m_recipeViewSplitter->addWidget(middlePane);
    m_recipePage = m_controller.recipeController().recipePage();
    // When the recipe controller supplies a page, the page takes the right slot; the text browser
    // is reparented to the window, so it is still deleted with it, and kept hidden.
    if (m_recipePage) {
        m_recipePage->setMinimumWidth(int(RecipeViewerMinWidth));
        m_recipeView->setParent(this);
        m_recipeView->hide();
    }
    m_recipeViewSplitter->addWidget(m_recipePage ? m_recipePage : m_recipeView);
    m_recipeViewSplitter->setChildrenCollapsible(false);
    // Extra width goes to the right pane; the list and page start at 300 and 600.
    m_recipeViewSplitter->setStretchFactor(1, 1);
    m_recipeViewSplitter->setSizes({ 300, 600 });

    m_mainSplitter = new LineSplitView(Qt::Horizontal);
    m_mainSplitter->setObjectName(QStringLiteral("outlineViewSplitter"));
    m_mainSplitter->addWidget(leftPane);
    m_mainSplitter->addWidget(m_recipeViewSplitter);
    m_mainSplitter->setChildrenCollapsible(false);
    m_mainSplitter->setStretchFactor(1, 1);
    m_leftPaneWidth = 200;
    m_mainSplitter->setSizes({ int(m_leftPaneWidth), 900 });
    // Resizes of the main splitter trigger the divider rules; the middle pane, the right pane and
    // the inner splitter re-place the bottom buttons.
    m_mainSplitter->installEventFilter(this);
    connect(m_mainSplitter, &QSplitter::splitterMoved, this,
        [this](int position, int) { constrainMainDivider(position); });
    middlePane->installEventFilter(this);
    // widget(1) is whichever of the page or the text browser was added above.
    m_recipeViewSplitter->widget(1)->installEventFilter(this);
    m_recipeViewSplitter->installEventFilter(this);

    // The content leaves the bottom edge to the bar with the buttons.
    auto* content = new QWidget;
    auto* contentLayout = flushColumn(content);
    contentLayout->addWidget(m_mainSplitter, 1);
    contentLayout->addWidget(m_bottomBar);
    setCentralWidget(content);

    connect(m_collectionsController, &CollectionsController::selectedCollectionChanged, this,
        &MainWindow::collectionSelectionChanged);
    connect(m_recipeTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &MainWindow::recipeSelectionChanged);
    // Connected after collectionSelectionChanged, so the lists have been updated before the Print
    // command is re-evaluated.
    connect(m_collectionsController, &CollectionsController::selectedCollectionChanged, this,
        &MainWindow::updatePrintingTarget);
    // Starts on the recipe list; this also sets the header title, the add buttons and the printing
    // target.
    setGroceryListsTableHidden(true);
}

// Left: the source list under its column header.
QWidget* MainWindow::buildSourceList()
{
    // The model belongs to the collections controller; the window keeps only a pointer.
    m_collections = &m_collectionsController->collectionsModel();
    m_collectionsOutlineView = new CollectionsOutlineView(*m_collectionsController);
    m_collectionsOutlineView->setFrameShape(QFrame::NoFrame);
    auto* outlineHeader = new PolishedColumnHeaderCell(Qt::Horizontal, m_collectionsOutlineView);
    m_collectionsOutlineView->setHeader(outlineHeader);
    outlineHeader->setStretchLastSection(true);
    outlineHeader->setSectionsClickable(false);
    outlineHeader->show();
    // Above the vertical scroller the header goes on, untitled.
    auto* corner = new PolishedHeader;
    corner->setTitle(QStringLiteral(" "));
    // The corner takes the column header's height, so the scroll bar starts just below the header
    // line.
    corner->setFixedHeight(outlineHeader->sizeHint().height());
    m_collectionsOutlineView->addScrollBarWidget(corner, Qt::AlignTop);
    // A zero minimum leaves constrainMainDivider() to decide the narrowest the left pane may get.
    m_collectionsOutlineView->setMinimumWidth(0);
    return m_collectionsOutlineView;
}

// Middle: the header over the recipe list, the grocery lists or the synced folder's notice.
QWidget* MainWindow::buildMiddlePane()
{
    auto* middlePane = new QWidget;
    auto* middleLayout = flushColumn(middlePane);
    m_tableHeader = new PolishedHeader;
    middleLayout->addWidget(m_tableHeader);
    QWidget* recipeListPane = buildRecipeList();
    m_groceryListsContainer = new QWidget;
    m_viewerBackground = new QStackedWidget;
    // Stack order is recipe list, grocery container, device notice; setGroceryListsTableHidden()
    // picks by widget, not by index.
    m_viewerBackground->addWidget(recipeListPane);
    m_viewerBackground->addWidget(m_groceryListsContainer);
    m_dropboxInfoView = new DropboxSharingInfoView;
    connect(m_dropboxInfoView, &DropboxSharingInfoView::openSharingPreferences, this, [this] {
        // With no handler set, a request from the notice is dropped.
        if (m_openSharingPreferences)
            m_openSharingPreferences();
    });
    m_viewerBackground->addWidget(m_dropboxInfoView);
    m_viewerBackgroundView = new BackgroundView;
    auto* viewerLayout = flushColumn(m_viewerBackgroundView);
    viewerLayout->addWidget(m_viewerBackground);
    middleLayout->addWidget(m_viewerBackgroundView, 1);
    middlePane->setMinimumWidth(int(RecipeTableViewMinWidth));
    return middlePane;
}

// The recipe list, its controller and the count of recipes under it.
QWidget* MainWindow::buildRecipeList()
{
    // Every outlet captures this; the array controller is a member, so it never outlives the
    // window.
    m_recipeArrayController = std::make_unique<RecipeArrayController>(RecipeArrayController::Outlets {
        .selectedCollection = [this] { return selectedCollection(); },
        .presenter = &m_controller.presenter(),
        .beep = [] { QApplication::beep(); },
        .didAddObjectAtIndex = {},
        .recipePageEditable = [this] { return m_controller.recipeController().editable(); },
        .editRecipe = [this] { m_controller.recipeController().edit(); },
    });
    connect(m_addRecipeButton, &QPushButton::clicked, this, [this] {
        if (m_recipeArrayController->canAdd())
            m_recipeArrayController->add();
    });
    m_recipeArrayController->setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });
    // Model over controller and columns over model, built in this order because each holds a
    // reference to the one before.
    m_recipes = std::make_unique<RecipeListModel>(*m_recipeArrayController);
    m_recipeListColumns = std::make_unique<RecipeListColumns>(*m_recipes);
    m_collectionsController->setRecipeTableColumns(m_recipeListColumns.get());
    m_recipeTableView = new RecipeTableView;
    m_recipeTableView->setFrameShape(QFrame::NoFrame);
    auto* columnHeader = new PolishedColumnHeaderCell(Qt::Horizontal, m_recipeTableView);
    // Clicking a column's header sorts by it, as with the table's own header.
    columnHeader->setSectionsClickable(true);
    columnHeader->setHighlightSections(true);
    m_recipeTableView->setHorizontalHeader(columnHeader);
    m_recipeTableView->setSelectedCollection([this] { return selectedCollection(); });
    // The table reads the controller's "arrangedObjects" through the list model.
    m_recipeTableView->bindContent(
        m_recipeArrayController.get(), QStringLiteral("arrangedObjects"), m_recipes.get());
    m_recipeTableDelegate = std::make_unique<RecipeTableDelegate>(RecipeTableDelegate::Outlets {
        .recipeAtRow = [this](qsizetype row) { return m_recipeArrayController->recipeAt(row); },
        .managedObjectContext = [this] { return m_controller.managedObjectContext(); },
        .pageIsEditing = [this] { return m_controller.recipeController().editable(); },
        .writeEditedCardBack = [this] { m_controller.recipeController().writeEditedCardBack(); },
        .shownRecipe = [this] { return m_controller.recipeController().currentRecipe(); },
        .setRulersVisible
        = [this](bool visible) { m_controller.recipeController().setRulersVisible(visible); },
        .temporaryFolder = {},
    });
    m_recipeTableView->setTableDelegate(m_recipeTableDelegate.get());
    m_recipeTableView->setShowGrid(false);
    m_recipeTableView->setAlternatingRowColors(true);
    m_recipeTableView->verticalHeader()->hide();
    // Row height is one line of the table's font plus 6 pixels.
    m_recipeTableView->verticalHeader()->setDefaultSectionSize(m_recipeTableView->fontMetrics().height() + 6);
    m_recipeTableView->horizontalHeader()->setStretchLastSection(true);
    m_recipeCount = new QLabel;
    m_recipeCount->setAlignment(Qt::AlignCenter);
    // The count under the list is refreshed only on Arrangement changes.
    m_recipeArrayController->addObserver([this](ArrayController::Change change) {
        if (change == ArrayController::Change::Arrangement)
            m_recipeCount->setText(recipeCountText());
    });
    auto* recipeListPane = new QWidget;
    auto* recipeListLayout = flushColumn(recipeListPane);
    recipeListLayout->addWidget(m_recipeTableView, 1);
    recipeListLayout->addWidget(m_recipeCount);
    return recipeListPane;
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    m_printAction = file->addAction(tr("&Print…"), this, [this] { print(); });
    m_printAction->setShortcut(QKeySequence::Print);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit Kitchora"), this, [this] { close(); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    buildEditMenu();

    QMenu* recipe = menuBar()->addMenu(tr("&Recipe"));
    m_recipeMenu = recipe;
    m_editRecipeAction
        = recipe->addAction(tr("&Edit Recipe"), this, [this] { m_controller.recipeController().edit(); });
    m_editRecipeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Cooking mode for the shown recipe; again (or Escape inside it) to leave.
    m_cookAction = recipe->addAction(tr("&Cook Full Screen"), this, [this] {
        // A cook handler, when set, replaces the recipe controller's full-screen toggle.
        if (m_cook)
            m_cook();
        else
            m_controller.recipeController().toggleFullScreen();
    });
    m_cookAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    buildFileActions(file, recipe);
    // Runs after every menu action exists; the blog and email actions are checked for null before
    // use.
    updateRecipeActions();

    QMenu* window = menuBar()->addMenu(tr("&Window"));
    QAction* minimize = window->addAction(tr("&Minimize"), this, [this] { showMinimized(); });
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    window->addSeparator();
    window->addAction(tr("Kitchora"), this, [this] {
        showNormal();
        raise();
        activateWindow();
    });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* helpAction = help->addAction(tr("Kitchora Help"), this, [this] { showHelp(); });
    helpAction->setShortcut(QKeySequence::HelpContents);
    help->addAction(
        tr("Send Feedback…"), this, [this] { JRFeedbackController::showFeedback(m_controller.presenter()); });
    QAction* about = help->addAction(tr("About Kitchora"), this, [] { KRAboutWindow::showAboutWindow(); });
    about->setMenuRole(QAction::AboutRole);
}

PreferencesController& MainWindow::preferencesController()
{
    // Built on first request and kept for the window's lifetime.
    if (!m_preferencesController) {
        m_preferencesController = std::make_unique<PreferencesController>(
            m_controller, m_controller.presenter(), [this] { m_collectionsController->showHiddenDevices(); });
    }
    return *m_preferencesController;
}

void MainWindow::showHelp()
{
    // Created on first use; later calls only show it and bring it forward.
    if (!m_helpWindow) {
        m_helpWindow = new QTextBrowser;
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_helpWindow->setWindowTitle(tr("Kitchora Help"));
        m_helpWindow->setOpenExternalLinks(true);
        m_helpWindow->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
        m_helpWindow->resize(640, 560);
    }
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

// --- selection ---

void MainWindow::reloadLibrary()
{
    // The selection is captured before the rearrangement, which resets the collections model.
    ManagedObject* collection = selectedCollection();
    ManagedObject* recipe = selectedRecipe();
    // The outline keeps its open and closed folders across the rearrangement; only its first
    // filling opens the top level.
    const bool firstFill = m_collections->rowCount() == 0;
    m_collectionsController->collectionsTreeController().rearrangeObjects();
    if (firstFill)
        m_collectionsOutlineView->expandToDepth(0);
    // A collection that vanished in the rearrangement is dropped, and selectCollection() picks its
    // fallback.
    if (!m_collections->indexOf(collection).isValid())
        collection = nullptr;
    selectCollection(collection);
    const qsizetype row = m_recipeArrayController->indexOfRecipe(recipe);
    // The recipe is reselected only when it is still in the arranged list.
    if (recipe && row >= 0)
        selectRecipeRow(int(row));
}

void MainWindow::reloadLibraryAfterLaunch()
{
    // The flag is on for exactly this one reload and off again afterwards.
    m_recipeArrayController->setKeepsUnchangedContent(true);
    reloadLibrary();
    m_recipeArrayController->setKeepsUnchangedContent(false);
}

void MainWindow::selectCollection(ManagedObject* collection)
{
    QModelIndex index = m_collections->indexOf(collection);
    // Fallback chain: the requested collection, then the library collection (only when a store
    // context exists), then the first row.
    if (!index.isValid())
        index = m_collections->indexOf(
            m_controller.managedObjectContext() ? m_controller.libraryCollection() : nullptr);
    if (!index.isValid())
        index = m_collections->index(0, 0);
    // Selecting the row already selected changes nothing: refresh the lists by hand.
    ManagedObject* wanted = m_collections->collectionAt(index);
    // When even the first row is missing, wanted is null and the lists are refreshed without a
    // selection.
    if (wanted && m_collectionsController->selectedCollection() != wanted)
        m_collectionsController->selectCollection(wanted);
    else
        m_collectionsController->selectionDidChange();
}

ManagedObject* MainWindow::selectedCollection() const
{
    return m_collectionsController->selectedCollection();
}

ManagedObject* MainWindow::selectedRecipe() const
{
    const QList<int> rows = m_recipeTableView->selectedRows();
    // With several rows selected, the first one counts.
    return rows.isEmpty() ? nullptr : m_recipeArrayController->recipeAt(rows.first());
}

QString MainWindow::recipeCountText() const
{
    return m_recipeArrayController->itemCountString();
}

bool MainWindow::deviceCollectionSelected() const
{
    const auto* collection = dynamic_cast<const RecipeCollection*>(selectedCollection());
    return collection && collection->isDeviceCollection();
}

void MainWindow::collectionSelectionChanged()
{
    // Another collection ends the recipe page's editing, so the card is written back first.
    if (m_controller.recipeController().editable())
        m_controller.recipeController().edit();
    const auto* collection = dynamic_cast<const RecipeCollection*>(selectedCollection());
    setGroceryListsTableHidden(!collection || !collection->isGroceryListsCollection());
    // The list is retargeted before row 0 is selected, so the selection applies to the new
    // collection's recipes.
    m_recipeArrayController->setCollection(selectedCollection());
    // Add Recipe follows whatever the array controller allows for the new collection.
    m_addRecipeButton->setEnabled(m_recipeArrayController->canAdd());
    selectRecipeRow(0);
    // In page mode the recipe controller follows the collection selection itself.
    if (m_recipePage)
        m_controller.recipeController().observedSelectionDidChange(
            RecipeControllerService::ObservedController::Collections, QStringLiteral("selection"));
}

bool MainWindow::dropboxInfoViewShown() const
{
    return m_viewerBackground->currentWidget() == m_dropboxInfoView;
}

void MainWindow::selectRecipeRow(int row)
{
    m_recipeArrayController->setSelectionIndexes({ row });
    // On an empty list row 0 cannot be selected; the empty selection clears the page.
    if (m_recipeArrayController->selectionIndexes().isEmpty())
        showRecipe(nullptr);
}

void MainWindow::recipeSelectionChanged()
{
    ManagedObject* recipe = selectedRecipe();
    // The list rearranged for a change of the store and kept its recipe: nothing to show anew
    // unless the change touched that recipe, which objectsDidChange() finds out.
    if (m_recipeArrayController->isFollowingStore() && recipe == m_shownRecipe)
        return;
    showRecipe(recipe);
    updateRecipeActions();
}

void MainWindow::objectsDidChange(const Notification& notification)
{
    const ManagedObjectContext* context = m_controller.managedObjectContext();
    ManagedObject* recipe = selectedRecipe();
    // A shown recipe deleted leaves the page when the list follows and moves its selection.
    if (!context || notification.object != context || !recipe || recipe != m_shownRecipe
        || recipe->isDeleted())
        return;
    for (const QString& key : { ManagedObjectContext::UpdatedObjectsKey,
             ManagedObjectContext::InsertedObjectsKey, ManagedObjectContext::DeletedObjectsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            // One refresh is enough for any number of touching objects.
            if (touchesRecipe(value.value<ManagedObject*>(), recipe)) {
                showRecipe(recipe);
                return;
            }
        }
    }
}

void MainWindow::showRecipe(ManagedObject* recipe)
{
    // Recorded in every branch, so recipeSelectionChanged() and objectsDidChange() compare against
    // what was last asked for.
    m_shownRecipe = recipe;
    if (m_recipePage) {
        m_controller.recipeController().observedSelectionDidChange(
            RecipeControllerService::ObservedController::RecipeList, QStringLiteral("selection"));
        return;
    }
    // The text browser is cleared when there is no recipe or when the grocery lists show.
    if (!recipe || !m_groceryListsTableHidden) {
        m_recipeView->clear();
        return;
    }
    RecipeCardDocument::fill(m_recipeView->document(), RecipeCardDocument::cardOf(recipe));
}

void MainWindow::setGroceryListsTableHidden(bool hidden)
{
    m_groceryListsTableHidden = hidden;
    m_tableHeader->setTitle(tableHeaderTitle());
    // A device collection shows what sharing does in place of the recipe list and its header.
    const bool device = hidden && deviceCollectionSelected();
    m_tableHeader->setHidden(device);
    // The add button of the list that shows.
    m_addRecipeButton->setVisible(hidden);
    m_addGroceryListButton->setVisible(!hidden);
    m_viewerBackground->setCurrentWidget(device
            ? static_cast<QWidget*>(m_dropboxInfoView)
            : (hidden ? m_recipeTableView->parentWidget() : m_groceryListsContainer));
    // The viewer stack exists only once a grocery list pane is attached: index 0 is the recipe
    // page, 1 the grocery list view.
    if (m_recipeViewerStack)
        m_recipeViewerStack->setCurrentIndex(hidden ? 0 : 1);
    updatePrintingTarget();
}

QString MainWindow::tableHeaderTitle() const
{
    return SplitViewRules::tableHeaderTitle(m_groceryListsTableHidden);
}

void MainWindow::setGroceryListPane(GroceryListPane* pane)
{
    // Attaches once: a null pane, or any pane after the first, is ignored.
    if (!pane || m_groceryListPane)
        return;
    m_groceryListPane = pane;
    m_addGroceryListButton->setEnabled(true);
    connect(m_addGroceryListButton, &QPushButton::clicked, pane, &GroceryListPane::newGroceryList);
    auto* layout = flushColumn(m_groceryListsContainer);
    layout->addWidget(pane);
    m_recipeViewerStack = new QStackedWidget;
    m_recipeViewerStack->setMinimumWidth(int(RecipeViewerMinWidth));
    // The stack takes the recipe page's place and holds it: the editable page where there is one.
    QWidget* page = m_recipePage ? m_recipePage : static_cast<QWidget*>(m_recipeView);
    // The stack takes slot 1 of the inner splitter, and the page moves into the stack.
    m_recipeViewSplitter->replaceWidget(1, m_recipeViewerStack);
    // The stack is now widget(1), whose moves and resizes must re-place the bottom buttons.
    m_recipeViewerStack->installEventFilter(this);
    m_recipeViewerStack->addWidget(page);
    page->show();
    // The stack shows only its current page: showing the grocery list here would leave it
    // standing behind the recipe page's buttons.
    m_recipeViewerStack->addWidget(pane->groceryListView());
    // Lists dragged from the table onto a device in the source list.
    m_collectionsController->setGroceryListsTableView(pane->listsTableView());
    // Reapplies the current state so the new stack, buttons and printing target match it.
    setGroceryListsTableHidden(m_groceryListsTableHidden);
}

void MainWindow::setSearchController(SearchControllerService* search)
{
    if (!search || m_searchController)
        return;
    // The search pane goes into the middle pane's column just above the viewer, with stretch 1.
    QWidget* middlePane = m_viewerBackgroundView->parentWidget();
    auto* layout = middlePane ? qobject_cast<QVBoxLayout*>(middlePane->layout()) : nullptr;
    if (!layout)
        return;
    m_searchController = search;
    const int index = layout->indexOf(m_viewerBackgroundView);
    // A null pane inserts nothing, but the controller is still recorded and told of collection
    // changes.
    if (QWidget* pane = search->searchPane(m_viewerBackgroundView))
        layout->insertWidget(index, pane, 1);
    connect(m_collectionsController, &CollectionsController::selectedCollectionChanged, this, [this] {
        if (m_searchController)
            m_searchController->outlineViewAction();
    });
}

// --- window ---

void MainWindow::windowDidBecomeMain()
{
    // Captured before the controller is told, so the reload depends on the state as it was on
    // activation.
    const bool storeMayChange = m_controller.isSetupSheetPending();
    m_controller.mainWindowDidBecomeMain();
    m_controller.fetchDropboxContents();
    if (storeMayChange)
        reloadLibrary();
}

bool MainWindow::event(QEvent* event)
{
    // The base class handles the event first; activation hooks run afterwards.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        updatePrintingTarget();
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_quitHandler) {
        // The program's quit sequence ends the event loop itself.
        if (!m_quitHandler())
            event->ignore();
        return;
    }
    // Only a Cancel reply keeps the window open; any other reply closes and quits.
    if (m_controller.applicationShouldTerminate() == KitchoraController::TerminateReply::Cancel) {
        event->ignore();
        return;
    }
    event->accept();
    // Closing the library window quits.
    QCoreApplication::quit();
}

bool MainWindow::commitEditing()
{
    return m_controller.recipeController().commitEditing();
}

void MainWindow::centerWindow()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    // Centres the whole frame, title bar included, in the screen's usable area.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QString MainWindow::outlineAutosaveName() const
{
    return QStringLiteral("CollectionsOutlineView");
}

// Folders are told apart by their object URI, which reordering and renaming leave alone.
static QVariant collectionURI(const QModelIndex& item)
{
    const auto* object = dynamic_cast<const ManagedObject*>(
        item.data(CellRoles::RepresentedObjectRole).value<KeyValueCoding*>());
    return object ? QVariant(object->objectID().URIRepresentation().toString()) : QVariant();
}

QVariantList MainWindow::expandedStateArray() const
{
    // When no state can be taken, an empty list is returned.
    return TreeSelection::expandedStateArray(*m_collectionsOutlineView, collectionURI)
        .value_or(QVariantList());
}

void MainWindow::restoreExpandedStateFromArray(const QVariantList& state)
{
    // A stored state is the whole state: folders closed when it was taken are closed again, even
    // where the first filling opened them.
    if (!state.isEmpty())
        m_collectionsOutlineView->collapseAll();
    TreeSelection::restoreExpandedStateFromArray(*m_collectionsOutlineView, state, collectionURI);
}

// --- split views ---

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainSplitter && event->type() == QEvent::Resize) {
        // The splitter lays out first; the rules then correct what it did.
        QMetaObject::invokeMethod(this, &MainWindow::applyMainSplitterResizeRules, Qt::QueuedConnection);
    }
    // The middle pane and the recipe page move with the dividers; the buttons follow them.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && (watched == m_bottomBar || watched == m_recipeViewSplitter
            || (m_recipeViewSplitter
                && (watched == m_recipeViewSplitter->widget(0)
                    || watched == m_recipeViewSplitter->widget(1)))))
        layoutBottomBar();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutBottomBar()
{
    // Needs both panes of the inner splitter, because the buttons line up under them.
    if (!m_bottomBar || !m_recipeViewSplitter || m_recipeViewSplitter->count() < 2)
        return;
    m_bottomBarBackground->setGeometry(m_bottomBar->rect());
    const QWidget* middle = m_recipeViewSplitter->widget(0);
    const QWidget* page = m_recipeViewSplitter->widget(1);
    // Both panes sit in the window's content, which the bar spans from its left edge.
    const QWidget* content = m_bottomBar->parentWidget();
    if (!content)
        return;
    // The pane edges are measured in the content's coordinates, the same ones the bar uses from
    // its left edge.
    const double middleX = middle->mapTo(content, QPoint(0, 0)).x();
    const double pageX = page->mapTo(content, QPoint(0, 0)).x();
    const SplitViewRules::BottomBarButtons<QRectF> frames
        = SplitViewRules::bottomBarFrames(middleX, pageX, m_bottomBar->height(),
            { QSizeF(m_addCollectionButton->size()), QSizeF(m_addRecipeButton->size()),
                QSizeF(m_addGroceryListButton->size()), QSizeF(m_importButton->size()) });
    m_addCollectionButton->setGeometry(frames.addCollection.toRect());
    m_addRecipeButton->setGeometry(frames.addRecipe.toRect());
    m_addGroceryListButton->setGeometry(frames.addGroceryList.toRect());
    m_importButton->setGeometry(frames.importButton.toRect());
}

void MainWindow::themedDidChange(bool themed)
{
    // The themed window paints its own bottom bar behind the buttons.
    m_bottomBarBackground->setVisible(!themed);
}

void MainWindow::applyMainSplitterResizeRules()
{
    // Skips a call that arrives while one is already applying the rules.
    if (m_applyingRules)
        return;
    m_applyingRules = true;
    const double innerDivider = m_recipeViewSplitter->handleWidth();
    const double mainDivider = m_mainSplitter->handleWidth();
    // Proportional once a fraction is known (greater than 0); otherwise the remembered absolute
    // width.
    const double proposedLeft = m_leftPaneFraction > 0
        ? SplitViewRules::proportionalLeftWidth(m_mainSplitter->width(), m_leftPaneFraction)
        : m_leftPaneWidth;
    const SplitViewRules::PaneFrames frames = SplitViewRules::resizeMainSplitter(
        QSizeF(m_mainSplitter->size()), proposedLeft, innerDivider, mainDivider);
    m_mainSplitter->setSizes({ qRound(frames.left.width()), qRound(frames.right.width()) });
    // Read back from the splitter, which may have adjusted the sizes for its panes' minimum
    // widths.
    m_leftPaneWidth = m_mainSplitter->sizes().value(0);
    m_applyingRules = false;
}

void MainWindow::constrainMainDivider(int position)
{
    const double width = m_mainSplitter->width();
    const double minimum = SplitViewRules::minimumDividerPosition();
    // The upper limit depends on whether a device collection is selected, which shows the notice
    // instead of the list.
    const double maximum = SplitViewRules::maximumDividerPosition(
        width, m_recipeViewSplitter->handleWidth(), deviceCollectionSelected());
    double constrained = std::min<double>(position, maximum);
    constrained = std::max(constrained, minimum);
    // Example: a drag to 500 with a maximum of 400 sets the left pane to 400 and the right to the
    // splitter width minus 400 and the handle; a position within the limits is left alone.
    if (qRound(constrained) != position) {
        const int left = qRound(constrained);
        m_mainSplitter->setSizes({ left, std::max(0, int(width) - left - m_mainSplitter->handleWidth()) });
    }
    m_leftPaneWidth = m_mainSplitter->sizes().value(0);
    if (width > 0)
        m_leftPaneFraction = m_leftPaneWidth / width;
}

SplitViewRules::PrintingTarget MainWindow::printingTarget() const
{
    return SplitViewRules::printingTarget(isActiveWindow(), m_groceryListsTableHidden);
}

void MainWindow::updatePrintingTarget()
{
    if (!m_printAction)
        return;
    // The grocery list pane prints once it exists; until then only the recipe page does, when it
    // shows a recipe.
    m_printAction->setEnabled(
        (printingTarget() == SplitViewRules::PrintingTarget::RecipeTextView && m_controller.currentRecipe())
        || (printingTarget() == SplitViewRules::PrintingTarget::GroceryListView && m_groceryListPane));
}

void MainWindow::updateRecipeActions()
{
    RecipeControllerService& page = m_controller.recipeController();
    const bool shown = page.currentRecipe() != nullptr;
    // Edit stays enabled while the page is editing, and Cook while in full screen, so the same
    // command can end either state.
    if (m_editRecipeAction)
        m_editRecipeAction->setEnabled(shown || page.editable());
    if (m_cookAction)
        m_cookAction->setEnabled(shown || page.fullScreen());
    for (QAction* action : { m_blogRecipeAction, m_emailRecipeAction }) {
        if (action)
            action->setEnabled(shown && m_recipeSharing);
    }
    updatePrintingTarget();
}

void MainWindow::print()
{
    // Grocery list printing wins when that view is the target and a pane is attached.
    if (printingTarget() == SplitViewRules::PrintingTarget::GroceryListView && m_groceryListPane) {
        m_groceryListPane->groceryListView()->print();
        return;
    }
    if (printingTarget() != SplitViewRules::PrintingTarget::RecipeTextView)
        return;
    // The recipe page prints the shown card itself (and counts the cooking).
    if (m_recipePage) {
        m_controller.recipeController().printRecipePage(
            [this](QPrinter& printer) { return m_controller.presenter().runPrintPanel(printer); });
        return;
    }
    QPrinter printer;
    // The print job is named after the selected recipe, or "Recipe" when none is selected.
    printer.setDocName(
        selectedRecipe() ? selectedRecipe()->valueForKey(QStringLiteral("name")).toString() : tr("Recipe"));
    // The document prints only if the print panel was accepted.
    if (m_controller.presenter().runPrintPanel(printer))
        m_recipeView->document()->print(&printer);
}
