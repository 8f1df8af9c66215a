#include "SearchJourney.h"

#include "RVTextView.h"
#include "SVSearchField.h"
#include "SVSearchFieldView.h"
#include "SearchController.h"
#include "SearchEngine.h"
#include "SearchImportWiring.h"
#include "SearchResultTableView.h"
#include "SearchResultsTableModel.h"
#include "SearchView.h"

#include <QTest>
#include <sqlite3.h>

namespace
{

// The names in alphabetical order, for comparing which recipes are shown whatever their order.
std::string sorted(QStringList texts)
{
    texts.sort();
    return joined(texts);
}

// The sample recipes with an ingredient named "butter", and those with "unsalted butter".
const QStringList butterRecipes { QStringLiteral("French Onion Soup"), QStringLiteral("Chicken Tikka Masala"),
    QStringLiteral("Shepherd's Pie") };
const QStringList unsaltedButterRecipes { QStringLiteral("Buttermilk Pancakes"),
    QStringLiteral("Blueberry Muffins"), QStringLiteral("Banana Bread"),
    QStringLiteral("Afternoon Tea Scones"), QStringLiteral("Dark Chocolate Mousse"),
    QStringLiteral("Oatmeal Raisin Cookies") };

// "butter" finds every recipe with butter, unsalted butter included, and not the butternut
// squash; the recipes whose ingredient is just butter come first; a result clicked is shown.
TEST_F(SearchJourney, ButterFindsTheRecipesWithUnsaltedButterAndRanksPlainButterFirst)
{
    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList shown = shownResults();
    EXPECT_EQ(sorted(shown), sorted(butterRecipes + unsaltedButterRecipes));
    EXPECT_FALSE(shown.contains(QStringLiteral("Chickpea and Vegetable Tagine"))) << joined(shown);
    EXPECT_EQ(sorted(shown.mid(0, int(butterRecipes.size()))), sorted(butterRecipes)) << joined(shown);

    clickResult(QStringLiteral("Banana Bread"));
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("Banana Bread")))
        << pageText().toPlainText().left(200).toStdString();
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("unsalted butter")));
}

// A line offering a choice names both: "butter" finds the recipe whose line is "neutral oil or
// melted butter", though the line's ingredient is the oil, and still finds it after a reopen.
TEST_F(SearchJourney, ButterFindsARecipeWhoseLineOffersButterAsTheOtherChoice)
{
    const QString tagine = QStringLiteral("Chickpea and Vegetable Tagine");
    start();
    clickRecipe(tagine);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    placeCursorAfter(QStringLiteral("2 tablespoons olive oil"));
    typeOnPage(QStringLiteral("\n1 tablespoon neutral oil or melted butter"));
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    typeSearch(QStringLiteral("butter"));
    EXPECT_TRUE(shownResults().contains(tagine)) << joined(shownResults());
    quitByMenu();

    start();
    typeSearch(QStringLiteral("butter"));
    const QStringList shown = shownResults();
    EXPECT_EQ(sorted(shown), sorted(butterRecipes + unsaltedButterRecipes + QStringList { tagine }));
    // Butter itself still ranks above a butter offered as another choice.
    EXPECT_EQ(sorted(shown.mid(0, int(butterRecipes.size()))), sorted(butterRecipes)) << joined(shown);
}

// Several words in one field must all be found, each anywhere in the recipe.
TEST_F(SearchJourney, SeveralWordsInOneFieldFindTheRecipesWithAllOfThem)
{
    start();
    typeSearch(QStringLiteral("lemon sugar"));
    EXPECT_EQ(joined(shownResults()), "Blueberry Muffins | Afternoon Tea Scones")
        << "sugar itself ranks above caster sugar";

    typeSearch(QStringLiteral("chicken"));
    EXPECT_EQ(sorted(shownResults()), "Chicken Teriyaki | Chicken Tikka Masala");

    typeSearch(QStringLiteral("egg"));
    const QStringList eggs = shownResults();
    EXPECT_TRUE(eggs.contains(QStringLiteral("Buttermilk Pancakes"))) << joined(eggs);
    EXPECT_TRUE(eggs.contains(QStringLiteral("Egg Fried Rice"))) << joined(eggs);

    clickResult(QStringLiteral("Buttermilk Pancakes"));
    EXPECT_TRUE(pageText().toPlainText().contains(QStringLiteral("Buttermilk Pancakes")));
}

// A library kept by an earlier version has no word index: the program makes it when it opens the
// library, and searches find by it. A name is found by the beginnings of its words.
TEST_F(SearchJourney, ALibraryWithoutTheWordIndexGetsItAndNamesAreFoundByTheirWords)
{
    start();
    quitByMenu();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &db), SQLITE_OK);
        QStringList drops;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT type, name FROM sqlite_master WHERE name LIKE 'words\\_%' ESCAPE '\\' "
            "AND type IN ('trigger', 'table') AND sql IS NOT NULL AND sql NOT LIKE 'CREATE TABLE%' "
            "ORDER BY type DESC",
            -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW)
            drops.append(
                QStringLiteral("DROP %1 %2;")
                    .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)))
                             .toUpper(),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)))));
        sqlite3_finalize(list);
        EXPECT_GE(drops.size(), 8) << joined(drops);
        EXPECT_EQ(
            sqlite3_exec(db, drops.join(' ').toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    start();
    typeSearch(QStringLiteral("chicken"));
    EXPECT_EQ(sorted(shownResults()), "Chicken Teriyaki | Chicken Tikka Masala");
    typeSearch(QStringLiteral("tikk"));
    EXPECT_EQ(joined(shownResults()), "Chicken Tikka Masala");
    typeSearch(QStringLiteral("ikka"));
    EXPECT_EQ(joined(shownResults()), "") << "a word is found from its beginning";
}

} // namespace
