/*
 * Checks how well IngredientLineParser reads real ingredient lines, reads a set of awkward line
 * shapes one by one, and checks that lines parsed through the store match the parser. Rows of a
 * tab-separated fixture become FixtureLine values. Each test builds a PlainNames set from the
 * store's placeholder ingredient plus ingredients.txt and makes a parser over it. It parses every
 * line with parseLikeTheStore, which adds each ingredient name that is not Known to that shared
 * set. Line order therefore matters: a name created by an earlier line is known to the lines after
 * it.
 */
#include "IngredientLineParser.h"
#include "IngredientLineScoring.h"
#include "LinesFixture.h"

#include <QFile>
#include <cstdio>

namespace
{

// One expected reading: the raw line and the amount, unit and ingredient a cook takes from it,
// with an empty field meaning none.
struct FixtureLine {
    QString line;
    QString amount;
    QString unit;
    QString ingredient;
};

QList<FixtureLine> fixtureLines()
{
    QFile file(QStringLiteral(KITCHORA_TEST_DATA "/ingredient-lines.tsv"));
    // A failed open only records a failure. The function still returns, with an empty list, and
    // the callers' size assertion then stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QList<FixtureLine> lines;
    const QStringList rows = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to skip the header row; SkipEmptyParts drops blank rows, including the empty
    // piece after a final newline.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList fields = rows.at(i).split(u'\t');
        // A row without exactly four tab-separated fields fails the test but is left out, so the
        // remaining rows are still counted.
        EXPECT_EQ(fields.size(), 4) << rows.at(i).toStdString();
        if (fields.size() == 4)
            lines.append({ fields[0], fields[1], fields[2], fields[3] });
    }
    return lines;
}

// Lines are read with the parser over the names a fresh context's trie holds; the store's
// Ingredients are only the placeholder.
class IngredientLineQualityTest : public LinesFixture
{
protected:
    // Builds a fresh set on each call, so names that parsing adds in one test never reach another.
    std::shared_ptr<IngredientLineScoring::PlainNames> names()
    {
        return IngredientLineScoring::ingredientNames({ placeholder->name() });
    }
};

TEST_F(IngredientLineQualityTest, RealLinesParseRightAtTheMeasuredShare)
{
    const QList<FixtureLine> lines = fixtureLines();
    // Guards against a missing or cut-short fixture, which would make the measured share
    // meaningless.
    ASSERT_GE(lines.size(), 300);
    const std::shared_ptr<IngredientLineScoring::PlainNames> known = names();
    const IngredientLineParser parser = IngredientLineScoring::lineParser(known);
    int amounts = 0, units = 0, ingredients = 0, all = 0;
    QStringList misses;
    for (const FixtureLine& expected : lines) {
        const IngredientLineParser::Result line
            = IngredientLineScoring::parseLikeTheStore(parser, *known, expected.line);
        // Amounts must match as trimmed text, so "1.5" would not match "1 1/2". Units match when
        // the units engine resolves both to one unit, and names match ignoring case and a plural
        // ending.
        const bool amount = IngredientLineScoring::sameAmountText(line.amount, expected.amount);
        const bool unit = IngredientLineScoring::sameUnit(line.unit, expected.unit);
        const bool ingredient = IngredientLineScoring::sameName(line.ingredient, expected.ingredient);
        amounts += amount;
        units += unit;
        ingredients += ingredient;
        // A bool adds as 0 or 1; a line counts toward the full share only when all three parts are
        // right.
        all += amount && unit && ingredient;
        if (!(amount && unit && ingredient))
            misses << QStringLiteral("%1 -> [%2] [%3] [%4]")
                          .arg(expected.line, line.amount, line.unit, line.ingredient);
    }
    // With the measured 301 of 309 lines, the share is about 0.9741 and just passes 0.974; one
    // more miss (300/309, about 0.9709) fails.
    const double share = double(all) / lines.size();
    std::printf("ingredient lines: %d of %lld fully right (%.1f%%); amount %d, unit %d, ingredient %d\n", all,
        (long long)lines.size(), 100 * share, amounts, units, ingredients);
    // Misses are printed only when KITCHORA_SHOW_MISSES is set, whatever its value.
    if (qEnvironmentVariableIsSet("KITCHORA_SHOW_MISSES")) {
        for (const QString& miss : misses)
            std::printf("  miss: %s\n", qPrintable(miss));
    }
    // Measured: 301 of 309 lines.
    EXPECT_GE(share, 0.974);
}

