/*
 * Tests the grocery list controller, which makes lists from recipes, keeps them in a file in a
 * folder, takes lists from a linked Dropbox, feeds the selected list's items to an item array
 * controller and sends a list by mail. Each test builds a controller through makeController, which
 * points it at a temporary folder and a FakeDropbox and replaces its outlets with lambdas that
 * record shown collections, supply the recipe selection and capture mails. Lists are loaded by
 * awakeFromNib and written by applicationWillTerminate, so the persistence tests call them in that
 * order and read the file back with GroceryListsFile.
 */
#include "GroceryListController.h"

#include "FakeNeighbours.h"
#include "GroceryFixture.h"
#include "GroceryListsFile.h"
#include "IngredientMO.h"
#include "KitchoraController.h"
#include "PropertyList.h"
#include "RecipeCollection.h"
#include "RecordingPresenter.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

namespace
{

class GroceryListControllerTest : public GroceryFixture
{
protected:
    // The test stops at once if the temporary folder could not be made, since each controller
    // writes its lists there; removing grocery lists asks first.
    void SetUp() override
    {
        GroceryFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        defaults.defaults().setBool(true, KRConfirmsGroceryListDelete);
    }

    std::unique_ptr<GroceryListController> makeController()
    {
        auto controller = std::make_unique<GroceryListController>(presenter);
        controller->setFolder(folder.path());
        controller->setDropbox(&dropbox);
        GroceryListController::Outlets outlets;
        // Only records the collection, so a test can see which collection the controller asked to
        // show.
        outlets.selectCollection = [this](ManagedObject* collection) { shownCollections.append(collection); };
        // Returns whatever the test last assigned, so menu commands without a represented object
        // read this selection.
        outlets.selectedRecipes = [this] { return selectedRecipes; };
        // Records subject and body and reports the result that mailWorks holds, so a mail program
        // that fails can be tested.
        outlets.sendMail = [this](const QString& subject, const QString& body) {
            mails.append({ subject, body });
            return mailWorks;
        };
        controller->setOutlets(outlets);
        return controller;
    }

    static QStringList names(const GroceryListController& controller)
    {
        QStringList result;
        for (const GroceryList* list : controller.listsArray())
            result.append(list->name());
        return result;
    }

    // Renders each shown item as "name: amount" from the item controller's rows, the form most
    // expectations below compare with.
    static QStringList shownItems(GroceryListController& controller)
    {
        QStringList result;
        for (const QVariant& item : controller.itemArrayController().arrangedObjects())
            result.append(
                item.toMap().value("name").toString() + ": " + item.toMap().value("amount").toString());
        return result;
    }

