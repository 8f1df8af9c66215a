// How the store's copy, with the store's word indexes, finds the recipes of a search, and how the
// store is asked for the lines found by their text.
#include "EntityDescription.h"
#include "KeyBits.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStore.h"
#include "PersistentStoreCoordinator.h"
#include "RelationshipDescription.h"
#include "SearchIndex.h"
#include "SearchTermAdditions.h"

#include <QMutexLocker>
#include <algorithm>
#include <bit>
#include <iterator>

namespace
{

const EntityDescription* recipeEntity(ManagedObjectContext* context)
{
    PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    return coordinator ? coordinator->managedObjectModel()->entityNamed(QStringLiteral("Recipe")) : nullptr;
}

// What a search reads of the model: a recipe's lines, and a line's base ingredient.
struct LineLinks {
    const RelationshipDescription* toLines = nullptr;
    const EntityDescription* line = nullptr;
    const RelationshipDescription* toIngredient = nullptr;
};

LineLinks lineLinksOf(ManagedObjectContext* context)
{
    LineLinks links;
    const EntityDescription* recipes = recipeEntity(context);
    links.toLines = recipes ? recipes->relationshipNamed(QStringLiteral("ingredients")) : nullptr;
    links.line = links.toLines ? links.toLines->destinationEntity() : nullptr;
    links.toIngredient
        = links.line ? links.line->relationshipNamed(QStringLiteral("baseIngredient")) : nullptr;
    return links;
}

// Sorts the keys and drops repeats: many keys over a range not much wider than their count are
// marked a bit each rather than sorted.
void sortUnique(std::vector<qint64>& keys)
{
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    if (keys.size() < 1024 || quint64(*high - *low) / 64 > keys.size()) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return;
    }
    const qint64 first = *low;
    std::vector<quint64> bits(size_t(quint64(*high - first) / 64) + 1, 0);
    for (const qint64 key : keys)
        bits[size_t(quint64(key - first) / 64)] |= quint64(1) << (quint64(key - first) % 64);
    keys.clear();
    for (size_t word = 0; word < bits.size(); ++word) {
        for (quint64 left = bits[word]; left; left &= left - 1)
            keys.push_back(first + qint64(word * 64) + std::countr_zero(left));
    }
}

} // namespace

std::optional<std::vector<qint64>> SearchIndex::storedIndexMatches(const QString& searchString)
{
    const EntityDescription* recipes = recipeEntity(m_context);
    if (!matchesFromStoredIndex() || !m_plan || !recipes || !recipes->subentities().isEmpty()
        || m_stored->covered >= kMostKeys)
        return std::nullopt;
    const QStringList words = SearchTermAdditions::searchWords(searchString);
    if (words.isEmpty() || std::any_of(words.begin(), words.end(), [](const QString& word) {
            return SearchTermAdditions::hasInnerWildcard(word);
        }))
        return std::nullopt;
    std::optional<std::vector<qint64>> found;
    for (const QString& word : words) {
        std::optional<std::vector<qint64>> each = storedIndexMatchesOfWord(word);
        if (!each)
            return std::nullopt;
        if (!found) {
            found = std::move(each);
            continue;
        }
        std::vector<qint64> both;
        std::set_intersection(
            found->begin(), found->end(), each->begin(), each->end(), std::back_inserter(both));
        found = std::move(both);
    }
    return found ? filedRecipes(*found) : std::nullopt;
}

