/*
 * Table-driven checks of NounAgreement: pluralOf and singularOf must turn each listed word into
 * its other form and keep a leading capital, and agree must inflect the unit word when a unit is
 * given, or else the head noun. SCOPED_TRACE tags each failure with the case's singular word or
 * phrase.
 */
#include "NounAgreement.h"

#include "MeasurementUnit.h"

#include <gtest/gtest.h>

TEST(NounAgreementTest, WordsTurnPluralAndBack)
{
    const struct {
        const char* singular;
        const char* plural;
    } cases[] = { { "egg", "eggs" }, { "Egg", "Eggs" }, { "pinch", "pinches" }, { "berry", "berries" },
        { "leaf", "leaves" }, { "tomato", "tomatoes" }, { "box", "boxes" }, { "glass", "glasses" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.singular);
        EXPECT_EQ(NounAgreement::pluralOf(QString::fromUtf8(c.singular)), QString::fromUtf8(c.plural));
        // An already plural word comes back unchanged, so pluralOf never adds a second ending, as
        // in "eggs" staying "eggs".
        EXPECT_EQ(NounAgreement::pluralOf(QString::fromUtf8(c.plural)), QString::fromUtf8(c.plural));
        EXPECT_EQ(NounAgreement::singularOf(QString::fromUtf8(c.plural)), QString::fromUtf8(c.singular));
    }
}

TEST(NounAgreementTest, TheUnitOrElseTheHeadNounAgrees)
{
    MeasurementUnit cup(QStringLiteral("cup"));
    cup.setPluralName(QStringLiteral("cups"));
    MeasurementUnit tablespoon(QStringLiteral("tablespoon"));
    tablespoon.setPluralName(QStringLiteral("tablespoons"));
    // Each rest begins with the space after the amount, which is kept. With a unit, only the unit
    // word changes, so " tbsp sugar" stays as written. Without one, the first noun changes even
    // when a modifier or parenthesis follows it. Words with no plural, a bare parenthesis and
    // empty text pass through unchanged.
    const struct {
        const char* rest;
        bool plural;
        const MeasurementUnit* unit;
        const char* agreed;
    } cases[] = {
        { " egg", true, nullptr, " eggs" },
        { " large egg, beaten", true, nullptr, " large eggs, beaten" },
        { " onion (about 1 cup), chopped", true, nullptr, " onions (about 1 cup), chopped" },
        { " salt", true, nullptr, " salt" },
        { " eggs", false, nullptr, " egg" },
        { " cup flour", true, &cup, " cups flour" },
        { " Cups flour", false, &cup, " Cup flour" },
        { " tbsp sugar", true, &tablespoon, " tbsp sugar" },
        { " (14 oz)", true, nullptr, " (14 oz)" },
        { "", true, nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(
            NounAgreement::agree(QString::fromUtf8(c.rest), c.plural, c.unit), QString::fromUtf8(c.agreed));
    }
}
