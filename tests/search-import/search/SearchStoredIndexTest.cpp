#include "FetchRequest.h"
#include "PersistentStorePrivate.h"
#include "SearchEngine.h"
#include "SearchFixture.h"
#include "SearchIndex.h"
#include "SearchTermAdditions.h"
#include "SqlConnection.h"

#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

namespace
{

// A generated library of a few hundred recipes: names, descriptions (some beyond ASCII), ratings,
// lines of ingredients the pantry holds or not, lines without an ingredient. Each search is ranked
// by an engine reading the store's kept index and by one reading the rows alone; both must give
// the same results in the same order with the same ranks.
class SearchStoredIndexTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        const QStringList names { "chicken", "chicken breast", "smoked chicken", "chicken stock", "garlic",
            "garlic cloves", "onion", "red onions", "butter", "unsalted butter", "butternut squash", "lemon",
            "lemons", "crème fraîche", "jalapeño", "chickpeas", "flour", "eggs", "tomatoes", "ginger" };
        std::mt19937 random(7);
        const auto pick = [&] { return names.at(qsizetype(random() % quint32(names.size()))); };
        for (int n = 0; n < 300; ++n) {
            QStringList lines;
            for (int i = 0; i < 1 + n % 6; ++i)
                lines.append(pick());
            ManagedObject* r = recipe(QStringLiteral("%1 with %2").arg(pick(), pick()), lines);
            r->setValueForKey(n % 6, "rating");
            if (n % 4 == 0)
                r->setValueForKey(
                    QStringLiteral("A dish of %1, Café style").arg(pick()), "recipeDescription");
            if (n % 9 == 0) {
                ManagedObject* line = insert("RecipeIngredient");
                line->setValueForKey(QVariant::fromValue(r), "recipe");
            }
        }
        ingredientNamed("ginger")->setValueForKey(true, "haveIt");
        ingredientNamed("eggs")->setValueForKey(true, "haveIt");
        ASSERT_TRUE(save());
        clock.advance(0);
        undoManager.removeAllActions();
    }
    void TearDown() override
    {
        SearchIndex::setReadsStoredIndexForTesting(true);
        SearchIndex::setRowsReadBeforeMakingForTesting(2000);
        SearchFixture::TearDown();
    }

    // "name rank" of each result of a fresh engine, best first.
    std::string ranked(const QStringList& searched, bool fromStoredIndex)
    {
        SearchIndex::setReadsStoredIndexForTesting(fromStoredIndex);
        SearchEngine engine;
        return ranked(engine, searched);
    }
    // The same of a search by `engine`, which may have searched before.
    std::string ranked(SearchEngine& engine, const QStringList& searched)
    {
        SearchEngine::Pane pane;
        pane.sortDescriptors = [] { return QList<SortDescriptor> { SortDescriptor("rank", false) }; };
        engine.setPane(std::move(pane));
        engine.search(terms(searched));
        QStringList list;
        for (const auto& result : engine.localResultsDataSourceArray())
            list.append(QStringLiteral("%1 %2").arg(result->name()).arg(result->rank(), 0, 'f', 9));
        return list.join(QStringLiteral(", ")).toStdString();
    }
    static const QList<QStringList>& searches()
    {
        static const QList<QStringList> list { { "chicken" }, { "garlic" }, { "chicken", "garlic", "onion" },
            { "chick" }, { "butter" }, { "lemons" }, { "creme" }, { "garlic chicken" },
            { "eggs", "ginger" } };
        return list;
    }
    void expectSameRanking()
    {
        for (const QStringList& searched : searches()) {
            const std::string rows = ranked(searched, false);
            EXPECT_FALSE(rows.empty()) << searched.join('|').toStdString();
            EXPECT_EQ(ranked(searched, true), rows) << searched.join('|').toStdString();
        }
    }
    // The recipes each text finds as a fresh index matches them from the store's copy and word
    // indexes, and as the store matches them from the rows: the same, or none for a text the copy
    // cannot match (a wildcard inside a word, no word at all).
    void expectSameMatches()
    {
        const struct {
            const char* text;
            bool matched; // from the copy
        } texts[] = { { "chicken", true }, { "chick", true }, { "garlic chicken", true }, { "butter", true },
            { "melted", true }, { "oil", true }, { "lemon", true }, { "lemons", true }, { "creme", true },
            { "jalapeno", true }, { "thai", true }, { "curry", true }, { "shack", true }, { "eggs", true },
            { "stock", true }, { "chick*", true }, { "s?lad", false }, { "!!", false } };
        SearchIndex index;
        index.use(context.get());
        ASSERT_TRUE(index.hasStoredIndex());
        for (const auto& [text, matchable] : texts) {
            SCOPED_TRACE(text);
            const std::optional<std::vector<qint64>> matched = index.storedIndexMatches(text);
            ASSERT_EQ(matched.has_value(), matchable);
            if (!matched)
                continue;
            FetchRequest request = FetchRequest::fetchRequestWithEntityName("Recipe");
            request.setPredicate(Predicate::andPredicateWithSubpredicates(
                { SearchTermAdditions::searchPredicateForSearchString(text),
                    *Predicate::predicateWithFormat("collections.@count > 0") }));
            const std::optional<std::vector<ManagedObjectID>> rows
                = context->storedObjectIDsForFetchRequest(request);
            ASSERT_TRUE(rows);
            std::vector<qint64> expected;
            for (const ManagedObjectID& id : *rows)
                expected.push_back(id.referenceKey());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(*matched, expected);
        }
    }
    // Which of the library's recipes the kept index answers for, as a fresh index reads it.
    int answered()
    {
        SearchIndex index;
        index.use(context.get());
        int count = 0;
        for (ManagedObject* r : fetchAll("Recipe"))
            count += index.storedIndexAnswers(r->objectID().referenceKey()) ? 1 : 0;
        return count;
    }
    void execOnFile(const QString& sql)
    {
        SqlConnection db;
        QString error;
        ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error.toStdString();
        // As another copy of the program writes: with the store's functions and collations.
        PersistentStorePrivate::registerStoreFunctions(db.handle());
        ASSERT_TRUE(db.exec(sql, &error)) << error.toStdString();
    }
    qint64 countOnFile(const QString& sql)
    {
        SqlConnection db;
        if (!db.open(path, SQLITE_OPEN_READONLY, nullptr))
            return -1;
        SqlStatement count = db.prepare(sql);
        return count && count.step() == SQLITE_ROW ? count.int64(0) : -1;
    }
};

