// A web page saved from a recipe site opened in the import window: the page's own recipe data
// places the areas over its name, ingredients, directions and notes, and Import brings in what the
// data holds for the fields whose areas the user left alone (the steps as the page shows them), there
// at the next launch.

#include "ImportArea.h"
#include "Journey.h"
#include "RecipeImportView.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace
{

// The data names the lines a little differently from the page; the data's wording is imported.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>Harvest Apple Crumble - A Kitchen Blog</title>
<script type="application/ld+json">{"@context":"https://schema.org","@graph":[
{"@type":"WebSite","name":"A Kitchen Blog"},
{"@type":["Recipe"],"name":"Harvest Apple Crumble","recipeYield":"6",
 "recipeIngredient":["6 apples, peeled and sliced","1 cup flour","1/2 cup brown sugar","1/2 cup butter, cold",
  "1 tsp cinnamon"],
 "recipeInstructions":[{"@type":"HowToSection","name":"Fruit","itemListElement":[
  {"@type":"HowToStep","text":"Heat the oven to 375 degrees F and butter a baking dish."},
  {"@type":"HowToStep","text":"Toss the apples with the cinnamon and spread them in the dish."}]},
  {"@type":"HowToSection","name":"Topping","itemListElement":[
  {"@type":"HowToStep","text":"Rub the butter into the flour and sugar, scatter over the apples and bake 40 minutes."}]},
  {"@type":"HowToTip","text":"The crumble keeps for two days; warm it through before serving."}]}]}
</script></head><body>
<nav>Home | Recipes | About</nav>
<h1>Harvest Apple Crumble</h1>
<p>Every autumn we pick apples, and every autumn this crumble comes out of the oven. Butter, sugar,
flour: nothing more.</p>
<div class="card"><h2>Harvest Apple Crumble</h2><p>Serves 6</p>
<h3>Ingredients</h3>
<p><b>Fruit</b></p><ul><li>6 apples, peeled and sliced</li><li>1 teaspoon cinnamon</li></ul>
<p><b>Topping</b></p><ul><li>1 cup flour</li><li>&frac12; cup brown sugar</li><li>&frac12; cup cold butter</li></ul>
<h3>Instructions</h3>
<ol><li>Heat the oven to 375 degrees F and butter a baking dish.</li>
<li>Toss the apples with the cinnamon and spread them in the dish.</li>
<li>Rub the butter into the flour and sugar, scatter over the apples and bake 40 minutes.</li></ol>
<h3>Notes</h3><p>The crumble keeps for two days; warm it through before serving.</p>
</div><footer>Leave a comment</footer></body></html>
)";

// A page whose recipe its scripts draw: the saved page shows none of it, its data holds it all.
const char* const kDrawnPage = R"(<!DOCTYPE html>
<html><head><title>Skillet Cornbread - Another Blog</title>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Recipe",
 "name":"Skillet Cornbread","recipeYield":["8","8 wedges"],"prepTime":"PT10M","cookTime":"PT25M",
 "totalTime":"PT35M",
 "recipeIngredient":["1 cup cornmeal","1 cup flour","1 tablespoon baking powder","1 teaspoon salt",
  "1 cup milk","2 eggs","1/4 cup melted butter"],
 "recipeInstructions":[{"@type":"HowToStep","text":"Heat the oven to 425 degrees F with the skillet inside."},
  {"@type":"HowToStep","text":"Whisk the dry things, then stir in the milk, eggs and butter."},
  {"@type":"HowToStep","text":"Pour into the hot skillet and bake 25 minutes."}]}
</script></head><body>
<nav>Home | Recipes | About</nav>
<h1>Skillet Cornbread</h1>
<p>A crisp edge and a tender middle.</p>
<div id="recipe-card">Loading the recipe…</div>
<footer>Copyright 2026 Another Blog. Subscribe to our newsletter.</footer></body></html>
)";

