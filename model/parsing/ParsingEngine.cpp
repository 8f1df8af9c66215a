#include "ParsingEngine.h"

#include "ArraySearch.h"
#include "BLStringUtilities.h"
#include "ClaimedText.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KRTrieBucket.h"
#include "KeyValueCoding.h"
#include "KitchoraServices.h"
#include "KnownNameSearch.h"
#include "LineKinds.h"
#include "LineLabeller.h"
#include "TextIds.h"
#include "UnitsEngine.h"
#include "WordListSearch.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The pieces of a line split at single spaces, as [start, end) offsets; a double space gives an
// empty piece. A phrase of pieces s..e is then the line from start(s) to end(e).
struct Pieces {
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
};

Pieces piecesOf(QStringView line)
{
    Pieces pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line.at(i) == QLatin1Char(' ')) {
            pieces.starts.push_back(start);
            pieces.ends.push_back(i);
            start = i + 1;
        }
    }
    return pieces;
}

// Calls test with each phrase that starts at piece `first`, shortest first, until it answers true.
template <typename Test>
bool anyPhraseFrom(QStringView line, const Pieces& pieces, std::size_t first, Test test,
    std::size_t longest = std::numeric_limits<std::size_t>::max())
{
    const qsizetype start = pieces.starts[first];
    const std::size_t end = first + std::min(longest, pieces.ends.size() - first);
    for (std::size_t last = first; last < end; ++last) {
        if (test(line.mid(start, pieces.ends[last] - start)))
            return true;
    }
    return false;
}

// The ingredient a bucket holds; nullptr for a key left by a renamed or deleted ingredient.
IngredientMO* liveIngredient(const OFTrieBucket* bucket)
{
    const auto* krBucket = dynamic_cast<const KRTrieBucket*>(bucket);
    if (!krBucket)
        return nullptr;
    auto* ingredient = dynamic_cast<IngredientMO*>(KeyValueCoding::fromVariant(krBucket->objectValue()));
    return ingredient && !ingredient->isDeleted() ? ingredient : nullptr;
}

// The name without its plural ending ("es", else "s"); empty when it has none or nothing is left.
QString singularStem(const QString& name)
{
    if (name.endsWith(QLatin1String("es"), Qt::CaseInsensitive))
        return name.chopped(2);
    if (name.endsWith(QLatin1Char('s'), Qt::CaseInsensitive))
        return name.chopped(1);
    return {};
}

// NSString's intValue: leading white space, a sign and digits; 0 when there are no digits.
bool leadingIntegerIsNonZero(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && BLStringUtilities::isWhitespaceOrNewline(text.at(i)))
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        if (u != u'0')
            return true;
    }
    return false;
}