TEST_F(SearchStoredIndexTest, RanksAsTheRowsDo)
{
    EXPECT_EQ(answered(), 0);
    QString error;
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get(), &error)) << error.toStdString();
    EXPECT_EQ(answered(), 300);
    expectSameRanking();
}

// The ranking the index gives is the one the recipe objects give, which a search weighs from while
// a line has unsaved changes (here one no ranking reads).
TEST_F(SearchStoredIndexTest, RanksAsTheRecipeObjectsDo)
{
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    ManagedObject* line = fetchAll("RecipeIngredient").value(0);
    ASSERT_TRUE(line);
    for (const QStringList& searched : searches()) {
        SCOPED_TRACE(searched.join('|').toStdString());
        const std::string stored = ranked(searched, true);
        line->setValueForKey(line->valueForKey("index").toInt() + 100, "index");
        EXPECT_EQ(ranked(searched, true), stored);
        context->rollback();
    }
}

// One engine searching one text after another (the index keeps, of recipes read from its copy, only
// what the last terms find in their names) ranks each as a fresh one reading the rows does, recipes
// changed since the copy was made (read from their rows) among them.
TEST_F(SearchStoredIndexTest, EachSearchOfOneEngineRanksAsAFreshOne)
{
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    for (ManagedObject* r : fetchAll("Recipe")) {
        if (r->valueForKey("name").toString().startsWith("garlic with"))
            r->setValueForKey(QStringLiteral("Lemon ") + r->valueForKey("name").toString(), "name");
    }
    ASSERT_TRUE(save());
    ASSERT_LT(answered(), 295);
    SearchEngine engine;
    for (const QStringList& searched : searches() + searches()) {
        SCOPED_TRACE(searched.join('|').toStdString());
        const std::string once = ranked(engine, searched);
        EXPECT_EQ(once, ranked(searched, false));
        SearchIndex::setReadsStoredIndexForTesting(true);
    }
}

// Saves, undo and deletes after the index was made: the recipes they touch are read from their
// rows, the rest still from the index, and every search ranks as the rows alone rank it.
TEST_F(SearchStoredIndexTest, FollowsSavesUndoAndDeletes)
{
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    const QList<ManagedObject*> recipes = fetchAll("Recipe");
    int touched = 0;
    for (ManagedObject* r : recipes) {
        const QString name = r->valueForKey("name").toString();
        if (name.startsWith("garlic with")) {
            r->setValueForKey(QStringLiteral("Chicken ") + name, "name");
            ++touched;
        } else if (name.startsWith("lemon with")) {
            context->deleteObject(r);
            ++touched;
        } else if (name.startsWith("onion with")) {
            r->setValueForKey(4.5, "rating");
            ++touched;
        }
    }
    ManagedObject* moved = ingredientNamed("butter")->objectsForKey("recipeIngredients").value(0);
    ASSERT_TRUE(moved);
    moved->setValueForKey(QVariant::fromValue(ingredientNamed("chicken")), "baseIngredient");
    recipe("Chicken with chicken", { "chicken", "chicken" });
    ASSERT_TRUE(save());
    EXPECT_GT(touched, 20);
    EXPECT_LE(answered(), 300 - touched);
    EXPECT_GT(answered(), 200);
    expectSameRanking();

    clock.advance(0);
    undoManager.undo();
    ASSERT_TRUE(save());
    EXPECT_EQ(fetchAll("Recipe").size(), 300) << "the deleted recipes are back, the new one gone";
    expectSameRanking();

    // Made again, the index answers for every recipe the library holds.
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    EXPECT_EQ(answered(), fetchAll("Recipe").size());
    expectSameRanking();
}

