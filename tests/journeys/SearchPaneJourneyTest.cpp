#include "CloudAgentWebService.h"
#include "EventLoopWait.h"
#include "Journey.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "QLMKitchoraCloudAgent.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RVTextView.h"
#include "RecipeArrayController.h"
#include "RecipeCollection.h"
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

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace
{

class SearchPaneJourney : public Journey
{
protected:
    void TearDown() override
    {
        if (m_stub)
            m_stub->settle();
        Journey::TearDown();
        // The shared engine goes back to no service of the test's.
        if (m_web)
            SearchEngine::setSharedWebService(nullptr);
        m_web.reset();
        m_agent.reset();
        m_stub.reset();
        QLMKitchoraCloudAgent::setUsernameProvider(nullptr);
    }

    SearchController& search() { return *program().searchImport().searchController(); }
    SVSearchFieldView& firstRow() { return *search().searchView()->searchFields().first(); }

    void clickIntoField()
    {
        SVSearchField& field = *firstRow().searchField();
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, field.rect().center());
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    }

    void typeSearch(const QString& text)
    {
        clickIntoField();
        QTest::keyClicks(firstRow().searchField(), text);
        settle();
        wait(SearchController::kSearchDelay);
    }

    SearchResultTableView& table() { return *search().searchResultsTableView(); }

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

    // The first header's title: the local results.
    QString localHeader() { return table().model()->index(0, 0).data().toString(); }

    // The program's search engine reaches the web through the real client, aimed at a loopback
    // stand-in of the service.
    void useWebStub()
    {
        m_stub = std::make_unique<WebServiceStub>();
        QLMKitchoraCloudAgent::setUsernameProvider([] { return QStringLiteral("cook"); });
        m_agent = std::make_unique<QLMKitchoraCloudAgent>(m_stub->baseURL());
        m_web = std::make_unique<CloudAgentWebService>(m_agent.get());
        SearchEngine::setSharedWebService(m_web.get());
    }

    // The service finds one recipe, "Web Leek Tart", whose card is the sample's Banana Bread.
    void routeOneWebRecipe(bool holdSearch)
    {
        ManagedObject* sample = nullptr;
        for (const QVariant& item : window().recipeArrayController().arrangedObjects()) {
            auto* recipe = item.value<ManagedObject*>();
            if (recipe
                && recipe->valueForKey(QStringLiteral("name")).toString() == QLatin1String("Banana Bread"))
                sample = recipe;
        }
        ASSERT_TRUE(sample);
        const QString card
            = QLMPlistToAndFromRecipeMO::plistFromRecipeMO(sample)->value("vrcText").toString();
        WebServiceStub::Reply hits = WebServiceStub::Reply::plist(
            QVariantList { QVariantMap { { "id", 501 }, { "name", QStringLiteral("Web Leek Tart") } } });
        hits.hold = holdSearch;
        m_stub->route("GET", "/search.xml", hits);
        m_stub->route("GET", "/recipes.xml",
            WebServiceStub::Reply::plist(QVariantList { QVariantMap {
                { "vrcText", card }, { "name", QStringLiteral("Web Leek Tart") }, { "onlineID", 501 } } }));
    }

    bool runUntil(const std::function<bool()>& done)
    {
        // The client's retries wait on the virtual clock.
        return waitUntil([&] {
            wait(0.25);
            return done();
        });
    }

    std::unique_ptr<WebServiceStub> m_stub;
    std::unique_ptr<QLMKitchoraCloudAgent> m_agent;
    std::unique_ptr<CloudAgentWebService> m_web;
};

} // namespace

// Without a web recipe service the web header would read 0 with nothing saying why.
TEST_F(SearchPaneJourney, WithoutAWebServiceThePaneSaysWebSearchIsOff)
{
    start();
    typeSearch(QStringLiteral("butter"));
    QLabel* note = table().noteLabel();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Web search is off"))) << note->text().toStdString();
    EXPECT_FALSE(search().busyIndicator()->isVisible());
    EXPECT_FALSE(controller().isLoading());
}

