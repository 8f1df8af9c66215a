/*
 * Builds a flat trie from a word list, keyed by folded UTF-16 units, and walks it from each place
 * of a folded text to report every word that starts there. The constructor grows a trie of
 * growable nodes, then flattens it into m_nodes, m_edges and m_wordsEnding, with per-node ASCII
 * bitmaps and a direct table for the head's ASCII children; childOf is the step every walk takes.
 * A caller folds the text with fold() before occurrences() or occurrencesAt(), since the trie
 * holds folded units only. The static occurrencesOfEach functions skip the trie and compare a few
 * words at each place of a short text. of() keeps up to four built searches per thread, the most
 * recently asked first.
 */
#include "WordListSearch.h"

#include "ArraySearch.h"
#include "BitCount.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{

// Nodes with more edges than this are bisected, smaller ones read in order.
constexpr quint32 fewEdges = 8;

// Beyond this many characters, comparing each word at each place costs more than indexing.
constexpr qsizetype shortText = 256;

} // namespace

WordListSearch::WordListSearch(const QStringList& words)
    : m_words(words)
{
    // Node 0 is the head, and a child index of 0 later means no child; this holds because no edge
    // ever leads back to the head.
    struct BuildNode {
        std::vector<std::pair<char16_t, quint32>> edges; // sorted by unit
        std::vector<qsizetype> words;
    };
    std::vector<BuildNode> built(1);
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString& word = words.at(w);
        quint32 node = 0;
        for (qsizetype k = 0; k < word.size(); ++k) {
            const char16_t unit = ArraySearch::foldedUnit(word, k);
            m_units.push_back(unit);
            auto& edges = built[node].edges;
            // Edges stay sorted as they grow, so the flat copy needs no sort; a new unit is
            // inserted where lower_bound puts it and takes the next node index, which is the size
            // before emplace_back.
            auto it = std::lower_bound(edges.begin(), edges.end(), std::make_pair(unit, quint32(0)));
            if (it == edges.end() || it->first != unit) {
                it = edges.insert(it, { unit, quint32(built.size()) });
                node = it->second;
                built.emplace_back();
            } else {
                node = it->second;
            }
        }
        // An empty word stays at the head and is never recorded, so it occurs nowhere; words with
        // equal folded forms share a node, in list order.
        if (node != 0)
            built[node].words.push_back(w);
    }
    m_nodes.resize(built.size());
    for (std::size_t n = 0; n < built.size(); ++n) {
        Node& node = m_nodes[n];
        node.firstEdge = quint32(m_edges.size());
        node.edgeCount = quint32(built[n].edges.size());
        for (const auto& [unit, child] : built[n].edges) {
            m_edges.push_back({ unit, child });
            // Since the edges are sorted, the ASCII edges come first, and the rank of a unit's bit
            // gives its edge index, which childOf relies on.
            if (unit < 128)
                node.ascii[unit >> 6] |= quint64(1) << (unit & 63);
        }
        node.firstWord = quint32(m_wordsEnding.size());
        node.wordCount = quint32(built[n].words.size());
        m_wordsEnding.insert(m_wordsEnding.end(), built[n].words.begin(), built[n].words.end());
    }
    // The head's ASCII children also go into a table, so the first step of a walk on an ASCII unit
    // is a single load.
    for (const auto& [unit, child] : built[0].edges) {
        if (unit < 128)
            m_headAscii[unit] = child;
    }
    // Sorted and without duplicates so that anyWordContains can bisect.
    std::sort(m_units.begin(), m_units.end());
    m_units.erase(std::unique(m_units.begin(), m_units.end()), m_units.end());
}

// The first search compares the data pointer and size: a list passed again unchanged shares its
// data with the kept copy, so no element is compared.
std::shared_ptr<const WordListSearch> WordListSearch::of(const QStringList& words)
{
    using Entry = std::pair<QStringList, std::shared_ptr<const WordListSearch>>;
    thread_local std::vector<Entry> kept;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& entry) {
        return entry.first.constData() == words.constData() && entry.first.size() == words.size();
    });
    if (it == kept.end())
        it = std::find_if(kept.begin(), kept.end(), [&](const Entry& entry) { return entry.first == words; });
    // Already the most recent entry, so there is nothing to reorder.
    if (it != kept.end() && it == kept.begin())
        return it->second;
    Entry entry;
    // A hit further back moves to the front and keeps its built search.
    if (it != kept.end()) {
        entry = std::move(*it);
        entry.first = words; // shares the data asked with from now on
        kept.erase(it);
    } else {
        entry = { words, std::make_shared<const WordListSearch>(words) };
        // A new search evicts the least recently asked one once four are kept.
        if (kept.size() >= 4)
            kept.pop_back();
    }
    kept.insert(kept.begin(), entry);
    return entry.second;
}