// Another program writing the file after the index was made: the triggers log what it changed
// (a name, a line moved to another ingredient), and only the rows it did not change are read from
// the index.
TEST_F(SearchStoredIndexTest, FollowsWritesOfAnotherProgram)
{
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    const qint64 renamed = fetchAll("Recipe").value(0)->objectID().referenceKey();
    const qint64 chicken = ingredientNamed("chicken")->objectID().referenceKey();
    execOnFile(QStringLiteral("UPDATE t_Recipe SET a_name = 'Lemon chicken with garlic' WHERE pk = %1; "
                              "UPDATE t_RecipeIngredient SET r_baseIngredient = %2 WHERE pk IN "
                              "(SELECT pk FROM t_RecipeIngredient WHERE r_baseIngredient != %2 LIMIT 5)")
                   .arg(renamed)
                   .arg(chicken));
    EXPECT_LE(answered(), 300 - 2);
    EXPECT_GE(answered(), 300 - 6);
    expectSameRanking();
}

// A save of hundreds of lines at once (as a card file's batches save) logs the recipes it gave lines
// in one statement rather than row by row: every recipe the index was made from that got a line is
// read from its rows, and the new recipes, which the index was not made from, log nothing.
TEST_F(SearchStoredIndexTest, FollowsSavesOfManyRowsAtOnce)
{
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    const QList<ManagedObject*> recipes = fetchAll("Recipe");
    int given = 0;
    for (ManagedObject* r : recipes) {
        if (r->valueForKey("name").toString().contains("chickpeas"))
            continue;
        ManagedObject* line = insert("RecipeIngredient");
        line->setValueForKey(QVariant::fromValue(ingredientNamed("chicken")), "baseIngredient");
        line->setValueForKey(QVariant::fromValue(r), "recipe");
        ++given;
    }
    for (int n = 0; n < 300; ++n)
        recipe(QStringLiteral("New garlic dish %1").arg(n), { "garlic", "onion" });
    ASSERT_TRUE(save());
    ASSERT_GT(given, 256) << "enough lines for the store to write them at once";
    EXPECT_EQ(countOnFile("SELECT count(DISTINCT key) FROM kept_search_log"), given);
    EXPECT_EQ(
        countOnFile("SELECT count(*) FROM kept_search_log WHERE key > (SELECT covered FROM kept_search)"), 0);
    EXPECT_EQ(answered(), 300 - given);
    expectSameRanking();
}

// A search finds its recipes from the copy and the word indexes as the store finds them from the
// rows: lines whose text names more than their ingredient (few and many of them), lines without an
// ingredient, categories and cuisines, recipes in no collection. Then another program renames an
// ingredient, a category and a line, and moves recipes in and out of every collection: what it did
// not log (the names) is read where it lies, and what it did is read from the rows.
TEST_F(SearchStoredIndexTest, MatchesAsTheRowsDo)
{
    const QList<ManagedObject*> recipes = fetchAll("Recipe");
    ManagedObject* curry = insertNamed("Category", "Thai curry");
    ManagedObject* shack = insertNamed("Cuisine", "Chicken Shack");
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        ManagedObject* r = recipes.at(i);
        const auto line = [&](const QString& text, ManagedObject* ingredient) {
            ManagedObject* added = insert("RecipeIngredient");
            added->setValueForKey(text, "displayString");
            added->setValueForKey(QVariant::fromValue(ingredient), "baseIngredient");
            added->setValueForKey(QVariant::fromValue(r), "recipe");
        };
        if (i % 7 == 0) // more than are looked up one by one
            line("neutral oil or melted butter", ingredientNamed("flour"));
        if (i % 23 == 0)
            line("juice of 1 lemon", nullptr);
        if (i % 11 == 0)
            line("2 cups chicken stock", ingredientNamed("chicken stock"));
        if (i % 13 == 0)
            r->setValueForKey(QVariant::fromValue(curry), "category");
        if (i % 17 == 0)
            r->setValueForKey(QVariant::fromValue(shack), "cuisine");
        if (i % 19 == 0)
            r->mutableSetValueForKey("collections").removeObject(library);
    }
    ASSERT_TRUE(save());
    ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
    expectSameMatches();
    expectSameRanking();

    const qint64 unfiled = recipes.at(19)->objectID().referenceKey();
    const qint64 filed = recipes.at(20)->objectID().referenceKey();
    execOnFile(QStringLiteral(
        "UPDATE t_Ingredient SET a_name = 'wild garlic butter' WHERE a_name = 'garlic'; "
        "UPDATE t_Category SET a_name = 'Thai chicken curry'; "
        "UPDATE t_RecipeIngredient SET a_displayString = 'a little melted lemon butter' WHERE pk IN "
        "(SELECT pk FROM t_RecipeIngredient WHERE a_displayString IS NULL LIMIT 3); "
        "INSERT INTO j_Recipe_collections (a, a_ent, b, b_ent) SELECT %1, a_ent, b, b_ent FROM "
        "j_Recipe_collections LIMIT 1; DELETE FROM j_Recipe_collections WHERE a = %2")
                   .arg(unfiled)
                   .arg(filed));
    EXPECT_EQ(answered(), 300 - 2) << "only the recipes moved in or out of a collection are logged";
    expectSameMatches();
    expectSameRanking();
}

