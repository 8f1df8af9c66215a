/*
 * Tests SmartCollectionRule in both directions: a match mode and a list of rows become a Predicate
 * with an exact format text, and `fromPredicate` reads such text back into the same rows. The
 * table tests pair rules with their expected text and round-trip each one through parsing. Other
 * tests feed predicates that no row table can express and expect no rule back. They also check
 * each field's fresh row and its comparison list. The fixture test gives a SmartCollection a
 * rule's predicate and checks which recipes the store returns, for saved recipes and for an
 * unsaved one.
 */
#include "SmartCollectionRule.h"

#include "CollectionFixture.h"

namespace
{

using Rule = SmartCollectionRule;
using Field = Rule::Field;
using Comparison = Rule::Comparison;

// Builds a row in field, comparison, value order; the value is a QVariant, so a case can pass
// text, a double or a QDate.
Rule::Row row(Field field, Comparison comparison, const QVariant& value)
{
    return { field, comparison, value };
}

// Only match and rows are set; any other member of Rule keeps its default.
Rule rule(Rule::Match match, const QList<Rule::Row>& rows)
{
    Rule made;
    made.match = match;
    made.rows = rows;
    return made;
}

// What each kind of row stores, and that the stored text reads back into the same rows.
TEST(SmartCollectionRuleTable, RowsBecomeTheStoredPredicateAndReadBack)
{
    // The expected text for the date case is built through Predicate from local midnights, not
    // written out, because `startOfDay` depends on the local time zone.
    const QDate may3(2024, 5, 3);
    const struct {
        Rule rule;
        QString format;
    } cases[] = {
        { rule(Rule::Match::All, {}), QStringLiteral("TRUEPREDICATE") },
        { rule(Rule::Match::All, { row(Field::Name, Comparison::Contains, QStringLiteral("soup")) }),
            QStringLiteral("name CONTAINS[cd] \"soup\"") },
        { rule(Rule::Match::All,
              { row(Field::Category, Comparison::Is, QStringLiteral("Breads")),
                  row(Field::Rating, Comparison::AtLeast, 4.0) }),
            QStringLiteral("category.name ==[cd] \"Breads\" AND rating >= 4") },
        { rule(Rule::Match::Any,
              { row(Field::Cuisine, Comparison::IsNot, QStringLiteral("Thai")),
                  row(Field::Source, Comparison::DoesNotContain, QStringLiteral("Rosa")),
                  row(Field::Name, Comparison::BeginsWith, QStringLiteral("B")),
                  row(Field::Name, Comparison::EndsWith, QStringLiteral("é")) }),
            QStringLiteral("NOT cuisine.name ==[cd] \"Thai\" OR NOT kitchen.name CONTAINS[cd] \"Rosa\" OR "
                           "name BEGINSWITH[cd] \"B\" OR name ENDSWITH[cd] \"é\"") },
        { rule(Rule::Match::All,
              { row(Field::Ingredient, Comparison::Contains, QStringLiteral("flour")),
                  row(Field::Ingredient, Comparison::DoesNotContain, QStringLiteral("egg")),
                  row(Field::Ingredient, Comparison::IsNot, QStringLiteral("salt")) }),
            QStringLiteral(
                "ANY ingredients.displayString CONTAINS[cd] \"flour\" AND NONE "
                "ingredients.displayString CONTAINS[cd] \"egg\" AND NONE ingredients.displayString "
                "==[cd] \"salt\"") },
        { rule(Rule::Match::All,
              { row(Field::CookCount, Comparison::GreaterThan, 2.0),
                  row(Field::CookCount, Comparison::NotEqual, 5.0),
                  row(Field::Rating, Comparison::AtMost, 3.5), row(Field::Rating, Comparison::LessThan, 1.0),
                  row(Field::Rating, Comparison::Equal, 0.0) }),
            QStringLiteral(
                "cookCount > 2 AND cookCount != 5 AND rating <= 3.5 AND rating < 1 AND rating == 0") },
        // Whole local days: "after 3 May" starts at midnight on the 4th.
        { rule(Rule::Match::All,
              { row(Field::DateCooked, Comparison::After, may3),
                  row(Field::DateAdded, Comparison::Before, may3) }),
            Predicate::andPredicateWithSubpredicates(
                { *Predicate::predicateWithFormat(
                      QStringLiteral("dateCooked >= %@"), { may3.addDays(1).startOfDay() }),
                    *Predicate::predicateWithFormat(
                        QStringLiteral("dateAdded < %@"), { may3.startOfDay() }) })
                .predicateFormat() },
    };
    // The rule's predicate must print exactly the expected text. That text is then parsed again,
    // as a stored collection would be, and `fromPredicate` must return equal rows.
    for (const auto& c : cases) {
        const Predicate made = c.rule.predicate();
        EXPECT_EQ(made.predicateFormat().toStdString(), c.format.toStdString());
        // As the collection keeps it: the text, read again.
        const std::optional<Predicate> stored = Predicate::predicateWithFormat(made.predicateFormat());
        ASSERT_TRUE(stored) << c.format.toStdString();
        const std::optional<Rule> back = Rule::fromPredicate(*stored);
        ASSERT_TRUE(back) << c.format.toStdString();
        EXPECT_EQ(back->rows, c.rule.rows) << c.format.toStdString();
        // With no rows or one row, AND and OR print the same: the empty rule prints TRUEPREDICATE,
        // and a single row prints with no joiner. The match read back is therefore only compared
        // when there are two or more rows.
        if (c.rule.rows.size() > 1) {
            EXPECT_EQ(back->match, c.rule.match) << c.format.toStdString();
        }
    }
}

// Each format parses, but its shape is one no row can stand for, so `fromPredicate` must give no
// rule. The shapes are: a case-sensitive or LIKE comparison, an unknown key or field, a value of
// the wrong type, a to-many compared without ANY, NOT ANY in place of NONE, nested or negated
// groups, and a variable.
TEST(SmartCollectionRuleTable, PredicatesOfOtherShapesHaveNoRows)
{
    // One hour past local midnight. Date rows cover whole days, so a bound that is not at
    // midnight, whether with > or >=, has no row.
    const QDateTime notMidnight = QDate(2024, 5, 3).startOfDay().addSecs(3600);
    const struct {
        const char* format;
        QVariantList args;
    } cases[] = {
        { "FALSEPREDICATE", {} },
        { "name CONTAINS \"soup\"", {} }, // case counts
        { "name LIKE[cd] \"s*p\"", {} },
        { "ANY collections.kind != \"RBCollectionKindSearchCache\"", {} },
        { "dateCooked > %@", { notMidnight } },
        { "dateCooked >= %@", { notMidnight } },
        { "rating >= \"four\"", {} },
        { "category.name ==[cd] 4", {} },
        { "ingredients.displayString CONTAINS[cd] \"egg\"", {} }, // a to-many compared as a whole
        { "NOT ANY ingredients.displayString CONTAINS[cd] \"egg\"", {} },
        { "(name CONTAINS[cd] \"a\" OR name CONTAINS[cd] \"b\") AND rating > 3", {} },
        { "NOT (name CONTAINS[cd] \"a\" AND rating > 3)", {} },
        { "servings > 3", {} },
        { "name CONTAINS[cd] $word", {} },
    };
    for (const auto& c : cases) {
        const std::optional<Predicate> predicate
            = Predicate::predicateWithFormat(QString::fromUtf8(c.format), c.args);
        // The parse is asserted first, so a failing case blames the format and not
        // `fromPredicate`.
        ASSERT_TRUE(predicate) << c.format;
        EXPECT_FALSE(Rule::fromPredicate(*predicate)) << c.format;
    }
}

// Each field's fresh row must use one of that field's comparisons, hold a value `normalizedValue`
// accepts, and, as a one-row rule, come back from its own predicate.
TEST(SmartCollectionRuleTable, EachFieldOffersTheComparisonsOfItsValueType)
{
    for (const Field field : Rule::fields()) {
        const Rule::Row fresh = Rule::defaultRow(field);
        EXPECT_TRUE(Rule::comparisons(field).contains(fresh.comparison));
        EXPECT_TRUE(Rule::normalizedValue(field, fresh.value).isValid());
        // A fresh row of any field is a rule that reads back.
        EXPECT_TRUE(Rule::fromPredicate(rule(Rule::Match::All, { fresh }).predicate()));
    }
    // Rating offers the six numeric comparisons used in the table above, while date fields offer
    // only Before and After, in that order.
    EXPECT_EQ(Rule::comparisons(Field::Rating).size(), 6);
    EXPECT_EQ(
        Rule::comparisons(Field::DateAdded), (QList<Comparison> { Comparison::Before, Comparison::After }));
    // `normalizedValue` gives an invalid QVariant for text that a numeric field cannot take.
    EXPECT_FALSE(Rule::normalizedValue(Field::Rating, QStringLiteral("many")).isValid());
}

// Builds recipes with a category, rating, ingredient lines and cook date, then asks a new
// SmartCollection which of them its rule selects.
class SmartCollectionRuleTest : public CollectionFixture
{
protected:
    // Reuses a registered object of the entity whose name matches exactly, or else inserts one.
    // Because the match is exact, "breads" gets its own Category object apart from "Breads", and
    // only the [cd] comparison puts both in one rule.
    ManagedObject* vocabulary(const QString& entity, const QString& name)
    {
        for (ManagedObject* object : context->registeredObjects()) {
            if (object->entity()->name() == entity && object->valueForKey(QStringLiteral("name")) == name)
                return object;
        }
        return insertNamed(entity, name);
    }