// Shapes of line that once gave a plainly wrong amount, unit or ingredient: a size word or a
// parenthesis between amount and unit, a word before the amount, a second ingredient mixed in or
// given as an alternative, two measures, a longer name holding a shorter one.
TEST_F(IngredientLineQualityTest, LinesOfTroublesomeShapesReadAsACookReadsThem)
{
    // Amounts here must equal the expected text exactly, untrimmed. Units and names are compared
    // loosely, so "potato" accepts a parsed "potatoes" through the "es" ending.
    const FixtureLine cases[] = {
        { "4 thin slices bacon", "4", "slices", "bacon" },
        { "3 small cloves garlic, peeled", "3", "cloves", "garlic" },
        { "1 heaping teaspoon sugar", "1", "teaspoon", "sugar" },
        { "About 1 1/2 cups milk", "1 1/2", "cups", "milk" },
        { "Scant 2 cups flour", "2", "cups", "flour" },
        { "Approximately 3 pounds potatoes", "3", "pounds", "potato" },
        { "2 eggs beaten with 1 tablespoon water", "2", "", "egg" },
        { "1 cup yogurt mixed with 2 tablespoons honey", "1", "cup", "yogurt" },
        { "1/2 cup butter or margarine", "1/2", "cup", "butter" },
        { "1 cup brandy or dry sherry", "1", "cup", "brandy" },
        { "2 cups/470 milliliters water", "2", "cups", "water" },
        { "50g/2oz sugar", "50", "g", "sugar" },
        { "1 (15-ounce) can tuna, drained", "1", "can", "tuna" },
        { "3 (6 oz) cans tuna", "3", "cans", "tuna" },
        { "1 teaspoon orange oil", "1", "teaspoon", "orange oil" },
        { "1/4 cup apple jelly", "1/4", "cup", "apple jelly" },
        { "1 cup cashew milk", "1", "cup", "cashew milk" },
        // Unchanged: a modifier that starts the line leaves no amount.
        { "chopped onion, 1", "", "", "onion" },
    };
    // One names set serves all cases, so an ingredient created by an earlier case is Known to the
    // later ones.
    const std::shared_ptr<IngredientLineScoring::PlainNames> known = names();
    const IngredientLineParser parser = IngredientLineScoring::lineParser(known);
    for (const FixtureLine& expected : cases) {
        SCOPED_TRACE(qPrintable(expected.line));
        const IngredientLineParser::Result line
            = IngredientLineScoring::parseLikeTheStore(parser, *known, expected.line);
        EXPECT_EQ(line.amount, expected.amount);
        EXPECT_TRUE(IngredientLineScoring::sameUnit(line.unit, expected.unit)) << qPrintable(line.unit);
        EXPECT_TRUE(IngredientLineScoring::sameName(line.ingredient, expected.ingredient))
            << qPrintable(line.ingredient);
    }
}

// The one path through the store: each line parsed into a RecipeIngredientMO comes out as the
// parser reads it, new ingredients created by earlier lines included.
TEST_F(IngredientLineQualityTest, LinesParsedIntoTheStoreAgreeWithTheParser)
{
    const QList<FixtureLine> lines = fixtureLines();
    ASSERT_GE(lines.size(), 300);
    const std::shared_ptr<IngredientLineScoring::PlainNames> known = names();
    const IngredientLineParser parser = IngredientLineScoring::lineParser(known);
    QStringList differences;
    for (const FixtureLine& expected : lines) {
        const IngredientLineParser::Result direct
            = IngredientLineScoring::parseLikeTheStore(parser, *known, expected.line);
        // The store and the direct parse see the lines in the same order, so the names each side
        // creates grow in step.
        const RecipeIngredientMO* stored = parsed(expected.line);
        const QString storedName = ingredientName(stored);
        // The comparison is exact on five fields, including the modifier and found modifiers that
        // the quality test does not score. An empty name stands for a stored line with no base
        // ingredient.
        if (stored->amount() != direct.amount || stored->measure() != direct.unit
            || stored->modifier() != direct.modifier || stored->foundModifiers() != direct.modifiers
            || storedName != direct.ingredient)
            differences << QStringLiteral("%1 -> store [%2] [%3] [%4] [%5], parser [%6] [%7] [%8] [%9]")
                               .arg(expected.line, stored->amount(), stored->measure(), stored->modifier(),
                                   storedName, direct.amount, direct.unit, direct.modifier,
                                   direct.ingredient);
    }
    // Reports only the count and the first difference, to keep a failure readable over hundreds of
    // lines.
    EXPECT_TRUE(differences.isEmpty())
        << differences.size() << " lines differ, the first: " << differences.value(0).toStdString();
}

} // namespace
