/*
 * Tests the search engine against a fake web service that records every request and answers only
 * when a test calls the stored callbacks, so each asynchronous reply, failure or late answer
 * arrives exactly when the test chooses. The fixture builds an engine over that fake and a pane
 * whose callbacks count ended searches and finished recipe batches, collect failure messages and
 * hand back whatever sort descriptors the test has set. A test first runs a search, then answers
 * the recorded searches, recipe requests and picture requests in turn, and checks the local and
 * web result lists, their separators, ranks, the search cache collection, notifications and
 * logging. Some tests also drive the shared engine through its static web-service setter and must
 * set it back to null before their fakes go out of scope.
 */
#include "SearchEngine.h"

#include "ImageMO.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "RecipePasteboard.h"
#include "SearchFixture.h"
#include "SearchResultsTable.h"
#include "WebSearchService.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace
{

// Records every request and answers when the test says so.
class FakeWeb : public WebSearchService
{
public:
    // One recorded search; the engine's success and failure callbacks are kept so a test can
    // answer later, out of order, or after a newer search has started.
    struct Search {
        QStringList terms;
        quint64 page;
        Reply success;
        Failure failure;
    };
    // Shared by recipe requests and picture requests; ids holds the online ids the engine asked
    // for, in its order.
    struct Recipes {
        QVariantList ids;
        Reply success;
        Failure failure;
    };

    // Records only: nothing reaches the engine until a test calls the stored success or failure,
    // which lets tests answer a stale search after a newer one.
    void searchForTerms(const QStringList& terms, quint64 page, Reply success, Failure failure) override
    {
        searches.append({ terms, page, std::move(success), std::move(failure) });
    }
    void recipesForRecipeIDs(const QVariantList& ids, Reply success, Failure failure) override
    {
        recipeRequests.append({ ids, std::move(success), std::move(failure) });
    }
    // Picture requests keep no failure callback, so a test can only answer them with success; the
    // engine's failure callback is dropped unnamed.
    void imageForRecipeID(const QVariant& id, Reply success, Failure) override
    {
        pictureRequests.append({ { id }, std::move(success), nullptr });
    }
    // Builds a real recipe in the test context from a plist the engine forwards; a plist without a
    // name yields null, which one test feeds in to check that the engine skips it.
    ManagedObject* recipeManagedObjectFromPlist(const QVariantMap& plist) override
    {
        if (!plist.contains("name"))
            return nullptr;
        ManagedObject* r = RecipeMO::insertNewRecipeWithoutPlaceholderItems(context);
        r->setValueForKey(plist.value("name"), "name");
        r->setValueForKey(plist.value("onlineID"), "onlineID");
        // Set true here so a test can see that the engine resets it to false once the recipe is
        // taken into the cache.
        r->setValueForKey(true, "changedRating");
        // Counts recipes actually built, so a test can prove that a recipe delivered twice is
        // built only once.
        ++made;
        return r;
    }

    // Must point at a live context before any recipe reply is answered, since recipes are inserted
    // into it; SetUp sets it.
    ManagedObjectContext* context = nullptr;
    QList<Search> searches;
    QList<Recipes> recipeRequests;
    QList<Recipes> pictureRequests;
    int made = 0;
};

// A search hit as the web service returns it; the default name "Web <id>" lets tests name expected
// results by id alone, e.g. hit(20) is listed as "Web 20".
QVariantMap hit(int id, const QString& name = QString())
{
    return { { "id", id }, { "name", name.isEmpty() ? QStringLiteral("Web %1").arg(id) : name },
        { "rating", 3 } };
}

// A full recipe as a recipe request returns it; onlineID and name match hit(id), so the built
// recipe belongs to that result.
QVariantMap plist(int id)
{
    return { { "onlineID", id }, { "name", QStringLiteral("Web %1").arg(id) } };
}

class SearchEngineTest : public SearchFixture
{
protected:
    // The base SetUp runs first, since the context it creates is needed both by the fake and by
    // the engine made next.
    void SetUp() override
    {
        SearchFixture::SetUp();
        web.context = context.get();
        engine = std::make_unique<SearchEngine>(&web);
        SearchEngine::Pane pane;
        // Each pane callback only counts or records, so tests can check how often the engine ended
        // a search, finished a batch or failed.
        pane.endSearch = [this] { ++ended; };
        pane.searchFailed = [this](const QString& message) { failures.append(message); };
        pane.doneLoading = [this] { ++doneLoading; };
        // Read on every call rather than copied once, so a test can change the sort after SetUp
        // and the engine sees it.
        pane.sortDescriptors = [this] { return sortDescriptors; };
        engine->setPane(std::move(pane));
    }
    void TearDown() override
    {
        // The engine is destroyed before the base fixture's own teardown runs.
        engine.reset();
        SearchFixture::TearDown();
    }

    static QStringList names(const SearchResultList& results)
    {
        QStringList list;
        for (const auto& result : results)
            list.append(result->name());
        return list;
    }
    // Scans every stored Recipe; a recipe without an online id compares as 0, so only positive ids
    // make sense here.
    QList<ManagedObject*> recipesWithOnlineID(int id)
    {
        QList<ManagedObject*> found;
        for (ManagedObject* r : fetchAll("Recipe")) {
            if (r->valueForKey("onlineID").toInt() == id)
                found.append(r);
        }
        return found;
    }

    // Declared before engine, so the engine, which holds a pointer to it, is destroyed first.
    FakeWeb web;
    std::unique_ptr<SearchEngine> engine;
    QList<SortDescriptor> sortDescriptors;
    int ended = 0;
    int doneLoading = 0;
    QStringList failures;
};

} // namespace

