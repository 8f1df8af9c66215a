// Where the import window places its own areas, as plain text in and stretches of it out.

#include "ImportAreaPlacer.h"

#include "ConstantManager.h"
#include "ImportFixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Every page text here starts with three empty lines and ends with an empty line. Given no data,
// the first case expects areas for the name, the ingredients and the directions from this text
// alone.
const QString kRecipe = QStringLiteral("\n\n\nLemon Herb Chicken\n"
                                       "Serves 4\n"
                                       "\n"
                                       "Ingredients\n"
                                       "4 chicken breasts\n"
                                       "2 tablespoons olive oil\n"
                                       "1 lemon, juiced\n"
                                       "3 cloves garlic, minced\n"
                                       "\n"
                                       "Directions\n"
                                       "Preheat the oven to 400 degrees F.\n"
                                       "Rub the chicken with the oil and the garlic.\n"
                                       "Bake for 25 minutes, until the juices run clear.\n\n");

// A page whose data names its lists in other words than the text shows them.
const QString kPageText = QStringLiteral("\n\n\nWeeknight Chili\n"
                                         "We make this chili every week, with beef and beans.\n"
                                         "Ingredients\n"
                                         "1 tablespoon olive oil\n"
                                         "1 onion, chopped\n"
                                         "1 lb ground beef\n"
                                         "Instructions\n"
                                         "Warm the oil in a large pot and soften the onion for 5 minutes.\n"
                                         "Brown the beef, breaking it up as it cooks.\n\n");

// A blog page's text: its heading above a story, the recipe under a question of the story.
const QString kStoryPage
    = QStringLiteral("\n\n\nSkip to content\nThe Spring Kitchen\nRecipes\nAbout\n"
                     "Lemon Herb Chicken\n"
                     "Posted on May 2 by Ann\n"
                     "We roast this every Sunday, and nobody ever leaves a piece of it on the plate.\n\n"
                     "Why you will love it\n"
                     "It needs four ingredients and one pan, and it is on the table in half an hour.\n\n"
                     "Tips for the juiciest chicken\n"
                     "Bring the chicken to room temperature before it goes in the oven.\n"
                     "Let it rest for five minutes before you slice it.\n\n"
                     "How do I store Lemon Herb Chicken?\n"
                     "Keep it in the fridge, covered, for up to three days.\n\n"
                     "Ingredients\n"
                     "4 chicken breasts\n"
                     "2 tablespoons olive oil\n"
                     "1 lemon, juiced\n"
                     "3 cloves garlic, minced\n"
                     "Directions\n"
                     "Preheat the oven to 400 degrees F.\n"
                     "Rub the chicken with the oil and the garlic.\n"
                     "Bake for 25 minutes, until the juices run clear.\n\n");

// The data writes "1 tbsp olive oil" where the page shows "1 tablespoon olive oil". The case using
// it still expects the ingredients area to run from the page's line "1 tablespoon olive oil" to "1
// lb ground beef", so an area is placed on the page's lines even where the data words one of them
// differently.
SchemaRecipe chiliData()
{
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Weeknight Chili");
    recipe.ingredients = { QStringLiteral("1 tbsp olive oil"), QStringLiteral("1 onion, chopped"),
        QStringLiteral("1 lb ground beef") };
    recipe.directions = { QStringLiteral("Warm the oil in a large pot and soften the onion for 5 minutes."),
        QStringLiteral("Brown the beef, breaking it up as it cooks.") };
    return recipe;
}

// Data without ingredients whose steps name the last group of the page's list word for word.
SchemaRecipe pestoData()
{
    // No ingredients are set. The second step names, word for word, the four items under "For the
    // pesto:". The case using this data expects the ingredients area to cover both groups, from
    // "400g\tdried fusilli" to "90ml\tolive oil", and the directions area to begin at the "Method"
    // line itself.
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Pasta with Pesto");
    recipe.directions = { QStringLiteral("Cook the pasta in salted water until al dente and drain it."),
        QStringLiteral("For the pesto, blend 1 large lemon, 20g fresh coriander, roughly chopped, 40g pine "
                       "nuts, lightly toasted, and 90ml olive oil until smooth."),
        QStringLiteral("Toss the pasta with the pesto and serve.") };
    return recipe;
}