bool WordListSearch::anyWordContains(QChar c) const
{
    // Folds the character with QChar::toCaseFolded and looks it up among the words' folded units.
    return std::binary_search(
        m_units.begin(), m_units.end(), char16_t(QChar::toCaseFolded(char32_t(c.unicode()))));
}

// Inlined: it is most of a walk.
Q_ALWAYS_INLINE quint32 WordListSearch::childOf(const Node& node, char16_t unit) const
{
    // ASCII units use the node's two 64-bit masks: the edge index is the number of ASCII edges
    // with a smaller unit.
    if (unit < 128) {
        const quint64 bit = quint64(1) << (unit & 63);
        const quint64 half = node.ascii[unit >> 6];
        if (!(half & bit))
            return 0;
        // Most nodes have one edge, or none below 64 for a letter: no bits to count.
        if (node.edgeCount == 1)
            return m_edges[node.firstEdge].node;
        // For edges '-', 'a' and 'c', looking up 'c' (99) counts the one bit of ascii[0] for '-'
        // and the one bit below 'c' in ascii[1] for 'a', giving index 2.
        const quint64 below = half & (bit - 1);
        const qsizetype index
            = (unit < 64 || !node.ascii[0] ? 0 : bitCount(node.ascii[0])) + (below ? bitCount(below) : 0);
        return m_edges[node.firstEdge + index].node;
    }
    const Edge* begin = m_edges.data() + node.firstEdge;
    const Edge* end = begin + node.edgeCount;
    // Other units: a short edge list is scanned in order and left once past the unit; a longer one
    // is bisected.
    if (node.edgeCount <= fewEdges) {
        for (const Edge* edge = begin; edge != end && edge->unit <= unit; ++edge) {
            if (edge->unit == unit)
                return edge->node;
        }
        return 0;
    }
    const Edge* edge
        = std::lower_bound(begin, end, unit, [](const Edge& e, char16_t u) { return e.unit < u; });
    return edge != end && edge->unit == unit ? edge->node : 0;
}

bool WordListSearch::containsWord(QStringView word) const
{
    // Down the trie with the folded word; the words that end there differ at most in case.
    quint32 at = 0;
    for (qsizetype k = 0; k < word.size(); ++k) {
        // ASCII letters are lowered inline, as fold() does; other units fold through
        // ArraySearch::foldedUnit.
        const char16_t u = word[k].unicode();
        const char16_t folded = u < 128 ? (u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u)
                                        : ArraySearch::foldedUnit(word, k);
        at = at == 0 && folded < 128 ? m_headAscii[folded] : childOf(m_nodes[at], folded);
        if (at == 0)
            return false;
    }
    // An empty word never leaves the head, and no word is listed there.
    if (at == 0)
        return false;
    const Node& node = m_nodes[at];
    // The folded walk narrows only to words whose folded forms match; this exact comparison
    // decides, case included.
    for (quint32 w = 0; w < node.wordCount; ++w) {
        if (m_words.at(m_wordsEnding[node.firstWord + w]) == word)
            return true;
    }
    return false;
}

void WordListSearch::fold(QStringView text, Folded& folded)
{
    const qsizetype size = text.size();
    folded.resize(size);
    const char16_t* in = text.utf16();
    char16_t* out = folded.data();
    // Most lines are ASCII: then two loops the compiler vectorises do.
    char16_t any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= in[i];
    // When every unit is below 128, subtracting 'A' wraps anything smaller to a large value, so
    // only A to Z shift: '@' minus 'A' wraps to 0xFFFF and is left alone.
    if (any < 128) {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char16_t(in[i] + (char16_t(in[i] - u'A') < 26 ? u'a' - u'A' : 0));
        return;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = in[i];
        if (u < 128)
            folded[i] = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
        else if (u >= 0x2000 && u < 0x2070)
            folded[i] = u; // general punctuation, which has no case: dashes, quotes, the parser's mark
        else
            folded[i] = ArraySearch::foldedUnit(text, i);
    }
}

void WordListSearch::occurrences(QStringView folded, std::vector<Hit>& hits) const
{
    // Tries each place in turn, so the hits come ordered by start.
    for (qsizetype start = 0; start < folded.size(); ++start)
        occurrencesAt(folded, start, hits);
}

// Requires start to be less than folded.size(), because folded[start] is read before any check.
void WordListSearch::occurrencesAt(QStringView folded, qsizetype start, std::vector<Hit>& hits) const
{
    const qsizetype size = folded.size();
    const char16_t first = folded[start].unicode();
    quint32 at = first < 128 ? m_headAscii[first] : childOf(m_nodes[0], first);
    for (qsizetype k = start + 1; at != 0; ++k) {
        const Node& node = m_nodes[at];
        // The words that end at this node have the length walked so far, so shorter words are
        // appended before longer ones, and equal ones in list order.
        for (quint32 w = 0; w < node.wordCount; ++w)
            hits.push_back({ start, m_wordsEnding[node.firstWord + w] });
        // Stops at the end of the text or at a leaf; childOf returning 0 also ends the loop.
        if (k >= size || node.edgeCount == 0)
            break;
        at = childOf(node, folded[k].unicode());
    }
}