// Library recipes match by ingredient or by name (Basil Chicken has no basil line); a recipe only
// in the search cache, or in no collection, is left out, while one in both the library and the
// cache is kept.
TEST_F(SearchEngineTest, LocalSearchFindsLibraryRecipesButNotThoseOnlyCached)
{
    recipe("Pesto", { "basil", "pine nuts" });
    recipe("Basil Chicken", { "chicken" });
    recipe("Leek Soup", { "leek" });
    ManagedObject* cached = recipe("Basil Tart", { "basil" }, 77);
    // Moves Basil Tart out of the library and into the search cache, so the only collection it is
    // in is the cache.
    cached->mutableSetValueForKey("collections").removeObject(library);
    cached->mutableSetValueForKey("collections").addObject(engine->searchCache());
    ManagedObject* both = recipe("Basil Bread", { "basil" }, 78);
    both->mutableSetValueForKey("collections").addObject(engine->searchCache());
    ManagedObject* unfiled = recipe("Basil Ice", { "basil" });
    // Saved once with Basil Ice in the library and again after removing it, so the stored state
    // holds it in no collection at all.
    ASSERT_TRUE(save());
    unfiled->mutableSetValueForKey("collections").removeObject(library); // in no collection now
    ASSERT_TRUE(save());
    engine->search(terms({ "basil" }));
    QStringList found = names(engine->localResultsDataSourceArray());
    found.sort();
    EXPECT_EQ(found, QStringList({ "Basil Bread", "Basil Chicken", "Pesto" }));
    EXPECT_EQ(engine->localSearchResultsSeparator().count(), 3u);
    for (const auto& result : engine->localResultsDataSourceArray())
        EXPECT_TRUE(result->isLocalResult());
    ASSERT_EQ(web.searches.size(), 1);
    EXPECT_EQ(web.searches.at(0).terms, QStringList({ "basil" }));
    EXPECT_EQ(web.searches.at(0).page, 1u);
    // Two with the web reply still outstanding.
    EXPECT_EQ(engine->searchCount(), 2u);
    // False until a web page has been answered.
    EXPECT_FALSE(engine->moreResultsAvailable());

    // A web recipe that has just arrived, not saved yet, is no local result either.
    ManagedObject* arrived = recipe("Basil Cake", { "basil" }, 79);
    // Not saved: the local search must leave out this unsaved cache-only recipe as it does the
    // saved ones.
    arrived->mutableSetValueForKey("collections").removeObject(library);
    arrived->mutableSetValueForKey("collections").addObject(engine->searchCache());
    engine->search(terms({ "basil" }));
    found = names(engine->localResultsDataSourceArray());
    found.sort();
    EXPECT_EQ(found, QStringList({ "Basil Bread", "Basil Chicken", "Pesto" }));
}

// An empty piece is still sent to the web in its place, but it does not narrow the local results:
// "basil" alone decides them.
TEST_F(SearchEngineTest, EmptyPiecesGoToTheWebButDoNotNarrow)
{
    recipe("Pesto", { "basil" });
    recipe("Leek Soup", { "leek" });
    engine->search(terms({ "basil", "" }));
    EXPECT_EQ(names(engine->localResultsDataSourceArray()), QStringList({ "Pesto" }));
    EXPECT_EQ(web.searches.at(0).terms, QStringList({ "basil", "" }));
}

// All-empty terms must not reach the cache clearing: the shown web results still hold the
// cached recipes.
TEST_F(SearchEngineTest, AllEmptyTermsChangeNothingAndClearNothing)
{
    recipe("Pesto", { "basil" });
    // Sets the flag so the next real search clears the cache first; the all-empty search below
    // must not trigger it.
    engine->clearSearchCacheOnNextSearch();
    engine->search(terms({ "basil" }));
    web.searches.at(0).success(QVariantList { hit(5) });
    // Answering the recipe request puts a recipe into the cache behind the single web result.
    web.recipeRequests.at(0).success(QVariantList { plist(5) });
    ASSERT_EQ(engine->webResultsDataSourceArray().size(), 1);
    ManagedObject* cached = engine->webResultsDataSourceArray().at(0)->recipe();
    ASSERT_TRUE(cached);

    // No new web request, both lists kept as they were, and the cached recipe behind the shown web
    // result survives.
    engine->search(terms({ "", "" }));
    EXPECT_FALSE(cached->isDeleted());
    EXPECT_EQ(engine->webResultsDataSourceArray().size(), 1);
    EXPECT_EQ(engine->localResultsDataSourceArray().size(), 1);
    EXPECT_EQ(web.searches.size(), 1);

    // A real search still clears first, every time once the flag is set.
    engine->search(terms({ "leek" }));
    // The real search cleared the cache, yet the flag stays set for later searches.
    EXPECT_TRUE(cached->isDeleted());
    EXPECT_TRUE(engine->clearsSearchCacheOnNextSearch());
}

// Clearing deletes only recipes whose sole collection is the cache; "Both" is still in the library
// and survives.
TEST_F(SearchEngineTest, ClearingKeepsCachedRecipesThatAreInTheLibrary)
{
    ManagedObject* both = recipe("Both", {}, 1);
    ManagedObject* onlyCached = recipe("Only cached", {}, 2);
    onlyCached->mutableSetValueForKey("collections").removeObject(library);
    for (ManagedObject* r : { both, onlyCached })
        r->mutableSetValueForKey("collections").addObject(engine->searchCache());
    engine->clearSearchCache();
    EXPECT_FALSE(both->isDeleted());
    EXPECT_TRUE(onlyCached->isDeleted());
}

TEST_F(SearchEngineTest, CacheIsMadeOnceAndMarkedAsTheSearchResults)
{
    ManagedObject* cache = engine->searchCache();
    ASSERT_TRUE(cache);
    // The cache is a collection marked by its kind, named "Search Results", at index 1 and not
    // draggable.
    EXPECT_EQ(cache->valueForKey("kind").toString(), "RBCollectionKindSearchCache");
    EXPECT_EQ(cache->valueForKey("name").toString(), "Search Results");
    EXPECT_EQ(cache->valueForKey("index").toInt(), 1);
    EXPECT_FALSE(cache->valueForKey("draggable").toBool());
    // Refetching finds the same object again instead of making a second one.
    engine->refetchSearchCache();
    EXPECT_EQ(engine->searchCache(), cache);
    // A second engine over the same store finds the existing cache too.
    SearchEngine other(&web);
    EXPECT_EQ(other.searchCache(), cache);
}

