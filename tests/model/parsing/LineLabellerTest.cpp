/*
 * Unit tests for two stages of recipe parsing. The first is LineLabeller: it picks the best label
 * sequence for a page's lines, writes and reads its weight file, ships default weights, caps how
 * many lines it labels, and corrects its raw labels for group headings, numbered steps and short
 * gaps in a list. The second is RecipeTextAreas::fromLabelledLines, which turns labelled lines
 * into the text ranges for the name, yield, time, ingredients, directions and notes. The helpers
 * lineWith and scores build model inputs by hand. The helpers linesLabelled and linesOf lay out
 * fixed-width lines, so that an area's character range maps back to line indices.
 */
#include "LineLabeller.h"

#include "LabelledLines.h"
#include "ParsingEngine.h"
#include "RecipeTextAreas.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace
{

using Label = LineLabeller::Label;

// Builds a line whose only content is the hashed feature names given. Tests can then state exactly
// which features a line carries, with no text to extract them from.
LineFeatures::Line lineWith(std::initializer_list<const char*> features)
{
    // Every line built here has the empty range at 0 and the Short kind, so two such lines differ
    // only in their feature hashes.
    LineFeatures::Line line { { 0, 0 }, LineKinds::Kind::Short, {} };
    for (const char* feature : features)
        line.features.push_back(LineFeatures::hashOf(QString::fromLatin1(feature)));
    return line;
}

// Builds one row of label scores from (label, value) pairs. For example, { { Label::Step, 1.5f } }
// gives a row that is 1.5 at the Step index and 0 at every other index.
LineLabeller::Scores scores(std::initializer_list<std::pair<Label, float>> values)
{
    // Value-initialised, so every label the pairs do not name scores exactly zero. The tests'
    // hand-made models depend on that.
    LineLabeller::Scores out {};
    // Each pair writes its own slot. If a label appears twice, the later value overwrites the
    // earlier one.
    for (const auto& [label, value] : values)
        out[int(label)] = value;
    return out;
}

TEST(LineLabellerTest, TheBestSequenceWinsOverTheBestLabelOfEachLine)
{
    // Alone, the middle line looks a little more like a step; between two ingredients, and with
    // steps never following ingredients directly, it is an ingredient.
    LineLabeller::Model model;
    // With zero start scores, and assuming scores add up along a path, the path
    // Ingredient-Ingredient-Ingredient scores 3 + 1 + 1 + 1 + 3 = 9. The path
    // Ingredient-Step-Ingredient scores 3 − 2 + 1.5 − 2 + 3 = 3.5, so the middle line loses its
    // own slight lean towards Step.
    model.weights.emplace(LineFeatures::hashOf(u"amount"), scores({ { Label::Ingredient, 3 } }));
    model.weights.emplace(
        LineFeatures::hashOf(u"k:step"), scores({ { Label::Step, 1.5f }, { Label::Ingredient, 1 } }));
    // Each row is indexed by the label a line comes from, and each column by the label of the next
    // line. Staying on the same label gains 1, and switching between Ingredient and Step costs 2
    // in either direction.
    model.transitions[int(Label::Ingredient)] = scores({ { Label::Ingredient, 1 }, { Label::Step, -2 } });
    model.transitions[int(Label::Step)] = scores({ { Label::Ingredient, -2 }, { Label::Step, 1 } });
    const LineLabeller labeller(model);
    const std::vector<LineFeatures::Line> lines
        = { lineWith({ "amount" }), lineWith({ "k:step" }), lineWith({ "amount" }) };
    // The per-line best would be Ingredient, Step, Ingredient. The expected result differs from
    // it, which shows that decode chooses a whole sequence rather than the best label for each
    // line.
    EXPECT_EQ(labeller.decode(lines),
        (std::vector<Label> { Label::Ingredient, Label::Ingredient, Label::Ingredient }));
    // On its own the same line is a step, and a feature the model never saw changes nothing.
    EXPECT_EQ(labeller.decode({ lineWith({ "k:step", "never:seen" }) }), std::vector<Label> { Label::Step });
    // No lines give no labels: decode must cope with an empty input and not reach for a first
    // line.
    EXPECT_TRUE(labeller.decode({}).empty());
}

TEST(LineLabellerTest, TheWeightsComeBackAsTheyWereWritten)
{
    LineLabeller::Model model;
    // Start scores, a transition row, one feature row and two title weights together cover every
    // part of the model that writeModel serialises.
    model.start = scores({ { Label::Title, 2.5f } });
    model.transitions[int(Label::Title)] = scores({ { Label::Yield, 1.25f }, { Label::Other, -0.5f } });
    model.weights.emplace(LineFeatures::hashOf(u"f:preheat"), scores({ { Label::Step, 4 } }));
    // Title weights map a feature hash to a single float, not to a row of label scores. The same
    // hash, f:preheat, appears in both tables to show that they are kept apart.
    model.titleWeights.emplace(LineFeatures::hashOf(u"t-dist:1"), -2.75f);
    model.titleWeights.emplace(LineFeatures::hashOf(u"f:preheat"), 0.5f);
    // The second argument maps hashes back to readable names. Here it causes a "# f:preheat"
    // comment line to be written next to that feature's record.
    const QByteArray written
        = LineLabeller::writeModel(model, { { LineFeatures::hashOf(u"f:preheat"), "f:preheat" } });
    EXPECT_TRUE(written.contains("# f:preheat"));
    // A record starting with "n " must appear at the start of a line. The test checks for its
    // presence only, not for its content.
    EXPECT_TRUE(written.contains("\nn "));
    // Read back without a reason pointer, which is optional. Success is shown by a non-empty
    // optional.
    const std::optional<LineLabeller::Model> read = LineLabeller::readModel(written);
    ASSERT_TRUE(read);
    // Exact equality is required for every table, including fractional values such as 2.5, 1.25,
    // −0.5 and −2.75. Writing and reading must therefore lose no precision on these values.
    EXPECT_EQ(read->start, model.start);
    EXPECT_EQ(read->transitions, model.transitions);
    EXPECT_EQ(read->weights, model.weights);
    EXPECT_EQ(read->titleWeights, model.titleWeights);
}

TEST(LineLabellerTest, AFileThatHoldsNoWeightsIsRefusedWithTheReason)
{
    // Each case names a kind of bad input, gives the bytes of the file and gives the exact reason
    // readModel must report.
    const struct {
        const char* name;
        const char* data;
        const char* reason;
    } cases[] = {
        { "empty", "", "hold no feature" },
        { "comments only", "# nothing\n", "hold no feature" },
        { "a short record", "s 1 2 3\n", "line 1 is not a weight record" },
        { "an unknown label", "t lunch 0 0 0 0 0 0 0 0 0 0\n", "line 1 is not a weight record" },
        { "a word for a weight", "f 1a 0 0 0 0 x 0 0 0 0 0\n", "line 1 is not a weight record" },
        { "a bad hash", "# a\nf zz 0 0 0 0 0 0 0 0 0 0\n", "line 2 is not a weight record" },
        { "binary", "\x89PNG\r\n\x1a\n", "line 1 is not a weight record" },
        { "a name's weight missing", "n 1a\n", "line 1 is not a weight record" },
        { "a name's weight a word", "n 1a heavy\n", "line 1 is not a weight record" },
    };
    // The reason is a fresh empty string in each iteration, so a case cannot pass on a reason left
    // over from an earlier case.
    for (const auto& c : cases) {
        QString reason;
        EXPECT_FALSE(LineLabeller::readModel(QByteArray(c.data), &reason)) << c.name;
        // An empty file and a comments-only file get a reason with no line number. Every malformed
        // record, including binary bytes, is reported by its 1-based line.
        EXPECT_EQ(reason.toStdString(), c.reason) << c.name;
    }
}

TEST(LineLabellerTest, TheShippedWeightsAreRead)
{
    // The default labeller's model must have been loaded with a substantial table: more than 100
    // feature rows and more than 20 title weights. This catches a missing or empty shipped file.
    EXPECT_GT(LineLabeller::defaultLabeller().model().weights.size(), 100u);
    EXPECT_GT(LineLabeller::defaultLabeller().model().titleWeights.size(), 20u);
}

TEST(LineLabellerTest, TheProgramAndTheTrainerReckonTheShippedWeightsAlike)
{
    // The program labels from its table of weights, the trainer from the model: on the shipped
    // weights every line of a page must score the same both ways.
    const LineLabeller& labeller = LineLabeller::defaultLabeller();
    // The engine is built with empty inputs and a factory that returns a null trie pointer, so no
    // known-ingredient lookup backs the lexicon in these tests.
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    const QString text = QStringLiteral("Lemon Loaf\nServes 8\nPrep 15 mins\nIngredients\n2 cups flour\n"
                                        "1 tsp\nTruffle salt\nInstructions\n1. Whisk the flour.\nNotes\n"
                                        "Calories 458 kcal\nSubscribe to our newsletter.\n");
    // The lexicon drawn from the engine goes into feature extraction, so both emission paths see
    // the same features for each line.
    const std::vector<LineFeatures::Line> lines
        = LineFeatures::linesOf(text, LineLabeller::lexiconOf(engine));
    // The text has twelve newline-terminated lines, and the test expects twelve feature lines, so
    // none is dropped or merged.
    ASSERT_EQ(lines.size(), 12u);
    for (const LineFeatures::Line& line : lines) {
        // The member emission uses the labeller's precomputed table, while the static overload
        // computes from the Model itself. The two must agree for every label.
        const LineLabeller::Scores flat = labeller.emission(line);
        const LineLabeller::Scores model = LineLabeller::emission(labeller.model(), line);
        // The tolerance of 1e-4 allows for float rounding when the same weights are summed in two
        // different ways. A line whose scores differ is printed by its text.
        for (int k = 0; k < LineLabeller::kLabelCount; ++k)
            EXPECT_NEAR(flat[k], model[k], 1e-4)
                << text.mid(line.range.location, line.range.length).toStdString();
    }
}

TEST(LineLabellerTest, AHugeTextIsLabelledInItsFirstLinesOnly)
{
    // Two hundred thousand lines within the pasted-text budget: the labels stop where no recipe
    // reaches, so their memory and time stay those of a long page.
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    // 200,000 lines of "N cups flour", with N running 1 to 9 and repeating, give a text far longer
    // than any recipe page.
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("%1 cups flour\n").arg(i % 9 + 1);
    // labelsOfLines takes the raw text and the engine. It splits and features the text itself,
    // unlike decode, which takes prepared feature lines.
    const std::vector<LineLabeller::LabelledLine> lines
        = LineLabeller::defaultLabeller().labelsOfLines(text, engine);
    // Only the first 30,000 lines are labelled; the rest are left out of the result.
    ASSERT_EQ(lines.size(), 30000u);
    EXPECT_EQ(
        text.mid(lines.back().range.location, lines.back().range.length), QStringLiteral("3 cups flour"));
}

// A card heads each group of its ingredients with the group's name in capitals, among lines the
// labels take for ingredients; an ingredient without an amount, or a list that sets each name
// above its amount, keeps its lines.
TEST(LineLabellerTest, ACapitalisedNameAboveAGroupsFirstAmountHeadsTheGroup)
{
    // Weights that take every line for an ingredient, so that only what settles them shows.
    LineLabeller::Model model;
    // A start bonus of 1 for Ingredient, plus a bonus of 1 for moving into Ingredient from any
    // label, makes the all-Ingredient path best by at least 1 per line with zero emissions. Any
    // IngredientHeading in the result must therefore come from the corrections labelsOfLines
    // applies after decoding.
    model.start[int(Label::Ingredient)] = 1;
    // This is taken by reference, so each transition row is changed in place and not a copy.
    for (LineLabeller::Scores& to : model.transitions)
        to[int(Label::Ingredient)] = 1;
    const LineLabeller labeller(model);
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    const struct {
        const char* text;
        std::vector<int> headings;
    } cases[] = {
        { "Butter Block\n227g unsalted butter, cold\n8g flour\nEgg Wash\n1 egg\n15g whole milk", { 0, 3 } },
        { "1 cup ricotta\nMeat Sauce (Rag\u00f9)\n1 medium carrot, chopped", { 1 } },
        { "2 cups flour\nSalt\nFreshly Ground Pepper\n1 cup milk", {} },
        { "Pine Nuts\n20 g\nYeast Flakes\n6 g", {} },
        { "Macadamia Nuts\n150 g (not roasted, unsalted)\nYeast Flakes\n6 g", {} },
        { "Glaze\n1 cup powdered sugar", {} },
        { "1 Cup Flour\nGround Cinnamon\n2 Tsp Sugar", {} },
    };
    // The text is decoded from UTF-8 so that the "Ragù" case keeps its accented letter.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        std::vector<int> headings;
        const std::vector<LineLabeller::LabelledLine> lines = labeller.labelsOfLines(text, engine);
        // Only the indices of lines relabelled IngredientHeading are collected. An empty vector
        // means that every line stayed an ingredient.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].label == Label::IngredientHeading)
                headings.push_back(int(i));
        }
        // The failing case's text is streamed with the message so that the case can be identified.
        EXPECT_EQ(headings, c.headings) << c.text;
    }
}

