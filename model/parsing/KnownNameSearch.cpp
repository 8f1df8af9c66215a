#include "KnownNameSearch.h"

#include "ClaimedText.h"
#include "IngredientNameIndex.h"
#include "LineKinds.h"
#include "WordListSearch.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using Entry = IngredientNameIndex::Entry;

// What one text's search works in; kept per thread, so the arrays keep their room.
struct Workspace {
    bool inUse = false;
    std::vector<char16_t> foldedKeys;
    std::vector<qsizetype> starts;
    // The live entries the text holds, in key order, and the name each stands for (-1 until a
    // prefix asks for it).
    std::vector<Entry> held;
    std::vector<QStringView> heldFoldedNames;
    std::vector<qsizetype> nameOfHeld;
    // The distinct names: an entry for each.
    std::vector<Entry> names;
    // The distinct prefixes of the words, the names each begins (prefixNames from .first, .second
    // of them), and the prefixes in the order the words give them.
    std::vector<QStringView> prefixes;
    std::vector<std::pair<qsizetype, qsizetype>> namesOfPrefix;
    std::vector<qsizetype> prefixNames;
    std::vector<qsizetype> prefixSequence;
    QString nonAsciiPrefix;
    std::vector<char16_t> foldedPrefixes;
    std::vector<qsizetype> foldedPrefixEnds;
    std::vector<qsizetype> nextPrefix;
    std::vector<char16_t> foldedPrefix;
    // Each name and its stem is a pattern, found in the text once.
    std::vector<QStringView> patterns;
    std::vector<qsizetype> namePattern;
    std::vector<qsizetype> stemPattern;
    std::vector<qsizetype> positions;
    std::vector<ClaimedText::Occurrences> occurrences;
    std::vector<qsizetype> counts;
    std::vector<qsizetype> candidates;
    // What is left of a short text as names claim places: its folded units and where each stood.
    std::vector<char16_t> left;
    std::vector<qsizetype> leftAt;
    WordListSearch::Folded foldedText;
    WordListSearch::Folded foldedPattern;

    void clear()
    {
        held.clear();
        names.clear();
        prefixes.clear();
        namesOfPrefix.clear();
        prefixNames.clear();
        prefixSequence.clear();
        patterns.clear();
        namePattern.clear();
        stemPattern.clear();
        positions.clear();
        occurrences.clear();
        candidates.clear();
    }
};

char16_t asciiFolded(char16_t u)
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

// The name without its plural ending ("es", else "s"); empty when it has none or nothing is left.
QStringView singularStem(QStringView name)
{
    const qsizetype ending = KnownNameWords::pluralEnding(name);
    return ending > 0 ? name.chopped(ending) : QStringView();
}

// A short text from which claimed places are removed, as ClaimedText removes them, and where a
// pattern first occurs in what is left. That is what ClaimedText answers: a place it finds
// across a join and that stays whole, or an original one that stays whole, is an occurrence in
// what is left; and an occurrence in what is left that spans removed places held, at the last of
// those removals, both characters beside it, and so was found then. A short text is cheaper
// searched again than indexed for the joins.
class ShortRest
{
public:
    ShortRest(QStringView text, QStringView folded, const std::vector<QStringView>& patterns,
        const std::vector<qsizetype>& positions, const std::vector<ClaimedText::Occurrences>& occurrences,
        Workspace& w)
        : m_text(text)
        , m_folded(folded)
        , m_patterns(patterns)
        , m_positions(positions)
        , m_occurrences(occurrences)
        , m_w(w)
    {
    }

