/*
 * Drives the assembled program through its Recipe menu, a keyboard shortcut and the grocery-list
 * pane to check that a grocery list made from a recipe shows its ingredients, keeps them after
 * quitting and starting again, and names and shows them as a shopper reads them. The
 * GroceryJourney fixture adds three helpers to Journey: finding an entry under Recipe > Add to
 * Grocery List, reading the shown item table, and clicking a named list. Each test starts the
 * program, acts on it, and quits through the menu. It then reads the stored lists straight from
 * GroceryListsFile, and most tests start again to compare what the window shows with what it
 * showed before quitting.
 */
#include "GroceryItemTableView.h"
#include "GroceryList.h"
#include "GroceryListController.h"
#include "GroceryListPane.h"
#include "GroceryListView.h"
#include "GroceryListsFile.h"
#include "HighlightingDeletableTableView.h"
#include "Journey.h"
#include "MainWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace
{

// Three tests click this recipe, and its new list's name is expected to begin with it.
const QString scones = QStringLiteral("Afternoon Tea Scones");

class GroceryJourney : public Journey
{
protected:
    // Recipe > Add to Grocery List > `item`.
    QAction* groceryMenuItem(const QString& item)
    {
        return submenuAction(QStringLiteral("Recipe"), QStringLiteral("Add to Grocery List"), item);
    }

    // The shown list's items, "amount name" each, as the item table shows them.
    QStringList shownItems()
    {
        // Column 1 holds the amount and column 2 the name; column 0 is not read here.
        const QAbstractItemModel* model
            = window().groceryListPane()->groceryListView()->itemTableView()->model();
        QStringList items;
        // Rows are read in order, so callers can compare whole lists. trimmed() drops the leading
        // space when the amount is empty: an empty amount and "salt" give "salt".
        for (int row = 0; row < model->rowCount(); ++row)
            items.append(
                QStringLiteral("%1 %2")
                    .arg(model->index(row, 1).data().toString(), model->index(row, 2).data().toString())
                    .trimmed());
        return items;
    }

    // Clicks the list's row in the Grocery Lists pane.
    void clickList(const QString& name)
    {
        HighlightingDeletableTableView* table = window().groceryListPane()->listsTableView();
        // Only column 0, the list's name, is compared, and the first row with an exactly equal
        // name is clicked.
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() != name)
                continue;
            // The click lands on the centre of the cell in viewport coordinates, so selection goes
            // through the view's own mouse handling; settle() then lets the selection reach the
            // item table before callers read it.
            QTest::mouseClick(
                table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(index).center());
            settle();
            return;
        }
        // FAIL() returns only from this helper, so the calling test goes on and its checks on the
        // shown items fail as well.
        FAIL() << "no grocery list " << name.toStdString();
    }
};

TEST_F(GroceryJourney, AGroceryListMadeFromARecipeIsThereAfterReopening)
{
    start();
    clickRecipe(scones);
    // The entry's text ends in a single ellipsis character; any other spelling finds no action and
    // the assertion below stops the test.
    QAction* create = groceryMenuItem(QStringLiteral("Create new Grocery List from this Recipe…"));
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->isEnabled());
    create->trigger();
    settle();

    // The new list is shown, selected, with the scones' ingredients to buy.
    const QStringList lists = shownGroceryLists();
    ASSERT_EQ(lists.size(), 1) << joined(lists);
    const QString list = lists.first();
    // The name continues past this prefix, so only its start is compared.
    EXPECT_TRUE(list.startsWith(scones + QStringLiteral(" Grocery List"))) << list.toStdString();
    const QStringList items = shownItems();
    // One item for each of the nine ingredient lines.
    EXPECT_EQ(items.size(), 9) << joined(items);
    EXPECT_TRUE(items.contains(QStringLiteral("350 g self-raising flour"))) << joined(items);
    // Quitting first means the file read below is what the program wrote on its way out; it is
    // read without the window.
    quitByMenu();

    const GroceryListsFile::GroceryLists stored
        = GroceryListsFile(KitchoraController::applicationSupportFolder()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->name(), list);
    EXPECT_EQ(stored.front()->items().size(), items.size());

    // The second start reads the same support folder, so the list must come back from disk.
    start();
    clickCollection(QStringLiteral("Grocery Lists"));
    EXPECT_EQ(shownGroceryLists(), QStringList({ list })) << joined(shownGroceryLists());
    clickList(list);
    // The comparison is in row order, so a reopened list with its items reordered fails too.
    EXPECT_EQ(shownItems(), items) << joined(shownItems());
}

