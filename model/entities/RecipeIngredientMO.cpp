/*
 * Models one ingredient line of a recipe. setString and setAttributedString store the trimmed line
 * and parse it with a per-thread IngredientLineParser over the context's ingredient trie. The
 * parse stores the amount, measure, modifier and base ingredient, and remembers where in the line
 * each was found. While m_updateFromSetterValues is on, the amount, measure, modifier and
 * base-ingredient setters also rewrite their stretch of the stored line through
 * locateInDisplayString and replaceInDisplayString, which shifts the other remembered stretches.
 * scaleByFactor and convertToDefaultMeasurementSystemIfNeeded turn the flag on around those
 * setters. Insert, fetch, faulting and each reparse forget the stretches.
 */
#include "RecipeIngredientMO.h"

#include "BaseMOAdditions.h"
#include "ConstantManager.h"
#include "FontNames.h"
#include "IngredientLineParser.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "ItemRun.h"
#include "KitchenRounding.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "NounAgreement.h"
#include "ParsingEngine.h"
#include "PersistentStoreCoordinator.h"
#include "RRFractionNumber.h"
#include "RecipeBuildingAdditions.h"
#include "RecipeCardAttributes.h"
#include "RunLoop.h"
#include "UnitsEngine.h"
#include "UserDefaults.h"

#include <QColor>
#include <memory>
#include <optional>

namespace
{
const QString displayStringKey = QStringLiteral("displayString");
const QString amountKey = QStringLiteral("amount");
const QString measureKey = QStringLiteral("measure");
const QString modifierKey = QStringLiteral("modifier");
const QString baseIngredientKey = QStringLiteral("baseIngredient");
const QString indexKey = QStringLiteral("index");
const QString recipeKey = QStringLiteral("recipe");

// The not-found stretch; code tests only its location against Range::NotFound.
constexpr Range noRange { Range::NotFound, 0 };

// The modifier words of the application, or the shipped list until launch has read them.
QStringList modifierWords()
{
    // A non-empty list from the shared services wins; otherwise the shipped file is read once, on
    // first use, and kept.
    if (KitchoraServices* services = KitchoraServices::shared()) {
        QStringList modifiers = services->modifiersArray();
        if (!modifiers.isEmpty())
            return modifiers;
    }
    static const QStringList shipped = UnitsEngine::simpleMeasuresFromFile(QStringLiteral(":/modifiers.txt"));
    return shipped;
}

// The parser of this thread's lines, made again only when the modifier words, the unit names or
// the trie change: making one per line cost as much as the parse of a short line. A parser over a
// trie reads it through a plain pointer, so the trie is compared by a weak pointer too: an
// address freed and taken again is no match.
const IngredientLineParser& lineParser(const std::shared_ptr<IngredientTrie>& trie)
{
    struct Kept {
        QStringList modifiers;
        QStringList units;
        const IngredientTrie* trie = nullptr;
        std::weak_ptr<IngredientTrie> trieOwner;
        std::optional<IngredientLineParser> parser;
    };
    // One cache per thread, so parsers are never shared between threads and need no lock.
    thread_local Kept kept;
    QStringList modifiers = modifierWords();
    QStringList units = UnitsEngine::defaultEngine().unitNames();
    // Rebuilt when nothing is kept, when the trie's address or owner differs (a new trie at a
    // freed address fails the lock() test), or when either word list changed.
    if (!kept.parser || kept.trie != trie.get() || kept.trieOwner.lock() != trie
        || kept.modifiers != modifiers || kept.units != units) {
        kept.parser.reset();
        kept.parser.emplace(modifiers, units, ParsingEngine::knownIngredientsOf(trie.get()));
        kept.modifiers = std::move(modifiers);
        kept.units = std::move(units);
        kept.trie = trie.get();
        kept.trieOwner = trie;
    }
    return *kept.parser;
}

// What may not touch a piece rewritten without a remembered place: "1" is no piece of "1/2".
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('/');
}

