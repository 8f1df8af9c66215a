/*
 * Checks how KitchenRounding turns amounts into what a cook would measure, using one UnitsEngine
 * loaded from the shipped units resource. A metric and a US instance share that engine.
 * converted() moves an amount into the instance's system, or gives nothing so the line is kept.
 * rounded() snaps an amount in a given unit to kitchen steps, and the static helpers spell units
 * and pick kitchen fractions. Results are compared as the text a page shows, amount and unit
 * joined.
 */
#include "KitchenRounding.h"

#include "UnitsEngine.h"

#include <gtest/gtest.h>

namespace
{

// Builds the Decimal from text so that table values such as "0.333333" keep every digit instead of
// passing through a double.
Decimal dec(const char* text)
{
    return Decimal::decimalNumberWithString(QString::fromLatin1(text));
}

// "470 ml", or "kept" when the line stays as written.
std::string shown(const std::optional<KitchenRounding::Amount>& amount)
{
    return amount ? (amount->text + u' ' + amount->unitText).toStdString() : std::string("kept");
}

// One table row: an amount and a unit name as written on a card, and the text expected after
// rounding or conversion, "kept" when nothing changes.
struct Case {
    const char* amount;
    const char* unit;
    const char* expected;
};

class KitchenRoundingTest : public ::testing::Test
{
protected:
    // units is declared above metric and us because members are built in declaration order and
    // both are constructed from it.
    UnitsEngine units { QStringLiteral(":/units.plist") };
    KitchenRounding metric { units, MeasurementUnit::SystemMetric };
    KitchenRounding us { units, MeasurementUnit::SystemUS };