// The second half of the search through the lookups: each name begun by a word that the text
// holds (or its stem), longer names first, claims the first place left that holds it.
QList<ParsingEngine::KnownMention> claimedMentions(const QString& text, const QStringList& names,
    const QVarLengthArray<qsizetype, 64>& prefixSequence,
    const QVarLengthArray<std::pair<qsizetype, qsizetype>, 32>& namesOfPrefix,
    const QVarLengthArray<qsizetype, 64>& prefixNames, bool searchEachName,
    const ParsingEngine::KnownIngredients& known)
{
    // Each name and its stem is a pattern, found in the text once.
    TextIds patternIds;
    QStringList patterns;
    const auto patternOf = [&](const QString& pattern) -> qsizetype {
        if (pattern.isEmpty())
            return -1;
        qsizetype id = patternIds.find(pattern);
        if (id < 0) {
            patterns.append(pattern);
            id = patternIds.add(patterns.last());
        }
        return id;
    };
    QVarLengthArray<qsizetype, 16> namePattern(names.size());
    QVarLengthArray<qsizetype, 16> stemPattern(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        namePattern[i] = patternOf(names.at(i));
        stemPattern[i] = patternOf(singularStem(names.at(i)));
    }
    const QList<QList<qsizetype>> occurrences = WordListSearch::occurrencesOfEach(text, patterns);
    std::vector<QStringView> patternViews(patterns.begin(), patterns.end());
    std::vector<qsizetype> positions;
    std::vector<ClaimedText::Occurrences> occurrenceSpans;
    for (const QList<qsizetype>& at : occurrences) {
        occurrenceSpans.push_back({ qsizetype(positions.size()), at.size() });
        positions.insert(positions.end(), at.begin(), at.end());
    }

    // The names the text holds, in full or without its plural ending, once for each word that
    // begins them; longer names first.
    QVarLengthArray<qsizetype, 32> candidates;
    for (qsizetype prefix : prefixSequence) {
        const auto [first, count] = namesOfPrefix.at(prefix);
        for (qsizetype k = first; k < first + count; ++k) {
            const qsizetype name = prefixNames.at(k);
            if (searchEachName || !occurrences.at(namePattern.at(name)).isEmpty()
                || (stemPattern.at(name) >= 0 && !occurrences.at(stemPattern.at(name)).isEmpty()))
                candidates.append(name);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [&](qsizetype a, qsizetype b) { return names.at(a).size() > names.at(b).size(); });

    // Each name claims the first place that holds it in what the longer names left of the text,
    // which is the text with the claimed places removed.
    ClaimedText rest(text, patternViews, positions, occurrenceSpans);
    QList<ParsingEngine::KnownMention> mentions;
    // The name held under each candidate's key, asked for once: unknown, none, or the name.
    QVarLengthArray<std::optional<std::optional<QString>>, 16> heldNames(names.size());
    for (qsizetype name : candidates) {
        std::optional<ClaimedText::Place> place = rest.firstPlaceOf(namePattern.at(name));
        if (!place) {
            if (stemPattern.at(name) < 0)
                continue;
            place = rest.firstPlaceOf(stemPattern.at(name));
        }
        if (!place)
            continue;
        std::optional<std::optional<QString>>& held = heldNames[name];
        if (!held)
            held = known.nameForKey(names.at(name));
        if (!*held)
            continue;
        mentions.append({ names.at(name), **held });
        rest.remove(*place);
    }
    return mentions;
}

} // namespace

ParsingEngine::ParsingEngine(
    const QStringList& modifiers, const QStringList& unitNames, IngredientTrieSource ingredientTrie)
    : m_ingredientTrieSource(
        ingredientTrie ? std::move(ingredientTrie) : IngredientTrie::defaultIngredientTrie)
{
    createModifierTrie(modifiers);
    createMeasureTrie(unitNames);
}

ParsingEngine& ParsingEngine::defaultParsingEngine()
{
    static ParsingEngine engine(defaultModifiers(), UnitsEngine::defaultEngine().unitNames());
    return engine;
}

QStringList ParsingEngine::defaultModifiers()
{
    if (KitchoraServices* services = KitchoraServices::shared()) {
        QStringList modifiers = services->modifiersArray();
        if (!modifiers.isEmpty())
            return modifiers;
    }
    // Before launch has read the list: the same list, read the way launch reads it.
    return UnitsEngine::simpleMeasuresFromFile(QStringLiteral(":/modifiers.txt"));
}

std::unique_ptr<OFTrie> ParsingEngine::trieOfWords(const QStringList& words)
{
    auto trie = std::make_unique<OFTrie>(false);
    for (const QString& word : words)
        trie->addBucket(KRTrieBucket::bucketWithObject(word), word);
    return trie;
}

void ParsingEngine::createModifierTrie(const QStringList& modifiers)
{
    m_modifierTrie = trieOfWords(modifiers);
}

void ParsingEngine::createModifierTrie()
{
    createModifierTrie(defaultModifiers());
}

void ParsingEngine::createMeasureTrie(const QStringList& unitNames)
{
    m_measureTrie = trieOfWords(unitNames);
}

