#pragma once

#include "Predicate.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// A smart collection's rule as the user edits it: rows of "field, comparison, value" of which
// all or any must hold. It turns into the predicate the collection stores and is read back from
// one; a predicate of another shape has no rows and is left to the caller to keep.
class SmartCollectionRule
{
public:
    enum class Field {
        Name,
        Ingredient,
        Category,
        Cuisine,
        Source,
        Rating,
        DateAdded,
        DateCooked,
        CookCount
    };
    enum class ValueType { Text, Number, Date };
    enum class Comparison {
        // Text: letter case and accents do not count.
        Contains,
        DoesNotContain,
        Is,
        IsNot,
        BeginsWith,
        EndsWith,
        // Number.
        Equal,
        NotEqual,
        GreaterThan,
        LessThan,
        AtLeast,
        AtMost,
        // Date, by whole local days.
        Before,
        After,
    };
    enum class Match { All, Any };

    struct Row {
        Field field = Field::Name;
        Comparison comparison = Comparison::Contains;
        // A QString, a double or a QDate, by the field's value type.
        QVariant value;
        bool operator==(const Row& other) const = default;
    };

    Match match = Match::All;
    QList<Row> rows;

    static QList<Field> fields();
    static ValueType valueType(Field field);
    static QList<Comparison> comparisons(Field field);
    static QString title(Field field);
    static QString title(Comparison comparison);
    // A row of the field with its first comparison and an empty value of the right type.
    static Row defaultRow(Field field);
    // The value as the row's field keeps it (text, number or date); invalid when it cannot be.
    static QVariant normalizedValue(Field field, const QVariant& value);

    // No rows: every recipe.
    Predicate predicate() const;
    // The rows of a predicate this class made (or one written the same way); nothing for others.
    static std::optional<SmartCollectionRule> fromPredicate(const Predicate& predicate);

    bool operator==(const SmartCollectionRule& other) const = default;

private:
    static Predicate rowPredicate(const Row& row);
    static std::optional<Row> rowFromPredicate(const Predicate& predicate);
};
