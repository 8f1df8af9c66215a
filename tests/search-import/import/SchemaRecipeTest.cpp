/*
 * Tests for reading recipe data from a page and placing it in the page's text.
 * SchemaRecipe::fromJsonLd, fromMicrodata and fromHtml each turn raw bytes into an optional
 * SchemaRecipe, and the tests check its name, yields, times, description, ingredients, directions,
 * notes and section headings. Helpers such as plainText, shownLists, jsonLdScripts and
 * minutesOfDuration are also checked on their own. SchemaRecipeLocator::placements then takes a
 * recipe and a page's visible text and returns placements, each with a group constant and a
 * character range into that text. The covered helper turns a group's range back into the text it
 * spans, so each check compares plain strings.
 */
#include "SchemaRecipe.h"

#include "ConstantManager.h"
#include "SchemaRecipeLocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{

// Each form is run through fromJsonLd. The Recipe node may sit at the top level, inside @graph,
// inside a top-level array or under mainEntity. Its @type may be a list or a full schema.org URL.
// Entities and tags must come out decoded and stripped, so "&amp;" gives "&", "&#8211;" gives an
// en dash, and "<b>2</b> eggs" gives "2 eggs". Steps may be one string split at newlines,
// HowToStep objects read by text or name, or HowToSection lists whose items may also be bare
// strings.
TEST(SchemaRecipeTest, ReadsTheRecipeWhereverThePageKeepsIt)
{
    // The name labels a failing case in the output. An empty list means that field must come out
    // empty.
    const struct {
        const char* name;
        const char* json;
        const char* recipeName;
        QStringList ingredients;
        QStringList directions;
    } cases[] = {
        { "plain object", R"({"@type":"Recipe","name":"Soup","recipeIngredient":["1 leek","2 cups stock"],
            "recipeInstructions":"Chop the leek.\nSimmer in the stock."})",
            "Soup", { "1 leek", "2 cups stock" }, { "Chop the leek.", "Simmer in the stock." } },
        { "in @graph, type list", R"({"@graph":[{"@type":"WebSite","name":"Site"},
            {"@type":["Recipe","NewsArticle"],"name":"Stew","recipeIngredient":"1 onion",
             "recipeInstructions":[{"@type":"HowToStep","text":"Cook &amp; stir."}]}]})",
            "Stew", { "1 onion" }, { "Cook & stir." } },
        { "top-level array, sections", R"([{"@type":"BreadcrumbList"},{"@type":"http://schema.org/Recipe",
            "name":"Cake &#8211; lemon","recipeIngredient":["<b>2</b> eggs"],"recipeInstructions":[
            {"@type":"HowToSection","name":"For the cake","itemListElement":[
              {"@type":"HowToStep","text":"Beat the eggs."},{"@type":"HowToStep","name":"Bake it."}]},
            {"@type":"HowToSection","name":"To serve","itemListElement":["Slice."]}]}])",
            "Cake \u2013 lemon", { "2 eggs" }, { "Beat the eggs.", "Bake it.", "Slice." } },
        { "nested in mainEntity, steps in one text",
            "{\"@type\":\"WebPage\",\"mainEntity\":"
            "{\"@type\":\"Recipe\",\"name\":\"Tea\",\"recipeInstructions\":\"Boil the water.\nPour.\"}}",
            "Tea", {}, { "Boil the water.", "Pour." } },
        { "older ingredients key, missing steps",
            R"({"@type":"Recipe","name":"Dip","ingredients":["1 cup yogurt"]})", "Dip", { "1 cup yogurt" },
            {} },
    };
    for (const auto& c : cases) {
        const auto recipe = SchemaRecipe::fromJsonLd(c.json);
        // ASSERT_TRUE returns from the whole test, so a case that yields no recipe ends the loop
        // before recipe is dereferenced below.
        ASSERT_TRUE(recipe) << c.name;
        // recipeName is decoded as UTF-8 so that the en dash in the third case compares as one
        // character.
        EXPECT_EQ(recipe->name, QString::fromUtf8(c.recipeName)) << c.name;
        EXPECT_EQ(recipe->ingredients, c.ingredients) << c.name;
        EXPECT_EQ(recipe->directions, c.directions) << c.name;
    }
}