void ParsingEngine::createMeasureTrie()
{
    createMeasureTrie(UnitsEngine::defaultEngine().unitNames());
}

std::shared_ptr<IngredientTrie> ParsingEngine::ingredientTrie() const
{
    return m_ingredientTrieSource ? m_ingredientTrieSource() : nullptr;
}

bool ParsingEngine::lineContainsKey(QStringView line, const OFTrie& trie, int longestPhrase)
{
    if (trie.isEmpty())
        return false;
    const QStringView words = LineKinds::withoutLineTerminator(line);
    const Pieces pieces = piecesOf(words);
    for (std::size_t first = 0; first < pieces.starts.size(); ++first) {
        if (anyPhraseFrom(
                words, pieces, first, [&](QStringView phrase) { return trie.bucketForString(phrase); },
                std::size_t(longestPhrase)))
            return true;
    }
    return false;
}

bool ParsingEngine::lineContainsModifier(QStringView line) const
{
    return lineContainsKey(line, *m_modifierTrie);
}

bool ParsingEngine::lineContainsMeasure(QStringView line) const
{
    return lineContainsKey(line, *m_measureTrie);
}

bool ParsingEngine::lineContainsMeasure(QStringView line, int longestPhrase) const
{
    return lineContainsKey(line, *m_measureTrie, longestPhrase);
}

int ParsingEngine::lineIngredientCount(QStringView line) const
{
    return lineIngredientCount(line, std::numeric_limits<int>::max());
}

int ParsingEngine::lineIngredientCount(QStringView line, int longestPhrase) const
{
    const std::shared_ptr<IngredientTrie> trie = ingredientTrie();
    if (!trie || trie->isEmpty())
        return 0;
    const QStringView words = LineKinds::withoutLineTerminator(line);
    const Pieces pieces = piecesOf(words);
    int count = 0;
    for (std::size_t first = 0; first < pieces.starts.size(); ++first) {
        if (anyPhraseFrom(
                words, pieces, first,
                [&](QStringView phrase) { return liveIngredient(trie->bucketForString(phrase)) != nullptr; },
                std::size_t(longestPhrase)))
            ++count;
    }
    return count;
}

int ParsingEngine::probabilityLineIsIngredientLine(QStringView line) const
{
    int score = 0;
    switch (lineIngredientCount(line)) {
    case 0:
        score += 1;
        break;
    case 1:
        score += 3;
        break;
    case 2:
        score += 2;
        break;
    default:
        break;
    }
    score += lineContainsMeasure(line) ? 1 : -1;
    score += lineContainsModifier(line) ? 1 : -1;
    if (line.size() < 3)
        score += 1;
    return score;
}

int ParsingEngine::probabilityLineIsDirectionLine(QStringView line) const
{
    const QString trimmed = BLStringUtilities::stringByTrimmingWhitespaceAndNewlines(line.toString());
    if (trimmed.isEmpty())
        return -4;
    int score = leadingIntegerIsNonZero(trimmed) ? 2 : -1;
    score += trimmed.endsWith(QLatin1Char('.')) ? 1 : -1;
    const int ingredients = lineIngredientCount(trimmed);
    score += ingredients == 0 ? -1 : ingredients == 1 ? 1 : 2;
    if (lineContainsMeasure(trimmed))
        score += 1;
    if (trimmed.size() < 48)
        score -= 1;
    return score;
}

const ParsingEngine::LastLabels& ParsingEngine::labelled(const QString& text) const
{
    // The import window asks for the areas and the lines of one text in turn: labelled once.
    const std::shared_ptr<IngredientTrie> trie = ingredientTrie();
    if (!m_lastLabels || m_lastLabels->trie.lock() != trie || m_lastLabels->text != text) {
        const LineLabeller& labeller = LineLabeller::defaultLabeller();
        std::vector<LineLabeller::LabelledLine> lines = labeller.labelsOfLines(text, *this);
        const RecipeTextAreas areas
            = RecipeTextAreas::fromLabelledLines(lines, text, &labeller.model().titleWeights);
        m_lastLabels = LastLabels { text, trie, std::move(lines), areas };
    }
    return *m_lastLabels;
}

