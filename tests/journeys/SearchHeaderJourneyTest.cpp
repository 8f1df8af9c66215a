#include "CloudAgentWebService.h"
#include "EventLoopWait.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "QLMKitchoraCloudAgent.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RVTextView.h"
#include "RecipeArrayController.h"
#include "RecipeController.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchImportWiring.h"
#include "SearchResultTableView.h"
#include "SearchResultsTableModel.h"
#include "SearchView.h"
#include "WebServiceStub.h"

#include <QTest>

namespace
{

// The search pane's "Cloud Results" list, served page by page by a loopback stand-in of the web
// recipe service: "Web Leek Tart" on the first page, "Web Leek Pie" on the next.
class SearchHeaderJourney : public Journey
{
protected:
    void TearDown() override
    {
        if (m_stub)
            m_stub->settle();
        // The shared engine outlives the program: the next journey finds both lists open.
        SearchEngine& engine = SearchEngine::sharedSearchEngine();
        engine.localSearchResultsSeparator().setIsDisclosed(true);
        engine.webSearchResultsSeparator().setIsDisclosed(true);
        Journey::TearDown();
        if (m_web)
            SearchEngine::setSharedWebService(nullptr);
        m_web.reset();
        m_agent.reset();
        m_stub.reset();
        QLMKitchoraCloudAgent::setUsernameProvider(nullptr);
    }

    SearchController& search() { return *program().searchImport().searchController(); }
    SearchResultTableView& table() { return *search().searchResultsTableView(); }

    void startWithWebStub(bool holdRecipes = false)
    {
        start();
        m_stub = std::make_unique<WebServiceStub>();
        QLMKitchoraCloudAgent::setUsernameProvider([] { return QStringLiteral("cook"); });
        m_agent = std::make_unique<QLMKitchoraCloudAgent>(m_stub->baseURL());
        m_web = std::make_unique<CloudAgentWebService>(m_agent.get());
        SearchEngine::setSharedWebService(m_web.get());

        QString card;
        for (const QVariant& item : window().recipeArrayController().arrangedObjects()) {
            auto* recipe = item.value<ManagedObject*>();
            if (recipe
                && recipe->valueForKey(QStringLiteral("name")).toString() == QLatin1String("Banana Bread"))
                card = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(recipe)->value("vrcText").toString();
        }
        ASSERT_FALSE(card.isEmpty());
        m_stub->route("GET", "/search.xml", [](const WebServiceStub::Request& request) {
            const bool second = request.query().contains("page=2");
            return WebServiceStub::Reply::plist(QVariantList { QVariantMap { { "id", second ? 502 : 501 },
                { "name", second ? QStringLiteral("Web Leek Pie") : QStringLiteral("Web Leek Tart") } } });
        });
        m_stub->route("GET", "/recipes.xml", [card, holdRecipes](const WebServiceStub::Request& request) {
            QVariantList recipes;
            if (request.query().contains("501"))
                recipes.append(QVariantMap {
                    { "vrcText", card }, { "name", QStringLiteral("Web Leek Tart") }, { "onlineID", 501 } });
            if (request.query().contains("502"))
                recipes.append(QVariantMap {
                    { "vrcText", card }, { "name", QStringLiteral("Web Leek Pie") }, { "onlineID", 502 } });
            WebServiceStub::Reply reply = WebServiceStub::Reply::plist(recipes);
            reply.hold = holdRecipes;
            return reply;
        });
    }

    void typeSearch(const QString& text)
    {
        SVSearchField& field = *search().searchView()->searchFields().first()->searchField();
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, field.rect().center());
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, text);
        settle();
        wait(SearchController::kSearchDelay);
    }

    // Searches for `text` and waits for its first page; a list the user closed in an earlier
    // search stays closed, so both are opened as a user would, by their headers.
    void searchFor(const QString& text)
    {
        typeSearch(text);
        ASSERT_TRUE(runUntil([&] { return !search().isSearching(); }));
        if (!search().engine().localSearchResultsSeparator().isDisclosed())
            clickRow(0);
        if (!search().engine().webSearchResultsSeparator().isDisclosed())
            clickRow(rowNamed(QStringLiteral("Cloud Results")));
    }

    // The row of the result or header with this name (-1: none).
    int rowNamed(const QString& name)
    {
        const QAbstractItemModel* model = table().model();
        const int column = SearchResultsTableModel::columnOf(QStringLiteral("name"));
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, column).data().toString() == name
                || model->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }

    void clickRow(int row)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = table().model()->index(row, 0);
        table().scrollTo(index);
        QTest::mouseClick(
            table().viewport(), Qt::LeftButton, Qt::NoModifier, table().visualRect(index).center());
        settle();
    }

    int lastRow() { return table().model()->rowCount() - 1; }

    bool runUntil(const std::function<bool()>& done)
    {
        // The client's retries wait on the virtual clock.
        return waitUntil([&] {
            wait(0.25);
            return done();
        });
    }

    bool pageShows(const QString& text) { return pageText().toPlainText().contains(text); }

    std::unique_ptr<WebServiceStub> m_stub;
    std::unique_ptr<QLMKitchoraCloudAgent> m_agent;
    std::unique_ptr<CloudAgentWebService> m_web;
};

} // namespace