TEST(LineLabellerTest, StepsNumberedInOrderAreStepsWithTheirSentences)
{
    // Weights that take every line for no part of the recipe, but those beginning "Bake" for steps.
    LineLabeller::Model model;
    // As in the headings test, a bonus of 1 for starting in Other and for moving into Other makes
    // Other the default label for every line.
    model.start[int(Label::Other)] = 1;
    for (LineLabeller::Scores& to : model.transitions)
        to[int(Label::Other)] = 1;
    // A line carrying the f:bake feature (per the test's own comment, one beginning "Bake") scores
    // 5 for Step. Against Other's transition bonus of 1, that is enough for decode to label it a
    // step.
    model.weights.emplace(LineFeatures::hashOf(u"f:bake"), scores({ { Label::Step, 5 } }));
    const LineLabeller labeller(model);
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    const struct {
        const char* name;
        const char* text;
        std::vector<int> steps;
    } cases[] = {
        { "numbered steps, a photo's credit among them",
            "Step 1: Prep the onion\nDice the onion finely.\nStep 2: Cook\nSimmer the onion in butter "
            "for ten minutes.\nPhoto by Ann Lee\nStep 3: Serve\nSpoon it over the rice.\nRate",
            { 0, 1, 2, 3, 5, 6 } },
        { "one numbered step is no method", "Step 1: Prep the onion\nDice the onion finely.", {} },
        { "numbers out of order",
            "Step 1: Prep the onion\nDice the onion finely.\nStep 3: Serve it "
            "up\nSpoon it over the rice.",
            {} },
        { "a story's numbers above the method the labels found",
            "Step 1: Buy a good pot.\nStep 2: Use it every day.\nYou will love it.\nIngredients\n2 cups "
            "flour\nBake the bread for an hour.\nBake it until golden.",
            { 5, 6 } },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Steps are collected by line index. An empty list means that no line was promoted to
        // Step, or that all were reverted.
        std::vector<int> steps;
        const std::vector<LineLabeller::LabelledLine> lines = labeller.labelsOfLines(text, engine);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].label == Label::Step)
                steps.push_back(int(i));
        }
        // The case name is printed with a failure, because the texts here are long.
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(LineLabellerTest, AFewWordsTheLabelsMissedBetweenTwoIngredientsKeepTheListOne)
{
    // Weights that take lines beginning with an amount for ingredients and every other line for
    // no part of the recipe, so that only what settles them shows.
    LineLabeller::Model model;
    // An amount line scores Ingredient 2 against Other 1 from the bias feature. A line with no
    // amount scores only Other 1. There are no start or transition scores, so each line is decided
    // on its own before the corrections.
    model.weights.emplace(LineFeatures::hashOf(u"amount"), scores({ { Label::Ingredient, 2 } }));
    // The bias feature is relied on to be present on every line, so that Other is the fallback
    // label for any line without an amount.
    model.weights.emplace(LineFeatures::hashOf(u"bias"), scores({ { Label::Other, 1 } }));
    const LineLabeller labeller(model);
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    using L = Label;
    const struct {
        const char* text;
        std::vector<Label> labels;
    } cases[] = {
        { "2 tablespoons butter\nParmesan cream sauce\n1 medium onion, diced",
            { L::Ingredient, L::IngredientHeading, L::Ingredient } },
        { "1 Honeycrisp apple, sliced\nCanola oil, for frying\n12 fresh sage leaves",
            { L::Ingredient, L::Ingredient, L::Ingredient } },
        // Another part of the card begins.
        { "1 cup french fried onions\nEquipment needed\n4 (8-ounce) ramekins",
            { L::Ingredient, L::Other, L::Ingredient } },
        { "1 cup milk\nWhisk until smooth and leave to rest for an hour.\n2 eggs",
            { L::Ingredient, L::Other, L::Ingredient } },
        { "Parmesan cream sauce\n1 medium onion, diced", { L::Other, L::Ingredient } },
    };
    // A fresh label vector is built for each case from labelsOfLines. It is compared in order with
    // the expected labels, including any line relabelled IngredientHeading.
    for (const auto& c : cases) {
        std::vector<Label> labels;
        for (const LineLabeller::LabelledLine& line :
            labeller.labelsOfLines(QString::fromUtf8(c.text), engine))
            labels.push_back(line.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
}

// Labelled lines one a row of `labels`, each line 10 characters and its break.
std::vector<LineLabeller::LabelledLine> linesLabelled(const std::vector<Label>& labels)
{
    // Each line i covers characters 11·i to 11·i + 9, leaving character 11·i + 10 for its line
    // break. No text is behind these ranges, so they suit only the overload of fromLabelledLines
    // that takes no text.
    std::vector<LineLabeller::LabelledLine> lines;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Notes begin under their heading.
        const bool heading = labels[i] == Label::Note && (i == 0 || labels[i - 1] != Label::Note);
        // The third field is set to 0 for every line.
        lines.push_back({ { qsizetype(i) * 11, 10 }, labels[i], 0,
            heading ? LineKinds::Kind::OtherHeading : LineKinds::Kind::Short });
    }
    return lines;
}

// The first and last line an area covers; {-1, -1} for none.
std::pair<int, int> linesOf(Range range)
{
    // An area with no location gives {-1, -1}, which the case tables use for an absent area.
    if (range.location == Range::NotFound)
        return { -1, -1 };
    return { int(range.location / 11), int((maxRange(range) - 1) / 11) };
}

TEST(RecipeTextAreasTest, APageGivesTheRecipesOwnPartsAndNothingAroundThem)
{
    using L = Label;
    const struct {
        const char* name;
        std::vector<Label> labels;
        // The trailing underscore keeps this member apart from name, which holds the case's
        // description.
        std::pair<int, int> name_, yield, time, ingredients, directions, notes;
    } cases[] = {
        { "a plain recipe", { L::Title, L::Yield, L::Ingredient, L::Ingredient, L::Step, L::Step }, { 0, 0 },
            { 1, 1 }, { -1, -1 }, { 2, 3 }, { 4, 5 }, { -1, -1 } },
        { "headings inside the lists stay in, those at their ends stay out",
            { L::Title, L::IngredientHeading, L::Ingredient, L::IngredientHeading, L::Ingredient,
                L::DirectionsHeading, L::Step, L::DirectionsHeading, L::Step, L::Note },
            { 0, 0 }, { -1, -1 }, { -1, -1 }, { 2, 4 }, { 6, 8 }, { 9, 9 } },
        { "the longest list wins; the title nearest above it names it",
            { L::Title, L::Ingredient, L::Ingredient, L::Other, L::Title, L::Time, L::Ingredient,
                L::Ingredient, L::Ingredient, L::Step, L::Other, L::Note },
            { 4, 4 }, { -1, -1 }, { 5, 5 }, { 6, 8 }, { 9, 9 }, { 11, 11 } },
        { "steps before the ingredients lose to those after them",
            { L::Step, L::Step, L::Step, L::Ingredient, L::Ingredient, L::Step, L::Other }, { -1, -1 },
            { -1, -1 }, { -1, -1 }, { 3, 4 }, { 5, 5 }, { -1, -1 } },
        { "a method above the ingredients wins over a stray line under them",
            { L::Title, L::Step, L::Step, L::Step, L::Step, L::Step, L::Ingredient, L::Ingredient, L::Step },
            { 0, 0 }, { -1, -1 }, { -1, -1 }, { 6, 7 }, { 1, 5 }, { -1, -1 } },
        { "a title below the ingredients when none is above",
            { L::Ingredient, L::Ingredient, L::Step, L::Title }, { 3, 3 }, { -1, -1 }, { -1, -1 }, { 0, 1 },
            { 2, 2 }, { -1, -1 } },
        { "a step's own ingredients and a group's heading between steps keep the steps one area",
            { L::Title, L::Ingredient, L::Ingredient, L::DirectionsHeading, L::Step, L::Ingredient, L::Step,
                L::IngredientHeading, L::Step, L::Step },
            { 0, 0 }, { -1, -1 }, { -1, -1 }, { 1, 2 }, { 4, 9 }, { -1, -1 } },
        { "the ingredients' own list between two steps stays out of them",
            { L::Title, L::Step, L::Ingredient, L::Ingredient, L::Step }, { 0, 0 }, { -1, -1 }, { -1, -1 },
            { 2, 3 }, { 4, 4 }, { -1, -1 } },
        { "ingredients after the last step join no step",
            { L::Title, L::Ingredient, L::Ingredient, L::Step, L::Step, L::Ingredient, L::Ingredient },
            { 0, 0 }, { -1, -1 }, { -1, -1 }, { 1, 2 }, { 3, 4 }, { -1, -1 } },
        { "a footer and comments join nothing",
            { L::Title, L::Ingredient, L::Ingredient, L::Step, L::Step, L::Other, L::Other, L::Yield },
            { 0, 0 }, { -1, -1 }, { -1, -1 }, { 1, 2 }, { 3, 4 }, { -1, -1 } },
        { "nothing labelled", { L::Other, L::Other }, { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 },
            { -1, -1 }, { -1, -1 } },
        { "no lines", {}, { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 } },
    };
    // Each expected pair is a first and last line index. {-1, -1} means that the area must be
    // absent.
    for (const auto& c : cases) {
        // The overload without text is used here, so only the labels and the kinds set by
        // linesLabelled decide the areas.
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(linesLabelled(c.labels));
        // Each area is checked on its own and reported under the case name, so a failure shows
        // which area of which case went wrong.
        EXPECT_EQ(linesOf(areas.name), c.name_) << c.name;
        EXPECT_EQ(linesOf(areas.yield), c.yield) << c.name;
        EXPECT_EQ(linesOf(areas.time), c.time) << c.name;
        EXPECT_EQ(linesOf(areas.ingredients), c.ingredients) << c.name;
        EXPECT_EQ(linesOf(areas.directions), c.directions) << c.name;
        EXPECT_EQ(linesOf(areas.notes), c.notes) << c.name;
    }
}

TEST(RecipeTextAreasTest, TheIngredientsBeginAtTheirHeadingUnderACardsEquipment)
{
    // The labels run a card's equipment, each piece with its count, into the ingredients under it.
    const QString ingredients = QStringLiteral("1 lb chicken breast\n1 tbsp olive oil\n2 tsp chili powder");
    const struct {
        const char* name;
        QString above; // what stands above the run of ingredient lines
        QString area;
    } cases[] = {
        { "under a heading of equipment", QStringLiteral("Equipment\n"), ingredients },
        { "under a heading of notes", QStringLiteral("Notes\n"), ingredients },
        { "under the recipe's name alone, the run stays whole", QString(),
            QStringLiteral("1 small mixing bowl\n1 meat thermometer\nIngredients\n") + ingredients },
    };
    using L = Label;
    for (const auto& c : cases) {
        // Each case puts its own line, or nothing, between the recipe's name and a run of two
        // equipment lines. The labels below treat those equipment lines as ingredients.
        const QString text = QStringLiteral("Chili chicken salad\n") + c.above
            + QStringLiteral("1 small mixing bowl\n1 meat thermometer\nIngredients\n") + ingredients
            + QStringLiteral("\nGrill the chicken.\n");
        std::vector<Label> labels { L::Title };
        // A label is added for the line above the run only when the case has such a line, so
        // labels and lines stay one-to-one.
        if (!c.above.isEmpty())
            labels.push_back(L::Other);
        // Equipment lines labelled Ingredient, then the labelled Ingredients heading, then three
        // real items, then a step. With a heading of equipment or notes above, the area is
        // expected to start at the ingredients' own heading. With only the name above, the whole
        // run is expected to stay in.
        labels.insert(labels.end(),
            { L::Ingredient, L::Ingredient, L::IngredientHeading, L::Ingredient, L::Ingredient, L::Ingredient,
                L::Step });
        const std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(text, labels);
        // The overload that takes the text is used here, so the lines' actual words are available
        // to the rules that decide the areas.
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        // The area is compared as text. In the first two cases it is only the three real items; in
        // the third it also holds the equipment lines and the heading.
        EXPECT_EQ(text.mid(areas.ingredients.location, areas.ingredients.length), c.area) << c.name;
    }
}

TEST(RecipeTextAreasTest, AStepsOwnListRepeatingTheRecipesKeepsTheStepsOneArea)
{
    // A card that lists under each step the ingredients it takes, copied from the recipe's list.
    const QString list = QStringLiteral("200ml of apple cider vinegar\n150ml of water\n150g of caster sugar\n"
                                        "1 strip of orange peel\n2 sticks of rhubarb\n");
    // The text holds the recipe's list, a method whose first step is followed by the same five
    // lines again, two more steps, then another recipe under "More recipes" with its own list and
    // step.
    const QString text = QStringLiteral("Rhubarb cake\n") + list
        + QStringLiteral("Method\nPickle the rhubarb.\n") + list
        + QStringLiteral("Bake the cake.\nServe it.\nMore recipes\n2 cups flour\n1 egg\n1 cup milk\n"
                         "Mix and bake.\n");
    using L = Label;
    // Five Ingredient labels, one for each line of the list. They are inserted twice, so the
    // labels line up with both copies of the list.
    const std::vector<Label> listed(5, L::Ingredient);
    std::vector<Label> labels { L::Title };
    labels.insert(labels.end(), listed.begin(), listed.end());
    labels.insert(labels.end(), { L::DirectionsHeading, L::Step });
    labels.insert(labels.end(), listed.begin(), listed.end());
    // "More recipes" is Other. Another recipe's three ingredients and its step follow it.
    labels.insert(
        labels.end(), { L::Step, L::Step, L::Other, L::Ingredient, L::Ingredient, L::Ingredient, L::Step });
    // The labels run Title, five ingredients, a heading, a step, the same five ingredients again,
    // two steps, Other, three ingredients and a step: 20 labels for 20 lines.
    const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(linesOfText(text, labels), text);
    // The ingredients are expected to be the first copy of the list alone, with its trailing
    // newline dropped by chopped(1). The copy inside the method must not extend or replace the
    // list.
    EXPECT_EQ(text.mid(areas.ingredients.location, areas.ingredients.length), list.chopped(1));
    // Another recipe's list, after the steps, is no step's.
    EXPECT_EQ(text.mid(areas.directions.location, areas.directions.length),
        QStringLiteral("Pickle the rhubarb.\n") + list + QStringLiteral("Bake the cake.\nServe it."));
}

TEST(RecipeTextAreasTest, TheStepsAreThoseBeforeAnotherRecipesList)
{
    using L = Label;
    // The recipe's own list of three lines is reused in the second case to show the recipe again
    // after a card's buttons.
    const QString tacos = QStringLiteral("2 corn tortillas\n2 eggs\n1 cup salsa\n");
    const QString steps = QStringLiteral("Warm the salsa.\nFry the eggs.\n");
    const struct {
        const char* name;
        QString after; // a list of three lines and two long steps, after a card's buttons
        QString directions;
    } cases[] = {
        { "another recipe's list and steps",
            QStringLiteral("350 g plum tomatoes\n1 serrano chile\n1 garlic clove\n"
                           "Broil the tomatoes, the chile and the garlic until charred all over.\n"
                           "Blend them smooth and simmer the sauce for ten minutes.\n"),
            steps.chopped(1) },
        { "the recipe shown again, its steps longer",
            tacos
                + QStringLiteral("Warm the salsa in a small pan until it bubbles at the edges.\n"
                                 "Fry the eggs sunny side up and lay them over the warm tortillas.\n"),
            QStringLiteral("Warm the salsa in a small pan until it bubbles at the edges.\n"
                           "Fry the eggs sunny side up and lay them over the warm tortillas.") },
    };
    for (const auto& c : cases) {
        // Every case has the same head: the name, the list, two steps, and two lines of card
        // buttons, followed by the case's list of three lines and two steps.
        const QString text = QStringLiteral("Huevos Rancheros\n") + tacos + steps
            + QStringLiteral("Did you make this recipe?\nPrint\n") + c.after;
        // Thirteen labels: Title, three ingredients, two steps, two Other lines for the buttons,
        // then three ingredients and two steps for whatever follows.
        const std::vector<Label> labels { L::Title, L::Ingredient, L::Ingredient, L::Ingredient, L::Step,
            L::Step, L::Other, L::Other, L::Ingredient, L::Ingredient, L::Ingredient, L::Step, L::Step };
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(linesOfText(text, labels), text);
        // In both cases the ingredients must be the first list, even when the second list repeats
        // it word for word.
        EXPECT_EQ(text.mid(areas.ingredients.location, areas.ingredients.length), tacos.chopped(1)) << c.name;
        // With a different recipe after the buttons, the directions stay the first two steps. When
        // the same recipe is shown again with longer steps, the directions are expected to be
        // those longer steps.
        EXPECT_EQ(text.mid(areas.directions.location, areas.directions.length), c.directions) << c.name;
    }
}

TEST(RecipeTextAreasTest, StepsGoOnThroughAParagraphThatReadsLikeANote)
{
    using L = Label;
    const QString head = QStringLiteral("Sticky ribs\n1 rack pork ribs\n2 tbsp rub\n1 cup barbecue sauce\n"
                                        "Rub the ribs all over and leave them for fifteen minutes.\n");
    const struct {
        const char* name;
        QString rest; // after the first step, one label a line
        std::vector<Label> labels;
        QString directions;
    } cases[] = {
        { "a note between steps",
            QStringLiteral(
                "We use a mix of 3:1 sauce and jelly, it glazes well.\nSmoke the ribs for two hours.\n"),
            { L::Note, L::Step },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.\nWe use a mix of 3:1 "
                           "sauce and jelly, it glazes well.\n"
                           "Smoke the ribs for two hours.") },
        { "a caption between steps",
            QStringLiteral("Ribs on the smoker\nSmoke the ribs for two hours.\nGlaze them.\n"),
            { L::Other, L::Step, L::Step },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.\nRibs on the "
                           "smoker\nSmoke the ribs for two hours.\nGlaze them.") },
        { "the last paragraph before a heading of its own",
            QStringLiteral("This will keep for about 3 days, well covered.\nVariation\nUse honey instead.\n"),
            { L::Other, L::Other, L::Other },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.\nThis will keep for "
                           "about 3 days, well covered.") },
        { "notes under their own heading stay out",
            QStringLiteral("Notes\nThe ribs keep for three days.\nSmoke the ribs for two hours.\n"),
            { L::Note, L::Note, L::Step },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.") },
        { "a paragraph after the last step with nothing after it stays out",
            QStringLiteral("We hope you love these as much as we do.\n"), { L::Other },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.") },
        { "a tip written out among the steps, with more paragraphs after it",
            QStringLiteral(
                "TIP: If you have no smoker, cook them in the oven at 140C.\nRibs on the smoker\n"
                "They take on colour slowly.\nKeep the lid shut.\nSmoke the ribs for two hours.\n"),
            { L::Other, L::Other, L::Other, L::Other, L::Step },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.\nTIP: If you have no "
                           "smoker, cook them in the oven at 140C.\nRibs on the smoker\nThey take on colour "
                           "slowly.\nKeep the lid shut.\nSmoke the ribs for two hours.") },
        { "a line that wraps another recipe's name ends them",
            QStringLiteral("Recipe: Sticky Rib Glaze\nRibs on the smoker\nThey take on colour slowly.\n"
                           "Keep the lid shut.\nSmoke the ribs for two hours.\n"),
            { L::Other, L::Other, L::Other, L::Other, L::Step },
            QStringLiteral("Rub the ribs all over and leave them for fifteen minutes.") },
    };
    for (const auto& c : cases) {
        // The head ends with the first step, and each case adds its own lines after it, one label
        // per line.
        const QString text = head + c.rest;
        std::vector<Label> labels { L::Title, L::Ingredient, L::Ingredient, L::Ingredient, L::Step };
        labels.insert(labels.end(), c.labels.begin(), c.labels.end());
        // Kinds are taken from the text, and the directions' rules use them, for example to tell a
        // heading such as "Variation" or "Notes" from a paragraph.
        std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(text, labels);
        for (LineLabeller::LabelledLine& line : lines)
            line.wrapsName = LineKinds::wrapsName(
                LineKinds::plainWords(text.mid(line.range.location, line.range.length)));
        // The expected directions show a note or caption between two steps kept inside them. A
        // paragraph followed by no later step, or by a heading, a note heading, or a wrapped name,
        // ends them.
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        EXPECT_EQ(text.mid(areas.directions.location, areas.directions.length), c.directions) << c.name;
    }
}