class StructuredDataImportJourney : public Journey
{
protected:
    QWidget* importWindow()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->findChild<RecipeImportView*>())
                return top;
        }
        return nullptr;
    }

    QPushButton* buttonTitled(const QString& title)
    {
        for (QPushButton* button : importWindow()->findChildren<QPushButton*>()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    // The page saved from a browser, opened through File > Import… and Open…: the user picks it in
    // the file dialog.
    void openSavedPage(const char* html, const QString& name)
    {
        const QString path = folder.filePath(name);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(html);
        }
        start();
        trigger(QStringLiteral("File"), QStringLiteral("Import…"));
        ASSERT_TRUE(importWindow()) << "File > Import… showed no import window";
        importWindow()->resize(760, 1000);
        settle();
        ASSERT_NO_FATAL_FAILURE(openInImportWindow(*importWindow(), path));
    }

    QTemporaryDir folder;

    QPushButton* importButton() { return buttonTitled(QStringLiteral("Import")); }

    // Import pressed once, then the program quit by its menu.
    void importAndQuit()
    {
        ASSERT_TRUE(importButton() && importButton()->isEnabled());
        importButton()->click();
        settle();
        quitByMenu();
    }

    static std::string field(ManagedObject* recipe, const char* key)
    {
        return recipe->valueForKey(QString::fromLatin1(key)).toString().toStdString();
    }

    // The lines the area of this label covers, as the import will take them.
    QStringList linesUnder(const QString& label)
    {
        RecipeImportView* view = importWindow()->findChild<RecipeImportView*>();
        for (const auto& area : view->currentImportAreas()) {
            if (area->key() != label)
                continue;
            const Range covered = view->textLayout().glyphRangeForBoundingRect(area->frame());
            QStringList lines;
            for (const QString& line : view->string().mid(covered.location, covered.length).split(u'\n')) {
                if (!line.trimmed().isEmpty())
                    lines.append(line.trimmed());
            }
            return lines;
        }
        return {};
    }
};

TEST_F(StructuredDataImportJourney, OpenedRecipePageImportsWhatThePageShows)
{
    ASSERT_NO_FATAL_FAILURE(openSavedPage(kPage, QStringLiteral("apple-crumble.html")));

    EXPECT_EQ(linesUnder(QStringLiteral("Name")), QStringList({ "Harvest Apple Crumble" }));
    EXPECT_EQ(linesUnder(QStringLiteral("Yield")), QStringList({ "Serves 6" }));
    // The whole list, its group headings with it.
    EXPECT_EQ(linesUnder(QStringLiteral("Ingredients")),
        QStringList({ "6 apples, peeled and sliced", "1 teaspoon cinnamon", "Topping", "1 cup flour",
            "½ cup brown sugar", "½ cup cold butter" }));
    EXPECT_EQ(linesUnder(QStringLiteral("Directions")).size(), 3);
    // The data's tip, which the page shows apart from the steps.
    EXPECT_EQ(linesUnder(QStringLiteral("Notes")),
        QStringList({ "The crumble keeps for two days; warm it through before serving." }));

    // The areas are the user's to change; this one has no business in the recipe.
    RecipeImportView* view = importWindow()->findChild<RecipeImportView*>();
    for (const auto& area : view->currentImportAreas()) {
        if (area->key() == QStringLiteral("Yield"))
            view->closeArea(area.get());
    }
    wait(RecipeImportView::kCloseDelay + 0.1);

    QPushButton* import = buttonTitled(QStringLiteral("Import"));
    ASSERT_TRUE(import && import->isEnabled());
    import->click();
    settle();

    quitByMenu();
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Harvest Apple Crumble"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    const QStringList ingredients = StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients"));
    EXPECT_EQ(ingredients,
        QStringList({ "6 apples, peeled and sliced", "1 cup flour", "1/2 cup brown sugar",
            "1/2 cup butter, cold", "1 tsp cinnamon" }));
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList({ "Heat the oven to 375 degrees F and butter a baking dish.",
            "Toss the apples with the cinnamon and spread them in the dish.",
            "Rub the butter into the flour and sugar, scatter over the apples and bake 40 minutes." }));
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("notes")),
        QStringList({ "The crumble keeps for two days; warm it through before serving." }));
}