// None of its name, ingredients or steps appears in kRecipe. The case pairing the two expects
// exactly the areas kRecipe gets with no data at all.
SchemaRecipe dataOfAnotherRecipe()
{
    SchemaRecipe recipe;
    recipe.name = QStringLiteral("Plum Cake");
    recipe.ingredients = { QStringLiteral("12 ripe plums"), QStringLiteral("200 g ground almonds") };
    recipe.directions = { QStringLiteral("Halve the plums and lay them on the batter.") };
    return recipe;
}

// Everything comes from ImportFixture. The tests below only call static ImportAreaPlacer functions
// on strings and ranges.
class ImportAreaPlacerTest : public ImportFixture
{
};

// Each case gives a page text, optional page data and an optional heading, and lists the areas
// expected as field group plus first and last line. A case that lists no areas expects
// placements() to return none. Groups a case leaves out are not checked.
TEST_F(ImportAreaPlacerTest, AreasCoverTheRecipesPartsOfATable)
{
    // Because of the default initializer, a case that stops after `areas` passes an empty heading
    // to placements().
    const struct {
        const char* name;
        QString text;
        std::optional<SchemaRecipe> data;
        // Per field group: the first and the last line its area holds.
        QList<std::tuple<QString, QString, QString>> areas;
        // The page's own heading.
        QString heading = {};
    } cases[] = {
        { "a pasted recipe", kRecipe, std::nullopt,
            { { KRIngredientConstantGroup, "4 chicken breasts", "3 cloves garlic, minced" },
                { KRDirectionConstantGroup, "Preheat the oven to 400 degrees F.",
                    "Bake for 25 minutes, until the juices run clear." },
                { KRNameConstantGroup, "Lemon Herb Chicken", "Lemon Herb Chicken" } } },
        { "prose naming one ingredient",
            QStringLiteral("\n\n\nA walk by the river\nWe took the long path home by the old mill.\n\n"),
            std::nullopt, {} },
        { "a page's own data, in the page's words", kPageText, chiliData(),
            { { KRNameConstantGroup, "Weeknight Chili", "Weeknight Chili" },
                { KRIngredientConstantGroup, "1 tablespoon olive oil", "1 lb ground beef" },
                { KRDirectionConstantGroup, "Warm the oil in a large pot and soften the onion for 5 minutes.",
                    "Brown the beef, breaking it up as it cooks." } } },
        { "data the page does not show: the labels place the areas", kRecipe, dataOfAnotherRecipe(),
            { { KRIngredientConstantGroup, "4 chicken breasts", "3 cloves garlic, minced" },
                { KRDirectionConstantGroup, "Preheat the oven to 400 degrees F.",
                    "Bake for 25 minutes, until the juices run clear." },
                { KRNameConstantGroup, "Lemon Herb Chicken", "Lemon Herb Chicken" } } },
        { "a page without data: the name over its heading, not a question of its story", kStoryPage,
            std::nullopt,
            { { KRNameConstantGroup, "Lemon Herb Chicken", "Lemon Herb Chicken" },
                { KRIngredientConstantGroup, "4 chicken breasts", "3 cloves garlic, minced" } },
            QStringLiteral("Lemon Herb Chicken") },
        { "a list shown twice, in cups then in grams: its first copy",
            QStringLiteral(
                "\n\n\nLemon Drizzle Cake\nServes 8\n\nIngredients\n1 cup butter, softened\n"
                "1 cup caster sugar\n4 large eggs\n1 1/2 cups self-raising flour\n2 lemons, zested\n"
                "225g butter, softened\n225g caster sugar\n4 large eggs\n275g self-raising flour\n"
                "2 lemons, zested\n\nMethod\nBeat the butter and the sugar until pale and fluffy.\n"
                "Beat in the eggs one at a time, then fold in the flour and the zest.\n"
                "Bake in a lined tin at 350 degrees F for 45 minutes.\n\n"),
            std::nullopt, { { KRIngredientConstantGroup, "1 cup butter, softened", "2 lemons, zested" } } },
        { "steps the data places from the last group of ingredients their words name",
            QStringLiteral(
                "\n\n\nPasta with Pesto\nServes 4\n\nIngredients\nFor the pasta:\n"
                "400g\tdried fusilli\n1 tbsp\tsalt\nFor the pesto:\n1\tlarge lemon\n"
                "20g\tfresh coriander, roughly chopped\n40g\tpine nuts, lightly toasted\n"
                "90ml\tolive oil\nMethod\nCook the pasta in salted water until al dente and drain it.\n"
                "For the pesto, blend 1 large lemon, 20g fresh coriander, roughly chopped, 40g pine "
                "nuts, lightly toasted, and 90ml olive oil until smooth.\n"
                "Toss the pasta with the pesto and serve.\n\n"),
            pestoData(),
            { { KRIngredientConstantGroup, "400g\tdried fusilli", "90ml\tolive oil" },
                { KRDirectionConstantGroup, "Method", "Toss the pasta with the pesto and serve." } } },
        { "a heading the text does not show names nothing", kRecipe, std::nullopt,
            { { KRNameConstantGroup, "Lemon Herb Chicken", "Lemon Herb Chicken" } },
            QStringLiteral("Spring Suppers") },
    };
    // placements() runs once per case. For each expected group only the first placement of that
    // group is found and checked.
    for (const auto& c : cases) {
        const QList<ImportAreaPlacer::Placement> placed
            = ImportAreaPlacer::placements(c.text, c.data, c.heading);
        for (const auto& [group, first, last] : c.areas) {
            // find_if returns the first match. If the placer gave two areas the same group, only
            // the earlier one would be looked at here.
            const auto at = std::find_if(placed.begin(), placed.end(),
                [&group](const ImportAreaPlacer::Placement& p) { return p.group == group; });
            ASSERT_NE(at, placed.end()) << c.name << ": no area for " << group.toStdString();
            // The range is cut from the text, trimmed, then split on newlines. Trimming removes
            // the newlines at either end, so a one-line area gives a single element. For kRecipe's
            // name area that element is "Lemon Herb Chicken", which is both first and last.
            const QStringList lines = c.text.mid(at->range.location, at->range.length).trimmed().split(u'\n');
            EXPECT_EQ(lines.first(), first) << c.name << ", " << group.toStdString();
            EXPECT_EQ(lines.last(), last) << c.name << ", " << group.toStdString();
            // In the cups-then-grams case, "4 large eggs" and "2 lemons, zested" appear in both
            // copies. A range over both copies would still have the expected first and last line.
            // "225g caster sugar" appears only in the second copy, so this check is what holds the
            // area to the first copy.
            if (group == KRIngredientConstantGroup) {
                EXPECT_FALSE(lines.contains(QStringLiteral("225g caster sugar"))) << c.name;
            }
        }
        // Prose that happens to name an ingredient must give an empty list, not just a list
        // without the groups checked above.
        if (c.areas.isEmpty()) {
            EXPECT_TRUE(placed.isEmpty()) << c.name;
        }
        // Areas never overlap.
        for (qsizetype i = 0; i < placed.size(); ++i) {
            // Each unordered pair is tested once (j starts after i). An intersection of length
            // zero means the two ranges share no character.
            for (qsizetype j = i + 1; j < placed.size(); ++j)
                EXPECT_EQ(intersection(placed[i].range, placed[j].range).length, 0) << c.name;
        }
    }
}