const std::vector<LineLabeller::LabelledLine>& ParsingEngine::labelledLinesInString(const QString& text) const
{
    return labelled(text).lines;
}

RecipeTextAreas ParsingEngine::areasOfRecipeInString(const QString& text) const
{
    return labelled(text).areas;
}

QList<Range> ParsingEngine::ingredientGroupHeadingsInString(const QString& text) const
{
    QList<Range> headings;
    for (const LineLabeller::LabelledLine& line : labelledLinesInString(text)) {
        if (line.label == LineLabeller::Label::IngredientHeading)
            headings.append(line.range);
    }
    return headings;
}

Range ParsingEngine::rangeOfIngredientsBlockInString(const QString& text) const
{
    return areasOfRecipeInString(text).ingredients;
}

Range ParsingEngine::rangeOfDirectionsBlockInString(const QString& text) const
{
    return areasOfRecipeInString(text).directions;
}

bool ParsingEngine::isHeadingLine(QStringView line)
{
    switch (LineKinds::kindOfLine(line)) {
    case LineKinds::Kind::IngredientsHeading:
    case LineKinds::Kind::DirectionsHeading:
    case LineKinds::Kind::OtherHeading:
    case LineKinds::Kind::GroupHeading:
    case LineKinds::Kind::StepLabel:
        return true;
    default:
        return false;
    }
}

bool ParsingEngine::isAmountOnlyLine(QStringView line)
{
    const LineKinds::Kind kind = LineKinds::kindOfLine(line);
    if (kind == LineKinds::Kind::Amount)
        return true;
    if (kind != LineKinds::Kind::Ingredient)
        return false;
    // "1 1/2 cups", "⅓ cups (80ml)", "70 g": an amount and its units only, as pages that set the
    // amount apart from the name show them.
    const OFTrie& units = defaultParsingEngine().measureTrie();
    int words = 0;
    for (const QStringView word : LineKinds::wordViews(line)) {
        qsizetype digits = 0;
        while (digits < word.size() && LineKinds::isAmountCharacter(word.at(digits)))
            ++digits;
        const QStringView unit = word.mid(digits);
        if (!unit.isEmpty() && !units.bucketForString(unit))
            return false;
        words += unit.isEmpty() ? 0 : 1;
    }
    return words > 0;
}

QStringList ParsingEngine::wordsInString(const QString& text)
{
    QStringList words;
    for (const QStringView word : LineKinds::wordViews(text))
        words.append(word.toString());
    return words;
}

QStringList ParsingEngine::unitNamesInString(const QString& text)
{
    if (text.isNull())
        return {};
    return unitNamesInString(text, UnitsEngine::defaultEngine().unitNames());
}

QStringList ParsingEngine::unitNamesInString(const QString& text, const QStringList& unitNames)
{
    QStringList found;
    if (text.isEmpty())
        return found;
    // All names in one walk over the text: there are many of them. The walk meets places in
    // order, so a name's first hit is its first occurrence.
    const std::shared_ptr<const WordListSearch> search = WordListSearch::of(unitNames);
    WordListSearch::Folded folded;
    WordListSearch::fold(text, folded);
    std::vector<WordListSearch::Hit> hits;
    search->occurrences(QStringView(folded.constData(), folded.size()), hits);
    std::stable_sort(hits.begin(), hits.end(),
        [](const WordListSearch::Hit& a, const WordListSearch::Hit& b) { return a.word < b.word; });
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (i > 0 && hits[i].word == hits[i - 1].word)
            continue;
        const QString& name = unitNames.at(hits[i].word);
        const qsizetype at = hits[i].at;
        // Only the first occurrence is tried: inside a word ("pinch" for "inch") it names nothing.
        if (at > 0 && text.at(at - 1).isLetter())
            continue;
        qsizetype end = at + name.size();
        if (end < text.size() && text.at(end) == QLatin1Char('s'))
            end += 1;
        else if (end + 2 <= text.size() && QStringView(text).mid(end, 2) == QLatin1String("es"))
            end += 2;
        found.append(text.mid(at, end - at));
    }
    std::stable_sort(
        found.begin(), found.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return found;
}

