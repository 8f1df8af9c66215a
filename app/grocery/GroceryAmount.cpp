/*
 * Turns a grocery amount and its unit into the text a shopper reads. shown() first picks a display
 * unit: millilitres and grams become litres and kilograms from what rounds to a thousand, small
 * volumes stay in the recipe's spoon, fluid ounces become cups or spoons, and ounces become
 * pounds. It then converts the amount to that unit, rounds it to the unit's precision and adds the
 * unit's label. Rounding gives either a whole part with a reduced fraction, written as one
 * character where the table has one, or a decimal of two significant digits. nameAfterAmount makes
 * an item's name agree with a bare plural count.
 */
#include "GroceryAmount.h"

#include "AmountFinding.h"
#include "DecimalAndFractionCharacters.h"
#include "KitchenRounding.h"
#include "NounAgreement.h"
#include "UnitsEngine.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

// How finely amounts of a unit are written.
enum class Precision {
    Count, // whole numbers and the common fractions, else two significant digits
    Significant, // two significant digits (pounds)
    KitchenSteps, // whole millilitres or grams on the kitchen step the recipe page rounds to
    Tenths, // litres and kilograms
    Eighths, // spoons
    QuartersAndThirds, // cups
    Quarters, // ounces, pints, quarts, gallons
};

// Up to ten a kitchen unit reads as a fraction; from ten on, whole units are precise enough.
constexpr double kWholeFrom = 10.0;
// A tablespoon, in millilitres, with room for the rounding of the unit factors.
constexpr double kTablespoonMl = 14.79;

// A unit is measurable only if it is a volume or weight with a nonzero conversion factor; anything
// else is treated as a count.
bool isMeasurable(const MeasurementUnit& unit)
{
    return (unit.type() == MeasurementUnit::TypeVolume || unit.type() == MeasurementUnit::TypeWeight)
        && unit.conversionFactor() && !unit.conversionFactor()->isZero();
}

Precision precisionOf(const MeasurementUnit* unit)
{
    // Null, generic and unconvertible units all round like counts.
    if (!unit || unit->isGeneric() || !isMeasurable(*unit))
        return Precision::Count;
    const QString& name = unit->name();
    if (name == QLatin1String("teaspoon") || name == QLatin1String("tablespoon")
        || name == QLatin1String("dessertspoon"))
        return Precision::Eighths;
    if (name == QLatin1String("cup"))
        return Precision::QuartersAndThirds;
    // This check comes after spoons and cups so they keep their finer steps; pounds fall through
    // to two significant digits.
    if (unit->system() == MeasurementUnit::SystemUS && name != QLatin1String("pound"))
        return Precision::Quarters;
    if (name == QLatin1String("milliliter") || name == QLatin1String("gram"))
        return Precision::KitchenSteps;
    if (name == QLatin1String("liter") || name == QLatin1String("kilogram"))
        return Precision::Tenths;
    return Precision::Significant;
}

double factorOf(const MeasurementUnit& unit)
{
    // A unit with no factor yields 0, which makes every base amount 0.
    return unit.conversionFactor() ? unit.conversionFactor()->doubleValue() : 0.0;
}

// A rounded number: whole part and a fraction in lowest terms, or a decimal.
struct Rounded {
    double value = 0;
    long long whole = 0;
    int numerator = 0;
    int denominator = 0; // 0: `value` is written as a decimal
};

QString fractionCharacter(int numerator, int denominator)
{
    struct Entry {
        int numerator;
        int denominator;
        char16_t character;
    };
    static constexpr Entry entries[] = {
        { 1, 8, u'\u215B' },
        { 1, 4, u'\u00BC' },
        { 1, 3, u'\u2153' },
        { 3, 8, u'\u215C' },
        { 1, 2, u'\u00BD' },
        { 5, 8, u'\u215D' },
        { 2, 3, u'\u2154' },
        { 3, 4, u'\u00BE' },
        { 7, 8, u'\u215E' },
    };
    for (const Entry& entry : entries) {
        // Cross-multiplying matches a fraction in any terms, for example 2/4 against the 1/2
        // entry. A fraction with no entry is written as numerator/denominator.
        if (entry.numerator * denominator == numerator * entry.denominator)
            return QString(QChar(entry.character));
    }
    return QStringLiteral("%1/%2").arg(numerator).arg(denominator);
}

Rounded significant(double value)
{
    Rounded rounded;
    // Zero and negative values are passed through as decimals, because log10 is undefined there.
    if (value <= 0) {
        rounded.value = value;
        return rounded;
    }
    const int exponent = int(std::floor(std::log10(value)));
    // The step is a tenth of the leading digit's place: 0.347 has exponent -1 and step 0.01, so it
    // rounds to 0.35.
    const double step = std::pow(10.0, exponent - 1);
    rounded.value = std::round(value / step) * step;
    return rounded;
}