TEST_F(StructuredDataImportJourney, ARecipeDrawnByThePagesScriptsIsShownFromItsDataAndImported)
{
    ASSERT_NO_FATAL_FAILURE(openSavedPage(kDrawnPage, QStringLiteral("cornbread.html")));

    // The window shows the data's recipe, its areas over it, and nothing of the page's chrome.
    const QString shown = importWindow()->findChild<RecipeImportView*>()->string();
    EXPECT_TRUE(shown.contains(QStringLiteral("1 tablespoon baking powder"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Subscribe"))) << shown.toStdString();
    EXPECT_EQ(linesUnder(QStringLiteral("Name")), QStringList({ "Skillet Cornbread" }));
    // Each list under its heading, which the import leaves out.
    EXPECT_EQ(linesUnder(QStringLiteral("Ingredients")),
        QStringList({ "Ingredients", "1 cup cornmeal", "1 cup flour", "1 tablespoon baking powder",
            "1 teaspoon salt", "1 cup milk", "2 eggs", "1/4 cup melted butter" }));
    EXPECT_EQ(linesUnder(QStringLiteral("Directions")).size(), 4);

    QPushButton* import = buttonTitled(QStringLiteral("Import"));
    ASSERT_TRUE(import && import->isEnabled());
    import->click();
    settle();

    quitByMenu();
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Skillet Cornbread"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 7);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList({ "Heat the oven to 425 degrees F with the skillet inside.",
            "Whisk the dry things, then stir in the milk, eggs and butter.",
            "Pour into the hot skillet and bake 25 minutes." }));
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("totalTime")).toString(), QStringLiteral("35 minutes"));
}

// The page heads its recipe with more words than its name, and says more about the servings than
// their number; its data gives the name, the yield and three times that the page shows only in part.
TEST_F(StructuredDataImportJourney, TheNameYieldAndTimesComeFromThePagesData)
{
    QString page = QString::fromUtf8(kPage);
    page.replace(QStringLiteral("<h1>Harvest Apple Crumble</h1>"), QStringLiteral("<h1>Autumn at Home</h1>"));
    page.replace(QStringLiteral("<h2>Harvest Apple Crumble</h2><p>Serves 6</p>"),
        QStringLiteral("<h2>Recipe: Harvest Apple Crumble</h2><p>Serves 6 with ice cream, 8 without</p>"
                       "<p>Ready in 55 minutes</p>"));
    page.replace(QStringLiteral("\"recipeYield\":\"6\","),
        QStringLiteral("\"recipeYield\":\"6\",\"prepTime\":\"PT15M\",\"cookTime\":\"PT40M\","
                       "\"totalTime\":\"PT55M\","));
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page.toUtf8().constData(), QStringLiteral("crumble.html")));
    EXPECT_EQ(linesUnder(QStringLiteral("Name")), QStringList({ "Recipe: Harvest Apple Crumble" }));

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Harvest Apple Crumble"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(field(recipe, "yield"), "6");
    EXPECT_EQ(field(recipe, "prepTime"), "15 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "40 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "55 minutes");
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 5);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).size(), 3);
}

// A page that keeps its data inside a script comment's character data, as older sites do: the
// data is read all the same, so its yield and times, which the page does not show, come in.
TEST_F(StructuredDataImportJourney, DataKeptInsideAScriptCommentIsRead)
{
    QString page = QString::fromUtf8(kPage);
    page.replace(QStringLiteral("<script type=\"application/ld+json\">"),
        QStringLiteral("<script type=\"application/ld+json\">\n// <![CDATA[\n"));
    page.replace(QStringLiteral("</script>"), QStringLiteral("\n// ]]>\n</script>"));
    page.replace(QStringLiteral("<p>Serves 6</p>"), QString());
    page.replace(QStringLiteral("\"recipeYield\":\"6\","),
        QStringLiteral("\"recipeYield\":\"6\",\"prepTime\":\"PT15M\",\"cookTime\":\"PT40M\","));
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page.toUtf8().constData(), QStringLiteral("crumble.html")));
    EXPECT_EQ(linesUnder(QStringLiteral("Name")), QStringList({ "Harvest Apple Crumble" }));

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Harvest Apple Crumble"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(field(recipe, "yield"), "6");
    EXPECT_EQ(field(recipe, "prepTime"), "15 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "40 minutes");
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "6 apples, peeled and sliced", "1 cup flour", "1/2 cup brown sugar",
            "1/2 cup butter, cold", "1 tsp cinnamon" }));
}