// Data that lists the ingredients again for another size or in other measures, beside the one
// list the page shows, gives them once; a list whose sections name some ingredients twice stays.
TEST(SchemaRecipeTest, AListGivenTwiceComesOnce)
{
    // cups and grams are the same five ingredients in two measures, and their last two lines are
    // identical. sections names flour, butter and sugar twice with different amounts, and those
    // repeats must all stay.
    const QStringList cups = { "2 cups flour", "1 cup sugar", "1/2 cup butter, softened", "2 large eggs",
        "1 tsp vanilla extract" };
    const QStringList grams
        = { "250g flour", "200g sugar", "115g butter, softened", "2 large eggs", "1 tsp vanilla extract" };
    const QStringList sections = { "2 cups flour", "1/2 cup butter", "1 tsp salt", "1 cup water",
        "1 tsp yeast", "1 cup flour", "1/4 cup butter", "1 cup sugar", "1 tsp cinnamon", "1/2 cup oats" };
    // The expected list collapses repeated five-line copies to the first copy, whether they repeat
    // in other measures or verbatim. Two lines per copy is too few, so all four lines of that case
    // stay.
    const struct {
        const char* name;
        QStringList given;
        QStringList expected;
    } cases[] = {
        { "in other measures", cups + grams, cups },
        { "three times over", cups + cups + cups, cups },
        { "one list", cups, cups },
        { "sections sharing ingredients", sections, sections },
        { "too short to tell", cups.first(2) + grams.first(2), cups.first(2) + grams.first(2) },
    };
    // Each case goes through both readers, and JSON-LD and microdata must give the same expected
    // list.
    for (const auto& c : cases) {
        // The object is serialized with QJsonDocument so that fromJsonLd reads bytes, as it would
        // from a page.
        QJsonObject recipe { { "@type", "Recipe" }, { "name", "Cake" },
            { "recipeIngredient", QJsonArray::fromStringList(c.given) } };
        const auto read = SchemaRecipe::fromJsonLd(QJsonDocument(recipe).toJson());
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->ingredients, c.expected) << c.name;
        // Each given line becomes its own li marked recipeIngredient inside one Recipe itemscope.
        // The text is inserted with arg and is not escaped.
        QString microdata = QStringLiteral("<div itemscope itemtype=\"https://schema.org/Recipe\">");
        for (const QString& item : c.given)
            microdata += QStringLiteral("<li itemprop=\"recipeIngredient\">%1</li>").arg(item);
        const auto marked = SchemaRecipe::fromMicrodata((microdata + QStringLiteral("</div>")).toUtf8());
        ASSERT_TRUE(marked) << c.name;
        EXPECT_EQ(marked->ingredients, c.expected) << c.name;
    }
}

// A comment shows nothing: an old list a page keeps commented out inside its ingredients' element
// is no ingredient, nor is the comment's end.
TEST(SchemaRecipeTest, CommentsAreNoText)
{
    // The first comment sits inside the recipeIngredient element and holds a whole list whose
    // items must not be read. The last comment is never closed and swallows the closing div, yet
    // the recipe is still read.
    const auto recipe = SchemaRecipe::fromMicrodata(R"(<div itemscope itemtype="https://schema.org/Recipe">
        <h2 itemprop="name">Pear Salsa</h2>
        <div itemprop="recipeIngredient"><!-- <ul><li>2 old pears</li><li>1 old onion</li></ul> -->
        <ul><li>2 ripe pears, diced</li><li>1 small onion</li></ul></div><!-- a note left open</div>)");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->ingredients, QStringList({ "2 ripe pears, diced", "1 small onion" }));
    // A closed comment is dropped, and an unclosed "<!--" drops the rest of the string, so "a<!--
    // b -->c<!-- d" gives "ac".
    EXPECT_EQ(SchemaRecipe::plainText(QStringLiteral("a<!-- b -->c<!-- d")), "ac");
}