TEST(RecipeTextAreasTest, StepsBeginWithTheParagraphsAboveThem)
{
    using L = Label;
    // The name and three ingredients come first. Each case puts its middle lines next, then three
    // long steps.
    const QString head = QStringLiteral("Pumpkin pasta\n200 g pasta\n1 small pumpkin\n1 dl cream\n");
    const QString last = QStringLiteral(
        "Push the pumpkin to one side of the pan and fry the sage in the space left beside it.\n"
        "Pour in the cream and let the pumpkin simmer until the pasta is cooked and drained.\n"
        "Serve the pasta hot with the pumpkin sauce, topped with toasted seeds and more sage.\n");
    const struct {
        const char* name;
        QString middle; // between the ingredients and the last steps, one label a line
        std::vector<Label> labels;
        QString firstStep; // where the directions begin
    } cases[] = {
        { "paragraphs right under the method's heading",
            QStringLiteral("Instructions\nPeel the pumpkin, halve it and scoop out the seeds.\n"
                           "Boil the pasta in salted water as the packet says.\n"),
            { L::DirectionsHeading, L::Other, L::Other }, QStringLiteral("Peel the pumpkin") },
        { "steps above a few lines that read like notes",
            QStringLiteral("Method\nPeel the pumpkin, halve it and scoop out the seeds.\n"
                           "Boil the pasta in salted water as the packet says.\n"
                           "We like a firm pasta here, so taste it early.\nThe sauce\n"
                           "Any winter squash works just as well.\nA photo of the pumpkin.\n"),
            { L::DirectionsHeading, L::Step, L::Step, L::Note, L::Other, L::Other, L::Other },
            QStringLiteral("Peel the pumpkin") },
        { "a story under the ingredients without a heading stays out",
            QStringLiteral("We made this on a cold night and it warmed the whole house for hours.\n"),
            { L::Other }, QStringLiteral("Push the pumpkin") },
        { "paragraphs under another part's heading stay out",
            QStringLiteral("Instructions\nNotes\nAny winter squash works just as well in this.\n"),
            { L::DirectionsHeading, L::Note, L::Note }, QStringLiteral("Push the pumpkin") },
    };
    for (const auto& c : cases) {
        // The text is the head, the case's middle and the three final steps, matched by Title,
        // three ingredients, the case's labels and three steps.
        const QString text = head + c.middle + last;
        std::vector<Label> labels { L::Title, L::Ingredient, L::Ingredient, L::Ingredient };
        labels.insert(labels.end(), c.labels.begin(), c.labels.end());
        labels.insert(labels.end(), { L::Step, L::Step, L::Step });
        const std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(text, labels);
        // The directions must always end with the final step, "… more sage." Only where they begin
        // changes with the middle lines.
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        const QString directions = text.mid(areas.directions.location, areas.directions.length);
        // startsWith is used, not equality, so only the first step is pinned. A failure prints the
        // directions actually found.
        EXPECT_TRUE(directions.startsWith(c.firstStep)) << c.name << ": " << directions.toStdString();
        EXPECT_TRUE(directions.endsWith(QStringLiteral("more sage."))) << c.name;
    }
}

