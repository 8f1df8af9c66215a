// Recipes as the web and other programs lay them out, brought into the import window and imported
// with the window's own areas, untouched: the yield and the times arrive as values, each in its
// own field, nutrition never stands for the yield, a shop's lines are no ingredients, a page's
// footer is no step, and a page's sections keep their headings. Each is checked in the store after
// quitting.

#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ManagedObject.h"

#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

namespace
{

using namespace ImportWindowDriving;

const char* const kTacos = R"(Weeknight Chicken Tacos
Servings 6
Calories 458 kcal
Prep 15 mins
Cook 25 mins
Total 40 mins

Ingredients
1 lb chicken thighs
8 small corn tortillas
1 cup salsa
1 avocado, sliced
2 tablespoons lime juice

Instructions
Season the chicken and brown it in a hot skillet for 10 minutes.
Add the salsa and simmer until the chicken is cooked through, 15 minutes.
Shred the chicken and toss it with the lime juice.
Fill the warm tortillas with the chicken and avocado and serve.
)";

// A recipe card copied as text: each label on a line of its own over its value, the yield's
// noun the recipe's own.
const char* const kCookies = R"(Brown Sugar Maple Cookies
PREP TIME
15
minutes
TOTAL TIME
25
minutes
COURSE
Dessert
SERVINGS
18 Cookies

INGREDIENTS
1/2 cup butter, softened
3/4 cup brown sugar
1/3 cup maple syrup
1 egg
1 1/2 cups all-purpose flour
1/2 teaspoon baking soda

INSTRUCTIONS
Cream the butter and brown sugar until light and fluffy.
Beat in the maple syrup and the egg until smooth.
Stir in the flour and baking soda until just combined.
Scoop balls of dough onto a lined tray and bake at 350 degrees F for 10 minutes.
)";

// As a PDF's text gives it: yield and times in one sentence.
const char* const kCornbread = R"(Skillet Cornbread
Serves 4. Prep 10 minutes, cook 25 minutes.

1 cup cornmeal
1 cup all-purpose flour
1 tablespoon baking powder
1 cup milk
2 eggs
1/4 cup melted butter

1. Heat the oven to 425 degrees F with a skillet inside.
2. Whisk the cornmeal, flour and baking powder in a bowl.
3. Stir in the milk, eggs and butter until just combined.
4. Pour into the hot skillet and bake for 25 minutes, until golden.
)";

// A shop's recipe page: each amount above its product's name, the shop's lines between.
const char* const kShop = R"(Truffle Deviled Eggs
Serves 4

Ingredients
Ingredient Checklist
6
eggs
1/4 cup
mayonnaise
1 tsp
Dijon mustard
1 tsp
Truffle salt
1 tsp needed
Black Truffle Sea Salt, 3.5 oz - Add to cart

Directions
1. Boil the eggs for 10 minutes, cool them in ice water and peel them.
2. Halve the eggs and mash the yolks with the mayonnaise and mustard.
3. Spoon the filling back into the whites and sprinkle with the truffle salt.
)";

// A small page with no recipe data, a footer under its steps.
const char* const kSodaBreadPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Irish Soda Bread</title></head><body>
<h1>Irish Soda Bread</h1>
<p>Yield: 1 loaf</p>
<h2>Ingredients</h2>
<ul><li>4 cups all-purpose flour</li><li>1 teaspoon baking soda</li><li>1 teaspoon salt</li>
<li>1 3/4 cups buttermilk</li></ul>
<h2>Directions</h2>
<ol><li>Heat the oven to 425 degrees F and dust a baking sheet with flour.</li>
<li>Whisk the flour, baking soda and salt in a large bowl.</li>
<li>Stir in the buttermilk until a soft dough forms, then shape it into a round loaf.</li>
<li>Cut a deep cross in the top and bake for 40 minutes, until it sounds hollow.</li></ol>
<footer><p>Copyright 2026 The Bread Kitchen. All rights reserved. Subscribe to our newsletter.</p></footer>
</body></html>
)";