// The expected result keeps the nav list and decodes the entity. The uppercase UL is matched, and
// its span, link and bold are flattened into single-spaced trimmed items with the empty li
// dropped. The commented list, the one-item list, the outer ordered list and the never-closed list
// give no entry. The list nested in the ordered one is returned, and li elements left unclosed
// still split Salt from Pepper.
TEST(SchemaRecipeTest, TheListsAPageShows)
{
    const QByteArray page = R"(<nav><ul><li><a href="/">Home</a></li><li>Shop</li></ul></nav>
        <!-- <ul><li>2 old pears</li><li>1 old onion</li></ul> -->
        <UL class="ingredients"><li><span>Baby back ribs </span></li>
        <li>Meat Church&#39;s <a href="/rub">Honey Bacon</a> rub
        </li><li></li><li>1 cup of <b>brown sugar</b></li></UL>
        <ul><li>Optional</li></ul>
        <ol><li>Heat the smoker.<ul><li>Hickory</li><li>Cherry</li></ul></li><li>Smoke the ribs.</li></ol>
        <ul><li>Salt<li>Pepper</ul></li></ul>
        <ul><li>Never</li><li>closed</li>)";
    // Lists are compared in the order the page shows them.
    EXPECT_EQ(SchemaRecipe::shownLists(page),
        QList<QStringList>({ { "Home", "Shop" },
            { "Baby back ribs", "Meat Church's Honey Bacon rub", "1 cup of brown sugar" },
            { "Hickory", "Cherry" }, { "Salt", "Pepper" } }));
}

// Pages keep their data inside the wrappers of older habits, often behind a script comment.
TEST(SchemaRecipeTest, DataInsideCommentsAndCharacterDataIsRead)
{
    // Each wrapper's %1 is replaced by this JSON through QString::arg before decoding.
    const QByteArray data
        = R"({"@type":"Recipe","name":"Soup","recipeIngredient":["1 leek","2 cups stock"]})";
    // The wrappers are: the bare data, an HTML comment, CDATA behind line comments with and
    // without a space, CDATA behind block comments, bare CDATA, and a form padded with blank lines
    // and spaces.
    for (const char* wrapped : { "%1", "<!-- %1 -->", "//<![CDATA[\n%1\n//]]>", "// <![CDATA[\n%1\n// ]]>",
             "/* <![CDATA[ */ %1 /* ]]> */", "<![CDATA[%1]]>", "  \n// <![CDATA[\n\n%1\n\n\n// ]]>\n" }) {
        const QByteArray json = QString::fromUtf8(wrapped).arg(QString::fromUtf8(data)).toUtf8();
        const auto recipe = SchemaRecipe::fromJsonLd(json);
        ASSERT_TRUE(recipe) << wrapped;
        EXPECT_EQ(recipe->name, "Soup") << wrapped;
        EXPECT_EQ(recipe->ingredients, QStringList({ "1 leek", "2 cups stock" })) << wrapped;
    }
    // A nested list's end is the data's own.
    const auto nested
        = SchemaRecipe::fromJsonLd(R"([[{"@type":"Recipe","name":"Tea","recipeIngredient":["1 bag"]}]])");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->name, "Tea");
}

// None of these may give a recipe: empty or truncated JSON, null, a number, a non-Recipe type, a
// Recipe with nothing but its type, and deeply nested empty arrays.
TEST(SchemaRecipeTest, NoRecipeFromDataThatHoldsNone)
{
    for (const char* json : { "", "{", "{\"@type\":\"Recipe\",", "[1,2,", "null", "42",
             "{\"@type\":\"Article\"}", "{\"@type\":\"Recipe\"}",
             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]" })
        EXPECT_FALSE(SchemaRecipe::fromJsonLd(json)) << json;
}

TEST(SchemaRecipeTest, YieldAndTimes)
{
    // recipeYield mixes a number and a string, and both come out as strings. totalTime keeps the
    // raw duration text, and the description loses its tags.
    const auto recipe = SchemaRecipe::fromJsonLd(
        R"({"@type":"Recipe","name":"Bread","recipeYield":[2,"2 loaves"],"prepTime":"PT20M",
            "cookTime":"PT1H","totalTime":"P0DT1H20M","description":"A <i>good</i> loaf."})");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->yields, QStringList({ "2", "2 loaves" }));
    EXPECT_EQ(recipe->totalTime, "P0DT1H20M");
    EXPECT_EQ(recipe->description, "A good loaf.");

    // minutesOfDuration gives -1 when it cannot read a duration. Worked values: "P1DT2H" is
    // 24*60+120 = 1560. "PT90S" is 1.5 minutes rounded up to 2. "PT1.5H" is 90. Lowercase is
    // accepted. Minutes or hours given before any T still count, so "P1D30M" is 1440+30 = 1470.
    // Empty or unitless input, text, a trailing number without a unit and years all give -1.
    const struct {
        const char* duration;
        int minutes;
    } durations[] = { { "PT1H30M", 90 }, { "PT45M", 45 }, { "P0DT1H20M", 80 }, { "P1DT2H", 1560 },
        { "PT90S", 2 }, { "PT1.5H", 90 }, { "pt10m", 10 }, { "PT", -1 }, { "P", -1 }, { "45 minutes", -1 },
        { "", -1 }, { "PT1H30", -1 }, { "P30M", 30 }, { "P1H", 60 }, { "P1D30M", 1470 }, { "P1Y", -1 } };
    for (const auto& d : durations)
        EXPECT_EQ(SchemaRecipe::minutesOfDuration(QString::fromLatin1(d.duration)), d.minutes) << d.duration;
}