    // EXPECT rather than ASSERT, so a name the engine lacks is reported with that name while the
    // row still runs with a null unit.
    MeasurementUnitPtr unit(const char* name)
    {
        const MeasurementUnitPtr found = units.unitForName(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
};

// The pancake lines converted to metric, then doubled from what the page then shows.
TEST_F(KitchenRoundingTest, PancakesConvertedToMetricThenDoubled)
{
    const struct {
        Case line;
        const char* converted;
        const char* doubled; // from the converted amount, or the kept one
    } cases[] = {
        { { "2", "cups", "470 ml" }, "470", "950 ml" },
        { { "2", "tablespoons", "30 ml" }, "30", "60 ml" },
        { { "1", "teaspoon", "kept" }, "1", "2 tsp." },
        { { "0.5", "teaspoon", "kept" }, "0.5", "1 tsp." },
        { { "1.5", "teaspoons", "kept" }, "1.5", "1 tbsp." },
        { { "1", "tablespoon", "kept" }, "1", "2 tbsp." },
        { { "3", "tablespoons", "45 ml" }, "45", "90 ml" },
        { { "4", "cups", "950 ml" }, "950", "1.9 l" },
        { { "1", "pound", "450 g" }, "450", "900 g" },
        { { "8", "oz", "230 g" }, "230", "460 g" },
        { { "2.25", "lb", "1 kg" }, "1", "2 kg" },
    };
    for (const auto& c : cases) {
        const MeasurementUnitPtr from = unit(c.line.unit);
        const auto converted = metric.converted(dec(c.line.amount), from);
        // ASSERT stops at the first bad conversion, since the doubling below starts from the
        // converted amount.
        ASSERT_EQ(shown(converted), c.line.expected) << c.line.amount << ' ' << c.line.unit;
        // A kept line doubles in its own unit: 1.5 teaspoons stays as written, doubles to 3
        // teaspoons and is shown as "1 tbsp.".
        const MeasurementUnitPtr now = converted ? converted->unit : from;
        // Doubles the amount as the page shows it, not the exact conversion. "470" times 2 is 940,
        // which the row expects as "950 ml". 2.25 lb shows "1" kg, so its double is "2 kg".
        const Decimal doubled = dec(c.converted).decimalNumberByMultiplyingBy(Decimal::fromInt(2));
        EXPECT_EQ(shown(metric.rounded(doubled, now)), c.doubled) << c.line.amount << ' ' << c.line.unit;
    }
}

TEST_F(KitchenRoundingTest, ScaledUsAmountsAreKitchenFractionsInTheUnitACookUses)
{
    // 0.5 cup at 0.333333 is 0.1666665 cup, about a sixth, which the row expects as "8 tsp.". 2
    // tablespoons at 4 make 8, shown as "1/2 cup".
    const struct {
        Case line;
        const char* factor;
    } cases[] = {
        // Thirds of a tablespoon are measured in teaspoons: a sixth of a cup, chili powder
        // doubled and at four times.
        { { "0.5", "cup", "8 tsp." }, "0.333333" }, { { "2", "teaspoons", "4 tsp." }, "2" },
        { { "2", "teaspoons", "8 tsp." }, "4" }, { { "1", "tablespoon", "1 1/2 tbsp." }, "1.5" },
        { { "3", "teaspoons", "2 tbsp." }, "2" }, { { "1", "tablespoon", "2 1/2 tbsp." }, "2.5" },
        { { "2", "tablespoons", "1/2 cup" }, "4" }, { { "0.333333", "cup", "2/3 cup" }, "2" },
        { { "0.75", "cup", "1 1/8 cups" }, "1.5" }, { { "1", "cup", "1/4 cup" }, "0.25" },
        { { "1", "teaspoon", "1/2 tsp." }, "0.5" },
        { { "0.125", "teaspoon", "1/8 tsp." }, "0.5" }, // never less than an eighth
        { { "1", "teaspoon", "4 tsp." }, "4" }, { { "2", "cups", "1 3/4 cups" }, "0.9" }, // 1.8, never 1 4/5
        { { "8", "oz", "12 oz." }, "1.5" }, { { "1", "quart", "1 1/4 qt." }, "1.2" }, // not 1 1/5
    };
    for (const auto& c : cases) {
        // Scaling happens in Decimal before rounding. 0.75 cup at 1.5 is 1.125, shown as "1 1/8
        // cups". 2 cups at 0.9 is 1.8, shown as "1 3/4 cups".
        const Decimal scaled = dec(c.line.amount).decimalNumberByMultiplyingBy(dec(c.factor));
        EXPECT_EQ(shown(us.rounded(scaled, unit(c.line.unit))), c.line.expected)
            << c.line.amount << ' ' << c.line.unit << " x" << c.factor;
    }
}

TEST_F(KitchenRoundingTest, MetricAmountsAreWholeStepsNeverFractions)
{
    // The rows expect coarser steps for larger amounts: 37 ml to 35, 123 to 120, 512 to 500. They
    // also expect a floor of 1 ml (0.2 becomes 1), and litres or kilograms with one decimal past a
    // thousand, so 1234 ml is "1.2 l".
    const Case cases[] = {
        { "709.8", "ml", "700 ml" },
        { "2.4", "ml", "2 ml" },
        { "0.2", "ml", "1 ml" },
        { "37", "ml", "35 ml" },
        { "123", "ml", "120 ml" },
        { "512", "ml", "500 ml" },
        { "1234", "ml", "1.2 l" },
        { "1.5", "l", "1.5 l" },
        { "0.25", "l", "250 ml" },
        { "3", "dl", "300 ml" },
        { "700", "g", "700 g" },
        { "1.04", "kg", "1 kg" },
        { "1260", "g", "1.3 kg" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(metric.rounded(dec(c.amount), unit(c.unit))), c.expected)
            << c.amount << ' ' << c.unit;
}

TEST_F(KitchenRoundingTest, ConvertingToUsGivesCupsSpoonsOuncesAndPounds)
{
    // A US converter gives nothing for a unit already in its system or one without a size, so both
    // of those rows show "kept".
    const Case cases[] = {
        { "250", "ml", "1 cup" }, { "5", "ml", "1 tsp." }, { "15", "ml", "1 tbsp." },
        { "100", "ml", "3/8 cup" }, // 0.42 cup
        { "30", "g", "1 oz." }, { "500", "g", "1 1/8 lbs." }, { "1", "cup", "kept" }, // already US
        { "2", "pinch", "kept" }, // no size
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(us.converted(dec(c.amount), unit(c.unit))), c.expected) << c.amount << ' ' << c.unit;
}

TEST_F(KitchenRoundingTest, AMetricKitchenMeasuresThirdsOfATablespoonInTeaspoonsToo)
{
    // Spoon units round to kitchen fractions in the metric instance too: 4 teaspoons stay
    // teaspoons rather than becoming 1 1/3 tablespoons.
    EXPECT_EQ(shown(metric.rounded(dec("4"), unit("teaspoon"))), "4 tsp.");
    EXPECT_EQ(shown(metric.rounded(dec("1.5"), unit("tablespoon"))), "1 1/2 tbsp.");
}

TEST_F(KitchenRoundingTest, AUnitIsSpeltInWordsOrByItsAbbreviationAsTheCardWritesIt)
{
    // In words, a half or one stays singular and two or more is plural. Abbreviations ignore the
    // count, so 2 tablespoons abbreviated is "tbsp.".
    const struct {
        const char* unit;
        double value;
        bool inWords;
        const char* expected;
    } spellings[] = { { "tablespoon", 1, true, "tablespoon" }, { "tablespoon", 2, true, "tablespoons" },
        { "teaspoon", 0.5, true, "teaspoon" }, { "teaspoon", 4, true, "teaspoons" },
        { "tablespoon", 2, false, "tbsp." }, { "teaspoon", 1, false, "tsp." }, { "cup", 3, true, "cups" } };
    for (const auto& c : spellings)
        EXPECT_EQ(KitchenRounding::unitSpelling(*unit(c.unit), c.value, c.inWords).toStdString(), c.expected)
            << c.value << ' ' << c.unit;

    // The word forms match whatever their case or plural. Abbreviations with or without the dot,
    // and empty text, count as not in words.
    const std::pair<const char*, bool> written[]
        = { { "teaspoons", true }, { "Teaspoon", true }, { "tsp.", false }, { "tsp", false }, { "", false } };
    for (const auto& [text, inWords] : written)
        EXPECT_EQ(KitchenRounding::isInWords(*unit("teaspoon"), QString::fromLatin1(text)), inWords) << text;
}

// A plain TEST, since kitchenFraction is static and needs no engine. The rows round to the nearest
// half, third, quarter or eighth: 0.34 is "1/3", 0.2 is "1/4", 1.06 drops to "1", 2.95 reaches
// "3", 0.01 still gives "1/8", and zero gives empty text.
TEST(KitchenFraction, NearestHalfThirdQuarterOrEighth)
{
    const std::pair<double, const char*> cases[] = { { 0.5, "1/2" }, { 0.34, "1/3" }, { 0.2, "1/4" },
        { 1.8, "1 3/4" }, { 2.95, "3" }, { 0.01, "1/8" }, { 1.06, "1" }, { 0.66, "2/3" }, { 0, "" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(KitchenRounding::kitchenFraction(value).toStdString(), text) << value;
}

} // namespace