// How web results merge into the two lists.
TEST_F(SearchEngineTest, WebResultsMergeByRecipeAndByOnlineID)
{
    // Ids 10 and 11 belong to library recipes, so web hits with those ids merge into the local
    // list instead of the web list.
    recipe("Pesto", { "basil" }, 10); // in the library, found locally too
    recipe("Basil Oil", { "oil" }, 11); // in the library, not found by the local search
    engine->search(terms({ "pesto" }));
    ASSERT_EQ(engine->localResultsDataSourceArray().size(), 1);
    // Counts rank notifications posted by this engine; the ScopedObserver removes the observer
    // when the test ends.
    int ranked = 0;
    ScopedObserver observer(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(
            SearchEngineRanksChangedNotification, engine.get(), [&](const Notification&) { ++ranked; }));

    // Hits 10 and 11 join the local list (Basil Oil even though the local search missed it); only
    // 20 and 21 become web results, and recipes are requested for just those two.
    web.searches.at(0).success(QVariantList { hit(10), hit(11), hit(20), hit(21) });
    const SearchResultList& local = engine->localResultsDataSourceArray();
    EXPECT_EQ(names(local), QStringList({ "Pesto", "Basil Oil" }));
    // Pesto was found locally and by the web, so its count goes from 1 to 2.
    EXPECT_EQ(local.at(0)->matchCount(), 2u); // the local result met its web twin
    EXPECT_EQ(names(engine->webResultsDataSourceArray()), QStringList({ "Web 20", "Web 21" }));
    EXPECT_EQ(engine->webSearchResultsSeparator().count(), 2u);
    // Both web results still wait for their recipes.
    EXPECT_EQ(engine->incompleteSearchResults().size(), 2);
    ASSERT_EQ(web.recipeRequests.size(), 1);
    EXPECT_EQ(web.recipeRequests.at(0).ids, QVariantList({ 20, 21 }));
    EXPECT_EQ(ranked, 2); // both lists
    EXPECT_EQ(ended, 1);
    // A successful reply offers another page.
    EXPECT_TRUE(engine->moreResultsAvailable());
    for (const auto& result : engine->webResultsDataSourceArray()) {
        EXPECT_FALSE(result->isLocalResult());
        EXPECT_EQ(result->pageNumber().toInt(), 1);
    }

    // The same online id on the next page raises the first result's count.
    engine->searchMoreResults();
    // The next page is requested with the same terms and page 2.
    ASSERT_EQ(web.searches.size(), 2);
    EXPECT_EQ(web.searches.at(1).page, 2u);
    // 21 is already listed, so only its count rises; 22 is appended with page number 2.
    web.searches.at(1).success(QVariantList { hit(21), hit(22) });
    EXPECT_EQ(names(engine->webResultsDataSourceArray()), QStringList({ "Web 20", "Web 21", "Web 22" }));
    EXPECT_EQ(engine->webResultsDataSourceArray().at(1)->matchCount(), 2u);
    EXPECT_EQ(engine->webResultsDataSourceArray().at(0)->matchCount(), 1u);
    EXPECT_EQ(engine->webResultsDataSourceArray().at(2)->pageNumber().toInt(), 2);
}

// More results asked for before the first page's recipes came: only the new page is merged and
// asked for, and a recipe that comes twice is made once.
TEST_F(SearchEngineTest, MoreResultsBeforeRecipesArrivedMergesOnlyTheNewPage)
{
    // The second page is asked for while the first page's recipe request is still unanswered.
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1), hit(2) });
    engine->searchMoreResults();
    web.searches.at(1).success(QVariantList { hit(2), hit(3) });

    const SearchResultList& listed = engine->webResultsDataSourceArray();
    EXPECT_EQ(names(listed), QStringList({ "Web 1", "Web 2", "Web 3" }));
    // Hit 1 came once, so its count stays 1: the first page is not merged into itself again.
    EXPECT_EQ(listed.at(0)->matchCount(), 1u); // no result met itself
    EXPECT_EQ(listed.at(1)->matchCount(), 2u);
    EXPECT_EQ(listed.at(0)->pageNumber().toInt(), 1);
    ASSERT_EQ(web.recipeRequests.size(), 2);
    EXPECT_EQ(web.recipeRequests.at(0).ids, QVariantList({ 1, 2 }));
    // The second request asks only for the id not asked for already: 2 is pending, so only 3.
    EXPECT_EQ(web.recipeRequests.at(1).ids, QVariantList({ 3 })); // nothing asked twice

    // The service answers the second request with 2 as well: it is not made a second time.
    web.recipeRequests.at(0).success(QVariantList { plist(1), plist(2) });
    // The second reply repeats plist(2); the engine must not build it again.
    web.recipeRequests.at(1).success(QVariantList { plist(3), plist(2) });
    // Three recipes built for ids 1, 2 and 3, not four.
    EXPECT_EQ(web.made, 3);
    EXPECT_EQ(recipesWithOnlineID(2).size(), 1);
    EXPECT_TRUE(engine->incompleteSearchResults().isEmpty());
    for (const auto& result : listed) {
        ASSERT_TRUE(result->recipe());
        EXPECT_EQ(result->recipe()->valueForKey("onlineID"), result->onlineID());
        EXPECT_TRUE(result->recipe()->objectsForKey("collections").contains(engine->searchCache()));
        // The engine clears the changedRating the fake set on every recipe it built.
        EXPECT_FALSE(result->recipe()->valueForKey("changedRating").toBool());
    }
    // Once per answered recipe request.
    EXPECT_EQ(doneLoading, 2);
}

// The reply to the first search arrives after the second search has started: it must not add
// results, request recipes or offer more.
TEST_F(SearchEngineTest, ReplyToAnEarlierSearchIsDropped)
{
    engine->search(terms({ "soup" }));
    engine->search(terms({ "stew" }));
    web.searches.at(0).success(QVariantList { hit(1) });
    EXPECT_TRUE(engine->webResultsDataSourceArray().isEmpty());
    EXPECT_TRUE(web.recipeRequests.isEmpty());
    EXPECT_FALSE(engine->moreResultsAvailable());
    web.searches.at(1).success(QVariantList { hit(2) });
    EXPECT_EQ(names(engine->webResultsDataSourceArray()), QStringList({ "Web 2" }));
}

