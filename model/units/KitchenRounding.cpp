/*
 * Turns a measured amount into a rounded kitchen amount: whole metric numbers in steps, or
 * fractions of teaspoons, tablespoons, cups, ounces or pounds. converted() moves an amount into
 * the kitchen's system and rounded() keeps it in its own system; both scale the amount by the
 * unit's size and pass it to metric(), usVolume() or usWeight(). Those pick a unit and end in
 * inUnit() or in a metric text. Units come by name from the UnitsEngine, and a missing unit or
 * unusable size yields no amount.
 */
#include "KitchenRounding.h"

#include "UnitsEngine.h"

#include <QLocale>
#include <cmath>
#include <numeric>

namespace
{

// A unit a little short of the next one still reads as the next: 4.9 ml is a teaspoon.
constexpr double nearlyWhole = 0.97;

// A unit's conversion factor as a number; 0 for no unit, no factor or an invalid factor, which
// callers treat as unusable.
double sizeOf(const MeasurementUnit* unit)
{
    if (!unit || !unit->conversionFactor() || !unit->conversionFactor()->isValid())
        return 0;
    return unit->conversionFactor()->doubleValue();
}

// Only volume and weight units with a positive size and a measurement system are rounded.
bool isMeasured(const MeasurementUnit* unit)
{
    return unit && sizeOf(unit) > 0 && unit->system() != MeasurementUnit::SystemNone
        && (unit->type() == MeasurementUnit::TypeVolume || unit->type() == MeasurementUnit::TypeWeight);
}

// A word unit ("cup") takes its plural past one; an abbreviation ("tsp.", "ml") never does.
QString unitText(const MeasurementUnit& unit, double value)
{
    const QString display = unit.preferredDisplayName();
    if (value > 1 && display == unit.name() && !unit.pluralName().isEmpty())
        return unit.pluralName();
    return display;
}

struct Fraction {
    qint64 whole = 0;
    int numerator = 0;
    int denominator = 1;
    double value() const { return double(whole) + double(numerator) / denominator; }
};

// The nearest half, third, quarter or eighth; at least an eighth; nothing for no positive value.
std::optional<Fraction> nearestFraction(double value)
{
    // Refuses a value that is not positive and finite, or one too large for a whole qint64 part;
    // NaN fails the first test.
    if (!(value > 0) || !std::isfinite(value) || value > 1e15)
        return std::nullopt;
    // Starts from the whole part, whose distance is the fractional part itself.
    Fraction best { qint64(std::floor(value)), 0, 1 };
    const double part = value - double(best.whole);
    double bestDistance = part;
    for (const int denominator : { 1, 2, 3, 4, 8 }) {
        for (int numerator = 1; numerator <= denominator; ++numerator) {
            const double distance = std::abs(part - double(numerator) / denominator);
            // Only a gain of more than 1e-9 replaces the best, so a tie keeps the smaller
            // denominator: a part of 0.5 stays 1/2, not 2/4 or 4/8. For 2.9, 7/8 is 0.025 away
            // against 0.1 for a whole, giving 2 7/8.
            if (distance < bestDistance - 1e-9) {
                bestDistance = distance;
                best.numerator = numerator;
                best.denominator = denominator;
            }
        }
    }
    // A part nearest 1/1 rounds up to the next whole.
    if (best.numerator == best.denominator)
        best = { best.whole + 1, 0, 1 };
    // A value up to about a sixteenth would round to nothing, so 0.04 becomes 1/8.
    if (best.whole == 0 && best.numerator == 0)
        best = { 0, 1, 8 };
    return best;
}

} // namespace

KitchenRounding::KitchenRounding(const UnitsEngine& units, quint64 system)
    : m_units(units)
    , m_system(system)
{
}

