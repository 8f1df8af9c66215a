#include "VRCManagedObjectReader.h"

#include "BLStringUtilities.h"
#include "BaseMOAdditions.h"
#include "EntityDescription.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ParsingEngine.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "UnitsEngine.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <limits>
#include <mutex>
#include <numeric>

using BLStringUtilities::viewByTrimmingWhitespaceAndNewlines;

namespace
{

const QString ingredientsKey = QStringLiteral("ingredients");
const QString directionsKey = QStringLiteral("directions");
const QString notesKey = QStringLiteral("notes");
const QString indexKey = QStringLiteral("index");
const QString textKey = QStringLiteral("text");
enum ListRowsOf { IngredientRows, DirectionRows, NoteRows };

QVariant objectVariant(ManagedObject* object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}

QString untitledRecipe()
{
    return QCoreApplication::translate("Kitchora", "Untitled Recipe");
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
std::optional<double> leadingNumber(const QString& text)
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

VRCManagedObjectReader::VRCManagedObjectReader()
{
    QHash<QString, QString> tags = quickKeyTranslationTags();
    for (const QString& tag : { VRCCategoryTag, VRCCuisineTag, VRCKitchenTag })
        tags.remove(tag);
    setQuickKeyTranslationTags(tags);
}

VRCManagedObjectReader::VRCManagedObjectReader(const QString& string)
    : VRCManagedObjectReader()
{
    setString(string);
}

QList<RecipeMO*> VRCManagedObjectReader::setOfManagedObjectsInContext(ManagedObjectContext* context)
{
    const quint64 limit = m_batchLimit;
    m_batchLimit = 0;
    QList<RecipeMO*> recipes = setOfManagedObjectsInContext(context, nullptr, nullptr);
    m_batchLimit = limit;
    return recipes;
}

QList<RecipeMO*> VRCManagedObjectReader::setOfManagedObjectsInContext(
    ManagedObjectContext* context, quint64* countProcessed, QString* leftOverString)
{
    if (leftOverString)
        *leftOverString = QString();
    const WorkingLines working = workingLines();
    qsizetype resume = -1;
    resetCard();
    m_value = {};
    m_dropped = 0;
    m_vocabulary.clear();
    QList<RecipeMO*> recipes = readFrom(context, working, 0, countProcessed, &resume);
    if (leftOverString && resume >= 0)
        *leftOverString = working.remainderFrom(resume);
    return recipes;
}

QList<RecipeMO*> VRCManagedObjectReader::nextBatchInContext(
    ManagedObjectContext* context, quint64* countProcessed, qsizetype* charactersLeft)
{
    m_yielded = false;
    if (!m_working && m_workLimit > 0 && !checkText(0)) {
        // A long file's text is checked a stretch at a time, one read each, before its lines are.
        checkText(m_workLimit);
        m_yielded = true;
        if (countProcessed)
            *countProcessed = 0;
        if (charactersLeft)
            *charactersLeft = textSize();
        return {};
    }
    if (!m_working) {
        m_working = std::make_unique<WorkingLines>(workingLines());
        // A line is kept no longer than its longest value, with room for an indent and markers.
        m_working->setLongestLine(16 * kMaxValueLength);
        m_resumeLine = 0;
        resetCard();
        m_value = {};
        m_dropped = 0;
        m_vocabulary.clear();
    }
    QList<RecipeMO*> recipes;
    if (m_resumeLine >= 0)
        recipes = readFrom(context, *m_working, m_resumeLine, countProcessed, &m_resumeLine, true);
    else if (countProcessed)
        *countProcessed = 0;
    if (m_resumeLine >= 0)
        m_working->forgetBefore(m_resumeLine);
    if (charactersLeft)
        *charactersLeft = m_resumeLine >= 0 ? m_working->sizeLeftFrom(m_resumeLine) : 0;
    return recipes;
}

// One read's way through the lines.
struct VRCManagedObjectReader::Walk {
    explicit Walk(const WorkingLines& lines)
        : working(lines)
    {
    }

    const WorkingLines& working;
    QList<RecipeMO*> recipes;
    quint64 count = 0;
    qsizetype lastEnd = -1;
    qsizetype work = 0;

    QStringView trimmedAt(qsizetype i) const { return viewByTrimmingWhitespaceAndNewlines(working.line(i)); }
    // The first line from `from` on that is neither blank nor a comment; -1 when none. When
    // `walkingNone`, a long line not walked yet is answered as it is, to be walked by a later read.
    qsizetype nextUsedLine(qsizetype from, bool walkingNone) const
    {
        for (qsizetype j = from;; ++j) {
            qsizetype none = 0;
            if (walkingNone && !working.ready(j, none))
                return j;
            if (!working.has(j))
                return -1;
            const QStringView trimmed = trimmedAt(j);
            if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
                return j;
        }
        return -1;
    }
};

QList<RecipeMO*> VRCManagedObjectReader::readFrom(ManagedObjectContext* context, const WorkingLines& working,
    qsizetype from, quint64* countProcessed, qsizetype* resume, bool yielding)
{
    *resume = -1;
    if (countProcessed)
        *countProcessed = 0;
    if (!context) {
        Log::log(QStringLiteral("VRCManagedObjectReader: no context to read into"));
        return {};
    }
    beginRead(context);
    Walk walk(working);
    const bool limited = yielding && m_workLimit > 0;
    for (qsizetype i = from;; ++i) {
        if (limited) {
            // A line longer than a piece is walked to its end a stretch at a time, as work.
            qsizetype left = m_workLimit - walk.work;
            const bool found = working.ready(i, left);
            walk.work = m_workLimit - left;
            if (!found) {
                *resume = i;
                m_yielded = true;
                break;
            }
        }
        if (!working.has(i))
            break;
        if (!readLine(walk, i)) {
            *resume = walk.nextUsedLine(walk.lastEnd + 1, limited);
            break;
        }
        walk.work += kLineWork + working.line(i).size();
        if (limited && walk.work >= m_workLimit && working.mayHave(i + 1)) {
            // The open card and value go on with the next read.
            *resume = i + 1;
            m_yielded = true;
            break;
        }
    }
    if (*resume < 0) {
        endValue();
        if (m_card.open)
            dropOpenCard(QStringLiteral("the text ends inside a card"));
        if (m_dropped > kDroppedLogged)
            Log::log(QStringLiteral("VRCManagedObjectReader: %1 unfinished cards were left out in all")
                         .arg(m_dropped));
    }
    endRead();
    if (countProcessed)
        *countProcessed = walk.count;
    return walk.recipes;
}

void VRCManagedObjectReader::beginRead(ManagedObjectContext* context)
{
    m_context = context;
    m_trie.reset();
    forgetNames();
    m_convertUnits
        = UserDefaults::standardUserDefaults().boolForKey(KRConvertUnitsToDefaultMeasurementSystem);
    // Converting a line's units takes the line's object.
    m_rowsThisRead = m_membersAsRows && !m_convertUnits;
    m_listRows[IngredientRows] = { ingredientsKey,
        { indexKey, QStringLiteral("amount"), QStringLiteral("modifier"), QStringLiteral("measure"),
            QStringLiteral("baseIngredient"), QStringLiteral("displayString") },
        false, {} };
    m_listRows[DirectionRows] = { directionsKey, { indexKey, textKey }, true, {} };
    m_listRows[NoteRows] = { notesKey, { indexKey, textKey }, true, {} };
}

void VRCManagedObjectReader::endRead()
{
    // A reader on another thread saves its own context; without an application there is only one.
    if (QCoreApplication::instance() && !RunLoop::isMainThread()) {
        Error error;
        if (!m_context->save(&error)) {
            Log::log(QStringLiteral("Error while saving in %1: %2")
                         .arg(QStringLiteral("setOfManagedObjectsInContext:countProcessed:leftOverString:"),
                             error.localizedDescription));
            KitchoraServices::presentErrorOnMainThread(error);
        }
    }
    m_trie.reset();
    forgetNames();
    m_context = nullptr;
}

bool VRCManagedObjectReader::readLine(Walk& walk, qsizetype i)
{
    if (m_value.kind != OpenValue::None && continueValue(walk, i))
        return true;
    const QStringView trimmed = walk.trimmedAt(i);
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return true;
    if (trimmed.startsWith(VRCBeginTag)) {
        openCard(walk, i);
        return true;
    }
    if (trimmed.startsWith(VRCEndTag))
        return closeCard(walk, i);
    startValue(walk, i);
    return true;
}

void VRCManagedObjectReader::startValue(Walk& walk, qsizetype i)
{
    const QStringView trimmed = walk.trimmedAt(i);
    m_value.first = i;
    m_value.kept
        = m_card.open && m_card.lines.size() < kMaxCardLines && m_card.characters < kMaxCardCharacters;
    // A little over the longest value, so that a value that was longer is told by its length.
    const qsizetype held = m_value.kept ? kMaxValueLength + 64 : 0;
    // Both start markers begin with '<', which most lines lack.
    if (trimmed.contains(u'<') && hasStartMarker(trimmed)) {
        // The markers of the first and last line are taken out after they are kept: room for them.
        m_value.kind = OpenValue::Marked;
        m_value.room = held + 2 * qsizetype(sizeof("<<start>>") - 1);
        const QStringView line = walk.working.line(i);
        m_value.text = firstValueLine(line, m_value.room);
        if (hasEndMarker(line))
            endValue();
        return;
    }
    // A value that held line breaks was written over several lines; the lines that follow without
    // a tag belong to it.
    m_value.kind = OpenValue::Untagged;
    m_value.room = held;
    m_value.text = trimmed.left(held).toString();
}

bool VRCManagedObjectReader::continueValue(Walk& walk, qsizetype i)
{
    OpenValue& value = m_value;
    if (value.kind == OpenValue::Marked) {
        const QStringView next = walk.working.line(i);
        // A value whose end marker was lost must not run into the next card.
        if (isCardBoundary(viewByTrimmingWhitespaceAndNewlines(next))) {
            Log::log(
                QStringLiteral("VRCReader: no end marker for the value of line %1; it ends before line %2")
                    .arg(value.first + 1)
                    .arg(i + 1));
            endValue();
            return false;
        }
        if (value.text.size() < value.room)
            value.text += next.left(value.room - value.text.size());
        if (hasEndMarker(next))
            endValue();
        return true;
    }
    const QStringView trimmed = walk.trimmedAt(i);
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return true;
    if (beginsWithTag(trimmed)) {
        endValue();
        return false;
    }
    if (value.text.size() < value.room) {
        Log::log(QStringLiteral("VRCManagedObjectReader: correcting implicit multiline item"));
        value.text += u'\n';
        value.text += trimmed.left(value.room - value.text.size());
    }
    return true;
}

void VRCManagedObjectReader::endValue()
{
    if (m_value.kind == OpenValue::None)
        return;
    OpenValue value = std::exchange(m_value, {});
    QString line = std::move(value.text);
    if (value.kind == OpenValue::Marked)
        line = valueWithoutMarkers(std::move(line));
    if (!m_card.open) {
        if (!m_card.reportedOutside)
            Log::log(QStringLiteral("VRCManagedObjectReader: text outside a card is ignored, from line %1")
                         .arg(value.first + 1));
        m_card.reportedOutside = true;
        return;
    }
    if (!value.kept) {
        ++m_card.cut.linesLeftOut;
        return;
    }
    fitToLimits(line);
    m_card.lines.append(std::move(line));
}

void VRCManagedObjectReader::openCard(Walk&, qsizetype i)
{
    if (m_card.open)
        dropOpenCard(QStringLiteral("BEGIN in line %1 while a card is open").arg(i + 1));
    resetCard();
    m_card.open = true;
}

void VRCManagedObjectReader::dropOpenCard(const QString& why)
{
    QString name;
    for (const QString& line : std::as_const(m_card.lines)) {
        if (line.startsWith(VRCNameTag + u':'))
            name = line.mid(VRCNameTag.size() + 1);
    }
    // A text of many unfinished cards is told of by its first few and a count.
    if (++m_dropped <= kDroppedLogged)
        Log::log(QStringLiteral("VRCManagedObjectReader: %1; the unfinished card \"%2\" is left out")
                     .arg(why, loggable(name)));
    resetCard();
}

// The list of lines keeps its room from card to card: growing it anew for each card takes blocks
// big enough that the allocator first merges all its small free ones.
void VRCManagedObjectReader::resetCard()
{
    QStringList lines = std::move(m_card.lines);
    lines.clear();
    m_card = {};
    m_card.lines = std::move(lines);
}

bool VRCManagedObjectReader::closeCard(Walk& walk, qsizetype i)
{
    if (!m_card.open) {
        Log::log(QStringLiteral("VRCManagedObjectReader: END in line %1 closes no card; ignored").arg(i + 1));
        return true;
    }
    RecipeMO* recipe = makeRecipe();
    Cut cut = std::move(m_card.cut);
    resetCard();
    if (!recipe)
        return true;
    if (!cut.shortened.isEmpty() || cut.linesLeftOut > 0) {
        cut.recipe = recipe->valueForKey(QStringLiteral("name")).toString();
        Log::log(QStringLiteral(
            "VRCManagedObjectReader: \"%1\" is cut to fit: %2 values shortened, %3 lines left out")
                     .arg(loggable(cut.recipe))
                     .arg(std::accumulate(cut.shortened.cbegin(), cut.shortened.cend(), qsizetype(0)))
                     .arg(cut.linesLeftOut));
        m_cuts.append(std::move(cut));
    }
    walk.recipes.append(recipe);
    ++walk.count;
    walk.lastEnd = i;
    return m_batchLimit == 0 || walk.count < m_batchLimit;
}

RecipeMO* VRCManagedObjectReader::makeRecipe()
{
    RecipeMO* recipe = beginRecipe();
    if (!recipe)
        return nullptr;
    for (const QString& line : std::as_const(m_card.lines))
        parseLine(line, recipe);
    completeRecipe(recipe);
    return recipe;
}

qsizetype VRCManagedObjectReader::maxLength(QStringView tag)
{
    const bool isName
        = tag == VRCNameTag || tag == VRCCategoryTag || tag == VRCCuisineTag || tag == VRCKitchenTag;
    return isName ? kMaxNameLength : kMaxValueLength;
}

void VRCManagedObjectReader::fitToLimits(QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon >= 0) {
        const QStringView tag = QStringView(line).first(colon);
        const qsizetype limit = maxLength(tag);
        if (line.size() - colon - 1 > limit) {
            qsizetype end = colon + 1 + limit;
            // A character outside the basic plane is not split in two.
            if (line.at(end - 1).isHighSurrogate())
                --end;
            ++m_card.cut.shortened[tag.toString()];
            line.truncate(end);
        }
    }
    m_card.characters += line.size();
}

RecipeMO* VRCManagedObjectReader::beginRecipe()
{
    RecipeMO* recipe = RecipeMO::insertNewRecipeWithoutPlaceholderItems(m_context);
    if (!recipe) {
        Log::log(QStringLiteral("VRCManagedObjectReader: the context makes no recipes; card skipped"));
        return nullptr;
    }
    recipe->clearDefaults();
    for (ListRows& list : m_listRows)
        list.rows.clear();
    return recipe;
}

void VRCManagedObjectReader::completeRecipe(RecipeMO* recipe)
{
    if (m_rowsThisRead)
        insertListRows(recipe);
    else
        settleListObjects(recipe);
    if (isEmpty(recipe->valueForKey(QStringLiteral("name"))))
        recipe->setValueForKey(untitledRecipe(), QStringLiteral("name"));
    recipe->setUpListsWhenUsed();
}

void VRCManagedObjectReader::settleListObjects(RecipeMO* recipe)
{
    for (const QString& key : { ingredientsKey, directionsKey, notesKey }) {
        const QList<ManagedObject*> items = recipe->objectsForKey(key);
        // A card writes the placeholder of a list the recipe left empty as one item without text.
        if (items.size() == 1 && items.first()->entity()->hasProperty(QStringLiteral("text"))
            && isEmpty(items.first()->valueForKey(QStringLiteral("text")))) {
            items.first()->setValueForKey(QVariant(), QStringLiteral("recipe"));
            m_context->deleteObject(items.first());
        } else if (!items.isEmpty()) {
            // Cards may number items with gaps, repeats or out of range; the list keeps its order
            // by index and becomes 1..n.
            recipe->recomputeIndexesForKey(key);
        }
    }
}

// As settleListObjects does for objects: a list of one item without text is the placeholder of an
// empty list, and the indexes of the rest become 1..n in their order, the first of equals first.
void VRCManagedObjectReader::insertListRows(RecipeMO* recipe)
{
    for (ListRows& list : m_listRows) {
        QList<QVariantList> rows = std::exchange(list.rows, {});
        if (rows.size() == 1 && list.placeholderText && isEmpty(rows.first().at(1)))
            rows.clear();
        if (rows.isEmpty())
            continue;
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
            return a.first().toLongLong() < b.first().toLongLong();
        });
        qint64 next = 1;
        for (QVariantList& row : rows)
            row.first() = next++;
        if (!m_context->insertMemberRows(recipe, list.relationship, list.keys, std::move(rows)))
            Log::log(QStringLiteral("VRCManagedObjectReader: the %1 of a card were not kept")
                         .arg(list.relationship));
    }
}