TEST(SchemaRecipeTest, PageScriptsAndMicrodata)
{
    // The second script has no ld+json type, and its "i<a.length" looks like a tag start. The last
    // one uses an uppercase tag, a single-quoted type and an extra attribute.
    const QByteArray page = R"(<html><head>
<script type="application/ld+json">{"@type":"Organization","name":"Us"}</script>
<script>if (i<a.length) {}</script>
<SCRIPT type='application/ld+json' class="x">{"@type":"Recipe","name":"Pie","recipeIngredient":["1 crust"]}</SCRIPT>
</head><body></body></html>)";
    // Two scripts are found: the Organization one and the uppercase one.
    EXPECT_EQ(SchemaRecipe::jsonLdScripts(page).size(), 2);
    // The Organization data comes first, so fromHtml must pass over it to the Recipe.
    const auto recipe = SchemaRecipe::fromHtml(page);
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->name, "Pie");

    // The name comes from element text and totalTime from a meta tag's content attribute. Each
    // marked li gives one ingredient with inner tags flattened. The single recipeInstructions
    // element is split into steps by its ordered list.
    const QByteArray microdata = R"(<div itemscope itemtype="http://schema.org/Recipe">
<h1 itemprop="name">Flapjacks</h1><meta itemprop="totalTime" content="PT30M">
<ul><li itemprop="recipeIngredient">100 g oats</li><li itemprop="recipeIngredient">50 g <b>butter</b></li></ul>
<div itemprop="recipeInstructions"><ol><li>Melt the butter.</li><li>Stir in the oats.</li></ol></div></div>)";
    const auto fromMicrodata = SchemaRecipe::fromHtml(microdata);
    ASSERT_TRUE(fromMicrodata);
    EXPECT_EQ(fromMicrodata->name, "Flapjacks");
    EXPECT_EQ(fromMicrodata->totalTime, "PT30M");
    EXPECT_EQ(fromMicrodata->ingredients, QStringList({ "100 g oats", "50 g butter" }));
    EXPECT_EQ(fromMicrodata->directions, QStringList({ "Melt the butter.", "Stir in the oats." }));

    // Each marked ingredient is one, however the page lays its amount, unit and name out; an
    // element marked once that lists the items itself keeps them apart.
    const QByteArray laidOut = R"(<div itemscope itemtype="http://schema.org/Recipe"><ul>
<li itemprop='recipeIngredient'><div><span>2
tsps</span><div>Honey</div></div></li>
<li itemprop='recipeIngredient'><div><span>6</span></div><div>oz.</div>Linguine</li></ul>
<div itemprop="ingredients"><ul><li>1 lemon</li><li>2 eggs</li></ul></div></div>)";
    // Line breaks and nested elements inside one marked li join with single spaces, so "2\ntsps"
    // and "Honey" give "2 tsps Honey". The items of the list inside the element marked ingredients
    // stay apart and follow the marked ones.
    const auto perElement = SchemaRecipe::fromHtml(laidOut);
    ASSERT_TRUE(perElement);
    EXPECT_EQ(
        perElement->ingredients, QStringList({ "2 tsps Honey", "6 oz. Linguine", "1 lemon", "2 eggs" }));

    // Markup with no recipe data gives no recipe.
    EXPECT_FALSE(SchemaRecipe::fromHtml("<html><p>No recipe here</p></html>"));
    // The leading bytes are not valid UTF-8 and the script is never closed, and neither may crash
    // the reader.
    EXPECT_FALSE(SchemaRecipe::fromHtml(QByteArray("\xff\xfe<script type=\"application/ld+json\">{")));
}

// --- the locator ---

// The lines of `text` a placement covers.
QString covered(
    const QString& text, const QList<SchemaRecipeLocator::Placement>& placements, const QString& group)
{
    for (const auto& placement : placements) {
        if (placement.group == group)
            return text.mid(placement.range.location, placement.range.length);
    }
    return QStringLiteral("<none>");
}