    std::optional<ClaimedText::Place> firstPlaceOf(qsizetype pattern)
    {
        const QStringView units = m_patterns[std::size_t(pattern)];
        const qsizetype length = units.size();
        if (!m_removed) {
            const ClaimedText::Occurrences& at = m_occurrences[std::size_t(pattern)];
            if (at.count == 0)
                return std::nullopt;
            const qsizetype from = m_positions[std::size_t(at.first)];
            return ClaimedText::Place { from, from + length - 1 };
        }
        const qsizetype size = qsizetype(m_w.left.size());
        if (length == 0 || length > size)
            return std::nullopt;
        WordListSearch::fold(units, m_w.foldedPattern);
        const char16_t* word = m_w.foldedPattern.constData();
        const char16_t* left = m_w.left.data();
        for (qsizetype i = 0; i + length <= size; ++i) {
            if (left[i] == word[0] && std::equal(word + 1, word + length, left + i + 1))
                return ClaimedText::Place { m_w.leftAt[std::size_t(i)],
                    m_w.leftAt[std::size_t(i + length - 1)] };
        }
        return std::nullopt;
    }

    void remove(const ClaimedText::Place& place)
    {
        if (!m_removed) {
            m_removed = true;
            QStringView folded = m_folded;
            if (folded.isNull()) {
                WordListSearch::fold(m_text, m_w.foldedText);
                folded = QStringView(m_w.foldedText.constData(), m_w.foldedText.size());
            }
            m_w.left.assign(folded.utf16(), folded.utf16() + folded.size());
            m_w.leftAt.resize(std::size_t(folded.size()));
            for (qsizetype i = 0; i < folded.size(); ++i)
                m_w.leftAt[std::size_t(i)] = i;
        }
        const auto first = std::lower_bound(m_w.leftAt.begin(), m_w.leftAt.end(), place.first);
        const auto last = std::lower_bound(first, m_w.leftAt.end(), place.last) + 1;
        m_w.left.erase(
            m_w.left.begin() + (first - m_w.leftAt.begin()), m_w.left.begin() + (last - m_w.leftAt.begin()));
        m_w.leftAt.erase(first, last);
    }

private:
    QStringView m_text;
    QStringView m_folded;
    const std::vector<QStringView>& m_patterns;
    const std::vector<qsizetype>& m_positions;
    const std::vector<ClaimedText::Occurrences>& m_occurrences;
    Workspace& m_w;
    bool m_removed = false;
};

class Search
{
public:
    Search(QStringView text, QStringView folded, const IngredientNameIndex& index, Workspace& w)
        : m_text(text)
        , m_folded(folded)
        , m_index(index)
        , m_w(w)
    {
    }

    // The live entries the text holds; when every prefix is ASCII, only from the places where a
    // prefix stands: a name that begins with a prefix and that the text holds (or its stem) starts
    // at such a place, and the held entries serve only the prefixes.
    bool findHeldNames()
    {
        if (m_w.prefixes.empty())
            return false;
        // An ASCII text folds alike for the keys and for the patterns.
        if (m_folded.isNull()) {
            IngredientNameIndex::fold(m_text, m_w.foldedKeys);
            m_keysFolded = QStringView(m_w.foldedKeys.data(), qsizetype(m_w.foldedKeys.size()));
        } else {
            m_keysFolded = m_folded;
        }
        const char16_t* folded = m_keysFolded.utf16();
        const qsizetype size = m_keysFolded.size();
        m_w.starts.clear();
        if (!allPrefixesAscii()) {
            for (qsizetype start = 0; start < size; ++start)
                m_w.starts.push_back(start);
        } else {
            // Most places hold no prefix's first letter. The prefixes folded one after another,
            // each ending at the next one's start, and linked by their first unit.
            quint64 firstUnits[2] = { 0, 0 };
            std::array<qsizetype, 128> firstPrefix;
            std::vector<char16_t>& units = m_w.foldedPrefixes;
            std::vector<qsizetype>& ends = m_w.foldedPrefixEnds;
            std::vector<qsizetype>& nextPrefix = m_w.nextPrefix;
            units.clear();
            ends.clear();
            nextPrefix.clear();
            for (const QStringView prefix : m_w.prefixes) {
                const char16_t u = asciiFolded(prefix[0].unicode());
                const quint64 bit = quint64(1) << (u & 63);
                if (!(firstUnits[u >> 6] & bit)) {
                    firstUnits[u >> 6] |= bit;
                    firstPrefix[u] = -1;
                }
                nextPrefix.push_back(firstPrefix[u]);
                firstPrefix[u] = qsizetype(ends.size());
                for (const QChar c : prefix)
                    units.push_back(asciiFolded(c.unicode()));
                ends.push_back(qsizetype(units.size()));
            }
            for (qsizetype start = 0; start < size; ++start) {
                const char16_t first = folded[start];
                if (first >= 128 || !(firstUnits[first >> 6] & (quint64(1) << (first & 63))))
                    continue;
                const char16_t* here = folded + start;
                for (qsizetype p = firstPrefix[first]; p >= 0; p = nextPrefix[std::size_t(p)]) {
                    const qsizetype from = p == 0 ? 0 : ends[std::size_t(p) - 1];
                    const qsizetype end = ends[std::size_t(p)];
                    if (start + end - from <= size
                        && std::equal(units.data() + from + 1, units.data() + end, here + 1)) {
                        m_w.starts.push_back(start);
                        break;
                    }
                }
            }
        }
        m_index.liveEntriesHeldBy(m_keysFolded, m_w.starts, m_w.held);
        m_w.nameOfHeld.assign(m_w.held.size(), -1);
        return !m_w.held.empty();
    }