// A page whose recipe data splits the method in sections and lists the ingredients twice, in cups
// and in grams, while the page shows the cups.
const char* const kTartPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lemon Tart | A Baking Blog</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Lemon Tart","recipeYield":"8",
"recipeIngredient":["1 1/4 cups all-purpose flour","1/2 cup cold butter","1/4 cup sugar","3 lemons","3 large eggs",
"160g all-purpose flour","115g cold butter","50g sugar","3 lemons","3 large eggs"],
"recipeInstructions":[{"@type":"HowToSection","name":"For the crust:","itemListElement":[
{"@type":"HowToStep","text":"Rub the butter into the flour and sugar and press it into a tart tin."},
{"@type":"HowToStep","text":"Bake the crust for 15 minutes until golden."}]},
{"@type":"HowToSection","name":"For the filling:","itemListElement":[
{"@type":"HowToStep","text":"Whisk the eggs with the juice and zest of the lemons."},
{"@type":"HowToStep","text":"Pour into the crust and bake for 20 minutes until just set."}]}]}
</script></head><body>
<h1>Lemon Tart</h1>
<p>Serves 8</p>
<h2>Ingredients</h2>
<ul><li>1 1/4 cups all-purpose flour</li><li>1/2 cup cold butter</li><li>1/4 cup sugar</li><li>3 lemons</li>
<li>3 large eggs</li></ul>
<h2>Instructions</h2>
<h3>For the crust:</h3>
<ol><li>Rub the butter into the flour and sugar and press it into a tart tin.</li>
<li>Bake the crust for 15 minutes until golden.</li></ol>
<h3>For the filling:</h3>
<ol><li>Whisk the eggs with the juice and zest of the lemons.</li>
<li>Pour into the crust and bake for 20 minutes until just set.</li></ol>
<p>Did you make this? Leave a comment below.</p>
</body></html>
)";

// A page whose recipe microdata holds an old list commented out beside the one it shows.
const char* const kSalsaPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pear Salsa</title></head><body>
<div itemscope itemtype="https://schema.org/Recipe">
<h1 itemprop="name">Pear Salsa</h1>
<p>Serves <span itemprop="recipeYield">4</span></p>
<h2>Ingredients</h2>
<div itemprop="recipeIngredient"><!-- <ul><li>2 old pears</li><li>1 old onion</li><li>1 old lime</li></ul> -->
<ul><li>2 ripe pears, diced</li><li>1 small red onion, chopped</li><li>1 lime, juiced</li>
<li>1/4 cup chopped cilantro</li></ul></div>
<h2>Directions</h2>
<ol itemprop="recipeInstructions"><li>Toss the pears, onion and cilantro in a bowl.</li>
<li>Squeeze the lime over them, season with salt and serve within the hour.</li></ol>
</div></body></html>
)";

// A meal kit's recipe copied as text: one amount, its unit in a plural of its own, over its name.
const char* const kMealKit = R"(Honey Chickpea Bowls
Serves 2

Ingredients
1 cup cooked chickpeas
2 tablespoons olive oil
2 tsps
honey
1 lemon, juiced
salt and pepper

Directions
1. Warm the chickpeas in the olive oil in a pan over medium heat for 5 minutes.
2. Drizzle them with the honey, season with salt and serve them over rice.
)";

// A meal kit's page: each marked ingredient shows its amount, unit and name in blocks of their own.
const char* const kFarroPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Farro Salad</title></head><body>
<div itemscope itemtype="http://schema.org/Recipe">
<h1 itemprop="name">Farro Salad</h1>
<p>Serves <span itemprop="recipeYield">2</span></p>
<h2>Ingredients</h2>
<ul><li itemprop='recipeIngredient'><div><span>1/2</span> <span>cup</span></div><div>Farro</div></li>
<li itemprop='recipeIngredient'><div><span>2</span>
<span>tsps</span></div><div>Honey</div></li>
<li itemprop='recipeIngredient'><div><span>1</span> <span>Tbsp</span></div><div>Cider Vinegar</div></li>
<li itemprop='recipeIngredient'><div><span>2</span></div><div>Persian Cucumbers</div></li></ul>
<h2>Directions</h2>
<ol itemprop="recipeInstructions"><li>Boil the farro in salted water for 20 minutes and drain it.</li>
<li>Whisk the honey with the vinegar, slice the cucumbers and toss everything together.</li></ol>
</div></body></html>
)";

// A recipe with its list shown twice, in cups and in grams, a whole spice on a line of its own.
const char* const kSpiceCake = R"(Spiced Apple Cake
Serves 8

Ingredients
1 cup butter, softened
1 cup brown sugar
4 large eggs
1 1/2 cups self-raising flour
2 apples, peeled and diced
1 clove
1 cinnamon stick
225g butter, softened
225g brown sugar
4 large eggs
275g self-raising flour
2 apples, peeled and diced
1 clove
1 cinnamon stick

