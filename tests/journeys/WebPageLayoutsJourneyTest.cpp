// Pages laid out in ways the lists of a recipe do not expect, opened as HTML in the import window
// and imported with the window's own areas, untouched: the data's headings and equipment are no
// ingredients, a photo's credit between the steps is no step, steps listing their own ingredients
// under them stay one list, a method shown above the ingredients is kept, and a card's scaling
// buttons are no ingredient; a name loses its closing "recipe", an ingredient named after a
// colon stays, and the heading of a group listed after the ingredients is none of them. Each is
// checked in the store after quitting.

#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ManagedObject.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace
{

using namespace ImportWindowDriving;

// Recipe data that lists a group's heading and the equipment among the ingredients, over a page
// that shows them as such, with a photo's credit under each picture between the steps.
const char* const kVealPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Veal Steak Vesuvio</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Veal Steak Vesuvio","recipeYield":"4",
"recipeIngredient":["2 veal shoulder steaks, cut 1 inch thick","2 baking potatoes, cut into wedges",
"1 lemon, cut into wedges","For the seasoning","2 tablespoons olive oil","3 cloves garlic, minced",
"1 teaspoon dried oregano","Broiler Pan","Pastry Brush"],
"recipeInstructions":[
{"@type":"HowToStep","text":"Combine the oil, garlic and oregano and brush half of it on the veal steaks."},
{"@type":"HowToStep","text":"Toss the potatoes with the rest and set everything on the rack of the broiler pan."},
{"@type":"HowToStep","text":"Broil for 26 to 28 minutes, turning once, and squeeze the lemon over them to serve."}]}
</script></head><body>
<h1>Veal Steak Vesuvio</h1>
<p>Serves 4</p>
<h2>Ingredients</h2>
<ul><li>2 veal shoulder steaks, cut 1 inch thick</li><li>2 baking potatoes, cut into wedges</li>
<li>1 lemon, cut into wedges</li></ul>
<h3>For the seasoning</h3>
<ul><li>2 tablespoons olive oil</li><li>3 cloves garlic, minced</li><li>1 teaspoon dried oregano</li></ul>
<h3>Equipment</h3>
<ul><li>Broiler Pan</li><li>Pastry Brush</li></ul>
<h2>Instructions</h2>
<p>Combine the oil, garlic and oregano and brush half of it on the veal steaks.</p>
<figure><img src="veal-1.jpg" alt=""><figcaption>Diana Smith</figcaption></figure>
<p>Toss the potatoes with the rest and set everything on the rack of the broiler pan.</p>
<figure><img src="veal-2.jpg" alt=""><figcaption>Diana Smith</figcaption></figure>
<p>Broil for 26 to 28 minutes, turning once, and squeeze the lemon over them to serve.</p>
<p>Did you make this? Leave a comment below.</p>
</body></html>
)";

// A card that lists each step's own ingredients under it, more of them than the steps' usual gap.
const char* const kRhubarbPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Rhubarb Loaf Cake</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Rhubarb Loaf Cake",
"recipeIngredient":["175g caster sugar","175g unsalted butter","3 eggs","225g self-raising flour",
"50g ground almonds","1 tsp baking powder","50ml whole milk","200g rhubarb, finely chopped"],
"recipeInstructions":[
{"@type":"HowToStep","text":"Preheat the oven to 180C and line a loaf tin with baking paper."},
{"@type":"HowToStep","text":"Beat the sugar and butter until light and fluffy, then fold in everything else."},
{"@type":"HowToStep","text":"Pour the batter into the tin and bake for 1 hour, until a skewer comes out clean."}]}
</script></head><body>
<h1>Rhubarb Loaf Cake</h1>
<h2>Ingredients</h2>
<ul><li>175g caster sugar</li><li>175g unsalted butter</li><li>3 eggs</li><li>225g self-raising flour</li>
<li>50g ground almonds</li><li>1 tsp baking powder</li><li>50ml whole milk</li>
<li>200g rhubarb, finely chopped</li></ul>
<h2>Method</h2>
<ol><li><p>Preheat the oven to 180C and line a loaf tin with baking paper.</p></li>
<li><p>Beat the sugar and butter until light and fluffy, then fold in everything else.</p>
<ul><li>175g caster sugar</li><li>175g unsalted butter</li><li>225g self-raising flour</li>
<li>50g ground almonds</li><li>1 tsp baking powder</li><li>50ml whole milk</li>
<li>200g rhubarb, finely chopped</li></ul></li>
<li><p>Pour the batter into the tin and bake for 1 hour, until a skewer comes out clean.</p></li></ol>
<p>First published in 2026</p>
</body></html>
)";