QList<IngredientMO*> ParsingEngine::ingredientsInString(const QString& text)
{
    const std::shared_ptr<IngredientTrie> trie = defaultParsingEngine().ingredientTrie();
    return ingredientsInString(text, trie.get(), UnitsEngine::defaultEngine().unitNames());
}

QList<IngredientMO*> ParsingEngine::ingredientsInString(
    const QString& text, const IngredientTrie* ingredientTrie, const QStringList& unitNames)
{
    if (!ingredientTrie || text.isEmpty())
        return {};
    QList<IngredientMO*> ingredients;
    for (const KnownMention& mention :
        knownIngredientsInString(text, knownIngredientsOf(ingredientTrie), unitNames)) {
        // The mention was found with an object under its key, and the trie has not changed since.
        if (IngredientMO* object = ingredientTrie->ingredientObjectForKey(mention.key))
            ingredients.append(object);
    }
    return ingredients;
}

bool ParsingEngine::mentionsIngredients(const QString& text, qsizetype count)
{
    // The mentions of a text's beginning stay mentions of the whole text, so a beginning that
    // has enough answers for all of it; a megabyte of recipes need not be searched to the end.
    constexpr qsizetype kBeginning = 16 * 1024;
    if (text.size() > 2 * kBeginning) {
        const qsizetype lineEnd = text.indexOf(u'\n', kBeginning);
        if (lineEnd > 0 && lineEnd < text.size() / 2
            && ingredientsInString(text.left(lineEnd)).size() >= count)
            return true;
    }
    return ingredientsInString(text).size() >= count;
}

ParsingEngine::KnownIngredients ParsingEngine::knownIngredientsOf(const IngredientTrie* ingredientTrie)
{
    if (!ingredientTrie)
        return {};
    KnownIngredients known;
    known.namesBeginningWith = [ingredientTrie](const QString& prefix) {
        QStringList names;
        for (const OFTrieBucket* bucket : ingredientTrie->completionsFromString(prefix)) {
            if (const IngredientMO* ingredient = liveIngredient(bucket))
                names.append(ingredient->name());
        }
        return names;
    };
    known.nameForKey = [ingredientTrie](const QString& key) -> std::optional<QString> {
        if (const IngredientMO* ingredient = ingredientTrie->ingredientObjectForKey(key))
            return ingredient->name();
        return std::nullopt;
    };
    known.namesHeldBy = [ingredientTrie](const QString& text) {
        QStringList names;
        for (const OFTrieBucket* bucket : ingredientTrie->bucketsHeldByText(text)) {
            if (const IngredientMO* ingredient = liveIngredient(bucket))
                names.append(ingredient->name());
        }
        return names;
    };
    known.index = ingredientTrie->nameIndex();
    return known;
}

QList<ParsingEngine::KnownMention> ParsingEngine::knownIngredientsInString(
    const QString& text, const KnownIngredients& known, const QStringList& unitNames)
{
    QList<KnownMention> mentions;
    appendKnownIngredientsInString(text, known, unitNames, *WordListSearch::of(unitNames), mentions);
    return mentions;
}

void ParsingEngine::appendKnownIngredientsInString(const QString& text, const KnownIngredients& known,
    const QStringList& unitNames, const WordListSearch& units, QList<KnownMention>& mentions)
{
    if (known.index && known.nameForKey && text.size() <= KnownNameSearch::LongestText) {
        KnownNameSearch::appendMentions(text, *known.index, units, mentions);
        return;
    }
    mentions.append(knownIngredientsThroughLookups(text, known, unitNames));
}

