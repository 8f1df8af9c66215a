/*
 * Exercises the main window against the controller fixture: the first-run choice, the list's
 * columns and sorting per collection, printing, the expanded folders, the device sharing view,
 * Edit menu routing, theming, the layout of headers and bars, and refresh after store changes.
 * launchWithWindow builds the sample library, attaches the window, queues the first-run answer,
 * and runs the launch callbacks interleaved with reloads and showing. MainWindowEditMenuTest adds
 * a TextPage and a line edit that acts as the search field. Tests that give the window a grocery
 * pane destroy the window before their local grocery controller.
 */
#include "MainWindow.h"

#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "CollectionsTreeModel.h"
#include "ControllerFixture.h"
#include "DropboxSharingInfoView.h"
#include "EntityDescription.h"
#include "Folder.h"
#include "GrayBackgroundView.h"
#include "GrayButton.h"
#include "GroceryListController.h"
#include "GroceryListPane.h"
#include "LineSplitView.h"
#include "ManagedObjectContext.h"
#include "ManualCollection.h"
#include "PolishedChrome.h"
#include "PolishedColumnHeaderCell.h"
#include "PolishedHeader.h"
#include "PolishedSplitView.h"
#include "RecipeCardDocument.h"
#include "RecipeCollection.h"
#include "RecipeListModel.h"
#include "RecipeMO.h"
#include "RecipeTableColumns.h"
#include "RecipeTableView.h"
#include "SampleLibraryBuilder.h"
#include "Theming.h"
#include "ToolBarColor.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>

namespace
{

// Card file from which each launch builds the library.
const QString sampleCards = QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc");

// Brings a card's string to the form the text view's plain text takes. Attachment marks are
// dropped, and paragraph and line separators become newlines, so "Pie", U+2029, "Crust" compares
// equal to "Pie\nCrust". The text is taken by value, so the caller's string is left unchanged.
QString plainText(QString text)
{
    text.remove(QChar(NSAttachmentCharacter));
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// A recipe page with editing of its own: while `editing`, it takes every Edit command.
class TextPage : public QWidget, public EditCommandTarget
{
public:
    // Strong focus lets setFocus land on the page, which the Edit menu tests need before opening
    // the menu.
    TextPage() { setFocusPolicy(Qt::StrongFocus); }
    // While reading, only Copy and Select All are claimed. Every other command falls to the
    // window, which is how Undo and Delete reach the library in the tests.
    bool handlesEditCommand(Command command) const override
    {
        return editing || command == Command::Copy || command == Command::SelectAll;
    }
    // Redo is never possible here, so the Redo item stays disabled whenever the page handles it.
    bool canPerformEditCommand(Command command) const override { return command != Command::Redo; }
    // Records commands instead of acting on them, so tests compare the exact sequence received.
    void performEditCommand(Command command) override { performed.append(command); }
    // Supplies the title suffix for Undo ("Typing") and nothing for Redo; the test expects the
    // item to read "&Undo Typing".
    QString undoStepName(bool undo) const override { return undo ? QStringLiteral("Typing") : QString(); }

    // Switched by the tests between claiming every command and claiming only Copy and Select All.
    bool editing = false;
    QList<Command> performed;
};

class MainWindowTest : public ControllerFixture
{
protected:
    // The program's launch with the real window, answering the first-run question with `choice`.
    void launchWithWindow(Presenter::LibraryChoice choice)
    {
        const QString sample = root.filePath(QStringLiteral("DefaultDatabase.recipedb"));
        Error error;
        // An ASSERT inside this helper returns only from the helper, which is why each caller
        // wraps it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(SampleLibraryBuilder::buildLibrary(sampleCards, sample, &error))
            << error.localizedDescription.toStdString();
        KitchoraController::Environment environment;
        environment.sampleLibraryPath = [sample] { return sample; };
        KitchoraController& c = makeController(environment);
        mainWindow = std::make_unique<MainWindow>(c);
        c.setMainWindowAccess(mainWindow.get());
        // Exactly one answer is queued; the first-run test checks that the question is asked once.
        presenter.libraryAnswers.enqueue(choice);

        c.awakeFromNib();
        c.applicationWillFinishLaunching();
        mainWindow->reloadLibrary();
        mainWindow->show();
        // Shown before the launch finishes, so the later checks of visibility, focus, geometry and
        // painting work on a window that is shown.
        c.applicationDidFinishLaunching();
        mainWindow->reloadLibrary();
        // Runs the work the launch queued for the next pass before the window is made main.
        clock.advance(0);
        mainWindow->windowDidBecomeMain();
    }

    void TearDown() override
    {
        // The controller is null if the launch stopped early. The window pointer is cleared first
        // so the controller never keeps a destroyed window.
        if (controller)
            controller->setMainWindowAccess(nullptr);
        mainWindow.reset();
        ControllerFixture::TearDown();
    }

    // Display text of column 0 for each top-level row of the collections tree; the children of
    // folders are not included.
    QStringList topLevelNames() const
    {
        const CollectionsTreeModel& model = mainWindow->collectionsModel();
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.data(model.index(row, 0)).toString());
        return names;
    }

    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace

TEST_F(MainWindowTest, FirstRunWithTheSampleLibraryShowsItsRecipes)
{
    // Stops the test if an ASSERT failed in the helper, since that ASSERT only returned from the
    // helper.
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    EXPECT_EQ(presenter.libraryQuestions, 1);

    const QStringList names = topLevelNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), QStringLiteral("Recipe Library"));
    // The imports collection's name ends in the ellipsis character U+2026, not in three dots.
    EXPECT_TRUE(names.contains(QStringLiteral("Recent Imports") + QChar(0x2026)))
        << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Recently Cooked"))) << names.join(u'|').toStdString();