bool VRCManagedObjectReader::beginsWithTag(QStringView trimmedLine) const
{
    if (trimmedLine.isEmpty())
        return false;
    // Asked of nearly every line: most tags are told apart by their first letter.
    const QChar first = trimmedLine.front();
    for (const QString& tag : allTags()) {
        if (tag.front() == first && trimmedLine.startsWith(tag))
            return true;
    }
    return false;
}

void VRCManagedObjectReader::parseLine(const QString& line, RecipeMO* recipe)
{
    if (!recipe)
        return;
    const auto [tag, value] = tagAndValue(line);
    if (tag == VRCOnlineIDTag) {
        recipe->setValueForKey(longLongValue(value), QStringLiteral("onlineID"));
        recipe->setValueForKey(false, QStringLiteral("createdLocally"));
        return;
    }
    const auto key = quickKeyTranslationTags().constFind(tag);
    if (key != quickKeyTranslationTags().constEnd()) {
        if (*key == QLatin1String("rating")) {
            // The rating setter takes a number from 0 to 5; text that is none is left out.
            if (const std::optional<double> rating = leadingNumber(value))
                recipe->setValueForKey(*rating, *key);
            else if (!isEmpty(value))
                Log::log(
                    QStringLiteral("VRCManagedObjectReader: rating is no number: %1").arg(loggable(value)));
            return;
        }
        recipe->setValueForKey(isEmpty(value) ? QVariant() : QVariant(value), *key);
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
        Log::log(QStringLiteral("Unhandled tag: <%1> in line: %2").arg(loggable(tag), loggable(line)));
    }
}