    QTemporaryDir folder;
    RecordingPresenter presenter;
    FakeDropbox dropbox;
    QList<ManagedObject*> shownCollections;
    QList<ManagedObject*> selectedRecipes;
    QList<std::pair<QString, QString>> mails;
    bool mailWorks = true;
};

TEST_F(GroceryListControllerTest, ListsFromRecipesAreNamedAppendedAndSelected)
{
    setMeasurementSystem(2);
    RecipeMO* soup = recipeWithLines("Soup", { "2 carrots", "1 cup milk" });
    RecipeMO* cake = recipeWithLines("Cake", { "1 cup milk", "3 eggs" });
    RecipeMO* empty = recipeWithLines("Water", {});
    auto controller = makeController();
    controller->fetchGroceryListCollection();

    // A recipe with only its placeholder line makes no list.
    EXPECT_EQ(controller->createGroceryListWithRecipes(QList<RecipeMO*> { empty }), nullptr);
    EXPECT_TRUE(controller->listsArray().isEmpty());

    // Through the service, as a drop on the collection: non-recipes are left out.
    controller->createGroceryListWithRecipes(
        QList<ManagedObject*> { soup, controller->groceryListCollection(), cake });
    // Only the two recipes count, and a list made from more than one recipe is named "Untitled
    // Grocery List (" followed by a date part.
    ASSERT_EQ(controller->listsArray().size(), 1);
    GroceryList* both = controller->listsArray().first();
    EXPECT_TRUE(both->name().startsWith("Untitled Grocery List ("));
    EXPECT_EQ(controller->selectedGroceryList(), both);
    // Making the list asks the outlet once to show the grocery-list collection, and the new list
    // becomes the selection.
    EXPECT_EQ(shownCollections, QList<ManagedObject*> { controller->groceryListCollection() });
    // The milk of both recipes becomes one entry, 1 cup plus 1 cup giving "2 cups", and items keep
    // their singular names.
    EXPECT_EQ(shownItems(*controller), (QStringList { "carrot: 2", "milk: 2 cups", "egg: 3" }));

    GroceryList* one = controller->createGroceryListWithRecipe(soup);
    // From a single recipe the name is the recipe's name, "Grocery List" and the list's short date
    // in parentheses; the list is appended and becomes the selection.
    EXPECT_EQ(one->name(), "Soup Grocery List (" + GroceryList::shortDateString(one->date()) + ")");
    EXPECT_EQ(names(*controller).size(), 2);
    EXPECT_EQ(controller->selectedGroceryList(), one);
    EXPECT_EQ(shownItems(*controller), (QStringList { "carrot: 2", "milk: 1 cup" }));
}

TEST_F(GroceryListControllerTest, MenuSenderGivesTheLineOrRecipeElseTheSelectedRecipes)
{
    setMeasurementSystem(2);
    RecipeMO* soup = recipeWithLines("Soup", { "2 carrots", "1 tsp salt" });
    RecipeMO* bread = recipeWithLines("Bread", { "2 cups flour" });
    // Finds the salt line by ingredient name among the recipe's ingredient objects, skipping
    // objects of any other type.
    auto lines = soup->objectsForKey("ingredients");
    RecipeIngredientMO* salt = nullptr;
    for (ManagedObject* object : lines) {
        auto* line = dynamic_cast<RecipeIngredientMO*>(object);
        if (line && ingredientName(line) == "salt")
            salt = line;
    }
    ASSERT_TRUE(salt);
    // A line asked for by name is added even when the user has it.
    salt->baseIngredient()->setHaveIt(true);
    auto controller = makeController();

    QAction fromLine;
    // The sender is passed as a QObject in a QVariant, and the controller reads the ManagedObject
    // stored as the action's data.
    fromLine.setData(QVariant::fromValue<ManagedObject*>(salt));
    controller->createGroceryList(QVariant::fromValue<QObject*>(&fromLine));
    ASSERT_EQ(controller->listsArray().size(), 1);
    // Only the named line goes into the list, with the amount the recipe gives.
    EXPECT_EQ(shownItems(*controller), QStringList { "salt: 1 tsp." });

    QAction fromRecipe;
    fromRecipe.setData(QVariant::fromValue<ManagedObject*>(bread));
    controller->createGroceryList(QVariant::fromValue<QObject*>(&fromRecipe));
    // left(18) compares only the recipe part, since the rest of the name holds the date.
    EXPECT_EQ(controller->selectedGroceryList()->name().left(18), "Bread Grocery List");

    // No represented object: the recipe list's selection; none selected makes nothing.
    controller->createGroceryList(QVariant());
    // With no recipe selected no list is made, so the count stays at two.
    EXPECT_EQ(controller->listsArray().size(), 2);
    selectedRecipes = { soup, bread };
    controller->createGroceryList(QVariant());
    ASSERT_EQ(controller->listsArray().size(), 3);
    // Salt, marked as had above, is absent when whole recipes are used, unlike the add by line.
    EXPECT_EQ(shownItems(*controller), (QStringList { "carrot: 2", "flour: 2 cups" }));
}

TEST_F(GroceryListControllerTest, TheCollectionIsFoundByItsKindOrMade)
{
    // A user's collection that bears the name stays the user's.
    auto* users = dynamic_cast<RecipeCollection*>(insert("ManualCollection"));
    users->setName("Grocery Lists");
    auto controller = makeController();
    controller->fetchGroceryListCollection();
    auto* made = dynamic_cast<RecipeCollection*>(controller->groceryListCollection());
    ASSERT_TRUE(made);
    // The controller makes its own collection rather than reuse one that only shares the name, and
    // marks it by kind, with index 4, not draggable, and its own image name.
    EXPECT_NE(made, users);
    EXPECT_TRUE(made->isGroceryListsCollection());
    EXPECT_FALSE(users->isGroceryListsCollection());
    EXPECT_EQ(made->valueForKey("index").toInt(), 4);
    EXPECT_FALSE(made->valueForKey("draggable").toBool());
    EXPECT_EQ(made->collectionImageName(), "image_collection_grocery");

    // Found again, not made twice.
    made->setIndex(9);
    auto again = makeController();
    again->fetchGroceryListCollection();
    EXPECT_EQ(again->groceryListCollection(), made);
    // Fetching again returns the same object and sets its index back to 4 after the change to 9.
    EXPECT_EQ(made->valueForKey("index").toInt(), 4);
    EXPECT_TRUE(presenter.errors.isEmpty());
}

TEST_F(GroceryListControllerTest, ListsAreKeptBetweenRunsAndDeviceListsAreSavedAtOnce)
{
    auto first = makeController();
    // applicationWillTerminate is expected to return true after writing both lists, which the
    // second controller reads back on awakeFromNib.
    first->awakeFromNib();
    first->createNewGroceryList()->setName("Monday");
    first->createNewGroceryList()->setName("Party");
    ASSERT_TRUE(first->applicationWillTerminate());

    // Lists from a device come after the stored ones, unselected, and are on disk before quit.
    dropbox.linked = true;
    GroceryList fromPhone(QStringLiteral("From the phone"),
        QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC), { item("bread", "1") });
    // The device offers the list in its property-list form, as GroceryList produces it.
    dropbox.incomingGroceryLists = { fromPhone.propertyListRepresentation() };
    auto second = makeController();
    second->awakeFromNib();
    // Loading checks the device once.
    EXPECT_EQ(dropbox.groceryChecks, 1);
    EXPECT_EQ(names(*second), (QStringList { "Monday", "Party", "From the phone" }));
    EXPECT_EQ(second->selectedGroceryList(), nullptr);
    // The file already holds all three lists without a call to applicationWillTerminate, with the
    // device's list third.
    const GroceryListsFile::GroceryLists stored = GroceryListsFile(folder.path()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2]->items(), fromPhone.items());

    // Unlinked, or sharing the old way: devices are not asked.
    dropbox.linked = false;
    // Neither an unlinked account nor the older sharing setting leads to a further check, so
    // groceryChecks stays at 1.
    second->fetchGroceryListsFromDropbox();
    dropbox.linked = true;
    defaults.defaults().setBool(true, QLMKitchoraDropboxSharingEnabledKey);
    second->fetchGroceryListsFromDropbox();
    EXPECT_EQ(dropbox.groceryChecks, 1);
    EXPECT_TRUE(presenter.errors.isEmpty());
}

