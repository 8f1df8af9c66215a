/*
 * Tests RecipeIngredientMO on the LinesFixture store. Parsing splits a display line into amount,
 * measure, modifier and base ingredient, adding a new Ingredient when none is known. Scaling
 * rewrites only the parsed amount and keeps the unit or noun in agreement. The setters rebuild the
 * line only while asked, and conversion follows the units engine's default system. The tests also
 * cover the placeholder ingredient that each context finds for new lines, the attributed run the
 * recipe card shows, and the cut on long ingredient names.
 */
#include "RecipeIngredientMO.h"

#include "ConstantManager.h"
#include "LinesFixture.h"
#include "Log.h"
#include "RecipeCardAttributes.h"
#include "RecipeMO.h"

namespace
{

// Adds nothing; parsed, newLine, ingredientName, fetchAll, services, placeholder and defaults all
// come from LinesFixture.
class RecipeIngredientMOTest : public LinesFixture
{
};

// One expected parse: the input line and each part, with "" for a part that is absent. The
// ingredient is compared by name through ingredientName.
struct ParseCase {
    const char* line;
    const char* amount;
    const char* measure;
    const char* modifier;
    const char* ingredient;
};

TEST_F(RecipeIngredientMOTest, FindsAmountUnitModifierAndIngredient)
{
    // The cases show that a known ingredient is found by its singular name ("walnuts" gives
    // walnut), that a bracketed aside is skipped, and that a modifier after a comma is found. A
    // line with no ingredient, such as the empty one, gets "unknown ingredient".
    const ParseCase cases[] = {
        { "2 cups chopped walnuts", "2", "cups", "chopped", "walnut" },
        { "1 1/2 cups (about 200 g) walnuts, toasted", "1 1/2", "cups", "toasted", "walnut" },
        { "2 tsp. salt", "2", "tsp.", "", "salt" },
        // The modifier stands first, so there is no head to find a unit or amount in.
        { "chopped onion, 1", "", "", "chopped", "onion" },
        // "cup" is followed by a letter: no unit.
        { "12 cupcakes", "12", "", "", "cupcakes" },
        { "3 Tbsp butter", "3", "Tbsp", "", "butter" },
        { "\u00bd cup sugar", "\u00bd", "cup", "", "sugar" },
        { "2-3 cloves garlic", "2-3", "cloves", "", "garlic" },
        // A unit that ends the line counts.
        { "2 cups", "2", "cups", "", "unknown ingredient" },
        { "  1 cup flour \n", "1", "cup", "", "flour" },
        // So does a modifier.
        { "1 onion, chopped\n", "1", "", "chopped", "onion" },
        { "", "", "", "", "unknown ingredient" },
    };
    // SCOPED_TRACE labels every failure with the line it came from.
    for (const ParseCase& c : cases) {
        RecipeIngredientMO* line = parsed(QString::fromUtf8(c.line));
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line->amount(), QString::fromUtf8(c.amount));
        EXPECT_EQ(line->measure(), QString::fromUtf8(c.measure));
        EXPECT_EQ(line->modifier(), QString::fromUtf8(c.modifier));
        EXPECT_EQ(ingredientName(line), QString::fromUtf8(c.ingredient));
        // `string()` keeps the line with only the outer white space removed, so "  1 cup flour \n"
        // reads back as "1 cup flour".
        EXPECT_EQ(line->string(), QString::fromUtf8(c.line).trimmed());
    }
}

// A tab, or CR LF, after the unit ends it as a space would. "3 cups\r\n" also shows the amount is
// still found when nothing follows the unit.
TEST_F(RecipeIngredientMOTest, UnitBeforeALineBreakOrTabCounts)
{
    RecipeIngredientMO* line = newLine();
    line->setDependentAttributesFromDisplayString(QStringLiteral("2 tsp\tsalt"));
    EXPECT_EQ(line->measure(), QStringLiteral("tsp"));
    line->setDependentAttributesFromDisplayString(QStringLiteral("3 cups\r\n"));
    EXPECT_EQ(line->measure(), QStringLiteral("cups"));
    EXPECT_EQ(line->amount(), QStringLiteral("3"));
}

