/*
 * Tests the recipe table view together with its array controller and list model over a small store
 * on the offscreen platform. The fixture builds a main library and a manual collection holding
 * Soup, Bread and Pie, sorted by name, so rows run Bread, Pie, Soup while the recipes list keeps
 * the order of creation. Tests drive the view with synthetic key and mouse events and the
 * controller directly, then check that removal and deletion, drag data, the write-back through
 * RecipeTableDelegate, sorting, completions, store changes and selection stay in step between view
 * and controller. Changes made through the context take effect after processPendingChanges and one
 * clock advance of zero.
 */
#include "RecipeTableView.h"

#include "KitchoraController.h"
#include "ManualCollection.h"
#include "ModelStoreFixture.h"
#include "RecipeListModel.h"
#include "RecipeMO.h"
#include "RecipePasteboard.h"
#include "RecipeTableDelegate.h"
#include "RecordingPresenter.h"
#include "SFHFRatingCell.h"
#include "SmartCollection.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace
{

// The recipe list as the library window builds it, over a small library on the offscreen platform.
class RecipeTableViewTest : public ModelStoreFixture
{
protected:
    // Delete confirmation starts off so that the key acts at once; tests that want the question
    // turn it back on.
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        defaults.defaults().setBool(false, KRConfirmsRecipeDelete);
        library = static_cast<ManualCollection*>(makeCollection(KRCollectionKindMainLibrary));
        manual = static_cast<ManualCollection*>(makeCollection(KRCollectionKindManualCollection));
        for (const char* name : { "Soup", "Bread", "Pie" }) {
            auto* recipe
                = static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), QString::fromLatin1(name)));
            recipe->addCollectionsObject(manual);
            recipes.append(recipe);
        }
        // Pending changes are processed before the controller exists, so it starts with all three
        // recipes already in the manual collection.
        context->processPendingChanges();

        RecipeArrayController::Outlets outlets;
        outlets.selectedCollection = [this] { return selected; };
        outlets.presenter = &presenter;
        controller = std::make_unique<RecipeArrayController>(std::move(outlets));
        // Sorting by name sets the row order: Bread is recipes[1], Pie recipes[2], Soup
        // recipes[0].
        controller->setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });
        model = std::make_unique<RecipeListModel>(*controller);
        view = std::make_unique<RecipeTableView>();
        // The view and the controller read the same selected collection, which select() keeps in
        // step.
        view->setSelectedCollection([this] { return selected; });
        view->bindContent(controller.get(), QStringLiteral("arrangedObjects"), model.get());
        view->resize(500, 300);
        view->show();
        select(manual);
    }

    // Torn down in reverse order of building, since the view shows the model and the model reads
    // the controller.
    void TearDown() override
    {
        view.reset();
        model.reset();
        controller.reset();
        ModelStoreFixture::TearDown();
    }

    void select(ManagedObject* collection)
    {
        selected = collection;
        controller->setCollection(collection);
    }

    // The event is sent straight to the view and handled before sendEvent returns, so a test can
    // check the result on the next line.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }

    ManualCollection* library = nullptr;
    ManualCollection* manual = nullptr;
    ManagedObject* selected = nullptr;
    QList<RecipeMO*> recipes; // Soup, Bread, Pie
    RecordingPresenter presenter;
    std::unique_ptr<RecipeArrayController> controller;
    std::unique_ptr<RecipeListModel> model;
    std::unique_ptr<RecipeTableView> view;
};

} // namespace

