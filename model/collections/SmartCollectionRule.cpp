/*
 * Turns a smart collection's rows into a stored Predicate and reads such a predicate back into
 * rows. Two tables pair each field with its title and key path, and each comparison with its
 * title, operator and negation. rowPredicate builds from these tables, and rowFromPredicate
 * searches the same tables, so a predicate is read back only when it has the shape rowPredicate
 * writes. Dates are compared by local days: a row's QDate becomes a local midnight on the way out
 * and must be one on the way back.
 */
#include "SmartCollectionRule.h"

#include "Expression.h"
#include "Localized.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace
{

using Field = SmartCollectionRule::Field;
using Comparison = SmartCollectionRule::Comparison;
using ValueType = SmartCollectionRule::ValueType;
using Op = Predicate::Operator;

// Text rows ignore letter case and accents; reading back requires exactly these options on text
// rows and no options on the others.
constexpr int kTextOptions = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;

// rowFromPredicate finds a field by exact match of keyPath, so each key path must stay unique in
// the table.
const struct {
    Field field;
    const char* title;
    const char* keyPath;
} kFields[] = {
    { Field::Name, "Name", "name" },
    { Field::Ingredient, "Ingredient", "ingredients.displayString" },
    { Field::Category, "Category", "category.name" },
    { Field::Cuisine, "Cuisine", "cuisine.name" },
    { Field::Source, "Source", "kitchen.name" },
    { Field::Rating, "Rating", "rating" },
    { Field::DateAdded, "Date Added", "dateAdded" },
    { Field::DateCooked, "Date Cooked", "dateCooked" },
    { Field::CookCount, "Times Cooked", "cookCount" },
};

// Reading back takes the first entry in table order whose op and negated flag match and which the
// field's value type allows. Is and Equal share a title but belong to different value types.
const struct {
    Comparison comparison;
    const char* title;
    Op op; // of the positive form; the negated ones wrap it in NOT (or NONE for a to-many)
    bool negated;
} kComparisons[] = {
    { Comparison::Contains, "contains", Op::Contains, false },
    { Comparison::DoesNotContain, "does not contain", Op::Contains, true },
    { Comparison::Is, "is", Op::EqualTo, false },
    { Comparison::IsNot, "is not", Op::EqualTo, true },
    { Comparison::BeginsWith, "begins with", Op::BeginsWith, false },
    { Comparison::EndsWith, "ends with", Op::EndsWith, false },
    { Comparison::Equal, "is", Op::EqualTo, false },
    { Comparison::NotEqual, "is not", Op::NotEqualTo, false },
    { Comparison::GreaterThan, "is more than", Op::GreaterThan, false },
    { Comparison::LessThan, "is less than", Op::LessThan, false },
    { Comparison::AtLeast, "is at least", Op::GreaterThanOrEqualTo, false },
    { Comparison::AtMost, "is at most", Op::LessThanOrEqualTo, false },
    { Comparison::Before, "is before", Op::LessThan, false },
    { Comparison::After, "is after", Op::GreaterThanOrEqualTo, false },
};

// Falls back to the first entry only for a value outside the enumerators, since every Field and
// every Comparison has an entry.
const auto& entryFor(Field field)
{
    for (const auto& entry : kFields) {
        if (entry.field == field)
            return entry;
    }
    return kFields[0];
}

const auto& entryFor(Comparison comparison)
{
    for (const auto& entry : kComparisons) {
        if (entry.comparison == comparison)
            return entry;
    }
    return kComparisons[0];
}

// Only ingredients are to-many: their predicates use ANY, or NONE for a negated comparison,
// instead of a direct comparison wrapped in NOT.
bool isToMany(Field field)
{
    return field == Field::Ingredient;
}

// Days are the user's local days: "after 3 May" starts at the next local midnight.
QDateTime startOfDay(const QDate& day)
{
    return day.startOfDay();
}

// Gives a day only for a QDateTime lying exactly on that day's local midnight: 00:00 local on 4
// May gives 4 May, while 00:30, or a QDate value, gives nothing and makes the row unreadable.
std::optional<QDate> dayStartingAt(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime local = value.toDateTime().toLocalTime();
    if (!local.isValid() || local != startOfDay(local.date()))
        return std::nullopt;
    return local.date();
}

} // namespace

QList<Field> SmartCollectionRule::fields()
{
    QList<Field> all;
    for (const auto& entry : kFields)
        all.append(entry.field);
    return all;
}