// "zorblat paste" matches no known ingredient. What is left after the amount, the unit and the
// comma's modifier becomes a new Ingredient, and the log reports it.
TEST_F(RecipeIngredientMOTest, NewIngredientIsWhatRemainsOfTheLine)
{
    Log::Capture capture;
    RecipeIngredientMO* line = parsed(QStringLiteral("2 tsp. zorblat paste, finely ground"));
    EXPECT_EQ(ingredientName(line), QStringLiteral("zorblat paste"));
    EXPECT_TRUE(capture.contains("adding new ingredient: zorblat paste"));
    // A known ingredient leaves the rest unused: nothing new is made.
    const qsizetype before = fetchAll(QStringLiteral("Ingredient")).size();
    RecipeIngredientMO* known = parsed(QStringLiteral("1 cup flour plus glorp"));
    EXPECT_EQ(ingredientName(known), QStringLiteral("flour"));
    EXPECT_EQ(fetchAll(QStringLiteral("Ingredient")).size(), before);
}

TEST_F(RecipeIngredientMOTest, UnitNamesLeaveTheNewNameWithoutCuttingWords)
{
    // "g" is a unit; the "g " that ends "zegg" is no unit and stays.
    RecipeIngredientMO* line = parsed(QStringLiteral("200 g g zegg nog"));
    // Both standalone "g" words are dropped from the new name, while "zegg" keeps its letters.
    EXPECT_EQ(ingredientName(line), QStringLiteral("zegg nog"));
}

TEST_F(RecipeIngredientMOTest, ModifierSearchEndsAndFindsEveryWordOnce)
{
    // The modifier list holds an empty entry and a word that occurs twice in the line. The search
    // must still end, and must report each occurrence once, giving chopped, mod, mod in that
    // order.
    services.modifiers = { QStringLiteral(""), QStringLiteral("mod"), QStringLiteral("chopped") };
    RecipeIngredientMO* line = parsed(QStringLiteral("1 cup mod mod chopped walnuts"));
    EXPECT_EQ(line->foundModifiers(), (QStringList { "chopped", "mod", "mod" }));
    EXPECT_EQ(line->modifier(), QStringLiteral("mod"));
}

// Reparsing as plain "flour" clears amount, measure, modifier and found modifiers instead of
// keeping the old values.
TEST_F(RecipeIngredientMOTest, ReparsingDropsPartsTheLineNoLongerHas)
{
    RecipeIngredientMO* line = parsed(QStringLiteral("2 cups chopped flour"));
    line->setString(QStringLiteral("flour"));
    EXPECT_EQ(line->amount(), QString());
    EXPECT_EQ(line->measure(), QString());
    EXPECT_EQ(line->modifier(), QString());
    EXPECT_TRUE(line->foundModifiers().isEmpty());
}

// One scaling case: the input line, the factor, and the expected line and amount after scaling.
struct ScaleCase {
    const char* line;
    double factor;
    const char* scaled;
    const char* amount;
};

TEST_F(RecipeIngredientMOTest, ScalingRewritesOnlyTheParsedAmount)
{
    // Only the parsed amount changes: "14 oz" in brackets and the later "1 for dusting" stay as
    // they are. The results are 1.5 → "1 1/2" and 1/3 → "1/3", while 1/10, which has no eighths
    // form, gives "0.1". A factor of 0 leaves the line unchanged.
    const ScaleCase cases[] = {
        { "1 can (14 oz) tomatoes", 2, "2 cans (14 oz) tomatoes", "2" },
        { "1 1/2 cups flour", 2, "3 cups flour", "3" },
        { "1 cup flour", 1.5, "1 1/2 cups flour", "1 1/2" },
        { "2 cups flour, 1 for dusting", 0.5, "1 cup flour, 1 for dusting", "1" },
        // No kitchen fraction up to eighths: a decimal with at most two places.
        { "1/10 cup milk", 1, "0.1 cup milk", "0.1" },
        { "1 cup milk", 0.3, "0.3 cup milk", "0.3" },
        { "1 cup milk", 1.0 / 3, "1/3 cup milk", "1/3" },
        { "2 cups milk", 0.0, "2 cups milk", "2" },
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.line);
        RecipeIngredientMO* line = parsed(QString::fromUtf8(c.line));
        line->scaleByFactor(Decimal::fromDouble(c.factor));
        EXPECT_EQ(line->string(), QString::fromUtf8(c.scaled));
        EXPECT_EQ(line->amount(), QString::fromUtf8(c.amount));
        // Scaling writes the line itself and must leave the setter-rebuild flag off afterwards.
        EXPECT_FALSE(line->updateDisplayStringFromSetterValues());
    }
}

