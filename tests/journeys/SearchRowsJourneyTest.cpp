// The search fields above the recipe list: one row for one search, however the search went, in
// every collection the cook goes to afterwards.
#include "Journey.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchImportWiring.h"
#include "SearchSplitView.h"
#include "SearchView.h"

#include <QTest>
#include <QToolButton>

namespace
{

class SearchRowsJourney : public Journey
{
protected:
    SearchController& search() { return *program().searchImport().searchController(); }

    // The rows the cook sees: shown, and inside the pane above the list.
    QList<SVSearchFieldView*> seenRows()
    {
        const SearchSplitView* pane = search().splitView();
        QList<SVSearchFieldView*> seen;
        for (SVSearchFieldView* row : search().searchView()->searchFields()) {
            const QRect inPane(row->mapTo(pane, QPoint(0, 0)), row->size());
            if (row->isVisible() && inPane.intersects(pane->topArea()->geometry()))
                seen.append(row);
        }
        return seen;
    }

    void expectOneRow(const QString& where)
    {
        const QList<SVSearchFieldView*> rows = seenRows();
        EXPECT_EQ(rows.size(), 1) << "rows seen in " << where.toStdString();
        EXPECT_EQ(search().splitView()->topHeight(), SVSearchFieldView::kHeight) << where.toStdString();
    }
};

// A search for an ingredient opens the row's substitution box; going on to a collection clears the
// field and closes the box, and the pane must close with it rather than show a second, empty row.
TEST_F(SearchRowsJourney, AfterASearchEachCollectionShowsOneSearchRow)
{
    start();
    expectOneRow(QStringLiteral("the library at start"));
    SVSearchFieldView* row = search().searchView()->searchFields().first();
    SVSearchField* field = row->searchField();
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    QTest::keyClicks(field, QStringLiteral("butter"));
    settle();
    wait(SearchController::kSearchDelay);
    wait(1.0);
    ASSERT_TRUE(row->substitutionCheckBoxRevealed()) << "the search named no ingredient";

    for (const QString& collection : { QStringLiteral("Recipe Library"), QStringLiteral("Recently Cooked"),
             QStringLiteral("Recipe Library") }) {
        clickCollection(collection);
        wait(1.0);
        expectOneRow(collection);
    }
    const QStringList listed = recipeListNames();
    quitByMenu();

    start();
    expectOneRow(QStringLiteral("the library after starting again"));
    const auto stored = readStore();
    for (const QString& name : listed)
        EXPECT_TRUE(stored->recipeNamed(name)) << name.toStdString();
}

} // namespace
