/*
 * Folds ingredient names into keys, keeps every key once in one flat buffer with an Item beside
 * it, and finds a key through an open-addressed hash table behind a bit filter; a second table of
 * the same shape holds the hashes of each key's leading words. Writers take m_mutex themselves,
 * while entryForKey and isLive expect the caller to hold it. Both tables double before they pass
 * half full and are rebuilt from the stored keys or hashes, so every probe reaches an empty slot.
 * No key is ever removed: forgetting an ingredient only empties its entry.
 */
#include "IngredientNameIndex.h"

#include "IngredientMO.h"
#include "LineKinds.h"
#include "OFTrie.h"

#include <QVarLengthArray>
#include <algorithm>

namespace
{

using FoldedKey = QVarLengthArray<char16_t, 64>;

// ASCII is folded here by letter case alone and U+2000 to U+206F is kept as it is; every other
// unit is folded as the trie folds it, so keys here compare as trie keys do.
char16_t foldedUnit(char16_t unit)
{
    if (unit < 128)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    // General punctuation has no case: dashes, quotes, the line parser's mark.
    if (unit >= 0x2000 && unit < 0x2070)
        return unit;
    return OFTrie::foldedCharacter(unit);
}

// Folding never changes the length, so a position in the folded key is the same position in the
// text.
void foldKey(QStringView text, FoldedKey& folded)
{
    folded.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = foldedUnit(text[i].unicode());
}

// The mask needs a power-of-two size. Mixing in the high bits spreads hashes whose low bits agree:
// with 64 slots, only bits 0 to 5 of hash ^ (hash >> 29) pick the slot.
std::size_t slotOf(quint64 hash, std::size_t size)
{
    return std::size_t(hash ^ (hash >> 29)) & (size - 1);
}

quint64 hashOf(const char16_t* units, qsizetype length)
{
    quint64 hash = IngredientNameIndex::emptyHash;
    for (qsizetype i = 0; i < length; ++i)
        hash = IngredientNameIndex::hashOn(hash, units[i]);
    return hash;
}

} // namespace

// Both tables start with 64 slots and 8 filter words, which is 512 bits or eight bits a slot;
// every resize keeps this at size / 8 words.
IngredientNameIndex::IngredientNameIndex()
    : m_table(64)
    , m_tableFilter(8, 0)
    , m_beginnings(64, 0)
    , m_beginningFilter(8, 0)
{
}

void IngredientNameIndex::addToFilter(std::vector<quint64>& filter, quint64 hash)
{
    const std::size_t bit = filterBit(filter, hash);
    filter[bit >> 6] |= quint64(1) << (bit & 63);
}

void IngredientNameIndex::placeInTable(quint64 hash, Entry entry)
{
    std::size_t slot = slotOf(hash, m_table.size());
    while (m_table[slot].entry >= 0)
        slot = (slot + 1) & (m_table.size() - 1);
    m_table[slot] = { hash, entry };
    addToFilter(m_tableFilter, hash);
}

void IngredientNameIndex::addKeyBeginning(quint64 hash)
{
    hash += hash == 0; // 0 marks an empty slot
    // The table grows before an insert would pass half full. With 64 slots, the 33rd beginning
    // doubles it to 128. The old nonzero hashes are then re-added with the count reset, and they
    // fit without growing again.
    if (2 * (m_beginningCount + 1) > m_beginnings.size()) {
        std::vector<quint64> old(m_beginnings.size() * 2, 0);
        old.swap(m_beginnings);
        m_beginningFilter.assign(m_beginnings.size() / 8, 0);
        m_beginningCount = 0;
        for (const quint64 kept : old) {
            if (kept)
                addKeyBeginning(kept);
        }
    }
    std::size_t slot = slotOf(hash, m_beginnings.size());
    // A hash that is already present is neither stored nor counted twice, so "green onion" and
    // "green pepper" share one beginning.
    for (; m_beginnings[slot]; slot = (slot + 1) & (m_beginnings.size() - 1)) {
        if (m_beginnings[slot] == hash)
            return;
    }
    m_beginnings[slot] = hash;
    addToFilter(m_beginningFilter, hash);
    ++m_beginningCount;
}

bool IngredientNameIndex::beginningInTable(quint64 hash) const
{
    for (std::size_t slot = slotOf(hash, m_beginnings.size()); m_beginnings[slot];
         slot = (slot + 1) & (m_beginnings.size() - 1)) {
        if (m_beginnings[slot] == hash)
            return true;
    }
    return false;
}

