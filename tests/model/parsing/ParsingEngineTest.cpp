/*
 * Exercises ParsingEngine on single lines and on whole pasted texts. The line tests cover finding
 * measures, modifiers and ingredients, and the ingredient-line and direction-line scores. The text
 * tests cover the ingredients, directions, name, yield and time areas, plus word, unit and amount
 * splitting and ingredient lookup through an IngredientTrie. The fixture's engine gets its trie
 * from a lambda that reads the per-test Pantry, so each test counts only the ingredients that test
 * inserted. Other suites use the default engine and the main context's trie, and the
 * ParsingEngineIngredients fixture rebuilds the shared tries in its teardown.
 */
#include "ParsingEngine.h"

#include "IngredientMO.h"
#include "ModelStoreFixture.h"
#include "UnitsEngine.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

namespace
{

// An ingredient trie of its own over Ingredients of the fixture's context.
class Pantry
{
public:
    // Adds the names in list order, each as a new Ingredient object in the given context.
    Pantry(ManagedObjectContext* context, const QStringList& names)
        : m_context(context)
    {
        for (const QString& name : names)
            add(name);
    }
    // Inserts the entity, names it, then registers it in the trie and in the name map. Adding a
    // name again maps it to the new object (QHash::insert replaces), which the re-add in
    // RenamedOrDeletedIngredientsAreNotCounted relies on.
    IngredientMO* add(const QString& name)
    {
        auto* ingredient = static_cast<IngredientMO*>(
            EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Ingredient"), m_context));
        ingredient->setPrimitiveValue(name, QStringLiteral("name"));
        m_trie->addIngredient(ingredient);
        m_objects.insert(name, ingredient);
        return ingredient;
    }
    // Leaves the name's key without its object, as renaming the ingredient does.
    void forget(const QString& name) { m_trie->forgetIngredient(m_objects.value(name), name); }
    // Returns null for a name never added, since QHash::value gives a default-constructed pointer.
    IngredientMO* object(const QString& name) const { return m_objects.value(name); }
    const std::shared_ptr<IngredientTrie>& trie() const { return m_trie; }

private:
    ManagedObjectContext* m_context;
    // Held in a shared_ptr because the engine's trie provider returns it by shared reference.
    std::shared_ptr<IngredientTrie> m_trie = std::make_shared<IngredientTrie>();
    QHash<QString, IngredientMO*> m_objects;
};

// Keeps the order of the found list, so tests compare both the names and the order in which they
// were found.
QStringList namesOf(const QList<IngredientMO*>& objects)
{
    QStringList names;
    for (const IngredientMO* object : objects)
        names << object->name();
    return names;
}

// Two entries span two words, so matching a modifier must work on phrases, not single words.
const QStringList kModifiers
    = { "chopped", "finely chopped", "sifted", "minced", "to taste", "softened", "diced" };
// Holds singular, plural and abbreviated forms side by side, including the dotted "c.", because a
// line test matches unit words as written.
const QStringList kUnits = { "cup", "cups", "c.", "teaspoon", "teaspoons", "tsp", "tablespoon", "tablespoons",
    "tbsp", "pound", "lb", "ounce", "oz", "inch", "g", "can", "clove", "cloves", "pinch", "ml" };
// Several names nest inside longer ones ("pepper" in "green pepper", "flour" in "all-purpose
// flour", "sugar" in "brown sugar"), which is why some lines count two ingredients.
const QStringList kIngredients = { "flour", "all-purpose flour", "sugar", "brown sugar", "salt", "butter",
    "eggs", "green pepper", "pepper", "tomatoes", "onion", "garlic", "baking soda", "vanilla extract", "milk",
    "chocolate chips", "water" };

class ParsingEngineTest : public ModelStoreFixture
{
protected:
    // The base SetUp must run first, because the Pantry inserts its Ingredient objects into the
    // fixture's context.
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        pantry = std::make_unique<Pantry>(context.get(), kIngredients);
    }
    // The pantry is released before the base teardown, so its trie and object pointers are gone
    // before the fixture tears down the context that owns those objects.
    void TearDown() override
    {
        pantry.reset();
        ModelStoreFixture::TearDown();
    }