// A page with no recipe data at all: its own heading names the recipe, not a question its story
// asks above the ingredients.
TEST_F(StructuredDataImportJourney, APageWithoutDataIsNamedByItsHeading)
{
    const char* const page = R"(<!DOCTYPE html>
<html><head><title>Lemon Herb Chicken | The Spring Kitchen</title></head><body>
<nav>Skip to content | The Spring Kitchen | Recipes | About</nav>
<h1>Lemon Herb Chicken</h1><p>Posted on May 2 by Ann</p>
<p>We roast this every Sunday, and nobody ever leaves a piece of it on the plate.</p>
<h2>Why you will love it</h2><p>It needs four ingredients and one pan, and it is on the table in half an hour.</p>
<h2>Tips for the juiciest chicken</h2><p>Bring the chicken to room temperature before it goes in the oven.</p>
<p>Let it rest for five minutes before you slice it.</p>
<h2>How do I store Lemon Herb Chicken?</h2><p>Keep it in the fridge, covered, for up to three days.</p>
<h3>Ingredients</h3><ul><li>4 chicken breasts</li><li>2 tablespoons olive oil</li><li>1 lemon, juiced</li>
<li>3 cloves garlic, minced</li></ul>
<h3>Directions</h3><ol><li>Preheat the oven to 400 degrees F.</li><li>Rub the chicken with the oil and the garlic.</li>
<li>Bake for 25 minutes, until the juices run clear.</li></ol>
<footer>Copyright 2026 The Spring Kitchen</footer></body></html>
)";
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page, QStringLiteral("chicken.html")));
    EXPECT_EQ(linesUnder(QStringLiteral("Name")), QStringList({ "Lemon Herb Chicken" }));

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Lemon Herb Chicken"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")).size(), 4);
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).size(), 3);
}

// A page whose data gives only the names of its ingredients, its times written without the T of
// a duration, and whose card shows the lines in a table, a line break in a cell: the table's lines
// are imported whole, with the data's times.
TEST_F(StructuredDataImportJourney, ThePagesLinesComeInWhereItsDataNamesTheIngredientsOnly)
{
    const char* const page = R"(<!DOCTYPE html>
<html><head><title>Peanut Butter Cookies | Cookie Place</title>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Recipe",
 "name":"Peanut Butter Cookies","recipeYield":"30","prepTime":"P30M","cookTime":"P15M","totalTime":"P1H",
 "recipeIngredient":["flour","baking soda","butter","sugar","peanut butter","eggs"],
 "recipeInstructions":"Heat the oven to 350 degrees F.\n\nBeat the butter, sugar and peanut butter until fluffy.\n\nBeat in the eggs, then the flour and the soda.\n\nDrop spoonfuls on a tray and bake 12 minutes."}
</script></head><body>
<nav>Home | Recipes | Cookies</nav>
<h1>Peanut Butter Cookies</h1>
<p>Yield 30 servings</p>
<h3>Ingredients</h3>
<table><tr><td>1 &frac12;</td><td>cups</td><td>all-purpose flour</td></tr>
<tr><td>1</td><td>teaspoon</td><td>baking soda</td></tr>
<tr><td>1</td><td>stick</td><td>butter<br>room temp.</td></tr>
<tr><td>1 1/4</td><td>cup</td><td>sugar</td></tr>
<tr><td>1</td><td>cup</td><td>peanut butter</td></tr>
<tr><td>2</td><td>large</td><td>eggs<br>room temp.</td></tr></table>
<h3>Directions</h3>
<p>Heat the oven to 350 degrees F.</p>
<p>Beat the butter, sugar and peanut butter until fluffy.</p>
<p>Beat in the eggs, then the flour and the soda.</p>
<p>Drop spoonfuls on a tray and bake 12 minutes.</p>
<footer>Copyright 2026 Cookie Place</footer></body></html>
)";
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page, QStringLiteral("cookies.html")));
    // The page's own text, not the data's recipe written out.
    const QString shown = importWindow()->findChild<RecipeImportView*>()->string();
    EXPECT_TRUE(shown.contains(QStringLiteral("Cookie Place"))) << shown.toStdString();

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Peanut Butter Cookies"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("ingredients")),
        QStringList({ "1 ½ cups all-purpose flour", "1 teaspoon baking soda", "1 stick butter room temp.",
            "1 1/4 cup sugar", "1 cup peanut butter", "2 large eggs room temp." }));
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")).size(), 4);
    EXPECT_EQ(field(recipe, "prepTime"), "30 minutes");
    EXPECT_EQ(field(recipe, "cookTime"), "15 minutes");
    EXPECT_EQ(field(recipe, "totalTime"), "1 hour");
}

