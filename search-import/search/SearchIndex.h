#pragma once

#include "ManagedObjectID.h"
#include "NotificationCenter.h"
#include "Predicate.h"
#include "SearchIndexFile.h"
#include "SearchRanking.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class EntityDescription;
class ManagedObjectContext;
class SqlConnection;
class QThread;

// What the local search keeps of the library's store between searches, so that a search reads
// only what it has not read before and ranks from compact values instead of objects: the store's
// answer to each term's predicate, each recipe's folded name and description (or only which of the
// terms' name parts they hold), rating and line count, and the recipes each ingredient's lines belong to.
// Everything is read on first need and forgotten where a save (of any context on the store) may have changed
// it. It answers for the main context's first store; unsaved changes are the caller's to weigh. Main thread
// only. The store keeps a copy of the values and lines (SearchIndexFile) in pieces: a search takes from
// there, reading only the pieces of its recipes and ingredients, whatever recipes were not changed
// since it was made, and reads the rest from the rows. A search that reads many recipes from their
// rows, or finds a piece damaged, has it made again on a worker.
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

    // The keys of the stored recipes a predicate holds for (unsaved changes aside), ascending;
    // nullptr when SQL cannot judge it. Kept by the predicate (the list is valid until the index
    // keeps or forgets another); when not kept yet, the store is asked `asked()`, which holds for
    // the same stored recipes.
    // `kept`, when given, answers first with the keys when it can.
    const std::vector<qint64>* storedMatches(const Predicate& predicate,
        const std::function<Predicate()>& asked,
        const std::function<std::optional<std::vector<qint64>>()>& kept = {});
    // The IDs of recipes of this store by their keys.
    std::vector<ManagedObjectID> recipeIDs(const std::vector<qint64>& keys) const;
    bool hasStoredMatches(const Predicate& predicate) const
    {
        return m_matches.contains(predicate.predicateFormat());
    }

    // What ranking reads of a recipe: which of the name parts it was read for its name and
    // description hold, its rating and line count.
    struct Recipe {
        SearchRanking::TextHits hits;
        float rating = 0.0f;
        qint32 lines = 0;
    };
    // Reads what is not known yet of the recipes (keys of this store, ascending, each once), for
    // ranking by terms of these name parts (at most TextHits::kMostParts lists). Of a recipe read
    // from the store's copy only what the parts find in its texts is kept (its texts are read
    // again for other parts); of one read from its row, its texts.
    bool readRecipes(const std::vector<qint64>& keys, const QList<QStringList>& nameParts);
    // Nothing when not read; the hits are of the name parts last read for.
    std::optional<Recipe> recipe(qint64 key) const;
    // For the store, the part of "ANY ingredients.displayString HASWORDS phrases" that a search
    // also looking for the phrases in the lines' base ingredients' names needs: the recipes of the
    // lines whose base ingredient's name does not hold them. Nothing when there are none.
    std::optional<Predicate> lineTextPredicate(const QStringList& phrases);
    // Whether a recipe of this key can be kept here.
    static bool keepsKey(qint64 key) { return key >= 0 && key < kMostKeys; }

    // Reads which recipes the lines of the ingredients (keys of this store) belong to, where not
    // known yet.
    bool readLinesReaching(const QList<qint64>& ingredientKeys);
    // Which of the recipes (keys ascending) have lines of the ingredients, read now and not kept:
    // for a few recipes, fewer lines than every line of the ingredients.
    bool readLinesOfRecipes(const QList<qint64>& ingredientKeys, const std::vector<qint64>& recipeKeys,
        const std::function<void(qint64 recipe, qint64 ingredient)>& answer);
    bool hasLinesReaching(qint64 ingredientKey) const { return m_linesReaching.contains(ingredientKey); }
    // The recipes the ingredient's lines belong to, once per line.
    const std::vector<qint64>& ownersOfLinesReaching(qint64 ingredientKey) const;

    // The store's copy, when it answers for the recipe: made from its stored rows, unchanged since.
    bool storedIndexAnswers(qint64 key) const;
    bool hasStoredIndex() const { return m_stored.has_value(); }
    // Reads from the store's copy, where not read yet, which recipes the lines of the ingredients
    // belonged to, and with `lines` the lines' keys too (until forgetStoredLinesReaching); false
    // when it cannot tell (the rows then do).
    bool readStoredLinesReaching(const QList<qint64>& ingredientKeys, bool lines = false);
    // The lines' keys go (tens of thousands for a common word, needed only to find its recipes);
    // their recipes stay.
    void forgetStoredLinesReaching(const QList<qint64>& ingredientKeys);
    // From the store's copy: the recipes the ingredient's lines belonged to, once per line,
    // ascending, those it does not answer for among them; empty when not read.
    const std::vector<quint32>& storedOwnersOfLinesReaching(qint64 ingredientKey) const;
    // The keys of those lines, each beside its recipe in storedOwnersOfLinesReaching, when read.
    const std::vector<qint64>& storedLinesReaching(qint64 ingredientKey) const;
    // From the store's copy and the store's word indexes: the stored recipes (keys ascending) that
    // "searchPredicateForSearchString(searchString) AND collections.@count > 0" holds for, reading no
    // recipe's row but those changed since the copy was made. Nothing when the copy cannot tell (none
    // kept, a wildcard inside a word, text without words), which leaves it to the store.
    std::optional<std::vector<qint64>> storedIndexMatches(const QString& searchString);
    // Makes the store's copy now, on this thread (a new library's, a benchmark's).
    static bool makeStoredIndex(ManagedObjectContext* context, QString* message = nullptr);
    // Waits for a copy being made on a worker; false when none was.
    bool waitForStoredIndex();
    // Gives up a copy being made on a worker and waits for the worker to end (at quit: the store
    // closes and the process ends with no thread left writing it); the copy is made again on next
    // need.
    void stopMakingStoredIndex();
    bool isMakingStoredIndex() const { return m_making.joinable(); }
    // How many recipes a search reads from their rows before the copy is made again (2,000: a
    // library smaller than that is read quickly without it).
    static void setRowsReadBeforeMakingForTesting(size_t rows);
    // Whether the store's copy is read at all (it is unless a test compares with the rows).
    static void setReadsStoredIndexForTesting(bool reads);
    // Whether a search's recipes are found from the store's copy (they are unless a benchmark
    // compares with finding them from the rows, the copy still ranking).
    static void setMatchesFromStoredIndexForTesting(bool matches);
    bool matchesFromStoredIndex() const;
    // While held, a worker making the copy waits before it reads the rows (until given up).
    static void setMakingHeldForTesting(bool held);

