/*
 * Tests the search pane's controller against the fixture's hand-advanced clock and the web
 * requests it records, which each test answers itself by calling success or failure. Typing is
 * gathered into one delayed search, field text is split into comma terms, and a row is chosen when
 * a search ends and kept across further pages. The tests also cover when a selection counts as
 * local, fetching a web recipe and its picture, manual searches, removing rows, dropping deleted
 * recipes, and snapping the split view to row heights.
 */
#include "ImageMO.h"
#include "Log.h"
#include "PaneFixture.h"
#include "SearchResultTableView.h"
#include "SearchResultsTable.h"
#include "SearchSplitView.h"

#include <QBuffer>
#include <QImage>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// One web search result as the web answer carries it; only the id and name vary between tests, and
// the rating is always 3.
QVariantMap hit(int id, const QString& name)
{
    return { { "id", id }, { "name", name }, { "rating", 3 } };
}

class SearchControllerTest : public PaneFixture
{
protected:
    // The index must be below the number of rows the search view holds, since the row is taken
    // with at().
    SVSearchFieldView* row(int index) const { return controller->searchView()->searchFields().at(index); }
    // Types the text into the first row's field without waiting.
    void change(const QString& text)
    {
        row(0)->searchField()->setText(text);
        // The row is asked to search right after its text is set, so the search delay is counted
        // from this call on the fixture's clock.
        row(0)->search();
    }
};

} // namespace

TEST_F(SearchControllerTest, FourQuickChangesSearchOnceTheDelayAfterTheLast)
{
    for (const char* text : { "c", "ch", "chi", "chic" }) {
        change(text);
        // The changes fall at 0, 0.25, 0.5 and 0.75 seconds, and this loop leaves the clock at
        // 1.0.
        clock.advance(0.25);
    }
    // Changes a quarter of a second apart are one search: the delay after the last, not before.
    clock.advance(SearchController::kSearchDelay - 0.25 - 0.01);
    // The clock now reads 0.74 plus kSearchDelay, 0.01 s before the delay after the last change
    // runs out; the next 0.02 s passes that point.
    EXPECT_TRUE(web.searches.isEmpty());
    clock.advance(0.02);
    ASSERT_EQ(web.searches.size(), 1);
    EXPECT_EQ(web.searches.at(0).arguments.at(0).toStringList(), QStringList({ "chic" }));
    EXPECT_TRUE(controller->isSearching());
    EXPECT_FALSE(resultsHidden);
    EXPECT_EQ(selectedCollection, cache); // the search results collection is selected
    // Five more seconds bring no second search, so the delay fires once and does not repeat.
    clock.advance(5);
    EXPECT_EQ(web.searches.size(), 1);
}

TEST_F(SearchControllerTest, EmptyFieldsDoNotSearchAndCommaPiecesAreTerms)
{
    // A field holding only spaces gives no terms, so no search starts even after a full second.
    change("   ");
    clock.advance(1);
    EXPECT_TRUE(web.searches.isEmpty());
    EXPECT_FALSE(controller->isSearching());

    // The pieces are trimmed and lowercased, and the empty piece after the trailing comma is kept
    // as an empty term.
    change("Eggs, milk ,");
    const SearchTermList terms = controller->getSearchTerms();
    QStringList texts;
    for (const auto& term : terms)
        texts.append(term->searchString());
    EXPECT_EQ(texts, QStringList({ "eggs", "milk", "" }));
}

TEST_F(SearchControllerTest, RowChosenAtTheEndOfASearch)
{
    struct Case {
        QStringList local;
        QVariantList webHits;
        int row;
    };
    // Row 0 is always the local header, so the first local result is row 1; with no local results
    // the web header is row 1 and the first web result row 2.
    const QList<Case> cases {
        { { "Leek Soup", "Pea Soup" }, { hit(1, "Web Soup") }, 1 },
        { {}, { hit(1, "Web Soup") }, 2 }, // no local result: the first web result
        { {}, {}, 0 }, // nothing: the local header, which shows no recipe
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        for (const QString& name : c.local)
            recipe(QStringLiteral("%1 %2").arg(name).arg(n));
        // The count before the search lets each case check that it added exactly one web search.
        const int before = int(web.searches.size());
        controller->searchForTerms(terms({ "soup" }));
        ASSERT_EQ(web.searches.size(), before + 1);
        web.searches.last().success(c.webHits);
        EXPECT_FALSE(controller->isSearching());
        EXPECT_EQ(controller->searchResultsTableViewSelectionIndexes(), QList<int>({ c.row }));
        if (c.row == 0) {
            EXPECT_EQ(controller->selection().kind, SearchController::Selection::NoSelection);
            EXPECT_EQ(controller->searchResultsField()->text(), "0 Search Results");
        } else {
            EXPECT_NE(controller->searchResultsTableView()->selectedRows(), QList<int>());
        }
        // Clear the library for the next case.
        for (ManagedObject* r : fetchAll("Recipe"))
            context->deleteObject(r);
        context->processPendingChanges();
        ++n;
    }
}