// Group headings inside an ingredients area are dropped from what is taken, and the ingredients
// themselves stay.
TEST_F(ImportAreaPlacerTest, GroupHeadingsLeaveTheIngredientsTaken)
{
    // Two headings have no colon ("For the crust", "For the filling"). The last line has a colon
    // and a named item after it.
    const QString text = QStringLiteral("\n\n\nLayered Torte\n\nIngredients\nFor the crust\n"
                                        "2 cups all-purpose flour\n1 cup butter, softened\n"
                                        "For the filling\n3 eggs, beaten\n1 cup sugar\n"
                                        "For serving: lemon wedges\n\n");
    const qsizetype from = text.indexOf(QStringLiteral("For the crust"));
    // The range starts at "For the crust" and ends just after "lemon wedges", which is 12
    // characters long. The trailing empty lines fall outside it.
    const Range covered { from, text.indexOf(QStringLiteral("lemon wedges")) + 12 - from };
    // This is the two-argument form, which needs no page data. The groups test further down uses a
    // form that also takes the page's lists.
    const QString taken = ImportAreaPlacer::withoutGroupHeadings(text, covered);
    // Both headings begin with "For the". "For serving: lemon wedges" does not, so this check
    // cannot be failed by the colon line.
    EXPECT_FALSE(taken.contains(QStringLiteral("For the"))) << taken.toStdString();
    // An item named after its colon is no heading, however its line was labelled.
    for (const char* line : { "2 cups all-purpose flour", "1 cup butter, softened", "3 eggs, beaten",
             "1 cup sugar", "For serving: lemon wedges" })
        EXPECT_TRUE(taken.contains(QLatin1String(line))) << line << " in " << taken.toStdString();
}