// Whether the text names `word` on its own ("milk" in "2 cups milk", not in "buttermilk"),
// allowing a plural ending after it.
bool containsWord(const QString& text, const QString& word)
{
    qsizetype from = 0;
    for (;;) {
        // Example: "milk" in "2 cups milk" is found at 7 with a space before it and the end after
        // it, so true; in "buttermilk" the letter before it fails the test and the search moves on
        // one character.
        const qsizetype at = text.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        qsizetype end = at + word.size();
        const QStringView after = QStringView(text).mid(end);
        // A plural ending extends the end before the boundary test: "tomato" in "2 tomatoes" ends
        // after "es".
        if (after.startsWith(QLatin1String("es"), Qt::CaseInsensitive))
            end += 2;
        else if (after.startsWith(QLatin1Char('s'), Qt::CaseInsensitive))
            end += 1;
        const bool freeBefore = at == 0 || !text.at(at - 1).isLetter();
        if (freeBefore && (end >= text.size() || !text.at(end).isLetter()))
            return true;
        if (freeBefore && (at + word.size() >= text.size() || !text.at(at + word.size()).isLetter()))
            return true;
        from = at + 1;
    }
}

// The amount as kitchen text: a fraction up to eighths, else a decimal with at most two places.
// Empty when the value is zero or too small to show.
QString kitchenAmountText(const Decimal& value)
{
    // An invalid or zero value gives empty text, which scaleByFactor takes as leaving the line
    // alone.
    if (!value.isValid() || value.isZero())
        return {};
    const QString fraction = RRFractionNumber::fractionNumberWithDouble(value.doubleValue()).stringValue();
    // When the fraction helper gives empty text, the decimal is written instead.
    if (!fraction.isEmpty())
        return fraction;
    const Decimal rounded = value.decimalNumberByRoundingToScale(2);
    // A value that rounds to zero at two places, such as 0.001, also gives empty text.
    return rounded.isZero() ? QString() : rounded.stringValue();
}

// A line's parse and the values it gives a line: setString and the rows of bulk readers store
// the same ones. The base ingredient is the trie's when the parser knew it, else the one of the
// name found, made when there is none.
struct ParsedLine {
    IngredientLineParser::Result result;
    RecipeIngredientMO::StoredValues values;
};

ParsedLine parseLine(ManagedObjectContext* context, const QString& line)
{
    const std::shared_ptr<IngredientTrie> trie = IngredientTrie::ingredientTrieForContext(context);
    // The values start empty and stay null where the parser found nothing, which is what bulk
    // readers store for an absent amount, unit or modifier.
    ParsedLine parsed { lineParser(trie).parse(line), {} };
    const IngredientLineParser::Result& result = parsed.result;
    RecipeIngredientMO::StoredValues& values = parsed.values;
    if (!result.modifiers.isEmpty())
        values.modifier = result.modifier;
    if (result.unitRange.location != Range::NotFound)
        values.measure = result.unit;
    if (result.amountRange.location != Range::NotFound)
        values.amount = result.amount;
    if (result.ingredientKind == IngredientLineParser::IngredientKind::Known) {
        // The parser found it under this key a moment ago, so the trie answers the object.
        values.baseIngredient = trie->ingredientObjectForKey(result.ingredientKey);
        return parsed;
    }
    // Any kind other than Known is found or created by the parsed name; an unnamed line is only
    // logged differently.
    if (result.ingredientKind == IngredientLineParser::IngredientKind::Unnamed)
        Log::logf(QStringLiteral("adding \"unknown ingredient\" ingredient"));
    else
        Log::logf(QStringLiteral("adding new ingredient: %1"), result.ingredient);
    values.baseIngredient = BaseMOAdditions::findOrCreateManagedObjectForName(
        result.ingredient, QStringLiteral("Ingredient"), context);
    return parsed;
}

} // namespace

void RecipeIngredientMO::awakeFromInsert()
{
    BaseMO::awakeFromInsert();
    // A new line starts with setters that store without rewriting the line, and with no found
    // modifiers or stretches.
    m_updateFromSetterValues = false;
    m_foundModifiers.clear();
    forgetRanges();
    ManagedObjectContext* context = managedObjectContext();
    IngredientMO* ingredient = IngredientMO::defaultIngredientForContext(context);
    if (!ingredient) {
        KitchoraServices* services = KitchoraServices::shared();
        // A missing default ingredient is logged unless this is the main context on the main
        // thread; either way the line is left without one.
        const bool mainContext
            = RunLoop::isMainThread() && services && services->managedObjectContext() == context;
        if (!mainContext)
            Log::logf(QStringLiteral("no default ingredient to add!\n"));
        return;
    }
    // Goes through BaseMO's setter, not this class's, so setBaseIngredient's name lookup and line
    // rewriting are skipped.
    BaseMO::setValueForKey(QVariant::fromValue<ManagedObject*>(ingredient), baseIngredientKey);
}

