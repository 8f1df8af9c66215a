#pragma once

#include "ManagedObjectID.h"
#include "NotificationCenter.h"
#include "Predicate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class ManagedObjectContext;
class QThread;

// What the local search keeps of the library's store between searches, so that a search reads
// only what it has not read before and ranks from compact values instead of objects: the store's
// answer to each term's predicate, each recipe's folded name and description, rating and line
// count, and the recipes each ingredient's lines belong to. Everything is read on first need and
// forgotten where a save (of any context on the store) may have changed it. It answers for the
// main context's first store; unsaved changes are the caller's to weigh. Main thread only.
class SearchIndex
{
public:
    SearchIndex();
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Starts over when the context is another than the one it kept values for, or when a save on
    // another thread may have changed anything.
    void use(ManagedObjectContext* context);
    // The store this answers for; 0 for none.
    quint32 storeNumber() const { return m_storeNumber; }

    // The stored recipes a predicate holds for (unsaved changes aside), by ascending key; nothing
    // when SQL cannot judge it.
    std::optional<std::vector<ManagedObjectID>> storedMatches(const Predicate& predicate);

    struct Recipe {
        QString foldedName;
        QString foldedDescription;
        float rating = 0.0f;
        qint32 lines = 0;
        bool read = false;
        bool counted = false;
    };
    // Reads what is not known yet of the recipes (keys of this store, ascending, each once).
    bool readRecipes(const std::vector<qint64>& keys);
    // nullptr when not read.
    const Recipe* recipe(qint64 key) const
    {
        const Recipe* r = key >= 0 && quint64(key) < m_recipes.size() ? &m_recipes[size_t(key)] : nullptr;
        return r && r->read && r->counted ? r : nullptr;
    }
    // Whether a recipe of this key can be kept here.
    static bool keepsKey(qint64 key) { return key >= 0 && key < kMostKeys; }

    // Reads which recipes the lines of the ingredients (keys of this store) belong to, where not
    // known yet.
    bool readLinesReaching(const QList<qint64>& ingredientKeys);
    // The recipes the ingredient's lines belong to, once per line.
    const std::vector<qint64>& ownersOfLinesReaching(qint64 ingredientKey) const;

private:
    static constexpr qint64 kMostKeys = qint64(1) << 24;
    void forget();
    void saved(const Notification& notification);

    ManagedObjectContext* m_context = nullptr;
    QThread* m_thread = nullptr; // the context's
    quint32 m_storeNumber = 0;
    QHash<QString, std::vector<ManagedObjectID>> m_matches; // by predicate format
    std::vector<Recipe> m_recipes; // by key
    QHash<qint64, std::vector<qint64>> m_linesReaching;
    std::atomic<bool> m_stale { false };
    ScopedObserver m_savedObserver;
    ScopedObserver m_goneObserver;
};