// The Backspace removes Bread from the manual collection only: it stays in the library and in the
// store.
TEST_F(RecipeTableViewTest, DeleteKeyTakesTheSelectedRecipesOutOfTheCollection)
{
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Bread"));
    view->selectRow(0);
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[1] });

    // Shift-Delete is another key.
    press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(model->rowCount(), 3);

    press(Qt::Key_Backspace);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_FALSE(manual->recipes().contains(recipes[1]));
    EXPECT_TRUE(library->recipes().contains(recipes[1]));
    EXPECT_FALSE(recipes[1]->isDeleted());

    // With nothing selected the key only beeps.
    view->clearSelection();
    press(Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 2);

    // A smart collection refuses before anything is asked or removed.
    defaults.defaults().setBool(true, KRConfirmsRecipeDelete);
    // A smart collection with no predicate lists all three recipes, yet the delete key neither
    // asks nor removes, even with confirmation on.
    auto* smart = static_cast<SmartCollection*>(insert(QStringLiteral("SmartCollection")));
    smart->setPredicate(std::nullopt);
    select(smart);
    ASSERT_EQ(model->rowCount(), 3);
    view->selectRow(1);
    press(Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

TEST_F(RecipeTableViewTest, DraggedRowsCarryTheirRecipesObjectURIs)
{
    // Two indexes of row 0 and one of row 2 give two recipes, in row order: Bread, then Soup.
    const QModelIndexList two { model->index(0, 0), model->index(0, 1), model->index(2, 0) };
    std::unique_ptr<QMimeData> data(model->mimeData(two));
    ASSERT_TRUE(data);
    EXPECT_EQ(RecipePasteboard::readRecipeURIs(*data),
        (QList<QUrl> {
            recipes[1]->objectID().URIRepresentation(), recipes[0]->objectID().URIRepresentation() }));
    EXPECT_FALSE(RecipePasteboard::hasURL(*data)) << "several recipes have no single URL";

    // A single row (Pie) is also offered as one URL.
    std::unique_ptr<QMimeData> one(model->mimeData({ model->index(1, 0) }));
    ASSERT_TRUE(one);
    EXPECT_EQ(RecipePasteboard::readURL(*one), recipes[2]->objectID().URIRepresentation());
    EXPECT_EQ(RecipePasteboard::readRecipeURIs(*one).size(), 1);
    // No indexes give no mime data.
    EXPECT_EQ(model->mimeData({}), nullptr);
}

// The write-back lambda checks that the controller still holds the old single selection, so the
// card is saved before the selection changes.
TEST_F(RecipeTableViewTest, AnotherRowWritesTheEditedCardBackBeforeItIsSelected)
{
    view->selectRow(0);
    int writeBacks = 0;
    RecipeTableDelegate::Outlets outlets;
    outlets.recipeAtRow = [this](qsizetype row) { return controller->recipeAt(row); };
    outlets.pageIsEditing = [] { return true; };
    outlets.writeEditedCardBack = [&] {
        ++writeBacks;
        EXPECT_EQ(controller->selectionIndexes().size(), 1) << "the old selection still stands";
    };
    RecipeTableDelegate delegate(std::move(outlets));
    view->setTableDelegate(&delegate);
    auto click = [&](int row) {
        const QPointF at = view->visualRect(model->index(row, 0)).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &up);
    };
    click(0); // the row already selected
    EXPECT_EQ(writeBacks, 0);
    // A click on row 2 and then the Up key each move the selection, so each writes the card back
    // once.
    click(2);
    EXPECT_EQ(writeBacks, 1);
    EXPECT_EQ(controller->selectionIndexes(), QList<qsizetype>({ 2 }));
    press(Qt::Key_Up);
    EXPECT_EQ(writeBacks, 2);
    EXPECT_EQ(controller->selectionIndexes(), QList<qsizetype>({ 1 }));
    // The delegate lives on the stack, so the view must drop it before it goes out of scope.
    view->setTableDelegate(nullptr);
}

// Row 0 is Bread, so setting 4 there rates recipes[1].
TEST_F(RecipeTableViewTest, StarsWriteTheRatingAndHeadersSort)
{
    const int rating = model->columnWithIdentifier(RecipeListModel::ratingColumn);
    ASSERT_GE(rating, 0);
    EXPECT_TRUE(qobject_cast<SFHFRatingCell*>(view->itemDelegateForColumn(rating)));
    EXPECT_TRUE(model->flags(model->index(0, rating)) & Qt::ItemIsEditable);
    ASSERT_TRUE(model->setData(model->index(0, rating), 4, Qt::EditRole));
    EXPECT_EQ(recipes[1]->valueForKey(QStringLiteral("rating")).toDouble(), 4.0);

    view->selectRow(1);
    // Sorting by rating descending puts Bread, the only rated recipe, first; the rating descriptor
    // goes in front and name stays as the second key.
    view->sortByColumn(rating, Qt::DescendingOrder);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Bread"));
    ASSERT_EQ(controller->sortDescriptors().size(), 2);
    EXPECT_EQ(controller->sortDescriptors().at(0), SortDescriptor(QStringLiteral("rating"), false));
    EXPECT_EQ(controller->sortDescriptors().at(1), SortDescriptor(QStringLiteral("name")));
    // Pie stays selected wherever it went.
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[2] });
    EXPECT_EQ(view->selectedRows(), QList<int> { int(controller->indexOfRecipe(recipes[2])) });

    // The date column the source list adds draws with the resizing date cell.
    model->addColumn(
        { QStringLiteral("dateAddedCID"), QStringLiteral("Added"), QStringLiteral("dateAdded"), QString(),
            SortDescriptor(QStringLiteral("dateAdded"), false), ArrangedObjectsModel::CellKind::Date, 66 });
    EXPECT_TRUE(view->itemDelegateForColumn(model->columnCount() - 1));
    EXPECT_TRUE(model->removeColumn(QStringLiteral("dateAddedCID")));
    EXPECT_FALSE(model->removeColumn(QStringLiteral("dateAddedCID")));
}