TEST_F(SearchControllerTest, AnotherPageOfResultsKeepsTheChosenResultChosen)
{
    recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    controller->searchForTerms(terms({ "soup" }));
    web.searches.last().success(QVariantList { hit(1, "Web Broth Soup"), hit(2, "Web Apple Soup") });
    ASSERT_EQ(controller->searchResultsTableViewSelectionIndexes(), QList<int> { 1 });
    // A fresh table is built from the engine on each call, so row numbers follow the results as
    // they are after a new page arrives.
    const auto rowOf = [this](const QString& name) {
        const SearchResultsTable table(*engine);
        for (int row = 0; row < table.numberOfRows(); ++row) {
            if (const auto result = table.rowObject(row).result; result && result->name() == name)
                return row;
        }
        return -1;
    };

    const struct {
        const char* what;
        QStringList chosen;
    } cases[] = {
        { "a web result", { "Web Apple Soup" } },
        { "a local and a web result", { "Pea Soup", "Web Broth Soup" } },
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<int> rows;
        for (const QString& name : c.chosen)
            rows.append(rowOf(name));
        // The view's selected rows and the controller's indexes are set apart, so both get the
        // same rows.
        controller->searchResultsTableView()->selectRows(rows);
        controller->setSearchResultsTableViewSelectionIndexes(rows);
        controller->searchMoreResults();
        ++id;
        // Each page brings a result with a new id, so new rows are added and the chosen rows can
        // move.
        web.searches.last().success(QVariantList { hit(id, QStringLiteral("Web Stew %1").arg(id)) });
        ASSERT_FALSE(controller->isSearching());
        QList<int> now;
        for (const QString& name : c.chosen)
            now.append(rowOf(name));
        // The selection indexes come back in ascending order, so the expected rows are sorted to
        // match.
        std::sort(now.begin(), now.end());
        EXPECT_EQ(controller->searchResultsTableViewSelectionIndexes(), now);
        EXPECT_EQ(controller->searchResultsTableView()->selectedRows(), now);
    }

    // A new search chooses its first result again.
    controller->searchForTerms(terms({ "pea" }));
    // An empty web answer still ends the search, and row 1 is then the first local result.
    web.searches.last().success(QVariantList {});
    EXPECT_EQ(controller->searchResultsTableViewSelectionIndexes(), QList<int> { 1 });
}

TEST_F(SearchControllerTest, WithoutAWebServiceTheFirstLocalResultIsChosen)
{
    recipe("Chicken Pie", { "chicken" });
    // An engine built with nullptr has no web service, so the search ends as soon as the local
    // results are in.
    SearchEngine localOnly(nullptr);
    SearchController::Outlets outlets;
    // The pane reads this outlet to learn whether the results table is hidden; here it never is.
    outlets.searchResultsTableHidden = [] { return false; };
    SearchController pane(localOnly, nullptr, outlets);
    pane.searchForTerms(terms({ "chicken" }));
    EXPECT_FALSE(pane.isSearching());
    EXPECT_EQ(pane.searchResultsTableViewSelectionIndexes(), QList<int>({ 1 }));
    EXPECT_EQ(pane.searchSelection()->valueForKey("name").toString(), "Chicken Pie");
}