TEST_F(SearchEngineTest, EmptyReplyEndsTheSearchAndOffersMore)
{
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList {});
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(engine->moreResultsAvailable());
    // With both lists empty the table still has two header rows and the more-results row: 3.
    EXPECT_EQ(SearchResultsTable(*engine).numberOfRows(), 3);
}

TEST_F(SearchEngineTest, FailedWebSearchEndsWithTheLocalResultsAndAMessage)
{
    recipe("Leek Soup", { "leek" });
    // Debug mode on, so the failure message must also appear in the log.
    defaults.defaults().setBool(true, Log::debugModeKey);
    engine->search(terms({ "soup" }));
    // Capturing starts after the search was sent and before the failure comes, so only the
    // failure's logging is caught.
    Log::Capture log;
    web.searches.at(0).failure("The service could not be reached.");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(failures, QStringList({ "The service could not be reached." }));
    EXPECT_TRUE(log.contains("The service could not be reached.")); // in debug mode
    EXPECT_EQ(names(engine->localResultsDataSourceArray()), QStringList({ "Leek Soup" }));
    // A failed page offers no further pages.
    EXPECT_FALSE(engine->moreResultsAvailable());
    // A failure of an earlier search says nothing.
    engine->search(terms({ "leek" }));
    engine->search(terms({ "soup" }));
    web.searches.at(1).failure("late");
    EXPECT_EQ(failures.size(), 1);
}

// What the store was asked and routine web failures are for debugging: a plain search, even one whose
// web half fails, logs nothing and writes nothing on standard output.
TEST_F(SearchEngineTest, PlainSearchIsQuietAndDebugModeLogsThePredicate)
{
    recipe("Leek Soup", { "leek" });
    QTemporaryFile out;
    ASSERT_TRUE(out.open());
    // Flushed first so output buffered before the redirect does not land in the temporary file.
    std::fflush(stdout);
    // Keeps a copy of the real standard output so it can be put back afterwards.
    const int savedStdout = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedStdout, 0);
    // From here on, anything written to standard output goes to the temporary file.
    ASSERT_GE(::dup2(out.handle(), STDOUT_FILENO), 0);
    QStringList quiet;
    {
        Log::Capture log;
        engine->search(terms({ "soup" }));
        web.searches.at(0).failure("No web service is configured.");
        quiet = log.lines();
    }
    // Flushed again before restoring, so output buffered during the search lands in the file and
    // is caught.
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    EXPECT_EQ(quiet, QStringList());
    // The file must stay empty: neither the search nor the failed web half printed anything.
    EXPECT_EQ(out.readAll(), QByteArray());
    EXPECT_EQ(names(engine->localResultsDataSourceArray()), QStringList({ "Leek Soup" }));

    defaults.defaults().setBool(true, Log::debugModeKey);
    Log::Capture log;
    engine->search(terms({ "leek" }));
    web.searches.at(1).failure("No web service is configured.");
    // In debug mode the store query is logged and holds the term.
    EXPECT_TRUE(log.contains("leek"));
    // The failure is logged with this prefix.
    EXPECT_TRUE(log.contains("web search failed: No web service is configured."));
}

TEST_F(SearchEngineTest, ArrivedRecipesAreAnnouncedOnceAndGetTheirPictures)
{
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1), hit(2) });
    QList<QVariantList> announced;
    // Collects the recipes of each updated-recipes notification from this engine.
    ScopedObserver observer(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(SearchEngineUpdatedRecipesNotification, engine.get(),
            [&](const Notification& n) { announced.append(n.userInfo.value("recipes").toList()); }));
    // The same recipe request answered twice; the second batch holds a nameless entry, which the
    // fake turns into null.
    web.recipeRequests.at(0).success(QVariantList { plist(1) });
    web.recipeRequests.at(0).success(QVariantList { plist(2), QVariantMap { { "onlineID", 9 } } });
    EXPECT_TRUE(announced.isEmpty()); // queued
    // Advancing the clock by zero runs the queued announcement.
    clock.advance(0);
    ASSERT_EQ(announced.size(), 1); // coalesced, none lost
    // One notification for both batches, holding the two recipes built; the nameless entry adds
    // nothing.
    EXPECT_EQ(announced.at(0).size(), 2);

    // One picture request for each recipe built, in the order they arrived.
    ASSERT_EQ(web.pictureRequests.size(), 2);
    EXPECT_EQ(web.pictureRequests.at(0).ids, QVariantList({ 1 }));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    web.pictureRequests.at(0).success(png);
    // The picture for recipe 1 is stored as a real image in place of the default one.
    auto* image = dynamic_cast<ImageMO*>(recipesWithOnlineID(1).value(0)->objectForKey("image"));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isDefaultImage());
    // The cache was cleared before the second picture came: nothing to give it to.
    engine->clearSearchCache();
    // No expectation follows: the late picture for a recipe already cleared from the cache only
    // has to be handled without failing.
    web.pictureRequests.at(1).success(png);
}

TEST_F(SearchEngineTest, RemovingResultsFromBothLists)
{
    recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1), hit(2) });
    QList<SearchEngine::Change> changes;
    // Records every change the engine reports from here on.
    engine->addObserver([&](const SearchEngine::Change& change) { changes.append(change); });
    engine->removeResults(
        { engine->localResultsDataSourceArray().at(1), engine->webResultsDataSourceArray().at(0) });
    EXPECT_EQ(names(engine->localResultsDataSourceArray()), QStringList({ "Leek Soup" }));
    EXPECT_EQ(names(engine->webResultsDataSourceArray()), QStringList({ "Web 2" }));
    EXPECT_EQ(engine->localSearchResultsSeparator().count(), 1u);
    EXPECT_EQ(engine->webSearchResultsSeparator().count(), 1u);
    // One change per list: a removal at local index 1, then a change of the web array.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).kind, SearchEngine::Change::Removal);
    EXPECT_EQ(changes.at(0).indexes, QList<int>({ 1 }));
    EXPECT_EQ(changes.at(1).key, "webResultsDataSourceArray");
    // The count string adds up both lists: 1 local plus 1 web gives "2 Search Results"; one left
    // gives the singular.
    EXPECT_EQ(engine->resultsCountString(), "2 Search Results");
    engine->removeResults({ engine->webResultsDataSourceArray().at(0) });
    EXPECT_EQ(engine->resultsCountString(), "1 Search Result");
}