    // The library and its first recipe are selected, the list sorted by name.
    EXPECT_EQ(mainWindow->selectedCollection(), controller->libraryCollection());
    const RecipeListModel& recipes = mainWindow->recipesModel();
    ASSERT_EQ(recipes.rowCount(), 26);
    // Adjacent names are compared as QStrings, so the order checked here is by code unit and
    // case-sensitive.
    for (int row = 1; row < recipes.rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_LE(recipes.data(recipes.index(row - 1, 0)).toString(),
            recipes.data(recipes.index(row, 0)).toString());
    }
    // The middle pane shows recipes rather than grocery lists, which is why the header reads
    // Recipes.
    EXPECT_TRUE(mainWindow->groceryListsTableHidden());
    EXPECT_EQ(mainWindow->tableHeaderTitle(), QStringLiteral("Recipes"));

    ManagedObject* first = recipes.recipeAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mainWindow->selectedRecipe(), first);
    const QString shown = mainWindow->recipeView()->toPlainText();
    EXPECT_TRUE(shown.contains(recipes.data(recipes.index(0, 0)).toString()));
    // The view must show exactly the card built for the recipe, once plainText has normalized its
    // separators and attachments.
    EXPECT_EQ(shown, plainText(RecipeCardDocument::cardOf(first).string()));
}

TEST_F(MainWindowTest, EmptyLibraryShowsNoRecipesAndKeepsTheExpandedRows)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Empty));
    EXPECT_EQ(mainWindow->selectedCollection(), controller->libraryCollection());
    EXPECT_EQ(mainWindow->recipesModel().rowCount(), 0);
    EXPECT_EQ(mainWindow->selectedRecipe(), nullptr);
    EXPECT_TRUE(mainWindow->recipeView()->toPlainText().isEmpty());

    // Nothing in an empty library has children to expand; unknown values are ignored.
    mainWindow->restoreExpandedStateFromArray(
        { QStringLiteral("0"), QStringLiteral("x-coredata://none/Folder/p9") });
    // Neither a bare row-path string nor a URI that names no object opens anything, so nothing
    // ends up expanded.
    EXPECT_TRUE(mainWindow->expandedStateArray().isEmpty());
}

TEST_F(MainWindowTest, PrintFollowsWhatTheActiveWindowShows)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // The print target follows the active window, so the main window is made active first.
    QApplication::setActiveWindow(mainWindow.get());
    ASSERT_TRUE(mainWindow->isActiveWindow());
    EXPECT_EQ(mainWindow->printingTarget(), SplitViewRules::PrintingTarget::RecipeTextView);
    EXPECT_TRUE(mainWindow->printAction()->isEnabled());

    // Declining the panel prints nothing; accepting prints the recipe shown.
    const QString pdf = root.filePath(QStringLiteral("recipe.pdf"));
    // Sends the output to a PDF file, so whether anything printed can be seen from the file's
    // existence and size.
    presenter.printHook = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // The print answer starts declined: the panel is counted, but no file is written.
    mainWindow->print();
    EXPECT_EQ(presenter.printPanels, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    presenter.printAnswer = true;
    mainWindow->print();
    EXPECT_EQ(presenter.printPanels, 2);
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // With the grocery lists shown, the target switches and the Print action disables.
    mainWindow->setGroceryListsTableHidden(false);
    EXPECT_EQ(mainWindow->printingTarget(), SplitViewRules::PrintingTarget::GroceryListView);
    EXPECT_FALSE(mainWindow->printAction()->isEnabled());
    mainWindow->setGroceryListsTableHidden(true);

    // With another window active there is nothing to print, and print() doesn't even show the
    // panel, so the count stays at two.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Delivers the activation change before the target is read.
    QApplication::processEvents();
    EXPECT_EQ(mainWindow->printingTarget(), SplitViewRules::PrintingTarget::None);
    EXPECT_FALSE(mainWindow->printAction()->isEnabled());
    mainWindow->print();
    EXPECT_EQ(presenter.printPanels, 2);
}

TEST_F(MainWindowTest, RecentImportsAndRecentlyCookedAddTheirDateColumnToTheRecipeList)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    const RecipeListModel& recipes = mainWindow->recipesModel();
    // A result of -1 means the model has no column with that identifier.
    ASSERT_EQ(recipes.columnWithIdentifier(KRDateAddedColumnIdentifier), -1);

    mainWindow->selectCollection(controller->importedCollection());
    // The imports list gains the date-added column only, not the date-cooked one.
    EXPECT_GE(recipes.columnWithIdentifier(KRDateAddedColumnIdentifier), 0);
    EXPECT_EQ(recipes.columnWithIdentifier(KRDateCookedColumnIdentifier), -1);

    // Back in the library the column goes and the order by name comes back.
    mainWindow->selectCollection(controller->libraryCollection());
    EXPECT_EQ(recipes.columnWithIdentifier(KRDateAddedColumnIdentifier), -1);
    // Leaving the imports list must bring name back as the first sort key.
    const QList<SortDescriptor> order = recipes.recipes().sortDescriptors();
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first().key(), QStringLiteral("name"));

    mainWindow->selectCollection(controller->recentlyCookedCollection());
    EXPECT_EQ(recipes.columnWithIdentifier(KRDateAddedColumnIdentifier), -1);
    EXPECT_GE(recipes.columnWithIdentifier(KRDateCookedColumnIdentifier), 0);
}