private:
    static constexpr qint64 kMostKeys = qint64(1) << 24;
    // Lines asked for one by one; with more, the store reads every found line for its recipe.
    static constexpr size_t kMostOtherLines = 32;
    // The keys of the stored rows of the entity the format holds for with `phrases`, ascending.
    std::optional<std::vector<qint64>> storedKeys(
        const QString& entityName, const QString& format, const QStringList& phrases);
    std::optional<std::vector<qint64>> storedKeys(const EntityDescription* entity, const Predicate& predicate,
        const std::function<bool(qint64)>& wanted = {});
    // The recipes one word of a search text finds (storedIndexMatches).
    std::optional<std::vector<qint64>> storedIndexMatchesOfWord(const QString& word);
    // Those of the recipes (keys ascending) in a collection: the copy tells for those it answers for.
    std::optional<std::vector<qint64>> filedRecipes(const std::vector<qint64>& keys);
    // The recipes of the lines by their keys (ascending).
    std::optional<std::vector<qint64>> recipesOfLines(
        const std::vector<qint64>& lines, const QStringList& forms);
    void forget();
    void saved(const Notification& notification);
    // Reads which rows the store's copy answers for, when that may have changed.
    void readStoredIndex();
    void makeStoredIndexInBackground();
    // The store's copy was found damaged: not read again until made again.
    void refuseStoredIndex();
    // Fills, from the store's copy, the slots and counts of those of the keys (ascending) it answers
    // for, reading their pieces; the keys left are the rows'.
    void readFromStoredIndex(std::vector<qint64>& unread, std::vector<qint64>& uncounted);

    ManagedObjectContext* m_context = nullptr;
    QThread* m_thread = nullptr; // the context's
    quint32 m_storeNumber = 0;
    QHash<QString, std::vector<qint64>> m_matches; // by predicate format
    // Compact, as a search of thousands reads thousands of them at once: each recipe's numbers in a
    // slot, slots by key. A recipe read from its row keeps its folded texts, in two pools (ASCII,
    // most of them, a byte a character); one read from the store's copy only their hits.
    using Text = SearchIndexFile::Text; // wide: in m_wide
    struct Texts {
        Text name;
        Text description;
    };
    // Sixteen bytes: a first search of thousands of recipes fills tens of thousands at once.
    struct Slot {
        static constexpr quint32 kMostLines = (quint32(1) << 29) - 1;
        float rating = 0.0f;
        quint32 lines : 29 = 0;
        quint32 counted : 1 = 0;
        quint32 hasTexts : 1 = 0; // read from its row: `hits.name` is its place in m_texts
        SearchRanking::TextHits hits; // of m_nameParts
    };
    static_assert(sizeof(Slot) == 16);
    std::vector<qint32> m_slotOfKey; // -1: not read
    std::vector<Slot> m_slots;
    std::vector<Texts> m_texts;
    std::vector<char> m_narrow;
    std::vector<char16_t> m_wide;
    QList<QStringList> m_nameParts; // what the slots' hits are of
    SearchRanking::AsciiParts m_asciiParts; // of m_nameParts
    // Which of m_nameParts a text of a piece holds.
    quint32 held(const char* text, quint32 size, bool wide);
    // The slots without texts go (read again for other name parts); the others are packed.
    void forgetHits();
    // The text folded as SearchRanking::foldedForParts folds it, added to a pool.
    Text addFolded(const QString& text);
    // A pooled text as UTF-16: ASCII widened into `buffer`.
    QStringView view(const Text& text, std::vector<char16_t>& buffer) const;
    mutable std::vector<char16_t> m_nameBuffer;
    mutable std::vector<char16_t> m_descriptionBuffer;
    QHash<qint64, std::vector<qint64>> m_linesReaching;
    std::atomic<bool> m_stale { false };
    struct Stored {
        qint64 generation = 0;
        qint64 covered = -1;
        qint64 targetsCovered = -1; // ingredients up to it have a piece
        std::vector<qint64> changed; // ascending
        std::vector<qint64> unanswered; // changed, or made since (past `covered`), ascending
        QHash<qint64, std::vector<quint32>> owners; // by ingredient, those read
        QHash<qint64, std::vector<qint64>> members; // the lines' keys, beside `owners`
        std::optional<std::vector<qint64>> unfiled; // once read
    };
    std::optional<Stored> m_stored;
    std::shared_ptr<const StoreKeptIndex::Plan> m_plan; // of this store; nullptr when it keeps none
    std::shared_ptr<SqlConnection> m_reading; // the plan's reads', opened on first need
    bool m_storedRead = false; // for this store, and nothing saved since
    std::thread m_making;
    std::shared_ptr<std::atomic<bool>> m_made;
    std::shared_ptr<std::atomic<bool>> m_stop;
    ScopedObserver m_savedObserver;
    ScopedObserver m_goneObserver;
};
