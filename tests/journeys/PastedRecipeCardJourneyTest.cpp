// Recipe cards copied from the web as text and pasted into the import window, imported with the
// window's own areas, untouched: the card's widgets are no ingredients, steps that list their
// own ingredients again under them all arrive, a group's heading the labels miss does not split
// the list, a recipe keeps its own steps when another recipe's card follows it, and the
// equipment a card lists above its ingredients is none of them, and the items without an amount
// at the end of a list ("Plain yogurt, for serving") stay in it, and steps written as plain
// paragraphs all arrive, the last ones too and the first ones above a step's title, and a card is
// named by its title, not by the author's or category's line under it. Each is checked in the
// store after quitting.

#include "EvaluationData.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ManagedObject.h"

#include <QFile>
#include <QMimeData>
#include <QPushButton>

namespace
{

using namespace ImportWindowDriving;

// A card with its buttons that scale the amounts over the list.
const char* const kScaledTacos = R"(Fresca Street Tacos
Servings
6
Time
30 minutes

Ingredients
1/2x 1x 2x
2 Tbsp canola oil
1 (12 oz) package frozen shredded hash brown potatoes
1 1/2 cups chunky salsa
2 cups shredded cheese
1 large green bell pepper, diced
6 corn tortillas

Directions
Heat the oil in a large skillet over medium-high heat and cook the potatoes until golden, 10 minutes.
Stir in the salsa and the pepper and cook for 5 minutes more.
Fill the warm tortillas with the potatoes, scatter the cheese over them and serve.
)";

// A card that lists again under each step the ingredients it takes, five lines at a time.
const char* const kRhubarbCake = R"(Rhubarb Drizzle Cake
Serves 8

Ingredients
Pickled rhubarb
2 sticks of rhubarb, finely sliced into ribbons
200ml of apple cider vinegar
150ml of water
150g of caster sugar
1 strip of orange peel
Cake
175g of caster sugar
175g of unsalted butter
3 eggs
225g of self-raising flour
50g of ground almonds
SAVE RECIPE
PRINT RECIPE
Method
1
Pickle the rhubarb a day before. Pack the ribbons into a container. Warm the rest of the ingredients in a small saucepan until the sugar dissolves.
2 sticks of rhubarb, finely sliced into ribbons
200ml of apple cider vinegar
150ml of water
150g of caster sugar
1 strip of orange peel
2
Pour the pickle liquor over the ribbons, then leave to pickle overnight in the fridge.
3
The next day, make the cake. Preheat the oven to 180°C.
4
Beat the sugar and butter together until light and fluffy, then add the eggs one at a time and fold in the flour and almonds.
175g of caster sugar
175g of unsalted butter
3 eggs
225g of self-raising flour
50g of ground almonds
5
Pour the batter into a lined loaf tin and bake for 1 hour, until a skewer comes out clean.
6
Lay the pickled rhubarb over the warm cake and leave it to cool in the tin.
)";

// A recipe and, under it, the card of a sauce it calls for, whose steps are longer.
const char* const kHuevosRancheros = R"(Huevos Rancheros
Yield: 1
Prep time: 5 Min Cook time: 8 Min Total time: 13 Min
Ingredients
2 small corn tortillas
2 eggs
1/2 cup Salsa Ranchera (recipe below)
1 tablespoon neutral oil
1/4 cup crumbled cotija cheese
2 tablespoons chopped cilantro
Instructions
Heat the salsa ranchera in a small pan until warmed through.
Fry the tortillas in a little oil until lightly crisp and set them on a plate.
Fry the eggs sunny side up and lay them over the tortillas with the warm sauce.
Did you make this recipe?
Print
Salsa Ranchera
Yield: 8
Prep time: 5 Min Cook time: 15 Min Total time: 20 Min
Ingredients
350 g plum tomatoes, halved
1 serrano chile
1 garlic clove
15 g neutral oil
Instructions
Turn the oven on broil. Place the tomatoes cut side down on a baking sheet with the chile and the garlic and broil until charred all over, about 10 minutes.
Transfer the tomatoes, chile and garlic to a blender and pulse until smooth but still a little chunky.
Set a pan over medium-low heat and add the oil. Add the onion and cook until soft and translucent, about 5 minutes.
Pour in the blended tomatoes, season with salt and simmer for 10 minutes until slightly thickened.
Store in an airtight jar in the fridge until ready to use. The sauce keeps for a week.
)";