// "collections.@count > 0": a recipe the copy answers for is in a collection unless it was in none
// when the copy was made (a change since is logged); any other's pairs are looked up.
std::optional<std::vector<qint64>> SearchIndex::filedRecipes(const std::vector<qint64>& keys)
{
    const EntityDescription* recipes = recipeEntity(m_context);
    PersistentStore* store = PersistentStore::storeForNumber(m_storeNumber);
    const RelationshipDescription* collections
        = recipes ? recipes->relationshipNamed(QStringLiteral("collections")) : nullptr;
    if (!m_stored || !m_plan || !store || !collections)
        return std::nullopt;
    if (!m_stored->unfiled) {
        bool damaged = false;
        std::optional<std::vector<qint64>> read;
        const std::optional<StoreKeptIndex::Index> kept
            = StoreKeptIndex::read(*m_plan, &m_reading, m_stored->generation,
                { SearchIndexFile::kUnfiledPiece }, {}, [&](bool, qint64, const char* bytes, qsizetype size) {
                    read = SearchIndexFile::readUnfiled(bytes, size);
                    damaged = !read;
                    return !damaged;
                });
        if (damaged || (kept && kept->generation == m_stored->generation && !read)) {
            refuseStoredIndex();
            return std::nullopt;
        }
        if (!kept || kept->generation != m_stored->generation) {
            m_stored.reset();
            return std::nullopt;
        }
        m_stored->unfiled = std::move(read);
    }
    std::vector<qint64> filed;
    std::vector<qint64> asked;
    filed.reserve(keys.size());
    for (const qint64 key : keys) {
        if (!storedIndexAnswers(key))
            asked.push_back(key);
        else if (!std::binary_search(m_stored->unfiled->begin(), m_stored->unfiled->end(), key))
            filed.push_back(key);
    }
    if (asked.empty())
        return filed;
    std::optional<std::vector<qint64>> more;
    {
        QMutexLocker lock(&m_context->persistentStoreCoordinator()->lock());
        more = store->keysOfOwnersWithMembers(collections, &asked);
    }
    if (!more)
        return std::nullopt;
    std::vector<qint64> both;
    std::merge(filed.begin(), filed.end(), more->begin(), more->end(), std::back_inserter(both));
    return both;
}

// A word finds the recipes whose name, category or cuisine has a word beginning with it (the store's
// word index), those with a line of an ingredient named by it (the copy's lines of those ingredients,
// the rows' for recipes changed since), and those with a line whose text names it (the word index of
// the lines, less the lines the ingredients brought: their recipes are read from the rows).
std::optional<std::vector<qint64>> SearchIndex::storedIndexMatchesOfWord(const QString& word)
{
    const auto [toLines, lineEntity, toIngredient] = lineLinksOf(m_context);
    if (!toIngredient || !lineEntity->subentities().isEmpty())
        return std::nullopt;
    const QStringList forms = SearchTermAdditions::ingredientWordForms(word);
    const QVariant beginnings = SearchTermAdditions::nameWordBeginnings(word);
    const std::optional<Predicate> names = Predicate::predicateWithFormat(
        QStringLiteral("name HASWORDS %@ OR category.name HASWORDS %@ OR cuisine.name HASWORDS %@"),
        { beginnings, beginnings, beginnings });
    const std::optional<Predicate> named
        = Predicate::predicateWithFormat(QStringLiteral("name HASWORDS %@"), { forms });
    const std::optional<Predicate> lineText
        = Predicate::predicateWithFormat(QStringLiteral("displayString HASWORDS %@"), { forms });
    if (!names || !named || !lineText)
        return std::nullopt;
    std::optional<std::vector<qint64>> found = storedKeys(recipeEntity(m_context), *names);
    const std::optional<std::vector<qint64>> ingredients
        = storedKeys(toIngredient->destinationEntity(), *named);
    const QList<qint64> ingredientKeys
        = ingredients ? QList<qint64>(ingredients->begin(), ingredients->end()) : QList<qint64>();
    if (!found || !ingredients || !readStoredLinesReaching(ingredientKeys, true))
        return std::nullopt;
    KeyBits reached; // lines of recipes the copy answers for
    size_t lineCount = 0;
    for (const qint64 ingredient : *ingredients) {
        const std::vector<qint64>& keys = storedLinesReaching(ingredient);
        lineCount += keys.size();
        reached.cover(keys);
    }
    found->reserve(found->size() + lineCount);
    for (const qint64 ingredient : *ingredients) {
        const std::vector<quint32>& owners = storedOwnersOfLinesReaching(ingredient);
        const std::vector<qint64>& keys = storedLinesReaching(ingredient);
        for (size_t i = 0; i < owners.size() && i < keys.size(); ++i) {
            if (storedIndexAnswers(owners[i])) {
                found->push_back(owners[i]);
                reached.insert(keys[i]);
            }
        }
    }
    forgetStoredLinesReaching(ingredientKeys);
    if (!m_stored->unanswered.empty() && !ingredientKeys.isEmpty()
        && !readLinesOfRecipes(ingredientKeys, m_stored->unanswered,
            [&found](qint64 owner, qint64) { found->push_back(owner); }))
        return std::nullopt;
    // Most lines naming the word are of those ingredients: the word index's keys of those are
    // dropped as they are read.
    const std::optional<std::vector<qint64>> others
        = storedKeys(lineEntity, *lineText, [&reached](qint64 line) { return !reached.contains(line); });
    if (!others)
        return std::nullopt;
    if (!others->empty()) {
        const std::optional<std::vector<qint64>> more = recipesOfLines(*others, forms);
        if (!more)
            return std::nullopt;
        found->insert(found->end(), more->begin(), more->end());
    }
    sortUnique(*found);
    return found;
}