// Results are sorted before comparing because only their members are checked; "Ca" sorts before
// "Cake".
TEST_F(RecipeTableViewTest, CompletionsOfferStoredNamesOfTheColumnsEntity)
{
    for (const char* name : { "Cake", "Candy", "Soup" })
        insertNamed(QStringLiteral("Category"), QString::fromLatin1(name));
    ASSERT_TRUE(context->save());
    const struct {
        const char* sortKey;
        const char* partial;
        QStringList proposed;
        std::optional<QStringList> expected;
    } cases[] = {
        { "name", "Ca", { "x", "y" }, std::nullopt },
        // The typed text leads the stored names that complete it.
        { "category.name", "Ca", {}, QStringList { "Ca", "Cake", "Candy" } },
        { "category.name", "So", {}, QStringList { "So", "Soup" } },
        { "category.name", "Zu", {}, std::nullopt },
        { "cookCount", "x", { "x1", "x2" }, QStringList { "x1", "x2" } },
        { "cookCount", "x", { "x1" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sortKey) + " " + c.partial);
        std::optional<QStringList> found = DeletableTableView::completions(
            controller.get(), 0, QString::fromLatin1(c.sortKey), QString::fromLatin1(c.partial), c.proposed);
        if (found)
            found->sort();
        EXPECT_EQ(found, c.expected);
    }
}

namespace
{

// Press then release at one point, in the widget's own coordinates, as a plain left click.
void click(QWidget* widget, const QPointF& at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

// Reads column 0 of each row, which is the name in the order the list shows.
QStringList shownNames(const RecipeListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row, 0)).toString());
    return names;
}

} // namespace

// Each change is processed and then the clock advances by zero, and only then does the list show
// it.
TEST_F(RecipeTableViewTest, TheListFollowsChangesOfTheStoreWhoeverMadeThem)
{
    ASSERT_EQ(shownNames(*model), (QStringList { "Bread", "Pie", "Soup" }));
    view->selectRow(0);
    ASSERT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[1] });

    // Renamed elsewhere (the recipe page, a script): the row changes and moves, still selected.
    recipes[1]->setValueForKey(QStringLiteral("Zucchini bread"), QStringLiteral("name"));
    context->processPendingChanges();
    clock.advance(0); // the next pass of the run loop, before the window paints
    EXPECT_EQ(shownNames(*model), (QStringList { "Pie", "Soup", "Zucchini bread" }));
    EXPECT_EQ(view->selectedRows(), QList<int> { 2 });
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[1] });

    // Arriving (a device, an import) and saved: shown at once, in order.
    auto* apple = static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), QStringLiteral("Apple pie")));
    apple->addCollectionsObject(manual);
    ASSERT_TRUE(context->save());
    clock.advance(0);
    EXPECT_EQ(shownNames(*model), (QStringList { "Apple pie", "Pie", "Soup", "Zucchini bread" }));
    EXPECT_EQ(view->selectedRows(), QList<int> { 3 });

    // A recipe that only joins another collection stays out of this one.
    auto* other = static_cast<ManualCollection*>(makeCollection(KRCollectionKindManualCollection));
    static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), QStringLiteral("Elsewhere")))
        ->addCollectionsObject(other);
    context->processPendingChanges();
    clock.advance(0);
    EXPECT_EQ(model->rowCount(), 4);

    // Deleted, or taken out of the collection, elsewhere: gone.
    context->deleteObject(recipes[2]);
    recipes[0]->removeCollectionsObject(manual);
    context->processPendingChanges();
    clock.advance(0);
    EXPECT_EQ(shownNames(*model), (QStringList { "Apple pie", "Zucchini bread" }));
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[1] });
}

// The predicate starts with no matches; rating Soup 5 brings it in and rating it 1 takes it out
// again.
TEST_F(RecipeTableViewTest, ASmartCollectionListsTheRecipesThatComeToMatch)
{
    auto* smart = static_cast<SmartCollection*>(insert(QStringLiteral("SmartCollection")));
    smart->setPredicate(Predicate::predicateWithFormat(QStringLiteral("rating >= 4")));
    select(smart);
    ASSERT_EQ(model->rowCount(), 0);

    recipes[0]->setValueForKey(5, QStringLiteral("rating"));
    context->processPendingChanges();
    clock.advance(0); // the next pass of the run loop, before the window paints
    EXPECT_EQ(shownNames(*model), QStringList { "Soup" });

    recipes[0]->setValueForKey(1, QStringLiteral("rating"));
    context->processPendingChanges();
    clock.advance(0);
    EXPECT_EQ(model->rowCount(), 0);
}