void RecipeIngredientMO::awakeFromFetch()
{
    BaseMO::awakeFromFetch();
    m_foundModifiers.clear();
    forgetRanges();
}

void RecipeIngredientMO::didTurnIntoFault()
{
    m_foundModifiers.clear();
    forgetRanges();
    BaseMO::didTurnIntoFault();
}

void RecipeIngredientMO::setString(const QString& string)
{
    const QString trimmed = string.trimmed();
    // Stored before the parse, because stretches are kept only when the parsed text equals the
    // stored line.
    storeDisplayString(trimmed);
    // The trimmed text: what follows the last word is no part of it, and the found stretches
    // are stretches of the stored line.
    setDependentAttributesFromDisplayString(trimmed);
}

QString RecipeIngredientMO::string() const
{
    // Goes through valueForKey, so a value computed by ItemRun comes before the stored one.
    return valueForKey(displayStringKey).toString();
}

QString RecipeIngredientMO::formattedString() const
{
    return attributedString().string();
}

AttributedString RecipeIngredientMO::attributedString() const
{
    // The value attribute holds the ingredient group's value key path and the index attribute the
    // line's index, on the text or on the placeholder alike.
    const QString valueKeyPath
        = ConstantManager::defaultManager().constantForKey(RVValueConstantKey, KRIngredientConstantGroup);
    const QVariant index = valueForKey(indexKey);
    const QFont font = FontNames::fontWithName(RVDisplayFont, 12);
    const QString text = string();

    MutableAttributedString result;
    if (!text.isEmpty()) {
        RecipeBuildingAdditions::appendString(result, text,
            { { RVValueAttribute, valueKeyPath }, { RVIndexAttribute, index },
                { NSFontAttributeName, QVariant::fromValue(font) } });
        return result;
    }
    // An empty line shows the grey placeholder only while the recipe's editing flag is true;
    // otherwise the result stays empty and the index attribute below covers a zero-length range.
    const ManagedObject* recipe = objectForKey(recipeKey);
    if (recipe && recipe->valueForKey(QStringLiteral("editing")).toBool()) {
        const QString placeholder = ConstantManager::defaultManager().constantForKey(
            RVPlaceholderConstantKey, KRIngredientConstantGroup);
        RecipeBuildingAdditions::appendPlaceholderString(result, placeholder, valueKeyPath, RVValueAttribute,
            font, QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3));
    }
    result.addAttribute(RVIndexAttribute, index, Range { 0, result.length() });
    return result;
}

void RecipeIngredientMO::setAttributedString(const AttributedString& string)
{
    // Unchanged text stores nothing and skips the parse, including the run's index.
    if (string.string() == this->string())
        return;
    // Trimmed here and again before the parse, so the parsed text equals the stored line and its
    // stretches are kept.
    storeDisplayString(string.string().trimmed());
    setDependentAttributesFromAttributedDisplayString(string);
}

void RecipeIngredientMO::setDependentAttributesFromAttributedDisplayString(const AttributedString& string)
{
    if (string.length() == 0)
        return;
    // Only the first character's index counts; a missing or null one leaves the stored index
    // alone.
    const QVariant index = string.attributeAtIndex(RVIndexAttribute, 0);
    if (index.isValid() && !index.isNull())
        setIndex(index);
    setDependentAttributesFromDisplayString(string.string().trimmed());
}