TEST_F(MainWindowTest, ExpandedFoldersComeBackByObjectAfterTheyMoved)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Empty));
    CollectionsController& collections = mainWindow->collectionsController();
    // newFolder returns a base pointer; the cast yields null if the object is not a Folder, which
    // the ASSERT then catches.
    auto* outer = dynamic_cast<Folder*>(collections.newFolder());
    auto* inner = dynamic_cast<Folder*>(collections.newFolder());
    ASSERT_TRUE(outer && inner);
    // The same folder seen as a collection, the type that addChildrenObject takes.
    auto* innerCollection = dynamic_cast<RecipeCollection*>(inner);
    outer->addChildrenObject(innerCollection);
    innerCollection->setName(QStringLiteral("Inner"));
    auto* leaf = dynamic_cast<RecipeCollection*>(collections.newCollection());
    inner->addChildrenObject(leaf);
    Error error;
    // Saved and reloaded so the tree holds the nested folders before they are expanded.
    ASSERT_TRUE(controller->managedObjectContext()->save(&error));
    mainWindow->reloadLibrary();

    CollectionsOutlineView* view = mainWindow->collectionsOutlineView();
    view->expandCollection(outer);
    view->expandCollection(inner);
    const QVariantList state = mainWindow->expandedStateArray();
    ASSERT_EQ(state.size(), 2);
    // The state holds object IDs as URI strings, outer folder first.
    EXPECT_EQ(state.first().toString(), outer->objectID().URIRepresentation().toString());

    // The outer folder moves below a new collection: row paths change, the objects don't.
    mainWindow->selectCollection(controller->libraryCollection());
    collections.newCollection();
    // Index 99 places the outer folder after the new collection, so its row path changes while its
    // object ID stays the same.
    outer->setIndex(99);
    collections.rearrangeCollections();
    mainWindow->reloadLibrary();
    // Collapsed first, so that only the restore below can reopen both folders.
    view->collapseAll();
    ASSERT_TRUE(mainWindow->expandedStateArray().isEmpty());
    mainWindow->restoreExpandedStateFromArray(state);
    // Matched by object, both folders come back expanded at their new rows, giving the same state.
    EXPECT_EQ(mainWindow->expandedStateArray(), state);
}

TEST_F(MainWindowTest, DeviceCollectionShowsSharingInPlaceOfTheRecipeList)
{
    // The sharing fixture reports a link and one device record before launch, so the launch can
    // make a collection for that device.
    dropbox.linked = true;
    QLMKitchoraDevice phone;
    phone.setDeviceUDID(QStringLiteral("u1"));
    phone.setDeviceName(QStringLiteral("Phone"));
    phone.setDeviceType(QStringLiteral("iPhone"));
    dropbox.records = { phone };
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    ManagedObject* device = mainWindow->collectionsController().deviceCollectionForDevice(phone);
    ASSERT_NE(device, nullptr);
    // Reloaded so the tree shows the device collection.
    mainWindow->reloadLibrary();
    int opened = 0;
    // A counter replaces opening the real preferences; the button must call it once.
    mainWindow->setOpenSharingPreferences([&opened] { ++opened; });

    mainWindow->selectCollection(device);
    ASSERT_EQ(mainWindow->selectedCollection(), device);
    EXPECT_TRUE(mainWindow->dropboxInfoViewShown());
    EXPECT_EQ(mainWindow->dropboxInfoView()->header()->title(), QStringLiteral("Sharing"));
    // The sharing view takes the place of the list, so no recipe is selected and the page is
    // empty.
    EXPECT_EQ(mainWindow->selectedRecipe(), nullptr);
    EXPECT_TRUE(mainWindow->recipeView()->toPlainText().isEmpty());
    mainWindow->dropboxInfoView()->preferencesButton()->click();
    EXPECT_EQ(opened, 1);

    mainWindow->selectCollection(controller->libraryCollection());
    EXPECT_FALSE(mainWindow->dropboxInfoViewShown());
    EXPECT_NE(mainWindow->selectedRecipe(), nullptr);
}

TEST_F(MainWindowTest, EditDeleteActsOnTheFocusedList)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    QApplication::setActiveWindow(mainWindow.get());
    // The Delete item's title and enabled state depend on the focused view and are recomputed by
    // validateDeleteMenuAction.
    QAction* menuDelete = mainWindow->deleteMenuAction();

    mainWindow->recipeTableView()->setFocus();
    ASSERT_TRUE(mainWindow->recipeTableView()->hasFocus());
    mainWindow->validateDeleteMenuAction();
    EXPECT_EQ(menuDelete->text(), QStringLiteral("Delete Recipe"));
    EXPECT_TRUE(menuDelete->isEnabled());

    // The library is built in: the source list's Delete is off.
    mainWindow->collectionsOutlineView()->setFocus();
    mainWindow->validateDeleteMenuAction();
    EXPECT_EQ(menuDelete->text(), QStringLiteral("Delete"));
    EXPECT_FALSE(menuDelete->isEnabled());

    // A collection the user made can be deleted, unlike the library.
    ManagedObject* mine = mainWindow->collectionsController().newCollection();
    mainWindow->selectCollection(mine);
    mainWindow->collectionsOutlineView()->setFocus();
    mainWindow->validateDeleteMenuAction();
    EXPECT_EQ(menuDelete->text(), QStringLiteral("Delete Recipe Collection"));
    ASSERT_TRUE(menuDelete->isEnabled());
    // With confirmation off, triggering deletes at once and no question has to be answered.
    UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("KRConfirmsCollectionDelete"));
    menuDelete->trigger();
    EXPECT_TRUE(mine->isDeleted());
}

TEST_F(MainWindowTest, RenamingInPlaceSurvivesTheTreeBeingRebuiltByTheRename)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Empty));
    QApplication::setActiveWindow(mainWindow.get());
    // A new collection starts its rename at once; the typed name is committed with Return, and the
    // rename re-sorts the source list while the editor is still committing.
    ManagedObject* made = mainWindow->collectionsController().newCollection();
    CollectionsOutlineView* view = mainWindow->collectionsOutlineView();
    QLineEdit* editor = nullptr;
    // Picks a visible line edit under the viewport; if several are visible, the last one found
    // wins.
    for (QLineEdit* found : view->viewport()->findChildren<QLineEdit*>())
        editor = found->isVisible() ? found : editor;
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Soups"));
    // Return is sent straight to the editor, as the user's key would be.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The delegate commits on its next event-loop pass.
    QCoreApplication::processEvents();
    // After the commit, this pass runs the work the rename queued.
    clock.advance(0);
    EXPECT_EQ(made->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soups"));
    // The model must still show the row under its new name after the tree was rebuilt.
    EXPECT_EQ(mainWindow->collectionsModel().indexOf(made).data().toString(), QStringLiteral("Soups"));
}