// During the click the write-back renames Bread to Tart and re-sorts, so the recipe clicked, Pie,
// must be selected on its new row 0 rather than the row that was clicked.
TEST_F(RecipeTableViewTest, AClickAfterTheWriteBackResortedSelectsTheRecipeClicked)
{
    view->selectRow(0); // Bread, being edited
    RecipeTableDelegate::Outlets outlets;
    outlets.recipeAtRow = [this](qsizetype row) { return controller->recipeAt(row); };
    outlets.pageIsEditing = [] { return true; };
    // The card written back renames Bread, and the change is processed at once (an undo group
    // closing does that).
    outlets.writeEditedCardBack = [this] {
        recipes[1]->setValueForKey(QStringLiteral("Tart"), QStringLiteral("name"));
        context->processPendingChanges();
    };
    RecipeTableDelegate delegate(std::move(outlets));
    view->setTableDelegate(&delegate);

    // Pie was on row 1 when clicked; Tart (Bread) sorts after Soup, so Pie is now on row 0.
    click(view->viewport(), view->visualRect(model->index(1, 0)).center());
    clock.advance(0);

    EXPECT_EQ(shownNames(*model), (QStringList { "Pie", "Soup", "Tart" }));
    EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipes[2] });
    EXPECT_EQ(view->selectedRows(), QList<int> { 0 });
    view->setTableDelegate(nullptr);
}

// Answer 1 cancels and answer 0 takes the first button; in a manual collection that button removes
// the recipe, in the library it deletes it.
TEST_F(RecipeTableViewTest, TheDeleteQuestionSaysWhatHappensAndThatIsWhatHappens)
{
    defaults.defaults().setBool(true, KRConfirmsRecipeDelete);
    manual->setName(QStringLiteral("Weeknight"));
    const struct {
        bool inLibrary;
        const char* question;
        const char* button;
        bool deleted;
    } cases[] = {
        { false, "remove the selected recipe from the collection “Weeknight”", "Remove", false },
        { true, "delete the selected recipe?", "Delete", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        presenter.alerts.clear();
        select(c.inLibrary ? static_cast<ManagedObject*>(library) : manual);
        // The row count is taken first because each pass removes exactly one row and the library
        // pass starts with a different count.
        const qsizetype rows = model->rowCount();
        view->selectRow(0);
        ManagedObject* chosen = controller->selectedRecipes().value(0);
        ASSERT_NE(chosen, nullptr);

        // Cancel: nothing happens.
        presenter.alertAnswers.enqueue(1);
        press(Qt::Key_Delete);
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_TRUE(presenter.alerts[0].message.contains(QString::fromUtf8(c.question)))
            << presenter.alerts[0].message.toStdString();
        EXPECT_EQ(presenter.alerts[0].buttons.value(0), QString::fromLatin1(c.button));
        EXPECT_EQ(model->rowCount(), rows);

        presenter.alertAnswers.enqueue(0);
        press(Qt::Key_Delete);
        EXPECT_EQ(model->rowCount(), rows - 1);
        EXPECT_EQ(chosen->isDeleted(), c.deleted);
        // A removed recipe leaves the manual collection but stays in the library.
        if (!c.deleted) {
            EXPECT_FALSE(manual->recipes().contains(chosen));
            EXPECT_TRUE(library->recipes().contains(chosen));
        }
    }

    // A recipe in no other collection goes from the store, and the question says so.
    select(manual);
    view->selectRow(0);
    auto* lonely = static_cast<RecipeMO*>(controller->selectedRecipes().value(0));
    ASSERT_NE(lonely, nullptr);
    // With the library gone, the manual collection is the recipe's only one, so removing it there
    // deletes it from the store.
    lonely->removeCollectionsObject(library);
    presenter.alerts.clear();
    presenter.alertAnswers.enqueue(0);
    press(Qt::Key_Delete);
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(presenter.alerts[0].message.contains(QStringLiteral("delete the selected recipe?")));
    EXPECT_TRUE(lonely->isDeleted());
}

// The sort indicator follows the controller's sort descriptors, and showing them must not re-sort
// or add descriptors.
TEST_F(RecipeTableViewTest, TheHeaderShowsTheOrderTheListHas)
{
    QHeaderView* header = view->horizontalHeader();
    const int name = model->columnWithIdentifier(RecipeListModel::nameColumn);
    const int rating = model->columnWithIdentifier(RecipeListModel::ratingColumn);
    EXPECT_EQ(header->sortIndicatorSection(), name);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Ordered by its owner: the header follows.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("rating"), false) });
    EXPECT_EQ(header->sortIndicatorSection(), rating);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(controller->sortDescriptors().size(), 1) << "showing the order sorts nothing again";

    // By a key no column shows: no column claims the order.
    controller->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded"), false) });
    // No column shows dateAdded, so no section carries the indicator.
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    // A click on a header sorts by it, descending on the second click.
    const QPoint at(
        header->sectionViewportPosition(name) + header->sectionSize(name) / 2, header->height() / 2);
    for (Qt::SortOrder expected : { Qt::AscendingOrder, Qt::DescendingOrder }) {
        click(header->viewport(), at);
        EXPECT_EQ(header->sortIndicatorSection(), name);
        EXPECT_EQ(header->sortIndicatorOrder(), expected);
        ASSERT_FALSE(controller->sortDescriptors().isEmpty());
        EXPECT_EQ(controller->sortDescriptors().first(),
            SortDescriptor(QStringLiteral("name"), expected == Qt::AscendingOrder));
    }
    // The second click leaves name descending, so the rows run Soup, Pie, Bread.
    EXPECT_EQ(shownNames(*model), (QStringList { "Soup", "Pie", "Bread" }));
}