ValueType SmartCollectionRule::valueType(Field field)
{
    switch (field) {
    case Field::Rating:
    case Field::CookCount:
        return ValueType::Number;
    case Field::DateAdded:
    case Field::DateCooked:
        return ValueType::Date;
    default:
        return ValueType::Text;
    }
}

// Every value type has a non-empty list, which defaultRow relies on when it calls constFirst.
QList<Comparison> SmartCollectionRule::comparisons(Field field)
{
    switch (valueType(field)) {
    case ValueType::Text:
        return { Comparison::Contains, Comparison::DoesNotContain, Comparison::Is, Comparison::IsNot,
            Comparison::BeginsWith, Comparison::EndsWith };
    case ValueType::Number:
        return { Comparison::Equal, Comparison::NotEqual, Comparison::GreaterThan, Comparison::LessThan,
            Comparison::AtLeast, Comparison::AtMost };
    case ValueType::Date:
        return { Comparison::Before, Comparison::After };
    }
    return {};
}

QString SmartCollectionRule::title(Field field)
{
    return localized(entryFor(field).title);
}

QString SmartCollectionRule::title(Comparison comparison)
{
    return localized(entryFor(comparison).title);
}

// Text starts empty, numbers at 0 and dates at today; rowPredicate also uses these values in place
// of a row value that cannot be normalized.
SmartCollectionRule::Row SmartCollectionRule::defaultRow(Field field)
{
    Row row;
    row.field = field;
    row.comparison = comparisons(field).constFirst();
    switch (valueType(field)) {
    case ValueType::Text:
        row.value = QString();
        break;
    case ValueType::Number:
        row.value = 0.0;
        break;
    case ValueType::Date:
        row.value = QDate::currentDate();
        break;
    }
    return row;
}

// Text must already be a QString and a date a valid QDate; a number Expression::isNumberValue
// accepts is kept as a double, so 4 comes back as 4.0.
QVariant SmartCollectionRule::normalizedValue(Field field, const QVariant& value)
{
    switch (valueType(field)) {
    case ValueType::Text:
        return value.metaType().id() == QMetaType::QString ? value : QVariant();
    case ValueType::Number:
        return Expression::isNumberValue(value) ? QVariant(value.toDouble()) : QVariant();
    case ValueType::Date:
        return value.metaType().id() == QMetaType::QDate && value.toDate().isValid() ? value : QVariant();
    }
    return {};
}

Predicate SmartCollectionRule::rowPredicate(const Row& row)
{
    const auto& comparison = entryFor(row.comparison);
    const Expression key = Expression::expressionForKeyPath(QString::fromLatin1(entryFor(row.field).keyPath));
    const ValueType type = valueType(row.field);
    QVariant value = normalizedValue(row.field, row.value);
    if (!value.isValid())
        value = defaultRow(row.field).value;
    // Before 3 May compares < 3 May 00:00, and After 3 May compares >= 4 May 00:00, so the named
    // day is excluded either way. Whole numbers below 1e15 in magnitude become qint64: 4.0 gives
    // 4, while 4.5 stays a double.
    if (type == ValueType::Date) {
        const QDate day = value.toDate();
        value = startOfDay(row.comparison == Comparison::After ? day.addDays(1) : day);
    } else if (type == ValueType::Number && std::abs(value.toDouble()) < 1e15
        && value.toDouble() == std::trunc(value.toDouble())) {
        // Whole numbers read as such in the stored text ("rating >= 4").
        value = qint64(value.toDouble());
    }
    const Expression constant = Expression::expressionForConstantValue(value);
    const int options = type == ValueType::Text ? kTextOptions : 0;
    // A negated to-many row keeps the positive operator under NONE: "does not contain egg" becomes
    // NONE ingredients.displayString CONTAINS egg.
    if (isToMany(row.field)) {
        const auto modifier = comparison.negated ? Predicate::Modifier::None : Predicate::Modifier::Any;
        return Predicate::predicateWithLeftExpression(key, constant, modifier, comparison.op, options);
    }
    const Predicate positive = Predicate::predicateWithLeftExpression(
        key, constant, Predicate::Modifier::Direct, comparison.op, options);
    // NotEqual is not marked negated, because it has its own operator; only DoesNotContain and
    // IsNot get the NOT wrapper.
    return comparison.negated ? Predicate::notPredicateWithSubpredicate(positive) : positive;
}