// A web recipe on the page, the next page of results fetched, then the web header clicked shut:
// the page shows no recipe that is no longer selected.
TEST_F(SearchHeaderJourney, CollapsingTheCloudResultsAfterAMoreResultsPageClearsThePage)
{
    startWithWebStub();
    searchFor(QStringLiteral("leek"));
    ASSERT_TRUE(runUntil([&] { return rowNamed("Web Leek Tart") >= 0; }));
    clickRow(rowNamed(QStringLiteral("Web Leek Tart")));
    ASSERT_TRUE(runUntil([&] { return pageShows(QStringLiteral("Web Leek Tart")); }));

    clickRow(lastRow()); // "more results"
    ASSERT_TRUE(runUntil([&] { return !search().isSearching() && rowNamed("Web Leek Pie") >= 0; }));
    ASSERT_TRUE(runUntil([&] { return search().engine().incompleteSearchResults().isEmpty(); }));

    clickRow(rowNamed(QStringLiteral("Cloud Results")));
    EXPECT_EQ(rowNamed(QStringLiteral("Web Leek Tart")), -1) << "the web list did not close";
    EXPECT_TRUE(table().selectedRows().isEmpty());
    EXPECT_FALSE(pageShows(QStringLiteral("Web Leek"))) << pageText().toPlainText().left(80).toStdString();
    EXPECT_EQ(page().currentRecipe(), nullptr);

    // Opened again, nothing is selected until the user clicks.
    clickRow(rowNamed(QStringLiteral("Cloud Results")));
    EXPECT_GE(rowNamed(QStringLiteral("Web Leek Pie")), 0);
    EXPECT_FALSE(pageShows(QStringLiteral("Web Leek")));
}

// A web result clicked while its recipe is still on its way, then its list closed: when the recipe
// arrives it is not put on the page.
TEST_F(SearchHeaderJourney, ARecipeArrivingAfterItsListClosedStaysOffThePage)
{
    startWithWebStub(true);
    searchFor(QStringLiteral("leek"));
    ASSERT_TRUE(runUntil([&] { return rowNamed("Web Leek Tart") >= 0 && m_stub->heldCount() >= 1; }));
    clickRow(rowNamed(QStringLiteral("Web Leek Tart")));
    EXPECT_FALSE(pageShows(QStringLiteral("Web Leek Tart")));

    clickRow(rowNamed(QStringLiteral("Cloud Results")));
    ASSERT_EQ(rowNamed(QStringLiteral("Web Leek Tart")), -1);
    m_stub->releaseHeld();
    ASSERT_TRUE(runUntil([&] { return search().engine().incompleteSearchResults().isEmpty(); }));
    settle();
    EXPECT_FALSE(pageShows(QStringLiteral("Web Leek"))) << pageText().toPlainText().left(80).toStdString();
    EXPECT_EQ(page().currentRecipe(), nullptr);
}

// With local results too: fetching more web results keeps the web recipe the user looks at, and
// closing its list then clears the page.
TEST_F(SearchHeaderJourney, MoreResultsKeepTheShownWebRecipeUntilItsListCloses)
{
    startWithWebStub();
    searchFor(QStringLiteral("butter"));
    ASSERT_TRUE(runUntil([&] { return rowNamed("Web Leek Tart") >= 0; }));
    ASSERT_GT(rowNamed(QStringLiteral("Cloud Results")), 1) << "no local results for butter";
    clickRow(rowNamed(QStringLiteral("Web Leek Tart")));
    ASSERT_TRUE(runUntil([&] { return pageShows(QStringLiteral("Web Leek Tart")); }));

    clickRow(lastRow()); // "more results"
    ASSERT_TRUE(runUntil([&] { return !search().isSearching() && rowNamed("Web Leek Pie") >= 0; }));
    ASSERT_TRUE(runUntil([&] { return search().engine().incompleteSearchResults().isEmpty(); }));
    settle();
    EXPECT_TRUE(pageShows(QStringLiteral("Web Leek Tart")))
        << pageText().toPlainText().left(80).toStdString();
    EXPECT_EQ(table().selectedRows(), QList<int> { rowNamed(QStringLiteral("Web Leek Tart")) });

    clickRow(rowNamed(QStringLiteral("Cloud Results")));
    EXPECT_TRUE(table().selectedRows().isEmpty());
    EXPECT_FALSE(pageShows(QStringLiteral("Web Leek"))) << pageText().toPlainText().left(80).toStdString();
    EXPECT_EQ(page().currentRecipe(), nullptr);
}