TEST(RecipeTextAreasTest, YieldAndTimeAreasHoldTheirValuesAndNoNutrition)
{
    // Line i of the text is line i of the labels.
    const QString text = QStringLiteral("Calories 458 kcal\nServings\n6\nCalories 458 kcal\nPrep 15 mins\n"
                                        "Cook 25 mins\nTotal 40 mins\n2 eggs\n1 cup milk\nWhisk them.\n");
    using L = Label;
    // The labels wrongly call the second "Calories 458 kcal" line a yield and place it after the
    // real yield. The expected area stops at "Servings\n6", leaving out the nutrition line at each
    // end.
    const std::vector<LineLabeller::LabelledLine> lines = linesOfText(text,
        { L::Yield, L::Yield, L::Yield, L::Yield, L::Time, L::Time, L::Time, L::Ingredient, L::Ingredient,
            L::Step });
    const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
    EXPECT_EQ(text.mid(areas.yield.location, areas.yield.length), QStringLiteral("Servings\n6"));
    // The three time lines are contiguous and all labelled, so the time area runs from the first
    // to the last without its trailing newline.
    EXPECT_EQ(text.mid(areas.time.location, areas.time.length),
        QStringLiteral("Prep 15 mins\nCook 25 mins\nTotal 40 mins"));
}