Method
Warm the clove and the cinnamon in the butter, leave it to cool and take the spices out.
Beat the spiced butter with the sugar, then beat in the eggs one at a time.
Fold in the flour and the apples and bake at 350 degrees F for 45 minutes.
)";

// A page whose data has no steps and whose story, after them, opens with the data's description.
const char* const kWhippedCreamPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Maple Whipped Cream</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Maple Whipped Cream","recipeYield":"8",
"description":"Whipped cream that holds its shape for days, sweetened with maple syrup.",
"recipeIngredient":["8 oz cream cheese, softened","2 tbsp maple syrup","2 cups heavy cream","1 tsp lemon zest"],
"recipeInstructions":[]}
</script></head><body>
<h1>Maple Whipped Cream</h1><p>Serves 8</p>
<h2>Ingredients</h2><ul><li>8 oz cream cheese, softened</li><li>2 tbsp maple syrup</li>
<li>2 cups heavy cream</li><li>1 tsp lemon zest</li></ul>
<h2>Directions</h2>
<p>Beat the cream cheese and maple syrup in a large bowl until completely smooth.</p>
<p>Pour in a quarter of the cream and beat until smooth, then repeat three more times.</p>
<p>Add the lemon zest and beat once more. Keep it in the refrigerator until you use it.</p>
<p>Whipped cream that holds its shape for days, sweetened with maple syrup.</p>
<p>Start by beating the cream cheese with the syrup, which keeps lumps out of the cream later.</p>
<p>Then add the cream gradually and beat it in until the bowl is full of soft peaks.</p>
<p>Serve it on berries, on warm scones or on pancakes for a slow weekend breakfast.</p>
</body></html>
)";

// A page whose data names its keywords where the ingredients belong, and shows its real list.
const char* const kMacPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Baked Mac and Cheese</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Baked Mac and Cheese","recipeYield":"4",
"recipeIngredient":["Cheese, Pasta, Za'atar"],
"recipeInstructions":["Simmer the macaroni in the milk and butter for 12 minutes, stirring often.",
"Stir in the cheddar, sprinkle with the za'atar and bake at 200C for 15 minutes."]}
</script></head><body>
<h1>Baked Mac and Cheese</h1><p>Serves 4</p>
<h2>Ingredients</h2><ul><li>300g dried macaroni</li><li>600ml whole milk</li><li>65g unsalted butter</li>
<li>150g mature cheddar, grated</li><li>3 tbsp za'atar</li></ul>
<h2>Method</h2><ol><li>Simmer the macaroni in the milk and butter for 12 minutes, stirring often.</li>
<li>Stir in the cheddar, sprinkle with the za'atar and bake at 200C for 15 minutes.</li></ol>
</body></html>
)";

// A recipe card that repeats each step's own ingredients under it and heads its groups of steps
// as it heads their ingredients; the sugar its story names is no nutrition label over its yield.
const char* const kRolls = R"(Sticky Cinnamon Rolls
Soft rolls flavored with cinnamon and light brown sugar, baked in a sticky caramel sauce.
Servings: 12 servings

Ingredients
For the dough
1 1/4 cups whole milk, warmed
2 1/4 tsp active dry yeast
4 3/4 cups all-purpose flour
2 eggs
1/2 cup unsalted butter, softened
For the filling
1/2 cup unsalted butter, softened
1 cup light brown sugar
2 tbsp ground cinnamon

Instructions
For the dough
Mix the yeast and the warm milk together and let it stand for 5 minutes until foamy.
1 1/4 cups whole milk, warmed,2 1/4 tsp active dry yeast
In a large bowl, mix the flour with the eggs and the softened butter, then add the yeast mixture.
4 3/4 cups all-purpose flour,2 eggs,1/2 cup unsalted butter, softened
Knead the dough for 8 minutes, cover it and let it rise for 1 hour.
For the filling
Mix the butter, brown sugar and cinnamon into a smooth paste.
1/2 cup unsalted butter, softened,1 cup light brown sugar,2 tbsp ground cinnamon
Roll out the dough, spread the filling over it and roll it up into a log.
Cut the log into 12 rolls and bake them at 350 degrees F for 30 minutes.
)";

// A recipe card copied as text: each time's label, number and units on lines of their own.
const char* const kScallops = R"(Grilled Scallops
Prep Time
5
minutes
mins
Cook Time
10
minutes
mins
Marinating Time
15
minutes
mins
Total Time
30
minutes
mins
Servings
4

Ingredients
1 lb sea scallops
2 tablespoons olive oil
1 lemon, juiced
2 cloves garlic, minced