// The handler marks every selected recipe as editing and processes the change at once, inside the
// selection change, so the list may rearrange while the selection is still being made.
TEST_F(RecipeTableViewTest, TheSelectionStaysWhenThoseToldOfItChangeTheStore)
{
    // As the library window's recipe page does: the recipe selected is opened for editing, which
    // marks it in the store, and the list rearranges under the selection being made.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view.get(), [this] {
        for (ManagedObject* recipe : controller->selectedRecipes()) {
            if (!recipe->valueForKey(QStringLiteral("editing")).toBool()) {
                static_cast<RecipeMO*>(recipe)->setValueForKey(true, QStringLiteral("editing"));
                context->processPendingChanges();
            }
        }
    });
    const auto expectSelected = [this](RecipeMO* recipe, int row) {
        EXPECT_EQ(controller->selectedRecipes(), QList<ManagedObject*> { recipe });
        EXPECT_EQ(view->selectedRows(), QList<int> { row });
    };

    // Chosen by a click: the view selects, the controller follows.
    click(view->viewport(), view->visualRect(model->index(1, 0)).center());
    // Row 1 is Pie in name order.
    expectSelected(recipes[2], 1); // Pie

    // Chosen by the controller (a click while the list re-sorted, the window): the view follows.
    controller->setSelectedObjects({ QVariant::fromValue<ManagedObject*>(recipes[0]) });
    // Soup sits on row 2, and the view selects that row for the controller's choice.
    expectSelected(recipes[0], 2); // Soup
}

// Apple, Cake and Tart make six rows: Apple, Bread, Cake, Pie, Soup, Tart.
TEST_F(RecipeTableViewTest, RunsOfSelectedRecipesShowAndReadBackAsTheControllersSelection)
{
    for (const char* name : { "Apple", "Cake", "Tart" }) {
        static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), QString::fromLatin1(name)))
            ->addCollectionsObject(manual);
    }
    context->processPendingChanges();
    clock.advance(0);
    ASSERT_EQ(model->rowCount(), 6);
    // Runs and single rows, as the recipes an opening selects fall among the others.
    const QList<QList<qsizetype>> cases = { { 0, 1, 2, 4, 5 }, { 3 }, { 0, 5 }, { 0, 1, 2, 3, 4, 5 }, {} };
    for (const QList<qsizetype>& rows : cases) {
        controller->setSelectionIndexes(rows);
        QList<int> expected;
        for (qsizetype row : rows)
            expected.append(int(row));
        EXPECT_EQ(view->selectedRows(), expected);
        // The selection model must report one selected row for each index, so a run is not counted
        // twice and no row is lost.
        EXPECT_EQ(view->selectionModel()->selectedRows().size(), rows.size());
    }
    // A row added by the user's Ctrl-click joins a run, and the controller follows.
    controller->setSelectionIndexes({ 0, 1, 3 });
    const QPoint at = view->visualRect(model->index(2, 0)).center();
    QMouseEvent down(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &up);
    // Ctrl-clicking row 2 fills the gap in {0, 1, 3}, and the controller reads back the same four
    // rows.
    EXPECT_EQ(view->selectedRows(), (QList<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(controller->selectionIndexes(), (QList<qsizetype> { 0, 1, 2, 3 }));
}
