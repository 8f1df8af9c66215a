/*
 * Drives the grocery-list pane of the assembled program: a list made from one recipe, a second
 * recipe added from the Recipe menu, combined amounts per item, printing to PDF, and keeping the
 * list across a restart. The GroceryListJourney fixture builds on Journey. createListFrom makes a
 * list and returns its name, addToList adds a recipe to a named list and shows that list,
 * shownItems reads the item table as amount–name pairs, and amountOf finds an item's amount by the
 * start of its name. createListFrom expects exactly one list to show afterwards, so each test
 * calls it before any other list exists.
 */
#include "GroceryItemTableView.h"
#include "GroceryListController.h"
#include "GroceryListPane.h"
#include "GroceryListView.h"
#include "GroceryListsFile.h"
#include "HighlightingDeletableTableView.h"
#include "Journey.h"
#include "MainWindow.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString pancakes = QStringLiteral("Buttermilk Pancakes");
const QString muffins = QStringLiteral("Blueberry Muffins");

class GroceryListJourney : public Journey
{
protected:
    // Recipe > Add to Grocery List > `item`.
    QAction* groceryMenuItem(const QString& item)
    {
        return submenuAction(QStringLiteral("Recipe"), QStringLiteral("Add to Grocery List"), item);
    }

    // The shown list's items as the item table shows them: amount, then name.
    QList<std::pair<QString, QString>> shownItems()
    {
        const QAbstractItemModel* model
            = window().groceryListPane()->groceryListView()->itemTableView()->model();
        QList<std::pair<QString, QString>> items;
        for (int row = 0; row < model->rowCount(); ++row)
            items.append({ model->index(row, 1).data().toString(), model->index(row, 2).data().toString() });
        return items;
    }

    QStringList shownItemTexts()
    {
        QStringList texts;
        for (const auto& [amount, name] : shownItems())
            texts.append(QStringLiteral("%1 %2").arg(amount, name).trimmed());
        return texts;
    }

    // The amount shown for the first item whose name starts with `name`.
    QString amountOf(const QString& name)
    {
        // The match is on the name's start, so "egg" finds "eggs, large"; when several names share
        // the prefix, the first row wins.
        for (const auto& [amount, itemName] : shownItems()) {
            if (itemName.startsWith(name))
                return amount;
        }
        // ADD_FAILURE() does not stop the test; the empty amount then fails the caller's
        // comparison as well.
        ADD_FAILURE() << "no item " << name.toStdString() << " in " << joined(shownItemTexts());
        return QString();
    }

    // Recipe > Add to Grocery List > Create new… on `recipe`: the new list's name, empty (and a
    // failure) when not exactly one list shows then.
    QString createListFrom(const QString& recipe)
    {
        clickRecipe(recipe);
        QAction* create = groceryMenuItem(QStringLiteral("Create new Grocery List from this Recipe…"));
        // Every failure here returns an empty name, so the caller's ASSERT_FALSE(list.isEmpty())
        // stops the test.
        if (!create) {
            ADD_FAILURE() << "no Create new Grocery List item";
            return {};
        }
        create->trigger();
        settle();
        const QStringList lists = shownGroceryLists();
        if (lists.size() != 1) {
            ADD_FAILURE() << "grocery lists: " << joined(lists);
            return {};
        }
        return lists.first();
    }

    // `recipe` added to `list` from its menu in the library, then the list shown.
    void addToList(const QString& recipe, const QString& list)
    {
        // After a list is created the Grocery Lists collection is shown, so the library is chosen
        // first so that the recipe can be clicked.
        clickCollection(QStringLiteral("Recipe Library"));
        clickRecipe(recipe);
        QAction* addTo = groceryMenuItem(list);
        // A fatal assertion in a void helper returns only from the helper, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(addTo) << "no Add to Grocery List item " << list.toStdString();
        addTo->trigger();
        settle();
        clickCollection(QStringLiteral("Grocery Lists"));
        clickList(list);
    }

    void clickList(const QString& name)
    {
        HighlightingDeletableTableView* table = window().groceryListPane()->listsTableView();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() != name)
                continue;
            QTest::mouseClick(
                table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(index).center());
            settle();
            return;
        }
        FAIL() << "no grocery list " << name.toStdString();
    }
};