// The raw value each result ranks by (the terms are "basil").
TEST_F(SearchEngineTest, RankValueTable)
{
    // An ingredient the cook has; the "Had at hand covers" case lists it beside basil.
    ingredientNamed("pine nuts")->setValueForKey(true, "haveIt");
    struct Case {
        const char* name;
        QStringList lines;
        int rating;
        const char* description;
        double expected;
    };
    // Each expected value is written as the product of its factors, so a case differs from the "No
    // lines" baseline only in the factors it changes.
    const QList<Case> cases {
        { "No lines", {}, 0, "", 0.75 * 1.5 * 0.9 },
        { "Exact, rated 5", { "basil" }, 5, "", 1.125 * 1.5 * 1.05 },
        { "Exact and a line not covered", { "basil", "leek" }, 0, "", 1.125 * 0.9 },
        { "Begins", { "basil leaves" }, 0, "", 0.765 * 1.5 * 0.9 },
        { "Ends", { "thai basil" }, 0, "", 0.825 * 1.5 * 0.9 },
        { "Contains", { "sweet basil leaves" }, 0, "", 0.76 * 1.5 * 0.9 },
        { "Had at hand covers", { "basil", "pine nuts" }, 0, "", 1.15 * 1.5 * 0.9 },
        { "Basil in name", { "basil" }, 1, "fresh basil", 1.24 * 1.5 * (1.0 / 25.0 + 0.85) },
    };
    // Every case builds its own recipe, wraps it without an online id and ranks it against "basil"
    // with an empty third argument.
    for (const Case& c : cases) {
        ManagedObject* r = recipe(c.name, c.lines);
        r->setValueForKey(c.rating, "rating");
        r->setValueForKey(QString::fromUtf8(c.description), "recipeDescription");
        SearchResult result(r, QVariant());
        EXPECT_NEAR(SearchEngine::rankValue(result, { "basil" }, {}), c.expected, 1e-6) << c.name;
    }
    ManagedObject* r = recipe("Pesto", { "basil" });
    // A result with match count 2 and both substitution flags: the expected value carries the
    // count 2 and two factors more than the plain exact match.
    SearchResult weighed(r, QVariant(), 2);
    weighed.setIsSubstitutionForSearchTerm(true);
    weighed.setSearchTermIsSubstitute(true);
    EXPECT_NEAR(SearchEngine::rankValue(weighed, { "basil" }, {}), 2 * 1.125 * 0.9 * 0.75 * 1.5 * 0.9, 1e-6);
    // With "pesto" as the third argument, one factor of the plain exact match becomes 1.075.
    EXPECT_NEAR(SearchEngine::rankValue(SearchResult(r, QVariant()), { "basil" }, { "pesto" }),
        1.125 * 1.5 * 1.075 * 0.9, 1e-6);
    // A result without a recipe ranks by its match count alone: 3.
    EXPECT_EQ(SearchEngine::rankValue(SearchResult(QVariant(7), 3), { "basil" }, {}), 3.0);
}

// A name holds a term's word whatever the case of either, its accents aside, in any script.
TEST_F(SearchEngineTest, RankValueSeesTheTermInTheNameWhateverItsCase)
{
    struct Case {
        const char* term;
        const char* name;
        bool holds;
    };
    const QList<Case> cases {
        { "basil", "BASIL soup", true },
        { "BaSiL", "thai basil", true },
        { "basil", "Básil tart", true },
        { "basil", "bay leaf", false },
        { "οδος", "ΟΔΟΣ", true },
        { "ΟΔΟΣ", "οδος", true },
        { "straße", "STRASSE", false },
        { "\U00010428", "x\U00010400y", true },
    };
    for (const Case& c : cases) {
        ManagedObject* r = recipe(QString::fromUtf8(c.name), {});
        // A name that holds the term lifts one factor from 0.75 to 0.85; all other factors are
        // those of a recipe without lines.
        const double expected = (c.holds ? 0.85 : 0.75) * 1.5 * 0.9;
        EXPECT_NEAR(SearchEngine::rankValue(SearchResult(r, QVariant()), { QString::fromUtf8(c.term) }, {}),
            expected, 1e-6)
            << c.term << " in " << c.name;
    }
}

// The local results, ranked as the results table shows them (by rank, best first): an
// ingredient named exactly what was typed first, then one the word ends ("unsalted butter"),
// and a recipe that meets more of the words, or meets them better, before one that meets fewer.
TEST_F(SearchEngineTest, LocalResultsRankExactAndFullerMatchesFirst)
{
    // Rank descending, so the local list reads best first.
    sortDescriptors = { SortDescriptor("rank", false) };
    recipe("Shortbread", { "unsalted butter", "flour" });
    recipe("Onion Soup", { "butter", "onion" });
    recipe("Bean Stew", { "butter beans", "garlic" });
    recipe("Peanut Butter Cookies", { "smooth peanut butter", "flour" });
    recipe("Tagine", { "butternut squash" });
    recipe("Muffins", { "sugar", "lemon zest", "coarse sugar" });
    recipe("Scones", { "caster sugar", "fresh lemon juice" });
    recipe("Lemon Tart", { "caster sugar", "eggs" });
    recipe("Lemonade", { "lemons", "water" });
    ASSERT_TRUE(save());

    struct Case {
        QStringList terms;
        QStringList expected; // in rank order
    };
    const QList<Case> cases {
        { { "butter" }, { "Onion Soup", "Peanut Butter Cookies", "Shortbread", "Bean Stew" } },
        { { "lemon sugar" }, { "Muffins", "Lemon Tart", "Scones" } },
        { { "lemon", "sugar" }, { "Muffins", "Lemon Tart", "Scones" } },
        // A plural typed finds the singular too, in names as in ingredients.
        { { "lemons" }, { "Lemonade", "Lemon Tart", "Muffins", "Scones" } },
    };
    // Each case is a fresh search, so its order does not depend on the case before.
    for (const Case& c : cases) {
        engine->search(terms(c.terms));
        EXPECT_EQ(names(engine->localResultsDataSourceArray()), c.expected)
            << c.terms.join('|').toStdString();
    }
}