TEST_F(MainWindowTest, ChoosingAnotherCollectionEndsRecipeEditing)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // The fixture's page is marked as editing; switching collections must end the editing and
    // raise edits by exactly one.
    recipe.editing = true;
    const int before = recipe.edits;
    mainWindow->selectCollection(controller->importedCollection());
    EXPECT_FALSE(recipe.editing);
    EXPECT_EQ(recipe.edits, before + 1);
    // Not editing: changing collections leaves the page alone.
    mainWindow->selectCollection(controller->libraryCollection());
    EXPECT_EQ(recipe.edits, before + 1);
}

TEST_F(MainWindowTest, TheGroceryListsPaneKeepsTheRecipePageInPlace)
{
    // Given to the fixture before launch, so the window places this widget as its recipe page.
    auto* page = new QWidget;
    recipe.page = page;
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // A local controller, so the window that refers to it through the pane must be destroyed
    // first, as the end of the test does.
    GroceryListController groceries(presenter);
    mainWindow->setGroceryListPane(new GroceryListPane(groceries));
    ASSERT_TRUE(mainWindow->isAncestorOf(page));
    EXPECT_TRUE(page->isVisibleTo(mainWindow.get()));

    mainWindow->setGroceryListsTableHidden(false);
    // Showing the grocery lists hides the page inside the window without taking it out of the
    // window; hiding them shows the page again.
    EXPECT_FALSE(page->isVisibleTo(mainWindow.get()));
    mainWindow->setGroceryListsTableHidden(true);
    EXPECT_TRUE(page->isVisibleTo(mainWindow.get()));
    // The window goes before the controller its pane shows.
    controller->setMainWindowAccess(nullptr);
    mainWindow.reset();
}

TEST_F(MainWindowTest, FollowsTheThemingChoiceWithItsTitle)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Empty));
    // Starts unthemed; the posted notification makes the window read the setting again.
    EXPECT_FALSE(mainWindow->themed());
    UserDefaults::standardUserDefaults().setBool(true, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    EXPECT_TRUE(mainWindow->themed());
    EXPECT_EQ(mainWindow->titleString(), QStringLiteral("Kitchora"));
    // The painted background image is as large as the window.
    EXPECT_EQ(mainWindow->background().size(), mainWindow->size());
    UserDefaults::standardUserDefaults().setBool(false, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    EXPECT_FALSE(mainWindow->themed());
}

TEST_F(MainWindowTest, PanesCarryTheirHeadersAndTheSourceListsDividerIsALine)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // The main splitter draws a one-pixel line, while the inner splitter has no handle width at
    // all.
    EXPECT_NE(qobject_cast<LineSplitView*>(mainWindow->mainSplitter()), nullptr);
    EXPECT_EQ(mainWindow->mainSplitter()->handleWidth(), 1);
    // The recipe list and the page meet with no divider between them.
    EXPECT_NE(qobject_cast<PolishedSplitView*>(mainWindow->recipeViewSplitter()), nullptr);
    EXPECT_EQ(mainWindow->recipeViewSplitter()->handleWidth(), 0);

    // The source list's column header and the middle pane's header make one row.
    auto* outlineHeader
        = qobject_cast<PolishedColumnHeaderCell*>(mainWindow->collectionsOutlineView()->header());
    ASSERT_NE(outlineHeader, nullptr);
    EXPECT_TRUE(outlineHeader->isVisibleTo(mainWindow.get()));
    EXPECT_EQ(outlineHeader->titleForSection(0), QStringLiteral("Collections"));
    PolishedHeader* header = mainWindow->tableHeader();
    EXPECT_TRUE(header->isVisibleTo(mainWindow.get()));
    EXPECT_EQ(header->title(), QStringLiteral("Recipes"));
    // Both headers have the same y in window coordinates and the same height, so they read as one
    // row.
    EXPECT_EQ(outlineHeader->mapTo(mainWindow.get(), QPoint(0, 0)).y(),
        header->mapTo(mainWindow.get(), QPoint(0, 0)).y());
    EXPECT_EQ(outlineHeader->height(), header->height());

    // The recipe list's columns keep their titles and their sort indicator on the header image.
    auto* columns
        = qobject_cast<PolishedColumnHeaderCell*>(mainWindow->recipeTableView()->horizontalHeader());
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->titleForSection(0), QStringLiteral("Name"));
    EXPECT_TRUE(columns->isSortIndicatorShown());
    // Clickable sections let the user sort by clicking a column title.
    EXPECT_TRUE(columns->sectionsClickable());

    mainWindow->setGroceryListsTableHidden(false);
    EXPECT_EQ(header->title(), QStringLiteral("Grocery Lists"));
}