    // The names each prefix begins.
    void nameThePrefixes()
    {
        m_w.heldFoldedNames.clear();
        for (const Entry entry : m_w.held)
            m_w.heldFoldedNames.push_back(m_index.foldedName(entry));
        for (const QStringView prefix : m_w.prefixes) {
            const qsizetype first = qsizetype(m_w.prefixNames.size());
            const QStringView folded = foldedPrefix(prefix);
            const char16_t firstUnit = folded.isEmpty() ? 0 : folded[0].unicode();
            for (std::size_t h = 0; h < m_w.held.size(); ++h) {
                const QStringView name = m_w.heldFoldedNames[h];
                // QStringView::startsWith, without the call.
                if (name.size() >= folded.size() && (folded.isEmpty() || name[0] == firstUnit)
                    && std::equal(folded.begin(), folded.end(), name.begin())
                    && !m_index.name(m_w.held[h]).isEmpty())
                    m_w.prefixNames.push_back(nameOf(qsizetype(h)));
            }
            m_w.namesOfPrefix.emplace_back(first, qsizetype(m_w.prefixNames.size()) - first);
        }
    }

    void addWords(const WordListSearch& units)
    {
        qsizetype start = -1;
        for (qsizetype i = 0; i <= m_text.size(); ++i) {
            if (i < m_text.size() && !LineKinds::separatesWords(m_text[i])) {
                if (start < 0)
                    start = i;
                continue;
            }
            if (start < 0)
                continue;
            const QStringView word = m_text.mid(start, i - start);
            start = -1;
            if (units.containsWord(word))
                continue;
            KnownNameWords::addPrefixesOfWord(word, [this](QStringView prefix) { addPrefix(prefix); });
        }
    }

    bool hasNames() const { return !m_w.names.empty(); }

    void findPatterns()
    {
        for (const Entry entry : m_w.names) {
            const QString& name = m_index.name(entry);
            m_w.namePattern.push_back(patternOf(name));
            m_w.stemPattern.push_back(patternOf(singularStem(name)));
        }
        m_w.counts.clear();
        if (m_folded.isNull())
            WordListSearch::appendOccurrencesOfEach(m_text, m_w.patterns, m_w.positions, m_w.counts);
        else
            WordListSearch::appendOccurrencesOfEachInFolded(
                m_folded, m_w.patterns, m_w.positions, m_w.counts);
        qsizetype first = 0;
        for (const qsizetype count : m_w.counts) {
            m_w.occurrences.push_back({ first, count });
            first += count;
        }
    }