// The entry of the folded key, made when the index lacks it. `key` lies outside m_keys.
IngredientNameIndex::Entry IngredientNameIndex::insertKey(const char16_t* key, qsizetype length)
{
    const quint64 hash = hashOf(key, length);
    const Entry found = entryForFolded(key, length, {}, hash);
    if (found >= 0)
        return found;
    // Appending may move m_keys, so `key` must not point into it.
    m_keySpans.push_back({ quint32(m_keys.size()), quint32(length) });
    m_keys.insert(m_keys.end(), key, key + length);
    m_entries.emplace_back();
    const Entry entry = Entry(m_entries.size() - 1);
    // The 33rd entry of 64 slots doubles the table. Every earlier entry is then placed again from
    // its stored key, because a slot depends on the table size.
    if (2 * m_entries.size() > m_table.size()) {
        m_table.assign(m_table.size() * 2, Slot());
        m_tableFilter.assign(m_table.size() / 8, 0);
        for (Entry e = 0; e < entry; ++e)
            placeInTable(hashOf(keyOf(e), keyLength(e)), e);
    }
    placeInTable(hash, entry);
    // Every word end before the key's end begins it.
    quint64 beginning = emptyHash;
    // For "green onion", at i = 4 "green" is followed by a blank and its hash is added. The whole
    // key's hash never is, because i stops one unit before the end.
    for (qsizetype i = 0; i + 1 < length; ++i) {
        beginning = hashOn(beginning, key[i]);
        if (!LineKinds::separatesWords(QChar(key[i])) && LineKinds::separatesWords(QChar(key[i + 1])))
            addKeyBeginning(beginning);
    }
    return entry;
}

IngredientNameIndex::Entry IngredientNameIndex::entryInTable(
    const char16_t* units, qsizetype length, std::u16string_view ending, quint64 hash) const
{
    // The ending lets a caller try a plural without joining strings: units "onion" with ending "s"
    // match the stored "onions", whose length is 6.
    const qsizetype total = length + qsizetype(ending.size());
    for (std::size_t slot = slotOf(hash, m_table.size()); m_table[slot].entry >= 0;
         slot = (slot + 1) & (m_table.size() - 1)) {
        const Slot& at = m_table[slot];
        if (at.hash != hash || keyLength(at.entry) != total)
            continue;
        const char16_t* key = keyOf(at.entry);
        if (std::equal(units, units + length, key) && std::equal(ending.begin(), ending.end(), key + length))
            return at.entry;
    }
    return -1;
}

void IngredientNameIndex::setName(const QString& name, IngredientMO* ingredient)
{
    store(name, ingredient, false);
}

void IngredientNameIndex::setPlainName(const QString& name)
{
    store(name, nullptr, true);
}

void IngredientNameIndex::store(const QString& name, IngredientMO* ingredient, bool plain)
{
    if (name.isEmpty() || name.contains(QChar(u'\0')))
        return;
    FoldedKey key;
    foldKey(name, key);
    std::lock_guard<std::mutex> guard(m_mutex);
    // An equal folded key reuses its entry, and every field is overwritten: "Onion" stored after
    // "onion" leaves one entry named "Onion".
    const Entry entry = insertKey(key.constData(), key.size());
    Item& item = m_entries[std::size_t(entry)];
    item.name = name;
    item.ingredient = ingredient;
    item.plain = plain;
}

void IngredientNameIndex::forgetIngredient(QStringView key, const IngredientMO* ingredient)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const Entry entry = entryForKey(key);
    // A plain entry, or one now holding another ingredient, is left as it is.
    if (entry >= 0 && !m_entries[std::size_t(entry)].plain
        && m_entries[std::size_t(entry)].ingredient == ingredient)
        m_entries[std::size_t(entry)].ingredient = nullptr;
}

IngredientNameIndex::Entry IngredientNameIndex::entryForKey(QStringView key) const
{
    FoldedKey folded;
    foldKey(key, folded);
    return entryForFolded(folded.constData(), folded.size(), {}, hashOf(folded.constData(), folded.size()));
}

bool IngredientNameIndex::isLive(Entry entry) const
{
    const Item& item = m_entries[std::size_t(entry)];
    return item.plain || (item.ingredient && !item.ingredient->isDeleted());
}

IngredientMO* IngredientNameIndex::liveIngredientForKey(QStringView key) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const Entry entry = entryForKey(key);
    // Plain names are live but stand for no ingredient, so they answer nullptr.
    if (entry < 0 || m_entries[std::size_t(entry)].plain || !isLive(entry))
        return nullptr;
    return m_entries[std::size_t(entry)].ingredient;
}

void IngredientNameIndex::fold(QStringView text, std::vector<char16_t>& folded)
{
    folded.resize(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[std::size_t(i)] = foldedUnit(text[i].unicode());
}
