#pragma once

#include <QString>

class Decimal;
class MeasurementUnit;

// Keeps an ingredient line's words in agreement with its amount when the amount changes number
// ("1 cup flour" doubled is "2 cups flour", "1 large egg" is "2 large eggs"). The unit agrees when
// the line has one, else the line's head noun; abbreviations and mass nouns ("salt") stay.
namespace NounAgreement
{

// Whether an amount takes a plural: more than one.
bool isPlural(const Decimal& amount);
// The word in the plural (or the singular), keeping its first letter's case; unchanged when it
// already is.
QString pluralOf(const QString& word);
QString singularOf(const QString& word);
// The words after the amount (`rest`, e.g. " large egg, beaten") made to agree with a plural (or
// singular) amount. `unit` is the line's unit, or nullptr.
QString agree(const QString& rest, bool plural, const MeasurementUnit* unit);

} // namespace NounAgreement