// A page without data that shows its method above the ingredients, and the buttons that scale
// the card above the ingredients.
const char* const kToastiePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Cheese Toastie</title></head><body>
<nav><a href="/">Home</a> <a href="/recipes">Recipes</a></nav>
<h1>Cheese Toastie</h1>
<h2>Method</h2>
<ol><li>Preheat a sandwich press.</li>
<li>Spread pesto on one slice of bread and layer it with the cheese, tomato and spinach.</li>
<li>Close the sandwich and cook it in the press for 3 to 4 minutes, until the cheese melts.</li>
<li>Allow it to cool slightly before serving.</li></ol>
<p>Makes: 1</p>
<h2>Ingredients</h2>
<p>1/2x1x2x</p>
<ul><li>1 tbsp basil pesto</li><li>1 slice cheddar cheese</li><li>3 slices tomato</li>
<li>2 slices sourdough bread</li><li>1 handful baby spinach</li></ul>
<p><a href="#top">to the top</a></p>
<footer><p>Privacy Policy</p></footer>
</body></html>
)";

// Data without ingredients whose steps name the last group of the page's list word for word.
const char* const kPestoPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pasta with Pesto</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Pasta with Pesto","recipeInstructions":[
{"@type":"HowToStep","text":"Cook the pasta in salted water until al dente and drain it."},
{"@type":"HowToStep","text":"For the pesto, blend 1 large lemon, 20g fresh coriander, roughly chopped, 40g pine nuts, lightly toasted, and 90ml olive oil until smooth."},
{"@type":"HowToStep","text":"Toss the pasta with the pesto and serve."}]}
</script></head><body>
<h1>Pasta with Pesto</h1>
<p>Serves 4</p>
<h2>Ingredients</h2>
<p>For the pasta:</p>
<table><tr><td>400g</td><td>dried fusilli</td></tr><tr><td>1 tbsp</td><td>salt</td></tr></table>
<p>For the pesto:</p>
<table><tr><td>1</td><td>large lemon</td></tr><tr><td>20g</td><td>fresh coriander, roughly chopped</td></tr>
<tr><td>40g</td><td>pine nuts, lightly toasted</td></tr><tr><td>90ml</td><td>olive oil</td></tr></table>
<h2>Method</h2>
<p>Cook the pasta in salted water until al dente and drain it.</p>
<p>For the pesto, blend 1 large lemon, 20g fresh coriander, roughly chopped, 40g pine nuts, lightly toasted, and 90ml olive oil until smooth.</p>
<p>Toss the pasta with the pesto and serve.</p>
</body></html>
)";