// A page's data may list its groups' headings and the equipment with its ingredients; what the
// page's text shows as such is no ingredient.
TEST_F(ImportAreaPlacerTest, TheDataKeepsOnlyWhatThePageShowsAsIngredients)
{
    // Each case's list goes between `top` and `steps`. The whole page reaches asShown(), not the
    // list alone.
    const QString top = QStringLiteral("\n\n\nVeal Steak Vesuvio\nServes 4\n\nIngredients\n");
    const QString steps = QStringLiteral("\nInstructions\nCombine the seasoning and brush it on the veal.\n"
                                         "Broil the veal and the potatoes for 25 minutes, turning once.\n\n");
    // `data` is the ingredients list the page's data gives. `kept` is what asShown() must leave of
    // it.
    const struct {
        const char* name;
        QString shown;
        QStringList data;
        QStringList kept;
    } cases[] = {
        { "a group's heading",
            QStringLiteral("2 veal steaks\n2 baking potatoes, cut into wedges\n\nFor the seasoning\n"
                           "2 tablespoons olive oil\n3 cloves garlic, minced\n"),
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "For the seasoning",
                "2 tablespoons olive oil", "3 cloves garlic, minced" },
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "2 tablespoons olive oil",
                "3 cloves garlic, minced" } },
        { "the equipment under its heading after the list",
            QStringLiteral("2 veal steaks\n2 baking potatoes, cut into wedges\n2 tablespoons olive oil\n"
                           "Equipment\nBroiler Pan\nPastry Brush\n"),
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "2 tablespoons olive oil", "Broiler Pan",
                "Pastry Brush" },
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "2 tablespoons olive oil" } },
        { "a last group under a heading of its own",
            QStringLiteral("2 veal steaks\n2 baking potatoes, cut into wedges\n2 tablespoons olive oil\n"
                           "For serving\nLemon wedges\nChopped parsley\n"),
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "2 tablespoons olive oil",
                "Lemon wedges", "Chopped parsley" },
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "2 tablespoons olive oil",
                "Lemon wedges", "Chopped parsley" } },
        { "an ingredient named after a colon",
            QStringLiteral("2 veal steaks\n2 baking potatoes, cut into wedges\nFor serving: lemon wedges\n"
                           "1 lemon, diced\n"),
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "For serving: lemon wedges",
                "1 lemon, diced" },
            { "2 veal steaks", "2 baking potatoes, cut into wedges", "For serving: lemon wedges",
                "1 lemon, diced" } },
        { "a list the page does not show", QStringLiteral("4 chicken breasts\n1 lemon, juiced\n"),
            { "2 veal steaks", "For the seasoning", "2 tablespoons olive oil" },
            { "2 veal steaks", "For the seasoning", "2 tablespoons olive oil" } },
    };
    // Only `ingredients` varies from case to case. The name stays fixed and no directions are set.
    for (const auto& c : cases) {
        SchemaRecipe data;
        data.name = QStringLiteral("Veal Steak Vesuvio");
        data.ingredients = c.data;
        // asShown() gets the full page text. The result must hold a recipe whenever data was
        // given, and its ingredients must equal the case's `kept` list exactly.
        const std::optional<SchemaRecipe> kept = ImportAreaPlacer::asShown(top + c.shown + steps, data);
        ASSERT_TRUE(kept) << c.name;
        EXPECT_EQ(kept->ingredients, c.kept) << c.name;
    }
    // Without data there is nothing to keep, and asShown() gives an empty optional.
    EXPECT_FALSE(ImportAreaPlacer::asShown(kRecipe, std::nullopt));
}