// A card that lists its equipment, each piece with its count, above the ingredients, and heads
// each step with its number and title.
const char* const kBerrySalad = R"(Grilled Chicken Berry Salad
Prep Time 20 minutes
Cook Time 20 minutes
Servings 4
Equipment
1 Cutting board + knife
1 Small Mixing Bowl
1 Mixing spoon
1 Grill pan, skillet, or outdoor grill
1 Meat thermometer
Ingredients
1 lb chicken breast
1 tbsp olive oil
2 tsp chili powder
1 tsp salt
6 cups baby spinach
1 cup mixed berries
2 oz goat cheese crumbles
Instructions
Step 1: Season the chicken
Rub the chicken with the oil, then with the chili powder and salt mixed in the small bowl.
Step 2: Grill the chicken
Grill the chicken over medium-high heat for 6 to 7 minutes a side, until it reaches 165°F.
Step 3: Build the salad
Arrange the spinach on a platter and top it with the berries, the cheese and the sliced chicken.
)";

// A list that ends with what to serve the dish with, without amounts.
const char* const kShakshuka = R"(Green Shakshuka

Ingredients:

1 yellow onion, slivered
3 cloves garlic, minced
2 Tbsp. olive oil
4 big handfuls greens (mix kale & spinach), chopped and washed
1/2 cup cream
4 eggs
Salt & pepper
Plain yogurt, for serving
Hot sauce, for serving

Instructions:

Saute the onion and garlic in the olive oil in a large skillet until they take on a little color.
Add the greens and the cream, season with salt and pepper, cover and bring to a simmer.
Crack the eggs on top, cover and cook until set. Serve with a dollop of yogurt and a drizzle of hot sauce.
)";

// A card whose title has its author, the date and the site's category of it under it.
const char* const kKolaches = R"(Spicy Sausage and Cheddar Kolaches
Paige Grandjean
Updated on January 6, 2022
Breakfast & Brunch
Rate
Print
Share
Yield: 20 kolaches
Ingredients
1 lb hot pork breakfast sausage
2 cups shredded sharp cheddar cheese
1 package active dry yeast
3 1/2 cups all-purpose flour
1 cup warm milk
1/4 cup butter, melted
Directions
Brown the sausage in a skillet, drain it and let it cool.
Stir the yeast into the warm milk and butter, then mix in the flour to a soft dough and let it rise for an hour.
Wrap pieces of the dough around the spicy sausage and the cheddar, then bake the kolaches at 375°F for 20 minutes.
)";

class PastedRecipeCardJourney : public Journey
{
protected:
    // File > Import…, the text pasted with Ctrl+V, Import, quit; the stored recipe of that name.
    ManagedObject* pasteAndImport(const char* text, const QString& name)
    {
        start();
        const bool shown = showImportWindow();
        EXPECT_TRUE(shown) << "File > Import… showed no import window";
        if (!shown)
            return nullptr;
        auto copied = std::make_unique<QMimeData>();
        copied->setText(QString::fromUtf8(text));
        pasteWithKeys(*shownImportView(), std::move(copied));
        settle();
        return importQuitAndFind(name, m_store);
    }

    std::unique_ptr<StoredLibrary> m_store;
};

} // namespace

TEST_F(PastedRecipeCardJourney, ACardsScalingButtonsAreNoIngredient)
{
    ManagedObject* recipe = pasteAndImport(kScaledTacos, QStringLiteral("Fresca Street Tacos"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "2 Tbsp canola oil", "1 (12 oz) package frozen shredded hash brown potatoes",
            "1 1/2 cups chunky salsa", "2 cups shredded cheese", "1 large green bell pepper, diced",
            "6 corn tortillas" }));
}

TEST_F(PastedRecipeCardJourney, StepsThatListTheirIngredientsAgainAllArrive)
{
    ManagedObject* recipe = pasteAndImport(kRhubarbCake, QStringLiteral("Rhubarb Drizzle Cake"));
    ASSERT_TRUE(recipe);
    const QString directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).join(u'|');
    for (const char* step : { "Pickle the rhubarb a day before", "Pour the pickle liquor over the ribbons",
             "The next day, make the cake", "Beat the sugar and butter together",
             "Pour the batter into a lined loaf tin", "Lay the pickled rhubarb over the warm cake" })
        EXPECT_TRUE(directions.contains(QString::fromUtf8(step)))
            << step << " not in " << directions.toStdString();
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("8"));
}