TEST_F(MainWindowTest, BottomBarButtonsStandUnderTheirPanes)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // Lets the layouts settle before any geometry is read.
    QCoreApplication::processEvents();
    QWidget* bar = mainWindow->bottomBar();
    const QRect barFrame(bar->mapTo(mainWindow.get(), QPoint(0, 0)), bar->size());
    // The bar spans the full width at the window's bottom edge, as tall as the chrome's bottom
    // border.
    EXPECT_EQ(barFrame.height(), int(PolishedChrome::kBottomBorderThickness));
    EXPECT_EQ(barFrame.bottom(), mainWindow->height() - 1);
    EXPECT_EQ(barFrame.width(), mainWindow->width());

    QSplitter* inner = mainWindow->recipeViewSplitter();
    // Maps a pane's left edge into the bar's parent. Buttons are expected one pixel to the left of
    // it, so a pane starting at 201 puts its button at 200.
    auto leftEdgeInBar = [bar](QWidget* pane) { return pane->mapTo(bar->parentWidget(), QPoint(0, 0)).x(); };
    auto expectUnderPanes = [&] {
        EXPECT_EQ(mainWindow->addCollectionButton()->x(), 0);
        EXPECT_EQ(mainWindow->addRecipeButton()->x(), leftEdgeInBar(inner->widget(0)) - 1);
        EXPECT_EQ(mainWindow->addGroceryListButton()->x(), leftEdgeInBar(inner->widget(0)) - 1);
        EXPECT_EQ(mainWindow->importButton()->x(), leftEdgeInBar(inner->widget(1)) - 1);
        // Button geometry is in the bar's coordinates, so it is checked against the bar's own
        // rect.
        for (GrayButton* button : bar->findChildren<GrayButton*>()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(bar->rect().contains(button->geometry()));
        }
    };
    expectUnderPanes();
    // Dragging a divider takes the buttons along.
    const QList<int> sizes = inner->sizes();
    // Moves 60 pixels from the right pane to the left one and keeps the total, so the buttons over
    // the right pane must move with it.
    inner->setSizes({ sizes.at(0) + 60, sizes.at(1) - 60 });
    QCoreApplication::processEvents();
    expectUnderPanes();

    // One add button at a time: the one for the list that shows.
    EXPECT_TRUE(mainWindow->addRecipeButton()->isVisibleTo(mainWindow.get()));
    EXPECT_FALSE(mainWindow->addGroceryListButton()->isVisibleTo(mainWindow.get()));
    mainWindow->setGroceryListsTableHidden(false);
    EXPECT_FALSE(mainWindow->addRecipeButton()->isVisibleTo(mainWindow.get()));
    EXPECT_TRUE(mainWindow->addGroceryListButton()->isVisibleTo(mainWindow.get()));

    // The add-collection button works.
    const int before = mainWindow->collectionsModel().rowCount();
    mainWindow->addCollectionButton()->click();
    // Reloaded so the new collection appears as a top-level row.
    mainWindow->reloadLibrary();
    EXPECT_GT(mainWindow->collectionsModel().rowCount(), before);
}

TEST_F(MainWindowTest, ThemingSwitchesTheBottomAndTopBarsPainting)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Empty));
    QCoreApplication::processEvents();
    QWidget* bar = mainWindow->bottomBar();
    // A point of the bar that no button covers.
    const QPoint inBar(mainWindow->addCollectionButton()->geometry().right() + 8, bar->height() / 2);
    const QPoint inWindow = bar->mapTo(mainWindow.get(), inBar);
    // Grabs the window as it renders and reads a single pixel.
    auto shownAt = [&](const QPoint& point) { return mainWindow->grab().toImage().pixelColor(point); };

    EXPECT_TRUE(mainWindow->bottomBarBackground()->isVisibleTo(mainWindow.get()));
    EXPECT_EQ(shownAt(inWindow).rgb(), ToolBarColor::toolBarGray().rgb());

    UserDefaults::standardUserDefaults().setBool(true, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    QCoreApplication::processEvents();
    ASSERT_TRUE(mainWindow->themed());
    EXPECT_FALSE(mainWindow->bottomBarBackground()->isVisibleTo(mainWindow.get()));
    // Themed, the bar shows the window's painted background at that point instead of the toolbar
    // gray.
    EXPECT_EQ(shownAt(inWindow), mainWindow->background().pixelColor(inWindow));
    EXPECT_NE(shownAt(inWindow).rgb(), ToolBarColor::toolBarGray().rgb());
    // The menu bar lies on the painted top bar, which it shows through.
    QMenuBar* menus = mainWindow->menuBar();
    // The menu bar is as tall as the top bar, so it sits wholly on it.
    EXPECT_EQ(menus->height(), PolishedWindow::topBarHeight());
    // Three pixels from the menu bar's right end and midway down, a spot that no menu title
    // covers.
    const QPoint emptyMenuBarPoint(menus->width() - 3, menus->height() / 2);
    const QColor topBar = mainWindow->background().pixelColor(emptyMenuBarPoint);
    EXPECT_EQ(shownAt(emptyMenuBarPoint), topBar);

    UserDefaults::standardUserDefaults().setBool(false, KRThemedWindows);
    NotificationCenter::defaultCenter().postNotificationName(KRThemingChanged);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mainWindow->bottomBarBackground()->isVisibleTo(mainWindow.get()));
    EXPECT_EQ(shownAt(inWindow).rgb(), ToolBarColor::toolBarGray().rgb());
    // Unthemed, that spot no longer shows the themed top bar's color.
    EXPECT_NE(shownAt(emptyMenuBarPoint), topBar);
}

