#include "VRCManagedObjectReader.h"

#include "BLStringUtilities.h"
#include "EntityDescription.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <algorithm>
#include <numeric>

using BLStringUtilities::viewByTrimmingWhitespaceAndNewlines;

namespace
{

const QString ingredientsKey = QStringLiteral("ingredients");
const QString directionsKey = QStringLiteral("directions");
const QString notesKey = QStringLiteral("notes");
const QString indexKey = QStringLiteral("index");
const QString textKey = QStringLiteral("text");

QString untitledRecipe()
{
    return QCoreApplication::translate("Kitchora", "Untitled Recipe");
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
    // The text keeps its room from value to value.
    m_value.text.resize(0);
    m_value.text.append(trimmed.left(held));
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
    // The value's text stays, with its room, for the next value.
    const OpenValue::Kind kind = std::exchange(m_value.kind, OpenValue::None);
    QString& line = m_value.text;
    if (kind == OpenValue::Marked)
        line = valueWithoutMarkers(std::move(line));
    if (!m_card.open) {
        if (!m_card.reportedOutside)
            Log::log(QStringLiteral("VRCManagedObjectReader: text outside a card is ignored, from line %1")
                         .arg(m_value.first + 1));
        m_card.reportedOutside = true;
        return;
    }
    if (!m_value.kept) {
        ++m_card.cut.linesLeftOut;
        return;
    }
    fitToLimits(line);
    m_card.lines.append({ m_card.text.size(), line.size() });
    m_card.text.append(QStringView(line));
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
    for (qsizetype i = 0; i < m_card.lines.size(); ++i) {
        const QStringView line = m_card.line(i);
        if (line.startsWith(VRCNameTag) && line.sliced(VRCNameTag.size()).startsWith(u':'))
            name = line.sliced(VRCNameTag.size() + 1).toString();
    }
    // A text of many unfinished cards is told of by its first few and a count.
    if (++m_dropped <= kDroppedLogged)
        Log::log(QStringLiteral("VRCManagedObjectReader: %1; the unfinished card \"%2\" is left out")
                     .arg(why, loggable(name)));
    resetCard();
}

// The lines keep their room from card to card: growing them anew for each card takes blocks big
// enough that the allocator first merges all its small free ones.
void VRCManagedObjectReader::resetCard()
{
    QString text = std::move(m_card.text);
    text.resize(0);
    QList<Range> lines = std::move(m_card.lines);
    lines.clear();
    m_card = {};
    m_card.text = std::move(text);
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
    if (m_rowsThisRead) {
        // Each list's rows are made in one block.
        const QString* tags[] = { &VRCIngredientTag, &VRCDirectionTag, &VRCNoteTag };
        qsizetype counts[3] = {};
        for (qsizetype i = 0; i < m_card.lines.size(); ++i) {
            const QStringView line = m_card.line(i);
            for (int list = 0; list < 3; ++list)
                counts[list]
                    += line.startsWith(*tags[list]) && line.sliced(tags[list]->size()).startsWith(u':');
        }
        for (int list = 0; list < 3; ++list)
            m_listRows[list].rows.reserve(counts[list]);
    }
    for (qsizetype i = 0; i < m_card.lines.size(); ++i)
        parseLine(m_card.line(i), recipe);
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
        const auto byIndex = [](const QVariantList& a, const QVariantList& b) {
            return a.first().toLongLong() < b.first().toLongLong();
        };
        // Most cards number their items in order already.
        if (!std::is_sorted(rows.cbegin(), rows.cend(), byIndex))
            std::stable_sort(rows.begin(), rows.end(), byIndex);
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