// A line's recipe is in its row: a few lines are looked up one by one, more through every line
// holding the words (a recipe with any of them is found either way).
std::optional<std::vector<qint64>> SearchIndex::recipesOfLines(
    const std::vector<qint64>& lines, const QStringList& forms)
{
    const EntityDescription* recipes = recipeEntity(m_context);
    const EntityDescription* lineEntity
        = recipes->relationshipNamed(QStringLiteral("ingredients"))->destinationEntity();
    if (lines.size() > kMostOtherLines) {
        const std::optional<Predicate> any = Predicate::predicateWithFormat(
            QStringLiteral("ANY ingredients.displayString HASWORDS %@"), { forms });
        return any ? storedKeys(recipes, *any) : std::nullopt;
    }
    QList<Predicate> each;
    for (const qint64 key : lines) {
        const ManagedObjectID id = ManagedObjectID::permanentID(lineEntity, m_storeNumber, key);
        const std::optional<Predicate> one = Predicate::predicateWithFormat(
            QStringLiteral("ANY ingredients == %@"), { QVariant::fromValue(m_context->objectWithID(id)) });
        if (!one)
            return std::nullopt;
        each.append(*one);
    }
    return storedKeys(
        recipes, each.size() == 1 ? each.first() : Predicate::orPredicateWithSubpredicates(each));
}

// Finding a line by its text needs its row (for its recipe), a look-up for each of thousands of
// lines; the word indexes tell which lines there are, and those whose base ingredient has the words
// too (most of them) bring their recipes through the ingredient, read from a narrow index. Those
// ingredients' lines are what ranking weighs too: their recipes are kept for it.
std::optional<Predicate> SearchIndex::lineTextPredicate(const QStringList& phrases)
{
    const std::optional<Predicate> every = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.displayString HASWORDS %@"), { phrases });
    const auto [toLines, lineEntity, toIngredient] = lineLinksOf(m_context);
    // Keys alone name a line only when no line is of a sub-entity.
    if (!every || !m_context || !m_storeNumber || !toIngredient || toIngredient->isToMany()
        || !toLines->isToMany() || toLines->isManyToMany() || !lineEntity->subentities().isEmpty())
        return every;
    const std::optional<std::vector<qint64>> lines
        = storedKeys(lineEntity->name(), QStringLiteral("displayString HASWORDS %@"), phrases);
    const std::optional<std::vector<qint64>> ingredients = lines
        ? storedKeys(toIngredient->destinationEntity()->name(), QStringLiteral("name HASWORDS %@"), phrases)
        : std::nullopt;
    PersistentStore* store = PersistentStore::storeForNumber(m_storeNumber);
    if (!ingredients || !store)
        return every;
    QHash<qint64, std::vector<qint64>> owners;
    for (const qint64 key : *ingredients)
        owners.insert(key, {});
    std::vector<qint64> reached;
    {
        QMutexLocker lock(&m_context->persistentStoreCoordinator()->lock());
        if (!store->loadMembersReaching(QList<qint64>(ingredients->begin(), ingredients->end()), toLines,
                toIngredient, [&](qint64 line, qint64 owner, qint64 ingredient) {
                    reached.push_back(line);
                    if (owner >= 0)
                        owners[ingredient].push_back(owner);
                }))
            return every;
    }
    for (auto it = owners.begin(); it != owners.end(); ++it) {
        if (!m_linesReaching.contains(it.key()))
            m_linesReaching.insert(it.key(), std::move(it.value()));
    }
    std::sort(reached.begin(), reached.end());
    std::vector<qint64> others;
    std::set_difference(
        lines->begin(), lines->end(), reached.begin(), reached.end(), std::back_inserter(others));
    if (others.empty())
        return std::nullopt;
    if (others.size() > kMostOtherLines)
        return every;
    QList<Predicate> each;
    for (const qint64 key : others) {
        const ManagedObjectID id = ManagedObjectID::permanentID(lineEntity, m_storeNumber, key);
        const std::optional<Predicate> one = Predicate::predicateWithFormat(
            QStringLiteral("ANY ingredients == %@"), { QVariant::fromValue(m_context->objectWithID(id)) });
        if (!one)
            return every;
        each.append(*one);
    }
    return each.size() == 1 ? each.first() : Predicate::orPredicateWithSubpredicates(each);
}