TEST_F(MainWindowTest, AddRecipeButtonAddsWhereTheNewRecipeWouldShow)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    QPushButton* add = mainWindow->addRecipeButton();
    const RecipeArrayController& recipes = mainWindow->recipesModel().recipes();

    mainWindow->selectCollection(controller->libraryCollection());
    ASSERT_TRUE(add->isEnabled());
    const qsizetype before = recipes.count();
    // Recorded so the test can tell whether the new recipe was opened for editing.
    const int edits = recipe.edits;
    add->click();
    EXPECT_EQ(recipes.count(), before + 1);
    ASSERT_EQ(recipes.selectedRecipes().size(), 1);
    // The library is a manual collection whose recipe set must include the new recipe.
    auto* library = dynamic_cast<ManualCollection*>(controller->libraryCollection());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->recipes().contains(recipes.selectedRecipes().first()));
    // The new recipe is opened for editing only on a later pass, so the edit count is checked
    // after this one.
    clock.advance(0);
    EXPECT_EQ(recipe.edits, edits + 1) << "the new recipe opens for editing";

    // Collections that make their own contents take no new recipe.
    for (ManagedObject* collection :
        { controller->importedCollection(), controller->recentlyCookedCollection() }) {
        // Imports and recently cooked fill themselves, so the add button disables for each of
        // them.
        mainWindow->selectCollection(collection);
        EXPECT_FALSE(add->isEnabled());
    }
    mainWindow->selectCollection(controller->libraryCollection());
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(MainWindowTest, AddGroceryListButtonMakesAListOnceThePaneIsThere)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    // No pane has been set yet, so the button is disabled.
    EXPECT_FALSE(mainWindow->addGroceryListButton()->isEnabled());
    GroceryListController groceries(presenter);
    auto* pane = new GroceryListPane(groceries);
    mainWindow->setGroceryListPane(pane);
    // The pane's count text must change once a list is added.
    const QString before = pane->countText();
    ASSERT_TRUE(mainWindow->addGroceryListButton()->isEnabled());
    mainWindow->addGroceryListButton()->click();
    EXPECT_NE(pane->countText(), before);
    // The window is torn down before the local grocery controller, which it still reaches through
    // the pane.
    controller->setMainWindowAccess(nullptr);
    mainWindow.reset();
}

namespace
{

using Command = EditCommandTarget::Command;

class MainWindowEditMenuTest : public MainWindowTest
{
protected:
    // The sample library in the window, with a page of `page`'s kind and a field standing for the
    // search field; the first recipe selected.
    void SetUp() override
    {
        // The base SetUp runs first; the page must be set on the fixture before the launch builds
        // the window.
        MainWindowTest::SetUp();
        page = new TextPage;
        recipe.page = page;
        ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
        QApplication::setActiveWindow(mainWindow.get());
        // Parented to the central widget so it lies inside the active window and can take the
        // focus.
        field = new QLineEdit(mainWindow->centralWidget());
        field->show();
        ASSERT_TRUE(mainWindow->selectedRecipe());
    }

    // The window's Edit menu action for a command.
    QAction* item(Command command) const { return mainWindow->editAction(command); }
    // The menu opens: its items take the focused view's titles and enabling.
    void openMenu() const { emit mainWindow->editMenu()->aboutToShow(); }

    // An ASSERT here returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void focus(QWidget* widget)
    {
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
    }

    // A renamed recipe: one step of the library's undo.
    ManagedObject* renameSelected(const QString& name)
    {
        ManagedObject* selected = mainWindow->selectedRecipe();
        selected->setValueForKey(name, QStringLiteral("name"));
        // Pending changes are processed so the rename becomes a step of the library's undo, which
        // the next test checks with canUndo.
        context()->processPendingChanges();
        return selected;
    }