// The ranking learns from the store how many lines each recipe has and which of them name an
// ingredient that weighs; while lines have unsaved changes it reads every line instead. Both weigh
// alike: the cook's pantry, recipes without lines and lines without an ingredient included.
TEST_F(SearchEngineTest, RanksFromTheStoreAreThoseOfTheLines)
{
    recipe("Shortbread", { "unsalted butter", "flour" });
    recipe("Onion Soup", { "butter", "onion", "thyme" });
    recipe("Butter Beans", { "butter beans", "garlic" });
    recipe("Brown Butter Sauce", { "Butter", "sage" });
    // Rated 4, so the rating weighs in both ways of ranking too.
    recipe("Peanut Cookies", { "smooth peanut butter", "sugar", "flour" })->setValueForKey(4, "rating");
    recipe("Butter Flour Dumplings", { "flour" });
    // A recipe without lines, found by its name alone.
    recipe("Butter on Toast");
    ManagedObject* bare = insert("RecipeIngredient");
    // A line with no ingredient, attached to Butter Crumble alongside its butter line.
    bare->setValueForKey(QVariant::fromValue(recipe("Butter Crumble", { "butter" })), "recipe");
    ingredientNamed("flour")->setValueForKey(true, "haveIt");
    ASSERT_TRUE(save());
    auto ranks = [this] {
        std::map<QString, double> byName;
        for (const auto& result : engine->localResultsDataSourceArray())
            byName[result->recipe()->valueForKey("name").toString()] = result->rank();
        return byName;
    };
    for (const QStringList& searched : { QStringList { "butter" }, QStringList { "butter", "flour" } }) {
        engine->search(terms(searched));
        const std::map<QString, double> fromStore = ranks();
        // "butter" finds all eight recipes, by line or by name; "butter" and "flour" find only
        // Shortbread, Peanut Cookies and Butter Flour Dumplings: 3.
        EXPECT_EQ(fromStore.size(), searched.size() == 1 ? 8u : 3u);
        // An unsaved edit to a line, so the next search must rank from the lines instead of the
        // store.
        ingredientNamed("onion")
            ->objectsForKey("recipeIngredients")
            .value(0)
            ->setValueForKey("2 onions", "displayString");
        engine->search(terms(searched));
        // Both ways of ranking must give the same rank to every recipe.
        EXPECT_EQ(ranks(), fromStore) << searched.join('|').toStdString();
        // Undoes the edit, so the next round ranks from the store again.
        context->rollback();
    }
}

// Names and descriptions beyond ASCII are folded of case and diacritics alike whether the ranking
// reads them from the store or from the recipes (while a line has unsaved changes).
TEST_F(SearchEngineTest, RanksFromTheStoreFoldTextBeyondAsciiAsTheRecipesDo)
{
    recipe("Crème Brûlée", { "cream", "sugar" });
    recipe("CRÈME CARAMEL", { "sugar" })->setValueForKey("Œufs à la CRÈME", "recipeDescription");
    recipe("Creme Pie", { "cream" });
    recipe("Crémeux", { "sugar" })->setValueForKey("Une crème légère", "recipeDescription");
    ASSERT_TRUE(save());
    const auto ranks = [this] {
        std::map<QString, double> byName;
        for (const auto& result : engine->localResultsDataSourceArray())
            byName[result->recipe()->valueForKey("name").toString()] = result->rank();
        return byName;
    };
    engine->search(terms({ "creme" }));
    const std::map<QString, double> fromStore = ranks();
    // All four recipes match "creme", whatever accents or case their names and descriptions use.
    EXPECT_EQ(fromStore.size(), 4u);
    // An unsaved edit to a line, so the ranking reads the recipes instead of the store.
    ingredientNamed("sugar")
        ->objectsForKey("recipeIngredients")
        .value(0)
        ->setValueForKey("1 cup sugar", "displayString");
    engine->search(terms({ "creme" }));
    EXPECT_EQ(ranks(), fromStore);
}

// A line's text finds its recipe as its base ingredient's name does: whether the ingredient names
// the word too, or not (a few such lines, or many), in one- and many-word terms, alone or with
// others; recipes in no collection stay out either way.
TEST_F(SearchEngineTest, LinesFoundByTheirTextBringTheirRecipes)
{
    // Makes a recipe with one line whose shown text differs from its ingredient's name.
    const auto withText = [this](const QString& name, const QString& ingredient, const QString& text) {
        ManagedObject* r = recipe(name, { ingredient });
        r->objectsForKey("ingredients").value(0)->setValueForKey(text, "displayString");
        return r;
    };
    withText("Pesto", "basil", "fresh basil leaves");
    withText("Salsa Verde", "parsley", "parsley or basil");
    withText("Tomato Salad", "tomato", "ripe tomatoes");
    recipe("Caprese", { "basil", "tomato" });
    ManagedObject* unfiled = withText("Mint Tea", "mint", "mint or basil");
    QStringList greens;
    // Forty recipes whose text alone holds basil, the case of many such lines.
    for (int n = 1; n <= 40; ++n)
        greens.append(withText(QStringLiteral("Green Oil %1").arg(n), "herbs", "herbs and basil")
                          ->valueForKey("name")
                          .toString());
    ASSERT_TRUE(save());
    // Mint Tea leaves the library after the first save, so "mint" must find nothing.
    unfiled->mutableSetValueForKey("collections").removeObject(library);
    ASSERT_TRUE(save());

    struct Case {
        QStringList terms;
        QStringList expected;
    };
    // Several terms must all be met: basil and parsley together find only Salsa Verde, where the
    // text meets one and the ingredient the other.
    const QList<Case> cases {
        { { "basil" }, QStringList { "Caprese", "Pesto", "Salsa Verde" } + greens },
        { { "leaves" }, { "Pesto" } },
        { { "basil leaves" }, { "Pesto" } },
        { { "parsley" }, { "Salsa Verde" } },
        { { "basil", "parsley" }, { "Salsa Verde" } },
        { { "tomato", "basil" }, { "Caprese" } },
        { { "mint" }, {} },
    };
    for (const Case& c : cases) {
        engine->search(terms(c.terms));
        QStringList found = names(engine->localResultsDataSourceArray());
        // Both lists are sorted, since only the set of recipes found is tested here.
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.terms.join('|').toStdString();
    }
}