Instructions
Whisk the olive oil, lemon juice and garlic in a bowl and toss the scallops in it.
Let the scallops marinate for 15 minutes.
Grill the scallops over high heat for 2 to 3 minutes on each side and serve.
)";

// The same with the number beside its label, and a time of its own among the recipe's.
const char* const kBananaLoaf = R"(Brown Butter Banana Loaf
Prep Time 10
minutes
 mins
Cook Time 1
hour
 hr 5
minutes
 mins
Cooling Time 5
minutes
 mins
Total Time 1
hour
 hr 20
minutes
 mins
Course Breakfast, Dessert, Snack
Servings 8

Ingredients
3 ripe bananas, mashed
1/3 cup melted butter
3/4 cup sugar
1 egg, beaten
1 teaspoon baking soda
1 1/2 cups all-purpose flour

Instructions
Heat the oven to 350 degrees F and butter a loaf pan.
Mix the butter into the mashed bananas, then the sugar, egg and baking soda.
Stir in the flour and pour the batter into the pan.
Bake for 1 hour and 5 minutes and let it cool before slicing.
)";

// A recipe card copied as text: its fields run together into one line under the name.
const char* const kPancakes = R"(Lemon Ricotta Pancakes
4.8 from 60 reviews
Author: Morgan  Prep Time: 10 minutes  Cook Time: 15 minutes  Total Time: 25 minutes  Yield: 8 pancakes 1x
PRINT RECIPE

Ingredients
1 cup all-purpose flour
2 teaspoons baking powder
1 cup ricotta cheese
3/4 cup milk
2 eggs
1 lemon, zested

Instructions
Whisk the flour and baking powder in a large bowl.
Beat the ricotta, milk, eggs and lemon zest together and stir them into the flour.
Cook scoops of batter on a buttered griddle for 2 minutes on each side and serve warm.
)";

// A recipe card copied as text: its times run together into one line, two of them as hours and
// minutes.
const char* const kApplePie = R"(Dutch Apple Pie
4.7 from 12 reviews
Prep Time: 00:20 Cook Time: 01:00 Total Time: 1 hour 20 minutes
PRINT RECIPE

Ingredients
1 unbaked 9-inch pie crust
6 cups sliced apples
3/4 cup sugar
1 teaspoon ground cinnamon
1 cup all-purpose flour
1/2 cup cold butter

Instructions
Heat the oven to 375 degrees F and fit the crust into a pie plate.
Toss the apples with the sugar and cinnamon and pile them into the crust.
Rub the butter into the flour, scatter it over the apples and bake for 1 hour.
)";

// A recipe card that heads each group of ingredients with the group's name in capitals.
const char* const kCheesecakeCups = R"(No-Bake Cheesecake Cups

Ingredients
Graham Cracker Crust
1 1/2 cups graham cracker crumbs
3 tbsp granulated sugar
1/3 cup salted butter, melted
Cheesecake Filling
16 ounces cream cheese, softened
1/2 cup powdered sugar
1 teaspoon vanilla extract

Instructions
Stir the crumbs, sugar and butter together and press them into 12 lined muffin cups.
Beat the cream cheese, powdered sugar and vanilla until smooth.
Spoon the filling over the crusts and chill for 4 hours before serving.
)";

class WebRecipeFieldsJourney : public Journey
{
protected:
    void openImportWindow()
    {
        start();
        ASSERT_TRUE(showImportWindow()) << "File > Import… showed no import window";
    }

    void paste(const char* text)
    {
        auto copied = std::make_unique<QMimeData>();
        copied->setText(QString::fromUtf8(text));
        pasteWithKeys(*shownImportView(), std::move(copied));
        settle();
    }

    void open(const QString& fileName, const QByteArray& contents)
    {
        const QString path = m_files.filePath(fileName);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        ASSERT_NO_FATAL_FAILURE(openInImportWindow(*shownImportWindow(), path));
    }

    // Presses Import and quits; the stored recipe of that name, read from the store.
    ManagedObject* importAndReopen(const QString& name) { return importQuitAndFind(name, m_store); }

    static std::string field(ManagedObject* recipe, const char* key)
    {
        return recipe->valueForKey(QString::fromLatin1(key)).toString().toStdString();
    }

    QTemporaryDir m_files;
    std::unique_ptr<StoredLibrary> m_store;
};

} // namespace

TEST_F(WebRecipeFieldsJourney, ServingsBesideCaloriesAndThreeTimesArriveAsValues)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kTacos);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Weeknight Chicken Tacos"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "yield"), "6");
    EXPECT_EQ(field(recipe, "prepTime"), "15 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "25 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "40 minutes");
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 5);
}