QList<QList<qsizetype>> WordListSearch::occurrencesOfEach(QStringView text, const QStringList& words)
{
    // A longer text goes to ArraySearch::occurrencesOfElements, which this function answers for.
    if (text.size() > shortText)
        return ArraySearch::occurrencesOfElements(text, words);
    const qsizetype size = text.size();
    QList<QList<qsizetype>> found(words.size());
    Folded folded;
    fold(text, folded);
    Folded word;
    for (qsizetype w = 0; w < words.size(); ++w) {
        fold(words.at(w), word);
        const qsizetype length = word.size();
        // An empty word, or one longer than the text, keeps an empty list.
        if (length == 0 || length > size)
            continue;
        const char16_t first = word[0];
        for (qsizetype at = 0; at + length <= size; ++at) {
            if (folded[at] == first && std::equal(word.begin() + 1, word.end(), folded.begin() + at + 1))
                found[w].append(at);
        }
    }
    return found;
}

void WordListSearch::appendOccurrencesOfEach(QStringView text, const std::vector<QStringView>& words,
    std::vector<qsizetype>& positions, std::vector<qsizetype>& counts)
{
    // Thread-local so that the buffer is reused between calls; the view handed on points into it
    // only for this call.
    thread_local Folded folded;
    fold(text, folded);
    appendOccurrencesOfEachInFolded(QStringView(folded.constData(), folded.size()), words, positions, counts);
}

void WordListSearch::appendOccurrencesOfEachInFolded(QStringView folded,
    const std::vector<QStringView>& words, std::vector<qsizetype>& positions, std::vector<qsizetype>& counts)
{
    thread_local Folded word;
    const qsizetype size = folded.size();
    const char16_t* units = folded.utf16();
    // Where each ASCII unit that begins a word stands next, from each place: a word is compared
    // only where its first unit stands. A longer text, which is not expected here, is compared
    // at every place.
    const bool byPlaces = size <= shortText;
    // A bitmap of the words' ASCII first units; only their firstAt entries are set to -1, and only
    // those entries are read below.
    quint64 firstUnits[2] = { 0, 0 };
    std::array<qint16, 128> firstAt;
    for (const QStringView w : words) {
        if (w.isEmpty())
            continue;
        const char16_t u = w[0].unicode();
        // Folded as fold() folds it: some units beyond ASCII fold into it.
        const char16_t first = u < 128 ? (u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u)
                                       : ArraySearch::foldedUnit(w, 0);
        if (first < 128) {
            firstUnits[first >> 6] |= quint64(1) << (first & 63);
            firstAt[first] = -1;
        }
    }
    std::array<qint16, shortText> nextAt;
    // Scanning backwards links each place that holds such a unit to the next place holding the
    // same unit, so each chain ascends: for "abab" and a word starting with 'a', firstAt['a']
    // becomes 0, nextAt[0] becomes 2 and nextAt[2] becomes -1. Places fit in qint16 because the
    // text has at most shortText units.
    for (qsizetype at = size - 1; byPlaces && at >= 0; --at) {
        const char16_t u = units[at];
        if (u < 128 && (firstUnits[u >> 6] >> (u & 63)) & 1) {
            nextAt[std::size_t(at)] = firstAt[u];
            firstAt[u] = qint16(at);
        }
    }
    // Each word appends its places and exactly one count, which is zero for an empty word.
    for (const QStringView w : words) {
        const std::size_t before = positions.size();
        const qsizetype length = w.size();
        // An ASCII word, as most are, is folded here without the general fold's call.
        const char16_t* wordUnits = w.utf16();
        if (std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() < 128; })) {
            word.resize(length);
            for (qsizetype i = 0; i < length; ++i) {
                const char16_t u = wordUnits[i];
                word[i] = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
            }
        } else {
            fold(w, word);
        }
        wordUnits = word.constData();
        // Any place tried already holds the word's first unit, so only the rest is compared.
        const auto holds = [&](qsizetype at) {
            return at + length <= size && std::equal(wordUnits + 1, wordUnits + length, units + at + 1);
        };
        // Walks only the chain of places that hold the word's first unit.
        if (byPlaces && length > 0 && length <= size && wordUnits[0] < 128) {
            for (qint16 at = firstAt[wordUnits[0]]; at >= 0; at = nextAt[std::size_t(at)]) {
                if (holds(at))
                    positions.push_back(at);
            }
        } else if (length > 0 && length <= size) {
            for (qsizetype at = 0; at + length <= size; ++at) {
                if (units[at] == wordUnits[0] && holds(at))
                    positions.push_back(at);
            }
        }
        counts.push_back(qsizetype(positions.size() - before));
    }
}
