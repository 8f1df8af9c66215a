#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <mutex>
#include <string_view>
#include <vector>

class IngredientMO;

// The ingredient names of one library as a line search needs them: each name's key folded as the
// ingredient trie folds it (OFTrie::foldedCharacter), in a hash table, and under each key the name
// it stands for and the ingredient. A text is searched one window of words at a time, each window
// one look-up, with its hash carried on from word to word; so the table also knows which words
// begin keys of more words, where a window is worth widening. Made with the ingredient trie and
// kept current with it, so a line is searched without reading names back through objects and
// without allocating.
class IngredientNameIndex
{
public:
    using Entry = qint32; // -1 for none

    IngredientNameIndex();

    // Holds the name under its key (replacing what an equal key in any case held), standing for
    // the ingredient (none: the entry is dead) or, plain, for itself.
    void setName(const QString& name, IngredientMO* ingredient);
    void setPlainName(const QString& name);
    // The key's entry drops the ingredient if it stands for that one (a rename).
    void forgetIngredient(QStringView key, const IngredientMO* ingredient);

    // The reads below are for the holder of this lock.
    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(m_mutex); }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The entry whose key equals the text in any case (as the trie compares); -1 when none.
    Entry entryForKey(QStringView key) const;
    bool isLive(Entry entry) const;
    // The live ingredient (not a plain name) held under the key in any case; nullptr when none.
    // Takes the lock.
    IngredientMO* liveIngredientForKey(QStringView key) const;
    const QString& name(Entry entry) const { return m_entries[std::size_t(entry)].name; }
    // The text folded as the keys are.
    static void fold(QStringView text, std::vector<char16_t>& folded);

    // The hash of folded units, carried on a unit at a time from emptyHash.
    static constexpr quint64 emptyHash = 14695981039346656037ull;
    static quint64 hashOn(quint64 hash, char16_t unit) { return (hash ^ unit) * 1099511628211ull; }
    // The entry whose folded key is `units` followed by `ending` (which may be empty), `hash`
    // being the hash of all of them; -1 when none.
    Entry entryForFolded(
        const char16_t* units, qsizetype length, std::u16string_view ending, quint64 hash) const
    {
        return inFilter(m_tableFilter, hash) ? entryInTable(units, length, ending, hash) : -1;
    }
    // Whether a key goes on past the end of a word whose folded units from the key's start hash
    // to `hash`: then a window ending there is worth widening. It may answer true wrongly, rarely.
    bool beginsLongerKey(quint64 hash) const
    {
        hash += hash == 0; // 0 marks an empty slot
        return inFilter(m_beginningFilter, hash) && beginningInTable(hash);
    }

private:
    void store(const QString& name, IngredientMO* ingredient, bool plain);
    Entry entryInTable(
        const char16_t* units, qsizetype length, std::u16string_view ending, quint64 hash) const;
    bool beginningInTable(quint64 hash) const;
    Entry insertKey(const char16_t* key, qsizetype length);
    void placeInTable(quint64 hash, Entry entry);
    void addKeyBeginning(quint64 hash);
    const char16_t* keyOf(Entry entry) const { return m_keys.data() + m_keySpans[std::size_t(entry)].start; }
    qsizetype keyLength(Entry entry) const { return m_keySpans[std::size_t(entry)].length; }

    struct Item {
        QString name;
        IngredientMO* ingredient = nullptr;
        bool plain = false;
    };
    // Where an entry's key lies in m_keys.
    struct KeySpan {
        quint32 start = 0;
        quint32 length = 0;
    };
    struct Slot {
        quint64 hash = 0;
        Entry entry = -1; // -1: empty
    };

    // One bit for each hash a table holds, eight bits a slot: most windows of a text name no key,
    // and the bits, unlike the slots, stay in the nearest cache.
    static std::size_t filterBit(const std::vector<quint64>& filter, quint64 hash)
    {
        return std::size_t((hash * 0x9E3779B97F4A7C15ull) >> 40) & (filter.size() * 64 - 1);
    }
    static bool inFilter(const std::vector<quint64>& filter, quint64 hash)
    {
        const std::size_t bit = filterBit(filter, hash);
        return (filter[bit >> 6] >> (bit & 63)) & 1;
    }
    static void addToFilter(std::vector<quint64>& filter, quint64 hash);

    mutable std::mutex m_mutex;
    std::vector<Item> m_entries;
    std::vector<KeySpan> m_keySpans; // one for each entry
    std::vector<char16_t> m_keys; // every entry's folded key, one after another
    // Open addressing, a power of two in size, at most half full.
    std::vector<Slot> m_table;
    std::vector<quint64> m_tableFilter;
    // The hashes of keys' first words (each key's first one, two, ... words but not all of them);
    // 0 marks an empty slot. Same shape as the table.
    std::vector<quint64> m_beginnings;
    std::vector<quint64> m_beginningFilter;
    std::size_t m_beginningCount = 0;
};