    void findCandidates();
    void claim(QList<KnownMention>& mentions, KnownNameSearch::Places* places);
    template <class Rest>
    void claimIn(Rest& rest, QList<KnownMention>& mentions, KnownNameSearch::Places* places);

private:
    void addPrefix(QStringView prefix);
    QStringView foldedPrefix(QStringView prefix);
    qsizetype nameOf(qsizetype held);
    bool allPrefixesAscii() const;

    qsizetype patternOf(QStringView pattern)
    {
        if (pattern.isEmpty())
            return -1;
        const auto found = std::find(m_w.patterns.begin(), m_w.patterns.end(), pattern);
        if (found != m_w.patterns.end())
            return qsizetype(found - m_w.patterns.begin());
        m_w.patterns.push_back(pattern);
        return qsizetype(m_w.patterns.size()) - 1;
    }

    bool occurs(qsizetype pattern) const
    {
        return pattern >= 0 && m_w.occurrences[std::size_t(pattern)].count > 0;
    }

    QStringView m_text;
    QStringView m_folded;
    QStringView m_keysFolded;
    const IngredientNameIndex& m_index;
    Workspace& m_w;
};

// The prefix as QString::toCaseFolded gives it; ASCII without a string of its own.
QStringView Search::foldedPrefix(QStringView prefix)
{
    const bool ascii = std::all_of(prefix.begin(), prefix.end(), [](QChar c) { return c.unicode() < 128; });
    if (!ascii) {
        m_w.nonAsciiPrefix = prefix.toString().toCaseFolded();
        return m_w.nonAsciiPrefix;
    }
    // A prefix is a stretch of the text, which the caller may have folded.
    if (!m_folded.isNull())
        return m_folded.mid(prefix.data() - m_text.data(), prefix.size());
    m_w.foldedPrefix.resize(std::size_t(prefix.size()));
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t u = prefix[i].unicode();
        m_w.foldedPrefix[std::size_t(i)] = asciiFolded(u);
    }
    return QStringView(m_w.foldedPrefix.data(), prefix.size());
}

// The name id of a held entry.
qsizetype Search::nameOf(qsizetype held)
{
    qsizetype& id = m_w.nameOfHeld[std::size_t(held)];
    if (id >= 0)
        return id;
    // Each held entry is another key, folded from another name: its name is not among the names
    // so far.
    m_w.names.push_back(m_w.held[std::size_t(held)]);
    return id = qsizetype(m_w.names.size()) - 1;
}

// The prefixes of the words, each distinct one once, and the order the words give them.
void Search::addPrefix(QStringView prefix)
{
    // QStringView's operator==, without the call for views of another length.
    const auto seen = std::find_if(m_w.prefixes.begin(), m_w.prefixes.end(), [prefix](QStringView seen) {
        return seen.size() == prefix.size()
            && (seen.data() == prefix.data()
                || std::equal(seen.utf16(), seen.utf16() + seen.size(), prefix.utf16()));
    });
    const qsizetype id = qsizetype(seen - m_w.prefixes.begin());
    if (seen == m_w.prefixes.end())
        m_w.prefixes.push_back(prefix);
    m_w.prefixSequence.push_back(id);
}

bool Search::allPrefixesAscii() const
{
    return std::all_of(m_w.prefixes.begin(), m_w.prefixes.end(), [](QStringView prefix) {
        return std::all_of(prefix.begin(), prefix.end(), [](QChar c) { return c.unicode() < 128; });
    });
}

