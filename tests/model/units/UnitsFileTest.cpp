/*
 * Checks UnitsEngine's registry of measurement units as read from property-list files. The tests
 * cover merging a user file over known units, bad or cut-short files, and writing units out and
 * reading them back. They also cover the shipped registry's names and spellings, exact Decimal
 * conversions between kitchen units, and the grocery-list unit chosen for each measurement system.
 * Most tests build their own engine from files under KITCHORA_TEST_DATA or from the
 * ":/units.plist" resource, and compare units through their dictionaryValue maps.
 */
#include "Log.h"
#include "ScratchUserDefaults.h"
#include "UnitsEngine.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QString dataFile(const char* name)
{
    return QStringLiteral(KITCHORA_TEST_DATA "/") + QString::fromLatin1(name);
}

// Collects each unit's dictionaryValue in the engine's own order, so comparing two lists checks
// order as well as content.
QVariantList entriesOf(const UnitsEngine& engine)
{
    QVariantList entries;
    for (const MeasurementUnitPtr& unit : engine.units())
        entries.append(unit->dictionaryValue());
    return entries;
}

Decimal dec(const char* text)
{
    return Decimal::decimalNumberWithString(QString::fromLatin1(text));
}

} // namespace

TEST(UnitsFile, MergingAUserFileOverKnownUnits)
{
    // base.plist holds two units, cup and knob. knob has type 0, and the check below expects a
    // type 0 unit to read no conversion factor.
    UnitsEngine engine(dataFile("base.plist"));
    ASSERT_EQ(engine.units().size(), 2);
    const MeasurementUnitPtr cup = engine.unitForName("cup");
    const MeasurementUnitPtr knob = engine.unitForName("knob");
    ASSERT_TRUE(cup && knob);
    EXPECT_EQ(*cup->conversionFactor(), dec("236.5882365"));
    EXPECT_FALSE(knob->conversionFactor()) << "type 0 reads no factor";

    Log::Capture capture;
    // The overlay carries a system code 5. The merge logs exactly one line about it, yet the scoop
    // checks below show the unit is still added with that code.
    engine.addContentsOfFile(dataFile("overlay.plist"));
    EXPECT_EQ(capture.lines(), QStringList({ "invalid measurement system code: 5.\n" }));

    ASSERT_EQ(engine.units().size(), 3);
    // Merging updates the unit already registered rather than replacing it, so the pointer taken
    // before the merge still answers for "cup".
    EXPECT_EQ(engine.unitForName("cup"), cup);
    EXPECT_EQ(cup->abbreviations(), QStringList({ "c.", "C" }));
    EXPECT_EQ(*cup->conversionFactor(), dec("236.5882365")) << "a zero factor replaces nothing";
    EXPECT_EQ(cup->system(), 2u);
    EXPECT_EQ(cup->type(), 1);
    // knob read no factor from base.plist, but holds 15 once the overlay is merged over it.
    ASSERT_TRUE(knob->conversionFactor()) << "merged over a known unit, the factor is set";
    EXPECT_EQ(*knob->conversionFactor(), dec("15"));

    const MeasurementUnitPtr scoop = engine.unitForName("scoop");
    ASSERT_TRUE(scoop);
    EXPECT_EQ(scoop->system(), 5u) << "a new unit keeps its codes as read";
    EXPECT_EQ(scoop->type(), 3);
    EXPECT_TRUE(scoop->caseSensitive());
    EXPECT_FALSE(scoop->conversionFactor());
    // Abbreviations from the merge join the engine's name lookup, so "C" is now among the unit
    // names.
    EXPECT_TRUE(engine.unitNames().contains("C"));
}

TEST(UnitsFile, BadFilesAddNothingAndNeverFail)
{
    // Each row names a file and whether loading it must log. A missing file adds nothing and logs
    // nothing, while the other three log.
    const struct {
        const char* file;
        bool logs;
    } cases[] = { { "missing.plist", false }, { "damaged.plist", true }, { "dictionary.plist", true },
        { "measures.txt", true } };
    for (const auto& c : cases) {
        // A fresh engine per row keeps what one file did from counting against the next.
        UnitsEngine engine(dataFile("base.plist"));
        Log::Capture capture;
        engine.addContentsOfFile(dataFile(c.file));
        EXPECT_EQ(engine.units().size(), 2) << c.file;
        EXPECT_EQ(!capture.lines().isEmpty(), c.logs) << c.file;
    }
}