// The nearest of the fractions whose denominators are given (at least the smallest of them: an
// amount is never written as nothing).
Rounded nearestFraction(double value, std::initializer_list<int> denominators)
{
    Rounded best;
    double bestDistance = -1;
    for (int denominator : denominators) {
        // At least one unit of the denominator, so 0.05 in eighths becomes 1/8 rather than 0.
        const long long units = std::max(1LL, std::llround(value * denominator));
        const double candidate = double(units) / denominator;
        const double distance = std::abs(candidate - value);
        // A later candidate has to be closer by more than a rounding hair, so on a tie the earlier
        // denominator wins: 1.0 in {4, 3} stays in quarters.
        if (bestDistance < 0 || distance < bestDistance - 1e-12) {
            bestDistance = distance;
            best.value = candidate;
            best.whole = units / denominator;
            best.numerator = int(units % denominator);
            best.denominator = denominator;
        }
    }
    // A whole result gets denominator 1, which tells textOf to write a fraction form rather than a
    // decimal.
    if (best.numerator == 0) {
        best.denominator = 1;
    } else {
        // Reduces to lowest terms, so 6/8 becomes 3/4.
        const int divisor = std::gcd(best.numerator, best.denominator);
        best.numerator /= divisor;
        best.denominator /= divisor;
    }
    return best;
}

Rounded wholeNumber(double value)
{
    Rounded rounded;
    rounded.whole = std::llround(value);
    rounded.value = double(rounded.whole);
    rounded.denominator = 1;
    return rounded;
}

Rounded roundedFor(double value, Precision precision)
{
    if (value <= 0)
        return significant(value);
    switch (precision) {
    case Precision::Count: {
        // A count reads as quarters or thirds only within 0.01 of one. For example, 2.5 becomes 2
        // and 1/2, while 2.45 is 0.05 away from 2.5 and becomes the decimal 2.5.
        const Rounded fraction = nearestFraction(value, { 4, 3 });
        if (std::abs(fraction.value - value) < 0.01)
            return fraction;
        return value >= kWholeFrom ? wholeNumber(value) : significant(value);
    }
    case Precision::Significant:
        return significant(value);
    case Precision::KitchenSteps: {
        const double step = KitchenRounding::metricStep(value);
        // Never below 1, so a tiny amount still reads as 1 gram or millilitre.
        return wholeNumber(std::max(1.0, std::round(value / step) * step));
    }
    case Precision::Tenths: {
        if (value >= kWholeFrom)
            return wholeNumber(value);
        Rounded rounded;
        // Rounded to tenths, at least 0.1, and left with denominator 0 so it is written as a
        // decimal.
        rounded.value = std::max(0.1, std::round(value * 10) / 10);
        return rounded;
    }
    case Precision::Eighths:
        return value >= kWholeFrom ? wholeNumber(value) : nearestFraction(value, { 8 });
    case Precision::QuartersAndThirds:
        return value >= kWholeFrom ? wholeNumber(value) : nearestFraction(value, { 4, 3 });
    case Precision::Quarters:
        return value >= kWholeFrom ? wholeNumber(value) : nearestFraction(value, { 4 });
    }
    return significant(value);
}

QString textOf(const Rounded& rounded)
{
    if (rounded.denominator == 0) {
        // Two significant digits never need more places than the exponent gives.
        const Decimal decimal = Decimal::fromDouble(rounded.value);
        int scale = 0;
        // Values between 0 and 10 get the places that two significant digits need: 0.35 has
        // exponent -1, which gives scale 2; 2.5 gets scale 1; 10 and above get scale 0.
        if (rounded.value > 0 && rounded.value < 10)
            scale = 1 - int(std::floor(std::log10(rounded.value)));
        return decimal.decimalNumberByRoundingToScale(std::max(scale, 0)).descriptionWithLocale(QLocale());
    }
    QString text;
    // The whole part is written when it is nonzero or when there is no fraction, so a half reads
    // without a leading 0 and 3 reads without a fraction.
    if (rounded.whole != 0 || rounded.numerator == 0)
        text = QString::number(rounded.whole);
    if (rounded.numerator != 0)
        text += fractionCharacter(rounded.numerator, rounded.denominator);
    return text;
}

MeasurementUnitPtr registeredUnit(const QString& name, const MeasurementUnitPtr& fallback)
{
    const MeasurementUnitPtr unit = UnitsEngine::defaultEngine().unitForName(name);
    // If the named unit is unregistered or cannot be converted, the given unit is kept.
    return unit && isMeasurable(*unit) ? unit : fallback;
}