// Typing "buttermilk" passes through "butter", an ingredient: the box must not slide in and out
// under the typing; it settles once the typing stops.
TEST_F(SearchPaneJourney, TheSubstitutionBoxWaitsForTheTypingToStop)
{
    start();
    clickIntoField();
    for (const QChar letter : QStringLiteral("butter")) {
        QTest::keyClicks(firstRow().searchField(), QString(letter));
        settle();
        EXPECT_FALSE(firstRow().substitutionCheckBoxRevealed())
            << "after typing up to " << QString(letter).toStdString();
    }
    for (const QChar letter : QStringLiteral("nut squash")) {
        QTest::keyClicks(firstRow().searchField(), QString(letter));
        settle();
        EXPECT_FALSE(firstRow().substitutionCheckBoxRevealed());
    }
    wait(SearchController::kSearchDelay);
    wait(0.5);
    typeSearch(QStringLiteral("butter"));
    wait(0.5);
    EXPECT_TRUE(firstRow().substitutionCheckBoxRevealed());
    EXPECT_EQ(firstRow().rowHeight(), SearchView::SearchFieldViewHeight + 22);
}

// A result shown on the page, then its header clicked shut: the page must not keep showing a
// recipe that is no longer selected.
TEST_F(SearchPaneJourney, CollapsingTheLocalResultsLeavesNoUnselectedRecipeOnThePage)
{
    start();
    typeSearch(QStringLiteral("butter"));
    clickRow(rowNamed(QStringLiteral("Banana Bread")));
    ASSERT_TRUE(pageText().toPlainText().contains(QStringLiteral("Banana Bread")));
    clickRow(0); // the local results' header
    EXPECT_EQ(rowNamed(QStringLiteral("Banana Bread")), -1) << "the list did not close";
    EXPECT_TRUE(table().selectedRows().isEmpty());
    EXPECT_FALSE(pageText().toPlainText().contains(QStringLiteral("Banana Bread")))
        << pageText().toPlainText().left(120).toStdString();
    EXPECT_EQ(page().currentRecipe(), nullptr);
}

// A web search turns the busy indicator while it runs; its web result is added to the library from
// the button strip, and is there after quitting and starting again.
TEST_F(SearchPaneJourney, AWebRecipeIsAddedFromTheStripWhileTheBusyIndicatorFollowsTheSearch)
{
    start();
    useWebStub();
    routeOneWebRecipe(true);
    typeSearch(QStringLiteral("leek"));
    ASSERT_TRUE(runUntil([&] { return m_stub->heldCount() == 1; }));
    EXPECT_TRUE(search().busyIndicator()->isVisible()) << "no busy indicator while the web is asked";
    m_stub->releaseHeld();
    ASSERT_TRUE(runUntil([&] { return !controller().isLoading() && rowNamed("Web Leek Tart") >= 0; }));
    ASSERT_TRUE(runUntil([&] { return search().engine().incompleteSearchResults().isEmpty(); }));
    EXPECT_FALSE(search().busyIndicator()->isVisible());
    EXPECT_FALSE(table().noteLabel()->isVisible()) << table().noteLabel()->text().toStdString();

    clickRow(rowNamed(QStringLiteral("Web Leek Tart")));
    ASSERT_TRUE(pageText().toPlainText().contains(QStringLiteral("Web Leek Tart")));
    ASSERT_TRUE(runUntil([&] {
        QToolButton* add = window().findChild<QToolButton*>(QStringLiteral("addButton"));
        return add && add->isVisible();
    })) << "Add to Library is not offered for a web recipe";
    clickButton(QStringLiteral("Add the web recipes to your library"));
    EXPECT_FALSE(window().findChild<QToolButton*>(QStringLiteral("addButton"))->isVisible());
    m_stub->settle();
    quitByMenu();

    const std::unique_ptr<StoredLibrary> stored = readStore();
    ManagedObject* added = stored->recipeNamed(QStringLiteral("Web Leek Tart"));
    ASSERT_TRUE(added);
    bool inLibrary = false;
    for (ManagedObject* collection : added->objectsForKey(QStringLiteral("collections")))
        inLibrary
            |= collection->valueForKey(QStringLiteral("kind")).toString() == KRCollectionKindMainLibrary;
    EXPECT_TRUE(inLibrary);
}

// A web search that fails says so under the web header, and the busy indicator stops.
TEST_F(SearchPaneJourney, AFailedWebSearchSaysSo)
{
    start();
    useWebStub();
    m_stub->failNext(QLMKitchoraCloudAgent::kTries, WebServiceStub::Reply::text("down", "text/plain", 503));
    typeSearch(QStringLiteral("butter"));
    ASSERT_TRUE(runUntil([&] { return !search().isSearching(); }));
    EXPECT_TRUE(table().noteLabel()->isVisible());
    EXPECT_TRUE(table().noteLabel()->text().startsWith(QStringLiteral("The web search failed")))
        << table().noteLabel()->text().toStdString();
    EXPECT_FALSE(search().busyIndicator()->isVisible());
    EXPECT_FALSE(controller().isLoading());
}