QList<ParsingEngine::KnownMention> ParsingEngine::knownIngredientsThroughLookups(
    const QString& text, const KnownIngredients& known, const QStringList& unitNames)
{
    if ((!known.namesBeginningWith && !known.namesHeldBy) || !known.nameForKey || text.isEmpty())
        return {};
    // The names the text holds, when the lookups can tell them at once.
    std::optional<QStringList> namesInText;
    if (known.namesHeldBy) {
        namesInText = known.namesHeldBy(text);
        if (namesInText->isEmpty())
            return {};
    }
    // Those names case-folded and in order, so the names a prefix begins are one run of them: a
    // long text holds thousands, and so many distinct words.
    std::vector<std::pair<QString, qsizetype>> foldedNamesInText;
    if (namesInText) {
        foldedNamesInText.reserve(size_t(namesInText->size()));
        for (qsizetype i = 0; i < namesInText->size(); ++i)
            foldedNamesInText.emplace_back(namesInText->at(i).toCaseFolded(), i);
        std::sort(foldedNamesInText.begin(), foldedNamesInText.end());
    }
    const std::vector<QStringView> words = LineKinds::wordViews(text);
    const std::shared_ptr<const WordListSearch> units = WordListSearch::of(unitNames);
    // A short text is searched for each name as it comes; a long one once for all of them.
    const bool searchEachName = !namesInText && text.size() <= 256;
    const auto textHolds = [&](const QString& name) {
        const QString stem = singularStem(name);
        return text.contains(name, Qt::CaseInsensitive)
            || (!stem.isEmpty() && text.contains(stem, Qt::CaseInsensitive));
    };

    // Every known name that begins with a word of the text, asked for once for each distinct
    // prefix; the prefixes in the order the words give them.
    TextIds prefixIds;
    // The names of each prefix: prefixNames from namesOfPrefix[id].first, .second of them.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 32> namesOfPrefix;
    QVarLengthArray<qsizetype, 64> prefixNames;
    QVarLengthArray<qsizetype, 64> prefixSequence;
    TextIds nameIds;
    QStringList names;
    const auto addPrefix = [&](QStringView prefix) {
        qsizetype id = prefixIds.find(prefix);
        if (id < 0) {
            const qsizetype first = prefixNames.size();
            const auto addName = [&](const QString& name) {
                if (name.isEmpty() || (searchEachName && !textHolds(name)))
                    return;
                qsizetype named = nameIds.find(name);
                if (named < 0) {
                    names.append(name);
                    named = nameIds.add(names.last());
                }
                prefixNames.append(named);
            };
            if (namesInText) {
                const QString folded = prefix.toString().toCaseFolded();
                auto it = std::lower_bound(foldedNamesInText.cbegin(), foldedNamesInText.cend(), folded,
                    [](const std::pair<QString, qsizetype>& entry, const QString& key) {
                        return entry.first < key;
                    });
                QVarLengthArray<qsizetype, 16> begun;
                for (; it != foldedNamesInText.cend() && it->first.startsWith(folded); ++it)
                    begun.append(it->second);
                // In the order the lookup gave them, as the names of each prefix are kept.
                std::sort(begun.begin(), begun.end());
                for (qsizetype i : begun)
                    addName(namesInText->at(i));
            } else {
                for (const QString& name : known.namesBeginningWith(prefix.toString()))
                    addName(name);
            }
            id = prefixIds.add(prefix);
            namesOfPrefix.append({ first, prefixNames.size() - first });
        }
        prefixSequence.append(id);
    };
    for (const QStringView word : words) {
        if (units->containsWord(word))
            continue;
        addPrefixesOfWord(word, addPrefix);
    }
    if (names.isEmpty())
        return {};

    return claimedMentions(text, names, prefixSequence, namesOfPrefix, prefixNames, searchEachName, known);
}