// A kept index that is damaged, of another form, missing pieces or no longer kept in step is not
// read: every search ranks from the rows, and the library loses nothing.
TEST_F(SearchStoredIndexTest, DamagedIndexIsNotRead)
{
    struct Damage {
        const char* sql;
        bool refusedWhole; // no recipe is answered for any more; else its pieces are refused as read
    };
    const Damage damages[] = {
        { "UPDATE kept_search_rows SET bytes = substr(bytes, 1, length(bytes) - 6)", false },
        { "UPDATE kept_search_rows SET bytes = zeroblob(length(bytes))", false },
        { "UPDATE kept_search_rows SET bytes = randomblob(length(bytes))", false },
        // A recipe whose name is said to run far beyond its piece.
        { "UPDATE kept_search_rows SET bytes = x'010100000000000affffff7f'", false },
        // A recipe's key said to lie beyond its piece.
        { "UPDATE kept_search_rows SET bytes = x'0101ff7f00000000000000'", false },
        { "DELETE FROM kept_search_rows", false },
        { "UPDATE kept_search_targets SET bytes = substr(bytes, 1, length(bytes) - 1)", false },
        { "UPDATE kept_search_targets SET bytes = x'01ff01'", false },
        { "DELETE FROM kept_search_targets", false },
        { "UPDATE kept_search SET format = 99", true },
        { "UPDATE kept_search SET made = 0", true },
        { "DROP TRIGGER kept_search_members_update", true },
        { "DROP TABLE kept_search_log", true },
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.sql);
        ASSERT_TRUE(SearchIndex::makeStoredIndex(context.get()));
        ASSERT_EQ(answered(), 300);
        execOnFile(damage.sql);
        EXPECT_EQ(answered(), damage.refusedWhole ? 0 : 300) << damage.sql;
        expectSameRanking();
        if (QString(damage.sql).startsWith("DROP TABLE"))
            execOnFile("DROP TRIGGER kept_search_rows_insert; DROP TRIGGER kept_search_rows_update; DROP "
                       "TRIGGER kept_search_rows_delete; DROP TRIGGER kept_search_members_insert; DROP "
                       "TRIGGER kept_search_members_update; DROP TRIGGER kept_search_members_delete; DROP "
                       "TRIGGER kept_search_pairs_insert; DROP TRIGGER kept_search_pairs_delete");
    }
    EXPECT_EQ(fetchAll("Recipe").size(), 300);
}

// A library made before the index gets it from its first search that reads many recipes, made on
// a worker while the search ends from the rows; the next engine reads it.
TEST_F(SearchStoredIndexTest, MadeOnAWorkerForALibraryWithoutIt)
{
    SearchIndex::setRowsReadBeforeMakingForTesting(50);
    {
        SearchIndex index;
        index.use(context.get());
        std::vector<qint64> keys;
        for (ManagedObject* r : fetchAll("Recipe"))
            keys.push_back(r->objectID().referenceKey());
        std::sort(keys.begin(), keys.end());
        EXPECT_TRUE(index.readRecipes(keys, { { QStringLiteral("chicken") } }));
        EXPECT_TRUE(index.waitForStoredIndex());
    }
    SearchIndex::setRowsReadBeforeMakingForTesting(2000);
    EXPECT_EQ(answered(), 300);
    expectSameRanking();
}

} // namespace
