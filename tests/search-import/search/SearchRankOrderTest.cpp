#include "SearchEngine.h"
#include "SearchFixture.h"

#include <gtest/gtest.h>

namespace
{

// The local results of a small library in the order the results table first shows them (by
// rank, best first), each with its rank, for searches that meet recipes by name, by ingredient
// (exact, at a word's start or end, inside), by several terms and words, with ratings, the cook's
// pantry and ties (which keep the library's order).
class SearchRankOrderTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        makeEngine();
        rated("Roast Chicken", { "chicken", "garlic", "lemon" }, 4);
        rated("Chicken Soup", { "chicken stock", "onion" }, 0);
        rated("Garlic Bread", { "garlic", "butter", "flour" }, 5);
        rated("Lemon Chicken", { "chicken thighs", "lemons" }, 4);
        rated("Wok Fry", { "chicken breast", "garlic", "ginger" }, 0);
        rated("Stir Fry", { "chicken breast", "garlic", "ginger" }, 0);
        rated("Pasta", { "pasta", "garlic", "chickpeas" }, 2);
        rated("Curry", { "coconut milk", "smoked chicken", "garlic" }, 3)
            ->setValueForKey("A chicken curry", "recipeDescription");
        rated("Salad", { "lettuce" }, 1)->setValueForKey("chicken salad", "recipeDescription");
        rated("Chickens of the Woods", { "mushrooms" }, 0);
        rated("Garlic Chicken", { "chicken", "garlic" }, 2);
        rated("Chicken Liver Pate", { "chicken livers", "butter" }, 3);
        ingredientNamed("ginger")->setValueForKey(true, "haveIt");
        EXPECT_TRUE(save());
    }
    void TearDown() override
    {
        engine.reset();
        SearchFixture::TearDown();
    }

    // A new engine, which has kept nothing of the store.
    void makeEngine()
    {
        engine = std::make_unique<SearchEngine>();
        SearchEngine::Pane pane;
        pane.sortDescriptors = [this] { return descriptors; };
        engine->setPane(std::move(pane));
    }
    ManagedObject* rated(const QString& name, const QStringList& lines, int rating)
    {
        ManagedObject* r = recipe(name, lines);
        r->setValueForKey(rating, "rating");
        return r;
    }
    // The changes both kinds of change test make: Chicken Soup rated 5, Pasta renamed Chicken
    // Pasta, Wok Fry deleted.
    void rateRenameAndDelete()
    {
        for (ManagedObject* r : fetchAll("Recipe")) {
            const QString name = r->valueForKey("name").toString();
            if (name == "Chicken Soup")
                r->setValueForKey(5, "rating");
            else if (name == "Pasta")
                r->setValueForKey("Chicken Pasta", "name");
            else if (name == "Wok Fry")
                context->deleteObject(r);
        }
    }
    // "name rank" of each result, in order.
    std::string ranked(const QStringList& searched)
    {
        engine->search(terms(searched));
        QStringList list;
        for (const auto& result : engine->localResultsDataSourceArray())
            list.append(QStringLiteral("%1 %2").arg(result->name()).arg(result->rank(), 0, 'f', 3));
        return list.join(QStringLiteral(", ")).toStdString();
    }

    std::unique_ptr<SearchEngine> engine;
    QList<SortDescriptor> descriptors { SortDescriptor("rank", false) };
};

struct Case {
    QStringList terms;
    std::string expected;
};

} // namespace