TEST_F(GroceryListControllerTest, AnUnreadableFileIsReportedAndKept)
{
    QFile file(folder.filePath(GroceryListsFile::fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The plist stops inside an open dict, so it cannot be parsed.
    file.write("<plist><dict><key>grocerylists</key><array><dict>");
    file.close();
    auto controller = makeController();
    controller->awakeFromNib();
    EXPECT_TRUE(controller->listsArray().isEmpty());
    // Shown once the window is up, not while the lists are read.
    EXPECT_TRUE(presenter.errors.isEmpty());
    // Advancing the fixture's clock by zero runs the deferred error report.
    clock.advance(0);
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_TRUE(presenter.errors.first().localizedDescription.contains("could not be read"));
    // The unreadable file is kept under a name marked unreadable beside the lists file.
    EXPECT_TRUE(QFile::exists(folder.filePath("grocerylists (unreadable).plist")));

    // Lists made in this run are written beside the kept file.
    controller->createNewGroceryList()->setName("New");
    ASSERT_TRUE(controller->applicationWillTerminate());
    // The file now holds just the one list made in this run.
    EXPECT_EQ(GroceryListsFile(folder.path()).restoreGroceryLists().size(), 1u);
}

TEST_F(GroceryListControllerTest, TheItemTableAndTheListStayInStep)
{
    setMeasurementSystem(2);
    auto controller = makeController();
    GroceryList* list = controller->createNewGroceryList();
    list->setItems({ item("eggs", "2"), item("milk", "1 qt.") });
    DNDArrayController& items = controller->itemArrayController();
    EXPECT_TRUE(items.arrangedObjects().isEmpty()) << "nothing is shown before a list is selected";
    items.add();
    EXPECT_TRUE(items.arrangedObjects().isEmpty()) << "no list, nowhere to add";

    controller->selectGroceryList(list);
    EXPECT_EQ(shownItems(*controller), (QStringList { "eggs: 2", "milk: 1 qt." }));

    // Added through the table: the placeholder item, whose name is edited next.
    items.add();
    // add leaves a default-constructed GroceryItem at the end and sets justAdded.
    EXPECT_TRUE(controller->justAdded());
    EXPECT_EQ(list->items().last(), GroceryItem());
    // Edits go by row index and key; the "haveit" key sets the item's had flag.
    controller->setValueForItemAtIndex(2, "name", "bread");
    controller->setValueForItemAtIndex(2, "haveit", true);
    EXPECT_EQ(list->items().last().itemName(), "bread");
    EXPECT_TRUE(list->items().last().haveIt());
    EXPECT_EQ(items.selectionIndexes(), QList<qsizetype> { 2 }) << "an edit keeps the selection";

    // Moved and removed through the table.
    items.moveObjectsInArrangedObjectsFromIndexes({ 2 }, 0);
    items.removeObjectAtArrangedObjectIndex(2);
    EXPECT_EQ(GroceryFixture::describe(*list), (QStringList { "bread: Amount", "eggs: 2" }));
    EXPECT_TRUE(presenter.alerts.isEmpty()) << "items go without asking";

    // Added elsewhere (the recipe page's menu): shown at once.
    RecipeMO* soup = recipeWithLines("Soup", { "3 eggs" });
    // A change made on the list directly, not through the controller, still updates the table, and
    // "egg: 3" stays an entry apart from "eggs: 2".
    list->addRecipe(QVariant::fromValue<ManagedObject*>(soup));
    EXPECT_EQ(shownItems(*controller), (QStringList { "bread: Amount", "eggs: 2", "egg: 3" }));

    // Another list shown: its own items; a removed list leaves nothing shown.
    GroceryList* other = controller->createNewGroceryList();
    controller->selectGroceryList(other);
    EXPECT_TRUE(shownItems(*controller).isEmpty());
    // Answer 0 lets the removal go through; row 1 is the selected list, so afterwards no list is
    // selected.
    presenter.alertAnswers.enqueue(0);
    controller->listsArrayController().removeObjectAtArrangedObjectIndex(1);
    EXPECT_EQ(presenter.alerts.size(), 1) << "removing a list asks first";
    EXPECT_EQ(controller->listsArray(), QList<GroceryList*> { list });
    EXPECT_EQ(controller->selectedGroceryList(), nullptr);
}

TEST_F(GroceryListControllerTest, CountTextReadsOneListOrTheNumber)
{
    auto controller = makeController();
    const QStringList expected { "0 Grocery Lists", "1 Grocery List", "2 Grocery Lists" };
    for (int count = 0; count < 3; ++count) {
        // The count is read before each new list is made, and zero reads in the plural.
        EXPECT_EQ(controller->groceryListCountString(), expected.at(count));
        controller->createNewGroceryList();
    }
}

TEST_F(GroceryListControllerTest, FileNamesMadeFromListNamesCanBeWritten)
{
    // "Party " plus 300 x's is 306 one-byte characters, which the cut brings to its first 200
    // bytes.
    const QString longName = QStringLiteral("Party ") + QString(300, u'x');
    const QString longAccented = QString(150, QChar(0xE9)) + QString::fromUtf8("🥕🥕");
    const QList<std::pair<QString, QString>> cases {
        { "Soup Grocery List (03/14)", "Soup Grocery List (03-14)" },
        { "a\\b:c", "a-b-c" },
        { QStringLiteral("nul") + QChar(0) + QStringLiteral("here\ttab"), "nul-here-tab" },
        { "*?\"<>|", "------" },
        { "..hidden", "hidden" },
        { ". . .", "Grocery List" },
        { "../../etc/passwd", "-..-etc-passwd" },
        { "", "Grocery List" },
        { "  Weekend  ", "Weekend" },
        { "Crème brûlée", "Crème brûlée" },
    };
    // Each case maps a list name to its expected file name: slashes, backslashes, colons, control
    // characters and each of *?"<>| become "-", leading dots and outer spaces go, and a name with
    // nothing left, such as "" or ". . .", becomes "Grocery List".
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(GroceryListController::fileNameForGroceryListName(name), expected) << name.toStdString();

    // Long names are cut to whole characters that leave room for an extension in 255 bytes.
    const QString cut = GroceryListController::fileNameForGroceryListName(longName);
    EXPECT_EQ(cut.toUtf8().size(), 200);
    EXPECT_TRUE(longName.startsWith(cut));
    // Each copy is 150 two-byte characters and two four-byte ones, 308 bytes, so the doubled name
    // must be cut, and only at a character boundary, which the UTF-8 round trip checks.
    const QString accented = GroceryListController::fileNameForGroceryListName(longAccented + longAccented);
    EXPECT_LE(accented.toUtf8().size(), 200);
    EXPECT_EQ(QString::fromUtf8(accented.toUtf8()), accented) << "no character cut in half";
    // A cut of at most 200 bytes holds at most 100 of the two-byte characters, so left(150) is the
    // whole cut and the check finds it made of them alone.
    EXPECT_TRUE(longAccented.startsWith(accented.left(150)));
}

TEST_F(GroceryListControllerTest, MailCarriesTheListsTextAndASignature)
{
    auto controller = makeController();
    controller->emailGroceryList();
    EXPECT_TRUE(mails.isEmpty()) << "nothing selected, nothing to send";

    GroceryList* list = controller->createNewGroceryList();
    list->setName("Party & friends");
    GroceryItem had = item("salt", "1 tsp.");
    had.setHaveIt(true);
    list->setItems({ item("lemons", "3"), had });
    controller->selectGroceryList(list);
    controller->emailGroceryList();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].first, "Grocery List from Kitchora");
    // The body holds the name, a header row, one tab-separated row per item not had, then the
    // signature; salt, marked as had, is left out.
    EXPECT_EQ(mails[0].second,
        "Party & friends\n\nAmount\t\t\t\tItem\n\n3\t\t\t\t\tlemons\n\n\n\nSent from Kitchora "
        "<http://www.kitchora.org>");
    EXPECT_TRUE(presenter.errors.isEmpty());

    mailWorks = false;
    // When sendMail returns false the controller reports one error through the presenter.
    controller->emailGroceryList();
    EXPECT_EQ(presenter.errors.size(), 1) << "a mail program that cannot start is reported";
}

} // namespace