// The names the text holds, in full or without the plural ending, once for each word that begins
// them; longer names first.
void Search::findCandidates()
{
    std::vector<qsizetype>& candidates = m_w.candidates;
    for (const qsizetype prefix : m_w.prefixSequence) {
        const auto [first, count] = m_w.namesOfPrefix[std::size_t(prefix)];
        for (qsizetype k = first; k < first + count; ++k) {
            const qsizetype name = m_w.prefixNames[std::size_t(k)];
            if (occurs(m_w.namePattern[std::size_t(name)]) || occurs(m_w.stemPattern[std::size_t(name)]))
                candidates.push_back(name);
        }
    }
    // A stable insertion sort: there are few, and std::stable_sort would take a buffer.
    const auto length = [&](qsizetype name) { return m_index.name(m_w.names[std::size_t(name)]).size(); };
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const qsizetype name = candidates[i];
        const qsizetype nameLength = length(name);
        std::size_t j = i;
        for (; j > 0 && length(candidates[j - 1]) < nameLength; --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = name;
    }
}

// Each name claims the first place that holds it in what the longer names left of the text,
// which is the text with the claimed places removed.
void Search::claim(QList<KnownMention>& mentions, KnownNameSearch::Places* places)
{
    if (m_text.size() <= KnownNameSearch::LongestText) {
        ShortRest rest(m_text, m_folded, m_w.patterns, m_w.positions, m_w.occurrences, m_w);
        claimIn(rest, mentions, places);
    } else {
        ClaimedText rest(m_text, m_w.patterns, m_w.positions, m_w.occurrences, m_folded);
        claimIn(rest, mentions, places);
    }
}

template <class Rest>
void Search::claimIn(Rest& rest, QList<KnownMention>& mentions, KnownNameSearch::Places* places)
{
    for (const qsizetype& name : m_w.candidates) {
        std::optional<ClaimedText::Place> place = rest.firstPlaceOf(m_w.namePattern[std::size_t(name)]);
        if (!place) {
            const qsizetype stem = m_w.stemPattern[std::size_t(name)];
            if (stem < 0)
                continue;
            place = rest.firstPlaceOf(stem);
        }
        if (!place)
            continue;
        // The trie holds the name under itself as a key: the entry is the one its key finds, and
        // it is live, as every held one is.
        const Entry entry = m_w.names[std::size_t(name)];
        const QString& key = m_index.name(entry);
        Q_ASSERT(m_index.entryForKey(key) == entry && m_index.isLive(entry));
        mentions.append({ key, key });
        if (places)
            places->mentionPatterns.emplace_back(
                m_w.namePattern[std::size_t(name)], m_w.stemPattern[std::size_t(name)]);
        // After the last name nothing is looked for: nothing need be removed.
        if (&name != &m_w.candidates.back())
            rest.remove(*place);
    }
    if (!places || places->mentionPatterns.empty())
        return;
    for (std::size_t p = 0; p < m_w.patterns.size(); ++p) {
        places->lengths.push_back(m_w.patterns[p].size());
        places->occurrences.emplace_back(m_w.occurrences[p].first, m_w.occurrences[p].count);
    }
    places->positions = m_w.positions;
}

} // namespace

void KnownNameSearch::appendMentions(QStringView text, const IngredientNameIndex& index,
    const WordListSearch& units, QList<KnownMention>& mentions)
{
    appendMentions(text, QStringView(), index, units, mentions, nullptr);
}

void KnownNameSearch::appendMentions(QStringView text, QStringView folded, const IngredientNameIndex& index,
    const WordListSearch& units, QList<KnownMention>& mentions, Places* places)
{
    if (places) {
        places->lengths.clear();
        places->occurrences.clear();
        places->positions.clear();
        places->mentionPatterns.clear();
    }
    if (text.isEmpty())
        return;
    thread_local Workspace kept;
    // Not an optional: that would clear its room on every call.
    std::unique_ptr<Workspace> own;
    Workspace& w = kept.inUse ? *(own = std::make_unique<Workspace>()) : kept;
    w.inUse = true;
    w.clear();
    const auto lock = index.lock();
    Search search(text, folded, index, w);
    search.addWords(units);
    if (search.findHeldNames()) {
        search.nameThePrefixes();
        if (search.hasNames()) {
            search.findPatterns();
            search.findCandidates();
            search.claim(mentions, places);
        }
    }
    w.inUse = false;
}