TEST_F(SearchControllerTest, SelectionIsLocal)
{
    recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    controller->searchForTerms(terms({ "soup" }));
    web.searches.last().success(QVariantList { hit(1, "Web Soup") });
    // Rows: 0 local header, 1-2 local, 3 web header, 4 web result, 5 more results.
    ASSERT_EQ(SearchResultsTable(*engine).numberOfRows(), 6);
    struct Case {
        ManagedObject* collection;
        QList<int> rows;
        bool local;
    };
    const QList<Case> cases {
        { nullptr, { 1 }, false }, // no single collection selected
        { library, { 4 }, true }, // another collection: whatever the table holds
        { cache, {}, false }, { cache, { 1 }, true }, { cache, { 4 }, false }, { cache, { 1, 4 }, false },
        { cache, { 0, 1, 2 }, true }, // headers are passed over
        { cache, { 0, 3 }, false }, // headers alone
    };
    // Only with another collection is every selection local; with the search results collection
    // selected, the answer is true only when at least one non-header row is chosen and every
    // chosen non-header row is local.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows));
        selectedCollection = c.collection;
        controller->setSearchResultsTableViewSelectionIndexes(c.rows);
        EXPECT_EQ(controller->selectionIsLocal(), c.local);
    }
}

TEST_F(SearchControllerTest, SelectedWebResultShowsItsRecipeOnceItArrives)
{
    controller->searchForTerms(terms({ "soup" }));
    web.searches.last().success(QVariantList { hit(9, "Web Soup") });
    // With no local results, row 2 is the first web result, and it is chosen even though its
    // recipe has not yet come.
    EXPECT_EQ(controller->searchResultsTableViewSelectionIndexes(), QList<int>({ 2 }));
    EXPECT_EQ(controller->selection().kind, SearchController::Selection::Value);
    EXPECT_EQ(controller->searchSelection(), nullptr); // waiting for its recipe
    ASSERT_EQ(web.recipeRequests.size(), 1);
    // The recipe's onlineID of 9 matches the id of the chosen hit, so this answer fills the
    // selected row.
    web.recipeRequests.last().success(
        QVariantList { QVariantMap { { "onlineID", 9 }, { "name", "Web Soup" } } });
    // Advancing by zero lets work queued on the fixture's clock run before the selection is read
    // again.
    clock.advance(0);
    ASSERT_NE(controller->searchSelection(), nullptr);
    EXPECT_EQ(pageRecipe, controller->searchSelection());
}

TEST_F(SearchControllerTest, ReadingTheSelectionAsksForTheWebPictureOnce)
{
    ManagedObject* soup = recipe("Leek Soup", { "leek" }, 7);
    controller->searchForTerms(terms({ "soup" }));
    web.searches.last().success(QVariantList {});
    controller->setSearchResultsTableViewSelectionIndexes({ 1 });
    // Three reads of the same selection send a single picture request, carrying the recipe's
    // online ID of 7.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller->searchSelection(), soup);
    ASSERT_EQ(web.pictureRequests.size(), 1);
    EXPECT_EQ(web.pictureRequests.at(0).arguments.at(0).toInt(), 7);

    // A failed answer lets a later read ask again; a picture that came ends the asking.
    web.pictureRequests.at(0).failure("offline");
    controller->searchSelection();
    ASSERT_EQ(web.pictureRequests.size(), 2);
    // A real 8 by 8 PNG is encoded in memory so the answer decodes into a picture that replaces
    // the default image.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    web.pictureRequests.at(1).success(png);
    EXPECT_FALSE(static_cast<ImageMO*>(soup->objectForKey("image"))->isDefaultImage());
    controller->searchSelection();
    EXPECT_EQ(web.pictureRequests.size(), 2);
}

TEST_F(SearchControllerTest, ManualSearchFillsTheFieldsOnlyWhenAsked)
{
    row(0)->searchField()->setText("old");
    // With false the fields are not filled with the terms, and the old text is cleared from the
    // first row.
    controller->manualSearchForTerms(terms({ "basil" }), false);
    EXPECT_EQ(row(0)->searchField()->text(), "");
    ASSERT_EQ(web.searches.size(), 1); // at once, without the delay
    EXPECT_EQ(web.searches.at(0).arguments.at(0).toStringList(), QStringList({ "basil" }));

    controller->manualSearchForTerms(terms({ "thyme" }), true);
    EXPECT_EQ(row(0)->searchField()->text(), "thyme");
    EXPECT_EQ(web.searches.size(), 2);
}

