#include "LocalResultList.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

LocalResultList::LocalResultList(const SearchResultList& results)
{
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
    if (!entry.result) {
        ManagedObject* recipe = m_context ? m_context->objectWithID(entry.id) : nullptr;
        entry.result = SearchResult::resultWithRecipe(
            recipe, recipe ? recipe->valueForKey(QStringLiteral("onlineID")) : QVariant());
        entry.result->setIsLocalResult(true);
        entry.result->setRank(entry.rank);
    }
    return entry.result;
}

qsizetype LocalResultList::indexOf(const std::shared_ptr<SearchResult>& result) const
{
    if (!result)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].result == result)
            return qsizetype(i);
    }
    return -1;
}

qsizetype LocalResultList::indexOfRecipe(const ManagedObject* recipe) const
{
    const ManagedObjectID id = recipe ? recipe->objectID() : ManagedObjectID();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.result ? entry.result->recipe() == recipe : (recipe && entry.id == id))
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
        if (!m_context)
            m_context = recipe->managedObjectContext();
    }
    entry.rank = result->rank();
    entry.result = result;
    m_entries.push_back(std::move(entry));
}

double LocalResultList::rank(qsizetype i) const
{
    const Entry& entry = m_entries[size_t(i)];
    return entry.result ? entry.result->rank() : entry.rank;
}

void LocalResultList::setRank(qsizetype i, double rank)
{
    Entry& entry = m_entries[size_t(i)];
    entry.rank = rank;
    if (entry.result)
        entry.result->setRank(rank);
}