// Data that lists the bare names of the lines the page shows with their amounts is no list of the
// recipe: the page's lines are placed and imported. Names the page shows as they are stay the data's.
TEST_F(ImportAreaPlacerTest, BareNamesOfTheLinesThePageShowsAreNoList)
{
    // The steps follow each case's text, so the data's one direction always appears on the page
    // word for word.
    const QString steps = QStringLiteral("Directions\nCream the butter and sugar, then beat in the eggs.\n");
    // Each of the three lines carries an amount before the name: "1 stick", "1 1/4 cup", "2
    // large".
    const QString amounts
        = QStringLiteral("Ingredients\n1 stick butter, soft\n1 1/4 cup sugar\n2 large eggs\n");
    // `kept` true means the data's ingredients must come back unchanged. False means they must
    // come back as an empty list.
    const struct {
        const char* name;
        QString text;
        QStringList data;
        bool kept;
    } cases[] = {
        { "names of lines with amounts", amounts, { "butter", "sugar", "eggs" }, false },
        { "most of them", amounts + "Salt\n", { "butter", "sugar", "eggs", "salt" }, false },
        { "names shown as they are", QStringLiteral("Ingredients\nSalt\nPepper\nOlive oil\n2 eggs\n"),
            { "salt", "pepper", "olive oil", "eggs" }, true },
        { "lines with their amounts", amounts, { "1 stick butter, soft", "1 1/4 cup sugar", "2 large eggs" },
            true },
        { "a single name", amounts, { "butter" }, false },
    };
    // Each case gets fresh data with the same name and the same one step. The directions must come
    // back unchanged, whatever happens to the ingredients.
    for (const auto& c : cases) {
        SchemaRecipe data;
        data.name = QStringLiteral("Sugar Cookies");
        data.ingredients = c.data;
        data.directions = { QStringLiteral("Cream the butter and sugar, then beat in the eggs.") };
        // trustedData() sees the case's text followed by the steps block.
        const std::optional<SchemaRecipe> trusted = ImportAreaPlacer::trustedData(c.text + steps, data);
        ASSERT_TRUE(trusted) << c.name;
        EXPECT_EQ(trusted->ingredients, c.kept ? c.data : QStringList()) << c.name;
        EXPECT_EQ(trusted->directions, data.directions) << c.name;
    }
    // With no data, trustedData() gives an empty optional even for a text that has ingredients.
    EXPECT_FALSE(ImportAreaPlacer::trustedData(amounts, std::nullopt));
}

// The page's data says where a step ends: the paragraphs the page shows one of its steps in (a
// note under it) become one line, a step of the import; the page's other lines stay as they are.
TEST(ImportAreaPlacerStepsTest, TheDataSaysWhereAStepEnds)
{
    // The first step holds its note inline, after "Note:". "Serve." is a separate short step.
    const QStringList data
        = { QStringLiteral("Whisk 3 tbsp oil with the vinegar. Note: a blender works too."),
              QStringLiteral("Toss the salad with the dressing and serve."), QStringLiteral("Serve.") };
    // `shown` is the text of a steps area as the page shows it. `taken` is what
    // stepsAsTheDataBreaksThem() must return.
    const struct {
        const char* name;
        const char* shown;
        const char* taken;
    } cases[] = {
        { "a note under its step", "Whisk 3 tablespoons oil with the vinegar.\nNote: a blender works too.",
            "Whisk 3 tablespoons oil with the vinegar. Note: a blender works too." },
        { "a step a line",
            "Whisk 3 tbsp oil with the vinegar. Note: a blender works too.\n"
            "Toss the salad with the dressing and serve.",
            "Whisk 3 tbsp oil with the vinegar. Note: a blender works too.\n"
            "Toss the salad with the dressing and serve." },
        { "a short title above its step", "Toss\nToss the salad with the dressing and serve.\nServe",
            "Toss\nToss the salad with the dressing and serve.\nServe" },
        { "lines the data does not hold",
            "For the dressing\nShake it in a jar with a lid on.\nThen taste it.",
            "For the dressing\nShake it in a jar with a lid on.\nThen taste it." },
    };
    // Results are compared as std::string, so a failing case prints both texts in full.
    for (const auto& c : cases) {
        EXPECT_EQ(ImportAreaPlacer::stepsAsTheDataBreaksThem(QString::fromUtf8(c.shown), data).toStdString(),
            c.taken)
            << c.name;
    }
    // With an empty data list the shown steps come back as they were.
    EXPECT_EQ(ImportAreaPlacer::stepsAsTheDataBreaksThem(QStringLiteral("Mix.\nBake."), {}), "Mix.\nBake.");
}