void RecipeIngredientMO::setDependentAttributesFromDisplayString(const QString& line)
{
    // Forgotten first, so stretches from an older text never survive a parse whose text differs
    // from the stored line.
    forgetRanges();
    const ParsedLine parsed = parseLine(managedObjectContext(), line);
    const bool known = parsed.result.ingredientKind == IngredientLineParser::IngredientKind::Known;
    const bool hasAmount = parsed.result.amountRange.location != Range::NotFound;
    const bool hasUnit = parsed.result.unitRange.location != Range::NotFound;

    m_foundModifiers = parsed.result.modifiers;
    // Stored even when null, clearing a modifier the line no longer names.
    storeValue(parsed.values.modifier, modifierKey);
    // A known ingredient is stored here; any other kind is stored last, once found or created.
    if (known)
        storeValue(QVariant::fromValue(parsed.values.baseIngredient), baseIngredientKey);
    if (hasUnit)
        storeValue(parsed.values.measure, measureKey);
    if (hasAmount)
        storeValue(parsed.values.amount, amountKey);

    // A line that names no amount or unit any more has none: a stale one would scale and convert.
    if (!hasAmount && !isEmpty(primitiveValueForKey(amountKey)))
        storeValue(QVariant(), amountKey);
    if (!hasUnit && !isEmpty(primitiveValueForKey(measureKey)))
        storeValue(QVariant(), measureKey);

    if (!known)
        storeValue(QVariant::fromValue(parsed.values.baseIngredient), baseIngredientKey);

    // Stretches are kept only when the parsed text is the stored line, as setString arranges; they
    // then point into that line.
    if (line == primitiveValueForKey(displayStringKey).toString()) {
        m_amountRange = parsed.result.amountRange;
        m_measureRange = parsed.result.unitRange;
        m_modifierRange = parsed.result.modifierRange;
    }

    // Conversion turns setter rewriting on, so the converted amount and unit replace their
    // stretches in the line just parsed.
    if (UserDefaults::standardUserDefaults().boolForKey(KRConvertUnitsToDefaultMeasurementSystem))
        convertToDefaultMeasurementSystemIfNeeded();
}

std::optional<RecipeIngredientMO::StoredValues> RecipeIngredientMO::storedValuesForString(
    ManagedObjectContext* context, const QString& string)
{
    // Conversion rewrites through the line's object, so no values are offered and the caller has
    // to use an object.
    if (UserDefaults::standardUserDefaults().boolForKey(KRConvertUnitsToDefaultMeasurementSystem))
        return std::nullopt;
    const QString trimmed = string.trimmed();
    StoredValues values = parseLine(context, trimmed).values;
    // parseLine leaves the display string empty; the trimmed text is the one setString would
    // store.
    values.displayString = trimmed;
    return values;
}

QString RecipeIngredientMO::amount() const
{
    return valueForKey(amountKey).toString();
}

QString RecipeIngredientMO::measure() const
{
    return valueForKey(measureKey).toString();
}

QString RecipeIngredientMO::modifier() const
{
    return valueForKey(modifierKey).toString();
}

IngredientMO* RecipeIngredientMO::baseIngredient() const
{
    // Null when the relationship holds no IngredientMO.
    return dynamic_cast<IngredientMO*>(objectForKey(baseIngredientKey));
}

void RecipeIngredientMO::setAmount(const QVariant& amount)
{
    // The line changes only while rewriting is on; otherwise just the stored amount changes.
    if (m_updateFromSetterValues) {
        const QString old = primitiveValueForKey(amountKey).toString();
        // An empty old amount has nothing to find, so the line keeps its text.
        if (!old.isEmpty()) {
            // Example: in "1 can (14 oz)" the remembered {0,1} still holds "1", so setAmount("2")
            // gives "2 can (14 oz)". A search would never take the "1" of "14", which a digit
            // follows.
            const Range at = locateInDisplayString(m_amountRange, old, Qt::CaseSensitive);
            if (at.location != Range::NotFound) {
                replaceInDisplayString(at, amount.toString());
                // The stretch now covers the new text, so a second rewrite finds it.
                m_amountRange = { at.location, amount.toString().size() };
            }
        }
    }
    storeValue(amount, amountKey);
}

