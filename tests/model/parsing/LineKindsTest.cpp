// What a line of pasted recipe text is by its shape alone.
#include "LineKinds.h"

#include <gtest/gtest.h>

using Kind = LineKinds::Kind;

// Each case is a line and the kind its shape alone gives. A bare "3" is an Amount but "3." is a
// StepLabel. A lone check box is Blank, yet one before an amount is an Ingredient.
TEST(LineKindsTest, EachLineHasTheKindItsShapeGives)
{
    const struct {
        const char* line;
        Kind kind;
    } cases[] = {
        { "", Kind::Blank },
        { "   ", Kind::Blank },
        { "\xE2\x96\xA2", Kind::Blank }, // a lone check box
        { "Ingredients", Kind::IngredientsHeading },
        { "INGREDIENTS:", Kind::IngredientsHeading },
        { "Instructions", Kind::DirectionsHeading },
        { "Method", Kind::DirectionsHeading },
        { "Notes", Kind::OtherHeading },
        { "Nutrition", Kind::OtherHeading },
        { "For the sauce", Kind::GroupHeading },
        { "Step 2", Kind::StepLabel },
        { "3.", Kind::StepLabel },
        { "3", Kind::Amount },
        { "2 cups flour", Kind::Ingredient },
        { "\xE2\x96\xA2 1/2 teaspoon salt", Kind::Ingredient },
        { "\xC2\xBD cup milk", Kind::Ingredient },
        { "Whisk the flour and milk together until smooth.", Kind::Step },
        { "1. Heat the oven to 200 degrees.", Kind::Step },
        { "Skillet Cornbread", Kind::Short },
        { "This cornbread is the one my grandmother made every Sunday when the whole family came over for "
          "supper and stayed long into the evening telling stories",
            Kind::Prose },
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // Compares the kinds by name, so a failure prints readable names rather than enum values.
        EXPECT_EQ(LineKinds::nameOfKind(LineKinds::kindOfLine(line)), LineKinds::nameOfKind(c.kind))
            << c.line;
    }
}

TEST(LineKindsTest, PlainWordsAreTheLowerCaseWordsPastTheBullets)
{
    const struct {
        const char* line;
        const char* plain;
    } cases[] = {
        { "\xE2\x80\xA2 Ingredients:", "ingredients" },
        { "  For   the Sauce ", "for the sauce" },
        { "", "" },
    };
    for (const auto& c : cases) {
        QString plain;
        // The optional second argument receives the line's plain words: bullets dropped, lower
        // case, single spaces and no spaces at the ends.
        LineKinds::kindOfLine(QString::fromUtf8(c.line), &plain);
        EXPECT_EQ(plain.toStdString(), c.plain) << c.line;
    }
}

// Checks which lines are a shop's or a scaling widget's text. "1x 2x 3x" and "Add to cart" lines
// are, while a single "2x", a size such as "8x8x2" or "4 x 4", and "needed" inside a longer
// ingredient line are not.
TEST(LineKindsTest, AShopsOrAWidgetsLineAmongTheIngredientsNamesNone)
{
    const struct {
        const char* line;
        bool shop;
    } cases[] = {
        { "Black Truffle Sea Salt, 3.5 oz - Add to cart", true },
        { "Truffle salt - Add to cart", true },
        { "Ingredient Checklist", true },
        { "1 tbsp needed", true },
        { "1/2x1x2x", true },
        { "\xC2\xBDx 1x 2x", true },
        { "1x 2x 3x", true },
        { "1X2X3X", true },
        { "Scale 1x2x3x", true },
        { "2 \xC3\x97 3 \xC3\x97", true },
        { "2 x 400g cans chopped tomatoes", false },
        { "2x", false },
        { "4 x 4", false },
        { "8x8x2 inch baking pan", false },
        { "2 eggs", false },
        { "1 cup needed for the glaze, sifted", false },
        { "1 tbsp butter, plus extra as needed for greasing", false },
    };
    // isShopLine is given the plain words, not the raw line, so case and bullets play no part in
    // the decision.
    for (const auto& c : cases)
        EXPECT_EQ(LineKinds::isShopLine(LineKinds::plainWords(QString::fromUtf8(c.line))), c.shop) << c.line;
}