// A page whose data and heading name the recipe with a closing "recipe" and list an ingredient
// named after a colon, with a short first step under the method's heading.
const char* const kChilliPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Chilli con carne recipe</title>
<script type="application/ld+json">
{"@context":"https://schema.org","@type":"Recipe","name":"Chilli con carne recipe","recipeYield":"4",
"recipeIngredient":["500g beef mince","1 onion, chopped","400g can kidney beans, drained",
"400g can chopped tomatoes","2 tsp chilli powder","For serving: lemon wedges"],
"recipeInstructions":[
{"@type":"HowToStep","text":"Preheat the oven."},
{"@type":"HowToStep","text":"Brown the mince with the onion in a casserole, then stir in the chilli powder."},
{"@type":"HowToStep","text":"Add the tomatoes and beans, cover and cook in the oven for an hour."}]}
</script></head><body>
<h1>Chilli con carne recipe</h1>
<p>Serves 4</p>
<h2>Ingredients</h2>
<ul><li>500g beef mince</li><li>1 onion, chopped</li><li>400g can kidney beans, drained</li>
<li>400g can chopped tomatoes</li><li>2 tsp chilli powder</li><li>For serving: lemon wedges</li></ul>
<h2>Method</h2>
<p>Preheat the oven.</p>
<p>Brown the mince with the onion in a casserole, then stir in the chilli powder.</p>
<p>Add the tomatoes and beans, cover and cook in the oven for an hour.</p>
</body></html>
)";

// A page without data that lists its optional ingredients apart, under a heading of their own.
const char* const kRibsPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Smoked Baby Back Ribs</title></head><body>
<nav><a href="/">Home</a> <a href="/recipes">Recipes</a></nav>
<h1>Smoked Baby Back Ribs</h1>
<p>Serves 4</p>
<h2>Ingredients</h2>
<ul><li>2 racks of baby back ribs</li><li>1 cup of apple cider vinegar for spritzing</li>
<li>5 pats of butter</li><li>1 cup of brown sugar</li></ul>
<p>Optional</p>
<ul><li>Your favorite BBQ sauce. We love a sweet one</li><li>Pepper jelly rib candy</li></ul>
<h2>Method</h2>
<p>Heat the smoker to 275 degrees with hickory wood.</p>
<p>Smoke the ribs for 3 hours, spritzing them with the vinegar every hour.</p>
<p>Wrap the ribs in foil with the butter and the brown sugar and smoke them for 90 minutes more.</p>
<footer><p>Privacy Policy</p></footer>
</body></html>
)";

class WebPageLayoutsJourney : public Journey
{
protected:
    // File > Import…, the page opened in the window, Import pressed and the program quit: the
    // stored recipe of that name, read from the store.
    ManagedObject* importPage(const char* fileName, const char* page, const QString& name)
    {
        start();
        const bool shown = showImportWindow();
        EXPECT_TRUE(shown) << "File > Import… showed no import window";
        if (!shown)
            return nullptr;
        const QString path = m_files.filePath(QString::fromLatin1(fileName));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
        file.close();
        openInImportWindow(*shownImportWindow(), path);
        return importQuitAndFind(name, m_store);
    }

    static QStringList items(ManagedObject* recipe, const char* key)
    {
        return StoredLibrary::itemTexts(recipe, QString::fromLatin1(key));
    }

    QTemporaryDir m_files;
    std::unique_ptr<StoredLibrary> m_store;
};

} // namespace