TEST_F(RecipeIngredientMOTest, ScaledAmountsKeepTheUnitOrNounInAgreement)
{
    // The unit or noun follows the new amount: "1 egg" ×2 gives "2 eggs", "2 eggs" ×0.5 gives "1
    // egg", and "a pinch" counts as 1, so ×2 gives "2 pinches". Abbreviations ("tbsp") and mass
    // nouns ("salt") keep one form.
    const ScaleCase cases[] = {
        { "1 egg", 2, "2 eggs", "2" },
        { "1 large egg", 2, "2 large eggs", "2" },
        { "1 large egg, beaten", 2, "2 large eggs, beaten", "2" },
        { "a pinch salt", 2, "2 pinches salt", "2" },
        { "1 pinch salt", 2, "2 pinches salt", "2" },
        { "1 cup flour", 2, "2 cups flour", "2" },
        { "2 eggs", 0.5, "1 egg", "1" },
        { "2 cups milk", 1.5, "3 cups milk", "3" },
        // Abbreviations and mass nouns are the same for one or many.
        { "1 tbsp sugar", 2, "2 tbsp sugar", "2" },
        { "1 salt", 2, "2 salt", "2" },
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.line);
        RecipeIngredientMO* line = parsed(QString::fromUtf8(c.line));
        line->scaleByFactor(Decimal::fromDouble(c.factor));
        EXPECT_EQ(line->string(), QString::fromUtf8(c.scaled));
        EXPECT_EQ(line->amount(), QString::fromUtf8(c.amount));
    }
}

TEST_F(RecipeIngredientMOTest, ScalingAFetchedLineRewritesTheFirstStandaloneAmount)
{
    RecipeIngredientMO* line = newLine();
    // As the store gives it back: no remembered places.
    line->setPrimitiveValue(
        QStringLiteral("1 can (1 lb) beans, 1/2 drained"), QStringLiteral("displayString"));
    // `setPrimitiveValue` skips the setters, so no parse runs and the line has only its text and
    // amount. The leading "1" becomes 3 with "cans", while "(1 lb)" and "1/2" stay.
    line->setPrimitiveValue(QStringLiteral("1"), QStringLiteral("amount"));
    line->scaleByFactor(Decimal::fromInt(3));
    EXPECT_EQ(line->string(), QStringLiteral("3 cans (1 lb) beans, 1/2 drained"));
}

TEST_F(RecipeIngredientMOTest, ScalingMarksTheRecipeCardStale)
{
    auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipe);
    RecipeIngredientMO* line = parsed(QStringLiteral("1 cup flour"));
    line->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), QStringLiteral("recipe"));
    // The recipe is marked clean first, so the check sees only what scaling did.
    recipe->setDirty(false);
    line->scaleByFactor(Decimal::fromInt(2));
    EXPECT_TRUE(recipe->isDirty());
}

TEST_F(RecipeIngredientMOTest, SettersRewriteTheLineOnlyWhileAsked)
{
    RecipeIngredientMO* line = parsed(QStringLiteral("2 cups chopped walnuts"));
    // Without the rebuild flag, setAmount changes the part but not the text of the line.
    line->setAmount(QStringLiteral("3"));
    EXPECT_EQ(line->string(), QStringLiteral("2 cups chopped walnuts"));

    // The line is reparsed back to its original text before the flag is turned on, so every setter
    // below starts from known parts.
    line->setString(QStringLiteral("2 cups chopped walnuts"));
    line->setUpdateDisplayStringFromSetterValues(true);
    line->setAmount(QStringLiteral("12"));
    // The measure is trimmed: " ml\n" is stored, and placed in the line, as "ml".
    line->setMeasure(QStringLiteral(" ml\n"));
    line->setModifier(QStringLiteral("minced"));
    line->setBaseIngredient(QStringLiteral("pecans"));
    EXPECT_EQ(line->string(), QStringLiteral("12 ml minced pecans"));
    EXPECT_EQ(line->measure(), QStringLiteral("ml"));
    EXPECT_EQ(ingredientName(line), QStringLiteral("pecans"));

    // With no amount before, the line is left as it is.
    RecipeIngredientMO* bare = parsed(QStringLiteral("salt"));
    bare->setUpdateDisplayStringFromSetterValues(true);
    bare->setAmount(QStringLiteral("2"));
    EXPECT_EQ(bare->string(), QStringLiteral("salt"));
    // The line text stays as it was, but the amount itself is stored.
    EXPECT_EQ(bare->amount(), QStringLiteral("2"));
}

