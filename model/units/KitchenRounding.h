#pragma once

#include "Decimal.h"
#include "MeasurementUnit.h"

#include <QString>
#include <optional>

class UnitsEngine;

// Amounts as a cook measures them, for conversion and scaling alike. Metric volumes and weights
// are whole millilitres or grams on a kitchen step (1 under 10, 5 under 100, 10 under 500, then
// 25), litres and kilograms from 1,000 with one decimal; US amounts are halves, thirds, quarters
// or eighths of a cup (from a quarter cup), a tablespoon or a teaspoon; thirds of a tablespoon are
// whole teaspoons ("4 tsp.", not "1 1/3 tbsp."), since no spoon measures them. Spoon amounts under
// 15 ml stay spoons in metric too, since metric kitchens measure with them.
class KitchenRounding
{
public:
    // What a line shows: the amount text ("470", "1 1/2", "1.2") and the unit text after it
    // ("ml", "cups", "tsp."), with the unit of the registry it names.
    struct Amount {
        QString text;
        QString unitText;
        MeasurementUnitPtr unit;
        double value = 0; // in `unit`
    };

    // Rounds with the units of `units`, converting into `system` (MeasurementUnit::SystemMetric
    // or SystemUS).
    KitchenRounding(const UnitsEngine& units, quint64 system);

    // `amount` of `unit` written in the system; nothing when the line stays as it is (a unit that
    // does not convert, one already of the system, a spoon amount a metric kitchen measures).
    std::optional<Amount> converted(const Decimal& amount, const MeasurementUnitPtr& unit) const;
    // `amount` of `unit` rounded within the unit's own system, the unit changed only where a cook
    // would (3 tsp is 1 tbsp, 1,500 ml is 1.5 l); nothing for a unit without a size or system.
    std::optional<Amount> rounded(const Decimal& amount, const MeasurementUnitPtr& unit) const;

    // Millilitres or grams on the kitchen step for their size (at least 1).
    static double metricStep(double value);
    // The nearest half, third, quarter or eighth as text: "1 1/2", "2/3", "3"; at least "1/8".
    static QString kitchenFraction(double value);

    // A card writes each unit one way: in words ("teaspoon", "teaspoons" past one) or by the unit's
    // abbreviation ("tsp.").
    static QString unitSpelling(const MeasurementUnit& unit, double value, bool inWords);
    // Whether `written` (a unit as a line's text writes it) spells `unit` out in words.
    static bool isInWords(const MeasurementUnit& unit, const QString& written);

private:
    std::optional<Amount> metric(double base, qint32 type) const;
    std::optional<Amount> usVolume(double millilitres, bool cups) const;
    std::optional<Amount> usWeight(double grams) const;
    std::optional<Amount> inUnit(double value, const MeasurementUnitPtr& unit) const;
    static bool isSpoon(const MeasurementUnit& unit);

    const UnitsEngine& m_units;
    quint64 m_system;
};