std::optional<KitchenRounding::Amount> KitchenRounding::converted(
    const Decimal& amount, const MeasurementUnitPtr& unit) const
{
    // Nothing to convert for an invalid or zero amount, an unmeasured unit, or a unit already in
    // the kitchen's system.
    if (!amount.isValid() || amount.isZero() || !isMeasured(unit.get()) || unit->system() == m_system)
        return std::nullopt;
    // metric() later requires ml and g to have size 1, so this is then in millilitres or grams.
    const double base = amount.doubleValue() * sizeOf(unit.get());
    if (m_system == MeasurementUnit::SystemMetric) {
        // Spoons under 15 base units stay as written for a metric kitchen.
        if (isSpoon(*unit) && base < 15)
            return std::nullopt;
        return metric(base, unit->type());
    }
    if (m_system == MeasurementUnit::SystemUS)
        return unit->type() == MeasurementUnit::TypeVolume ? usVolume(base, true) : usWeight(base);
    // Any other kitchen system gives no conversion.
    return std::nullopt;
}

std::optional<KitchenRounding::Amount> KitchenRounding::rounded(
    const Decimal& amount, const MeasurementUnitPtr& unit) const
{
    if (!amount.isValid() || amount.isZero() || amount.isNegative() || !isMeasured(unit.get()))
        return std::nullopt;
    const double base = amount.doubleValue() * sizeOf(unit.get());
    if (unit->system() == MeasurementUnit::SystemMetric) {
        // A metric dessertspoon stays a dessertspoon, as a fraction.
        if (unit->isEqualToString(QStringLiteral("dessertspoon")))
            return inUnit(amount.doubleValue(), unit);
        return metric(base, unit->type());
    }
    // Spoons and cups climb the volume ladder; every other unit is rounded as a fraction of
    // itself.
    const bool ladder = isSpoon(*unit) || unit->isEqualToString(QStringLiteral("cup"));
    if (unit->type() == MeasurementUnit::TypeVolume && ladder) {
        // Spoons grow into cups only for a US kitchen; a metric one keeps its spoons.
        return usVolume(base, !isSpoon(*unit) || m_system == MeasurementUnit::SystemUS);
    }
    return inUnit(amount.doubleValue(), unit);
}

double KitchenRounding::metricStep(double value)
{
    // Coarser steps for larger amounts: 137 rounds on a step of 10 to 140, and 730 on a step of 25
    // to 725.
    if (value < 10)
        return 1;
    if (value < 100)
        return 5;
    if (value < 500)
        return 10;
    return 25;
}

QString KitchenRounding::kitchenFraction(double value)
{
    const std::optional<Fraction> fraction = nearestFraction(value);
    if (!fraction)
        return {};
    const int common = std::gcd(fraction->numerator, fraction->denominator);
    const QString part = fraction->numerator == 0
        ? QString()
        : QStringLiteral("%1/%2").arg(fraction->numerator / common).arg(fraction->denominator / common);
    // A whole number with no fraction prints alone, such as "3"; otherwise as in "2 3/4".
    if (fraction->whole == 0)
        return part;
    return part.isEmpty() ? QString::number(fraction->whole)
                          : QStringLiteral("%1 %2").arg(fraction->whole).arg(part);
}

QString KitchenRounding::unitSpelling(const MeasurementUnit& unit, double value, bool inWords)
{
    // Abbreviated display name unless the amount was written in words; in words, plural only past
    // one.
    if (!inWords)
        return unit.preferredDisplayName();
    return value > 1 && !unit.pluralName().isEmpty() ? unit.pluralName() : unit.name();
}

bool KitchenRounding::isInWords(const MeasurementUnit& unit, const QString& written)
{
    // Trimmed, then compared without case to the unit's name or plural.
    const QString text = written.trimmed();
    return !text.isEmpty()
        && (text.compare(unit.name(), Qt::CaseInsensitive) == 0
            || (!unit.pluralName().isEmpty() && text.compare(unit.pluralName(), Qt::CaseInsensitive) == 0));
}

