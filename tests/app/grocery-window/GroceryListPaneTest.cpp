/*
 * Tests the grocery list pane and its list view on real widgets, and the print view that lays a
 * list out as a text document. The pane shows the controller's lists and the view shows the
 * selected list's items through table models, so a test changes state through the controller or a
 * model and reads it back from the widgets. Printing is checked on the print view's QTextDocument
 * after knowsPageRange lays it out for a page size, and through the view's print, which goes
 * through the recording presenter's print panel.
 */
#include "GroceryListPane.h"

#include "GroceryFixture.h"
#include "GroceryItemTableView.h"
#include "GroceryItemsTableModel.h"
#include "GroceryListController.h"
#include "GroceryListPrintView.h"
#include "GroceryListView.h"
#include "HighlightingDeletableTableView.h"
#include "RecordingPresenter.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

namespace
{

class GroceryListPaneTest : public GroceryFixture
{
protected:
    // Reads the display text of one column in every row of a model.
    static QStringList rows(const QAbstractItemModel& model, int column)
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result.append(model.index(row, column).data().toString());
        return result;
    }

    RecordingPresenter presenter;
};

TEST_F(GroceryListPaneTest, AListMadeFromTwoRecipesShowsItsItems)
{
    setMeasurementSystem(1);
    RecipeMO* soup = recipeWithLines("Soup", { "2 carrots", "200 ml milk" });
    RecipeMO* cake = recipeWithLines("Cake", { "300 ml milk", "3 eggs" });
    GroceryListController controller(presenter);
    GroceryListPane pane(controller);
    GroceryListView* view = pane.groceryListView();
    // Shown on its own, as the window shows it beside the pane.
    view->setParent(nullptr);
    // Once detached, the pane no longer deletes the view, so the test owns it; declared after the
    // pane, it is destroyed first.
    const std::unique_ptr<GroceryListView> owned(view);
    pane.resize(300, 400);
    view->resize(500, 400);
    pane.show();
    view->show();
    EXPECT_FALSE(view->printButton()->isEnabled()) << "no list, nothing to print";

    controller.createGroceryListWithRecipes(QList<ManagedObject*> { soup, cake });
    const QAbstractItemModel* lists = pane.listsTableView()->model();
    ASSERT_EQ(lists->rowCount(), 1);
    EXPECT_TRUE(lists->index(0, 0).data().toString().startsWith("Untitled Grocery List"));
    // The new list is the selected row of the lists table.
    EXPECT_EQ(pane.listsTableView()->selectedRows(), QList<int> { 0 });
    EXPECT_EQ(pane.countText(), "1 Grocery List");

    const QAbstractItemModel* items = view->itemTableView()->model();
    // Counted items read in the plural after their count.
    EXPECT_EQ(rows(*items, GroceryItemsTableModel::NameColumn), (QStringList { "carrots", "milk", "eggs" }));
    // 200 ml and 300 ml of milk show as one "500 ml" row.
    EXPECT_EQ(rows(*items, GroceryItemsTableModel::AmountColumn), (QStringList { "2", "500 ml", "3" }));
    EXPECT_TRUE(view->printButton()->isEnabled());
    // The table is as tall as its rows; the pane around it scrolls.
    EXPECT_EQ(view->itemTableView()->height(), view->itemTableView()->heightForAllRows());

    // Ticking "have it" is stored in the list.
    auto* model = const_cast<QAbstractItemModel*>(items);
    // setData with CheckStateRole on the have-it column returns true and writes through to the
    // controller's selected list.
    ASSERT_TRUE(model->setData(
        model->index(2, GroceryItemsTableModel::HaveItColumn), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(controller.selectedGroceryList()->items().at(2).haveIt());
    EXPECT_EQ(model->index(2, GroceryItemsTableModel::HaveItColumn).data(Qt::CheckStateRole).toInt(),
        int(Qt::Checked));

    // Add Item: a placeholder row at the end whose name is being edited.
    view->addItemButton()->click();
    EXPECT_EQ(items->rowCount(), 4);
    EXPECT_EQ(view->itemTableView()->viewport()->findChildren<QLineEdit*>().size(), 1) << "being edited";
    // One QLineEdit open in the viewport shows the name cell is being edited, and the current
    // index is the name column of the new row 3.
    EXPECT_EQ(view->itemTableView()->currentIndex(), items->index(3, GroceryItemsTableModel::NameColumn));
}

TEST_F(GroceryListPaneTest, PrintingBreaksPagesBetweenLines)
{
    QList<GroceryItem> many;
    // Every seventh item (0, 7, 14 and so on) repeats its text twelve times so it wraps over
    // several lines, mixing tall blocks with short ones.
    for (int i = 0; i < 150; ++i)
        many.append(item(QStringLiteral("item %1 ").arg(i).repeated(i % 7 == 0 ? 12 : 1), "2 kg"));
    const GroceryList list(QStringLiteral("Party"), QDateTime::currentDateTime(), many);
    GroceryListPrintView printView(list);
    const QSizeF page(400, 300);
    // knowsPageRange lays the document out for the page size and returns the page count; 150 items
    // on pages 400 by 300 need more than 10.
    const int pages = printView.knowsPageRange(page);
    EXPECT_GT(pages, 10);

    // No line straddles a page break.
    const QTextDocument& document = printView.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const double top = layout->position().y() + line.y();
            // A line's top gives its page: a line at y 450 on pages 300 high is on page 1, so its
            // bottom may be at most 600, with half a unit of slack.
            const int onPage = int(top / page.height());
            EXPECT_LE(top + line.height(), (onPage + 1) * page.height() + 0.5) << block.text().toStdString();
        }
    }

    // A page shorter than a line still counts pages.
    EXPECT_GE(printView.knowsPageRange(QSizeF(400, 1)), 1);
}