// Recipe cards copied as text break each value over lines: the labels see the line with the
// words, and the area takes the number and the units under it too.
TEST(RecipeTextAreasTest, AValueBrokenOverLinesStaysWhole)
{
    const QString text = QStringLiteral("Prep Time 15\nminutes\nmins\nCook Time 30\nminutes\nmins\n"
                                        "Total Time 45\nminutes\nmins\nSERVINGS\n8\nCALORIES\n350\n"
                                        "2 eggs\n1 cup milk\nWhisk them.\n");
    using L = Label;
    // Only each time's first line, and "SERVINGS", carry a label. The number and unit lines below
    // them, and the calorie lines, are Other.
    const std::vector<LineLabeller::LabelledLine> lines = linesOfText(text,
        { L::Time, L::Other, L::Other, L::Time, L::Other, L::Other, L::Time, L::Other, L::Other, L::Yield,
            L::Other, L::Other, L::Other, L::Ingredient, L::Ingredient, L::Step });
    const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
    // The time area is expected to take each label's number and both unit lines, through "Total
    // Time 45\nminutes\nmins".
    EXPECT_EQ(text.mid(areas.time.location, areas.time.length),
        QStringLiteral(
            "Prep Time 15\nminutes\nmins\nCook Time 30\nminutes\nmins\nTotal Time 45\nminutes\nmins"));
    // The yield takes the "8" under "SERVINGS" but stops before "CALORIES" and its value.
    EXPECT_EQ(text.mid(areas.yield.location, areas.yield.length), QStringLiteral("SERVINGS\n8"));
}