std::optional<KitchenRounding::Amount> KitchenRounding::metric(double base, qint32 type) const
{
    const bool volume = type == MeasurementUnit::TypeVolume;
    const MeasurementUnitPtr small = m_units.unitForName(volume ? QStringLiteral("ml") : QStringLiteral("g"));
    const MeasurementUnitPtr large
        = m_units.unitForName(volume ? QStringLiteral("liter") : QStringLiteral("kg"));
    // Only when the small and large units have sizes 1 and 1000, so that base counts small units.
    if (!small || !large || sizeOf(small.get()) != 1 || sizeOf(large.get()) != 1000)
        return std::nullopt;
    const double step = metricStep(base);
    // At least 1: 990 g on a step of 25 rounds to 1000 and so goes on to the large unit.
    const double whole = std::max(1.0, std::round(base / step) * step);
    if (whole < 1000)
        return Amount { QString::number(qint64(whole)), small->preferredDisplayName(), small, whole };
    // From the amount itself: 1,040 g is 1 kg, not the 1,050 g step read as 1.1 kg.
    const double tenths = std::max(1.0, std::round(base / 100) / 10);
    // Tenths come from base, in the locale's format, with a trailing zero decimal dropped: 990
    // gives 1.0 and is shown as 1.
    QString text = QLocale().toString(tenths, 'f', 1);
    const QString zero = QLocale().decimalPoint() + QLocale().zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    // A volume shows the literal "l" instead of the large unit's display name.
    return Amount { text, volume ? QStringLiteral("l") : large->preferredDisplayName(), large, tenths };
}

std::optional<KitchenRounding::Amount> KitchenRounding::usVolume(double millilitres, bool cups) const
{
    const MeasurementUnitPtr teaspoon = m_units.unitForName(QStringLiteral("teaspoon"));
    const MeasurementUnitPtr tablespoon = m_units.unitForName(QStringLiteral("tablespoon"));
    const MeasurementUnitPtr cup = m_units.unitForName(QStringLiteral("cup"));
    if (sizeOf(teaspoon.get()) <= 0 || sizeOf(tablespoon.get()) <= 0 || sizeOf(cup.get()) <= 0)
        return std::nullopt;
    // Below about a tablespoon, the amount stays in teaspoons.
    MeasurementUnitPtr unit = teaspoon;
    // Cups from 97% of a quarter cup upwards, when cups are allowed.
    if (cups && millilitres >= sizeOf(cup.get()) / 4 * nearlyWhole)
        unit = cup;
    else if (millilitres >= sizeOf(tablespoon.get()) * nearlyWhole) {
        // From about a tablespoon, tablespoons are used, unless their nearest fraction is in
        // thirds; that amount is given in teaspoons instead.
        const std::optional<Fraction> spoons = nearestFraction(millilitres / sizeOf(tablespoon.get()));
        unit = spoons && spoons->denominator == 3 ? teaspoon : tablespoon;
    }
    return inUnit(millilitres / sizeOf(unit.get()), unit);
}

std::optional<KitchenRounding::Amount> KitchenRounding::usWeight(double grams) const
{
    const MeasurementUnitPtr ounce = m_units.unitForName(QStringLiteral("oz."));
    const MeasurementUnitPtr pound = m_units.unitForName(QStringLiteral("lb"));
    // Ounces are required; pounds are used from about one pound, and only when that unit has a
    // usable size.
    if (sizeOf(ounce.get()) <= 0)
        return std::nullopt;
    const MeasurementUnitPtr unit
        = sizeOf(pound.get()) > 0 && grams >= sizeOf(pound.get()) * nearlyWhole ? pound : ounce;
    return inUnit(grams / sizeOf(unit.get()), unit);
}

std::optional<KitchenRounding::Amount> KitchenRounding::inUnit(
    double value, const MeasurementUnitPtr& unit) const
{
    const std::optional<Fraction> fraction = nearestFraction(value);
    if (!fraction)
        return std::nullopt;
    // The text comes from the value, but the unit's spelling comes from the rounded value, so 1.02
    // cups rounds to 1 and takes the singular.
    return Amount { kitchenFraction(value), unitText(*unit, fraction->value()), unit, fraction->value() };
}

bool KitchenRounding::isSpoon(const MeasurementUnit& unit)
{
    return unit.isEqualToString(QStringLiteral("teaspoon"))
        || unit.isEqualToString(QStringLiteral("tablespoon"));
}
