#include "TitleChooser.h"

#include "LabelledLines.h"
#include "LineFeatures.h"
#include "ParsingEngine.h"
#include "RecipeTextAreas.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace
{

using Label = LineLabeller::Label;

QString nameOf(const QString& text, const LineLabeller::TitleWeights* weights)
{
    const ParsingEngine engine({}, {}, [] { return std::shared_ptr<IngredientTrie>(); });
    const LineLabeller& labeller = LineLabeller::defaultLabeller();
    const RecipeTextAreas areas
        = RecipeTextAreas::fromLabelledLines(labeller.labelsOfLines(text, engine), text, weights);
    return areas.name.location == Range::NotFound ? QString()
                                                  : text.mid(areas.name.location, areas.name.length);
}

TEST(TitleChooserTest, TheLinesOfTheHeadAreWeighedNearestFirst)
{
    const QString text = QStringLiteral("Lemon Bars\nBy Jane Example\nHow to Store Lemon Bars\nPrint\n"
                                        "2 eggs\n1 cup sugar\nWhisk them.\n");
    const std::vector<LineLabeller::LabelledLine> lines = linesOfText(text,
        { Label::Title, Label::Other, Label::Other, Label::Other, Label::Ingredient, Label::Ingredient,
            Label::Step });
    std::vector<QStringList> names;
    const std::vector<TitleChooser::Candidate> candidates
        = TitleChooser::candidatesOf(lines, text, 4, &names);
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates.front().line, 3);
    EXPECT_EQ(candidates.back().line, 0);
    // A page repeats its recipe's name in the lines around it.
    EXPECT_TRUE(names.back().contains(QStringLiteral("t-held:1")));
    EXPECT_TRUE(names[1].contains(QStringLiteral("t-held:0")));

    const struct {
        const char* name;
        LineLabeller::TitleWeights weights;
        int chosen;
    } cases[] = {
        { "no weights: the nearest", {}, 3 },
        { "a name held by other lines", { { LineFeatures::hashOf(u"t-held:1"), 2.0f } }, 0 },
        { "a line labelled a title", { { LineFeatures::hashOf(u"t-label:title"), 1.0f } }, 0 },
        { "a line below it", { { LineFeatures::hashOf(u"t-dist:2"), 1.0f } }, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleChooser::choose(c.weights, candidates), c.chosen) << c.name;
    EXPECT_EQ(TitleChooser::choose({}, {}), -1);
    // Lines of the lists are no name; nor is anything when the head is empty.
    EXPECT_TRUE(TitleChooser::candidatesOf(lines, text, 0).empty());
    EXPECT_EQ(TitleChooser::candidatesOf(lines, text, 7).size(), 4u);
}

// A row of the page's buttons, a rating's summary or a sentence of the story never names the
// recipe, whatever the weights make of them; a name that shares a word with a button still does.
TEST(TitleChooserTest, ButtonsRatingsAndSentencesAreNoNames)
{
    const QString text = QStringLiteral(
        "Pin Wheel Cookies\n"
        "Print Recipe Rate Recipe Pin Recipe\n"
        "5 from 1 vote\n"
        "Keep Screen On\n"
        "Buy on Amazon\n"
        "These buttery pinwheels are a family favourite that is ready in 30 minutes and keeps for days!\n"
        "Save the Date Cookies\n"
        "2 eggs\n");
    const std::vector<LineLabeller::LabelledLine> lines = linesOfText(text,
        { Label::Title, Label::Other, Label::Other, Label::Other, Label::Other, Label::Description,
            Label::Other, Label::Ingredient });
    std::vector<int> named;
    for (const TitleChooser::Candidate& candidate : TitleChooser::candidatesOf(lines, text, 7))
        named.push_back(candidate.line);
    EXPECT_EQ(named, (std::vector<int> { 6, 0 }));
}

// A whole page pasted holds many lines that read like a name between its title and its
// ingredients; the recipe's own name is the one the shipped weights choose.
TEST(TitleChooserTest, AWholePageIsNamedAfterItsRecipe)
{
    const QString story = QStringLiteral(
        "Sourdough Rye Crackers\n"
        "Posted by Jane Example\n"
        "These thin crackers use up the starter you would otherwise throw away, and they keep for weeks.\n"
        "Why You'll Love These Sourdough Rye Crackers\n"
        "They are crisp, salty and ready in under an hour with only a few things from the pantry.\n"
        "How to Store Sourdough Rye Crackers\n"
        "Keep them in a tin at room temperature for up to two weeks.\n"
        "Submit a Tip\n"
        "Sourdough Rye Crackers\n"
        "Yield: 40 crackers\n"
        "Prep Time: 20 minutes\n"
        "Cook Time: 25 minutes\n"
        "Print\n"
        "Ingredients\n"
        "200g sourdough starter\n"
        "100g rye flour\n"
        "50g olive oil\n"
        "1 tsp flaky salt\n"
        "Instructions\n"
        "Stir the starter, flour and oil together until a firm dough forms.\n"
        "Roll the dough out thinly between two sheets of baking paper.\n"
        "Sprinkle with salt, cut into squares and bake at 180C for 25 minutes.\n");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        { "a page with a card", story },
        { "the card without its title",
            QString(story).replace(
                QStringLiteral("Submit a Tip\nSourdough Rye Crackers\n"), QStringLiteral("Submit a Tip\n")) },
    };
    const LineLabeller::TitleWeights& weights = LineLabeller::defaultLabeller().model().titleWeights;
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(c.text, &weights), QStringLiteral("Sourdough Rye Crackers")) << c.name;
}

} // namespace

// What tells a recipe's name from an author's byline or a category of the site: how much of it
// the ingredients and steps speak of, and what stands right above and below it.
TEST(TitleChooserTest, ANameSpeaksOfWhatTheRecipeIsMadeOf)
{
    const QString text = QStringLiteral("Desserts & Sweets\n"
                                        "Spicy Sausage and Cheddar Kolaches\n"
                                        "Paige Grandjean\n"
                                        "Cheddar Herb Biscuits\n"
                                        "1 lb spicy pork sausages\n"
                                        "2 cups grated cheddar\n"
                                        "Fill the kolaches with the sausage and bake.\n");
    const std::vector<LineLabeller::LabelledLine> lines = linesOfText(text,
        { Label::Other, Label::Title, Label::Other, Label::Other, Label::Ingredient, Label::Ingredient,
            Label::Step });
    std::vector<QStringList> names;
    const std::vector<TitleChooser::Candidate> candidates
        = TitleChooser::candidatesOf(lines, text, 4, &names);
    ASSERT_EQ(candidates.size(), 4u);
    const struct {
        int line;
        const char* inBody;
        const char* above;
        const char* below;
    } cases[] = {
        { 3, "t-in-body:third", "t-above:other", "t-below:ingredient" }, // of three words, "cheddar"
        { 2, "t-in-body:0", "t-above:title", "t-below:other" },
        // "sausages" and "kolaches" are found however the body writes them.
        { 1, "t-in-body:more", "t-above:other", "t-below:other" },
        { 0, "t-in-body:0", "t-above:top", "t-below:title" },
    };
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        EXPECT_EQ(candidates[c].line, cases[c].line);
        for (const char* feature : { cases[c].inBody, cases[c].above, cases[c].below })
            EXPECT_TRUE(names[c].contains(QLatin1String(feature))) << cases[c].line << " " << feature;
    }
    // Weighed on what the body speaks of, the name wins over the nearer lines.
    EXPECT_EQ(TitleChooser::choose({ { LineFeatures::hashOf(u"t-in-body:more"), 1.0f } }, candidates), 1);
}