// A card that sets each time's label, number and units on lines of their own spreads its four
// times over sixteen lines: the area takes them all, the preparation time above the total too,
// and a time the labels took for no part of the recipe ("Marinating Time") keeps them together.
TEST(RecipeTextAreasTest, EveryTimeOfACardComesInWhenItsValuesTakeFourLinesEach)
{
    // Each pass labels the "Marinating Time" block either Time or Other. Both must give the same
    // time area.
    for (const Label marinating : { Label::Time, Label::Other }) {
        QString times;
        std::vector<Label> labels;
        for (const char* name : { "Prep Time", "Cook Time", "Marinating Time", "Total Time" }) {
            // Each block adds four lines: the name, "15", "minutes" and "mins". Four blocks make
            // sixteen lines.
            times += QString::fromLatin1(name) + QStringLiteral("\n15\nminutes\nmins\n");
            const Label label
                = QLatin1String(name) == QLatin1String("Marinating Time") ? marinating : Label::Time;
            labels.insert(labels.end(), { label, label, Label::Other, Label::Other });
        }
        // The sixteen time lines are followed by two ingredients and a step, so the text has
        // nineteen lines for nineteen labels.
        const QString text = times + QStringLiteral("2 eggs\n1 cup milk\nWhisk them.\n");
        labels.insert(labels.end(), { Label::Ingredient, Label::Ingredient, Label::Step });
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(linesOfText(text, labels), text);
        // The time area must be all sixteen lines, with the final newline dropped. The label's
        // name is printed so a failure shows which pass broke.
        EXPECT_EQ(text.mid(areas.time.location, areas.time.length), times.chopped(1))
            << LineLabeller::nameOfLabel(marinating);
    }
}

// A recipe card copied as text sets a label alone over its value, whose noun is the recipe's
// own ("18 Cookies"): the labels see the label, and the yield area takes the value under it.
TEST(RecipeTextAreasTest, ALabelAloneTakesTheValueUnderIt)
{
    const struct {
        const char* head; // two lines: labelled a yield, then of no part
        const char* yield; // the yield area's text
    } cases[] = {
        { "SERVINGS\n18 Cookies", "SERVINGS\n18 Cookies" },
        { "Yield:\n1 loaf", "Yield:\n1 loaf" },
        { "SERVINGS\n1 Bundt Cake (10\u2033)", "SERVINGS\n1 Bundt Cake (10\u2033)" },
        // A label with its number keeps it; the line under it is no part of it.
        { "Servings 6\n12 Cookies", "Servings 6" },
        // Neither a nutrition line nor a sentence is a value.
        { "Servings\n458 kcal", "" },
        { "Servings\n2 of them are for the kids, so plan ahead", "" },
    };
    using L = Label;
    for (const auto& c : cases) {
        // Each head is two lines, followed by two ingredients and a step, giving five lines for
        // the five labels.
        const QString text
            = QString::fromUtf8(c.head) + QStringLiteral("\n2 eggs\n1 cup milk\nWhisk them.\n");
        const std::vector<LineLabeller::LabelledLine> lines
            = linesOfText(text, { L::Yield, L::Other, L::Ingredient, L::Ingredient, L::Step });
        const Range yield = RecipeTextAreas::fromLabelledLines(lines, text).yield;
        // An absent area is turned into an empty string. An expected "" therefore means no yield
        // area at all.
        const QString got
            = yield.location == Range::NotFound ? QString() : text.mid(yield.location, yield.length);
        // Comparing as std::string prints both texts readably on failure.
        EXPECT_EQ(got.toStdString(), c.yield) << c.head;
    }
}

// A number alone under a nutrition label is that label's, however the labels took it.
TEST(RecipeTextAreasTest, AValueUnderANutritionLabelIsNoYield)
{
    const struct {
        const char* head; // four lines, all labelled a yield
        const char* yield;
    } cases[] = {
        { "Yields:\n4 serving(s)\nCal/Serv:\n508", "Yields:\n4 serving(s)" },
        { "Servings\n6\nCalories\n350", "Servings\n6" },
        // A card's run-together line holds the yield before its facts.
        { "Servings: 8 servings Calories: 594kcal\nFat 12 g\nCal/Serv:\n508",
            "Servings: 8 servings Calories: 594kcal" },
        // A sentence that names sugar is no nutrition label over the yield under it.
        { "Cal/Serv:\n508\nA filling flavored with cinnamon and light brown sugar for pies and tarts.\n"
          "Servings: 12 Servings",
            "Servings: 12 Servings" },
    };
    using L = Label;
    for (const auto& c : cases) {
        // Each head is four lines, all labelled Yield, followed by two ingredients and a step.
        const QString text
            = QString::fromUtf8(c.head) + QStringLiteral("\n2 eggs\n1 cup milk\nWhisk them.\n");
        // The expected areas cut the yield before a line such as "Cal/Serv:" or "Calories". In the
        // last case they skip past a sentence mentioning sugar to the real "Servings" line.
        const std::vector<LineLabeller::LabelledLine> lines = linesOfText(
            text, { L::Yield, L::Yield, L::Yield, L::Yield, L::Ingredient, L::Ingredient, L::Step });
        const Range yield = RecipeTextAreas::fromLabelledLines(lines, text).yield;
        // As in the tests above, an absent yield compares as an empty string.
        const QString got
            = yield.location == Range::NotFound ? QString() : text.mid(yield.location, yield.length);
        EXPECT_EQ(got.toStdString(), c.yield) << c.head;
    }
}

