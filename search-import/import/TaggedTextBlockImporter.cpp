#include "TaggedTextBlockImporter.h"

#include "ConstantManager.h"
#include "EntityDescription.h"
#include "IngredientTrie.h"
#include "KitchoraServices.h"
#include "LineKinds.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ParsingEngine.h"
#include "RecipeCollection.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RecipeYieldAndTimes.h"
#include "RegexKitAdditions.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <optional>
#include <utility>

using namespace RegexKitAdditions;

namespace
{

const QString ingredientsKey = QStringLiteral("ingredients");
const QString directionsKey = QStringLiteral("directions");
const QString notesKey = QStringLiteral("notes");
const QString indexKey = QStringLiteral("index");
const QString recipeKey = QStringLiteral("recipe");
const QString textKey = QStringLiteral("text");

// ASCII double quote and the typographic marks that stand for one.
bool isQuoteCharacter(QChar c)
{
    switch (c.unicode()) {
    case 0x0022:
    case 0x02BA:
    case 0x02EE:
    case 0x02DD:
    case 0x030B:
    case 0x030F:
        return true;
    default:
        return false;
    }
}

bool isAlphanumeric(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool isLetter(QChar c)
{
    return c.isLetter() || c.isMark();
}

// Trimmed from both ends of an ingredient line: all but letters, digits, quote marks, ")", "."
// and ":", so bullets, dashes and an opening parenthesis go and "(optional)" keeps its end.
bool isIngredientTrimmingCharacter(QChar c)
{
    return !(isAlphanumeric(c) || isQuoteCharacter(c) || c == u')' || c == u'.' || c == u':');
}

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isWhitespaceOrLineEnd(QChar c)
{
    return c.isSpace() || isLineEnd(c);
}

// One past the line end of the line holding `position` ("\r\n" is one line end).
qsizetype endOfLine(const QString& text, qsizetype position)
{
    qsizetype i = position;
    while (i < text.size() && !isLineEnd(text.at(i)))
        ++i;
    if (i == text.size())
        return i;
    if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
        return i + 2;
    return i + 1;
}

template <typename Predicate> QString trimmedBy(const QString& text, Predicate trims)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(text.at(start)))
        ++start;
    while (end > start && trims(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

// A yield or time line as pages write it, its value after the words that say what it is:
// "Serves 8" gives "8", "Total time: 1 hour" gives "1 hour".
QString withoutValueWords(const QString& group, const QString& value)
{
    static const QRegularExpression yieldWords(
        QStringLiteral("^(?:serves|servings?|yields?|makes|portions?)\\b[\\s:.-]*(?=\\S)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression timeWords(
        QStringLiteral("^(?:(?:total|prep(?:aration)?|cook(?:ing)?|active|baking|bake)\\s*(?:time)?|time|"
                       "ready in)\\b[\\s:.-]*(?=\\S)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression* words = group == KRYieldConstantGroup ? &yieldWords
        : group == KRTotalTimeConstantGroup                         ? &timeWords
                                                                    : nullptr;
    if (!words)
        return value;
    const QRegularExpressionMatch match = words->match(value);
    return match.hasMatch() ? value.mid(match.capturedLength()) : value;
}

// A yield or time block that states no value and says nothing else either: only the words of a
// label ("Serves", "Time") or a heading. A block of words ("two loaves", "an hour") is kept as
// written.
bool statesNothing(const QString& text)
{
    static const QRegularExpression labelWords(
        QStringLiteral("^(?:[\\W_]|serves|servings?|yields?|makes|portions?|total|prep(?:aration)?|"
                       "cook(?:ing)?|times?|ready|in|active|bake|baking)*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return ParsingEngine::isHeadingLine(text) || labelWords.match(text).hasMatch();
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Sets the recipe's yield and times from the values its yield and time blocks state; each block
// may state the other's values too ("Serves 4. Prep 10 minutes"), which count where the other
// block is missing or states none. A block that states no value keeps its words when they say
// something, as typed.
void setYieldAndTimes(RecipeMO* recipe, const QString& yieldBlock, const QString& timeBlock)
{
    using Values = RecipeYieldAndTimes;
    const Values fromYield = Values::ofText(yieldBlock, Values::Field::Yield);
    const Values fromTime = Values::ofText(timeBlock, Values::Field::Time);
    QString yield = !fromYield.yield.isEmpty() ? fromYield.yield : fromTime.yield;
    if (yield.isEmpty() && !yieldBlock.isEmpty() && !hasDigit(yieldBlock) && !statesNothing(yieldBlock))
        yield = withoutValueWords(KRYieldConstantGroup, yieldBlock);
    if (!yield.isEmpty())
        recipe->setValueForKey(yield, QStringLiteral("yield"));
    const Values& times = fromTime.hasTime() ? fromTime : fromYield;
    // Words kept as a time must speak of one ("an hour", "overnight"): a line the area took by
    // mistake is none.
    static const QRegularExpression timeWords(
        QStringLiteral("\\b(?:hours?|minutes?|mins?|overnight|days?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!times.hasTime()) {
        if (!timeBlock.isEmpty() && !hasDigit(timeBlock) && !statesNothing(timeBlock)
            && timeWords.match(timeBlock).hasMatch())
            recipe->setValueForKey(
                withoutValueWords(KRTotalTimeConstantGroup, timeBlock), QStringLiteral("totalTime"));
        return;
    }
    const std::pair<int, const char*> fields[] = { { times.prepMinutes, "prepTime" },
        { times.cookMinutes, "cookTime" }, { times.totalMinutes, "totalTime" } };
    for (const auto& [minutes, key] : fields) {
        if (minutes >= 0)
            recipe->setValueForKey(Values::durationText(minutes), QString::fromLatin1(key));
    }
}

// A heading's words around a recipe's name: "Recipe: Apple Pie Bars", "Let's Make Apple Pie
// Bars", "Apple Pie Bars Recipe" and a wiki's "Cookbook:Apple Pie Bars" (its namespace, glued to
// the page's name) name "Apple Pie Bars".
QString withoutNameWrapping(const QString& name)
{
    static const QRegularExpression before(
        QStringLiteral("^(?:recipe\\s*:|let[\u2019']?s\\s+make\\b|[a-z]+:(?=[a-z]))\\s*(?=\\S)"),
        QRegularExpression::CaseInsensitiveOption);
    // After two words at least: "Grandma's Recipe" names nothing else.
    static const QRegularExpression after(
        QStringLiteral("^(\\S+\\s+\\S.*?)\\s+recipe$"), QRegularExpression::CaseInsensitiveOption);
    QString named = name.trimmed();
    if (const QRegularExpressionMatch match = before.match(named); match.hasMatch())
        named = named.mid(match.capturedLength());
    if (const QRegularExpressionMatch match = after.match(named); match.hasMatch())
        named = match.captured(1);
    return named;
}

QString withoutEnclosingQuotes(const QString& text)
{
    if (text.isEmpty() || !isQuoteCharacter(text.front()) || !isQuoteCharacter(text.back()))
        return text;
    return trimmedBy(text, isQuoteCharacter);
}

QString spacesForWhitespace(QString text)
{
    for (QChar& c : text) {
        if (isWhitespaceOrLineEnd(c))
            c = u' ';
    }
    return text;
}

QString singleSpaced(const QString& text)
{
    static const RKRegex runsOfSpaces(QStringLiteral(" {2,}"));
    if (!text.contains(QLatin1String("  ")))
        return text;
    return stringByMatching(text, runsOfSpaces, RKReplaceAll, QStringLiteral(" "));
}

// Each word (a run between spaces, tabs and line ends) with an initial capital, the rest lower.
QString capitalized(const QString& text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (isWhitespaceOrLineEnd(c)) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

QVariant objectVariant(ManagedObject* object)
{
    return QVariant::fromValue(object);
}

// The items of a list are replaced, not kept beside the new ones: an item without its recipe
// would stay in the store for good.
void removeItems(RecipeMO* recipe, const QString& key)
{
    ManagedObjectContext* context = recipe->managedObjectContext();
    for (ManagedObject* item : recipe->objectsForKey(key)) {
        if (auto* base = dynamic_cast<BaseMO*>(item)) {
            base->deleteFromManagedObjectContext();
        } else {
            context->deleteObject(item);
            item->setValueForKey(QVariant(), recipeKey);
        }
    }
}

ManagedObject* insertItem(RecipeMO* recipe, const QString& entity, qint64 index)
{
    ManagedObject* item
        = EntityDescription::insertNewObjectForEntityForName(entity, recipe->managedObjectContext());
    if (!item)
        return nullptr;
    item->setValueForKey(index, indexKey);
    item->setValueForKey(objectVariant(recipe), recipeKey);
    return item;
}

// The first word of a line, as "^\w+" finds it; empty when the line starts with none.
QString firstWord(const QString& line)
{
    static const RKRegex word(QStringLiteral("^\\w+"));
    const Range range = rangeOfRegex(line, word);
    return range.location == Range::NotFound ? QString() : line.sliced(range.location, range.length);
}

bool startsKnownIngredient(const QString& word, ManagedObjectContext* context)
{
    if (word.isEmpty())
        return false;
    const std::shared_ptr<IngredientTrie> trie = IngredientTrie::ingredientTrieForContext(context);
    // The whole word: "In" begins "instant coffee" but starts no ingredient's name.
    return trie && (trie->bucketForString(word) || !trie->completionsFromString(word + u' ').isEmpty());
}

// Whether an amount line names its unit ("1 clove", "70 g") beside its number.
bool hasUnitWord(const QString& amount)
{
    return std::any_of(amount.begin(), amount.end(), [](QChar c) { return c.isLetter(); });
}

// The ingredient lines of a block: headings and empty lines go, bullets and enclosing quotes are
// trimmed, and an amount on a line of its own joins the line after it.
QStringList ingredientLines(const QString& block)
{
    QStringList lines;
    // An amount on a line of its own, waiting for the rest of its line.
    QString amount;
    for (qsizetype position = 0; position < block.size();) {
        const qsizetype end = endOfLine(block, position);
        const QString raw = block.sliced(position, end - position);
        position = end;
        // A shop's line ("Add to cart", "1 tbsp needed") names no ingredient.
        if ((ParsingEngine::isHeadingLine(raw) && !LineKinds::namesAfterColon(raw))
            || LineKinds::isShopLine(LineKinds::plainWords(raw)))
            continue;
        QString line = trimmedBy(raw, isIngredientTrimmingCharacter);
        line = singleSpaced(spacesForWhitespace(withoutEnclosingQuotes(line)));
        if (line.isEmpty())
            continue;
        // An amount with its unit ("1 clove") over a line with an amount of its own ("1 cinnamon
        // stick") is an ingredient of its own, not the start of the next.
        if (!amount.isEmpty() && hasUnitWord(amount) && LineKinds::isAmountCharacter(line.front())) {
            lines.append(amount);
            amount.clear();
        }
        if (ParsingEngine::isAmountOnlyLine(line)) {
            amount = amount.isEmpty() ? line : amount + u' ' + line;
            continue;
        }
        if (!amount.isEmpty()) {
            line = amount + u' ' + line;
            amount.clear();
            // A unit on a line of its own too ("½" / "cup" / "farro"): the name is yet to come.
            if (ParsingEngine::isAmountOnlyLine(line)) {
                amount = line;
                continue;
            }
        }
        lines.append(line);
    }
    // A lone amount at the end joins nothing: kept, so no text is lost.
    if (!amount.isEmpty())
        lines.append(amount);
    return lines;
}

// The steps of a directions block (TaggedTextBlockImporter::setDirectionsInRecipe).
QStringList directionSteps(const QString& block, ManagedObjectContext* context)
{
    QStringList steps;
    qsizetype position = 0;
    while (position < block.size()) {
        qsizetype start = position;
        while (start < block.size() && !isLetter(block.at(start)))
            ++start;
        if (start == block.size())
            break;
        position = endOfLine(block, start);
        // "Step 2", "Instructions": no step of their own. A section's heading ("For the sauce:")
        // stays, as the page shows it: it says which steps make which part.
        const QStringView line = QStringView(block).sliced(start, position - start);
        const bool heading = ParsingEngine::isHeadingLine(line);
        if (heading && LineKinds::kindOfLine(line) != LineKinds::Kind::GroupHeading)
            continue;
        QString step = singleSpaced(spacesForWhitespace(block.sliced(start, position - start)).trimmed());

        // The heading is a line of its own: the step under it starts afresh.
        while (!heading && position < block.size() && !step.endsWith(u'.')) {
            const qsizetype next = endOfLine(block, position);
            const QString line = block.sliced(position, next - position).trimmed();
            if (line.isEmpty())
                break;
            if ((!line.front().isLower() && !startsKnownIngredient(firstWord(line), context))
                || ParsingEngine::isHeadingLine(line))
                break;
            step += u' ' + spacesForWhitespace(line);
            position = next;
        }
        if (!step.isEmpty())
            steps.append(step);
    }
    return steps;
}

// The notes of a block (TaggedTextBlockImporter::setNotesInRecipe).
QStringList noteTexts(const QString& block)
{
    QStringList notes;
    bool first = true;
    qsizetype position = 0;
    while (position < block.size()) {
        qsizetype start = position;
        while (start < block.size() && !isAlphanumeric(block.at(start)))
            ++start;
        if (start == block.size())
            break;
        position = endOfLine(block, start);
        QString note = spacesForWhitespace(block.sliced(start, position - start));

        if (first) {
            first = false;
            if (note.size() >= 6 && note.first(4).compare(QLatin1String("note"), Qt::CaseInsensitive) == 0) {
                note.remove(0, 4);
                if (note.startsWith(u's') || note.startsWith(u'S'))
                    note.remove(0, 1);
                if (note.size() > 1 && note.startsWith(u':'))
                    note.remove(0, 1);
                note = trimmedBy(note, [](QChar c) { return c == u' ' || c == u'\t'; });
            }
        }
        if (!note.isEmpty())
            notes.append(note);
    }
    return notes;
}

// Directions or notes as objects, numbered 1..n.
void insertTextItems(RecipeMO* recipe, const QString& entity, const QStringList& texts)
{
    qint64 index = 1;
    for (const QString& text : texts) {
        if (ManagedObject* item = insertItem(recipe, entity, index)) {
            item->setValueForKey(text, textKey);
            ++index;
        }
    }
}

QList<QVariantList> textRows(const QStringList& texts)
{
    QList<QVariantList> rows;
    rows.reserve(texts.size());
    for (const QString& text : texts)
        rows.append({ qint64(rows.size() + 1), text });
    return rows;
}

// The rows of ingredient lines, numbered 1..n, holding what each line's object would; none
// when the lines need their objects.
std::optional<QList<QVariantList>> ingredientRows(ManagedObjectContext* context, const QStringList& lines)
{
    QList<QVariantList> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        const std::optional<RecipeIngredientMO::StoredValues> values
            = RecipeIngredientMO::storedValuesForString(context, line);
        if (!values)
            return std::nullopt;
        rows.append({ qint64(rows.size() + 1), values->displayString, values->amount, values->measure,
            values->modifier, values->baseIngredient ? objectVariant(values->baseIngredient) : QVariant() });
    }
    return rows;
}

} // namespace

void TaggedTextBlockImporter::setNamedObject(RecipeMO* recipe, const QString& key, const QString& name)
{
    ManagedObjectContext* context = recipe->managedObjectContext();
    if (context != m_namedContext) {
        m_namedObjects.clear();
        m_namedContext = context;
    }
    const QString memo = key + u'\n' + name;
    if (auto known = m_namedObjects.constFind(memo); known != m_namedObjects.cend()) {
        // Gone, or renamed since: found again as the recipe itself would.
        ManagedObject* object = context->objectRegisteredForID(*known);
        if (object && !object->isDeleted()
            && object->valueForKey(QStringLiteral("name")).toString() == name) {
            recipe->setValueForKey(QVariant::fromValue(object), key);
            return;
        }
    }
    recipe->setValueForKey(name, key);
    if (ManagedObject* found = recipe->objectForKey(key))
        m_namedObjects.insert(memo, found->objectID());
    else
        m_namedObjects.remove(memo);
}

RecipeMO* TaggedTextBlockImporter::recipeFromTaggedTextBlocks(const QVariantMap& blocks)
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context) {
        Log::log(QStringLiteral("TaggedTextBlockImporter: no managed object context to import into"));
        return nullptr;
    }

    RecipeMO* recipe = nullptr;
    if (blocks.isEmpty()) {
        recipe = dynamic_cast<RecipeMO*>(
            EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Recipe"), context));
    } else {
        // Its lists start empty, as clearing the defaults would leave them.
        recipe = RecipeMO::insertNewRecipeWithoutPlaceholderItems(context);
        if (recipe)
            recipe->clearDefaults();
    }
    if (!recipe) {
        Log::log(QStringLiteral("TaggedTextBlockImporter: the model makes no recipe"));
        return nullptr;
    }

    // A recipe whose making fails half-way takes no gathered rows to the next one.
    const auto forgetRows = qScopeGuard([this] {
        m_rowsRecipe = nullptr;
        for (QList<QVariantList>& rows : m_rows)
            rows.clear();
    });
    if (m_listsAsRows && !blocks.isEmpty())
        m_rowsRecipe = recipe;

    const ConstantManager& constants = ConstantManager::defaultManager();
    QString yieldBlock;
    QString timeBlock;
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        const QString& key = it.key();
        const QString group = constants.groupKeyForConstant(key);
        if (group.isEmpty() || it.value().typeId() != QMetaType::QString)
            continue;
        QString value = it.value().toString().trimmed();
        if (value.isEmpty())
            continue;
        value = withoutEnclosingQuotes(value);

        // The key goes in as it stands: the labels are the program's own words.
        const RKRegex label(QStringLiteral("((?i)(") + key + QStringLiteral(")(s|es)?:? +)|(^: ?)"));
        const Range labelRange = rangeOfRegex(value, label);
        if (labelRange.location == 0)
            value.remove(0, labelRange.length);
        // Yield and times are read together once all blocks are known.
        if (group == KRYieldConstantGroup || group == KRTotalTimeConstantGroup) {
            QString& block = group == KRYieldConstantGroup ? yieldBlock : timeBlock;
            block = block.isEmpty() ? value : block + u'\n' + value;
            continue;
        }
        value = withoutValueWords(group, value);
        if (group == KRNameConstantGroup)
            value = withoutNameWrapping(value);

        if (group == KRIngredientConstantGroup) {
            setIngredientsInRecipe(recipe, value);
        } else if (group == KRDirectionConstantGroup) {
            setDirectionsInRecipe(recipe, value);
        } else if (group == KRNoteConstantGroup) {
            setNotesInRecipe(recipe, value);
        } else {
            QString attribute = constants.constantForKey(RVValueConstantKey, group);
            const qsizetype dot = attribute.lastIndexOf(u'.');
            if (dot >= 0)
                attribute.truncate(dot);
            if (attribute.isEmpty())
                continue;
            if (value == value.toUpper() || (attribute == QLatin1String("name") && value == value.toLower()))
                value = capitalized(value);
            const RelationshipDescription* relationship = recipe->entity()->relationshipNamed(attribute);
            if (relationship && !relationship->isToMany())
                setNamedObject(recipe, attribute, value);
            else
                recipe->setValueForKey(value, attribute);
        }
    }

    if (!yieldBlock.isEmpty() || !timeBlock.isEmpty())
        setYieldAndTimes(recipe, yieldBlock.trimmed(), timeBlock.trimmed());
    insertGatheredRows();

    ManagedObject* imported = services->importedCollection();
    if (imported)
        recipe->addCollectionsObject(imported);
    recipe->setValueForKey(true, QStringLiteral("changedSharing"));
    if (auto* collection = dynamic_cast<RecipeCollection*>(imported))
        collection->trimImportCollection();
    if (!blocks.isEmpty())
        recipe->setUpListsWhenUsed();
    return recipe;
}

void TaggedTextBlockImporter::setIngredientsInRecipe(RecipeMO* recipe, const QString& block)
{
    if (!recipe || block.isEmpty())
        return;
    const QStringList lines = ingredientLines(block);
    if (gathersRows(recipe)) {
        if (std::optional<QList<QVariantList>> rows = ingredientRows(recipe->managedObjectContext(), lines)) {
            m_rows[Ingredients] = std::move(*rows);
            return;
        }
        m_rows[Ingredients].clear();
    }
    removeItems(recipe, ingredientsKey);
    qint64 index = 1;
    for (const QString& line : lines) {
        auto* ingredient = dynamic_cast<RecipeIngredientMO*>(
            insertItem(recipe, QStringLiteral("RecipeIngredient"), index));
        if (!ingredient)
            continue;
        ingredient->setString(line);
        ++index;
    }
}

void TaggedTextBlockImporter::setDirectionsInRecipe(RecipeMO* recipe, const QString& block)
{
    if (!recipe || block.isEmpty())
        return;
    const QStringList steps = directionSteps(block, recipe->managedObjectContext());
    if (gathersRows(recipe)) {
        m_rows[Directions] = textRows(steps);
        return;
    }
    removeItems(recipe, directionsKey);
    insertTextItems(recipe, QStringLiteral("Direction"), steps);
}

void TaggedTextBlockImporter::setNotesInRecipe(RecipeMO* recipe, const QString& block)
{
    if (!recipe || block.isEmpty())
        return;
    const QStringList notes = noteTexts(block);
    if (gathersRows(recipe)) {
        m_rows[Notes] = textRows(notes);
        return;
    }
    removeItems(recipe, notesKey);
    insertTextItems(recipe, QStringLiteral("Note"), notes);
}

void TaggedTextBlockImporter::insertGatheredRows()
{
    RecipeMO* recipe = std::exchange(m_rowsRecipe, nullptr);
    static const QStringList ingredientKeys
        = { indexKey, QStringLiteral("displayString"), QStringLiteral("amount"), QStringLiteral("measure"),
              QStringLiteral("modifier"), QStringLiteral("baseIngredient") };
    static const QStringList itemKeys = { indexKey, textKey };
    const struct {
        List list;
        const QString& key;
        const QStringList& keys;
    } lists[] = { { Ingredients, ingredientsKey, ingredientKeys }, { Directions, directionsKey, itemKeys },
        { Notes, notesKey, itemKeys } };
    for (const auto& list : lists) {
        QList<QVariantList> rows = std::exchange(m_rows[list.list], {});
        if (!recipe || rows.isEmpty())
            continue;
        if (!recipe->managedObjectContext()->insertMemberRows(recipe, list.key, list.keys, std::move(rows)))
            Log::log(QStringLiteral("TaggedTextBlockImporter: the %1 of \"%2\" were not kept")
                         .arg(list.key, recipe->valueForKey(QStringLiteral("name")).toString()));
    }
}
