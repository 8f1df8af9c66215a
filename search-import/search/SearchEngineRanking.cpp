// The search engine's ranking and sorting of its lists (SearchEngine.h).

#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "SearchEngine.h"
#include "SearchTermAdditions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{

// A number a double holds exactly, which compares as the value does.
bool isPlainNumber(const QVariant& value)
{
    constexpr qint64 exact = qint64(1) << 53;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
        return true;
    case QMetaType::LongLong:
        return std::abs(value.toLongLong()) < exact;
    case QMetaType::ULongLong:
        return value.toULongLong() < quint64(exact);
    default:
        return false;
    }
}

// Numbers compare as doubles, not-a-number below every number.
int compareNumbers(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return int(std::isnan(y)) - int(std::isnan(x));
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct SortKey {
    QList<QVariant> values;
    std::vector<double> numbers; // empty unless every value is a plain number
    SortDescriptor::Selector selector;
    bool ascending;
};

// The order of n items by the keys, stable.
std::vector<qsizetype> stableOrder(qsizetype n, const std::vector<SortKey>& keys)
{
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        for (const SortKey& key : keys) {
            int c = !key.numbers.empty()
                ? compareNumbers(key.numbers[size_t(a)], key.numbers[size_t(b)])
                : SortDescriptor::compareValues(key.values.at(a), key.values.at(b), key.selector);
            if (!key.ascending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    return order;
}

// Stable, so results equal by every descriptor keep their order. Each result's values are read
// once; a key whose values are all plain numbers (rank, page) is compared as doubles, which is
// what comparing the values gives for them.
void sortList(SearchResultList& list, const QList<SortDescriptor>& descriptors)
{
    const qsizetype n = list.size();
    if (n < 2 || descriptors.isEmpty())
        return;
    std::vector<SortKey> keys;
    for (const SortDescriptor& d : descriptors) {
        SortKey key { {}, {}, d.selector(), d.ascending() };
        key.values.reserve(n);
        bool plain = true;
        for (const auto& result : list) {
            key.values.append(result->valueForKey(d.key()));
            plain = plain && isPlainNumber(key.values.last());
        }
        if (plain) {
            key.numbers.reserve(size_t(n));
            for (const QVariant& value : key.values)
                key.numbers.push_back(value.toDouble());
        }
        keys.push_back(std::move(key));
    }
    SearchResultList sorted;
    sorted.reserve(n);
    for (qsizetype index : stableOrder(n, keys))
        sorted.append(std::move(list[index]));
    list = std::move(sorted);
}

// The number of a local result not made yet for a key that does not read its recipe; nothing for
// other keys.
std::optional<double> unmadeNumber(const QString& key, double rank)
{
    if (key == QLatin1String("rank"))
        return rank;
    if (key == QLatin1String("pageNumber"))
        return 0.0;
    if (key == QLatin1String("matchCount"))
        return 1.0;
    return std::nullopt;
}

// Whether a local list's new ranks are put in the table's order: when the table sorts by rank,
// pages first.
std::optional<QList<SortDescriptor>> rankOrder(const SearchEngine::Pane& pane)
{
    if (!pane.sortDescriptors)
        return std::nullopt;
    const QList<SortDescriptor> descriptors = pane.sortDescriptors();
    const bool byPage = std::any_of(descriptors.begin(), descriptors.end(),
        [](const SortDescriptor& d) { return d.key() == QLatin1String("pageNumber"); });
    if (descriptors.isEmpty() || descriptors.first().key() != QLatin1String("rank") || byPage)
        return std::nullopt;
    QList<SortDescriptor> order { SortDescriptor(QStringLiteral("pageNumber")) };
    order.append(descriptors);
    return order;
}

// Ranks scaled from 1 to the top of the scale; a list of equal values is all at the top, or at 1
// when they are all zero.
double scaled(double x, double lo, double hi)
{
    const double M = KRMaxResultRankValue;
    if (hi > lo)
        return (x - lo) * (M - 1.0) / (hi - lo) + 1.0;
    return std::max(1.0, x * (hi == 0.0 ? 1.0 : M / hi));
}

// The stored ingredients that weigh (one a term's words find, or one the cook has), as the
// context has them now, by key.
std::optional<QList<std::pair<qint64, SearchRanking::LineWeight>>> weighingIngredients(
    ManagedObjectContext* main, quint32 store, const SearchRanking::Terms& ranked)
{
    QStringList forms;
    for (const QString& term : ranked.terms) {
        for (const QString& word : SearchTermAdditions::searchWords(term))
            forms.append(SearchTermAdditions::ingredientWordForms(word));
    }
    const std::optional<Predicate> weighing
        = Predicate::predicateWithFormat(QStringLiteral("name HASWORDS %@ OR haveIt == YES"), { forms });
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Ingredient"));
    request.setPredicate(weighing.value_or(Predicate::falsePredicate()));
    const std::optional<QList<ManagedObject*>> ingredients = main->executeFetchRequest(request);
    if (!ingredients)
        return std::nullopt;
    QList<std::pair<qint64, SearchRanking::LineWeight>> weights;
    for (ManagedObject* ingredient : *ingredients) {
        const ManagedObjectID id = ingredient->objectID();
        if (id.storeNumber() == store)
            weights.append(
                { id.referenceKey(), SearchRanking::weighLine(SearchRanking::lineOf(ingredient), ranked) });
    }
    return weights;
}

} // namespace

void SearchEngine::rankWebResults()
{
    rankResults(m_webResults);
}

double SearchEngine::rankValue(
    const SearchResult& result, const QStringList& terms, const QStringList& staticTerms)
{
    return SearchRanking::value(result, SearchRanking::Terms(terms, staticTerms));
}

SearchRanking::Terms SearchEngine::rankTerms() const
{
    QStringList terms;
    for (const auto& term : m_currentIngredientSearchTerms)
        terms.append(term->searchString());
    QStringList staticTerms;
    for (const auto& term : m_currentStaticSearchTerms)
        staticTerms.append(term->searchString());
    return SearchRanking::Terms(terms, staticTerms);
}

void SearchEngine::rankResults(SearchResultList& list)
{
    double lo = double(std::numeric_limits<float>::max());
    double hi = 0.0;
    const SearchRanking::Terms ranked = rankTerms();
    for (const auto& result : list) {
        const double v = SearchRanking::value(*result, ranked);
        result->setRank(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (const auto& result : list)
        result->setRank(scaled(result->rank(), lo, hi));
    if (!list.isEmpty()) {
        if (const auto order = rankOrder(m_pane))
            sortList(list, *order);
    }
    NotificationCenter::defaultCenter().postNotificationName(SearchEngineRanksChangedNotification, this);
}

void SearchEngine::rankLocalResults()
{
    const SearchRanking::Terms ranked = rankTerms();
    const std::vector<double> values = localRankValues(ranked);
    double lo = double(std::numeric_limits<float>::max());
    double hi = 0.0;
    for (const double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (qsizetype i = 0; i < m_localResults.size(); ++i) {
        // A result without a recipe holds at most half the scale before it is scaled too.
        const bool capped = m_localResults.isMade(i) && !m_localResults.at(i)->recipe();
        const double x = capped ? std::min(values[size_t(i)], KRMaxResultRankValue * 0.5) : values[size_t(i)];
        m_localResults.setRank(i, scaled(x, lo, hi));
    }
    if (!m_localResults.isEmpty()) {
        if (const auto order = rankOrder(m_pane))
            sortLocalResults(*order);
    }
    NotificationCenter::defaultCenter().postNotificationName(SearchEngineRanksChangedNotification, this);
}

std::vector<double> SearchEngine::localRankValues(const SearchRanking::Terms& ranked)
{
    const qsizetype n = m_localResults.size();
    std::vector<double> values(size_t(n), std::numeric_limits<double>::quiet_NaN());
    ManagedObjectContext* main = context();
    if (main && m_localResults.context() == main && ranked.staticTerms.isEmpty())
        storedRankValues(ranked, values);
    for (qsizetype i = 0; i < n; ++i) {
        if (!std::isnan(values[size_t(i)]))
            continue;
        values[size_t(i)] = SearchRanking::value(*m_localResults.at(i), ranked);
    }
    return values;
}

// From the index: each recipe's name, description, rating and line count, and which recipes'
// lines name an ingredient that can weigh (one a term's words find, or one the cook has; the word
// index finds those few). A line naming any other ingredient adds nothing and meets no term, so no
// other line is read. Recipes whose values or lines have unsaved changes are left to be read from
// their objects, and every recipe while a line has unsaved changes or is deleted.
void SearchEngine::storedRankValues(const SearchRanking::Terms& ranked, std::vector<double>& values)
{
    ManagedObjectContext* main = context();
    m_index.use(main);
    const quint32 store = m_index.storeNumber();
    if (!store)
        return;
    QSet<ManagedObjectID> unanswered;
    for (ManagedObject* object : main->insertedObjects()) {
        unanswered.insert(object->objectID());
        if (object->entity()->rootEntity()->name() == QLatin1String("RecipeIngredient"))
            if (ManagedObject* owner = object->objectForKey(QStringLiteral("recipe")))
                unanswered.insert(owner->objectID());
    }
    for (const QList<ManagedObject*>& list : { main->updatedObjects(), main->deletedObjects() }) {
        for (ManagedObject* object : list) {
            if (object->entity()->rootEntity()->name() == QLatin1String("RecipeIngredient"))
                return;
            unanswered.insert(object->objectID());
        }
    }
    // The results the index answers for, and their keys ascending (as a first ranking finds them).
    const auto answered = [&](qsizetype i) -> qint64 {
        if (m_localResults.isMade(i) && !m_localResults.at(i)->recipe())
            return -1;
        const ManagedObjectID& id = m_localResults.entry(i).id;
        return id.storeNumber() == store && SearchIndex::keepsKey(id.referenceKey())
                && !unanswered.contains(id)
            ? id.referenceKey()
            : -1;
    };
    std::vector<qint64> keys;
    keys.reserve(size_t(m_localResults.size()));
    bool ascending = true;
    for (qsizetype i = 0; i < m_localResults.size(); ++i) {
        const qint64 key = answered(i);
        if (key < 0)
            continue;
        ascending = ascending && (keys.empty() || keys.back() < key);
        keys.push_back(key);
    }
    if (keys.empty())
        return;
    if (!ascending) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    // Terms of more words than the index keeps hits for are weighed from the recipes' objects.
    if (!m_index.readRecipes(keys, ranked.nameParts))
        return;
    const std::optional<QList<std::pair<qint64, SearchRanking::LineWeight>>> weights
        = weighingIngredients(main, store, ranked);
    if (!weights)
        return;
    // Each result's lines, added up by its key's place among the keys.
    std::vector<qint32> placeOfKey(size_t(keys.back()) + 1, -1);
    for (size_t k = 0; k < keys.size(); ++k)
        placeOfKey[size_t(keys[k])] = qint32(k);
    std::vector<SearchRanking::LineSums> sums(keys.size());
    std::vector<qint32> weighed(keys.size(), 0);
    if (!addStoredLines(keys, placeOfKey, *weights, sums, weighed))
        return;
    // Every other line: no name that weighs, so it meets the terms only when there are none.
    const SearchRanking::LineWeight other = SearchRanking::weighLine(SearchRanking::Line {}, ranked);
    for (qsizetype place = 0; place < m_localResults.size(); ++place) {
        const qint64 key = answered(place);
        if (key < 0)
            continue;
        const size_t k = size_t(placeOfKey[size_t(key)]);
        const std::optional<SearchIndex::Recipe> recipe = m_index.recipe(key);
        if (!recipe)
            continue;
        SearchRanking::LineSums lines = sums[k];
        if (recipe->lines > weighed[k])
            lines.add(other);
        const SearchRanking::Match match = m_localResults.isMade(place)
            ? SearchRanking::Match::of(*m_localResults.at(place))
            : SearchRanking::Match {};
        values[size_t(place)] = SearchRanking::value(match, lines, ranked, recipe->hits, recipe->rating);
    }
}

bool SearchEngine::addStoredLines(const std::vector<qint64>& keys, const std::vector<qint32>& placeOfKey,
    const QList<std::pair<qint64, SearchRanking::LineWeight>>& weights,
    std::vector<SearchRanking::LineSums>& sums, std::vector<qint32>& weighed)
{
    QHash<qint64, SearchRanking::LineWeight> weightOf;
    QList<qint64> ingredientKeys;
    bool allKept = true;
    for (const auto& [key, weight] : weights) {
        weightOf.insert(key, weight);
        ingredientKeys.append(key);
        allKept = allKept && m_index.hasLinesReaching(key);
    }
    const auto add = [&](qint64 owner, const SearchRanking::LineWeight& weight) {
        if (owner < 0 || quint64(owner) >= placeOfKey.size() || placeOfKey[size_t(owner)] < 0)
            return;
        const qint32 k = placeOfKey[size_t(owner)];
        sums[size_t(k)].add(weight);
        ++weighed[size_t(k)];
    };
    if (m_index.hasStoredIndex() && m_index.readStoredLinesReaching(ingredientKeys))
        return addStoredIndexLines(keys, placeOfKey, weights, sums, weighed);
    // A few recipes' lines are fewer to read than every line of common ingredients.
    constexpr size_t kFewRecipes = 1000;
    if (!allKept && keys.size() <= kFewRecipes)
        return m_index.readLinesOfRecipes(ingredientKeys, keys,
            [&](qint64 owner, qint64 ingredient) { add(owner, weightOf.value(ingredient)); });
    if (!m_index.readLinesReaching(ingredientKeys))
        return false;
    for (const auto& [ingredient, weight] : weights) {
        for (const qint64 owner : m_index.ownersOfLinesReaching(ingredient))
            add(owner, weight);
    }
    return true;
}

// The lines of the recipes the store's copy answers for come from it; those of the others (changed
// since it was made, or new) are read from their rows.
bool SearchEngine::addStoredIndexLines(const std::vector<qint64>& keys, const std::vector<qint32>& placeOfKey,
    const QList<std::pair<qint64, SearchRanking::LineWeight>>& weights,
    std::vector<SearchRanking::LineSums>& sums, std::vector<qint32>& weighed)
{
    std::vector<bool> fromRows(keys.size(), false);
    std::vector<qint64> rowKeys;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!m_index.storedIndexAnswers(keys[k])) {
            fromRows[k] = true;
            rowKeys.push_back(keys[k]);
        }
    }
    const auto add = [&](qint64 owner, const SearchRanking::LineWeight& weight, bool rows) {
        if (owner < 0 || quint64(owner) >= placeOfKey.size() || placeOfKey[size_t(owner)] < 0)
            return;
        const qint32 k = placeOfKey[size_t(owner)];
        if (fromRows[size_t(k)] != rows)
            return;
        sums[size_t(k)].add(weight);
        ++weighed[size_t(k)];
    };
    QHash<qint64, SearchRanking::LineWeight> weightOf;
    QList<qint64> ingredientKeys;
    for (const auto& [ingredient, weight] : weights) {
        weightOf.insert(ingredient, weight);
        ingredientKeys.append(ingredient);
        for (const quint32 owner : m_index.storedOwnersOfLinesReaching(ingredient))
            add(qint64(owner), weight, false);
    }
    return rowKeys.empty() || ingredientKeys.isEmpty()
        || m_index.readLinesOfRecipes(ingredientKeys, rowKeys,
            [&](qint64 owner, qint64 ingredient) { add(owner, weightOf.value(ingredient), true); });
}

void SearchEngine::sortLocalResults(const QList<SortDescriptor>& descriptors)
{
    const qsizetype n = m_localResults.size();
    if (n < 2 || descriptors.isEmpty())
        return;
    // Keys a result not made yet answers without its recipe sort the entries as they are; any other
    // key reads every result.
    std::vector<SortKey> keys;
    for (const SortDescriptor& d : descriptors) {
        SortKey key { {}, {}, d.selector(), d.ascending() };
        key.numbers.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            std::optional<double> number = unmadeNumber(d.key(), m_localResults.rank(i));
            if (number && m_localResults.isMade(i)) {
                const QVariant value = m_localResults.at(i)->valueForKey(d.key());
                number = isPlainNumber(value) ? std::optional<double>(value.toDouble()) : std::nullopt;
            }
            if (!number) {
                SearchResultList list = m_localResults.toList();
                sortList(list, descriptors);
                m_localResults = LocalResultList(list);
                return;
            }
            key.numbers.push_back(*number);
        }
        keys.push_back(std::move(key));
    }
    std::vector<LocalResultList::Entry>& entries = m_localResults.entries();
    std::vector<LocalResultList::Entry> sorted;
    sorted.reserve(entries.size());
    for (qsizetype index : stableOrder(n, keys))
        sorted.push_back(std::move(entries[size_t(index)]));
    entries = std::move(sorted);
}

void SearchEngine::sortResults(const QList<SortDescriptor>& descriptors)
{
    sortLocalResults(descriptors);
    sortList(m_webResults, descriptors);
}