TEST_F(WebPageLayoutsJourney, TheDatasHeadingsEquipmentAndPhotoCreditsAreNoPartOfTheRecipe)
{
    ManagedObject* recipe = importPage("veal.html", kVealPage, QStringLiteral("Veal Steak Vesuvio"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(items(recipe, "ingredients"),
        QStringList({ "2 veal shoulder steaks, cut 1 inch thick", "2 baking potatoes, cut into wedges",
            "1 lemon, cut into wedges", "2 tablespoons olive oil", "3 cloves garlic, minced",
            "1 teaspoon dried oregano" }));
    EXPECT_EQ(items(recipe, "directions"),
        QStringList({ "Combine the oil, garlic and oregano and brush half of it on the veal steaks.",
            "Toss the potatoes with the rest and set everything on the rack of the broiler pan.",
            "Broil for 26 to 28 minutes, turning once, and squeeze the lemon over them to serve." }));
    for (ManagedObject* ingredient : m_store->all(QStringLiteral("Ingredient"))) {
        const QString name = ingredient->valueForKey(QStringLiteral("name")).toString().toLower();
        EXPECT_FALSE(name.contains(QStringLiteral("for the seasoning"))
            || name == QStringLiteral("broiler pan") || name == QStringLiteral("pastry brush"))
            << "a base ingredient \"" << name.toStdString() << "\"";
    }
}

TEST_F(WebPageLayoutsJourney, StepsListingTheirOwnIngredientsArriveWhole)
{
    ManagedObject* recipe = importPage("rhubarb.html", kRhubarbPage, QStringLiteral("Rhubarb Loaf Cake"));
    ASSERT_TRUE(recipe);
    const QStringList directions = items(recipe, "directions");
    ASSERT_FALSE(directions.isEmpty());
    EXPECT_EQ(directions.first(), "Preheat the oven to 180C and line a loaf tin with baking paper.");
    EXPECT_EQ(directions.last(),
        "Pour the batter into the tin and bake for 1 hour, until a skewer comes out clean.");
    EXPECT_EQ(items(recipe, "ingredients").size(), 8);
}

TEST_F(WebPageLayoutsJourney, AMethodAboveTheIngredientsIsKeptAndTheScalingButtonsAreNoIngredient)
{
    ManagedObject* recipe = importPage("toastie.html", kToastiePage, QStringLiteral("Cheese Toastie"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(items(recipe, "ingredients"),
        QStringList({ "1 tbsp basil pesto", "1 slice cheddar cheese", "3 slices tomato",
            "2 slices sourdough bread", "1 handful baby spinach" }));
    const QStringList directions = items(recipe, "directions");
    EXPECT_EQ(directions.size(), 4) << directions.join(u'|').toStdString();
}

TEST_F(WebPageLayoutsJourney, TheLastGroupOfIngredientsTheStepsNameStaysWithTheIngredients)
{
    ManagedObject* recipe = importPage("pesto.html", kPestoPage, QStringLiteral("Pasta with Pesto"));
    ASSERT_TRUE(recipe);
    const QStringList ingredients = items(recipe, "ingredients");
    EXPECT_EQ(ingredients.size(), 6) << ingredients.join(u'|').toStdString();
    const QStringList directions = items(recipe, "directions");
    ASSERT_FALSE(directions.isEmpty());
    EXPECT_EQ(directions.first(), "Cook the pasta in salted water until al dente and drain it.")
        << directions.join(u'|').toStdString();
}

TEST_F(WebPageLayoutsJourney, TheNameComesWithoutItsClosingRecipeAndAnItemNamedAfterAColonStays)
{
    ManagedObject* recipe = importPage("chilli.html", kChilliPage, QStringLiteral("Chilli con carne"));
    ASSERT_TRUE(recipe) << "no recipe named without its closing \"recipe\"";
    const QStringList ingredients = items(recipe, "ingredients");
    EXPECT_EQ(ingredients.size(), 6) << ingredients.join(u'|').toStdString();
    EXPECT_EQ(ingredients.value(5), QStringLiteral("For serving: lemon wedges"));
    const QStringList directions = items(recipe, "directions");
    ASSERT_EQ(directions.size(), 3) << directions.join(u'|').toStdString();
    EXPECT_EQ(directions.first(), QStringLiteral("Preheat the oven."));
}

TEST_F(WebPageLayoutsJourney, AGroupListedAfterTheIngredientsJoinsThemWithoutItsHeading)
{
    ManagedObject* recipe = importPage("ribs.html", kRibsPage, QStringLiteral("Smoked Baby Back Ribs"));
    ASSERT_TRUE(recipe);
    EXPECT_EQ(items(recipe, "ingredients"),
        QStringList({ "2 racks of baby back ribs", "1 cup of apple cider vinegar for spritzing",
            "5 pats of butter", "1 cup of brown sugar", "Your favorite BBQ sauce. We love a sweet one",
            "Pepper jelly rib candy" }));
    EXPECT_EQ(items(recipe, "directions").size(), 3);
}