// The unit a shopper reads `amount` of `unit` in.
MeasurementUnitPtr displayUnit(
    const Decimal& amount, const MeasurementUnitPtr& unit, const MeasurementUnitPtr& ownUnit)
{
    // Counts and unconvertible units are shown in the unit they have.
    if (!isMeasurable(*unit))
        return unit;
    const double base = amount.doubleValue() * factorOf(*unit);
    // A pinch of salt is bought as salt: less than a tablespoon stays in the recipe's spoon.
    if (unit->type() == MeasurementUnit::TypeVolume && ownUnit && ownUnit != unit && isMeasurable(*ownUnit)
        && ownUnit->type() == MeasurementUnit::TypeVolume && factorOf(*ownUnit) <= kTablespoonMl
        && base <= kTablespoonMl)
        return ownUnit;

    const QString& name = unit->name();
    // From what rounds to a thousand on: 999 ml is a litre, not "1000 ml".
    const double thousand = 1000 - KitchenRounding::metricStep(999) / 2;
    if (name == QLatin1String("milliliter"))
        return base < thousand ? unit : registeredUnit(QStringLiteral("liter"), unit);
    if (name == QLatin1String("gram"))
        return base < thousand ? unit : registeredUnit(QStringLiteral("kilogram"), unit);
    if (name == QLatin1String("fluid ounce")) {
        const MeasurementUnitPtr cup = registeredUnit(QStringLiteral("cup"), unit);
        // A quarter cup or more reads in cups, with 0.01 to absorb rounding in the factors. Below
        // that, more than a tablespoon reads in tablespoons, and anything smaller in teaspoons.
        if (base >= factorOf(*cup) / 4 - 0.01)
            return cup;
        if (base > kTablespoonMl)
            return registeredUnit(QStringLiteral("tablespoon"), unit);
        return registeredUnit(QStringLiteral("teaspoon"), unit);
    }
    if (name == QLatin1String("ounce")) {
        const MeasurementUnitPtr pound = registeredUnit(QStringLiteral("pound"), unit);
        // A pound or more, less the same rounding margin, reads in pounds.
        return base >= factorOf(*pound) - 0.01 ? pound : unit;
    }
    return unit;
}

} // namespace

namespace GroceryAmount
{

QString numberText(const Decimal& value, const MeasurementUnit* unit)
{
    // An invalid amount has no text.
    if (!value.isValid())
        return QString();
    return textOf(roundedFor(value.doubleValue(), precisionOf(unit)));
}

QString nameAfterAmount(const QString& name, const QString& amount)
{
    const QString number = amount.trimmed();
    if (number.isEmpty())
        return name;
    // Only a bare count: an amount with a unit ("2 cups") has the unit agree, not the item.
    const auto& digits = DecimalAndFractionCharacters::decimalDigitAndFractionCharacterSet();
    const QString separator = QLocale().decimalPoint();
    // Any character other than digits, fraction characters, spaces, '.', '/' or the locale's
    // decimal point means the amount carries a unit, and the name is left unchanged.
    for (const QChar c : number) {
        if (!digits.characterIsMember(c) && !c.isSpace() && c != u'.' && c != u'/'
            && !QStringView(separator).contains(c))
            return name;
    }
    if (!NounAgreement::isPlural(AmountFinding::amountDecimalNumberValue(number)))
        return name;
    return NounAgreement::agree(name, true, nullptr);
}

QString label(const MeasurementUnit& unit, const Decimal& value)
{
    // A unit shown by its full name takes its plural above one, when it has a plural. Any other
    // unit shows its first abbreviation, else its display name.
    if (unit.preferredDisplayName() == unit.name()) {
        const bool plural = value.isValid() && value.doubleValue() > 1.0 && !unit.pluralName().isEmpty();
        return plural ? unit.pluralName() : unit.name();
    }
    if (!unit.abbreviations().isEmpty())
        return unit.abbreviations().constFirst();
    return unit.preferredDisplayName();
}

Shown shown(
    const Decimal& amount, const MeasurementUnitPtr& unit, const MeasurementUnitPtr& ownUnit, bool counted)
{
    if (!amount.isValid())
        return {};
    // With no real unit, only a counted item shows a number; the amount is still returned to the
    // caller.
    if (!unit || unit->isGeneric() || unit->name() == QLatin1String("measure")) {
        if (!counted)
            return { QString(), amount, nullptr };
        return { numberText(amount, nullptr), amount, nullptr };
    }
    // When there is no ownUnit, the unit itself is passed, which turns off the rule that keeps
    // small volumes in the recipe's spoon.
    MeasurementUnitPtr target = displayUnit(amount, unit, ownUnit ? ownUnit : unit);
    Decimal value = amount;
    if (target != unit) {
        const std::optional<Decimal> converted = unit->convertAmount(amount, target.get());
        // If conversion fails, the original unit and amount are kept.
        if (converted && converted->isValid())
            value = *converted;
        else
            target = unit;
    }
    const Rounded rounded = roundedFor(value.doubleValue(), precisionOf(target.get()));
    // The label is chosen by the rounded number, so an amount that rounds to 1 takes the singular
    // wherever the unit uses its full name.
    return { textOf(rounded) + QLatin1Char(' ') + label(*target, Decimal::fromDouble(rounded.value)), value,
        target };
}

} // namespace GroceryAmount