void RecipeIngredientMO::setMeasure(const QVariant& measure)
{
    const QString trimmed = measure.toString().trimmed();
    if (m_updateFromSetterValues) {
        UnitsEngine& units = UnitsEngine::defaultEngine();
        // Matched by unit, not by text: the stored measure lacks the plural ending, so "cup" must
        // still find "cups" in the line.
        const MeasurementUnitPtr oldUnit = units.unitForName(primitiveValueForKey(measureKey).toString());
        if (oldUnit) {
            const QString line = string();
            Range at = noRange;
            // The remembered stretch counts only while it lies in the line and still names the old
            // unit.
            if (m_measureRange.location != Range::NotFound && maxRange(m_measureRange) <= line.size()
                && units.unitForName(line.mid(m_measureRange.location, m_measureRange.length)) == oldUnit)
                at = m_measureRange;
            else {
                // Longest names first, so "cups" goes whole rather than as "cup" and a stray "s".
                for (const QString& name : ParsingEngine::unitNamesInString(line)) {
                    if (units.unitForName(name) != oldUnit)
                        continue;
                    // Searched from scratch: the first standalone occurrence of this name.
                    at = locateInDisplayString(noRange, name, Qt::CaseSensitive);
                    if (at.location != Range::NotFound)
                        break;
                }
            }
            // When no occurrence is found the line keeps its text, while the new measure is still
            // stored.
            if (at.location != Range::NotFound) {
                replaceInDisplayString(at, trimmed);
                m_measureRange = { at.location, trimmed.size() };
            }
        }
    }
    // A null measure stays null rather than becoming empty text.
    storeValue(measure.isNull() ? QVariant() : QVariant(trimmed), measureKey);
}

void RecipeIngredientMO::setModifier(const QVariant& modifier)
{
    if (m_updateFromSetterValues) {
        const QString old = primitiveValueForKey(modifierKey).toString();
        if (!old.isEmpty()) {
            // Same scheme as the amount: the remembered stretch first, else the first standalone
            // match of the old modifier.
            const Range at = locateInDisplayString(m_modifierRange, old, Qt::CaseSensitive);
            if (at.location != Range::NotFound) {
                replaceInDisplayString(at, modifier.toString());
                m_modifierRange = { at.location, modifier.toString().size() };
            }
        }
    }
    storeValue(modifier, modifierKey);
}

void RecipeIngredientMO::setBaseIngredient(const QVariant& ingredient)
{
    ManagedObject* object = nullptr;
    // A string is a name, found or created as an Ingredient in this line's context.
    if (ingredient.typeId() == QMetaType::QString)
        object = BaseMOAdditions::findOrCreateManagedObjectForName(
            ingredient.toString(), QStringLiteral("Ingredient"), managedObjectContext());
    else
        object = dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(ingredient));
    // An object that is no IngredientMO is stored without any rewrite of the line.
    auto* newIngredient = dynamic_cast<IngredientMO*>(object);
    if (m_updateFromSetterValues && newIngredient) {
        const QString line = string();
        const QString newName = newIngredient->name();
        const IngredientMO* current = baseIngredient();
        // No rewrite happens when there is no current ingredient, the new name is empty, or the
        // line already names the new ingredient as a word.
        if (current && !newName.isEmpty() && !containsWord(line, newName)) {
            const QString oldName = current->name();
            // The line may hold the name without its plural ending, as the parser allows.
            QStringList spellings { oldName };
            // Example: "tomatoes" is tried whole, then as "tomato"; "walnuts" whole, then
            // "walnut".
            if (oldName.endsWith(QLatin1String("es"), Qt::CaseInsensitive))
                spellings << oldName.chopped(2);
            else if (oldName.endsWith(QLatin1Char('s'), Qt::CaseInsensitive))
                spellings << oldName.chopped(1);
            for (const QString& spelling : spellings) {
                if (spelling.isEmpty())
                    continue;
                // Takes the first match anywhere, case-insensitive, with no word-boundary test.
                const qsizetype at = line.indexOf(spelling, 0, Qt::CaseInsensitive);
                if (at < 0)
                    continue;
                // A plural ending after the old name goes with it: "walnuts" becomes "pecans",
                // not "pecanss".
                qsizetype length = spelling.size();
                const QStringView after = QStringView(line).mid(at + length);
                // The ending joins the stretch only if a non-letter or the end of the line follows
                // it.
                if (after.startsWith(QLatin1String("es"), Qt::CaseInsensitive)
                    && (after.size() == 2 || !after.at(2).isLetter()))
                    length += 2;
                else if (after.startsWith(QLatin1Char('s'), Qt::CaseInsensitive)
                    && (after.size() == 1 || !after.at(1).isLetter()))
                    length += 1;
                replaceInDisplayString({ at, length }, newName);
                // Only the first spelling found is replaced.
                break;
            }
        }
    }
    storeValue(QVariant::fromValue(object), baseIngredientKey);
}