    // Set in SetUp and given to the fixture as its page.
    TextPage* page = nullptr;
    // A child of the central widget, so it is deleted with the window.
    QLineEdit* field = nullptr;
};

TEST_F(MainWindowEditMenuTest, UndoAndRedoActOnWhatHasTheFocus)
{
    ManagedObject* renamed = renameSelected(QStringLiteral("Renamed"));
    // Holds the renamed value; later checks recognize an undone rename by the name no longer
    // matching it.
    const QString original = QStringLiteral("Renamed");
    UndoManager* library = controller->undoManager();
    ASSERT_TRUE(library->canUndo());

    // The page while its card is edited: its own typing, and editing goes on.
    recipe.editing = page->editing = true;
    const int edits = recipe.edits;
    ASSERT_NO_FATAL_FAILURE(focus(page));
    openMenu();
    EXPECT_EQ(item(Command::Undo)->text(), QStringLiteral("&Undo Typing"));
    EXPECT_TRUE(item(Command::Undo)->isEnabled());
    EXPECT_FALSE(item(Command::Redo)->isEnabled());
    // The Undo reaches only the page: the library keeps its step, the name is unchanged, and
    // editing is not ended.
    item(Command::Undo)->trigger();
    EXPECT_EQ(page->performed, QList<Command> { Command::Undo });
    EXPECT_TRUE(library->canUndo());
    EXPECT_EQ(renamed->valueForKey(QStringLiteral("name")).toString(), original);
    EXPECT_TRUE(recipe.editing);
    EXPECT_EQ(recipe.edits, edits);

    // The search field: its own text.
    ASSERT_NO_FATAL_FAILURE(focus(field));
    // insert gives the line edit an undo history of its own.
    field->insert(QStringLiteral("soup"));
    openMenu();
    EXPECT_EQ(item(Command::Undo)->text(), QStringLiteral("&Undo"));
    ASSERT_TRUE(item(Command::Undo)->isEnabled());
    item(Command::Undo)->trigger();
    // The Undo removes the inserted text and leaves the library's step untouched.
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(library->canUndo());

    // The recipe list: the library's step; the edited card goes back into its recipe first.
    ASSERT_NO_FATAL_FAILURE(focus(mainWindow->recipeTableView()));
    openMenu();
    ASSERT_TRUE(item(Command::Undo)->isEnabled());
    item(Command::Undo)->trigger();
    EXPECT_FALSE(recipe.editing);
    EXPECT_NE(renamed->valueForKey(QStringLiteral("name")).toString(), original);
    openMenu();
    ASSERT_TRUE(item(Command::Redo)->isEnabled());
    item(Command::Redo)->trigger();
    EXPECT_EQ(renamed->valueForKey(QStringLiteral("name")).toString(), original);

    // The page being read: the library's too.
    page->editing = false;
    ASSERT_NO_FATAL_FAILURE(focus(page));
    openMenu();
    ASSERT_TRUE(item(Command::Undo)->isEnabled());
    item(Command::Undo)->trigger();
    EXPECT_NE(renamed->valueForKey(QStringLiteral("name")).toString(), original);
    EXPECT_EQ(page->performed, QList<Command> { Command::Undo });
}

TEST_F(MainWindowEditMenuTest, ClipboardItemsActOnTheFocusedText)
{
    ASSERT_NO_FATAL_FAILURE(focus(field));
    // Cleared so that Paste starts out disabled.
    QApplication::clipboard()->clear();
    field->setText(QStringLiteral("tomato soup"));
    // Selects "tomato", the first six characters.
    field->setSelection(0, 6);
    openMenu();
    for (Command command : { Command::Cut, Command::Copy, Command::SelectAll })
        EXPECT_TRUE(item(command)->isEnabled()) << int(command);
    EXPECT_FALSE(item(Command::Paste)->isEnabled());
    item(Command::Cut)->trigger();
    EXPECT_EQ(field->text(), QStringLiteral(" soup"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("tomato"));
    openMenu();
    // After the cut nothing is selected, so Copy disables.
    EXPECT_FALSE(item(Command::Copy)->isEnabled());
    item(Command::SelectAll)->trigger();
    // Select All selects the whole remaining text, " soup".
    EXPECT_EQ(field->selectedText(), QStringLiteral(" soup"));
    ASSERT_TRUE(item(Command::Paste)->isEnabled());
    // Paste replaces the selection with "tomato" from the clipboard.
    item(Command::Paste)->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("tomato"));

    // The recipe list selects all its recipes; it has no text to cut, copy or paste.
    ASSERT_NO_FATAL_FAILURE(focus(mainWindow->recipeTableView()));
    openMenu();
    for (Command command : { Command::Cut, Command::Copy, Command::Paste })
        EXPECT_FALSE(item(command)->isEnabled()) << int(command);
    ASSERT_TRUE(item(Command::SelectAll)->isEnabled());
    item(Command::SelectAll)->trigger();
    EXPECT_EQ(mainWindow->selectedRecipes().size(), mainWindow->recipesModel().rowCount());
    // The sample library has more than one recipe, so "all rows selected" cannot pass with a
    // single row.
    EXPECT_GT(mainWindow->selectedRecipes().size(), 1);

    // The page: its text; reading, only Copy and Select All are its own.
    ASSERT_NO_FATAL_FAILURE(focus(page));
    openMenu();
    // While reading, the page claims Copy and allows it; Cut is not claimed and ends up disabled.
    EXPECT_TRUE(item(Command::Copy)->isEnabled());
    EXPECT_FALSE(item(Command::Cut)->isEnabled());
    page->editing = true;
    openMenu();
    ASSERT_TRUE(item(Command::Cut)->isEnabled());
    item(Command::Cut)->trigger();
    // Paste is triggered without reopening the menu; the page still claims it and records it.
    item(Command::Paste)->trigger();
    EXPECT_EQ(page->performed, (QList<Command> { Command::Cut, Command::Paste }));

    // Closed, every item is on so its shortcut reaches the focused view.
    emit mainWindow->editMenu()->aboutToHide();
    // Even Redo, which the page never allows, is on once the menu has closed.
    EXPECT_TRUE(item(Command::Redo)->isEnabled());
}

TEST_F(MainWindowEditMenuTest, DeleteFromThePageDeletesTheSelectedRecipeOutsideTextEditing)
{
    ManagedObject* shown = mainWindow->selectedRecipe();
    ASSERT_NO_FATAL_FAILURE(focus(page));
    page->editing = true;
    openMenu();
    EXPECT_EQ(item(Command::Delete)->text(), QStringLiteral("Delete"));
    // While editing, Delete goes to the page as a text deletion and leaves the recipe alone.
    item(Command::Delete)->trigger();
    EXPECT_EQ(page->performed, QList<Command> { Command::Delete });
    EXPECT_FALSE(shown->isDeleted());

    page->editing = false;
    openMenu();
    // While reading, the window takes Delete and titles it for the recipe; the page's record stays
    // at one command.
    EXPECT_EQ(item(Command::Delete)->text(), QStringLiteral("Delete Recipe"));
    ASSERT_TRUE(item(Command::Delete)->isEnabled());
    item(Command::Delete)->trigger();
    EXPECT_TRUE(shown->isDeleted());
    EXPECT_EQ(page->performed, QList<Command> { Command::Delete });
}

} // namespace

namespace
{

// Sends a left press and then a release at the center of the row's rect to the viewport, where
// item views take mouse input.
void clickRow(QAbstractItemView& view, const QModelIndex& index)
{
    const QPointF at = view.visualRect(index).center();
    QMouseEvent down(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &up);
}

} // namespace

TEST_F(MainWindowTest, TheLibraryComesBackByNameAfterBothDateCollectionsAndItsHeaderSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    CollectionsOutlineView& outline = *mainWindow->collectionsOutlineView();
    const RecipeListModel& recipes = mainWindow->recipesModel();
    QHeaderView* header = mainWindow->recipeTableView()->horizontalHeader();
    // Column index of the name, used for the final order check.
    const int name = recipes.columnWithIdentifier(RecipeListModel::nameColumn);
    // The loop ends on the library, so the checks after it are about the library's restored order.
    for (ManagedObject* collection : { controller->importedCollection(),
             static_cast<ManagedObject*>(controller->recentlyCookedCollection()),
             controller->libraryCollection() }) {
        // A real click on the row, so the selection goes through the outline's own mouse handling
        // rather than through selectCollection.
        clickRow(outline, mainWindow->collectionsModel().indexOf(collection));
        ASSERT_EQ(mainWindow->selectedCollection(), collection);
        // Whatever the order, the header's indicator names it.
        const ArrangedObjectsModel::SortIndicator indicator = recipes.sortIndicator();
        EXPECT_EQ(header->sortIndicatorSection(), indicator.column);
        EXPECT_EQ(header->sortIndicatorOrder(), indicator.order);
    }
    EXPECT_EQ(header->sortIndicatorSection(), name);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    ASSERT_GT(recipes.rowCount(), 1);
    for (int row = 1; row < recipes.rowCount(); ++row) {
        SCOPED_TRACE(row);
        // Compared in lower case, so the order checked here ignores case.
        EXPECT_LE(recipes.data(recipes.index(row - 1, name)).toString().toLower(),
            recipes.data(recipes.index(row, name)).toString().toLower());
    }
}

