/*
 * Makes the words after an amount agree with it in number. `agree` takes the phrase, whether it is
 * plural (`isPlural` decides that from the amount) and an optional unit. When a unit is given,
 * only a first word spelling that unit is swapped between its singular and plural name. Otherwise
 * the phrase's head noun is found, mass nouns are left alone, and the rest is turned by the
 * irregular table or by English suffix rules in `pluralOf` and `singularOf`.
 */
#include "NounAgreement.h"

#include "Decimal.h"
#include "MeasurementUnit.h"

#include <QSet>

namespace NounAgreement
{

namespace
{

// Nouns a cook counts in units, never by the piece: "2 salt" is no plural of "salt".
const QSet<QString>& massNouns()
{
    // Looked up in lower case, both as written and in singular form, so "Salt" and "salts" are
    // both left unchanged.
    static const QSet<QString> nouns { QStringLiteral("salt"), QStringLiteral("pepper"),
        QStringLiteral("flour"), QStringLiteral("sugar"), QStringLiteral("butter"), QStringLiteral("milk"),
        QStringLiteral("water"), QStringLiteral("oil"), QStringLiteral("garlic"), QStringLiteral("rice"),
        QStringLiteral("cream"), QStringLiteral("cheese"), QStringLiteral("honey"), QStringLiteral("yeast"),
        QStringLiteral("juice"), QStringLiteral("vinegar"), QStringLiteral("stock"), QStringLiteral("broth"),
        QStringLiteral("cinnamon"), QStringLiteral("nutmeg"), QStringLiteral("parsley"),
        QStringLiteral("thyme"), QStringLiteral("basil"), QStringLiteral("baking"), QStringLiteral("powder"),
        QStringLiteral("soda"), QStringLiteral("zest"), QStringLiteral("bread"), QStringLiteral("chocolate"),
        QStringLiteral("wine"), QStringLiteral("meat"), QStringLiteral("beef"), QStringLiteral("pork"),
        QStringLiteral("fish"), QStringLiteral("sheep"), QStringLiteral("lettuce"), QStringLiteral("spinach"),
        QStringLiteral("jam"), QStringLiteral("dough") };
    return nouns;
}

struct Irregular {
    const char* singular;
    const char* plural;
};

// Searched in both directions: a word already in the wanted form comes back unchanged, so "leaves"
// stays "leaves" when a plural is asked for.
constexpr Irregular kIrregulars[] = { { "leaf", "leaves" }, { "loaf", "loaves" }, { "half", "halves" },
    { "knife", "knives" }, { "tomato", "tomatoes" }, { "potato", "potatoes" }, { "mango", "mangoes" },
    { "child", "children" }, { "foot", "feet" }, { "tooth", "teeth" }, { "mouse", "mice" } };

bool isVowel(QChar c)
{
    return QStringLiteral("aeiou").contains(c.toLower());
}

// Only the first letter's case is carried over: "Leaf" gives "Leaves", while "LEAF" gives "Leaves"
// too.
QString withCaseOf(const QString& model, QString word)
{
    if (!model.isEmpty() && !word.isEmpty() && model.at(0).isUpper())
        word[0] = word.at(0).toUpper();
    return word;
}

bool isWordChar(QChar c)
{
    return c.isLetter() || c == QLatin1Char('-') || c == QLatin1Char('\'');
}

struct Word {
    qsizetype start = -1;
    qsizetype length = 0;
};

// The noun that heads the phrase: its last word before a comma, bracket or "or".
Word headNoun(const QString& rest)
{
    // The phrase is cut at the earliest stop sign or joining word. For "large onions, diced or
    // sliced" the comma at 12 comes before " or ", so the search ends there.
    qsizetype end = rest.size();
    for (const QChar stop : { QLatin1Char(','), QLatin1Char('('), QLatin1Char(';'), QLatin1Char('/') })
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            end = std::min(end, at);
    // The spaces around each joint keep words such as "ordinary" or "tomato" from cutting the
    // phrase.
    for (const QString& joint : { QStringLiteral(" or "), QStringLiteral(" and "), QStringLiteral(" for "),
             QStringLiteral(" to "), QStringLiteral(" with ") })
        if (const qsizetype at = rest.indexOf(joint, 0, Qt::CaseInsensitive); at >= 0)
            end = std::min(end, at);
    // Trailing spaces and signs are skipped first, then the walk goes back over letters, hyphens
    // and apostrophes. In "large onions" this gives "onions" at 6, length 6.
    qsizetype last = end;
    while (last > 0 && !isWordChar(rest.at(last - 1)))
        --last;
    qsizetype first = last;
    while (first > 0 && isWordChar(rest.at(first - 1)))
        --first;
    // A number or a sign ends no noun ("1 (14 oz)").
    if (first == last || !rest.at(first).isLetter())
        return {};
    return { first, last - first };
}

// The first word of the phrase.
Word firstWord(const QString& rest)
{
    qsizetype first = 0;
    while (first < rest.size() && rest.at(first).isSpace())
        ++first;
    qsizetype last = first;
    while (last < rest.size() && isWordChar(rest.at(last)))
        ++last;
    if (first == last)
        return {};
    return { first, last - first };
}

} // namespace

// Only amounts above one take the plural; 1, ½, 0 and an invalid amount all take the singular.
bool isPlural(const Decimal& amount)
{
    return amount.isValid() && Decimal::fromInt(1) < amount;
}

QString pluralOf(const QString& word)
{
    const QString lower = word.toLower();
    // Single letters stay as they are.
    if (lower.size() < 2)
        return word;
    for (const Irregular& irregular : kIrregulars) {
        if (lower == QLatin1String(irregular.plural))
            return word;
        if (lower == QLatin1String(irregular.singular))
            return withCaseOf(word, QString::fromLatin1(irregular.plural));
    }
    // A single final s counts as already plural ("peas" stays), but "glass" goes on to gain "es".
    if (lower.endsWith(QLatin1Char('s')) && !lower.endsWith(QLatin1String("ss")))
        return word;
    // A consonant before y takes "ies" ("berry" to "berries"); "day" falls through to "days".
    if (lower.endsWith(QLatin1Char('y')) && !isVowel(lower.at(lower.size() - 2)))
        return word.chopped(1) + QStringLiteral("ies");
    if (lower.endsWith(QLatin1String("ss")) || lower.endsWith(QLatin1Char('x'))
        || lower.endsWith(QLatin1Char('z')) || lower.endsWith(QLatin1String("ch"))
        || lower.endsWith(QLatin1String("sh")))
        return word + QStringLiteral("es");
    return word + QLatin1Char('s');
}

QString singularOf(const QString& word)
{
    const QString lower = word.toLower();
    for (const Irregular& irregular : kIrregulars)
        if (lower == QLatin1String(irregular.plural))
            return withCaseOf(word, QString::fromLatin1(irregular.singular));
    // Words under three letters, words not ending in s, and "ss" words ("glass") are taken as
    // already singular.
    if (lower.size() < 3 || !lower.endsWith(QLatin1Char('s')) || lower.endsWith(QLatin1String("ss")))
        return word;
    if (lower.endsWith(QLatin1String("ies")))
        return word.chopped(3) + QLatin1Char('y');
    // Only after s, x, z, ch or sh is "es" dropped ("dishes" to "dish"); "grapes" loses just its
    // s.
    if (lower.endsWith(QLatin1String("sses")) || lower.endsWith(QLatin1String("xes"))
        || lower.endsWith(QLatin1String("zes")) || lower.endsWith(QLatin1String("ches"))
        || lower.endsWith(QLatin1String("shes")))
        return word.chopped(2);
    return word.chopped(1);
}

QString agree(const QString& rest, bool plural, const MeasurementUnit* unit)
{
    QString agreed = rest;
    if (unit) {
        // The unit agrees when it is spelt out; "tbsp" and "oz" are the same for one or many.
        const Word word = firstWord(rest);
        // A phrase that opens with no word is returned as it stands.
        if (word.start < 0)
            return rest;
        const QString spelt = rest.mid(word.start, word.length);
        const QString lower = spelt.toLower();
        const QString singular = unit->name().toLower();
        // A unit without a plural name of its own gets one from `pluralOf`: "cup" gives "cups".
        const QString pluralName
            = unit->pluralName().isEmpty() ? pluralOf(singular) : unit->pluralName().toLower();
        // An abbreviation such as "tbsp" matches neither name, so the phrase is returned as given.
        if (lower != singular && lower != pluralName)
            return rest;
        agreed.replace(word.start, word.length, withCaseOf(spelt, plural ? pluralName : singular));
        return agreed;
    }
    const Word noun = headNoun(rest);
    if (noun.start < 0)
        return rest;
    const QString spelt = rest.mid(noun.start, noun.length);
    const QString lower = spelt.toLower();
    if (massNouns().contains(lower) || massNouns().contains(singularOf(lower)))
        return rest;
    // Only the head noun is replaced; the words around it stay as they were typed.
    agreed.replace(noun.start, noun.length, plural ? pluralOf(spelt) : singularOf(spelt));
    return agreed;
}

} // namespace NounAgreement