// These fields are set directly and not parsed, so "&amp;" stays raw. The page texts below word,
// spell and write fractions differently from these lines.
SchemaRecipe soup()
{
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Spring Pea Soup");
    recipe.yields = { QStringLiteral("4") };
    recipe.totalTime = QStringLiteral("PT1H10M");
    recipe.ingredients = { QStringLiteral("1 1/2 cups frozen peas"), QStringLiteral("1 onion, diced"),
        QStringLiteral("4 cups vegetable stock"), QStringLiteral("2 tbsp butter"),
        QStringLiteral("1/4 cup fresh mint &amp; parsley") };
    recipe.directions = { QStringLiteral("Melt the butter and soften the onion for 5 minutes."),
        QStringLiteral("Add the peas and the stock and simmer for 10 minutes."),
        QStringLiteral("Blend with the mint and parsley until smooth.") };
    return recipe;
}

TEST(SchemaRecipeLocatorTest, TheVisibleTextWins)
{
    // The page gives the name in capitals, the yield and time in words, and fractions as ½ and ¼
    // glyphs. It adds a checkbox glyph, leaves out the stock line, adds group headings and rewords
    // one step. Each block must still be found.
    const QString text = QStringLiteral("My Blog\n"
                                        "Spring is here, and peas, onion and mint are in every market.\n"
                                        "SPRING PEA SOUP\n"
                                        "Serves: 4 people\n"
                                        "Ready in 1 hr 10 mins\n"
                                        "Ingredients\n"
                                        "For the soup\n"
                                        "▢ 1½ cups frozen peas\n"
                                        "1 onion, finely diced\n"
                                        "2 tablespoons butter\n"
                                        "\n"
                                        "To finish\n"
                                        "¼ cup fresh mint & parsley\n"
                                        "Method\n"
                                        "1. Melt the butter and soften the onion for 5 minutes.\n"
                                        "2. Add the peas and stock, simmer for 10 minutes.\n"
                                        "3. Blend with the mint and parsley until smooth.\n"
                                        "Leave a comment");
    // The blog title, the intro line and "Leave a comment" must fall outside every placement.
    const auto placements = SchemaRecipeLocator::placements(soup(), text);
    EXPECT_EQ(covered(text, placements, KRNameConstantGroup), "SPRING PEA SOUP");
    EXPECT_EQ(covered(text, placements, KRYieldConstantGroup), "Serves: 4 people");
    EXPECT_EQ(covered(text, placements, KRTotalTimeConstantGroup), "Ready in 1 hr 10 mins");
    // The stock line the page leaves out is skipped; the group headings stay inside the block.
    EXPECT_EQ(covered(text, placements, KRIngredientConstantGroup),
        "▢ 1½ cups frozen peas\n1 onion, finely diced\n2 tablespoons butter\n\nTo finish\n"
        "¼ cup fresh mint & parsley");
    EXPECT_EQ(covered(text, placements, KRDirectionConstantGroup),
        "1. Melt the butter and soften the onion for 5 minutes.\n"
        "2. Add the peas and stock, simmer for 10 minutes.\n"
        "3. Blend with the mint and parsley until smooth.");
    // Placements are sorted by location and never overlap: each starts at or after the end of the
    // one before, as given by maxRange.
    for (qsizetype i = 1; i < placements.size(); ++i)
        EXPECT_GE(placements.at(i).range.location, maxRange(placements.at(i - 1).range)) << "in order, apart";
}

TEST(SchemaRecipeLocatorTest, TheRecipesOwnListBeatsAnArticlesAndAnAmountJoinsItsLine)
{
    // An article line and loose "1 onion" and "peas" lines come before the recipe and match some
    // ingredients. Even so, the ingredient block starts at the lone amount "1 1/2" above "cups
    // frozen peas" and runs through the recipe's own list.
    const QString text = QStringLiteral("What you need: frozen peas, an onion and stock.\n"
                                        "1 onion\n"
                                        "peas\n"
                                        "Spring Pea Soup\n"
                                        "1 1/2\n"
                                        "cups frozen peas\n"
                                        "1 onion, diced\n"
                                        "4 cups vegetable stock\n"
                                        "2 tbsp butter\n"
                                        "1/4 cup fresh mint and parsley\n");
    const auto placements = SchemaRecipeLocator::placements(soup(), text);
    EXPECT_EQ(covered(text, placements, KRIngredientConstantGroup),
        "1 1/2\ncups frozen peas\n1 onion, diced\n4 cups vegetable stock\n2 tbsp butter\n"
        "1/4 cup fresh mint and parsley");
    EXPECT_EQ(covered(text, placements, KRNameConstantGroup), "Spring Pea Soup");
    // The page shows no steps and no yield, so neither group is placed.
    EXPECT_EQ(covered(text, placements, KRDirectionConstantGroup), "<none>") << "no steps shown";
    EXPECT_EQ(covered(text, placements, KRYieldConstantGroup), "<none>");
}