void RecipeIngredientMO::setIndex(const QVariant& index)
{
    storeValue(index, indexKey);
}

Decimal RecipeIngredientMO::decimalAmount() const
{
    return BaseMOAdditions::amountForKey(this, amountKey);
}

MeasurementUnitPtr RecipeIngredientMO::unitForMeasure() const
{
    return BaseMOAdditions::unitForKey(this, measureKey);
}

void RecipeIngredientMO::convertToDefaultMeasurementSystemIfNeeded()
{
    // On for the two setters, so each rewrites its stretch of the line; left off afterwards.
    m_updateFromSetterValues = true;
    UnitsEngine& units = UnitsEngine::defaultEngine();
    const MeasurementUnitPtr unit = unitForMeasure();
    // As a cook measures it, as Convert to… writes it: "240 ml", never "236.6 ml"; spoons stay.
    if (unit && units.shouldConvertUnitToDefaultMeasurementSystem(unit.get())) {
        const KitchenRounding rounding(units, units.defaultMeasurementSystem());
        // Nothing is changed when the rounding gives no converted amount.
        if (const std::optional<KitchenRounding::Amount> converted
            = rounding.converted(decimalAmount(), unit)) {
            // Amount first, then measure; each setter finds its own stretch.
            setAmount(converted->text);
            setMeasure(converted->unitText);
        }
    }
    m_updateFromSetterValues = false;
}

void RecipeIngredientMO::scaleByFactor(const Decimal& factor)
{
    // A zero or invalid factor leaves everything, the card included, as it is.
    if (factor.isZero() || !factor.isValid())
        return;
    Decimal amount = decimalAmount();
    const QString line = string();
    // "a pinch salt", "an egg": the article is the amount, one.
    qsizetype article = 0;
    // Only a line with no amount can take its article as one.
    if (primitiveValueForKey(amountKey).toString().trimmed().isEmpty()) {
        // The count is the article's letters without its space: "a " gives 1, "an " gives 2.
        for (const QLatin1String word : { QLatin1String("a "), QLatin1String("an ") })
            if (line.startsWith(word, Qt::CaseInsensitive))
                article = word.size() - 1;
        if (article > 0)
            amount = Decimal::fromInt(1);
    }
    // Example: "a pinch salt" by 3: the amount 1 becomes 3 and the line "3 pinch salt"; the rest
    // is put into agreement when isPlural differs for 1 and 3.
    const Decimal scaled = amount.decimalNumberByMultiplyingBy(factor);
    const QString text = kitchenAmountText(scaled);
    if (!text.isEmpty()) {
        if (article > 0) {
            replaceInDisplayString({ 0, article }, text);
            m_amountRange = { 0, text.size() };
            // Stored directly, because setAmount would look for an old amount the line never had.
            storeValue(text, amountKey);
        } else {
            // Rewriting is switched on just for this call.
            m_updateFromSetterValues = true;
            setAmount(text);
            m_updateFromSetterValues = false;
        }
        // The unit or the noun follows the amount into the plural (or back).
        const bool plural = NounAgreement::isPlural(scaled);
        const QString now = string();
        // Agreement needs a known amount stretch inside the line, since the rest is measured from
        // its end.
        if (plural != NounAgreement::isPlural(amount) && m_amountRange.location != Range::NotFound
            && maxRange(m_amountRange) <= now.size()) {
            // Example: "2 cups flour" with the amount at {0,1} gives the rest {1,11}.
            const Range rest { maxRange(m_amountRange), now.size() - maxRange(m_amountRange) };
            MeasurementUnitPtr unit = unitForMeasure();
            // The generic unit is passed on as no unit at all.
            if (unit == UnitsEngine::genericUnit())
                unit = nullptr;
            const QString agreed = NounAgreement::agree(now.mid(rest.location), plural, unit.get());
            if (agreed != now.mid(rest.location))
                replaceInDisplayString(rest, agreed);
        }
    }
    // Reached for any valid factor, even when no text could be written.
    BaseMOAdditions::refreshDisplayString(this);
}

QString RecipeIngredientMO::constantGroupKey() const
{
    return KRIngredientConstantGroup;
}