TEST_F(SearchControllerTest, RemovingARowSearchesAgainOnlyWhileSearching)
{
    controller->addSearchField();
    clock.advance(0.5);
    ASSERT_EQ(controller->searchView()->visibleSearchFields(), 2);
    // Removing a row while no search is running starts none, even after the delay has passed.
    controller->removeSearchField(row(1)->removeButton());
    clock.advance(1);
    EXPECT_TRUE(web.searches.isEmpty());
    EXPECT_EQ(controller->searchView()->visibleSearchFields(), 1);

    controller->addSearchField();
    clock.advance(0.5);
    change("soup");
    clock.advance(1);
    ASSERT_EQ(web.searches.size(), 1);
    ASSERT_TRUE(controller->isSearching()); // the web has not answered
    // Removing a row while the web has not answered searches again with the terms that remain.
    controller->removeSearchField(row(1)->removeButton());
    clock.advance(1);
    EXPECT_EQ(web.searches.size(), 2);

    Log::Capture log;
    QWidget stray;
    // A sender that is not a row's remove button is turned away with this log line.
    controller->removeSearchField(&stray);
    EXPECT_TRUE(log.contains("bad class sending removeSearchField:"));
}

TEST_F(SearchControllerTest, SelectingTheSearchResultsCollectionDropsDeletedRecipes)
{
    ManagedObject* leek = recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    controller->searchForTerms(terms({ "soup" }));
    web.searches.last().success(QVariantList {});
    EXPECT_TRUE(pageReads.contains(true));
    ASSERT_EQ(engine->localResultsDataSourceArray().size(), 2);
    // The order of the local results is not fixed here, so the later check for an empty selection
    // only holds when the deleted recipe sat in the selected row 1.
    const bool leekFirst = engine->localResultsDataSourceArray().at(0)->recipe() == leek;

    // Another collection: the recipe list comes back.
    selectedCollection = library;
    controller->outlineViewAction();
    EXPECT_TRUE(resultsHidden);
    EXPECT_EQ(pageReads.last(), false);

    // The deletion is processed before the search results collection is chosen again, so the
    // engine's local results no longer hold the recipe.
    context->deleteObject(leek);
    context->processPendingChanges();
    selectedCollection = cache;
    controller->outlineViewAction();
    EXPECT_FALSE(resultsHidden);
    EXPECT_FALSE(pageEditable);
    ASSERT_EQ(engine->localResultsDataSourceArray().size(), 1);
    EXPECT_EQ(engine->localResultsDataSourceArray().at(0)->name(), "Pea Soup");
    // The deleted recipe's row was the selected one: nothing is selected now.
    if (leekFirst) {
        EXPECT_TRUE(controller->searchResultsTableViewSelectionIndexes().isEmpty());
    }
}

TEST_F(SearchControllerTest, SplitPositionSnapsToRowBoundaries)
{
    const QList<SVSearchFieldView*> rows = controller->searchView()->searchFields();
    ASSERT_EQ(rows.size(), 2);
    // The second row keeps the default height of 33, so the row boundaries are 0, 55 and 88, with
    // midpoints at 27.5 and 71.5.
    rows.at(0)->setRowHeight(55); // a row with its check box shown
    struct Case {
        double proposed;
        double answer;
    };
    const QList<Case> cases {
        { 0, 0 }, { 10, 0 }, { 27.5, 55 }, // half-way goes to the larger boundary
        { 30, 55 }, { 55, 55 }, { 71, 55 }, { 72, 88 }, { 400, 88 }, // beyond every row: all of them
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->constrainSplitPosition(c.proposed), c.answer) << c.proposed;
    // While the search view animates, a proposed position is returned as it is.
    controller->searchView()->setIsAnimating(true);
    EXPECT_EQ(controller->constrainSplitPosition(30), 30);
    controller->searchView()->setIsAnimating(false);

    EXPECT_EQ(controller->heightOfASearchField(), 33);
    // The smallest split position is the height of one row at its default size.
    EXPECT_EQ(controller->constrainMinCoordinate(), 33);
    // The split view is 500 high: half of it may hold search rows, so more than one fits.
    EXPECT_EQ(controller->constrainMaxCoordinate(500), 250);
}
