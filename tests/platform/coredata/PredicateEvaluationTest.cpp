/*
 * Parses predicate format strings and evaluates them against QVariant data: a single recipe map, a
 * graph of fake objects that refer to each other, and decimal values. Most cases are table rows
 * that are parsed with their %@ arguments, evaluated, and compared with an expected boolean. The
 * graph fixture builds its objects in SetUp, and its matching helpers return, in a fixed order,
 * the names of the recipes a predicate accepts. Several tests print a predicate's format and parse
 * it again to check that the result equals the original.
 */
#include "Decimal.h"
#include "FakeObject.h"
#include "Predicate.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// The time zone is fixed to UTC, so date comparisons give the same result whatever the machine's
// local zone is.
QDateTime utc(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// A parse failure is recorded as a test failure, together with the format and the parser's error
// text, and the helper then returns false. Because of that, a row that expects false still fails
// when its format does not parse.
bool evaluate(
    const QString& format, const QVariantList& args, const QVariant& object, const QVariantMap& vars = {})
{
    QString error;
    const std::optional<Predicate> p = Predicate::predicateWithFormat(format, args, &error);
    EXPECT_TRUE(p) << format.toStdString() << ": " << error.toStdString();
    // The short-circuit keeps an empty optional from being dereferenced.
    return p && p->evaluateWithObject(object, vars);
}

// One table row. The args fill the %@ placeholders of format in order.
struct EvaluationCase {
    QString format;
    QVariantList args;
    bool expected;
};

// Covers one value of each kind the evaluator handles: accented text, int, double, qint64 up to
// its maximum, bool, a UTC date, bytes, null, an empty string, lists, a nested map, a list of maps
// and an empty list. The ingredient amounts 3, 100.5 and 500 give the 603.5 sum and the average of
// about 201.17 that the aggregate cases check.
QVariantMap recipe()
{
    return {
        { "name", QString::fromUtf16(u"Crème Brûlée") },
        { "rating", 4 },
        { "price", 12.5 },
        { "servings", qint64(6) },
        { "big", std::numeric_limits<qint64>::max() },
        { "favorite", true },
        { "created", utc(2020, 5, 17) },
        { "picture", QByteArray("\x89PNG", 4) },
        { "notes", QVariant() },
        { "emptyText", QString("") },
        { "tags", QVariantList { "dessert", "French" } },
        { "labels", QStringList { "quick", "Cheap" } },
        { "category", QVariantMap { { "name", "Desserts" } } },
        { "ingredients",
            QVariantList { QVariantMap { { "name", "Egg" }, { "amount", 3 } },
                QVariantMap { { "name", "Sugar" }, { "amount", 100.5 } },
                QVariantMap { { "name", "Cream" }, { "amount", 500 } } } },
        { "directions", QVariantList {} },
    };
}

// Equality and order across number types
QList<EvaluationCase> numberCases()
{
    // The two "big" rows hold only if integers are compared exactly. Converted to double, both
    // 9223372036854775807 and 9223372036854775806 round to 2^63, so > would fail and == would
    // hold. The unsigned maximum lies above the signed maximum, so "big > %@" is false. The quoted
    // '4' is a string and never equals the number 4.
    return {
        { "rating == 4", {}, true },
        { "rating == 4.0", {}, true },
        { "rating == %@", { qint64(4) }, true },
        { "rating = '4'", {}, false },
        { "rating != 5", {}, true },
        { "price > 12", {}, true },
        { "price < 12.5", {}, false },
        { "price <= 12.5", {}, true },
        { "servings >= 6 AND servings <= 6", {}, true },
        { "big > 9223372036854775806", {}, true },
        { "big == 9223372036854775806", {}, false },
        { "big > %@", { std::numeric_limits<quint64>::max() }, false },
        { "favorite == YES", {}, true },
        { "favorite == 1", {}, true },
        { "favorite == NO", {}, false },
        { "rating BETWEEN {4, 5}", {}, true },
        { "rating BETWEEN {4.5, 5}", {}, false },
        { "rating BETWEEN %@", { QVariant(QVariantList { 1, 3 }) }, false },
        { "rating IN {1, 4, 9}", {}, true },
        { "rating IN {}", {}, false },
    };
}

// Strings
QList<EvaluationCase> stringCases()
{
    // [c] ignores case and [d] ignores accents, so 'creme brulee' matches only with both flags.
    // LIKE and MATCHES must match the whole string, which is why 'Cr?me' and 'Cr.me' fail. An
    // invalid regex still parses and simply evaluates false. A string on the right of IN is a
    // substring test. Plain ordering puts 'C' before 'c', so "name > 'c'" fails unless [c] is
    // given.
    return {
        { "name == 'crème brûlée'", {}, false },
        { "name ==[c] 'CRÈME BRÛLÉE'", {}, true },
        { "name ==[c] 'creme brulee'", {}, false },
        { "name ==[cd] 'creme brulee'", {}, true },
        { "name ==[d] 'Creme Brulee'", {}, true },
        { "name BEGINSWITH 'Crè'", {}, true },
        { "name BEGINSWITH[cd] 'cre'", {}, true },
        { "name ENDSWITH 'lée'", {}, true },
        { "name CONTAINS 'me B'", {}, true },
        { "name CONTAINS[c] 'ME B'", {}, true },
        { "name CONTAINS 'xyz'", {}, false },
        { "name LIKE 'Cr*e'", {}, true },
        { "name LIKE 'Cr?me*'", {}, true },
        { "name LIKE 'Cr?me'", {}, false },
        { "name LIKE '*'", {}, true },
        { "name LIKE[cd] '*BRULEE'", {}, true },
        { "name LIKE 'Crème Brûlée*'", {}, true },
        { "name MATCHES 'Cr.me .*'", {}, true },
        { "name MATCHES 'Cr.me'", {}, false },
        { "name MATCHES[c] 'crème.*'", {}, true },
        { "name MATCHES '(unclosed'", {}, false },
        { "name IN {'a', 'Crème Brûlée'}", {}, true },
        { "name IN[cd] %@", { QVariant(QVariantList { "creme brulee" }) }, true },
        { "'Brûlée' IN name", {}, true },
        { "name < 'D'", {}, true },
        { "name > 'c'", {}, false },
        { "name >[c] 'c'", {}, true },
        { "emptyText == ''", {}, true },
        { "emptyText == nil", {}, false },
    };
}

// Nulls and missing keys
QList<EvaluationCase> nullCases()
{
    // A missing key reads as nil, the same as a stored null. Ordering and string operators applied
    // to nil are false rather than errors.
    return {
        { "notes == nil", {}, true },
        { "missing == nil", {}, true },
        { "notes != nil", {}, false },
        { "name != nil", {}, true },
        { "notes < 5", {}, false },
        { "notes CONTAINS 'a'", {}, false },
        { "notes LIKE '*'", {}, false },
        { "nil == nil", {}, true },
    };
}

// Dates and data
QList<EvaluationCase> dateAndDataCases()
{
    // A date string is not converted for comparison with a date, and byte arrays are compared by
    // content.
    return {
        { "created == %@", { utc(2020, 5, 17) }, true },
        { "created > %@", { utc(2020, 5, 16) }, true },
        { "created < CAST(0, 'NSDate')", {}, false },
        { "created BETWEEN %@", { QVariant(QVariantList { utc(2020, 1, 1), utc(2021, 1, 1) }) }, true },
        { "picture == %@", { QByteArray("\x89PNG", 4) }, true },
        { "created == '2020-05-17'", {}, false },
    };
}

// Key paths, lists and modifiers
QList<EvaluationCase> keyPathCases()
{
    // A key path through a missing key gives nil. == on a list compares the whole list, and a key
    // path over a list of maps yields the list of values, so "ingredients.name == 'Egg'" is false.
    // Over the empty directions list, ANY is false while ALL and NONE are true. @count of a
    // missing key is 0, and SELF has 15 keys. @max of strings picks 'Sugar' as the greatest of
    // Cream, Egg and Sugar. %K substitutes a key path, not a value.
    return {
        { "category.name == 'Desserts'", {}, true },
        { "category.missing.name == nil", {}, true },
        { "tags CONTAINS 'dessert'", {}, true },
        { "tags CONTAINS[c] 'french'", {}, true },
        { "tags CONTAINS 'savory'", {}, false },
        { "labels == {'quick', 'Cheap'}", {}, true },
        { "labels ==[c] {'QUICK', 'cheap'}", {}, true },
        { "labels CONTAINS[c] 'cheap'", {}, true },
        { "ANY labels BEGINSWITH 'qu'", {}, true },
        { "ANY tags == 'French'", {}, true },
        { "ANY ingredients.name ==[c] 'egg'", {}, true },
        { "ANY ingredients.name == 'Flour'", {}, false },
        { "SOME ingredients.amount > 400", {}, true },
        { "ALL ingredients.amount > 2", {}, true },
        { "ALL ingredients.amount > 3", {}, false },
        { "NONE ingredients.name == 'Flour'", {}, true },
        { "NONE ingredients.name == 'Egg'", {}, false },
        { "ANY directions.text == 'x'", {}, false },
        { "ALL directions.text == 'x'", {}, true },
        { "NONE directions.text == 'x'", {}, true },
        { "ANY notes == 'x'", {}, false },
        { "ANY name == 'Crème Brûlée'", {}, true },
        { "ANY ingredients.name IN {'Sugar', 'Salt'}", {}, true },
        { "ingredients.name == 'Egg'", {}, false },
        { "ingredients.@count == 3", {}, true },
        { "directions.@count == 0", {}, true },
        { "missing.@count == 0", {}, true },
        { "name.@count == 1", {}, false },
        { "ingredients.@sum.amount == 603.5", {}, true },
        { "ingredients.@avg.amount > 201", {}, true },
        { "ingredients.@min.amount == 3", {}, true },
        { "ingredients.@max.name == 'Sugar'", {}, true },
        { "directions.@max.step == nil", {}, true },
        { "directions.@sum.step == 0", {}, true },
        { "tags.@count == 2", {}, true },
        { "SELF.@count > 5", {}, true },
        { "%K ==[cd] %@", { "category.name", "DESSERTS" }, true },
    };
}

// Compounds
QList<EvaluationCase> compoundCases()
{
    // AND binds tighter than OR, so the last row reads FALSE OR (TRUE AND FALSE), which is false.
    return {
        { "rating == 4 AND price > 100", {}, false },
        { "rating == 4 OR price > 100", {}, true },
        { "NOT rating == 4", {}, false },
        { "rating == 1 OR rating == 2 OR (rating == 4 AND NOT favorite == NO)", {}, true },
        { "TRUEPREDICATE", {}, true },
        { "FALSEPREDICATE OR TRUEPREDICATE AND FALSEPREDICATE", {}, false },
    };
}

// Every table is run against the same recipe map, and the failing format is printed with each
// mismatch.
TEST(PredicateEvaluationTest, ComparesValuesOfAMap)
{
    const QVariant object = recipe();
    for (const QList<EvaluationCase>& cases :
        { numberCases(), stringCases(), nullCases(), dateAndDataCases(), keyPathCases(), compoundCases() }) {
        for (const EvaluationCase& c : cases)
            EXPECT_EQ(evaluate(c.format, c.args, object), c.expected) << c.format.toStdString();
    }
}

// A $variable is read from the map passed at evaluation time.
TEST(PredicateEvaluationTest, VariablesComeFromSubstitutionOrEvaluation)
{
    const Predicate p = *Predicate::predicateWithFormat("name ==[c] $name AND rating > $least");
    EXPECT_TRUE(p.hasVariables());
    const QVariantMap object { { "name", "Soup" }, { "rating", 3 } };
    EXPECT_TRUE(p.evaluateWithObject(object, { { "name", "soup" }, { "least", 2 } }));
    EXPECT_FALSE(p.evaluateWithObject(object, { { "name", "soup" }, { "least", 3 } }));
    EXPECT_FALSE(p.evaluateWithObject(object)); // missing variables are null

    // Substitution replaces only the variables it is given, so $least stays open. The substituted
    // string prints in double quotes.
    const Predicate bound = p.predicateWithSubstitutionVariables({ { "name", "SOUP" } });
    EXPECT_TRUE(bound.hasVariables());
    EXPECT_EQ(bound.predicateFormat(), R"(name ==[c] "SOUP" AND rating > $least)");
    EXPECT_TRUE(bound.evaluateWithObject(object, { { "least", 1 } }));
    EXPECT_FALSE(bound.predicateWithSubstitutionVariables({ { "least", 1 } }).hasVariables());
}

// An empty AND is true and an empty OR is false, as with vacuous truth. A default-constructed
// predicate accepts everything. The built comparison keeps its constant as the double 1.0 when
// printed, yet it still equals the integer value 1.
TEST(PredicateEvaluationTest, EmptyCompoundsAndBuilders)
{
    const QVariantMap object { { "a", 1 } };
    EXPECT_TRUE(Predicate::andPredicateWithSubpredicates({}).evaluateWithObject(object));
    EXPECT_FALSE(Predicate::orPredicateWithSubpredicates({}).evaluateWithObject(object));
    EXPECT_TRUE(Predicate().evaluateWithObject(object));
    EXPECT_FALSE(
        Predicate::notPredicateWithSubpredicate(Predicate::truePredicate()).evaluateWithObject(object));
    const Predicate built = Predicate::predicateWithLeftExpression(Expression::expressionForKeyPath("a"),
        Expression::expressionForConstantValue(1.0), Predicate::Modifier::Direct,
        Predicate::Operator::EqualTo);
    EXPECT_TRUE(built.evaluateWithObject(object));
    EXPECT_EQ(built.predicateFormat(), "a == 1.0");
}

// A recipe library as the program builds it: recipes with ingredient lines that point at
// base ingredients, a category, and collections.
class PredicateObjectGraphTest : public ::testing::Test
{
protected:
    // The "sal*" ingredient name contains a literal star, which shows that IN compares exactly
    // where LIKE would treat the star as a wildcard. The soup's category name carries accents for
    // the [d] cases. Soup is given a null date, and Toast belongs to no collection.
    void SetUp() override
    {
        FakeObject& library = graph.make({ { "kind", "RBCollectionKindMainLibrary" } });
        FakeObject& cache = graph.make({ { "kind", "RBCollectionKindSearchCache" } });
        FakeObject& salmonIngredient = graph.make({ { "name", "salmon" } });
        FakeObject& wildcardIngredient = graph.make({ { "name", "sal*" } });
        FakeObject& soups = graph.make({ { "name", QString::fromUtf16(u"Soupes Salées") } });

        salmon = &makeRecipe("Salmon", { &salmonIngredient }, nullptr, { &library }, utc(2026, 12, 1));
        salad = &makeRecipe("Green Salad", {}, nullptr, { &library, &cache }, utc(2026, 1, 1));
        soup = &makeRecipe("Leek Soup", {}, &soups, { &cache }, QDateTime());
        odd = &makeRecipe("Toast", { &wildcardIngredient }, nullptr, {}, utc(2026, 11, 30));
    }

    // Each base ingredient gets its own line object that refers to it, so
    // ingredients.baseIngredient.name walks two references. A missing category is stored as a null
    // QVariant.
    FakeObject& makeRecipe(const QString& name, const QList<FakeObject*>& baseIngredients,
        FakeObject* category, const QList<FakeObject*>& collections, const QDateTime& cooked)
    {
        QVariantList lines;
        for (FakeObject* base : baseIngredients)
            lines << graph.make({ { "baseIngredient", base->asVariant() } }).asVariant();
        QVariantList inCollections;
        for (FakeObject* collection : collections)
            inCollections << collection->asVariant();
        return graph.make({ { "name", name }, { "ingredients", lines },
            { "category", category ? category->asVariant() : QVariant() }, { "collections", inCollections },
            { "dateCooked", cooked } });
    }

    // Recipes are tried in the fixed order Salmon, Green Salad, Leek Soup, Toast, and expected
    // lists are written in that order.
    QStringList matching(const Predicate& predicate)
    {
        QStringList names;
        for (FakeObject* r : { salmon, salad, soup, odd }) {
            if (predicate.evaluateWithObject(r->asVariant()))
                names << r->values.value("name").toString();
        }
        return names;
    }

    // A parse failure is reported together with the parser's error, and the helper then returns an
    // empty list.
    QStringList matching(const QString& format, const QVariantList& args = {})
    {
        QString error;
        const std::optional<Predicate> p = Predicate::predicateWithFormat(format, args, &error);
        EXPECT_TRUE(p) << error.toStdString();
        return p ? matching(*p) : QStringList();
    }

    FakeGraph graph;
    // Set in SetUp to objects returned by graph.make.
    FakeObject* salmon = nullptr;
    FakeObject* salad = nullptr;
    FakeObject* soup = nullptr;
    FakeObject* odd = nullptr;
};

// The raw term is tested with exact IN against base ingredient names, while the starred term goes
// through case- and accent-insensitive LIKE on the recipe, category and cuisine names. Cuisine is
// never set, so that clause reads nil and is always false. For "sal*", Toast matches only through
// its literally named ingredient, and Leek Soup matches through "Soupes Salées" under [d].
TEST_F(PredicateObjectGraphTest, SearchStringPredicateMatchesNamesLooselyAndIngredientsExactly)
{
    const QString format = "ANY ingredients.baseIngredient.name IN {%@} OR name LIKE[cd] %@ OR category.name "
                           "LIKE[cd] %@ OR cuisine.name LIKE[cd] %@";
    auto search = [&](const QString& s) {
        const QString wild = "*" + s + "*";
        return matching(format, { s, wild, wild, wild });
    };
    EXPECT_EQ(search("sal*"), QStringList({ "Salmon", "Green Salad", "Leek Soup", "Toast" }));
    EXPECT_EQ(search("salmon"), QStringList({ "Salmon" }));
    EXPECT_EQ(search("salees"), QStringList({ "Leek Soup" }));
    EXPECT_EQ(search("SALAD"), QStringList({ "Green Salad" }));
    EXPECT_EQ(search("toast"), QStringList({ "Toast" }));

    // The AND of several terms, and of none.
    const Predicate both = Predicate::andPredicateWithSubpredicates(
        { *Predicate::predicateWithFormat(format, { "salmon", "*salmon*", "*salmon*", "*salmon*" }),
            *Predicate::predicateWithFormat(format, { "sal", "*sal*", "*sal*", "*sal*" }) });
    // Only Salmon satisfies both terms, and an empty AND keeps all four recipes.
    EXPECT_EQ(matching(both), QStringList({ "Salmon" }));
    EXPECT_EQ(matching(Predicate::andPredicateWithSubpredicates({})).size(), 4);
    EXPECT_TRUE(Predicate::predicateWithFormat(both.predicateFormat()).value() == both);
}

// The collections are Salmon {library}, Green Salad {library, cache}, Leek Soup {cache} and Toast
// {}. Toast meets ALL only because its list is empty, and it fails ANY for the same reason.
TEST_F(PredicateObjectGraphTest, CollectionPredicatesOfTheLibrary)
{
    const QVariantList cacheKind { "RBCollectionKindSearchCache" };
    EXPECT_EQ(matching("ANY collections.kind != %@", cacheKind), QStringList({ "Salmon", "Green Salad" }));
    EXPECT_EQ(matching("collections.@count == 0"), QStringList({ "Toast" }));
    EXPECT_EQ(matching("NONE collections.kind == %@", cacheKind), QStringList({ "Salmon", "Toast" }));
    EXPECT_EQ(matching("ALL collections.kind == %@", cacheKind), QStringList({ "Leek Soup", "Toast" }));

    // The date clause keeps Salmon (December 1) and Toast (November 30), and the null date drops
    // Leek Soup. The collection clause then removes Toast.
    const Predicate recentlyCooked = Predicate::andPredicateWithSubpredicates(
        { *Predicate::predicateWithFormat("dateCooked > %@", { utc(2026, 11, 10) }),
            *Predicate::predicateWithFormat("ANY collections.kind != %@", cacheKind) });
    EXPECT_EQ(matching(recentlyCooked), QStringList({ "Salmon" }));
    const std::optional<Predicate> stored = Predicate::predicateWithFormat(recentlyCooked.predicateFormat());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == recentlyCooked);
    EXPECT_EQ(matching(*stored), QStringList({ "Salmon" }));
}

