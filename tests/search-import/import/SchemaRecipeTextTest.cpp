// A page's recipe data written out as a recipe's text, its fields placed.
#include "SchemaRecipeText.h"

#include "ConstantManager.h"
#include "SchemaRecipe.h"

#include <gtest/gtest.h>

namespace
{

// The second ingredient holds a line break and a leading space, which the made text joins as
// "baking soda".
SchemaRecipe loaf()
{
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Irish Soda Bread");
    recipe.yields = { QStringLiteral("1 loaf") };
    recipe.prepTime = QStringLiteral("PT10M");
    recipe.cookTime = QStringLiteral("PT45M");
    recipe.totalTime = QStringLiteral("PT55M");
    recipe.ingredients = { QStringLiteral("4 cups flour"), QStringLiteral("1 tsp baking\n soda"),
        QStringLiteral("1 3/4 cups buttermilk") };
    recipe.directions = { QStringLiteral("Heat the oven."), QStringLiteral("Mix and shape."),
        QStringLiteral("Bake 45 minutes.") };
    return recipe;
}

} // namespace

TEST(SchemaRecipeTextTest, TheDataReadsAsARecipeWithEachFieldPlaced)
{
    // fromRecipe writes the name, a Yield line and the three times in minutes, then a blank line
    // and the Ingredients list. A blank line and the numbered Directions follow.
    const SchemaRecipeText made = SchemaRecipeText::fromRecipe(loaf());
    EXPECT_EQ(made.text,
        QStringLiteral("Irish Soda Bread\nYield: 1 loaf\nPrep time: 10 minutes\nCook time: 45 minutes\n"
                       "Total time: 55 minutes\n\nIngredients\n4 cups flour\n1 tsp baking soda\n"
                       "1 3/4 cups buttermilk\n\nDirections\n1. Heat the oven.\n2. Mix and shape.\n"
                       "3. Bake 45 minutes.\n"));
    // The map is keyed by group, so a group placed twice keeps only its last range.
    QMap<QString, QString> placed;
    for (const SchemaRecipeLocator::Placement& placement : made.placements)
        placed.insert(placement.group, made.text.mid(placement.range.location, placement.range.length));
    EXPECT_EQ(placed.value(KRNameConstantGroup), QStringLiteral("Irish Soda Bread"));
    EXPECT_EQ(placed.value(KRYieldConstantGroup), QStringLiteral("Yield: 1 loaf"));
    // The three time lines share one total-time placement.
    EXPECT_EQ(placed.value(KRTotalTimeConstantGroup),
        QStringLiteral("Prep time: 10 minutes\nCook time: 45 minutes\nTotal time: 55 minutes"));
    EXPECT_EQ(placed.value(KRIngredientConstantGroup),
        QStringLiteral("4 cups flour\n1 tsp baking soda\n1 3/4 cups buttermilk"));
    EXPECT_EQ(placed.value(KRDirectionConstantGroup),
        QStringLiteral("1. Heat the oven.\n2. Mix and shape.\n3. Bake 45 minutes."));
    // The recipe has no notes, so no note group is placed.
    EXPECT_FALSE(placed.contains(KRNoteConstantGroup));
}

TEST(SchemaRecipeTextTest, OnlyAPageThatDoesNotShowTheIngredientsLacksTheRecipe)
{
    const SchemaRecipe recipe = loaf();
    // The text shows the name but no ingredient, so it lacks the recipe. The made text shows
    // everything, and an empty recipe is never reported as lacking.
    EXPECT_TRUE(SchemaRecipeText::textLacksRecipe(recipe, QStringLiteral("Irish Soda Bread\nLoading…\n")));
    EXPECT_FALSE(SchemaRecipeText::textLacksRecipe(recipe, SchemaRecipeText::fromRecipe(recipe).text));
    EXPECT_FALSE(SchemaRecipeText::textLacksRecipe(SchemaRecipe(), QStringLiteral("anything")));
}