// A program that ends takes its web service and context with it; the next one (a journey, a
// reopened library) searches through its own service and sees none of the old results or cache.
TEST_F(SearchEngineTest, SharedEngineStartsOverWithTheNextProgramsWebService)
{
    recipe("Pesto", { "basil" });
    ASSERT_TRUE(save());
    // The shared engine is made on first use and searches through whatever service was set last.
    SearchEngine::setSharedWebService(&web);
    SearchEngine& shared = SearchEngine::sharedSearchEngine();
    shared.search(terms({ "basil" }));
    ASSERT_EQ(web.searches.size(), 1);
    EXPECT_EQ(names(shared.localResultsDataSourceArray()), QStringList({ "Pesto" }));
    // A copy of the old search's success callback, to answer it after the service has changed.
    const auto oldReply = web.searches.at(0).success;

    FakeWeb next;
    next.context = context.get();
    // Taking the service away empties the shared engine's results and separators.
    SearchEngine::setSharedWebService(nullptr); // the old program goes
    EXPECT_TRUE(shared.localResultsDataSourceArray().isEmpty());
    EXPECT_EQ(shared.localSearchResultsSeparator().count(), 0u);
    SearchEngine::setSharedWebService(&next); // the next one comes
    // The late answer must add no web results.
    oldReply(QVariantList { hit(9) }); // a late answer to the old program's search
    EXPECT_TRUE(shared.webResultsDataSourceArray().isEmpty());
    shared.search(terms({ "basil" }));
    // The new search goes only to the new service.
    EXPECT_EQ(web.searches.size(), 1);
    EXPECT_EQ(next.searches.size(), 1);
    EXPECT_EQ(names(shared.localResultsDataSourceArray()), QStringList({ "Pesto" }));
    // Reset so no later test reaches this test's local fakes after they are destroyed.
    SearchEngine::setSharedWebService(nullptr);
}

TEST_F(SearchEngineTest, RanksAreScaledFromOneToTen)
{
    recipe("Basil", { "basil" });
    recipe("Basil Leaves Tart", { "basil leaves" });
    recipe("Thai Basil Soup", { "thai basil", "leek" });
    engine->search(terms({ "basil" }));
    QList<double> ranks;
    for (const auto& result : engine->localResultsDataSourceArray())
        ranks.append(result->rank());
    std::sort(ranks.begin(), ranks.end());
    ASSERT_EQ(ranks.size(), 3);
    // The worst result ranks 1, the best 10, and the one between lands above 1.
    EXPECT_DOUBLE_EQ(ranks.first(), 1.0);
    EXPECT_DOUBLE_EQ(ranks.last(), 10.0);
    EXPECT_GT(ranks.at(1), 1.0);

    // Equal values: 10 for every result, 5 for those without recipe; all zero: 1.
    SearchResultList same { std::make_shared<SearchResult>(QVariant(1), 2),
        std::make_shared<SearchResult>(QVariant(2), 2) };
    auto withRecipe = SearchResult::resultWithRecipe(fetchAll("Recipe").at(0), QVariant());
    // Two results without recipes and equal counts rank 5 each.
    engine->setWebResultsDataSourceArray({ same.at(0), same.at(1) });
    engine->rankWebResults();
    EXPECT_EQ(engine->webResultsDataSourceArray().at(0)->rank(), 5.0);
    // Both values zero, one with a recipe, one without: each ranks 1.
    withRecipe->setMatchCount(0);
    auto zero = std::make_shared<SearchResult>(QVariant(3), 0);
    engine->setWebResultsDataSourceArray({ withRecipe, zero });
    engine->rankWebResults();
    EXPECT_EQ(withRecipe->rank(), 1.0);
    EXPECT_EQ(zero->rank(), 1.0);
}

TEST_F(SearchEngineTest, RankingKeepsPagesInOrderWhenTheTableSortsByRank)
{
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1) });
    engine->searchMoreResults();
    web.searches.at(1).success(QVariantList { hit(2), hit(3) });
    // Page-two hit 3 gets the highest count; it moves ahead of hit 2 yet stays behind page-one hit
    // 1.
    engine->webResultsDataSourceArray().at(2)->setMatchCount(5);
    sortDescriptors = { SortDescriptor("rank", false) };
    engine->rankWebResults();
    EXPECT_EQ(names(engine->webResultsDataSourceArray()), QStringList({ "Web 1", "Web 3", "Web 2" }));
}