// SELF compares the whole object value, and a template yields a usable predicate once its variable
// is substituted.
TEST_F(PredicateObjectGraphTest, TemplatesAndObjectConstants)
{
    const Predicate byName = *Predicate::predicateWithFormat("name == $name");
    EXPECT_EQ(matching(byName.predicateWithSubstitutionVariables({ { "name", "Toast" } })),
        QStringList({ "Toast" }));
    EXPECT_EQ(matching("name != %@", { "Salmon" }), QStringList({ "Green Salad", "Leek Soup", "Toast" }));
    EXPECT_EQ(matching("name IN[cd] %@", { QVariant(QVariantList { "SALMON", "toast" }) }),
        QStringList({ "Salmon", "Toast" }));
    EXPECT_EQ(matching("SELF == %@", { salad->asVariant() }), QStringList({ "Green Salad" }));
    EXPECT_EQ(matching("SELF IN %@", { QVariant(QVariantList { salad->asVariant(), odd->asVariant() }) }),
        QStringList({ "Green Salad", "Toast" }));
    EXPECT_EQ(
        matching("ANY ingredients.baseIngredient.name BEGINSWITH 'sal'"), QStringList({ "Salmon", "Toast" }));
    // An object slot holding a null pointer is nil.
    salad->values["category"] = QVariant::fromValue<KeyValueCoding*>(nullptr);
    // Salmon and Toast have a null category, Green Salad now holds a null pointer, and only Leek
    // Soup keeps a category.
    EXPECT_EQ(matching("category == nil"), QStringList({ "Salmon", "Green Salad", "Toast" }));
}

} // namespace