TEST(UnitsFile, WrittenUnitsReadBackEqual)
{
    UnitsEngine engine(dataFile("base.plist"));
    engine.addContentsOfFile(dataFile("overlay.plist"));
    // addSimpleMeasures adds a unit by name, so the round trip also covers such units.
    engine.addSimpleMeasures({ "handful" });
    QTemporaryDir dir;
    const QString path = dir.filePath("units.plist");
    ASSERT_TRUE(engine.writeUnitsToFile(path, true));
    UnitsEngine reread(path);
    const QVariantList written = entriesOf(engine);
    const QVariantList read = entriesOf(reread);
    ASSERT_EQ(read.size(), written.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QVariantMap expected = written.at(i).toMap();
        // A unit of type 0 carries no factor into a file read again.
        if (expected.value("type").toInt() == 0)
            expected.remove("conversionFactor");
        EXPECT_EQ(read.at(i).toMap(), expected) << expected.value("name").toString().toStdString();
    }
}

TEST(UnitsFile, WritingWhereNoFileCanBeLogs)
{
    UnitsEngine engine(dataFile("base.plist"));
    Log::Capture capture;
    const QString path = QStringLiteral("/nonexistent-folder/units.plist");
    // A folder that cannot exist makes the write return false. The logged line, trailing newline
    // included, must match exactly.
    EXPECT_FALSE(engine.writeUnitsToFile(path, true));
    EXPECT_EQ(capture.lines(),
        QStringList({ "UnitsController: Unable to write units plist to file: " + path + "\n" }));
}

// A units file as a kill while it was written could leave it: the launch goes on with the shipped
// units and says which file it passed over.
TEST(UnitsFile, AUserFileCutShortStillLoadsTheShippedUnits)
{
    ScratchUserDefaults scratch;
    UnitsEngine written(dataFile("overlay.plist"));
    QTemporaryDir dir;
    const QString path = dir.filePath("units.plist");
    ASSERT_TRUE(written.writeUnitsToFile(path, false));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The shipped units, loaded with an empty path, are the reference each cut-short read must
    // equal.
    UnitsEngine shipped;
    shipped.loadUnits(QString());
    // Keeps none, one byte, half, or all but the last two bytes of the written file. Each rewrite
    // truncates first, so no bytes past the cut remain from the whole file.
    for (const qsizetype kept : { qsizetype(0), qsizetype(1), whole.size() / 2, whole.size() - 2 }) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(kept));
        file.close();
        UnitsEngine engine;
        Log::Capture capture;
        engine.loadUnits(path);
        // Nothing half read: exactly the shipped units.
        EXPECT_EQ(entriesOf(engine), entriesOf(shipped)) << kept;
        // Exactly one line is logged per load, and it names the file that was passed over.
        ASSERT_EQ(capture.lines().size(), 1) << kept;
        EXPECT_TRUE(capture.lines().first().contains(path)) << capture.lines().first().toStdString();
    }
}

TEST(UnitsFile, SimpleMeasuresFileDropsEmptyLines)
{
    // Empty lines are dropped from the list; a missing file gives an empty list rather than a
    // failure.
    EXPECT_EQ(UnitsEngine::simpleMeasuresFromFile(dataFile("measures.txt")),
        QStringList({ "cup", "handful", "knob" }));
    EXPECT_TRUE(UnitsEngine::simpleMeasuresFromFile(dataFile("missing.txt")).isEmpty());
}

// The registry the program ships with.
class ShippedUnits : public ::testing::Test
{
protected:
    // scratch is declared before engine, so it is built first and destroyed last. SetUp loads the
    // shipped units into engine for each test.
    ScratchUserDefaults scratch;
    void SetUp() override { engine.loadUnits(QString()); }
    UnitsEngine engine;
};