TEST_F(RecipeIngredientMOTest, ConvertsToTheDefaultSystemThroughTheSetters)
{
    defaults.defaults().setObject(1, QStringLiteral("KRDefaultMeasurementSystem"));
    defaults.defaults().setObject(2, QStringLiteral("KRDefaultMeasurementSystem"));
    // The units engine reads the measurement setting only when `updateMeasurementSystem` is
    // called, so each change of the setting is followed by that call.
    UnitsEngine::defaultEngine().updateMeasurementSystem();
    // US units are kept while the default is US.
    RecipeIngredientMO* us = parsed(QStringLiteral("1 cup flour"));
    us->convertToDefaultMeasurementSystemIfNeeded();
    EXPECT_EQ(us->string(), QStringLiteral("1 cup flour"));
    defaults.defaults().setObject(1, QStringLiteral("KRDefaultMeasurementSystem"));
    UnitsEngine::defaultEngine().updateMeasurementSystem();
    RecipeIngredientMO* line = parsed(QStringLiteral("1 cup flour"));
    line->convertToDefaultMeasurementSystemIfNeeded();
    const MeasurementUnitPtr unit = line->unitForMeasure();
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->system(), MeasurementUnit::SystemMetric);
    // As a cook measures it: 236.6 ml on the step of 10 ml.
    EXPECT_EQ(line->string(), QStringLiteral("240 ml flour"));
    // Conversion rewrites the line through the setters, and must leave the rebuild flag off once
    // done.
    EXPECT_FALSE(line->updateDisplayStringFromSetterValues());
    // A metric kitchen measures a teaspoon with a spoon.
    RecipeIngredientMO* spoon = parsed(QStringLiteral("1 teaspoon salt"));
    spoon->convertToDefaultMeasurementSystemIfNeeded();
    EXPECT_EQ(spoon->string(), QStringLiteral("1 teaspoon salt"));

    // Already metric: nothing changes.
    RecipeIngredientMO* metric = parsed(QStringLiteral("200 ml milk"));
    metric->convertToDefaultMeasurementSystemIfNeeded();
    EXPECT_EQ(metric->string(), QStringLiteral("200 ml milk"));
    // The setting is removed and the engine updated again, so later tests start from the usual
    // system.
    defaults.defaults().removeObjectForKey(QStringLiteral("KRDefaultMeasurementSystem"));
    UnitsEngine::defaultEngine().updateMeasurementSystem();
}

TEST_F(RecipeIngredientMOTest, NewLineStartsWithTheContextsDefaultIngredient)
{
    RecipeIngredientMO* line = newLine();
    // A new line takes the fixture's placeholder as its base ingredient, and that same object is
    // what `IngredientMO::defaultIngredient` returns.
    EXPECT_EQ(line->baseIngredient(), placeholder);
    EXPECT_FALSE(line->updateDisplayStringFromSetterValues());
    EXPECT_EQ(IngredientMO::defaultIngredient(), placeholder);

    // Another context finds its own placeholder once it is stored.
    save();
    std::unique_ptr<ManagedObjectContext> other = newContext();
    RecipeIngredientMO* elsewhere = newLine(other.get());
    ASSERT_TRUE(elsewhere->baseIngredient());
    EXPECT_EQ(elsewhere->baseIngredient()->managedObjectContext(), other.get());
    EXPECT_EQ(elsewhere->baseIngredient()->name(), QStringLiteral("Ingredient"));
    IngredientTrie::removeIngredientTrieForContext(other.get());
}

// A library without the placeholder is asked once, not once for every new line; a placeholder
// that comes into being afterwards (named, set plainly, or saved by another context) is found.
TEST_F(RecipeIngredientMOTest, ContextWithoutPlaceholderFindsOneThatComesLater)
{
    Log::Capture log;
    std::unique_ptr<ManagedObjectContext> other = newContext();
    // A context with no placeholder gives null for each new line; the test asks twice.
    EXPECT_EQ(newLine(other.get())->baseIngredient(), nullptr);
    EXPECT_EQ(newLine(other.get())->baseIngredient(), nullptr);

    // Named through the setter.
    auto* named = dynamic_cast<IngredientMO*>(insert(QStringLiteral("Ingredient"), other.get()));
    // Naming through `setName` makes the placeholder found by the very next new line.
    named->setName(QStringLiteral("Ingredient"));
    EXPECT_EQ(newLine(other.get())->baseIngredient(), named);

    // Set plainly: found once the change is processed.
    std::unique_ptr<ManagedObjectContext> plain = newContext();
    EXPECT_EQ(newLine(plain.get())->baseIngredient(), nullptr);
    ManagedObject* set = insert(QStringLiteral("Ingredient"), plain.get());
    set->setPrimitiveValue(QStringLiteral("Ingredient"), QStringLiteral("name"));
    // `setPrimitiveValue` bypasses `setName`, so this placeholder is found only after the pending
    // changes are processed.
    plain->processPendingChanges();
    EXPECT_EQ(newLine(plain.get())->baseIngredient(), set);

    // Saved by another context.
    std::unique_ptr<ManagedObjectContext> later = newContext();
    EXPECT_EQ(newLine(later.get())->baseIngredient(), nullptr);
    // The fixture context's save puts its placeholder in the store, where the context that found
    // none before now finds it.
    ASSERT_TRUE(save());
    RecipeIngredientMO* line = newLine(later.get());
    ASSERT_TRUE(line->baseIngredient());
    EXPECT_EQ(line->baseIngredient()->name(), QStringLiteral("Ingredient"));
    for (ManagedObjectContext* context : { other.get(), plain.get(), later.get() })
        IngredientTrie::removeIngredientTrieForContext(context);
}