// A line that repeats between steps, like a photo credit, is dropped from the steps taken.
// Repeated headings, repeated steps and repeated numbers stay.
TEST_F(ImportAreaPlacerTest, APhotosCreditRepeatedBetweenTheStepsIsNoStep)
{
    const struct {
        const char* name;
        const char* steps;
        const char* taken;
    } cases[] = {
        { "a credit under each photo",
            "Prep chicken cutlets:\nPat the chicken dry.\nDiana Smith\nCoat in flour.\nDiana Smith\n"
            "Fry until golden.\nDiana Smith",
            "Prep chicken cutlets:\nPat the chicken dry.\nCoat in flour.\nFry until golden." },
        { "a heading or a step said twice stays", "For the sauce:\nStir.\nFor the sauce:\nStir.",
            "For the sauce:\nStir.\nFor the sauce:\nStir." },
        { "a short line said once stays", "Make the dough\nKnead it for 10 minutes.\nBake it",
            "Make the dough\nKnead it for 10 minutes.\nBake it" },
        { "a number said twice stays", "1\nMix.\n1\nBake.", "1\nMix.\n1\nBake." },
    };
    // The credit is added again after the steps. That copy lies outside the covered range.
    for (const auto& c : cases) {
        const QString text = QStringLiteral("Chicken Cutlets\nDirections\n") + QString::fromUtf8(c.steps)
            + QStringLiteral("\nDiana Smith\n");
        // "Chicken Cutlets\n" is 16 characters and "Directions\n" is 11, so 27 is the first
        // character of the case's steps. The range spans exactly those steps.
        const Range covered { 27, qsizetype(QString::fromUtf8(c.steps).size()) };
        // In the first case "Diana Smith" appears three times between the steps and is removed. In
        // the other cases the repeated lines are a heading, a whole step or a lone number, and
        // they stay.
        EXPECT_EQ(ImportAreaPlacer::withoutCaptions(text, covered).toStdString(), c.taken) << c.name;
    }
}

} // namespace

// An area the labels placed over part of a list the page shows takes the rest of it: the first
// ingredients may give no amount, the last step follow a line the labels did not take.
TEST(ImportAreaPlacerListsTest, AnAreaOverPartOfAPagesListTakesItWhole)
{
    // A line holding one character sits between the vinegar and the brown sugar. After "Serve it
    // up!" comes "Share this recipe", a line no list names.
    const QString text = QStringLiteral("\n\n\nSmoked Ribs\n"
                                        "Ingredients\n"
                                        "Baby back ribs\n"
                                        "Honey bacon rub\n"
                                        "1 cup of apple cider vinegar\n"
                                        "\u25a2\n"
                                        "1 cup of brown sugar\n"
                                        "Heat the smoker to 275 degrees.\n"
                                        "Smoke the ribs for 3 hours.\n"
                                        "Serve it up!\n"
                                        "Share this recipe\n");
    // These two lists give the page's list items. The cases pass them to withWholeLists() as the
    // page's lists.
    const QStringList ingredients
        = { "Baby back ribs", "Honey bacon rub", "1 cup of apple cider vinegar", "1 cup of brown sugar" };
    const QStringList steps
        = { "Heat the smoker to 275 degrees.", "Smoke the ribs for 3 hours.", "Serve it up!" };
    // The lambda builds a range from the first occurrence of `first` to the end of the first
    // occurrence of `last`. It uses strlen, which counts bytes, so it suits these ASCII strings
    // only.
    const auto lines = [&](const char* first, const char* last) {
        const qsizetype from = text.indexOf(QString::fromUtf8(first));
        const qsizetype to = text.indexOf(QString::fromUtf8(last)) + qsizetype(strlen(last));
        return Range { from, to - from };
    };
    // `area` is the range the labels placed. `lists` are the page's lists. `whole` is the range
    // withWholeLists() must return.
    const struct {
        const char* name;
        Range area;
        QList<QStringList> lists;
        Range whole;
    } cases[] = {
        { "the first items, before the area", lines("1 cup of apple cider vinegar", "1 cup of brown sugar"),
            { { "Home", "Shop" }, ingredients }, lines("Baby back ribs", "1 cup of brown sugar") },
        { "the last item, after it", lines("Heat the smoker", "Smoke the ribs for 3 hours."), { steps },
            lines("Heat the smoker", "Serve it up!") },
        { "the whole list already", lines("Baby back ribs", "1 cup of brown sugar"), { ingredients },
            lines("Baby back ribs", "1 cup of brown sugar") },
        { "no list of the page", lines("1 cup of apple cider vinegar", "1 cup of brown sugar"), {},
            lines("1 cup of apple cider vinegar", "1 cup of brown sugar") },
        // A list whose items the text shows elsewhere, or in another order, adds nothing.
        { "items in another order", lines("1 cup of apple cider vinegar", "1 cup of brown sugar"),
            { { "Honey bacon rub", "Baby back ribs", "1 cup of apple cider vinegar" } },
            lines("1 cup of apple cider vinegar", "1 cup of brown sugar") },
        { "the line above is not the list's item before it",
            lines("Honey bacon rub", "1 cup of apple cider vinegar"),
            { { "Smoked Ribs", "Ingredients", "Honey bacon rub" } },
            lines("Honey bacon rub", "1 cup of apple cider vinegar") },
    };
    // The two ranges are compared as the text they cut, so a failure shows which lines were taken.
    for (const auto& c : cases) {
        const Range whole = ImportAreaPlacer::withWholeLists(text, c.area, c.lists);
        EXPECT_EQ(text.mid(whole.location, whole.length), text.mid(c.whole.location, c.whole.length))
            << c.name;
    }
}

