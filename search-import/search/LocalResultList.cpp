/*
 * Keeps search results as small entries (recipe ID and rank) and makes a SearchResult for one only
 * when at() reads it, storing it in m_made so later reads return the same object. Entry::made
 * links each entry to its slot in m_made. Entries built from results already made, through the
 * first constructor or append(), link to them at once. removeAt() empties the slot instead of
 * erasing it, so the slots of other entries stay where they are.
 */
#include "LocalResultList.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

LocalResultList::LocalResultList(const SearchResultList& results)
{
    // Each result is appended, so every entry of a list built this way is made.
    m_entries.reserve(size_t(results.size()));
    for (const auto& result : results)
        append(result);
}

LocalResultList::LocalResultList(ManagedObjectContext* context, std::vector<Entry> entries)
    : m_context(context)
    , m_entries(std::move(entries))
{
}

std::shared_ptr<SearchResult> LocalResultList::at(qsizetype i) const
{
    const Entry& entry = m_entries[size_t(i)];
    if (entry.made < 0) {
        // Without a context, the result is made with no recipe and an invalid online ID.
        ManagedObject* recipe = m_context ? m_context->objectWithID(entry.id) : nullptr;
        std::shared_ptr<SearchResult> result = SearchResult::resultWithRecipe(
            recipe, recipe ? recipe->valueForKey(QStringLiteral("onlineID")) : QVariant());
        result->setIsLocalResult(true);
        result->setRank(entry.rank);
        // made is mutable so that this const method can record the new slot.
        entry.made = qint32(m_made.size());
        m_made.push_back(std::move(result));
    }
    return m_made[size_t(entry.made)];
}

qsizetype LocalResultList::indexOf(const std::shared_ptr<SearchResult>& result) const
{
    if (!result)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Entries not made are skipped: no outside holder can have their result.
        if (m_entries[i].made >= 0 && m_made[size_t(m_entries[i].made)] == result)
            return qsizetype(i);
    }
    return -1;
}

qsizetype LocalResultList::indexOfRecipe(const ManagedObject* recipe) const
{
    const ManagedObjectID id = recipe ? recipe->objectID() : ManagedObjectID();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // A made entry is matched by its result's recipe, so a null recipe finds a made result
        // without one. An entry not made is matched by object ID and never matches a null recipe.
        if (entry.made >= 0 ? m_made[size_t(entry.made)]->recipe() == recipe : (recipe && entry.id == id))
            return qsizetype(i);
    }
    return -1;
}

SearchResultList LocalResultList::toList() const
{
    SearchResultList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

void LocalResultList::append(const std::shared_ptr<SearchResult>& result)
{
    if (!result)
        return;
    Entry entry;
    if (ManagedObject* recipe = result->recipe()) {
        entry.id = recipe->objectID();
        // The first appended result whose recipe has a context supplies the context for entries
        // made later.
        if (!m_context)
            m_context = recipe->managedObjectContext();
    }
    entry.rank = result->rank();
    entry.made = qint32(m_made.size());
    m_made.push_back(result);
    m_entries.push_back(std::move(entry));
}

// The result goes with it (nothing else holds its place among those made).
void LocalResultList::removeAt(qsizetype i)
{
    // Reset rather than erased: erasing would shift the slots that later entries point to through
    // made.
    if (m_entries[size_t(i)].made >= 0)
        m_made[size_t(m_entries[size_t(i)].made)].reset();
    m_entries.erase(m_entries.begin() + i);
}

double LocalResultList::rank(qsizetype i) const
{
    const Entry& entry = m_entries[size_t(i)];
    // A made result's own rank is read, because it can be changed on the object without going
    // through setRank().
    return entry.made >= 0 ? m_made[size_t(entry.made)]->rank() : entry.rank;
}

void LocalResultList::setRank(qsizetype i, double rank)
{
    Entry& entry = m_entries[size_t(i)];
    entry.rank = rank;
    if (entry.made >= 0)
        m_made[size_t(entry.made)]->setRank(rank);
}
