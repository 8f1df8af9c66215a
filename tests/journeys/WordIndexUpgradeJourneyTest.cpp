// A library whose word index of ingredient lines an earlier version built, keeping a copy of each
// line's text: the program makes the index anew as it opens the library, so a word of a line
// still finds its recipe, and a line typed afterwards is found by its words after a reopen.
#include "SearchJourney.h"

#include <sqlite3.h>

namespace
{

// The line index as the earlier version left it, its triggers included; it lacks the lines with
// butter, which only an index made anew finds.
constexpr const char* kLineIndexKeepingTheText
    = "DROP TRIGGER words_t_RecipeIngredient_insert; DROP TRIGGER words_t_RecipeIngredient_update; "
      "DROP TRIGGER words_t_RecipeIngredient_delete; DROP TABLE words_t_RecipeIngredient; "
      "DELETE FROM meta WHERE key = 'WordIndexFolding'; "
      "CREATE VIRTUAL TABLE words_t_RecipeIngredient USING fts5(\"a_displayString\", "
      "tokenize = 'unicode61 remove_diacritics 0'); "
      "INSERT INTO words_t_RecipeIngredient (rowid, a_displayString) "
      "SELECT pk, lower(a_displayString) FROM t_RecipeIngredient WHERE instr(a_displayString, 'butter') = 0; "
      "CREATE TRIGGER words_t_RecipeIngredient_insert AFTER INSERT ON t_RecipeIngredient BEGIN "
      "INSERT INTO words_t_RecipeIngredient (rowid, a_displayString) "
      "VALUES (new.pk, kfold(new.a_displayString, 1, 1)); END; "
      "CREATE TRIGGER words_t_RecipeIngredient_update AFTER UPDATE OF a_displayString ON t_RecipeIngredient "
      "BEGIN DELETE FROM words_t_RecipeIngredient WHERE rowid = old.pk; "
      "INSERT INTO words_t_RecipeIngredient (rowid, a_displayString) "
      "VALUES (new.pk, kfold(new.a_displayString, 1, 1)); END; "
      "CREATE TRIGGER words_t_RecipeIngredient_delete AFTER DELETE ON t_RecipeIngredient BEGIN "
      "DELETE FROM words_t_RecipeIngredient WHERE rowid = old.pk; END;";

class WordIndexUpgradeJourney : public SearchJourney
{
protected:
    // The names of the results, in alphabetical order.
    QStringList sortedResults()
    {
        QStringList names = shownResults();
        names.sort();
        return names;
    }

    void addLine(const QString& recipe, const QString& after, const QString& line)
    {
        clickCollection(QStringLiteral("Recipe Library"));
        clickRecipe(recipe);
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
        placeCursorAfter(after);
        typeOnPage(QStringLiteral("\n") + line);
        trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    }
};

TEST_F(WordIndexUpgradeJourney, ALineWordFindsItsRecipeInALibraryIndexedByAnEarlierVersion)
{
    const QString tagine = QStringLiteral("Chickpea and Vegetable Tagine");
    start();
    addLine(tagine, QStringLiteral("2 tablespoons olive oil"),
        QStringLiteral("1 tablespoon neutral oil or melted butter"));
    typeSearch(QStringLiteral("butter"));
    const QStringList butter = sortedResults();
    ASSERT_TRUE(butter.contains(tagine)) << joined(butter);
    quitByMenu();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, kLineIndexKeepingTheText, nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    start();
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(sortedResults(), butter);
    // Saving the edited recipe writes its lines through the new index's triggers.
    addLine(tagine, QStringLiteral("melted butter"), QStringLiteral("1 pinch sumac"));
    typeSearch(QStringLiteral("sumac"));
    EXPECT_EQ(sortedResults(), QStringList { tagine });
    quitByMenu();

    start();
    typeSearch(QStringLiteral("sumac"));
    EXPECT_EQ(sortedResults(), QStringList { tagine });
    typeSearch(QStringLiteral("butter"));
    EXPECT_EQ(sortedResults(), butter);
}

} // namespace
