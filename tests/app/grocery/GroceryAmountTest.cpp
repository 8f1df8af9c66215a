#include "GroceryAmount.h"

#include "GroceryFixture.h"

namespace
{

using GroceryAmountTest = GroceryFixture;

struct ShownCase {
    double amount;
    const char* unit; // the unit the list adds up in; empty: a count
    const char* ownUnit; // the recipe's unit; empty: the same
    const char* expected;
    bool counted = true;
};

TEST_F(GroceryAmountTest, AmountsAreWrittenAsAShopperReadsThem)
{
    const QList<ShownCase> cases {
        // Metric: whole millilitres and grams on a kitchen step (1 under 10, 5 under 100, 10 under
        // 500, then 25), litres and kilograms from a thousand on with one decimal.
        { 828.06, "ml", "cup", "825 ml" },
        { 236.5882365, "ml", "cup", "240 ml" },
        { 29.57, "ml", "tbsp.", "30 ml" },
        { 5, "ml", "", "5 ml" },
        { 2.5, "ml", "", "3 ml" },
        { 0.3, "ml", "", "1 ml" },
        { 62, "ml", "", "60 ml" },
        { 999, "ml", "", "1 l" },
        { 1250, "ml", "cup", "1.3 l" },
        { 226.8, "g", "oz.", "230 g" },
        { 12.5, "g", "", "15 g" },
        { 12.4, "g", "", "10 g" },
        { 14500, "g", "", "15 kg" },
        { 1500, "g", "", "1.5 kg" },
        { 2, "kg", "", "2 kg" },
        { 0.5, "l", "", "0.5 l" },
        // Less than a tablespoon stays in the recipe's spoon, never rounded to nothing.
        { 3.69669, "ml", "tsp.", "¾ tsp." },
        { 1.23223, "ml", "tsp.", "¼ tsp." },
        { 14.78676478125, "ml", "tbsp.", "1 tbsp." },
        { 0.2, "ml", "tsp.", "⅛ tsp." },
        // US: cups in quarters and thirds, spoons in eighths, ounces in quarters.
        { 28, "fl. oz.", "cup", "3½ cups" },
        { 8, "fl. oz.", "cup", "1 cup" },
        { 5.07, "fl. oz.", "ml", "⅔ cup" },
        { 1, "fl. oz.", "fl. oz.", "2 tbsp." },
        { 0.25, "fl. oz.", "tsp.", "1½ tsp." },
        { 96, "fl. oz.", "cup", "12 cups" },
        { 2.5, "oz.", "", "2½ oz." },
        { 12.3, "oz.", "", "12 oz." },
        { 17.637, "oz.", "g", "1.1 lb." },
        { 1, "gal.", "", "1 gal." },
        // Counts keep their number; a line without one shows none.
        { 1, "", "", "1" },
        { 3, "", "", "3" },
        { 0.5, "", "", "½" },
        { 1.3333333, "", "", "1⅓" },
        { 0.3, "", "", "0.3" },
        { 1, "", "", "", false },
        // Units that do not convert keep their word.
        { 1, "pinch", "", "1 pinch" },
        { 2, "can", "", "2 cans" },
    };
    setMeasurementSystem(1);
    for (const ShownCase& c : cases) {
        const QString unitName = QString::fromUtf8(c.unit);
        const MeasurementUnitPtr unit = unitName.isEmpty()
            ? UnitsEngine::genericUnit()
            : UnitsEngine::defaultEngine().unitForName(unitName);
        ASSERT_TRUE(unit) << c.unit;
        const QString ownName = QString::fromUtf8(c.ownUnit);
        const MeasurementUnitPtr own
            = ownName.isEmpty() ? nullptr : UnitsEngine::defaultEngine().unitForName(ownName);
        const GroceryAmount::Shown shown
            = GroceryAmount::shown(Decimal::fromDouble(c.amount), unit, own, c.counted);
        EXPECT_EQ(shown.text, QString::fromUtf8(c.expected))
            << c.amount << " " << c.unit << " of " << c.ownUnit;
    }
}

TEST_F(GroceryAmountTest, TheExactAmountIsKeptInTheUnitShown)
{
    const MeasurementUnitPtr fluidOunce = UnitsEngine::defaultEngine().unitForName(QStringLiteral("fl. oz."));
    const GroceryAmount::Shown cups = GroceryAmount::shown(Decimal::fromInt(29), fluidOunce);
    EXPECT_EQ(cups.text, QStringLiteral("3⅔ cups"));
    ASSERT_TRUE(cups.unit);
    EXPECT_EQ(cups.unit->name(), QStringLiteral("cup"));
    EXPECT_EQ(cups.quantity.decimalNumberByRoundingToScale(6).stringValue(), QStringLiteral("3.625"));
    // What the text shows, the exact amount reads as again.
    EXPECT_EQ(GroceryAmount::numberText(cups.quantity, cups.unit.get()), QStringLiteral("3⅔"));
}

TEST(GroceryItemNameTest, ANameReadsInAgreementWithACountBeforeIt)
{
    const struct {
        const char* name;
        const char* amount;
        const char* expected;
    } cases[] = {
        { "banana", "3", "bananas" },
        { "egg, large", "3", "eggs, large" },
        { "carrot", "2", "carrots" },
        { "strawberry", "1½", "strawberries" },
        { "potato", "4", "potatoes" },
        { "banana", "1", "banana" },
        { "banana", "½", "banana" },
        { "bananas", "3", "bananas" },
        // A unit agrees, not the item; an uncounted noun has no plural; no amount is no count.
        { "flour", "2 cups", "flour" },
        { "onion", "2 + 1 can", "onion" },
        { "salt", "3", "salt" },
        { "banana", "", "banana" },
        { "Item Name", "Amount", "Item Name" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroceryAmount::nameAfterAmount(QString::fromUtf8(c.name), QString::fromUtf8(c.amount)),
            QString::fromUtf8(c.expected))
            << c.amount << " " << c.name;
    }
}

} // namespace