TEST_F(WebRecipeFieldsJourney, ACardsYieldUnderItsLabelArrivesWithItsOwnNoun)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kCookies);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Brown Sugar Maple Cookies"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "yield"), "18 Cookies");
    EXPECT_EQ(field(recipe, "totalTime"), "25 minutes");
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 6);
}

TEST_F(WebRecipeFieldsJourney, APdfsSentenceGivesTheYieldAndEachTime)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    const QString pdf = m_files.filePath(QStringLiteral("Skillet Cornbread.pdf"));
    writeTextAsPdf(pdf, QString::fromUtf8(kCornbread));
    ASSERT_NO_FATAL_FAILURE(openInImportWindow(*shownImportWindow(), pdf));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Skillet Cornbread"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "yield"), "4");
    EXPECT_EQ(field(recipe, "prepTime"), "10 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "25 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "35 minutes");
}

TEST_F(WebRecipeFieldsJourney, AmountsAboveTheirNamesMakeOneLineAndTheShopsLinesNone)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kShop);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Truffle Deviled Eggs"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "6 eggs", "1/4 cup mayonnaise", "1 tsp Dijon mustard", "1 tsp Truffle salt" }));
    for (ManagedObject* ingredient : m_store->all(QStringLiteral("Ingredient"))) {
        const QString name = ingredient->valueForKey(QStringLiteral("name")).toString();
        EXPECT_FALSE(name.contains(QStringLiteral("needed")) || name.contains(QStringLiteral("cart")))
            << "a base ingredient \"" << name.toStdString() << "\"";
    }
}

TEST_F(WebRecipeFieldsJourney, APagesFooterIsNoStep)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("soda-bread.html"), kSodaBreadPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Irish Soda Bread"));
    ASSERT_TRUE(recipe);
    const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
    EXPECT_EQ(directions.size(), 4) << directions.join(u'|').toStdString();
    EXPECT_EQ(field(recipe, "yield"), "1 loaf");
}

TEST_F(WebRecipeFieldsJourney, ACardWithEachStepsIngredientsUnderItArrivesWithAllItsStepsAndItsYield)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kRolls);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Sticky Cinnamon Rolls"));
    ASSERT_TRUE(recipe);
    const QString directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).join(u'|');
    for (const char* step :
        { "Mix the yeast and the warm milk", "mix the flour with the eggs", "Knead the dough",
            "Mix the butter, brown sugar and cinnamon", "Roll out the dough", "Cut the log into 12 rolls" })
        EXPECT_TRUE(directions.contains(QString::fromUtf8(step)))
            << step << " not in " << directions.toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 8);
    EXPECT_EQ(field(recipe, "yield"), "12 servings");
}

TEST_F(WebRecipeFieldsJourney, ATimeOfItsOwnAmongACardsTimesLosesNoneOfThem)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kBananaLoaf);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Brown Butter Banana Loaf"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "prepTime"), "10 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "1 hour 5 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "1 hour 20 minutes");
}

TEST_F(WebRecipeFieldsJourney, ACardsFieldsRunIntoOneLineArriveAsValues)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kPancakes);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Lemon Ricotta Pancakes"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "yield"), "8 pancakes");
    EXPECT_EQ(field(recipe, "prepTime"), "10 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "15 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "25 minutes");
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 6);
}

TEST_F(WebRecipeFieldsJourney, ACardsTimesRunIntoOneLineArriveEachInItsField)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kApplePie);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Dutch Apple Pie"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "prepTime"), "20 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "1 hour");
    EXPECT_EQ(field(recipe, "totalTime"), "1 hour 20 minutes");
}

TEST_F(WebRecipeFieldsJourney, AGroupsNameInCapitalsIsNoIngredient)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kCheesecakeCups);
    ManagedObject* recipe = importAndReopen(QStringLiteral("No-Bake Cheesecake Cups"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 1/2 cups graham cracker crumbs", "3 tbsp granulated sugar",
            "1/3 cup salted butter, melted", "16 ounces cream cheese, softened", "1/2 cup powdered sugar",
            "1 teaspoon vanilla extract" }));
}

TEST_F(WebRecipeFieldsJourney, EachTimeOfACardSetOverFourLinesArrives)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kScallops);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Grilled Scallops"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(field(recipe, "prepTime"), "5 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "10 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "30 minutes");
    EXPECT_EQ(field(recipe, "yield"), "4");
}