TEST_F(GroceryListJourney, AListFromTwoRecipesReadsAsAShopperReadsItPrintsToPDFAndIsKept)
{
    start();
    const QString list = createListFrom(pancakes);
    ASSERT_FALSE(list.isEmpty());
    // The generated name holds a date, recognised only by its slash.
    EXPECT_TRUE(list.contains(u'/')) << "the list's name holds its date: " << list.toStdString();
    EXPECT_EQ(amountOf(QStringLiteral("egg")), QStringLiteral("1")) << "one large egg is one egg";
    EXPECT_EQ(amountOf(QStringLiteral("salt")), QStringLiteral("¼ tsp."));
    EXPECT_EQ(amountOf(QStringLiteral("all-purpose flour")), QStringLiteral("350 ml"));

    // The muffins go onto the same list from the recipe's menu.
    ASSERT_NO_FATAL_FAILURE(addToList(muffins, list));
    const QStringList items = shownItemTexts();
    // The pancakes' 350 ml and the muffins' flour are summed into one 825 ml line.
    EXPECT_EQ(amountOf(QStringLiteral("all-purpose flour")), QStringLiteral("825 ml")) << "3½ cups";
    EXPECT_EQ(amountOf(QStringLiteral("salt")), QStringLiteral("¾ tsp."));
    EXPECT_EQ(amountOf(QStringLiteral("egg")), QStringLiteral("3"));
    // This matches amounts such as "1.5 ml" or "1,5 ml", whatever the decimal separator:
    // millilitres must show as whole numbers.
    const QRegularExpression millilitreDecimals(QStringLiteral("\\d[.,]\\d+ ml"));
    for (const QString& item : items)
        EXPECT_FALSE(millilitreDecimals.match(item).hasMatch()) << item.toStdString();

    // Print… answered with Print, to a PDF file in a folder, under the name the panel proposes:
    // the document's name less its extension, plus ".pdf".
    QTemporaryDir folder;
    QString pdf;
    bool writable = false;
    // The recording presenter answers the print panel with Print and hands the printer to the hook
    // before printing.
    presenter().printAnswer = true;
    presenter().printHook = [&](QPrinter& printer) {
        QString name = printer.docName();
        // The greedy group keeps everything before the last dot that is followed by non-space
        // characters: "a.b.txt" leaves "a.b".
        const QRegularExpressionMatch extension
            = QRegularExpression(QStringLiteral("(.*)\\.\\S+")).match(name);
        if (extension.hasMatch())
            name = extension.captured(1);
        pdf = folder.filePath(name + QStringLiteral(".pdf"));
        QFile probe(pdf);
        // Opening in Append mode tests that the file can be written; the probe is then removed, so
        // the printer creates the file itself.
        writable = probe.open(QIODevice::Append);
        probe.close();
        probe.remove();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    clickButton(QStringLiteral("Print…"));
    // Exactly one print panel must have been shown for the one click.
    EXPECT_EQ(presenter().printPanels, 1);
    EXPECT_TRUE(writable) << pdf.toStdString() << " is not writable";
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    file.close();
    // pdftotext is optional; without it only the PDF header is checked.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (!pdftotext.isEmpty()) {
        QProcess process;
        // -layout keeps each row's amount and name on one line, and "-" sends the text to standard
        // output.
        process.start(pdftotext, { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        // The wait is bounded at 30 seconds so that a hung converter fails the test instead of
        // blocking it.
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(text.contains(list)) << text.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("825 ml\\s+all-purpose flour")).match(text).hasMatch())
            << text.toStdString();
    }
    quitByMenu();

    const GroceryListsFile::GroceryLists stored
        = GroceryListsFile(KitchoraController::applicationSupportFolder()).restoreGroceryLists();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->name(), list);

    start();
    clickCollection(QStringLiteral("Grocery Lists"));
    EXPECT_EQ(shownGroceryLists(), QStringList({ list })) << joined(shownGroceryLists());
    clickList(list);
    // The reopened list must show the same item texts in the same order as before quitting.
    EXPECT_EQ(shownItemTexts(), items) << joined(shownItemTexts());
}

TEST_F(GroceryListJourney, BananaBreadAddedToAMuffinListBuysEachIngredientOnce)
{
    start();
    const QString list = createListFrom(muffins);
    ASSERT_FALSE(list.isEmpty());
    ASSERT_NO_FATAL_FAILURE(addToList(QStringLiteral("Banana Bread"), list));
    // Melted and cooled or melted, beaten or not: one line per thing to buy, the eggs' size kept
    // since both recipes ask for large ones, and salt in spoons beside the pinch it does not add to.
    const QStringList items = shownItemTexts();
    EXPECT_EQ(amountOf(QStringLiteral("all-purpose flour")), QStringLiteral("825 ml")) << joined(items);
    EXPECT_EQ(amountOf(QStringLiteral("unsalted butter")), QStringLiteral("200 ml"));
    EXPECT_EQ(amountOf(QStringLiteral("egg")), QStringLiteral("3"));
    // A pinch is not added to the spoon measures, so it stays as a separate term next to the
    // summed teaspoons.
    EXPECT_EQ(amountOf(QStringLiteral("salt")), QStringLiteral("½ tsp. + 1 pinch"));
    EXPECT_EQ(amountOf(QStringLiteral("vanilla extract")), QStringLiteral("2 tsp."));
    QStringList names;
    for (const auto& [amount, name] : shownItems())
        names.append(name);
    // Each of these ingredients appears in both recipes, so each name must appear on exactly one
    // merged line.
    for (const QString& name : { QStringLiteral("unsalted butter"), QStringLiteral("eggs, large"),
             QStringLiteral("salt"), QStringLiteral("vanilla extract"), QStringLiteral("walnuts") })
        EXPECT_EQ(names.count(name), 1) << name.toStdString() << " in " << joined(items);
    quitByMenu();

    start();
    clickCollection(QStringLiteral("Grocery Lists"));
    clickList(list);
    // The merged list reads the same after a restart.
    EXPECT_EQ(shownItemTexts(), items) << joined(shownItemTexts());
}

} // namespace