    // An empty category leaves the relationship unset, and an invalid date leaves dateCooked
    // unset; this models a recipe with no category or one never cooked.
    ManagedObject* recipe(const QString& name, const QString& category, double rating,
        const QStringList& ingredients = {}, const QDateTime& cooked = {})
    {
        ManagedObject* made = CollectionFixture::recipe(name);
        if (!category.isEmpty())
            made->setValueForKey(QVariant::fromValue(vocabulary(QStringLiteral("Category"), category)),
                QStringLiteral("category"));
        made->setValueForKey(rating, QStringLiteral("rating"));
        if (cooked.isValid())
            made->setValueForKey(cooked, QStringLiteral("dateCooked"));
        // Each line becomes a RecipeIngredient with its displayString, numbered from 0 in list
        // order and linked back through its recipe key.
        int index = 0;
        for (const QString& line : ingredients) {
            ManagedObject* item = ModelStoreFixture::insert(QStringLiteral("RecipeIngredient"));
            item->setValueForKey(line, QStringLiteral("displayString"));
            item->setValueForKey(index++, QStringLiteral("index"));
            item->setValueForKey(QVariant::fromValue(made), QStringLiteral("recipe"));
        }
        return made;
    }

    // A new SmartCollection is inserted on every call, so each case is answered by its own
    // predicate alone.
    QStringList holds(const Rule& rule)
    {
        auto* collection
            = insert<SmartCollection>(QStringLiteral("SmartCollection"), KRCollectionKindSmartCollection);
        collection->setPredicate(rule.predicate());
        return names(collection->recipes());
    }
};

// The store answers what the rows say, for saved recipes and for ones not saved yet.
TEST_F(SmartCollectionRuleTest, TheCollectionHoldsTheRecipesTheRowsDescribe)
{
    // 20:00 local time on 3 May. Focaccia is cooked then, and Soda Bread one day later, at 20:00
    // on 4 May.
    const QDateTime may = QDate(2024, 5, 3).startOfDay().addSecs(20 * 3600);
    recipe(QStringLiteral("Focaccia"), QStringLiteral("Breads"), 5, { QStringLiteral("4 cups flour") }, may);
    recipe(QStringLiteral("Scones"), QStringLiteral("breads"), 4,
        { QStringLiteral("2 cups Flour"), QStringLiteral("1 egg") });
    recipe(QStringLiteral("Soda Bread"), QStringLiteral("Breads"), 3, {}, may.addDays(1));
    // The save comes before Crêpes is made, so the cases cover both stored recipes and one that
    // exists only in the context.
    save();
    recipe(QStringLiteral("Crêpes"), QString(), 4.5,
        { QStringLiteral("1 cup flour"), QStringLiteral("2 eggs") });

    // Traced examples. "After 3 May" means dateCooked >= 4 May 00:00, so only Soda Bread matches.
    // "Before 4 May" means < 4 May 00:00, so only Focaccia matches. "crepe" finds Crêpes by
    // ignoring diacritics. Scones and Crêpes are dropped by their egg lines. Any admits Crêpes on
    // its 4.5 rating.
    const struct {
        Rule rule;
        QStringList expected;
    } cases[] = {
        { rule(Rule::Match::All,
              { row(Field::Category, Comparison::Is, QStringLiteral("Breads")),
                  row(Field::Rating, Comparison::AtLeast, 4.0) }),
            { QStringLiteral("Focaccia"), QStringLiteral("Scones") } },
        { rule(Rule::Match::Any,
              { row(Field::Category, Comparison::Is, QStringLiteral("Breads")),
                  row(Field::Rating, Comparison::AtLeast, 4.0) }),
            { QStringLiteral("Crêpes"), QStringLiteral("Focaccia"), QStringLiteral("Scones"),
                QStringLiteral("Soda Bread") } },
        // A recipe without a category is not in Breads.
        { rule(Rule::Match::All, { row(Field::Category, Comparison::IsNot, QStringLiteral("Breads")) }),
            { QStringLiteral("Crêpes") } },
        { rule(Rule::Match::All,
              { row(Field::Ingredient, Comparison::Contains, QStringLiteral("FLOUR")),
                  row(Field::Ingredient, Comparison::DoesNotContain, QStringLiteral("egg")) }),
            { QStringLiteral("Focaccia") } },
        { rule(Rule::Match::All, { row(Field::Name, Comparison::Contains, QStringLiteral("crepe")) }),
            { QStringLiteral("Crêpes") } },
        // Never cooked is neither before nor after a day.
        { rule(Rule::Match::All, { row(Field::DateCooked, Comparison::After, QDate(2024, 5, 3)) }),
            { QStringLiteral("Soda Bread") } },
        { rule(Rule::Match::All, { row(Field::DateCooked, Comparison::Before, QDate(2024, 5, 4)) }),
            { QStringLiteral("Focaccia") } },
    };
    // The failure message prints the predicate text, so a wrong list can be read against the rows.
    for (const auto& c : cases)
        EXPECT_EQ(holds(c.rule), c.expected) << c.rule.predicate().predicateFormat().toStdString();
}

} // namespace
