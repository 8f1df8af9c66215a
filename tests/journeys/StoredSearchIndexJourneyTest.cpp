// The search index the library keeps in its file: made on a worker after a search that read many
// recipes from their rows, kept in step with a recipe edited after it was made, and read by the
// next session's searches, which find and show what a session reading the rows alone shows.
#include "SearchEngine.h"
#include "SearchIndex.h"
#include "SearchJourney.h"

#include <sqlite3.h>

namespace
{

class StoredSearchIndexJourney : public SearchJourney
{
protected:
    void TearDown() override
    {
        SearchIndex::setMakingHeldForTesting(false);
        SearchIndex::setRowsReadBeforeMakingForTesting(2000);
        SearchIndex::setReadsStoredIndexForTesting(true);
        SearchJourney::TearDown();
    }
    void storeExec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

TEST_F(StoredSearchIndexJourney, TheKeptIndexShowsWhatTheRowsShowAfterAnEditAndAReopen)
{
    const QString tagine = QStringLiteral("Chickpea and Vegetable Tagine");
    // The sample library is small: any search that reads its recipes has the index made.
    SearchIndex::setRowsReadBeforeMakingForTesting(1);
    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList before = shownResults();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(SearchEngine::sharedSearchEngine().waitForStoredIndex());
    clickCollection(QStringLiteral("Recipe Library"));
    clickRecipe(tagine);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    placeCursorAfter(QStringLiteral("2 tablespoons olive oil"));
    typeOnPage(QStringLiteral("\n1 tablespoon neutral oil or melted butter"));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    quitByMenu();
    EXPECT_EQ(storeCount("SELECT count(*) FROM kept_search WHERE made = 1"), 1);
    EXPECT_GE(storeCount("SELECT count(*) FROM kept_search_rows"), 1);
    EXPECT_GE(storeCount("SELECT count(*) FROM kept_search_targets"), 1);
    EXPECT_GE(storeCount("SELECT count(DISTINCT key) FROM kept_search_log"), 1) << "the edited recipe";
    const qint64 lines = storeCount("SELECT count(*) FROM t_RecipeIngredient");
    EXPECT_GT(lines, 10);

    SearchIndex::setRowsReadBeforeMakingForTesting(2000);
    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList fromIndex = shownResults();
    EXPECT_TRUE(fromIndex.contains(tagine)) << joined(fromIndex);
    EXPECT_EQ(fromIndex.size(), before.size() + 1) << joined(fromIndex);
    // A word only the lines' texts hold, and two terms: found from the index and the word indexes.
    typeSearch(QStringLiteral("melted"));
    const QStringList melted = shownResults();
    EXPECT_TRUE(melted.contains(tagine)) << joined(melted);
    typeSearch(QStringLiteral("oil chickpea"));
    const QStringList both = shownResults();
    EXPECT_TRUE(both.contains(tagine)) << joined(both);
    quitByMenu();

    SearchIndex::setReadsStoredIndexForTesting(false);
    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(joined(shownResults()), joined(fromIndex));
    typeSearch(QStringLiteral("melted"));
    EXPECT_EQ(joined(shownResults()), joined(melted));
    typeSearch(QStringLiteral("oil chickpea"));
    EXPECT_EQ(joined(shownResults()), joined(both));
    quitByMenu();
    EXPECT_EQ(storeCount("SELECT count(*) FROM t_RecipeIngredient"), lines);
}

// A library whose index an earlier version made, in its own layout: the index is not read but made
// again, the search meanwhile showing what the rows show, and the next session reads the new one.
TEST_F(StoredSearchIndexJourney, AnIndexOfAnEarlierVersionIsMadeAgainNotRead)
{
    SearchIndex::setRowsReadBeforeMakingForTesting(1);
    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList before = shownResults();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(SearchEngine::sharedSearchEngine().waitForStoredIndex());
    quitByMenu();
    const qint64 format = SearchIndexFile::shape(nullptr).format;
    ASSERT_EQ(storeCount("SELECT format FROM kept_search WHERE made = 1"), format);
    storeExec("UPDATE kept_search SET format = 3");

    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(joined(shownResults()), joined(before));
    EXPECT_TRUE(SearchEngine::sharedSearchEngine().waitForStoredIndex()) << "made again";
    quitByMenu();
    EXPECT_EQ(storeCount("SELECT format FROM kept_search WHERE made = 1"), format);

    SearchIndex::setRowsReadBeforeMakingForTesting(2000);
    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(joined(shownResults()), joined(before));
    EXPECT_FALSE(SearchEngine::sharedSearchEngine().isMakingStoredIndex()) << "read, not made again";
    quitByMenu();
}

TEST_F(StoredSearchIndexJourney, AQuitWhileTheIndexIsMadeLeavesNoWorkerAndAWholeLibrary)
{
    SearchIndex::setRowsReadBeforeMakingForTesting(1);
    SearchIndex::setMakingHeldForTesting(true);
    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList before = shownResults();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(SearchEngine::sharedSearchEngine().isMakingStoredIndex());
    const qint64 lines = storeCount("SELECT count(*) FROM t_RecipeIngredient");
    quitByMenu();
    EXPECT_FALSE(SearchEngine::sharedSearchEngine().isMakingStoredIndex()) << "the worker outlived the quit";
    EXPECT_LT(storeCount("SELECT count(*) FROM kept_search WHERE made = 1"), 1) << "given up, not made";
    EXPECT_EQ(storeCount("SELECT count(*) FROM t_RecipeIngredient"), lines);

    SearchIndex::setMakingHeldForTesting(false);
    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(joined(shownResults()), joined(before));
    EXPECT_TRUE(SearchEngine::sharedSearchEngine().waitForStoredIndex()) << "made again on next need";
    quitByMenu();
    EXPECT_EQ(storeCount("SELECT count(*) FROM kept_search WHERE made = 1"), 1);
}

} // namespace