// A single row is returned bare, with no AND or OR around it, so a one-row rule set to Any reads
// back as All.
Predicate SmartCollectionRule::predicate() const
{
    if (rows.isEmpty())
        return Predicate::truePredicate();
    if (rows.size() == 1)
        return rowPredicate(rows.constFirst());
    QList<Predicate> parts;
    for (const Row& row : rows)
        parts.append(rowPredicate(row));
    return match == Match::All ? Predicate::andPredicateWithSubpredicates(parts)
                               : Predicate::orPredicateWithSubpredicates(parts);
}

// Accepts a comparison, or a NOT of exactly one comparison, with a key path on the left and a
// constant on the right. Any other shape, key path, modifier, options or operator gives nothing.
std::optional<SmartCollectionRule::Row> SmartCollectionRule::rowFromPredicate(const Predicate& predicate)
{
    Predicate comparison = predicate;
    bool negated = false;
    if (predicate.predicateType() == Predicate::Type::Compound) {
        const QList<Predicate> inner = predicate.subpredicates();
        if (predicate.compoundPredicateType() != Predicate::CompoundType::Not || inner.size() != 1)
            return std::nullopt;
        comparison = inner.constFirst();
        negated = true;
    }
    if (comparison.predicateType() != Predicate::Type::Comparison)
        return std::nullopt;
    const Expression left = comparison.leftExpression();
    const Expression right = comparison.rightExpression();
    if (left.expressionType() != Expression::Type::KeyPath
        || right.expressionType() != Expression::Type::ConstantValue)
        return std::nullopt;
    const auto field = std::find_if(std::begin(kFields), std::end(kFields),
        [&left](const auto& entry) { return left.keyPath() == QLatin1String(entry.keyPath); });
    if (field == std::end(kFields))
        return std::nullopt;

    Row row;
    row.field = field->field;
    const ValueType type = valueType(row.field);
    const Predicate::Modifier modifier = comparison.comparisonPredicateModifier();
    if (isToMany(row.field)) {
        // A to-many key is compared element by element; NONE is how it is negated.
        if (negated || (modifier != Predicate::Modifier::Any && modifier != Predicate::Modifier::None))
            return std::nullopt;
        negated = modifier == Predicate::Modifier::None;
    } else if (modifier != Predicate::Modifier::Direct) {
        return std::nullopt;
    }
    // The options must equal those rowPredicate writes.
    if (comparison.options() != (type == ValueType::Text ? kTextOptions : 0))
        return std::nullopt;

    // Only comparisons of the field's value type are searched, so EqualTo reads as Is on a text
    // field and as Equal on a number field.
    const QList<Comparison> allowed = comparisons(row.field);
    const auto found = std::find_if(std::begin(kComparisons), std::end(kComparisons), [&](const auto& entry) {
        return allowed.contains(entry.comparison) && entry.op == comparison.predicateOperatorType()
            && entry.negated == negated;
    });
    if (found == std::end(kComparisons))
        return std::nullopt;
    row.comparison = found->comparison;

    const QVariant constant = right.constantValue();
    if (type == ValueType::Date) {
        const std::optional<QDate> day = dayStartingAt(constant);
        if (!day)
            return std::nullopt;
        // Takes back the day added for After: >= 4 May 00:00 reads as after 3 May.
        row.value = row.comparison == Comparison::After ? day->addDays(-1) : *day;
    } else {
        row.value = normalizedValue(row.field, constant);
        if (!row.value.isValid())
            return std::nullopt;
    }
    return row;
}

// A True predicate is the empty rule. An AND gives match All and any other non-NOT compound gives
// Any, with one row per subpredicate. Anything else, a NOT included, is read as one row. A single
// part that cannot be read makes the whole predicate unreadable.
std::optional<SmartCollectionRule> SmartCollectionRule::fromPredicate(const Predicate& predicate)
{
    SmartCollectionRule rule;
    if (predicate.predicateType() == Predicate::Type::True)
        return rule;
    QList<Predicate> parts { predicate };
    if (predicate.predicateType() == Predicate::Type::Compound
        && predicate.compoundPredicateType() != Predicate::CompoundType::Not) {
        rule.match
            = predicate.compoundPredicateType() == Predicate::CompoundType::And ? Match::All : Match::Any;
        parts = predicate.subpredicates();
    }
    for (const Predicate& part : parts) {
        const std::optional<Row> row = rowFromPredicate(part);
        if (!row)
            return std::nullopt;
        rule.rows.append(*row);
    }
    return rule;
}