TEST_F(ShippedUnits, RoundTripUnchanged)
{
    UnitsEngine resource(QStringLiteral(":/units.plist"));
    ASSERT_GT(resource.units().size(), 50);
    QTemporaryDir dir;
    const QString path = dir.filePath("units.plist");
    // The written output must also match the resource byte for byte. A second write of the reread
    // engine, with the flag false, must give the same bytes again.
    ASSERT_TRUE(resource.writeUnitsToFile(path, true));
    UnitsEngine reread(path);
    EXPECT_EQ(entriesOf(reread), entriesOf(resource));

    // The shipped file is exactly what the engine writes.
    QFile shipped(QStringLiteral(":/units.plist"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), shipped.readAll());

    QTemporaryDir again;
    ASSERT_TRUE(reread.writeUnitsToFile(again.filePath("units.plist"), false));
    QFile first(path);
    QFile second(again.filePath("units.plist"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());
}

TEST_F(ShippedUnits, NamesTheUnitsConversionsNeed)
{
    // Each listed name, full or abbreviated, must resolve to some unit.
    for (const char* name :
        { "liter", "ml", "gram", "quart", "fl. oz.", "oz.", "g", "kg", "gallon", "gal.", "qt.", "lbs." })
        EXPECT_TRUE(engine.unitForName(QString::fromLatin1(name))) << name;
    // Those the grocery rules test with name matching must match as spelled there.
    EXPECT_TRUE(engine.unitForName("gallon")->isEqualToString("gal."));
    // isEqualToString must accept the abbreviation exactly as the grocery rules spell it, dots and
    // spaces included.
    EXPECT_TRUE(engine.unitForName("quart")->isEqualToString("qt."));
    EXPECT_TRUE(engine.unitForName("pound")->isEqualToString("lbs."));
    EXPECT_TRUE(engine.unitForName("kilogram")->isEqualToString("kg"));
    EXPECT_TRUE(engine.unitForName("fluid ounce")->isEqualToString("fl. oz."));
}

TEST_F(ShippedUnits, EveryUnitNameIsUniqueAndTheMeasuresAreLoaded)
{
    QSet<QString> names;
    for (const MeasurementUnitPtr& unit : engine.units())
        EXPECT_FALSE(names.contains(unit->name())) << unit->name().toStdString();
    // Measures resolve as well; "inch" is type 0, the type that reads no conversion factor.
    EXPECT_TRUE(engine.unitForName("inches"));
    EXPECT_EQ(engine.unitForName("inch")->type(), 0);
}

TEST_F(ShippedUnits, CommonSpellingsFindTheirUnit)
{
    const struct {
        const char* text;
        const char* unit;
    } cases[] = {
        { "tsp", "teaspoon" },
        { "tsp.", "teaspoon" },
        { "t", "teaspoon" },
        { "teaspoons", "teaspoon" },
        { "Tbsp", "tablespoon" },
        { "tbsp.", "tablespoon" },
        { "T", "tablespoon" },
        { "tbs", "tablespoon" },
        { "tablespoons", "tablespoon" },
        { "cups", "cup" },
        { "c.", "cup" },
        { "fl oz", "fluid ounce" },
        { "fl. oz.", "fluid ounce" },
        { "pt.", "pint" },
        { "qts", "quart" },
        { "gal", "gallon" },
        { "ml", "milliliter" },
        { "mL", "milliliter" },
        { "millilitres", "milliliter" },
        { "cl", "centiliter" },
        { "dl", "deciliter" },
        { "L", "liter" },
        { "litres", "liter" },
        { "mg", "milligram" },
        { "g", "gram" },
        { "grams", "gram" },
        { "kg", "kilogram" },
        { "kilos", "kilogram" },
        { "oz", "ounce" },
        { "ounces", "ounce" },
        { "lb", "pound" },
        { "lbs", "pound" },
        { "pounds", "pound" },
        { "pinches", "pinch" },
        { "dashes", "dash" },
        { "cloves", "clove" },
        { "cans", "can" },
        { "pkg.", "package" },
        { "sticks", "stick" },
        { "slices", "slice" },
        { "bunches", "bunch" },
        { "sprigs", "sprig" },
        { "heads", "head" },
        { "pieces", "piece" },
        { "leaves", "leaf" },
        { "loaves", "loaf" },
        { "handfuls", "handful" },
        { "boxes", "box" },
    };
    // unitForName is called twice so that a miss reports "(none)" against the expected name
    // instead of dereferencing null.
    for (const auto& c : cases)
        EXPECT_EQ(engine.unitForName(QString::fromLatin1(c.text))
                ? engine.unitForName(QString::fromLatin1(c.text))->name()
                : QString("(none)"),
            QString::fromLatin1(c.unit))
            << c.text;
}

TEST_F(ShippedUnits, KitchenConversionsAreExact)
{
    // Decimal arithmetic keeps the results exact, so whole digit strings are compared. 1 oz is
    // 28.349523125 g, and 16 of them make the 453.59237 g of 1 lb. The gallon's 4 × 2 × 2 × 8 =
    // 128 fl oz at 29.5735295625 ml make 3785.411784 ml, which is 3.785411784 l.
    const struct {
        const char* amount;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        { "1", "cup", "tbsp", "16" },
        { "1", "tbsp", "tsp", "3" },
        { "1", "cup", "fl oz", "8" },
        { "1", "gallon", "quart", "4" },
        { "1", "quart", "pint", "2" },
        { "1", "pint", "cup", "2" },
        { "1", "lb", "oz", "16" },
        { "1", "kg", "g", "1000" },
        { "1", "liter", "ml", "1000" },
        { "1", "oz", "g", "28.349523125" },
        { "1", "lb", "g", "453.59237" },
        { "1", "fl oz", "ml", "29.5735295625" },
        { "1", "gallon", "liter", "3.785411784" },
        { "1", "dl", "cl", "10" },
    };
    for (const auto& c : cases) {
        const MeasurementUnitPtr from = engine.unitForName(QString::fromLatin1(c.from));
        const MeasurementUnitPtr to = engine.unitForName(QString::fromLatin1(c.to));
        ASSERT_TRUE(from && to) << c.from << " " << c.to;
        const std::optional<Decimal> result = from->convertAmount(dec(c.amount), to.get());
        ASSERT_TRUE(result) << c.from << " -> " << c.to;
        EXPECT_EQ(*result, dec(c.result))
            << c.from << " -> " << c.to << " gave " << result->stringValue().toStdString();
    }
}

TEST_F(ShippedUnits, GroceryUnitsResolveInBothSystems)
{
    // The system each engine uses comes from the locale while no default is stored.
    for (const char* localeName : { "en_US", "de_DE" }) {
        // The default locale is set only around construction and loading, then restored before any
        // assertion can end the test, so later tests see the locale they started with.
        const QLocale previous;
        QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));
        UnitsEngine local;
        local.loadUnits(QString());
        QLocale::setDefault(previous);
        // The test treats system code 2 as US. In US, volumes and kilograms are expected to become
        // fluid ounces and ounces. Otherwise cups, spoons, gallons and pounds become millilitres
        // and grams. A unit already in the local system gets no grocery unit, and a clove gets
        // none in either system.
        const bool us = local.defaultMeasurementSystem() == 2;
        const struct {
            const char* unit;
            const char* grocery;
        } cases[] = {
            { "cup", us ? "fluid ounce" : "milliliter" },
            { "tsp", us ? "fluid ounce" : "milliliter" },
            { "gallon", us ? "(none)" : "milliliter" },
            { "liter", us ? "fluid ounce" : "(none)" },
            { "lb", us ? "(none)" : "gram" },
            { "kg", us ? "ounce" : "(none)" },
            { "clove", "(none)" },
        };
        for (const auto& c : cases) {
            const MeasurementUnitPtr grocery
                = local.groceryListUnitForUnit(local.unitForName(QString::fromLatin1(c.unit)).get());
            EXPECT_EQ(grocery ? grocery->name() : QString("(none)"), QString::fromLatin1(c.grocery))
                << localeName << " " << c.unit;
        }
    }
}
