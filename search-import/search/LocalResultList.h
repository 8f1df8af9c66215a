#pragma once

#include "ManagedObjectID.h"
#include "SearchResult.h"

#include <QList>
#include <iterator>
#include <memory>
#include <vector>

class ManagedObjectContext;

using SearchResultList = QList<std::shared_ptr<SearchResult>>;

// The local search results in their order: a recipe ID and a rank each, made into a SearchResult
// (its recipe a fault until it is read) only when asked for, so that a search of thousands of
// results makes objects for the screenful the results table shows. Read like a SearchResultList;
// results made once stay the same objects. Main thread only.
class LocalResultList
{
public:
    // Forty bytes: a search of tens of thousands of recipes lists as many. Each result made is
    // held beside the entries.
    struct Entry {
        ManagedObjectID id; // of the recipe; null for a result without one
        double rank = 0.0;
        mutable qint32 made = -1; // its result's place among those made; -1 until made
    };

    LocalResultList() = default;
    // Results made already.
    LocalResultList(const SearchResultList& results);
    // Recipes found in `context`, not made yet.
    LocalResultList(ManagedObjectContext* context, std::vector<Entry> entries);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Makes the result when it is not made yet.
    std::shared_ptr<SearchResult> at(qsizetype i) const;
    // Among the results made (no other can be held elsewhere).
    qsizetype indexOf(const std::shared_ptr<SearchResult>& result) const;
    bool contains(const std::shared_ptr<SearchResult>& result) const { return indexOf(result) >= 0; }
    // Whether a result stands for the recipe, made or not.
    bool containsRecipe(const ManagedObject* recipe) const { return indexOfRecipe(recipe) >= 0; }
    // The first result for the recipe (nullptr: a result without one), -1 for none.
    qsizetype indexOfRecipe(const ManagedObject* recipe) const;
    bool isMade(qsizetype i) const { return m_entries[size_t(i)].made >= 0; }
    const Entry& entry(qsizetype i) const { return m_entries[size_t(i)]; }
    std::vector<Entry>& entries() { return m_entries; }
    ManagedObjectContext* context() const { return m_context; }
    // Every result, made.
    SearchResultList toList() const;
    operator SearchResultList() const { return toList(); }

    void append(const std::shared_ptr<SearchResult>& result);
    void removeAt(qsizetype i);
    // The rank of a result, made or not.
    double rank(qsizetype i) const;
    void setRank(qsizetype i, double rank);

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<SearchResult>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = value_type;
        const_iterator(const LocalResultList* list, qsizetype i)
            : m_list(list)
            , m_i(i)
        {
        }
        value_type operator*() const { return m_list->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_i == other.m_i; }
        bool operator!=(const const_iterator& other) const { return m_i != other.m_i; }

    private:
        const LocalResultList* m_list;
        qsizetype m_i;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    ManagedObjectContext* m_context = nullptr;
    std::vector<Entry> m_entries;
    mutable std::vector<std::shared_ptr<SearchResult>> m_made; // by Entry::made
};
