#include "IngredientNameIndex.h"

#include "BitCount.h"
#include "IngredientMO.h"
#include "OFTrie.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

namespace
{

// Nodes with more edges than this are bisected, smaller ones read in order.
constexpr quint32 fewEdges = 8;

// Held entries up to this many are sorted by insertion.
constexpr std::size_t fewEntries = 32;

using FoldedKey = QVarLengthArray<char16_t, 64>;

char16_t foldedUnit(char16_t unit)
{
    if (unit < 128)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    // General punctuation has no case: dashes, quotes, the line parser's mark.
    if (unit >= 0x2000 && unit < 0x2070)
        return unit;
    return OFTrie::foldedCharacter(unit);
}

void foldKey(QStringView text, FoldedKey& folded)
{
    folded.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = foldedUnit(text[i].unicode());
}

// The length of a folded key without its plural ending ("es", else "s"); 0 when it has none or
// nothing is left.
qsizetype stemLength(const char16_t* key, qsizetype length)
{
    if (length >= 2 && key[length - 2] == u'e' && key[length - 1] == u's')
        return length - 2;
    if (length >= 1 && key[length - 1] == u's')
        return length - 1;
    return 0;
}

} // namespace

IngredientNameIndex::IngredientNameIndex()
    : m_nodes(1)
{
}

// Inlined: it is most of a walk.
Q_ALWAYS_INLINE const IngredientNameIndex::Edge* IngredientNameIndex::edgeOf(
    quint32 node, char16_t unit) const
{
    if (node == 0 && unit < 128)
        return m_headAscii[unit].target ? &m_headAscii[unit] : nullptr;
    const Node& at = m_nodes[node];
    const Edge* begin = m_edges.data() + at.firstEdge;
    if (unit < 128) {
        const quint64 bit = quint64(1) << (unit & 63);
        const quint64 half = at.ascii[unit >> 6];
        if (!(half & bit))
            return nullptr;
        // Most nodes have one edge, or none below 64 for a letter: no bits to count.
        if (at.edgeCount == 1)
            return begin;
        const quint64 below = half & (bit - 1);
        return begin + (unit < 64 || !at.ascii[0] ? 0 : bitCount(at.ascii[0]))
            + (below ? bitCount(below) : 0);
    }
    const Edge* end = begin + at.edgeCount;
    if (at.edgeCount <= fewEdges) {
        for (const Edge* edge = begin; edge != end && edge->unit <= unit; ++edge) {
            if (edge->unit == unit)
                return edge;
        }
        return nullptr;
    }
    const Edge* edge
        = std::lower_bound(begin, end, unit, [](const Edge& e, char16_t u) { return e.unit < u; });
    return edge != end && edge->unit == unit ? edge : nullptr;
}

IngredientNameIndex::Edge* IngredientNameIndex::edgeOf(quint32 node, char16_t unit)
{
    return const_cast<Edge*>(std::as_const(*this).edgeOf(node, unit));
}

quint32 IngredientNameIndex::newNode()
{
    m_nodes.emplace_back();
    return quint32(m_nodes.size() - 1);
}

IngredientNameIndex::Entry IngredientNameIndex::newEntry(const char16_t* key, qsizetype length)
{
    m_keySpans.push_back({ quint32(m_keys.size()), quint32(length) });
    m_keys.insert(m_keys.end(), key, key + length);
    m_entries.emplace_back();
    return Entry(m_entries.size() - 1);
}

void IngredientNameIndex::addEdge(quint32 node, char16_t unit, quint32 target)
{
    if (node == 0 && unit < 128) {
        m_headAscii[unit] = { unit, target };
        return;
    }
    Node& at = m_nodes[node];
    if (at.edgeCount == at.edgeCapacity) {
        // Moved to the end with room to double; the old place stays unused.
        const quint32 capacity = std::max<quint32>(2, at.edgeCapacity * 2);
        const quint32 first = quint32(m_edges.size());
        m_edges.resize(m_edges.size() + capacity);
        std::copy_n(m_edges.begin() + at.firstEdge, at.edgeCount, m_edges.begin() + first);
        at.firstEdge = first;
        at.edgeCapacity = capacity;
    }
    Edge* begin = m_edges.data() + at.firstEdge;
    Edge* end = begin + at.edgeCount;
    Edge* place = std::lower_bound(begin, end, unit, [](const Edge& e, char16_t u) { return e.unit < u; });
    std::move_backward(place, end, end + 1);
    *place = { unit, target };
    ++at.edgeCount;
    if (unit < 128)
        at.ascii[unit >> 6] |= quint64(1) << (unit & 63);
}