// Tips the data gives among its steps are the recipe's notes where the page shows them apart, and
// stay with the steps where the page shows them between steps.
TEST(SchemaRecipeLocatorTest, TipsShownApartFromTheStepsAreTheNotes)
{
    // HowToTip items go to notes and not to directions, both inside a section and at top level
    // with @type given as a list. That leaves two steps and two notes.
    const auto recipe = SchemaRecipe::fromJsonLd(R"({"@type":"Recipe","name":"Spring Pea Soup",
        "recipeIngredient":["1 1/2 cups frozen peas","1 onion, diced","2 tbsp butter"],
        "recipeInstructions":[{"@type":"HowToSection","name":"Soup","itemListElement":[
          {"@type":"HowToStep","text":"Melt the butter and soften the onion for 5 minutes."},
          {"@type":"HowToTip","text":"Frozen peas keep their colour better than fresh ones."},
          {"@type":"HowToStep","text":"Add the peas, simmer for 10 minutes and blend until smooth."}]},
          {"@type":["HowToTip"],"text":"The soup keeps for three days in the fridge."}]})");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->directions.size(), 2);
    EXPECT_EQ(recipe->notes,
        QStringList({ "Frozen peas keep their colour better than fresh ones.",
            "The soup keeps for three days in the fridge." }));

    // The first tip appears between two steps with a "Tip:" prefix. The second appears under
    // "Notes" after all the steps.
    const QString text = QStringLiteral("Spring Pea Soup\n"
                                        "1½ cups frozen peas\n"
                                        "1 onion, diced\n"
                                        "2 tbsp butter\n"
                                        "Instructions\n"
                                        "Melt the butter and soften the onion for 5 minutes.\n"
                                        "Tip: frozen peas keep their colour better than fresh ones.\n"
                                        "Add the peas, simmer for 10 minutes and blend until smooth.\n"
                                        "Notes\n"
                                        "The soup keeps for three days in the fridge.\n"
                                        "Did you make this?");
    const auto placements = SchemaRecipeLocator::placements(*recipe, text);
    EXPECT_EQ(covered(text, placements, KRDirectionConstantGroup),
        "Melt the butter and soften the onion for 5 minutes.\n"
        "Tip: frozen peas keep their colour better than fresh ones.\n"
        "Add the peas, simmer for 10 minutes and blend until smooth.");
    EXPECT_EQ(covered(text, placements, KRNoteConstantGroup), "The soup keeps for three days in the fridge.");

    // A tip the page does not show places nothing.
    const QString withoutNotes = text.section(u'\n', 0, 7);
    EXPECT_EQ(
        covered(withoutNotes, SchemaRecipeLocator::placements(*recipe, withoutNotes), KRNoteConstantGroup),
        "<none>");
}