// A counted item reads in the plural after a count over one, on the list and in its print; the
// list keeps the ingredient's own name, and reads the same after reopening.
TEST_F(GroceryJourney, CountedItemsReadInThePluralAfterTheirCount)
{
    start();
    clickRecipe(QStringLiteral("Minestrone"));
    QAction* create = groceryMenuItem(QStringLiteral("Create new Grocery List from this Recipe…"));
    ASSERT_TRUE(create && create->isEnabled());
    create->trigger();
    settle();
    const QStringList lists = shownGroceryLists();
    ASSERT_EQ(lists.size(), 1) << joined(lists);
    // Creating the list leaves the Grocery Lists collection shown, so the library is chosen again
    // before the next recipe is clicked.
    clickCollection(QStringLiteral("Recipe Library"));
    clickRecipe(QStringLiteral("Blueberry Muffins"));
    // The submenu holds one entry per existing list, named after it, so the list's own name finds
    // the action that adds to it.
    QAction* add = groceryMenuItem(lists.first());
    ASSERT_TRUE(add && add->isEnabled());
    add->trigger();
    settle();
    clickCollection(QStringLiteral("Grocery Lists"));
    clickList(lists.first());

    const QStringList items = shownItems();
    // A count of two reads in the plural and a count of one does not.
    for (const char* item : { "2 carrots", "2 eggs, large", "1 onion" })
        EXPECT_TRUE(items.contains(QString::fromUtf8(item))) << item << " in " << joined(items);
    const GroceryList* shown = program().groceries().selectedGroceryList();
    // With no list selected the printed text is empty, so the check below fails instead of
    // dereferencing null.
    const QString printed = shown ? shown->attributedString().string() : QString();
    // In the print each name sits between a tab and a line end, so this matches the whole plural
    // name.
    EXPECT_TRUE(printed.contains(QStringLiteral("\tcarrots\n"))) << printed.toStdString();
    quitByMenu();

    const GroceryListsFile::GroceryLists stored
        = GroceryListsFile(KitchoraController::applicationSupportFolder()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 1u);
    QStringList names;
    for (const GroceryItem& item : stored.front()->items())
        names.append(item.itemName());
    // On disk the item keeps the ingredient's singular name; the plural exists only in what is
    // shown and printed.
    EXPECT_TRUE(names.contains(QStringLiteral("carrot"))) << joined(names);

    start();
    clickCollection(QStringLiteral("Grocery Lists"));
    clickList(lists.first());
    EXPECT_EQ(shownItems(), items) << joined(shownItems());
}

TEST_F(GroceryJourney, CtrlAltGMakesAListOfTheRecipeShownWithoutOpeningTheMenu)
{
    start();
    clickRecipe(scones);
    // The window is made active so that the key click reaches its shortcut without the menu being
    // opened.
    window().activateWindow();
    QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    settle();
    const QStringList lists = shownGroceryLists();
    ASSERT_EQ(lists.size(), 1) << joined(lists);
    EXPECT_TRUE(lists.first().startsWith(scones + QStringLiteral(" Grocery List"))) << joined(lists);
    quitByMenu();

    const GroceryListsFile::GroceryLists stored
        = GroceryListsFile(KitchoraController::applicationSupportFolder()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->name(), lists.first());
}

TEST_F(GroceryJourney, ALongListNameStaysOnOneLineOfItsRowAndIsReadWholeInItsTip)
{
    start();
    clickRecipe(scones);
    QAction* create = groceryMenuItem(QStringLiteral("Create new Grocery List from this Recipe…"));
    ASSERT_TRUE(create && create->isEnabled());
    create->trigger();
    settle();
    HighlightingDeletableTableView* table = window().groceryListPane()->listsTableView();
    ASSERT_EQ(table->model()->rowCount(), 1);
    const QModelIndex cell = table->model()->index(0, 0);
    // The cell is made current and the table focused so that F2 edits that cell in place.
    table->setFocus();
    table->setCurrentIndex(cell);
    QTest::keyClick(table, Qt::Key_F2);
    settle();
    auto* editor = table->findChild<QLineEdit*>();
    ASSERT_TRUE(editor) << "the name is not edited in place";
    const QString name = QStringLiteral("Saturday market with the whole family and the neighbours too");
    // Selecting all first makes the typed text replace the generated name instead of being added
    // to it.
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();

    ASSERT_EQ(cell.data().toString(), name);
    // This guards the checks below: if the name fit its column, they would prove nothing about a
    // long name.
    EXPECT_GT(table->fontMetrics().horizontalAdvance(name), table->columnWidth(0)) << "not a long name here";
    EXPECT_FALSE(table->wordWrap());
    EXPECT_EQ(table->textElideMode(), Qt::ElideRight);
    // With no word wrap and right eliding, the row keeps the default height of a single line.
    EXPECT_EQ(table->rowHeight(0), table->verticalHeader()->defaultSectionSize());
    // The tooltip shows the whole name that the cell cuts short.
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), name);
    quitByMenu();

    start();
    clickCollection(QStringLiteral("Grocery Lists"));
    EXPECT_EQ(shownGroceryLists(), QStringList({ name })) << joined(shownGroceryLists());
}

} // namespace