TEST_F(GroceryListPaneTest, PrintedItemNamesLineUpInOneColumn)
{
    const QString longName
        = QStringLiteral("flat-leaf parsley, leaves picked and roughly chopped, stems kept for "
                         "the stock, plus a few sprigs to serve");
    const QString longAmount = QStringLiteral("enough to fill a large roasting tin twice over");
    GroceryItem had = item("salt", "1 box");
    had.setHaveIt(true);
    // Salt appears twice, once had and so not printed, leaving one "salt" name to find; "egg,
    // large" with 3 prints as "eggs, large", and the item "Item Name" with "Amount" reads like the
    // header.
    const GroceryList list(QStringLiteral("Party"), QDateTime::currentDateTime(),
        { item("all-purpose flour", "830 ml"), item("salt", "¾ tsp."), item("egg, large", "3"),
            item("pepper", ""), item("milk", "12 cups"), item("Item Name", "Amount"), had,
            item("potatoes", longAmount), item(longName, "1 bunch") });
    GroceryListPrintView printView(list);
    printView.knowsPageRange(QSizeF(400, 600));

    // Where each printed name starts, and where the lines a long name goes on to start.
    QList<double> nameStarts;
    QList<double> lineStarts;
    QStringList names;
    for (QTextBlock block = printView.document().begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // "Item" is searched first and matches the header row; the title block "Party" is skipped,
        // and the break after a match gives each block at most one name start.
        for (const QString& name :
            { QStringLiteral("Item"), QStringLiteral("all-purpose flour"), QStringLiteral("salt"),
                QStringLiteral("eggs, large"), QStringLiteral("pepper"), QStringLiteral("milk"),
                QStringLiteral("Item Name"), QStringLiteral("potatoes"), longName }) {
            if (!block.text().endsWith(name) || block.text() == QStringLiteral("Party"))
                continue;
            // The name is the block's tail, so it starts at the text length less the name length;
            // cursorToX gives its x on the line holding it, plus the layout's own x.
            const int at = int(block.text().size() - name.size());
            const QTextLine line = layout->lineForTextPosition(at);
            nameStarts.append(layout->position().x() + line.cursorToX(at));
            names.append(name);
            // Since the name ends the block, any lines after its first line hold the wrapped name,
            // and their x must match the column too.
            for (int l = line.lineNumber() + 1; l < layout->lineCount(); ++l)
                lineStarts.append(layout->position().x() + layout->lineAt(l).x());
            break;
        }
    }
    // Nine names: the header and eight printed items, without the had salt.
    EXPECT_EQ(names.size(), 9) << names.join(u'|').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("salt")), 1) << "had items are not printed";
    EXPECT_FALSE(lineStarts.isEmpty()) << "the long name goes on to a second line";
    // The header's name start sets the column, which must be past the left edge since the amount
    // comes first.
    const double column = nameStarts.value(0);
    EXPECT_GT(column, 0.0);
    for (int i = 0; i < nameStarts.size(); ++i)
        EXPECT_NEAR(nameStarts.at(i), column, 0.5) << names.at(i).toStdString();
    for (const double start : lineStarts)
        EXPECT_NEAR(start, column, 0.5);
}

TEST_F(GroceryListPaneTest, PrintGoesThroughThePrintPanel)
{
    GroceryListController controller(presenter);
    GroceryListView view(controller);
    // With no selected list, print returns before any panel is shown.
    view.print();
    EXPECT_EQ(presenter.printPanels, 0) << "no list, no panel";

    GroceryList* list = controller.createNewGroceryList();
    list->setItems({ item("lemons", "3") });
    controller.selectGroceryList(list);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("list.pdf");
    // The hook receives the panel's printer and sends its output to a PDF file in the temporary
    // folder.
    presenter.printHook = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // printAnswer is still unset for this call and the test expects no file; once it is set, the
    // printer writes a PDF whose bytes start with "%PDF".
    view.print();
    EXPECT_EQ(presenter.printPanels, 1);
    EXPECT_FALSE(QFile::exists(pdf)) << "cancelled";
    presenter.printAnswer = true;
    view.print();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(GroceryListPaneTest, ThePrintPanelProposesAFileNameThatCanBeWritten)
{
    GroceryListController controller(presenter);
    GroceryListView view(controller);
    GroceryList* list = controller.createNewGroceryList();
    list->setName(QStringLiteral("Pancakes Grocery List (12/11)"));
    list->setItems({ item("lemons", "3") });
    controller.selectGroceryList(list);

    // As the panel does: the document's name less its extension, plus ".pdf", in the folder.
    QTemporaryDir folder;
    QString proposed;
    presenter.printHook = [&](QPrinter& printer) {
        proposed = printer.docName();
        // docName is cut at its last dot and ".pdf" added; with no dot lastIndexOf gives -1 and
        // left(-1) keeps the whole name.
        proposed = folder.filePath(proposed.left(proposed.lastIndexOf(u'.')) + QStringLiteral(".pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(proposed);
    };
    presenter.printAnswer = true;
    view.print();
    // The date part's "/" has become "-", as fileNameForGroceryListName turns "(03/14)" into
    // "(03-14)", so the proposed path stays inside the folder and can be written.
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("Pancakes Grocery List (12-11).pdf"));
    QFile file(proposed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << proposed.toStdString();
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

} // namespace
