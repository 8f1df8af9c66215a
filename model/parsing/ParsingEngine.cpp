#include "ParsingEngine.h"

#include "ArraySearch.h"
#include "BLStringUtilities.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "IsEmpty.h"
#include "KRTrieBucket.h"
#include "KeyValueCoding.h"
#include "KitchoraServices.h"
#include "KnownNameSearch.h"
#include "LineKinds.h"
#include "LineLabeller.h"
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
        // The areas take a line of no part at a list's edge when it names a known ingredient.
        const QStringList unitNames = UnitsEngine::defaultEngine().unitNames();
        for (LineLabeller::LabelledLine& line : lines) {
            if (line.label == LineLabeller::Label::Other
                && (line.kind == LineKinds::Kind::Short || line.kind == LineKinds::Kind::Ingredient))
                line.namesIngredient = !ingredientsInString(
                    text.mid(line.range.location, line.range.length), trie.get(), unitNames)
                                            .isEmpty();
        }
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

namespace
{

// A unit as pages write it: as the units know it, capitalised ("Tbsp"), or an abbreviation in a
// plural the units do not list ("tsps", "Tbsps", "ozs"). Words take no such plural: "servings"
// over a line is a yield, not an amount.
bool isUnitWord(const OFTrie& units, QStringView word)
{
    constexpr qsizetype kLongestAbbreviation = 4;
    const QString lower = word.toString().toLower();
    if (units.bucketForString(word) || units.bucketForString(lower))
        return true;
    const QStringView singular = QStringView(lower).chopped(1);
    return lower.endsWith(u's') && singular.size() >= 2 && singular.size() <= kLongestAbbreviation
        && units.bucketForString(singular);
}

} // namespace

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
        if (!unit.isEmpty() && !isUnitWord(units, unit))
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
    Q_UNUSED(unitNames);
    if (known.index)
        KnownNameSearch::appendMentions(text, QStringView(), *known.index, units, mentions, nullptr);
}