QVariant RecipeIngredientMO::valueForKey(const QString& key) const
{
    // Computed values from ItemRun come before the stored ones.
    if (const std::optional<QVariant> value = ItemRun::computedValueForKey(*this, key))
        return *value;
    return BaseMO::valueForKey(key);
}

void RecipeIngredientMO::setValueForKey(const QVariant& value, const QString& key)
{
    // Each known key goes to its setter, so key-value writes parse and rewrite like direct calls;
    // other keys go to BaseMO.
    if (key == QLatin1String("attributedString"))
        setAttributedString(value.value<AttributedString>());
    else if (key == QLatin1String("string"))
        setString(value.toString());
    else if (key == amountKey)
        setAmount(value);
    else if (key == measureKey)
        setMeasure(value);
    else if (key == modifierKey)
        setModifier(value);
    else if (key == baseIngredientKey)
        setBaseIngredient(value);
    else if (key == indexKey)
        setIndex(value);
    else
        BaseMO::setValueForKey(value, key);
}

QStringList RecipeIngredientMO::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    QStringList keys = BaseMO::keyPathsForValuesAffectingValueForKey(key);
    // The card run depends on every stored part of the line, so a change to any of them reaches
    // observers of attributedString.
    if (key == QLatin1String("attributedString"))
        keys << measureKey << amountKey << indexKey << modifierKey << baseIngredientKey << displayStringKey;
    return keys;
}

void RecipeIngredientMO::storeValue(const QVariant& value, const QString& key)
{
    if (key == baseIngredientKey) {
        // Relationships go through the managed object so that the inverse follows.
        BaseMO::setValueForKey(value, key);
        return;
    }
    // Notifications wrap a primitive set, so observers hear of the change without this class's
    // setters running again.
    willChangeValueForKey(key);
    setPrimitiveValue(value, key);
    didChangeValueForKey(key);
}

void RecipeIngredientMO::storeDisplayString(const QString& text)
{
    storeValue(text, displayStringKey);
}

void RecipeIngredientMO::replaceInDisplayString(Range range, const QString& replacement)
{
    QString line = string();
    // A missing stretch, or one past the line's end, does nothing.
    if (range.location == Range::NotFound || maxRange(range) > line.size())
        return;
    line.replace(range.location, range.length, replacement);
    const qsizetype delta = replacement.size() - range.length;
    // A stretch after the replaced one moves by delta, one that overlaps it is forgotten, and one
    // before it stays; the replaced stretch is left for the caller to set. Example: replacing the
    // amount {0,1} of "1 cup sugar" with "1 1/2" moves the measure from {2,3} to {6,3}.
    for (Range* remembered : { &m_amountRange, &m_measureRange, &m_modifierRange }) {
        if (remembered->location == Range::NotFound || *remembered == range)
            continue;
        if (remembered->location >= maxRange(range))
            remembered->location += delta;
        else if (maxRange(*remembered) > range.location)
            *remembered = noRange; // overlapped: no longer known
    }
    storeDisplayString(line);
}

Range RecipeIngredientMO::locateInDisplayString(
    Range remembered, const QString& text, Qt::CaseSensitivity cs) const
{
    const QString line = string();
    // The remembered stretch is trusted when it lies within the line and still reads the text
    // under the given case rule.
    if (remembered.location != Range::NotFound && maxRange(remembered) <= line.size()
        && QStringView(line).mid(remembered.location, remembered.length).compare(text, cs) == 0)
        return remembered;
    // Empty text would match everywhere, so it finds nothing.
    if (text.isEmpty())
        return noRange;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(text, from, cs);
        if (at < 0)
            return noRange;
        const qsizetype end = at + text.size();
        // A slash counts as a word character: in "1/2 cup, 1 tbsp" the "1" at 0 is skipped and the
        // one at 9 is returned as {9,1}.
        const bool freeBefore = at == 0 || !isWordCharacter(line.at(at - 1));
        const bool freeAfter = end >= line.size() || !isWordCharacter(line.at(end));
        if (freeBefore && freeAfter)
            return { at, text.size() };
        from = at + 1;
    }
}

void RecipeIngredientMO::forgetRanges()
{
    m_amountRange = noRange;
    m_measureRange = noRange;
    m_modifierRange = noRange;
}