// A page that splits its method in sections shows each section's heading above its steps: the
// steps' block holds them all, the first one too, but no heading of something else.
TEST(SchemaRecipeLocatorTest, TheStepsTakeTheHeadingsOfTheirSections)
{
    // The section names go into directionSections in order, and their four steps are flattened
    // into directions.
    const auto recipe = SchemaRecipe::fromJsonLd(R"({"@type":"Recipe","name":"Lemon Tart",
        "recipeIngredient":["1 1/4 cups flour","1/2 cup butter","3 lemons","3 eggs"],
        "recipeInstructions":[{"@type":"HowToSection","name":"For the crust:","itemListElement":[
          {"@type":"HowToStep","text":"Rub the butter into the flour and press it into the tin."},
          {"@type":"HowToStep","text":"Bake the crust for 15 minutes until golden."}]},
          {"@type":"HowToSection","name":"For the filling:","itemListElement":[
          {"@type":"HowToStep","text":"Whisk the eggs with the juice and zest of the lemons."},
          {"@type":"HowToStep","text":"Pour into the crust and bake for 20 minutes until set."}]}]})");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->directionSections, QStringList({ "For the crust:", "For the filling:" }));
    EXPECT_EQ(recipe->directions.size(), 4);

    const QString steps = QStringLiteral("For the crust:\n"
                                         "Rub the butter into the flour and press it into the tin.\n"
                                         "Bake the crust for 15 minutes until golden.\n"
                                         "For the filling:\n"
                                         "Whisk the eggs with the juice and zest of the lemons.\n"
                                         "Pour into the crust and bake for 20 minutes until set.");
    // With one or two line breaks after "Instructions", the block starts at the first section
    // heading and ends at the last step. It covers neither "Instructions" nor "Notes".
    for (const QString& above : { QStringLiteral("Instructions\n"), QStringLiteral("Instructions\n\n") }) {
        const QString text
            = QStringLiteral("Lemon Tart\n1 1/4 cups flour\n1/2 cup butter\n3 lemons\n3 eggs\n") + above
            + steps + QStringLiteral("\nNotes");
        EXPECT_EQ(
            covered(text, SchemaRecipeLocator::placements(*recipe, text), KRDirectionConstantGroup), steps)
            << above.toStdString();
    }
    // A heading the data does not name stays out.
    const QString other = QStringLiteral("Lemon Tart\n1 1/4 cups flour\n1/2 cup butter\n3 lemons\n3 eggs\n"
                                         "Watch the video:\n")
        + steps.section(u'\n', 1);
    EXPECT_EQ(covered(other, SchemaRecipeLocator::placements(*recipe, other), KRDirectionConstantGroup),
        steps.section(u'\n', 1));
}

TEST(SchemaRecipeLocatorTest, NothingPlacedForAnotherRecipe)
{
    const QString text
        = QStringLiteral("Toast\n1 slice bread\n1 tsp butter\nToast the bread and butter it.\n");
    // A recipe the text does not show, an empty recipe and an empty text all give no placements.
    EXPECT_TRUE(SchemaRecipeLocator::placements(soup(), text).isEmpty());
    EXPECT_TRUE(SchemaRecipeLocator::placements(SchemaRecipe(), text).isEmpty());
    EXPECT_TRUE(SchemaRecipeLocator::placements(soup(), QString()).isEmpty());
}

// A card may list each step's own ingredients under it, more of them than a gap between steps:
// the steps stay one block over them.
TEST(SchemaRecipeLocatorTest, StepsKeepTogetherOverTheIngredientsListedUnderEach)
{
    // own is the ingredient list without "3 eggs", and it is printed under step 2. Those seven
    // lines stand between steps 2 and 3, and each step number sits on a line of its own.
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Rhubarb Cake");
    recipe.ingredients = { QStringLiteral("175g caster sugar"), QStringLiteral("175g unsalted butter"),
        QStringLiteral("3 eggs"), QStringLiteral("225g self-raising flour"),
        QStringLiteral("50g ground almonds"), QStringLiteral("1 tsp baking powder"),
        QStringLiteral("50ml whole milk"), QStringLiteral("200g rhubarb, chopped") };
    recipe.directions = { QStringLiteral("Preheat the oven to 180C and line a loaf tin."),
        QStringLiteral("Beat the sugar and butter until fluffy, then fold in everything else."),
        QStringLiteral("Pour the batter into the tin and bake for 1 hour until a skewer comes out clean.") };
    const QString list = recipe.ingredients.join(u'\n');
    QStringList own = recipe.ingredients;
    own.removeAt(2);
    const QString steps
        = QStringLiteral("1\nPreheat the oven to 180C and line a loaf tin.\n2\n"
                         "Beat the sugar and butter until fluffy, then fold in everything else.\n")
        + own.join(u'\n')
        + QStringLiteral(
            "\n3\nPour the batter into the tin and bake for 1 hour until a skewer comes out clean.");
    const QString text = QStringLiteral("Rhubarb Cake\nIngredients\n") + list + QStringLiteral("\nMethod\n")
        + steps + QStringLiteral("\nFirst published in 2026");
    const auto placements = SchemaRecipeLocator::placements(recipe, text);
    EXPECT_EQ(covered(text, placements, KRIngredientConstantGroup), list);
    EXPECT_EQ(covered(text, placements, KRDirectionConstantGroup), steps);
}

} // namespace