void VRCManagedObjectReader::parseIngredientLine(const QString& value, RecipeMO* recipe)
{
    // "index:amount;measure;modifier;name[;line as written]": the line as written keeps any
    // further semicolons. The fields are taken in place, without a list of copies per line.
    const QStringView text(value);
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
        Log::log(QStringLiteral("Bad ingredient line, too few pieces: %1").arg(loggable(value)));
        return;
    }
    const bool hasTail = separators == 4;
    if (!hasTail)
        fields[3] = text.sliced(start);
    const QString tail = hasTail ? text.sliced(start).toString() : QString();

    const qint64 index = integerValue(text.first(colon));
    const QString amount = isEmpty(fields[0]) ? QStringLiteral("") : fields[0].toString();
    QString measureText = isEmpty(fields[1]) ? QString() : fields[1].toString();
    if (measureText.isEmpty() && hasTail)
        measureText = measureInText(tail);
    QString measure = measureText.isEmpty() ? QStringLiteral("") : displayMeasure(measureText);

    const QString modifier = isEmpty(fields[2]) ? QStringLiteral("") : fields[2].toString();

    ManagedObject* ingredient = nullptr;
    if (const NameParts& parts = nameParts(fields[3].toString()); parts.named) {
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
QString VRCManagedObjectReader::measureInText(const QString& text)
{
    if (const auto known = m_measuresInText.constFind(text); known != m_measuresInText.cend())
        return *known;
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

QString VRCManagedObjectReader::displayMeasure(const QString& text)
{
    if (const auto known = m_displayMeasures.constFind(text); known != m_displayMeasures.cend())
        return *known;
    bool added = false;
    const QString measure = measureForText(text, &added);
    if (added)
        forgetUnitAnswers();
    m_displayMeasures.insert(text, measure);
    return measure;
}

// The unit words of a name come out of it; the first one is the line's measure when it has none.
const VRCManagedObjectReader::NameParts& VRCManagedObjectReader::nameParts(const QString& text)
{
    if (const auto known = m_nameParts.constFind(text); known != m_nameParts.cend())
        return *known;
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

void VRCManagedObjectReader::parseDirectionLine(const QString& value, RecipeMO* recipe)
{
    addItem(QStringLiteral("Direction"), value, recipe);
}

void VRCManagedObjectReader::parseNoteLine(const QString& value, RecipeMO* recipe)
{
    addItem(QStringLiteral("Note"), value, recipe);
}

void VRCManagedObjectReader::addItem(const QString& entityName, const QString& value, RecipeMO* recipe)
{
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        Log::log(QStringLiteral("VRCManagedObjectReader: Bad %1 line, no index: %2")
                     .arg(entityName.toLower(), loggable(value)));
        return;
    }
    const qint64 index = integerValue(value.left(colon));
    // An item without text, as every recipe's empty note is written, comes back without text.
    const QString text = value.mid(colon + 1);
    const QVariant textValue = isEmpty(text) ? QVariant() : QVariant(text);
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

void VRCManagedObjectReader::setCategoryName(const QString& name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Category"), QStringLiteral("category"), recipe);
}

void VRCManagedObjectReader::setCuisineName(const QString& name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Cuisine"), QStringLiteral("cuisine"), recipe);
}

void VRCManagedObjectReader::setKitchenName(const QString& name, RecipeMO* recipe)
{
    setVocabularyName(name, QStringLiteral("Kitchen"), QStringLiteral("kitchen"), recipe);
}

void VRCManagedObjectReader::setVocabularyName(
    const QString& name, const QString& entityName, const QString& key, RecipeMO* recipe)
{
    ManagedObject* object = nullptr;
    if (!isEmpty(name)) {
        // A lookup is a fetch, and many cards share few names: each name is looked up once a read.
        const QString named = entityName + u':' + name;
        ManagedObject*& known = m_namedObjects[named];
        if (!known)
            known = vocabularyObject(named, name, entityName);
        object = known;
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
