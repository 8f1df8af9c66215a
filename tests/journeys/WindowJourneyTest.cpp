/*
 * Exercises the main window through two journeys. In the first, after visiting two other
 * collections and returning to the library, the recipe list must be in the order its header's sort
 * indicator shows. In the second, the Preferences window's Units pane must show a table of more
 * than three rows that fits inside that window. Both start the program with start() from the
 * Journey fixture and find their widgets by header text, toolbar action text and visibility.
 */
#include "Journey.h"
#include "MainWindow.h"
#include "RecipeTableView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>
#include <QToolBar>

namespace
{

using WindowJourney = Journey;

// The recipe list's column whose header reads `title`.
int columnTitled(QTableView& list, const QString& title)
{
    // The header text must match exactly; when no column carries the title the result is -1, which
    // cannot equal a real sort section.
    const QAbstractItemModel* model = list.model();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString() == title)
            return column;
    }
    return -1;
}

TEST_F(WindowJourney, TheLibraryIsInTheOrderItsHeaderShowsAfterVisitingOtherCollections)
{
    start();
    // The path under test is visiting the other two collections first and then coming back to the
    // library. The first name holds a literal ellipsis character, so it is read as UTF-8.
    for (const char* collection : { "Recent Imports…", "Recently Cooked", "Recipe Library" })
        clickCollection(QString::fromUtf8(collection));

    RecipeTableView& list = *window().recipeTableView();
    const QHeaderView& header = *list.horizontalHeader();
    ASSERT_TRUE(header.isSortIndicatorShown());
    const int nameColumn = columnTitled(list, QStringLiteral("Name"));
    ASSERT_EQ(header.sortIndicatorSection(), nameColumn);
    // The expected order is the shown names re-sorted case-insensitively with a collator, in the
    // direction the indicator shows. Equality afterwards means the list was already in that order.
    QStringList expected = recipeListNames();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        return header.sortIndicatorOrder() == Qt::AscendingOrder ? collator.compare(a, b) < 0
                                                                 : collator.compare(a, b) > 0;
    });
    // Joining both lists gives a readable whole-list comparison when the order differs.
    EXPECT_EQ(recipeListNames().join(QStringLiteral(" | ")).toStdString(),
        expected.join(QStringLiteral(" | ")).toStdString());
}

TEST_F(WindowJourney, ThePreferencesUnitsPaneShowsItsTable)
{
    start();
    trigger(QStringLiteral("Edit"), QStringLiteral("Preferences…"));
    QMainWindow* preferences = nullptr;
    // The preferences window is taken to be the visible top-level widget, other than the main
    // window, that holds a toolbar. If several match, the last one wins, and qobject_cast yields
    // null for one that is not a QMainWindow.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top != &window() && top->findChild<QToolBar*>())
            preferences = qobject_cast<QMainWindow*>(top);
    }
    ASSERT_TRUE(preferences);
    QAction* units = nullptr;
    // The pane is chosen by triggering the toolbar action titled Units, as a click on it would.
    for (QAction* action : preferences->findChild<QToolBar*>()->actions()) {
        if (action->text() == QStringLiteral("Units"))
            units = action;
    }
    ASSERT_TRUE(units);
    units->trigger();
    // The pause gives the pane switch time to complete before the table is looked for.
    wait(2);

    QTableView* table = nullptr;
    // Only a visible table belongs to the pane now shown, so hidden tables from other panes are
    // skipped.
    for (QTableView* candidate : preferences->findChildren<QTableView*>()) {
        if (candidate->isVisible())
            table = candidate;
    }
    ASSERT_TRUE(table) << "no table shows in the Units pane";
    ASSERT_GT(table->model()->rowCount(), 3);
    // Rows of the table show inside the window.
    const QRect inWindow(table->mapTo(preferences, QPoint(0, 0)), table->size());
    // The rectangle was mapped into the window's coordinates so that it can be checked against the
    // window's own rect.
    EXPECT_TRUE(preferences->rect().contains(inWindow))
        << "table " << inWindow.width() << "x" << inWindow.height() << " window " << preferences->width()
        << "x" << preferences->height();
    // A viewport taller than three row heights means rows can actually be seen, not only that the
    // table exists.
    EXPECT_GT(table->viewport()->height(), 3 * table->rowHeight(0));
}

} // namespace