// A recipe card copied as text runs its yield into a line of other fields, which the labels take
// for no part of the recipe: where no line labelled a yield states one, the yield area is that
// line, unless it is the name or the times' own.
TEST(RecipeTextAreasTest, AYieldRunIntoACardsLineIsFoundWhereNoYieldLineIs)
{
    using L = Label;
    const struct {
        const char* name;
        const char* head; // three lines
        std::vector<Label> labels;
        const char* yield;
    } cases[] = {
        { "the card's line of times and yield",
            "Lemon Bars\nAuthor: Jo  Prep Time: 20 minutes  Total Time: 45 minutes  Yield: 8 1x\nPrint",
            { L::Title, L::Other, L::Other },
            "Author: Jo  Prep Time: 20 minutes  Total Time: 45 minutes  Yield: 8 1x" },
        { "a yield run into the end of the times", "Lemon Bars\nTotal Time: 1\n hrServings: 12 rolls",
            { L::Title, L::Time, L::Other }, " hrServings: 12 rolls" },
        { "a line labelled a yield wins", "Serves 4\nMakes: 12 bars, Calories: 200\nPrint",
            { L::Yield, L::Other, L::Other }, "Serves 4" },
        { "no word says it is a yield", "Lemon Bars\n4 people\nPrint", { L::Title, L::Other, L::Other }, "" },
        { "the times' own line", "Lemon Bars\nPrep Time: 20 minutes Servings: 8\nPrint",
            { L::Title, L::Time, L::Other }, "" },
    };
    // Each head is three lines labelled per case, followed by two ingredients and a step.
    for (const auto& c : cases) {
        const QString text
            = QString::fromUtf8(c.head) + QStringLiteral("\n2 eggs\n1 cup milk\nWhisk them.\n");
        std::vector<Label> labels = c.labels;
        labels.insert(labels.end(), { L::Ingredient, L::Ingredient, L::Step });
        // Here the yield may come from a line labelled Other, so the text must be passed in for
        // its words to be read.
        const Range yield = RecipeTextAreas::fromLabelledLines(linesOfText(text, labels), text).yield;
        const QString got
            = yield.location == Range::NotFound ? QString() : text.mid(yield.location, yield.length);
        // The expected values show what is taken: a card's line that says "Yield:", or the part of
        // a line after a broken time. A labelled yield line wins over them. A line with no yield
        // word, or the times' own line, gives nothing.
        EXPECT_EQ(got.toStdString(), c.yield) << c.name;
    }
}

// The same for the times, where no line labelled a time is found: a line stating two times or more
// after their words, which no sentence does.
TEST(RecipeTextAreasTest, TimesRunIntoACardsLineAreFoundWhereNoTimeLineIs)
{
    using L = Label;
    const struct {
        const char* name;
        const char* head; // three lines
        std::vector<Label> labels;
        const char* time;
    } cases[] = {
        { "the card's line of times",
            "Mint Ice Cream\nDifficulty: Easy  Prep Time 15 mins Cook Time 5 mins\nPrint",
            { L::Title, L::Other, L::Other }, "Difficulty: Easy  Prep Time 15 mins Cook Time 5 mins" },
        { "one time alone may be a sentence's", "Mint Ice Cream\nChill for 2 hours before serving\nPrint",
            { L::Title, L::Other, L::Other }, "" },
        { "a line labelled a time wins", "Total 20 mins\nPrep Time 15 mins Cook Time 5 mins\nPrint",
            { L::Time, L::Other, L::Other }, "Total 20 mins" },
    };
    // The same layout as the yield test: three head lines, then two ingredients and a step.
    for (const auto& c : cases) {
        const QString text
            = QString::fromUtf8(c.head) + QStringLiteral("\n2 eggs\n1 cup milk\nWhisk them.\n");
        std::vector<Label> labels = c.labels;
        labels.insert(labels.end(), { L::Ingredient, L::Ingredient, L::Step });
        // A single time in a sentence ("Chill for 2 hours") gives no area. A card line stating two
        // times gives the whole line. A line labelled Time wins over it.
        const Range time = RecipeTextAreas::fromLabelledLines(linesOfText(text, labels), text).time;
        const QString got
            = time.location == Range::NotFound ? QString() : text.mid(time.location, time.length);
        // An empty expected string means that no time area is found.
        EXPECT_EQ(got.toStdString(), c.time) << c.name;
    }
}

TEST(RecipeTextAreasTest, NotesStandUnderTheirHeading)
{
    // "Did you make this? Tag us!" after the steps reads like a note, but no heading says so.
    std::vector<LineLabeller::LabelledLine> lines
        = linesLabelled({ Label::Ingredient, Label::Ingredient, Label::Step, Label::Note });
    // Same labels, different kinds. With the Step kind the last Note is not a heading, so no notes
    // area is expected.
    lines.back().kind = LineKinds::Kind::Step;
    EXPECT_EQ(linesOf(RecipeTextAreas::fromLabelledLines(lines).notes), std::make_pair(-1, -1));
    lines.back().kind = LineKinds::Kind::OtherHeading;
    EXPECT_EQ(linesOf(RecipeTextAreas::fromLabelledLines(lines).notes), std::make_pair(3, 3));
}

// A short first step right under the method's heading is the method's first, though the labels
// took it for no part of the recipe; under no such heading, or a line of no sentence, stays out.
TEST(RecipeTextAreasTest, AShortFirstStepUnderTheMethodsHeadingBeginsTheSteps)
{
    using L = Label;
    const QString steps = QStringLiteral("Spread pesto on the bread and layer the cheese and tomato.\n"
                                         "Cook the sandwich in the press for 3 minutes until golden.");
    const struct {
        const char* name;
        const char* above; // the two lines above the steps
        Label heading;
        bool taken;
    } cases[] = {
        { "under a heading the labels missed", "Method\nPreheat a sandwich press.\n", L::Other, true },
        { "under a labelled heading", "Directions\nPreheat a sandwich press.\n", L::DirectionsHeading, true },
        { "under no heading", "Recipe tips\nPreheat a sandwich press.\n", L::Other, false },
        { "no sentence", "Method\nSandwich press\n", L::Other, false },
    };
    // Each case places two lines between the ingredients and the two steps: a heading line
    // labelled per case, then the line that may be a short first step, labelled Other.
    for (const auto& c : cases) {
        const QString above = QString::fromUtf8(c.above);
        const QString text = QStringLiteral("Cheese Toastie\n1 tbsp pesto\n2 slices bread\n") + above + steps;
        // Kinds are taken from the text, since the cases turn on whether the line above reads as a
        // method heading and whether the short line is a sentence.
        const std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(
            text, { L::Title, L::Ingredient, L::Ingredient, c.heading, L::Other, L::Step, L::Step });
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        // section(u'\n', 1, 1) picks the second line of above, for example "Preheat a sandwich
        // press.". When taken, it is expected to lead the directions; otherwise they start at the
        // labelled steps.
        const QString expected = c.taken ? above.section(u'\n', 1, 1) + u'\n' + steps : steps;
        EXPECT_EQ(text.mid(areas.directions.location, areas.directions.length), expected) << c.name;
    }
}