namespace
{

// Wraps a Decimal parsed from text in a QVariant, so it can sit in maps and be passed as a %@
// argument.
QVariant decimal(const char* text)
{
    return QVariant::fromValue(Decimal::decimalNumberWithString(QString::fromLatin1(text)));
}

// Decimals compare by value with ints, doubles, infinity and other decimals. The 23-digit rows
// differ only beyond double precision, so the literals must be read as decimals for "precise" to
// tell them apart. 0.1 + 0.2 sums to exactly 0.3 as decimals, but not as doubles. The not-a-number
// value is neither equal to itself, nor ordered, nor nil.
TEST(PredicateDecimalTest, DecimalsCompareWithEveryNumberType)
{
    const QVariantMap line { { "quantity", decimal("2.50") },
        { "precise", decimal("0.12345678901234567890123") },
        { "parts", QVariantList { decimal("0.1"), decimal("0.2") } }, { "floats", QVariantList { 0.1, 0.2 } },
        { "bad", QVariant::fromValue(Decimal::notANumber()) } };
    const QList<EvaluationCase> cases = {
        { "quantity == 2.5", {}, true },
        { "quantity == %@", { decimal("2.5") }, true },
        { "quantity > 2", {}, true },
        { "quantity < %@", { qint64(3) }, true },
        { "quantity < %@", { std::numeric_limits<double>::infinity() }, true },
        { "quantity BETWEEN {2, 3}", {}, true },
        { "quantity IN {1, 2.5}", {}, true },
        { "precise == 0.12345678901234567890123", {}, true },
        { "precise == 0.12345678901234567890124", {}, false },
        { "precise > 0.1234567890123456", {}, true },
        { "parts.@sum == 0.3", {}, true },
        { "floats.@sum == 0.3", {}, false }, // binary floating point, as stored
        { "parts.@avg == 0.15", {}, true },
        { "parts.@max == 0.2", {}, true },
        { "bad == bad", {}, false },
        { "bad < 1", {}, false },
        { "bad == nil", {}, false },
    };
    for (const EvaluationCase& c : cases)
        EXPECT_EQ(evaluate(c.format, c.args, line), c.expected) << c.format.toStdString();
}

// The decimal argument prints with all its digits, and the round trip gives an equal predicate.
// Changing the last digit, or writing b as a double, makes the predicate unequal.
TEST(PredicateDecimalTest, LongDecimalsPrintAndReadBackExactly)
{
    const std::optional<Predicate> p = Predicate::predicateWithFormat(
        "a == %@ AND b == 123456789012345678901234567890", { decimal("-0.12345678901234567890123") });
    ASSERT_TRUE(p);
    EXPECT_EQ(
        p->predicateFormat(), "a == -0.12345678901234567890123 AND b == 123456789012345678901234567890");
    const std::optional<Predicate> again = Predicate::predicateWithFormat(p->predicateFormat());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == *p);
    EXPECT_FALSE(*again
        == *Predicate::predicateWithFormat("a == -0.12345678901234567890124 AND b == 1.2345678901234568e29"));
    // 123456789012345678901234567890 exceeds the qint64 range, and the right side of the second
    // comparison is checked to be stored as a Decimal.
    EXPECT_EQ(p->subpredicates().at(1).rightExpression().constantValue().metaType(),
        QMetaType::fromType<Decimal>());
}

} // namespace
