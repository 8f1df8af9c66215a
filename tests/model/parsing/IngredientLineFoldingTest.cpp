#include "IngredientLineParser.h"
#include "IngredientLineScoring.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{

using Span = std::pair<qsizetype, qsizetype>;

constexpr Span none { Range::NotFound, 0 };

Span spanOf(Range range)
{
    return { range.location, range.length };
}

// Lines beyond ASCII: capitals with accents, dashes and fractions fold alike in every search of
// the parser, a dotless i does not (through upper case it becomes "i"); either way a name is found
// in any case and the parts stand where they stood.
TEST(IngredientLineFoldingTest, LinesBeyondAsciiSplitAsAsciiLinesDo)
{
    const auto names = std::make_shared<IngredientLineScoring::PlainNames>();
    for (const char* name : { "onion", "butter", "crème fraîche" })
        IngredientLineScoring::addIngredientName(*names, QString::fromUtf8(name));
    const IngredientLineParser parser({ QStringLiteral("softened"), QStringLiteral("finely") },
        { QStringLiteral("cup"), QStringLiteral("g") }, IngredientLineScoring::knownIngredientsOf(names));
    const struct {
        const char* line;
        Span amountAt;
        Span unitAt;
        Span modifierAt;
        const char* ingredient;
        Span ingredientAt;
    } cases[] = {
        { "1 cup CRÈME FRAÎCHE, softened", { 0, 1 }, { 2, 3 }, { 21, 8 }, "crème fraîche", { 6, 13 } },
        { "½ cup butter — softened", { 0, 1 }, { 2, 3 }, { 15, 8 }, "butter", { 6, 6 } },
        { "2 cups dıced onions", { 0, 1 }, { 2, 4 }, none, "onion", { 13, 5 } },
        { "3 g ONIONS’ finely", { 0, 1 }, { 2, 1 }, { 12, 6 }, "onion", { 4, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const IngredientLineParser::Result r = parser.parse(QString::fromUtf8(c.line));
        EXPECT_EQ(spanOf(r.amountRange), c.amountAt);
        EXPECT_EQ(spanOf(r.unitRange), c.unitAt);
        EXPECT_EQ(spanOf(r.modifierRange), c.modifierAt);
        EXPECT_EQ(r.ingredientKind, IngredientLineParser::IngredientKind::Known);
        EXPECT_EQ(r.ingredient.toStdString(), c.ingredient);
        EXPECT_EQ(spanOf(r.ingredientRange), c.ingredientAt);
    }
}

} // namespace