TEST_F(MainWindowTest, ClosedFoldersStayClosedWhenTheLibraryIsReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    ManagedObjectContext* context = controller->managedObjectContext();
    // Inserts a collection of the given entity straight into the context; the cast gives null if
    // the entity isn't a recipe collection.
    auto make = [context](const char* entity, const char* name, int index) {
        auto* made = dynamic_cast<RecipeCollection*>(
            EntityDescription::insertNewObjectForEntityForName(QString::fromLatin1(entity), context));
        made->setName(QString::fromLatin1(name));
        made->setIndex(index);
        return made;
    };
    // Indexes 50 and 51 order the two folders with Open first.
    auto* open = dynamic_cast<Folder*>(make("Folder", "Open", 50));
    auto* closed = dynamic_cast<Folder*>(make("Folder", "Closed", 51));
    ASSERT_TRUE(open && closed);
    open->addChildrenObject(make("ManualCollection", "Inside open", 0));
    closed->addChildrenObject(make("ManualCollection", "Inside closed", 0));
    // Saved and reloaded so both folders and their children become rows.
    ASSERT_TRUE(context->save());
    mainWindow->reloadLibrary();
    CollectionsOutlineView& outline = *mainWindow->collectionsOutlineView();
    const CollectionsTreeModel& model = mainWindow->collectionsModel();
    outline.expandCollection(open);
    outline.expandCollection(closed);

    // The user closes one folder with the keyboard.
    outline.setFocus();
    outline.setCurrentIndex(model.indexOf(closed));
    // Left on an expanded current row collapses it, as the keyboard does in a tree view.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&outline, &left);
    ASSERT_FALSE(outline.isExpanded(model.indexOf(closed)));

    // Opening a file and undoing read the library again.
    mainWindow->reloadLibrary();
    // The reload must keep the folder collapsed instead of expanding it again.
    EXPECT_FALSE(outline.isExpanded(model.indexOf(closed)));
    EXPECT_TRUE(outline.isExpanded(model.indexOf(open)));

    // The state stored at quit comes back whole at the next launch, closed folders included.
    const QVariantList stored = mainWindow->expandedStateArray();
    // Everything is expanded so the restore must close the closed folder as well as keep the open
    // one open.
    outline.expandAll();
    mainWindow->restoreExpandedStateFromArray(stored);
    EXPECT_FALSE(outline.isExpanded(model.indexOf(closed)));
    EXPECT_TRUE(outline.isExpanded(model.indexOf(open)));
}

TEST_F(MainWindowTest, ChangesOfTheStoreFromElsewhereShowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow(Presenter::LibraryChoice::Sample));
    ManagedObjectContext* context = controller->managedObjectContext();
    const RecipeListModel& recipes = mainWindow->recipesModel();
    ManagedObject* shown = mainWindow->selectedRecipe();
    ASSERT_NE(shown, nullptr);
    const int rows = recipes.rowCount();

    // A script renames the shown recipe (and marks it changed, as it does after its writes): its
    // row moves to its new place and stays selected, and the card is shown anew.
    static_cast<RecipeMO*>(shown)->setDirty(true);
    shown->setValueForKey(QStringLiteral("Zz scripted"), QStringLiteral("name"));
    context->processPendingChanges();
    clock.advance(0); // the next pass of the run loop, before the window paints
    EXPECT_EQ(mainWindow->selectedRecipe(), shown);
    // "Zz scripted" sorts after every sample name, so the row moves to the last index, rows - 1.
    EXPECT_EQ(recipes.recipeAt(rows - 1), shown);
    EXPECT_EQ(recipes.data(recipes.index(rows - 1, 0)).toString(), QStringLiteral("Zz scripted"));
    EXPECT_EQ(mainWindow->recipeView()->toPlainText(), plainText(RecipeCardDocument::cardOf(shown).string()));

    // Recipes put into the library by other code (a device's folder, the other program's
    // database) and saved: listed at once, the selection kept.
    auto* arrived = dynamic_cast<RecipeMO*>(
        EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context));
    ASSERT_NE(arrived, nullptr);
    arrived->setValueForKey(QStringLiteral("Aaa from a device"), QStringLiteral("name"));
    arrived->mutableSetValueForKey(QStringLiteral("collections")).addObject(controller->libraryCollection());
    // Only saved, with no call to the window, which must pick up the change from the store by
    // itself.
    ASSERT_TRUE(context->save());
    clock.advance(0);
    EXPECT_EQ(recipes.rowCount(), rows + 1);
    // "Aaa from a device" sorts before the sample names, at row 0.
    EXPECT_EQ(recipes.recipeAt(0), arrived);
    EXPECT_EQ(mainWindow->selectedRecipe(), shown);
    // The count text must match the controller's own wording for the new total.
    EXPECT_EQ(mainWindow->recipeCountText(), RecipeArrayController::itemCountString(rows + 1));

    // Deleted elsewhere: gone, and no longer shown.
    context->deleteObject(shown);
    // Processing the pending changes registers the deletion; the next pass removes the row.
    context->processPendingChanges();
    clock.advance(0);
    EXPECT_EQ(recipes.rowCount(), rows);
    // A result of -1 means the recipe is no longer among the arranged rows.
    EXPECT_EQ(mainWindow->recipeArrayController().indexOfRecipe(shown), -1);
    EXPECT_TRUE(mainWindow->recipeView()->toPlainText().isEmpty());
}
