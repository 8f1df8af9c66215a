// The values of a card's lines: the recipe's fields, its ingredient lines with their units and
// ingredients, its directions and notes, and the named objects its fields refer to.
#include "BLStringUtilities.h"
#include "BaseMOAdditions.h"
#include "EntityDescription.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ParsingEngine.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "UnitsEngine.h"
#include "VRCManagedObjectReader.h"

#include <QRegularExpression>
#include <limits>
#include <mutex>
#include <optional>

using BLStringUtilities::viewByTrimmingWhitespaceAndNewlines;

namespace
{

const QString indexKey = QStringLiteral("index");
const QString textKey = QStringLiteral("text");

// A view as a string key for a look-up, without copying it: never to be kept.
QString lookUpKey(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

QVariant objectVariant(ManagedObject* object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}

// The leading integer of a text, as a 64-bit online identifier is read: "12abc" is 12, "x" is 0.
qint64 longLongValue(QStringView text)
{
    text = viewByTrimmingWhitespaceAndNewlines(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 value = 0;
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + quint64(text.at(i).unicode() - u'0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return negative ? -qint64(value) : qint64(value);
}

// The leading decimal number of a text ("1.5 beta" is 1.5); nothing when it starts with none.
std::optional<double> leadingNumber(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(0).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Where `name` followed by one space starts a word of text, ignoring case; -1 when nowhere.
qsizetype wordFollowedBySpace(const QString& text, const QString& name, qsizetype from = 0)
{
    const QString pattern = name + u' ';
    for (qsizetype at = text.indexOf(pattern, from, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(pattern, at + 1, Qt::CaseInsensitive)) {
        if (at == 0 || !text.at(at - 1).isLetterOrNumber())
            return at;
    }
    return -1;
}

// Unit lookups share the engine with the main thread: every read and addition holds its lock.
MeasurementUnitPtr unitNamed(const QString& text)
{
    UnitsEngine& engine = UnitsEngine::defaultEngine();
    std::lock_guard<UnitsEngine> guard(engine);
    return engine.unitForName(text);
}

QStringList unitNamesIn(const QString& text)
{
    UnitsEngine& engine = UnitsEngine::defaultEngine();
    std::lock_guard<UnitsEngine> guard(engine);
    return ParsingEngine::unitNamesInString(text);
}

// The display name of the unit the text names. A word no unit answers to becomes a unit for this
// run only: text from elsewhere must not add to the user's own units. *added tells which.
QString measureForText(const QString& text, bool* added)
{
    UnitsEngine& engine = UnitsEngine::defaultEngine();
    std::lock_guard<UnitsEngine> guard(engine);
    MeasurementUnitPtr unit = engine.unitForName(text);
    *added = !unit;
    if (!unit) {
        unit = MeasurementUnit::measurementUnitWithName(text);
        unit->setType(MeasurementUnit::TypeNone);
        unit->setCaseSensitive(false);
        unit->setTransient(true);
        engine.addUnit(unit);
    }
    return unit->preferredDisplayName();
}

} // namespace

void VRCManagedObjectReader::parseLine(QStringView line, RecipeMO* recipe)
{
    if (!recipe)
        return;
    // The tag before the first ":" and the whole rest; no ":" gives the line and an empty value.
    const qsizetype colon = line.indexOf(u':');
    const QStringView tag = colon < 0 ? line : line.first(colon);
    const QStringView value = colon < 0 ? QStringView(u"") : line.sliced(colon + 1);
    if (tag == VRCOnlineIDTag) {
        recipe->setValueForKey(longLongValue(value), QStringLiteral("onlineID"));
        recipe->setValueForKey(false, QStringLiteral("createdLocally"));
        return;
    }
    const auto key = quickKeyTranslationTags().constFind(lookUpKey(tag));
    if (key != quickKeyTranslationTags().constEnd()) {
        if (*key == QLatin1String("rating")) {
            // The rating setter takes a number from 0 to 5; text that is none is left out.
            if (const std::optional<double> rating = leadingNumber(value))
                recipe->setValueForKey(*rating, *key);
            else if (!isEmpty(value))
                Log::log(QStringLiteral("VRCManagedObjectReader: rating is no number: %1")
                             .arg(loggable(value.toString())));
            return;
        }
        recipe->setValueForKey(isEmpty(value) ? QVariant() : QVariant(value.toString()), *key);
        return;
    }
    if (tag == VRCIngredientTag)
        parseIngredientLine(value, recipe);
    else if (tag == VRCDirectionTag)
        parseDirectionLine(value, recipe);
    else if (tag == VRCNoteTag)
        parseNoteLine(value, recipe);
    else if (tag == VRCCategoryTag)
        setCategoryName(value, recipe);
    else if (tag == VRCCuisineTag)
        setCuisineName(value, recipe);
    else if (tag == VRCKitchenTag)
        setKitchenName(value, recipe);
    else if (tag == VRCVersionTag) {
        if (value == VRCMaxSupportedVersionString)
            return;
        const std::optional<double> version = leadingNumber(value);
        if (version.value_or(0) > leadingNumber(VRCMaxSupportedVersionString).value_or(0))
            Log::log(QStringLiteral("VRCManagedObjectReader: Unsupported VRC version!"));
    } else {
        Log::log(QStringLiteral("Unhandled tag: <%1> in line: %2")
                     .arg(loggable(tag.toString()), loggable(line.toString())));
    }
}

void VRCManagedObjectReader::parseIngredientLine(QStringView text, RecipeMO* recipe)
{
    // "index:amount;measure;modifier;name[;line as written]": the line as written keeps any
    // further semicolons. The fields are taken in place, without a list of copies per line.
    const qsizetype colon = text.indexOf(u':');
    QStringView fields[4];
    qsizetype separators = 0;
    qsizetype start = colon + 1;
    for (; colon >= 0 && separators < 4; ++separators) {
        const qsizetype at = text.indexOf(u';', start);
        if (at < 0)
            break;
        fields[separators] = text.sliced(start, at - start);
        start = at + 1;
    }
    if (separators < 3) {
        Log::log(QStringLiteral("Bad ingredient line, too few pieces: %1").arg(loggable(text.toString())));
        return;
    }
    const bool hasTail = separators == 4;
    if (!hasTail)
        fields[3] = text.sliced(start);
    const QString tail = hasTail ? text.sliced(start).toString() : QString();

    const qint64 index = integerValue(text.first(colon));
    const QString amount = isEmpty(fields[0]) ? QStringLiteral("") : fields[0].toString();
    QStringView measureText = isEmpty(fields[1]) ? QStringView() : fields[1];
    QString measureInTail;
    if (measureText.isEmpty() && hasTail) {
        measureInTail = measureInText(tail);
        measureText = measureInTail;
    }
    QString measure = measureText.isEmpty() ? QStringLiteral("") : displayMeasure(measureText);

    const QString modifier = isEmpty(fields[2]) ? QStringLiteral("") : fields[2].toString();

    ManagedObject* ingredient = nullptr;
    if (const NameParts& parts = nameParts(fields[3]); parts.named) {
        if (measure.isEmpty())
            measure = parts.unit;
        if (!parts.name.isEmpty())
            ingredient = ingredientNamed(parts.name);
    }

    QString display = tail;
    if (!hasTail) {
        const QString ingredientName
            = ingredient ? ingredient->valueForKey(QStringLiteral("name")).toString() : QString();
        display = QStringLiteral("");
        for (const QString& part : { amount, measure, modifier, ingredientName }) {
            if (!part.isEmpty())
                display += part + u' ';
        }
    }
    if (m_rowsThisRead) {
        // The line's measure setter keeps it trimmed.
        m_listRows[IngredientRows].rows.append(
            { index, amount, modifier, measure.trimmed(), objectVariant(ingredient), display });
        return;
    }
    ManagedObject* line
        = EntityDescription::insertNewObjectForEntityForName(QStringLiteral("RecipeIngredient"), m_context);
    if (!line)
        return;
    line->setValueForKey(index, indexKey);
    line->setValueForKey(amount, QStringLiteral("amount"));
    line->setValueForKey(modifier, QStringLiteral("modifier"));
    line->setValueForKey(measure, QStringLiteral("measure"));
    line->setValueForKey(objectVariant(ingredient), QStringLiteral("baseIngredient"));
    line->setValueForKey(display, QStringLiteral("displayString"));
    if (m_convertUnits) {
        if (auto* ingredientLine = dynamic_cast<RecipeIngredientMO*>(line))
            ingredientLine->convertToDefaultMeasurementSystemIfNeeded();
    }
    line->setValueForKey(objectVariant(recipe), QStringLiteral("recipe"));
}

// Cards repeat their units and ingredients: what the units engine answers for a text is asked
// once a read, until a unit is added.
QString VRCManagedObjectReader::measureInText(QStringView textView)
{
    if (const auto known = m_measuresInText.constFind(lookUpKey(textView)); known != m_measuresInText.cend())
        return *known;
    const QString text = textView.toString();
    QString measureText;
    for (const QString& name : unitNamesIn(text)) {
        const qsizetype at = wordFollowedBySpace(text, name);
        if (at >= 0) {
            measureText = text.mid(at, name.size());
            break;
        }
    }
    m_measuresInText.insert(text, measureText);
    return measureText;
}

QString VRCManagedObjectReader::displayMeasure(QStringView textView)
{
    if (const auto known = m_displayMeasures.constFind(lookUpKey(textView));
        known != m_displayMeasures.cend())
        return *known;
    const QString text = textView.toString();
    bool added = false;
    const QString measure = measureForText(text, &added);
    if (added)
        forgetUnitAnswers();
    m_displayMeasures.insert(text, measure);
    return measure;
}

// The unit words of a name come out of it; the first one is the line's measure when it has none.
const VRCManagedObjectReader::NameParts& VRCManagedObjectReader::nameParts(QStringView textView)
{
    if (const auto known = m_nameParts.constFind(lookUpKey(textView)); known != m_nameParts.cend())
        return *known;
    const QString text = textView.toString();
    NameParts parts;
    parts.named = !isEmpty(text) && !unitNamed(text);
    if (parts.named) {
        QString name = text;
        for (const QString& unitName : unitNamesIn(name)) {
            for (qsizetype at = wordFollowedBySpace(name, unitName); at >= 0;
                 at = wordFollowedBySpace(name, unitName, at)) {
                if (parts.unit.isEmpty())
                    parts.unit = name.mid(at, unitName.size());
                name.remove(at, unitName.size() + 1);
            }
        }
        parts.name = BLStringUtilities::stringByTrimmingWhitespaceAndNewlines(name);
    }
    return *m_nameParts.insert(text, parts);
}

void VRCManagedObjectReader::forgetNames()
{
    m_namedObjects.clear();
    m_ingredients.clear();
    forgetUnitAnswers();
}

void VRCManagedObjectReader::forgetUnitAnswers()
{
    m_measuresInText.clear();
    m_displayMeasures.clear();
    m_nameParts.clear();
}

void VRCManagedObjectReader::parseDirectionLine(QStringView value, RecipeMO* recipe)
{
    addItem(QStringLiteral("Direction"), value, recipe);
}

void VRCManagedObjectReader::parseNoteLine(QStringView value, RecipeMO* recipe)
{
    addItem(QStringLiteral("Note"), value, recipe);
}

void VRCManagedObjectReader::addItem(const QString& entityName, QStringView value, RecipeMO* recipe)
{
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        Log::log(QStringLiteral("VRCManagedObjectReader: Bad %1 line, no index: %2")
                     .arg(entityName.toLower(), loggable(value.toString())));
        return;
    }
    const qint64 index = integerValue(value.first(colon));
    // An item without text, as every recipe's empty note is written, comes back without text.
    const QStringView text = value.sliced(colon + 1);
    const QVariant textValue = isEmpty(text) ? QVariant() : QVariant(text.toString());
    if (m_rowsThisRead) {
        m_listRows[entityName == QLatin1String("Note") ? NoteRows : DirectionRows].rows.append(
            { index, textValue });
        return;
    }
    ManagedObject* item = EntityDescription::insertNewObjectForEntityForName(entityName, m_context);
    if (!item)
        return;
    item->setValueForKey(index, indexKey);
    item->setValueForKey(textValue, textKey);
    item->setValueForKey(objectVariant(recipe), QStringLiteral("recipe"));
}

void VRCManagedObjectReader::setCategoryName(QStringView name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Category"), QStringLiteral("category"), recipe);
}

void VRCManagedObjectReader::setCuisineName(QStringView name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Cuisine"), QStringLiteral("cuisine"), recipe);
}

void VRCManagedObjectReader::setKitchenName(QStringView name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Kitchen"), QStringLiteral("kitchen"), recipe);
}

void VRCManagedObjectReader::setVocabularyName(
    QStringView name, const QString& entityName, const QString& key, RecipeMO* recipe)
{
    ManagedObject* object = nullptr;
    if (!isEmpty(name)) {
        // A lookup is a fetch, and many cards share few names: each name is looked up once a read.
        // The key is put together in a text kept for it, made anew only when it was kept.
        m_namedKey.resize(0);
        m_namedKey.append(entityName).append(u':').append(name);
        if (const auto known = m_namedObjects.constFind(m_namedKey);
            known != m_namedObjects.cend() && *known) {
            object = *known;
        } else {
            object = vocabularyObject(m_namedKey, name.toString(), entityName);
            m_namedObjects.insert(m_namedKey, object);
        }
    }
    recipe->setValueForKey(objectVariant(object), key);
}

// A long text is read over many passes of the run loop, between which the user may rename or
// delete what an earlier read found: it is known again only while it still bears the name.
ManagedObject* VRCManagedObjectReader::vocabularyObject(
    const QString& named, const QString& name, const QString& entityName)
{
    if (m_vocabularyContext != m_context) {
        m_vocabulary.clear();
        m_vocabularyContext = m_context;
    }
    if (const auto id = m_vocabulary.constFind(named); id != m_vocabulary.cend()) {
        ManagedObject* object = m_context->objectRegisteredForID(*id);
        if (object && !object->isDeleted() && object->valueForKey(QStringLiteral("name")).toString() == name)
            return object;
    }
    ManagedObject* object = BaseMOAdditions::findOrCreateManagedObjectForName(name, entityName, m_context);
    if (object)
        m_vocabulary.insert(named, object->objectID());
    return object;
}

ManagedObject* VRCManagedObjectReader::ingredientNamed(const QString& name)
{
    ManagedObject*& known = m_ingredients[name];
    if (!known)
        known = lookUpIngredient(name);
    return known;
}

ManagedObject* VRCManagedObjectReader::lookUpIngredient(const QString& name)
{
    if (!m_trie)
        m_trie = IngredientTrie::ingredientTrieForContext(m_context);
    if (!m_trie) {
        // Without a trie every lookup is a fetch; the names of this read are remembered.
        ManagedObject*& ingredient = m_namedObjects[QStringLiteral("Ingredient:") + name];
        if (!ingredient)
            ingredient = BaseMOAdditions::findOrCreateManagedObjectForName(
                name, QStringLiteral("Ingredient"), m_context);
        return ingredient;
    }
    if (!m_trie->containsIngredient(name))
        m_trie->addIngredient(name);
    return m_trie->ingredientObjectForKey(name);
}