// The results table's column sorts: names folded, numbers by value, and results equal by
// every column in the order they had.
TEST_F(SearchEngineTest, SortingByTheTablesColumnsKeepsTiesInOrder)
{
    recipe("basil bread", { "basil" })->setValueForKey(3, "rating");
    recipe("Apple Basil Pie", { "basil" })->setValueForKey(5, "rating");
    recipe("Basil Soup", { "basil" })->setValueForKey(3, "rating");
    recipe("Carrot Basil Cake", { "basil" });
    ASSERT_TRUE(save());
    engine->search(terms({ "basil" }));
    const QStringList found = names(engine->localResultsDataSourceArray());
    auto without = [&found](const QStringList& moved) {
        QStringList rest = found;
        for (const QString& name : moved)
            rest.removeOne(name);
        return rest;
    };
    struct Case {
        QList<SortDescriptor> descriptors;
        QStringList expected;
    };
    // By rating descending: Apple (5) first, the two rated 3 in their found order, then unrated
    // Carrot last.
    const QList<Case> cases {
        { { SortDescriptor("name", true, SortDescriptor::Selector::CaseInsensitiveCompare) },
            { "Apple Basil Pie", "basil bread", "Basil Soup", "Carrot Basil Cake" } },
        { { SortDescriptor("rating", false) },
            QStringList { "Apple Basil Pie" } + without({ "Apple Basil Pie", "Carrot Basil Cake" })
                + QStringList { "Carrot Basil Cake" } },
        { { SortDescriptor("pageNumber"), SortDescriptor("matchCount") }, found },
    };
    for (const Case& c : cases) {
        engine->sortResults(c.descriptors);
        EXPECT_EQ(names(engine->localResultsDataSourceArray()), c.expected);
        // Searching again restores the search's order before the next case.
        engine->search(terms({ "basil" })); // back to the search's order
    }
}

TEST_F(SearchEngineTest, TableRowsFollowTheHeaders)
{
    recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    recipe("Soup of the Day", {});
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1), hit(2) });
    SearchResultsTable table(*engine);
    // A header, 3 local, a header, 2 web and the more-results row: 8.
    EXPECT_EQ(table.numberOfRows(), 8);
    EXPECT_EQ(table.rowObject(0).separator, &engine->localSearchResultsSeparator());
    EXPECT_EQ(table.rowObject(4).separator, &engine->webSearchResultsSeparator());
    EXPECT_EQ(table.groupRowObject(4).separator, &engine->webSearchResultsSeparator());
    // Row 2 is a result, not a header, so it has no group object.
    EXPECT_TRUE(table.groupRowObject(2).isEmpty());
    EXPECT_EQ(table.rowObject(5).result, engine->webResultsDataSourceArray().at(0));
    EXPECT_TRUE(table.rowObject(7).isEmpty()); // more results
    EXPECT_TRUE(table.rowObject(-1).isEmpty());
    EXPECT_EQ(table.objectValue("name", 1), engine->localResultsDataSourceArray().at(0)->name());

    engine->localSearchResultsSeparator().toggleDisclosure();
    // The local list collapsed: its header, the web header, 2 web results and the more-results
    // row: 5.
    EXPECT_EQ(table.numberOfRows(), 5);
    EXPECT_EQ(table.rowObject(1).separator, &engine->webSearchResultsSeparator());
    EXPECT_EQ(table.rowObject(2).result, engine->webResultsDataSourceArray().at(0));

    // A selected web result keeps its selection through a sort.
    const auto second = engine->webResultsDataSourceArray().at(1);
    // Rows 3 and 1 are the first web result and the web header; after sorting by name descending,
    // "Web 2" comes first, the result moves to row 2 and the header row drops out.
    const QList<int> rows = table.sortDescriptorsDidChange({ SortDescriptor("name", false) }, { 3, 1 });
    EXPECT_EQ(engine->webResultsDataSourceArray().at(0), second);
    EXPECT_EQ(rows, QList<int>({ 2 }));

    engine->webSearchResultsSeparator().toggleDisclosure();
    // With both lists collapsed only the two headers remain.
    EXPECT_EQ(table.numberOfRows(), 2); // no more-results row while the web list is collapsed
    // No expectation: setting a value on a row past the table must only leave the data alone.
    table.setObjectValue(4, "rating", 1); // a header: nothing
}

TEST_F(SearchEngineTest, DraggedRowsCarryTheRecipesURIs)
{
    recipe("Leek Soup", { "leek" });
    recipe("Pea Soup", { "pea" });
    engine->search(terms({ "soup" }));
    web.searches.at(0).success(QVariantList { hit(1) });
    const SearchResultsTable table(*engine);
    QMimeData data;
    // Rows 0 header, 1 and 2 local results, 4 a web result with no recipe yet: only two URIs come
    // out.
    EXPECT_TRUE(table.writeRows({ 0, 2, 1, 4 }, data)); // header, two results, a waiting web result
    const QList<QUrl> uris = RecipePasteboard::decodeURIs(data.data(RecipePasteboard::recipeURIsMimeType));
    ASSERT_EQ(uris.size(), 2);
    // The first URI is row 1's recipe though row 2 came first in the list passed: URIs follow
    // table order.
    EXPECT_EQ(
        uris.at(0), engine->localResultsDataSourceArray().at(0)->recipe()->objectID().URIRepresentation());
    // The table takes no drops in one case and offers a copy in the other.
    EXPECT_EQ(SearchResultsTable::validateDrop(true), SearchResultsTable::DropOperation::None);
    EXPECT_EQ(SearchResultsTable::validateDrop(false), SearchResultsTable::DropOperation::Copy);
}

TEST_F(SearchEngineTest, TheSharedEngineAsksTheWebServiceSetLast)
{
    // A program's parts come and go (each journey starts the program anew): the shared engine,
    // made once, asks the service set last and none once it is gone.
    SearchEngine& shared = SearchEngine::sharedSearchEngine();
    FakeWeb first;
    FakeWeb second;
    SearchEngine::setSharedWebService(&first);
    shared.search(terms({ "soup" }));
    SearchEngine::setSharedWebService(&second);
    shared.search(terms({ "leek" }));
    SearchEngine::setSharedWebService(nullptr);
    // With no service set, this search reaches neither fake.
    shared.search(terms({ "pie" }));
    ASSERT_EQ(first.searches.size(), 1);
    EXPECT_EQ(first.searches.first().terms, QStringList { "soup" });
    ASSERT_EQ(second.searches.size(), 1);
    EXPECT_EQ(second.searches.first().terms, QStringList { "leek" });
}