TEST_F(SearchRankOrderTest, RankedOrderOfTheLibrary)
{
    const QList<Case> cases {
        { { "chicken" },
            "Roast Chicken 10.000, Garlic Chicken 8.324, Lemon Chicken 3.782, Chicken Liver Pate 3.190, "
            "Curry 2.775, Chicken Soup 2.154, Chickens of the Woods 1.924, Wok Fry 1.000, Stir Fry 1.000" },
        { { "chicken", "garlic" },
            "Roast Chicken 10.000, Garlic Chicken 9.571, Curry 4.716, Wok Fry 1.000, Stir Fry 1.000" },
        { { "garlic chicken" },
            "Roast Chicken 10.000, Garlic Chicken 9.571, Curry 4.716, Wok Fry 1.000, Stir Fry 1.000" },
        { { "lemons" }, "Lemon Chicken 10.000, Roast Chicken 1.000" },
        { { "chick" },
            "Roast Chicken 10.000, Lemon Chicken 10.000, Chicken Liver Pate 6.727, Garlic Chicken 3.455, "
            "Chicken Soup 1.000, Chickens of the Woods 1.000" },
        { { "chicken", "" },
            "Roast Chicken 10.000, Garlic Chicken 8.324, Lemon Chicken 3.782, Chicken Liver Pate 3.190, "
            "Curry 2.775, Chicken Soup 2.154, Chickens of the Woods 1.924, Wok Fry 1.000, Stir Fry 1.000" },
        { { "butter" }, "Garlic Bread 10.000, Chicken Liver Pate 1.000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranked(c.terms), c.expected) << c.terms.join('|').toStdString();
}

// Without the table's order the results keep the library's order, ranked all the same.
TEST_F(SearchRankOrderTest, UnsortedResultsKeepTheLibrarysOrder)
{
    descriptors.clear();
    EXPECT_EQ(ranked({ "chicken", "garlic" }),
        "Roast Chicken 10.000, Wok Fry 1.000, Stir Fry 1.000, Curry 4.716, Garlic Chicken 9.571");
}

// Unsaved changes are searched and ranked as saved ones: a new recipe, a rating, a name and a
// line changed, and a recipe deleted.
TEST_F(SearchRankOrderTest, UnsavedChangesRankAsSavedOnes)
{
    ManagedObject* fresh = recipe("Chicken with Garlic", { "chicken", "garlic" });
    fresh->setValueForKey(5, "rating");
    rateRenameAndDelete();
    EXPECT_EQ(ranked({ "chicken" }),
        "Chicken with Garlic 10.000, Roast Chicken 9.233, Garlic Chicken 7.700, Chicken Soup 4.086, "
        "Lemon Chicken 3.545, Chicken Liver Pate 3.003, Curry 2.624, Chicken Pasta 2.244, "
        "Chickens of the Woods 1.845, Stir Fry 1.000");
    ingredientNamed("onion")
        ->objectsForKey("recipeIngredients")
        .value(0)
        ->setValueForKey(QVariant::fromValue(ingredientNamed("chicken")), "baseIngredient");
    EXPECT_EQ(ranked({ "chicken" }),
        "Chicken Soup 10.000, Chicken with Garlic 5.168, Roast Chicken 4.813, Garlic Chicken 4.103, "
        "Lemon Chicken 2.179, Chicken Liver Pate 1.928, Curry 1.752, Chicken Pasta 1.576, "
        "Chickens of the Woods 1.391, Stir Fry 1.000");
}

// What the engine keeps of the store between searches follows every save: the next search ranks
// as an engine that never searched before.
TEST_F(SearchRankOrderTest, SavedChangesRankAsAFreshEngineRanksThem)
{
    const QStringList searched { "chicken" };
    ranked(searched);
    rateRenameAndDelete();
    recipe("Chicken with Garlic", { "chicken", "garlic" });
    ingredientNamed("onion")
        ->objectsForKey("recipeIngredients")
        .value(0)
        ->setValueForKey(QVariant::fromValue(ingredientNamed("chicken")), "baseIngredient");
    ASSERT_TRUE(save());
    const std::string afterSave = ranked(searched);
    makeEngine();
    EXPECT_EQ(afterSave, ranked(searched));
    EXPECT_NE(afterSave.find("Chicken Pasta"), std::string::npos);
    EXPECT_EQ(afterSave.find("Wok Fry"), std::string::npos);
}