// The entry of the folded key, made when the index lacks it. `key` lies outside m_keys.
IngredientNameIndex::Entry IngredientNameIndex::insertKey(const char16_t* key, qsizetype length)
{
    quint32 node = 0;
    for (qsizetype d = 0;; ++d) {
        if (d == length) {
            if (m_nodes[node].entry < 0) {
                const Entry entry = newEntry(key, length);
                m_nodes[node].entry = entry;
            }
            return m_nodes[node].entry;
        }
        const Edge* edge = edgeOf(node, key[d]);
        if (!edge) {
            const Entry entry = newEntry(key, length);
            addEdge(node, key[d], tailBit | quint32(entry));
            return entry;
        }
        if (!(edge->target & tailBit)) {
            node = edge->target;
            continue;
        }
        // Another key's tail: the two go on together for a while, then part.
        const Entry other = Entry(edge->target & ~tailBit);
        const qsizetype otherLength = keyLength(other);
        const char16_t* otherKey = keyOf(other);
        qsizetype common = d + 1;
        while (common < length && common < otherLength && key[common] == otherKey[common])
            ++common;
        if (common == length && common == otherLength)
            return other;
        // A node for the edge and one for each shared character; the other key hangs below.
        quint32 last = newNode();
        edgeOf(node, key[d])->target = last;
        for (qsizetype j = d + 1; j < common; ++j) {
            const quint32 next = newNode();
            addEdge(last, key[j], next);
            last = next;
        }
        if (common == otherLength)
            m_nodes[last].entry = other;
        else
            addEdge(last, otherKey[common], tailBit | quint32(other));
        node = last;
        d = common - 1;
    }
}

// The entry whose key is the path to `node` (`depth` characters) followed by `rest`; -1 for none.
IngredientNameIndex::Entry IngredientNameIndex::entryBelow(
    quint32 node, qsizetype depth, std::u16string_view rest) const
{
    for (std::size_t p = 0;; ++p) {
        if (p == rest.size())
            return m_nodes[node].entry;
        const Edge* edge = edgeOf(node, rest[p]);
        if (!edge)
            return -1;
        if (!(edge->target & tailBit)) {
            node = edge->target;
            ++depth;
            continue;
        }
        const Entry entry = Entry(edge->target & ~tailBit);
        const char16_t* key = keyOf(entry);
        const std::size_t remaining = rest.size() - p - 1;
        if (keyLength(entry) != depth + 1 + qsizetype(remaining))
            return -1;
        return std::equal(rest.begin() + p + 1, rest.end(), key + depth + 1) ? entry : -1;
    }
}

// Each node on the key's way notes the keys that go on from it with "s" and "es": only nodes on
// that way changed, and a node two above a change is on it too.
void IngredientNameIndex::notePluralKeys(const char16_t* key, qsizetype length)
{
    quint32 node = 0;
    for (qsizetype q = 0; q < length; ++q) {
        const Edge* edge = edgeOf(node, key[q]);
        if (!edge || (edge->target & tailBit))
            return;
        node = edge->target;
        m_nodes[node].pluralS = entryBelow(node, q + 1, u"s");
        m_nodes[node].pluralES = entryBelow(node, q + 1, u"es");
    }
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
    if (name.contains(QChar(u'\0')))
        return;
    FoldedKey key;
    foldKey(name, key);
    std::lock_guard<std::mutex> guard(m_mutex);
    const Entry entry = insertKey(key.constData(), key.size());
    notePluralKeys(key.constData(), key.size());
    Item& item = m_entries[entry];
    item.name = name;
    item.foldedName = name.toCaseFolded();
    item.ingredient = ingredient;
    item.plain = plain;
}

void IngredientNameIndex::forgetIngredient(QStringView key, const IngredientMO* ingredient)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const Entry entry = entryForKey(key);
    if (entry >= 0 && !m_entries[entry].plain && m_entries[entry].ingredient == ingredient)
        m_entries[entry].ingredient = nullptr;
}