// A page may list the last ingredients apart, under a heading of their own, often without amounts
// the labels would take them by; they belong to the list above, unless they are tools or the same
// list in other measures.
TEST_F(ImportAreaPlacerTest, TheGroupsAPageListsAfterTheIngredientsJoinThem)
{
    // None of these names appears in the "Optional" group. The metric group repeats the first item
    // exactly and gives the rest in grams.
    const QStringList ingredients = { "2 racks of baby back ribs", "1 cup of brown sugar",
        "4 tablespoons butter", "2 tablespoons smoked paprika", "1 tablespoon garlic powder" };
    // `joins` says whether withGroupsAfter() must grow the area to the end of `group`.
    const struct {
        const char* name;
        const char* heading;
        QStringList group;
        bool joins;
    } cases[] = {
        { "a group without amounts", "Optional",
            { "Honey, for glazing", "Apple cider vinegar, for spritzing" }, true },
        { "a group of tools", "Equipment", { "Slow cooker", "Wooden spoon", "Can opener" }, false },
        { "the list again in grams", "Metric",
            { "2 racks of baby back ribs", "200 g brown sugar", "60 g butter", "15 g smoked paprika",
                "8 g garlic powder" },
            false },
        { "a heading that says more than a group's name", "Serve the ribs hot with 2 sauces",
            { "Honey, for glazing", "Apple cider vinegar, for spritzing" }, false },
    };
    // Each case builds its own page: the label, the ingredients, the case's heading line, the
    // group's lines, then two steps.
    for (const auto& c : cases) {
        const QString list = ingredients.join(u'\n');
        const QString text = QStringLiteral("\n\n\nSmoked Ribs\nIngredients\n") + list + u'\n'
            + QLatin1String(c.heading) + u'\n' + c.group.join(u'\n')
            + QStringLiteral("\nHeat the smoker to 275 degrees.\nSmoke the ribs for 3 hours.\n");
        // The area starts at the first ingredient and is exactly as long as the joined list. It
        // ends before the newline that leads to the heading.
        const qsizetype start = text.indexOf(ingredients.first());
        const Range area { start, list.size() };
        const QList<QStringList> lists { ingredients, c.group };
        // Both the ingredients and the group are passed as the page's lists, so the group is
        // always known to the placer. Whether it joins depends on the heading and the items alone.
        const Range taken = ImportAreaPlacer::withGroupsAfter(text, area, lists);
        // The end is taken from the first occurrence of the group's last item. The metric group
        // repeats "2 racks of baby back ribs", but its last item appears only once in the text.
        const qsizetype groupEnd = text.indexOf(c.group.last()) + c.group.last().size();
        // A joining group moves the end to the end of its last item. Otherwise the end must stay
        // where the area ended, and the start must stay the same in every case.
        EXPECT_EQ(maxRange(taken), c.joins ? groupEnd : maxRange(area)) << c.name;
        EXPECT_EQ(taken.location, area.location) << c.name;
        if (!c.joins)
            continue;
        // The heading names no ingredient of its own.
        const QString imported = ImportAreaPlacer::withoutGroupHeadings(text, taken, lists);
        EXPECT_FALSE(imported.contains(QLatin1String(c.heading))) << imported.toStdString();
        EXPECT_TRUE(imported.contains(c.group.last())) << imported.toStdString();
    }
}