TEST_F(RecipeIngredientMOTest, CardRunCarriesFieldAndIndex)
{
    auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipe);
    RecipeIngredientMO* line = newLine();
    line->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), QStringLiteral("recipe"));
    line->setIndex(3);
    const QString valueKeyPath
        = ConstantManager::defaultManager().constantForKey(RVValueConstantKey, KRIngredientConstantGroup);

    // A line with no text shows an empty run while its recipe is not being edited. While editing,
    // it shows the ingredient placeholder text, carrying the index and placeholder attributes.
    EXPECT_EQ(line->attributedString().length(), 0);
    recipe->setEditing(true);
    const AttributedString placeholderRun = line->attributedString();
    EXPECT_EQ(placeholderRun.string(),
        ConstantManager::defaultManager().constantForKey(
            RVPlaceholderConstantKey, KRIngredientConstantGroup));
    EXPECT_EQ(placeholderRun.attributeAtIndex(RVIndexAttribute, 0).toInt(), 3);
    EXPECT_TRUE(placeholderRun.attributeAtIndex(RVPlaceholderAttribute, 0).isValid());

    line->setString(QStringLiteral("1 cup flour"));
    const AttributedString run = line->attributedString();
    EXPECT_EQ(run.string(), QStringLiteral("1 cup flour"));
    // Index 10 is the final "r" of the 11-character "1 cup flour", so the value key path covers
    // the run to its end.
    EXPECT_EQ(run.attributeAtIndex(RVValueAttribute, 10).toString(), valueKeyPath);
    EXPECT_EQ(run.attributeAtIndex(RVIndexAttribute, 0).toInt(), 3);
    EXPECT_EQ(line->formattedString(), QStringLiteral("1 cup flour"));

    // An edited run takes its index and is parsed.
    const AttributedString edited(QStringLiteral("2 tsp salt "), { { RVIndexAttribute, 5 } });
    line->setAttributedString(edited);
    EXPECT_EQ(line->string(), QStringLiteral("2 tsp salt"));
    EXPECT_EQ(line->valueForKey(QStringLiteral("index")).toInt(), 5);
    EXPECT_EQ(line->measure(), QStringLiteral("tsp"));
    EXPECT_EQ(ingredientName(line), QStringLiteral("salt"));
}

TEST_F(RecipeIngredientMOTest, ObserversOfTheCardRunHearOfEveryPart)
{
    RecipeIngredientMO* line = newLine();
    int told = 0;
    // The count only rises, so each step checks that it grew and not by how much.
    line->addObserver(QStringLiteral("attributedString"),
        [&](ManagedObject*, const QString&, const QVariant&, const QVariant&) { ++told; });
    line->setIndex(2);
    EXPECT_GE(told, 1);
    const int afterIndex = told;
    line->setString(QStringLiteral("2 cups chopped walnuts"));
    EXPECT_GT(told, afterIndex);
}

TEST_F(RecipeIngredientMOTest, LongIngredientNamesAreCut)
{
    auto* ingredient = dynamic_cast<IngredientMO*>(insert(QStringLiteral("Ingredient")));
    // A 1025-character name is stored as 1023 characters, and `length()` matches it. A
    // 1024-character name then comes back whole from `description()`.
    ingredient->setName(QString(1025, QLatin1Char('x')));
    EXPECT_EQ(ingredient->name().size(), 1023);
    EXPECT_EQ(ingredient->length(), 1023);
    ingredient->setName(QString(1024, QLatin1Char('y')));
    EXPECT_EQ(ingredient->description(), QString(1024, QLatin1Char('y')));
}

} // namespace
