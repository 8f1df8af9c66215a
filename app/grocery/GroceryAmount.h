#pragma once

#include "Decimal.h"
#include "MeasurementUnit.h"

#include <QString>

// Grocery amounts as a shopper reads them. A list adds its amounts up exactly, in the unit
// groceries of that kind are bought in; what it shows is rounded as the recipe page rounds:
// millilitres and grams on a kitchen step ("825 ml"), litres and kilograms from a thousand on
// with one decimal ("1.2 l"), kitchen fractions of cups and spoons ("3½ cups", "¾ tsp."), quarters
// of ounces, two significant digits of pounds. Less than a tablespoon stays in the spoon the
// recipe measured it with; a count keeps its number ("1"), and only a line that gave no number at
// all shows none.
namespace GroceryAmount
{

struct Shown {
    // "830 ml", "3½ cups", "1", or empty.
    QString text;
    // The exact amount in the unit the text is written in (a count when `unit` is null), so
    // that a later addition starts from it rather than from the rounded text.
    Decimal quantity;
    MeasurementUnitPtr unit;
};

// `amount` of `unit` (the generic unit or null: a count); `ownUnit` is the unit the recipe wrote
// (null: `unit`); `counted`: the recipe gave a number.
Shown shown(const Decimal& amount, const MeasurementUnitPtr& unit,
    const MeasurementUnitPtr& ownUnit = nullptr, bool counted = true);

// The number of `value` as written in `unit` (null: a count): "3½", "830", "0.3".
QString numberText(const Decimal& value, const MeasurementUnit* unit);

// The item's name as it reads after its amount: a count over one makes its noun plural ("3" and
// "banana" read "3 bananas", "egg, large" reads "eggs, large"); a measured amount ("2 cups"), a
// count of one and a name whose noun has no plural ("salt") keep the name.
QString nameAfterAmount(const QString& name, const QString& amount);

// How the unit is written after `value`: its word, plural when more than one ("cups", "pinch"),
// else its first abbreviation ("ml", "tsp.", "fl. oz.").
QString label(const MeasurementUnit& unit, const Decimal& value);

} // namespace GroceryAmount