    std::unique_ptr<Pantry> pantry;
    // The engine is built with the fixture object, before SetUp has made the pantry. This works
    // only because the lambda reads pantry when the engine asks for its trie, not when the engine
    // is constructed.
    ParsingEngine engine { kModifiers, kUnits, [this] { return pantry->trie(); } };
};

// Expected answers of lineContainsMeasure, lineContainsModifier and lineIngredientCount for one
// line.
struct LineCase {
    const char* line;
    bool measure;
    bool modifier;
    int ingredients;
};

TEST_F(ParsingEngineTest, LineTestsFindWordsAndPhrasesAnywhereInTheLine)
{
    // Matching ignores case ("CUPS OF SUGAR" holds a measure). A unit word counts with no amount
    // before it ("teaspoons", "a pinch"). A doubled space still finds "cups" but no ingredient.
    const LineCase cases[] = {
        { "2 cups flour", true, false, 1 },
        // The line's last word counts, whatever ends the line.
        { "2 cups flour\n", true, false, 1 },
        { "1 cup sugar\r\n", true, false, 1 },
        { "salt to taste\n", false, true, 1 },
        { "3 tbsp butter softened\u2029", true, true, 1 },
        { "3 tbsp butter, softened", true, true, 0 }, // "butter," is no name
        { "1 onion, finely chopped", false, true, 0 },
        { "1 green pepper", false, false, 2 }, // "green pepper" and "pepper" start at two pieces
        { "1 1/2 cups all-purpose flour\n", true, false, 2 }, // and "flour"
        { "1/2 teaspoon baking soda", true, false, 1 },
        { "2 eggs", false, false, 1 },
        { "2 cups brown sugar and 2 eggs", true, false, 3 },
        { "Cream the butter and sugar together.", false, false, 2 },
        { "Makes 24 cookies", false, false, 0 },
        // Pieces are split at single spaces only: punctuation sticks to its word.
        { "flour, sugar", false, false, 1 },
        { "2  cups", true, false, 0 },
        { "", false, false, 0 },
        { "\n", false, false, 0 },
        { "CUPS OF SUGAR", true, false, 1 },
        { "teaspoons", true, false, 0 },
        { "a pinch", true, false, 0 },
    };
    // Every line goes through all three tests, so each case pins down all three answers at once.
    for (const LineCase& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(engine.lineContainsMeasure(line), c.measure) << c.line;
        EXPECT_EQ(engine.lineContainsModifier(line), c.modifier) << c.line;
        EXPECT_EQ(engine.lineIngredientCount(line), c.ingredients) << c.line;
    }
}

// Forgetting the key, re-adding the name and deleting the object through the context each change
// the count for the same line between 1 and 0.
TEST_F(ParsingEngineTest, RenamedOrDeletedIngredientsAreNotCounted)
{
    EXPECT_EQ(engine.lineIngredientCount(u"1 cup milk"), 1);
    pantry->forget(QStringLiteral("milk"));
    EXPECT_EQ(engine.lineIngredientCount(u"1 cup milk"), 0);
    pantry->add(QStringLiteral("milk"));
    EXPECT_EQ(engine.lineIngredientCount(u"1 cup milk"), 1);
    context->deleteObject(pantry->object(QStringLiteral("milk")));
    EXPECT_EQ(engine.lineIngredientCount(u"1 cup milk"), 0);
}

// An engine built without a trie provider has no trie and counts no ingredients, yet its
// ingredient-line score still comes out as a number.
TEST(ParsingEngineWithoutIngredients, CountsNothingAndStillScores)
{
    ParsingEngine engine(kModifiers, kUnits);
    EXPECT_EQ(engine.ingredientTrie(), nullptr);
    EXPECT_EQ(engine.lineIngredientCount(u"2 cups flour"), 0);
    EXPECT_EQ(engine.probabilityLineIsIngredientLine(u"2 cups flour, sifted"), 3);
}

struct ScoreCase {
    const char* line;
    int score;
};

TEST_F(ParsingEngineTest, IngredientLineScores)
{
    // Each expected score is written as a sum of per-rule terms. A trailing line break does not
    // change the score, and the empty line scores the same as one holding only a break. Only a
    // separate word matches an ingredient name, so a comma after a name hides that name.
    const ScoreCase cases[] = {
        { "2 cups flour", 3 + 1 - 1 },
        { "2 cups flour\n", 3 + 1 - 1 },
        { "1 cup butter, softened", 1 + 1 + 1 },
        { "1 cup butter softened", 3 + 1 + 1 },
        { "1 onion finely chopped\n", 3 - 1 + 1 },
        { "1 green pepper", 2 - 1 - 1 },
        { "2 cups sifted flour", 3 + 1 + 1 },
        { "salt", 3 - 1 - 1 },
        { "2 cups brown sugar and 2 eggs", 0 + 1 - 1 },
        { "1 cup brown sugar", 2 + 1 - 1 },
        { "Mix the flour, salt, butter, sugar and eggs.", 3 - 1 - 1 }, // only "sugar" stands alone
        { "Mix the flour and salt with butter, sugar and eggs", 0 - 1 - 1 },
        { "Serves 4", 1 - 1 - 1 },
        { "", 1 - 1 - 1 + 1 },
        { "\n", 1 - 1 - 1 + 1 },
        { "c.", 1 + 1 - 1 + 1 },
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(engine.probabilityLineIsIngredientLine(QString::fromUtf8(c.line)), c.score) << c.line;
}

TEST_F(ParsingEngineTest, DirectionLineScores)
{
    // An empty or whitespace-only line gets a flat -4 instead of the sum of terms. A leading
    // number counts with a dash before it but not as "0.", and leading spaces before the number
    // are skipped.
    const ScoreCase cases[] = {
        // leading number, full stop, ingredients, measure, short line
        { "1. Cream the butter and sugar in a large bowl until light and fluffy.", 2 + 1 + 2 + 0 + 0 },
        { "  2. Add the eggs one at a time, beating well after each.\n", 2 + 1 + 1 + 0 + 0 },
        { "Stir in 2 cups flour and a pinch of salt until just combined", -1 - 1 + 2 + 1 + 0 },
        { "Bake for 10 minutes.", -1 + 1 - 1 + 0 - 1 },
        { "-3 Whisk the milk.", 2 + 1 - 1 + 0 - 1 },
        { "Whisk in the milk", -1 - 1 + 1 + 0 - 1 },
        { "0. Whisk", -1 - 1 - 1 + 0 - 1 },
        { "Ingredients", -1 - 1 - 1 + 0 - 1 },
        { "", -4 },
        { " \t\n", -4 },
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(engine.probabilityLineIsDirectionLine(QString::fromUtf8(c.line)), c.score) << c.line;
}

// A pasted recipe: title, note, ingredients with a section heading inside, then the method.
const char* const kRecipe = "Chocolate Chip Cookies\n"
                            "A family favourite from my grandmother\n"
                            "\n"
                            "Ingredients\n"
                            "2 1/4 cups all-purpose flour\n"
                            "1 teaspoon baking soda\n"
                            "1 teaspoon salt\n"
                            "1 cup butter, softened\n"
                            "3/4 cup sugar\n"
                            "3/4 cup brown sugar\n"
                            "For the topping\n"
                            "1 teaspoon vanilla extract\n"
                            "2 eggs\n"
                            "2 cups chocolate chips\n"
                            "\n"
                            "Directions\n"
                            "1. Preheat the oven to 375 degrees and line two baking sheets with paper.\n"
                            "2. Combine the flour, baking soda and salt in a small bowl and set it aside.\n"
                            "3. Beat the butter, sugar, brown sugar and vanilla extract until creamy.\n"
                            "4. Add the eggs one at a time, beating well after each addition.\n"
                            "5. Gradually beat in the flour mixture, then stir in the chocolate chips.\n"
                            "6. Drop by rounded tablespoon onto the sheets and bake for 9 to 11 minutes.\n"
                            "7. Cool on the sheets for two minutes, then on a rack. Serve warm.\n";

// The text a range covers, without the break that ends its last line (the areas end where the
// last line's text does).
std::string blockOf(const QString& text, Range range)
{
    if (range.location == Range::NotFound)
        return "<none>";
    QString block = text.mid(range.location, range.length);
    // Strips every trailing CR and LF, so an area that ends before or after its final break
    // compares the same.
    while (block.endsWith(u'\n') || block.endsWith(u'\r'))
        block.chop(1);
    return block.toStdString();
}

// Trims expected text the way blockOf trims found text, so a case may write its expectation with
// or without the final break.
std::string chomped(const char* text)
{
    if (!text)
        return "<none>";
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The ingredients area starts after the "Ingredients" heading and keeps the "For the topping"
// sub-heading inside it. The directions are checked only by their first and last characters.
TEST_F(ParsingEngineTest, FindsTheBlocksOfAPastedRecipe)
{
    const QString text = QString::fromUtf8(kRecipe);
    EXPECT_EQ(blockOf(text, engine.rangeOfIngredientsBlockInString(text)),
        std::string("2 1/4 cups all-purpose flour\n"
                    "1 teaspoon baking soda\n"
                    "1 teaspoon salt\n"
                    "1 cup butter, softened\n"
                    "3/4 cup sugar\n"
                    "3/4 cup brown sugar\n"
                    "For the topping\n"
                    "1 teaspoon vanilla extract\n"
                    "2 eggs\n"
                    "2 cups chocolate chips"));
    const std::string directions = blockOf(text, engine.rangeOfDirectionsBlockInString(text));
    EXPECT_EQ(directions.substr(0, 10), "1. Preheat");
    EXPECT_EQ(directions.substr(directions.size() - 11), "Serve warm.");
    EXPECT_EQ(blockOf(text, engine.areasOfRecipeInString(text).name), "Chocolate Chip Cookies");
}

TEST_F(ParsingEngineTest, TextsThatHoldNoRecipeGiveNoBlocks)
{
    // An empty text and a text of breaks and spaces must both give NotFound with length 0 for
    // every area. A letter with no units or ingredients must give no ingredients block.
    for (const char* text : { "", "\n\n  \n" }) {
        const RecipeTextAreas areas = engine.areasOfRecipeInString(QString::fromUtf8(text));
        EXPECT_EQ(areas.ingredients, (Range { Range::NotFound, 0 })) << text;
        EXPECT_EQ(areas.directions, (Range { Range::NotFound, 0 })) << text;
        EXPECT_EQ(areas.name, (Range { Range::NotFound, 0 })) << text;
    }
    const QString letter = QStringLiteral("Dear friends,\nYou are welcome on Sunday at noon.\nLove, Ann\n");
    EXPECT_EQ(engine.rangeOfIngredientsBlockInString(letter), (Range { Range::NotFound, 0 }));
}

// Pasted recipes in the shapes real pages have: where the window's areas go for each.
struct ShapeCase {
    const char* name;
    const char* text;
    const char* ingredients; // nullptr: none
    const char* directions;
    const char* title;
    const char* yield = nullptr;
    const char* time = nullptr;
};

// Each shape tests one layout: blocks with no headings, time lines, times split over lines, steps
// right after ingredients, group headings, numbered steps apart, closing headings, and a name
// among headings and descriptions.
const ShapeCase kShapes[] = {
    { "a title, its yield and lists with no headings at all",
        "Lemon Yogurt Loaf\nServes 8\n\n1 1/2 cups all-purpose flour\n2 teaspoons baking powder\n"
        "1 cup plain yogurt\n1 cup sugar\n3 eggs\n1/2 cup vegetable oil\n2 teaspoons grated lemon "
        "zest\n\n"
        "1. Preheat the oven to 350 degrees F and grease a loaf pan.\n"
        "2. Whisk the flour and baking powder in a bowl.\n"
        "3. In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour.\n"
        "4. Pour into the pan and bake for 50 minutes, until a toothpick comes out clean.\n",
        "1 1/2 cups all-purpose flour\n2 teaspoons baking powder\n1 cup plain yogurt\n1 cup sugar\n3 "
        "eggs\n"
        "1/2 cup vegetable oil\n2 teaspoons grated lemon zest",
        "1. Preheat the oven to 350 degrees F and grease a loaf pan.\n"
        "2. Whisk the flour and baking powder in a bowl.\n"
        "3. In another bowl, whisk the yogurt, sugar, eggs, oil and lemon zest, then stir in the flour.\n"
        "4. Pour into the pan and bake for 50 minutes, until a toothpick comes out clean.",
        "Lemon Yogurt Loaf", "Serves 8" },
    { "the last step and the times of a cornbread",
        "Skillet Cornbread\nServings: 9\nPrep Time: 10 minutes\nTotal Time: 35 minutes\nCook Time: 25 "
        "minutes\n\n"
        "1 cup cornmeal\n1 cup flour\n1/4 cup sugar\n1 teaspoon salt\n1 cup milk\n2 eggs\n"
        "1/3 cup neutral oil or melted butter\n\n"
        "Heat the oven to 400 degrees with the skillet inside.\n"
        "Whisk the dry ingredients, then stir in the milk, eggs and oil.\n"
        "Pour into the hot skillet and bake for 25 minutes.\nServe hot.\n",
        "1 cup cornmeal\n1 cup flour\n1/4 cup sugar\n1 teaspoon salt\n1 cup milk\n2 eggs\n"
        "1/3 cup neutral oil or melted butter",
        "Heat the oven to 400 degrees with the skillet inside.\n"
        "Whisk the dry ingredients, then stir in the milk, eggs and oil.\n"
        "Pour into the hot skillet and bake for 25 minutes.\nServe hot.",
        // The times together: each reaches its own field.
        "Skillet Cornbread", "Servings: 9",
        "Prep Time: 10 minutes\nTotal Time: 35 minutes\nCook Time: 25 minutes" },
    { "a recipe card's times copied with each piece on a line of its own",
        "Skillet Cornbread\nPrep Time 10\nminutes\nmins\nCook Time 25\nminutes\nmins\nTotal Time 35\n"
        "minutes\nmins\nServings 9\n\nIngredients\n1 cup cornmeal\n1 cup flour\n1/4 cup sugar\n"
        "1 teaspoon salt\n1 cup milk\n2 eggs\n\nInstructions\n"
        "Heat the oven to 400 degrees with the skillet inside.\n"
        "Whisk the dry ingredients, then stir in the milk and eggs.\n"
        "Pour into the hot skillet and bake for 25 minutes.\n",
        "1 cup cornmeal\n1 cup flour\n1/4 cup sugar\n1 teaspoon salt\n1 cup milk\n2 eggs",
        "Heat the oven to 400 degrees with the skillet inside.\n"
        "Whisk the dry ingredients, then stir in the milk and eggs.\n"
        "Pour into the hot skillet and bake for 25 minutes.",
        "Skillet Cornbread", "Servings 9",
        "Prep Time 10\nminutes\nmins\nCook Time 25\nminutes\nmins\nTotal Time 35\nminutes\nmins" },
    { "ingredients end where steps begin",
        "Pancakes\n2 cups flour\n1 cup milk\n2 eggs\n"
        "Whisk the flour, milk and eggs together until smooth.\n"
        "Cook on a hot griddle until golden on both sides.\n",
        "2 cups flour\n1 cup milk\n2 eggs\n",
        "Whisk the flour, milk and eggs together until smooth.\n"
        "Cook on a hot griddle until golden on both sides.\n",
        "Pancakes" },
    { "group headings and check boxes stay in the ingredients",
        "Garden Pizza\nIngredients\nFor the dough\n\xE2\x96\xA2 2 cups flour\n\xE2\x96\xA2 1 cup water\n"
        "For the sauce:\n\xE2\x96\xA2\n3 tomatoes, diced\n\xE2\x96\xA2 1 teaspoon salt\n\nInstructions\n"
        "1. Knead the flour and water into a smooth dough.\n"
        "2. Simmer the tomatoes with the salt for ten minutes.\n",
        "\xE2\x96\xA2 2 cups flour\n\xE2\x96\xA2 1 cup water\nFor the sauce:\n\xE2\x96\xA2\n3 tomatoes, "
        "diced\n\xE2\x96\xA2 1 teaspoon salt\n",
        "1. Knead the flour and water into a smooth dough.\n"
        "2. Simmer the tomatoes with the salt for ten minutes.\n",
        "Garden Pizza" },
    { "numbered steps apart and a sub-heading stay one block",
        "Pasta\nIngredients\n2 cups flour\n3 tomatoes\nInstructions\n"
        "1. Mix the flour with a little water into a firm dough.\n\n"
        "2. Roll it out thinly and cut it into ribbons.\n"
        "For the sauce\n"
        "3. Simmer the tomatoes with the garlic for twenty minutes.\n",
        "2 cups flour\n3 tomatoes\n",
        "1. Mix the flour with a little water into a firm dough.\n\n"
        "2. Roll it out thinly and cut it into ribbons.\nFor the sauce\n"
        "3. Simmer the tomatoes with the garlic for twenty minutes.\n",
        "Pasta" },
    { "section headings end the blocks",
        "Soup\nIngredients\n2 cups water\n1 onion, chopped\n1 teaspoon salt\nPRINT RECIPE\nInstructions\n"
        "Simmer the onion in the water for twenty minutes.\nSeason with the salt and serve.\nNotes\n"
        "It keeps for three days in the fridge, covered well.\n",
        "2 cups water\n1 onion, chopped\n1 teaspoon salt\n",
        "Simmer the onion in the water for twenty minutes.\nSeason with the salt and serve.\n", "Soup" },
    { "the name is the title above, not the times, servings or heading",
        "Jump to Recipe\nGrandma's Apple Pie\nPrep Time: 20 minutes\nServes 8\n\n"
        "Ingredients\n"
        "2 cups flour\n1 cup butter\n1/2 cup sugar\n6 apples, sliced\n\nDirections\n"
        "Rub the butter into the flour and sugar, then roll out the crust.\n"
        "Fill with the apples and bake for an hour.\n",
        "2 cups flour\n1 cup butter\n1/2 cup sugar\n6 apples, sliced\n",
        "Rub the butter into the flour and sugar, then roll out the crust.\n"
        "Fill with the apples and bake for an hour.\n",
        "Grandma's Apple Pie", "Serves 8", "Prep Time: 20 minutes" },
    { "the name skips a description",
        "Green Salad\nA crisp salad for warm summer evenings on the porch.\nIngredients\n1 green pepper\n"
        "2 tomatoes\n1 onion\n\nToss the pepper, tomatoes and onion with a little salt.\n",
        "1 green pepper\n2 tomatoes\n1 onion\n", "Toss the pepper, tomatoes and onion with a little salt.\n",
        "Green Salad" },
};

// The time area is compared only when a shape gives one, so shapes without a time put no
// constraint on areas.time. Every other area is always compared.
TEST_F(ParsingEngineTest, PastedRecipeShapesGiveWholeBlocksAndTheName)
{
    for (const ShapeCase& c : kShapes) {
        const QString text = QString::fromUtf8(c.text);
        const RecipeTextAreas areas = engine.areasOfRecipeInString(text);
        EXPECT_EQ(blockOf(text, areas.ingredients), chomped(c.ingredients)) << c.name;
        EXPECT_EQ(blockOf(text, areas.directions), chomped(c.directions)) << c.name;
        EXPECT_EQ(blockOf(text, areas.name), chomped(c.title)) << c.name;
        EXPECT_EQ(blockOf(text, areas.yield), chomped(c.yield)) << c.name;
        if (c.time) {
            EXPECT_EQ(blockOf(text, areas.time), chomped(c.time)) << c.name;
        }
    }
}

// A whole page pasted: its site's menu, its heading, a story with questions and answers, links to other
// recipes, then the recipe's card, which repeats the heading as its title.
TEST_F(ParsingEngineTest, AWholePagesNameIsTheTitleItsCardRepeats)
{
    // The page puts the same title once above the story and again on the recipe card, with many
    // heading-like lines between them.
    const QString text = QStringLiteral(
        "Skip to content\nThe Spring Kitchen\nRecipes\nAbout\nShop\n"
        "Lemon Shortbread\n"
        "Posted on March 3 by Ann\n"
        "This shortbread is the one my grandmother baked every spring, bright with lemon and so tender it "
        "melts.\n\n"
        "Why you will love it\n"
        "It needs five ingredients and one bowl, and the dough keeps in the fridge for days.\n\n"
        "What you need\n"
        "Butter: use it soft, so that it creams with the sugar.\n"
        "Sugar: plain white sugar keeps the crumb pale.\n"
        "Flour: all-purpose flour, spooned and levelled.\n"
        "Lemon: the zest only; the juice would make the dough wet.\n\n"
        "Tips for the best shortbread\n"
        "Chill the dough before you bake it, so that it keeps its shape.\n"
        "Bake it low and slow: it should stay pale.\n"
        "Cut it while it is warm, or it will crumble.\n\n"
        "Variations\n"
        "Orange: use orange zest in place of the lemon.\n"
        "Lavender: add a teaspoon of dried lavender to the sugar.\n"
        "Chocolate: dip the cooled cookies halfway in melted chocolate.\n\n"
        "Serving suggestions\n"
        "Serve it with tea, or crumble it over berries and cream.\n\n"
        "How do I store Lemon Shortbread?\n"
        "Keep it in a tin at room temperature for up to a week.\n\n"
        "Can I freeze the dough?\n"
        "Yes, wrapped well, for up to three months.\n\n"
        "More Spring Cookies\n"
        "Lavender Sugar Cookies\n"
        "Orange Almond Biscotti\n"
        "Strawberry Thumbprints\n\n"
        "Want to Save This Recipe?\n"
        "Enter your email and we will send it to your inbox.\n\n"
        "Lemon Shortbread\n"
        "Prep Time 15 minutes\n"
        "Cook Time 20 minutes\n"
        "Servings 24 cookies\n"
        "Buttery shortbread with lemon zest and a sugar crust.\n"
        "Ingredients\n"
        "1 cup butter, softened\n"
        "1/2 cup sugar\n"
        "2 cups all-purpose flour\n"
        "1 tablespoon grated lemon zest\n"
        "1/4 teaspoon salt\n"
        "Instructions\n"
        "1. Heat the oven to 325 degrees F.\n"
        "2. Beat the butter and sugar, then mix in the flour, zest and salt.\n"
        "3. Press into a pan and bake for 20 minutes, until pale gold.\n"
        "Did you make this recipe? Leave a comment below.\n");
    const RecipeTextAreas areas = engine.areasOfRecipeInString(text);
    EXPECT_EQ(blockOf(text, areas.name), "Lemon Shortbread");
    // Only the first 22 characters are checked, which is enough to show the ingredients area
    // begins at the card's first ingredient line, not in the "What you need" notes.
    EXPECT_EQ(blockOf(text, areas.ingredients).substr(0, 22), "1 cup butter, softened");
}

TEST(ParsingEngineWords, WordsAreSplitAtPunctuationAndSpace)
{
    // Punctuation, dashes, brackets and whitespace all split words and are dropped, so no empty
    // word is ever returned.
    EXPECT_EQ(ParsingEngine::wordsInString(QStringLiteral("2 cups flour, sifted.")),
        (QStringList { "2", "cups", "flour", "sifted" }));
    EXPECT_EQ(ParsingEngine::wordsInString(QStringLiteral("  salt\u2014to taste\n(optional)\t")),
        (QStringList { "salt", "to", "taste", "optional" }));
    // The slash of a fraction also splits, giving two words for "1/2".
    EXPECT_EQ(ParsingEngine::wordsInString(QStringLiteral("1/2")), (QStringList { "1", "2" }));
    EXPECT_TRUE(ParsingEngine::wordsInString(QString()).isEmpty());
    EXPECT_TRUE(ParsingEngine::wordsInString(QStringLiteral(" ,.; \n")).isEmpty());
}

struct UnitNamesCase {
    const char* text;
    QStringList names;
    QStringList found;
};

TEST(ParsingEngineUnits, UnitNamesInText)
{
    // Found names keep the text's casing and appear in text order, not in the order of the names
    // given. When two listed names match the same word, that word is returned once for each name,
    // as in "Cups" for both "cup" and "cups". A name matches at the start of a word, so "inch"
    // finds "inches" but not the end of "pinch".
    const QStringList cupNames { "cup", "cups" };
    const UnitNamesCase cases[] = {
        { "2 Cups flour", cupNames, { "Cups", "Cups" } },
        { "3 inches of ginger", { "inch" }, { "inches" } },
        { "a pinch of salt", { "inch" }, {} },
        // Only the first occurrence is tried.
        { "a pinch of salt and 1 inch of ginger", { "inch" }, {} },
        { "1 tablespoon plus 1 tsp salt", { "tsp", "tablespoon" }, { "tablespoon", "tsp" } },
        { "1 cup", cupNames, { "cup" } },
        { "1 bunches", { "bunch" }, { "bunches" } },
        { "1/2 Cup, (4 oz.)", { "oz", "cup" }, { "Cup", "oz" } },
        { "", cupNames, {} },
    };
    for (const UnitNamesCase& c : cases)
        EXPECT_EQ(ParsingEngine::unitNamesInString(QString::fromUtf8(c.text), c.names), c.found) << c.text;
    // The overload without a name list gives nothing on null text.
    EXPECT_TRUE(ParsingEngine::unitNamesInString(QString()).isEmpty());
}

// An amount alone on its line joins the name on the next; pages write its unit in a plural the
// units do not list, capitalised or with a dot.
TEST(ParsingEngineUnits, AnAmountAloneOnItsLine)
{
    // Units are loaded only when the default units engine lacks "cup", and the default parsing
    // engine's measure trie is built before the static amount-only check runs.
    if (!UnitsEngine::defaultEngine().unitNames().contains(QStringLiteral("cup")))
        UnitsEngine::defaultEngine().loadUnits(QString());
    ParsingEngine::defaultParsingEngine().createMeasureTrie();
    // A bare number, or an amount followed only by a unit word, counts as amount-only, including
    // plurals and trailing dots. A size word, a yield word, an ingredient, or any word after the
    // unit makes the line not amount-only.
    const std::pair<const char*, bool> cases[] = { { "3", true }, { "1 1/2 cups", true }, { "2 tsps", true },
        { "2 Tbsps.", true }, { "6 oz.", true }, { "1 Tbsp", true }, { "2 large", false },
        { "5 servings", false }, { "2 eggs", false }, { "1 tsp salt", false }, { "Truffle salt", false } };
    for (const auto& [line, amountOnly] : cases)
        EXPECT_EQ(ParsingEngine::isAmountOnlyLine(QString::fromUtf8(line)), amountOnly) << line;
}

struct FindCase {
    const char* text;
    QStringList found;
};

class ParsingEngineIngredients : public ModelStoreFixture
{
protected:
    // Rebuilds the shared ingredient tries before the base teardown, after tests that may have
    // filled the main context's trie.
    void TearDown() override
    {
        IngredientTrie::rebuildIngredientTries();
        ModelStoreFixture::TearDown();
    }
};

TEST_F(ParsingEngineIngredients, KnownIngredientsInText)
{
    // "cup" is also an ingredient here, so the unit list must keep it from matching as a name in
    // "1 cup water".
    Pantry pantry(context.get(),
        { "green pepper", "pepper", "tomatoes", "onion", "tomato paste", "eggs", "salt", "cup", "potato" });
    const QStringList units { "cup", "cups", "can" };
    const FindCase cases[] = {
        { "1 green pepper", { "green pepper" } },
        { "2 green peppers and a pinch of pepper", { "green pepper", "pepper" } },
        { "1 tomato, diced", { "tomatoes" } }, // plural name, singular text
        { "3 onions", { "onion" } }, // singular name inside a plural word
        { "1 can tomato paste", { "tomato paste" } }, // "tomato" was taken by the longer name
        { "1 can TOMATO PASTE and 2 Tomatoes", { "tomato paste", "tomatoes" } },
        { "1 cup water", {} }, // "cup" is a unit word here
        { "2 EGGS", { "eggs" } },
        { "potatoes", { "potato" } },
        { "nothing known", {} },
        { "", {} },
    };
    for (const FindCase& c : cases) {
        // Each case looks up ingredients in the pantry's own trie, treating this units list as
        // unit words.
        const QList<IngredientMO*> found
            = ParsingEngine::ingredientsInString(QString::fromUtf8(c.text), pantry.trie().get(), units);
        EXPECT_EQ(namesOf(found), c.found) << c.text;
    }
    // A null trie finds nothing, even for a name the pantry holds.
    EXPECT_TRUE(ParsingEngine::ingredientsInString(QStringLiteral("1 onion"), nullptr, units).isEmpty());
}

TEST_F(ParsingEngineIngredients, RenamedOrDeletedIngredientsAreSkipped)
{
    // A forgotten key and an object deleted through the context are both skipped, while the
    // untouched name is still found.
    Pantry pantry(context.get(), { "onion", "shallot", "leek" });
    pantry.forget(QStringLiteral("shallot"));
    context->deleteObject(pantry.object(QStringLiteral("leek")));
    EXPECT_EQ(namesOf(ParsingEngine::ingredientsInString(
                  QStringLiteral("1 shallot, 1 leek and 1 onion"), pantry.trie().get(), {})),
        QStringList { "onion" });
}

// The no-trie overload uses the main context's trie, so the objects it finds belong to the
// fixture's context.
TEST_F(ParsingEngineIngredients, TheDefaultEngineUsesTheMainContextsTrie)
{
    // The main context's trie is filled from ingredients.txt on first use.
    const QList<IngredientMO*> found
        = ParsingEngine::ingredientsInString(QStringLiteral("2 cups all-purpose flour"));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first()->managedObjectContext(), context.get());
    EXPECT_GT(ParsingEngine::defaultParsingEngine().lineIngredientCount(u"2 cups all-purpose flour"), 0);
}

TEST_F(ParsingEngineIngredients, LongTextsMentionIngredientsAsTheirWholeTextDoes)
{
    // Over 32 KB, so that the beginning is tried first.
    QString filler;
    // Each pass adds 12 characters, so the loop stops after 3414 passes at 40968 characters, which
    // is above 40 * 1024 = 40960.
    while (filler.size() < 40 * 1024)
        filler += QStringLiteral("zqx vkw jjq\n");
    // The two names appear at the start, at the end, split around the filler, only one of them,
    // none, and in a short text. Whatever part the cutoff tries first, mentionsIngredients(text,
    // 2) must agree with a full lookup finding at least two.
    const struct {
        QString text;
        bool mentionsTwo;
    } cases[] = {
        { QStringLiteral("2 cups all-purpose flour\n1 onion\n") + filler, true },
        { filler + QStringLiteral("2 cups all-purpose flour\n1 onion\n"), true },
        { QStringLiteral("1 onion\n") + filler + QStringLiteral("2 cups all-purpose flour\n"), true },
        { QStringLiteral("1 onion\n") + filler, false },
        { filler, false },
        { QStringLiteral("2 cups all-purpose flour\n1 onion"), true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsingEngine::mentionsIngredients(c.text, 2), c.mentionsTwo) << c.text.size();
        EXPECT_EQ(ParsingEngine::ingredientsInString(c.text).size() >= 2, c.mentionsTwo) << c.text.size();
    }
}

TEST(ParsingEngineDefault, ReadsTheShippedModifiers)
{
    // defaultParsingEngine returns the same object on each call.
    ParsingEngine& engine = ParsingEngine::defaultParsingEngine();
    EXPECT_EQ(&engine, &ParsingEngine::defaultParsingEngine());
    // The modifier trie finds a phrase whatever its letter case.
    EXPECT_TRUE(engine.modifierTrie().bucketForString(u"Finely Chopped"));
    EXPECT_TRUE(engine.lineContainsModifier(u"1 onion, minced\n"));
}

TEST(ParsingEngineDefault, ModifiersComeFromTheInstalledServices)
{
    // An engine built with no modifiers gets them only when createModifierTrie runs, which reads
    // the installed services' list.
    ParsingEngine engine({}, { "cup" });
    engine.createModifierTrie();
    EXPECT_TRUE(engine.lineContainsModifier(u"1 onion, minced\n"));

    FakeKitchoraServices services;
    services.modifiers = QStringList { "frizzled" };
    // While the fake services are alive, rebuilding the trie takes their single modifier. That
    // list replaces the earlier one, so "minced" no longer matches.
    engine.createModifierTrie();
    EXPECT_TRUE(engine.lineContainsModifier(u"leeks, frizzled\n"));
    EXPECT_FALSE(engine.lineContainsModifier(u"1 onion, minced\n"));
}

} // namespace