// A real page's whole visible text, when the evaluation data is at hand: its card heads the last
// group of ingredients "Parmesan cream sauce", which the labels take for a step on that page.
TEST_F(PastedRecipeCardJourney, AGroupsHeadingTheLabelsMissKeepsTheWholeListOfAPage)
{
    QFile text(evaluationDataPath(
        QStringLiteral("recipes/recipe-scrapers/pages-dev/text/afullliving.com__afullliving_2.txt")));
    if (!text.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QByteArray page = text.readAll();
    ManagedObject* recipe = pasteAndImport(
        page.constData(), QStringLiteral("Steak and Shrimp Skillet with Garlic Parmesan Cream Sauce"));
    ASSERT_TRUE(recipe);
    const QStringList ingredients = StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"));
    for (const char* line : { "2 tablespoons neutral oil", "¼ teaspoon smoked paprika to taste",
             "1 medium onion diced", "1 cup heavy whipping cream" })
        EXPECT_TRUE(ingredients.contains(QString::fromUtf8(line)))
            << line << " not in " << ingredients.join(u'|').toStdString();
    EXPECT_FALSE(ingredients.contains(QStringLiteral("Parmesan cream sauce")));
}

TEST_F(PastedRecipeCardJourney, ARecipeKeepsItsOwnStepsWhenAnotherRecipesCardFollows)
{
    ManagedObject* recipe = pasteAndImport(kHuevosRancheros, QStringLiteral("Huevos Rancheros"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList({ "Heat the salsa ranchera in a small pan until warmed through.",
            "Fry the tortillas in a little oil until lightly crisp and set them on a plate.",
            "Fry the eggs sunny side up and lay them over the tortillas with the warm sauce." }));
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 6);
}

TEST_F(PastedRecipeCardJourney, ACardsEquipmentIsNoIngredientAndItsNumberedStepsAllArrive)
{
    ManagedObject* recipe = pasteAndImport(kBerrySalad, QStringLiteral("Grilled Chicken Berry Salad"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 lb chicken breast", "1 tbsp olive oil", "2 tsp chili powder", "1 tsp salt",
            "6 cups baby spinach", "1 cup mixed berries", "2 oz goat cheese crumbles" }));
    const QString directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).join(u'|');
    for (const char* step : { "Rub the chicken with the oil", "Grill the chicken over medium-high heat",
             "Arrange the spinach on a platter" })
        EXPECT_TRUE(directions.contains(QString::fromUtf8(step)))
            << step << " not in " << directions.toStdString();
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("4"));
}

TEST_F(PastedRecipeCardJourney, ItemsWithoutAnAmountAtTheEndOfTheListStayInIt)
{
    ManagedObject* recipe = pasteAndImport(kShakshuka, QStringLiteral("Green Shakshuka"));
    ASSERT_TRUE(recipe);
    const QStringList ingredients = StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"));
    EXPECT_EQ(ingredients.size(), 9) << ingredients.join(u'|').toStdString();
    for (const char* line : { "1 yellow onion, slivered", "Salt & pepper", "Plain yogurt, for serving",
             "Hot sauce, for serving" })
        EXPECT_TRUE(ingredients.contains(QString::fromUtf8(line)))
            << line << " not in " << ingredients.join(u'|').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).size(), 3);
}

// A real page's whole visible text, when the evaluation data is at hand: its steps are plain
// paragraphs, and the labels take the last two, after the page's chatter, for no part of the recipe.
TEST_F(PastedRecipeCardJourney, StepsWrittenAsPlainParagraphsAllArrive)
{
    QFile text(evaluationDataPath(
        QStringLiteral("recipes/recipe-scrapers/pages-dev/text/justbento.com__justbento.txt")));
    if (!text.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QByteArray page = text.readAll();
    ManagedObject* recipe
        = pasteAndImport(page.constData(), QStringLiteral("Bento Filler: Orange Juice Carrots"));
    ASSERT_TRUE(recipe);
    const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
    const QString joined = directions.join(u'|');
    for (const char* step : { "Cut the top half of the carrots", "Put the carrots and chili pepper in a pan",
             "When the carrots are cooked, take out the whole chili pepper",
             "This will keep for about 3-4 days" })
        EXPECT_TRUE(joined.contains(QString::fromUtf8(step))) << step << " not in " << joined.toStdString();
    // The variation under its own heading is no step.
    EXPECT_FALSE(joined.contains(QStringLiteral("Omit the salt"))) << joined.toStdString();
}

// A real page's recipe as a user selects it, when the evaluation data is at hand: its method heads
// each group of steps with a short title, and the labels split it there, so that its first steps
// stood apart from the rest. It shows no name of its own.
TEST_F(PastedRecipeCardJourney, TheFirstStepsAboveAStepsTitleArrive)
{
    QFile text(evaluationDataPath(
        QStringLiteral("recipes/recipe-scrapers/pages-dev/selection/homechef.com__homechef.txt")));
    if (!text.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QByteArray page = text.readAll();
    ManagedObject* recipe = pasteAndImport(page.constData(), QStringLiteral("Untitled Recipe"));
    ASSERT_TRUE(recipe);
    const QString joined = StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).join(u'|');
    for (const char* step : { "Once water is boiling, add pasta", "While pasta cooks, prepare ingredients.",
             "Mince garlic.", "Cut mushrooms into", "Plate dish as pictured" })
        EXPECT_TRUE(joined.contains(QString::fromUtf8(step))) << step << " not in " << joined.toStdString();
}

TEST_F(PastedRecipeCardJourney, ACardIsNamedByItsTitleNotByTheLinesUnderIt)
{
    ManagedObject* recipe = pasteAndImport(kKolaches, QStringLiteral("Spicy Sausage and Cheddar Kolaches"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 6);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).size(), 3);
}