// A real page's whole visible text, from a site the line labels never learned from, when the
// evaluation data is at hand: between the story's title and the recipe card stand a byline, the
// tools and questions that read like names; the recipe is stored under its own.
TEST_F(WebRecipeFieldsJourney, AWholePagePastedIsNamedAfterItsRecipe)
{
    const QString stem = QStringLiteral(KITCHORA_SOURCE_DIR
        "/../shared/evaldata/recipes/recipe-scrapers/pages-dev/realmomnutrition.com__realmomnutrition_1");
    QFile text(QStringLiteral("%1").arg(stem).replace(
                   QStringLiteral("pages-dev/"), QStringLiteral("pages-dev/text/"))
        + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no evaluation data";
    const QByteArray page = text.readAll();
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(page.constData());
    ManagedObject* recipe
        = importAndReopen(QStringLiteral("Easy Lemonade (Made with Fresh + Bottled Lemon Juice)"));
    ASSERT_TRUE(recipe);
    EXPECT_GE(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 3);
}

// The page's sections keep their headings among the steps, the first one too, and the list its
// data gives twice comes once, as the page shows it.
TEST_F(WebRecipeFieldsJourney, APagesSectionsStayWithTheirStepsAndItsListComesOnce)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("lemon-tart.html"), kTartPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Lemon Tart"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList(
            { "For the crust:", "Rub the butter into the flour and sugar and press it into a tart tin.",
                "Bake the crust for 15 minutes until golden.",
                "For the filling:", "Whisk the eggs with the juice and zest of the lemons.",
                "Pour into the crust and bake for 20 minutes until just set." }));
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 1/4 cups all-purpose flour", "1/2 cup cold butter", "1/4 cup sugar", "3 lemons",
            "3 large eggs" }));
}

// What a page keeps commented out inside its recipe's data is no ingredient.
TEST_F(WebRecipeFieldsJourney, AListAPageCommentedOutIsNoIngredient)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("pear-salsa.html"), kSalsaPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Pear Salsa"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "2 ripe pears, diced", "1 small red onion, chopped", "1 lime, juiced",
            "1/4 cup chopped cilantro" }));
}

// An amount over its name joins it, its unit in a plural the units do not list too.
TEST_F(WebRecipeFieldsJourney, AnAmountInAPluralUnitOverItsNameJoinsIt)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kMealKit);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Honey Chickpea Bowls"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 cup cooked chickpeas", "2 tablespoons olive oil", "2 tsps honey", "1 lemon, juiced",
            "salt and pepper" }));
}

// Each ingredient a page's data marks is one line, its amount and unit laid out apart or not.
TEST_F(WebRecipeFieldsJourney, AnAmountAPageSetsApartFromItsNameIsOneIngredientWithIt)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("farro-salad.html"), kFarroPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Farro Salad"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1/2 cup Farro", "2 tsps Honey", "1 Tbsp Cider Vinegar", "2 Persian Cucumbers" }));
}

// A list shown twice over comes once, and a whole spice over another is an ingredient of its own.
TEST_F(WebRecipeFieldsJourney, AListShownTwiceComesOnceWithEachSpiceOnItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    paste(kSpiceCake);
    ManagedObject* recipe = importAndReopen(QStringLiteral("Spiced Apple Cake"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 cup butter, softened", "1 cup brown sugar", "4 large eggs",
            "1 1/2 cups self-raising flour", "2 apples, peeled and diced", "1 clove", "1 cinnamon stick" }));
}

// The steps a page shows without data for them end where its story begins.
TEST_F(WebRecipeFieldsJourney, StepsThePageShowsWithoutDataEndWhereItsStoryBegins)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("whipped-cream.html"), kWhippedCreamPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Maple Whipped Cream"));
    ASSERT_TRUE(recipe);
    const QStringList directions = StoredLibrary::itemTexts(recipe, QStringLiteral("directions"));
    ASSERT_EQ(directions.size(), 3) << directions.join(u'|').toStdString();
    EXPECT_TRUE(directions.first().startsWith(QStringLiteral("Beat the cream cheese")));
}

// Data whose one ingredient is the page's keywords leaves the page's own list to be imported.
TEST_F(WebRecipeFieldsJourney, APagesListWinsOverDataThatNamesOnlyItsKeywords)
{
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("mac-and-cheese.html"), kMacPage));
    ManagedObject* recipe = importAndReopen(QStringLiteral("Baked Mac and Cheese"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 5)
        << StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).join(u'|').toStdString();
}