// The labels may leave an item without an amount out at either end of the list ("Plain yogurt,
// for serving" over the method's heading); one that names a known ingredient between the list
// and its heading comes in, a card's widget or a line with no heading beyond it does not.
TEST(RecipeTextAreasTest, AnItemTheLabelsLeftAtAnEdgeOfTheListComesIn)
{
    using L = Label;
    const QString list = QStringLiteral("1 yellow onion, slivered\n4 eggs\n");
    const struct {
        const char* name;
        const char* above; // between the ingredients' heading and the list
        const char* below; // between the list and what follows it
        const char* after; // the line after that
        bool named; // the edge lines name a known ingredient
        const char* unknown; // but this one
        const char* area;
    } cases[] = {
        { "below, over the method's heading", "", "Plain yogurt, for serving\nHot sauce, for serving\n",
            "Instructions", true, "",
            "1 yellow onion, slivered\n4 eggs\nPlain yogurt, for serving\nHot sauce, for serving" },
        { "above, under the ingredients' heading", "Baby back ribs\n", "", "Instructions", true, "",
            "Baby back ribs\n1 yellow onion, slivered\n4 eggs" },
        { "a line naming none", "", "Cook Mode Prevent your screen from going dark\n", "Instructions", false,
            "", "1 yellow onion, slivered\n4 eggs" },
        { "no heading beyond it", "", "Plain yogurt, for serving\n", "Saute the onion until soft.", true, "",
            "1 yellow onion, slivered\n4 eggs" },
        { "garnishes most of which name a known ingredient", "",
            "Pickled carrots\nVegan nuoc cham\nFried shallots\n", "Instructions", true, "Vegan nuoc cham",
            "1 yellow onion, slivered\n4 eggs\nPickled carrots\nVegan nuoc cham\nFried shallots" },
        { "as many lines naming none as naming one", "",
            "Fried shallots\nCook Mode Prevent your screen from going dark\n", "Instructions", true,
            "Cook Mode Prevent your screen from going dark", "1 yellow onion, slivered\n4 eggs" },
    };
    for (const auto& c : cases) {
        const QString above = QString::fromUtf8(c.above);
        const QString below = QString::fromUtf8(c.below);
        // The text runs: name, ingredients heading, the case's lines above, the list, the case's
        // lines below, the line after, then a final step.
        const QString text = QStringLiteral("Green Shakshuka\nIngredients\n") + above + list + below
            + QString::fromUtf8(c.after)
            + QStringLiteral("\nCrack the eggs over the onion and cook until set.\n");
        std::vector<Label> labels { L::Title, L::IngredientHeading };
        // One Other label is given for each newline-terminated line in above or below, so an empty
        // string adds none.
        labels.insert(labels.end(), above.count(u'\n'), L::Other);
        labels.insert(labels.end(), { L::Ingredient, L::Ingredient });
        labels.insert(labels.end(), below.count(u'\n'), L::Other);
        // The line after is a directions heading when it begins "Instructions", and otherwise a
        // step, as in "Saute the onion until soft.".
        labels.push_back(QByteArray(c.after).startsWith("Instructions") ? L::DirectionsHeading : L::Step);
        labels.push_back(L::Step);
        std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(text, labels);
        for (LineLabeller::LabelledLine& line : lines)
            line.namesIngredient = line.label == L::Other && c.named
                && text.mid(line.range.location, line.range.length) != QString::fromUtf8(c.unknown);
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        // The expected area takes edge lines in only when a heading lies beyond them, and when at
        // least as many name a known ingredient as name none. With one named and one unnamed, the
        // list stays as the two labelled items.
        EXPECT_EQ(text.mid(areas.ingredients.location, areas.ingredients.length), QString::fromUtf8(c.area))
            << c.name;
    }
}

TEST(RecipeTextAreasTest, ItemsTheLabelsTookForSomethingElseInsideTheListKeepItOne)
{
    using L = Label;
    // One row holds a line's text, its label and whether it names a known ingredient. The text and
    // the labels are built from the same rows, so they cannot fall out of step.
    struct Row {
        const char* text;
        Label label;
        bool named = false; // names a known ingredient
    };
    const std::vector<Row> head = { { "Mac and Cheese", L::Title }, { "Ingredients", L::IngredientHeading },
        { "300g dried pasta", L::Ingredient }, { "600ml whole milk", L::Ingredient } };
    const std::vector<Row> tail
        = { { "75ml double cream", L::Ingredient }, { "150g cheddar, grated", L::Ingredient },
              { "180g feta, crumbled", L::Ingredient }, { "Method", L::DirectionsHeading },
              { "Put the pasta and milk in a pan and bring to a simmer.", L::Step } };
    const struct {
        const char* name;
        std::vector<Row> between;
        bool whole; // the list runs from its first item to its last
    } cases[] = {
        { "a long item that reads like a step",
            { { "1½ tsp cumin seeds, toasted and roughly crushed with a pestle and mortar", L::Step } },
            true },
        { "toppings without amounts",
            { { "Cheddar cheese,", L::Other, true }, { "Sour cream", L::Other, true } }, true },
        { "an item the labels took for the yield",
            { { "2 servings noodles of choice", L::Yield }, { "Toasted sesame seeds", L::Ingredient } },
            true },
        { "a step whose number runs into it",
            { { "2Roughly chop the vegetables. Peel the garlic.", L::Step } }, false },
        { "words naming no ingredient", { { "Cook Mode Prevent your screen from going dark", L::Other } },
            false },
        { "too many in a row",
            { { "Cheddar cheese", L::Other, true }, { "Sour cream", L::Other, true },
                { "Red onion", L::Other, true }, { "Avocado", L::Other, true } },
            false },
    };
    for (const auto& c : cases) {
        // Each case's rows go between the second ingredient and the rest of the list. Lines the
        // labels took for something else therefore sit inside the list.
        std::vector<Row> rows = head;
        rows.insert(rows.end(), c.between.begin(), c.between.end());
        rows.insert(rows.end(), tail.begin(), tail.end());
        QString text;
        std::vector<Label> labels;
        for (const Row& row : rows) {
            // Each row becomes one line ending in a newline, and its label is pushed in the same
            // order. Line i matches rows[i].
            text += QString::fromUtf8(row.text) + u'\n';
            labels.push_back(row.label);
        }
        std::vector<LineLabeller::LabelledLine> lines = linesOfTextWithKinds(text, labels);
        // The ingredient-naming mark is copied by index, which relies on the lines coming out one
        // per row.
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i].namesIngredient = rows[i].named;
        const RecipeTextAreas areas = RecipeTextAreas::fromLabelledLines(lines, text);
        const QString area = text.mid(areas.ingredients.location, areas.ingredients.length);
        // A list is whole when its area runs from "300g dried pasta" to "180g feta, crumbled". Up
        // to a few misread items keep it whole. A step with its number run in, unnamed widget
        // text, or four unlabelled items in a row split it.
        EXPECT_EQ(area.startsWith(u"300g dried pasta") && area.endsWith(u"180g feta, crumbled"), c.whole)
            << c.name << ": " << qPrintable(area);
    }
}

} // namespace