// A page that heads each step with a numbered title, which its data leaves out: the steps come in
// with every title, the first one's too, each a step of its own.
TEST_F(StructuredDataImportJourney, EveryStepsTitleComesInAsAStepOfItsOwn)
{
    QString page = QString::fromUtf8(kPage);
    page.replace(QStringLiteral("<ol><li>Heat the oven"),
        QStringLiteral("<h4>Step 1: Ready the dish</h4><p>Heat the oven"));
    page.replace(QStringLiteral("dish.</li>\n<li>Toss"),
        QStringLiteral("dish.</p><h4>Step 2: The fruit</h4><p>In a bowl, toss"));
    page.replace(
        QStringLiteral("dish.</li>\n<li>Rub"), QStringLiteral("dish.</p><h4>Step 3: The topping</h4><p>Rub"));
    page.replace(QStringLiteral("40 minutes.</li></ol>"), QStringLiteral("40 minutes.</p>"));
    page.replace(QStringLiteral("{\"@type\":\"HowToStep\",\"text\":\"Toss"),
        QStringLiteral("{\"@type\":\"HowToStep\",\"text\":\"In a bowl, toss"));
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page.toUtf8().constData(), QStringLiteral("crumble.html")));

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Harvest Apple Crumble"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList({ "Step 1: Ready the dish", "Heat the oven to 375 degrees F and butter a baking dish.",
            "Step 2: The fruit", "In a bowl, toss the apples with the cinnamon and spread them in the dish.",
            "Step 3: The topping",
            "Rub the butter into the flour and sugar, scatter over the apples and bake 40 minutes." }));
}

// A page that shows a step's note in a paragraph of its own, under the step its data gives it in:
// the step comes in with its note, as the data has it.
TEST_F(StructuredDataImportJourney, AStepsNoteComesInWithItsStep)
{
    QString page = QString::fromUtf8(kPage);
    page.replace(QStringLiteral("butter a baking dish.</li>"),
        QStringLiteral("butter a baking dish.<p>Note: a glass dish needs 5 minutes more.</p></li>"));
    page.replace(QStringLiteral("\"text\":\"Heat the oven to 375 degrees F and butter a baking dish.\""),
        QStringLiteral(
            "\"text\":\"Heat the oven to 375 degrees F and butter a baking dish. Note: a glass dish "
            "needs 5 minutes more.\""));
    ASSERT_NO_FATAL_FAILURE(openSavedPage(page.toUtf8().constData(), QStringLiteral("crumble.html")));
    EXPECT_EQ(linesUnder(QStringLiteral("Directions")).size(), 4);

    ASSERT_NO_FATAL_FAILURE(importAndQuit());
    const auto store = readStore();
    ManagedObject* recipe = store->recipeNamed(QStringLiteral("Harvest Apple Crumble"));
    ASSERT_TRUE(recipe) << store->recipeNames().join(u',').toStdString();
    EXPECT_EQ(StoredLibrary::itemTexts(recipe, QStringLiteral("directions")),
        QStringList({ "Heat the oven to 375 degrees F and butter a baking dish. Note: a glass dish needs 5 "
                      "minutes more.",
            "Toss the apples with the cinnamon and spread them in the dish.",
            "Rub the butter into the flour and sugar, scatter over the apples and bake 40 minutes." }));
}

} // namespace