IngredientNameIndex::Entry IngredientNameIndex::entryForKey(QStringView key) const
{
    FoldedKey folded;
    foldKey(key, folded);
    return entryBelow(0, 0, std::u16string_view(folded.constData(), std::size_t(folded.size())));
}

bool IngredientNameIndex::isLive(Entry entry) const
{
    const Item& item = m_entries[entry];
    return item.plain || (item.ingredient && !item.ingredient->isDeleted());
}

IngredientMO* IngredientNameIndex::liveIngredientForKey(QStringView key) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const Entry entry = entryForKey(key);
    if (entry < 0 || m_entries[entry].plain || !isLive(entry))
        return nullptr;
    return m_entries[entry].ingredient;
}

bool IngredientNameIndex::keyLess(Entry a, Entry b) const
{
    const char16_t* x = keyOf(a);
    const char16_t* y = keyOf(b);
    return std::lexicographical_compare(x, x + keyLength(a), y, y + keyLength(b));
}

// The keys held from one place of the folded text: those that end on the way, those that end
// there but for their plural ending, and the tail's key when the text holds it or its stem.
// Inlined into the search of a text, which walks from each of its starts.
Q_ALWAYS_INLINE void IngredientNameIndex::walkFrom(
    const char16_t* text, qsizetype size, qsizetype start, std::vector<Entry>& entries) const
{
    // Read through a local pointer: the entries may not alias the nodes, but the compiler cannot
    // tell and would load the nodes' array again after each entry added.
    const Node* const nodes = m_nodes.data();
    quint32 node = 0;
    for (qsizetype p = start;; ++p) {
        const qsizetype walked = p - start;
        // The head's own key is empty: held everywhere, it names nothing.
        if (walked > 0) {
            const Node& at = nodes[node];
            if (at.entry >= 0)
                entries.push_back(at.entry);
            // A key ending in "es" has the shorter stem.
            if (at.pluralS >= 0 && text[p - 1] != u'e')
                entries.push_back(at.pluralS);
            if (at.pluralES >= 0)
                entries.push_back(at.pluralES);
        }
        if (p >= size)
            return;
        const Edge* edge = edgeOf(node, text[p]);
        if (!edge)
            return;
        if (!(edge->target & tailBit)) {
            node = edge->target;
            continue;
        }
        const Entry entry = Entry(edge->target & ~tailBit);
        const char16_t* key = keyOf(entry);
        const qsizetype length = keyLength(entry);
        qsizetype matched = walked + 1;
        for (qsizetype q = p + 1; matched < length && q < size && text[q] == key[matched]; ++q)
            ++matched;
        // A stem no longer than what was walked ends at a node, which noted it.
        const qsizetype stem = stemLength(key, length);
        if (matched == length || (stem > walked && matched >= stem))
            entries.push_back(entry);
        return;
    }
}

void IngredientNameIndex::fold(QStringView text, std::vector<char16_t>& folded)
{
    folded.resize(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[std::size_t(i)] = foldedUnit(text[i].unicode());
}

void IngredientNameIndex::liveEntriesHeldBy(const std::vector<char16_t>& folded,
    const std::vector<qsizetype>& starts, std::vector<Entry>& entries) const
{
    liveEntriesHeldBy(QStringView(folded.data(), qsizetype(folded.size())), starts, entries);
}

void IngredientNameIndex::liveEntriesHeldBy(
    QStringView folded, const std::vector<qsizetype>& starts, std::vector<Entry>& entries) const
{
    entries.clear();
    for (const qsizetype start : starts)
        walkFrom(folded.utf16(), folded.size(), start, entries);
    // A line holds a few: each live one is put in key order as it comes, once.
    if (entries.size() <= fewEntries) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry entry = entries[i];
            if (std::find(entries.begin(), entries.begin() + kept, entry) != entries.begin() + kept
                || !isLive(entry))
                continue;
            std::size_t j = kept++;
            for (; j > 0 && keyLess(entry, entries[j - 1]); --j)
                entries[j] = entries[j - 1];
            entries[j] = entry;
        }
        entries.resize(kept);
        return;
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    entries.erase(std::remove_if(entries.begin(), entries.end(), [this](Entry e) { return !isLive(e); }),
        entries.end());
    std::sort(entries.begin(), entries.end(), [this](Entry a, Entry b) { return keyLess(a, b); });
}
