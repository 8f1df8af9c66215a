/*
 * Tracks which characters of a text have been removed, and gives each pattern's first place that
 * is still intact. firstPlaceOf walks the precomputed positions forward with a cursor kept for
 * each pattern, then weighs them against places found across joins. remove builds the doubly
 * linked list of remaining characters at the first removal, marks the removed stretch and unlinks
 * it. When the search is to continue, it hands the two new neighbours to findAcrossJoin, which
 * uses a two-unit index of folded patterns that indexPatterns builds at the first join. The
 * working arrays sit in a thread_local Buffers reused from one instance to the next.
 */
#include "ClaimedText.h"

#include "ArraySearch.h"

#include <algorithm>

ClaimedText::ClaimedText(QStringView text, const std::vector<QStringView>& patterns,
    const std::vector<qsizetype>& positions, const std::vector<Occurrences>& occurrences, QStringView folded)
    : m_text(text)
    , m_folded(folded)
    , m_patterns(patterns)
    , m_positions(positions)
    , m_occurrences(occurrences)
{
    // inUse guards against a second ClaimedText alive on the same thread: that one allocates its
    // own Buffers, so the two never overwrite each other's arrays.
    thread_local Buffers buffers;
    if (buffers.inUse) {
        m_own = std::make_unique<Buffers>();
        m_b = m_own.get();
    } else {
        m_b = &buffers;
    }
    m_b->inUse = true;
    // Each pattern's cursor starts at its first occurrence. indexed is cleared so that byStart and
    // the folded patterns from the previous text are rebuilt, and the stale removed, next and
    // previous arrays are not read before link runs.
    m_b->firstUnchecked.assign(patterns.size(), 0);
    m_b->joined.clear();
    m_b->indexed = false;
}

// The links between the characters left, made at the first removal: many texts have none.
void ClaimedText::link()
{
    m_linked = true;
    const std::size_t size = std::size_t(m_text.size());
    // The last character's next equals size and the first's previous is -1; remove and the window
    // walks test these end values.
    m_b->removed.assign(size, false);
    m_b->next.resize(size);
    m_b->previous.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        m_b->next[i] = qsizetype(i) + 1;
        m_b->previous[i] = qsizetype(i) - 1;
    }
}

ClaimedText::~ClaimedText()
{
    // Hands the thread's buffers back for the next instance; an instance's own buffers are freed
    // by m_own.
    m_b->inUse = false;
}

std::optional<ClaimedText::Place> ClaimedText::firstPlaceOf(qsizetype pattern)
{
    const qsizetype length = m_patterns[std::size_t(pattern)].size();
    const Occurrences& at = m_occurrences[std::size_t(pattern)];
    // Held by reference, so the skipped occurrences stay skipped on later calls and each
    // occurrence is checked only a bounded number of times.
    qsizetype& next = m_b->firstUnchecked[std::size_t(pattern)];
    // A removed character never comes back, so a place that lost one is passed for good.
    while (next < at.count && !isWhole(m_positions[std::size_t(at.first + next)], length))
        ++next;
    std::optional<Place> first;
    if (next < at.count) {
        const qsizetype from = m_positions[std::size_t(at.first + next)];
        // For example, from 4 with a pattern length of 3 gives the place {4, 6}.
        first = Place { from, from + length - 1 };
    }
    // The first joined place that is still whole; once broken, a joined place stays broken.
    std::vector<Joined>& joined = m_b->joined;
    const Place* firstJoined = nullptr;
    // Broken joined places of this pattern are erased as they are met; among the intact ones, the
    // lowest first wins, and on a tie the lower last wins.
    for (auto it = joined.begin(); it != joined.end();) {
        if (it->pattern == pattern && !isJoinedWhole(it->place, length)) {
            it = joined.erase(it);
            continue;
        }
        if (it->pattern == pattern
            && (!firstJoined || it->place.first < firstJoined->first
                || (it->place.first == firstJoined->first && it->place.last < firstJoined->last)))
            firstJoined = &it->place;
        ++it;
    }
    // A joined place replaces the original occurrence only when it starts strictly earlier.
    if (firstJoined && (!first || firstJoined->first < first->first))
        first = *firstJoined;
    return first;
}

void ClaimedText::remove(const Place& place, bool searchedAgain)
{
    if (!m_linked)
        link();
    std::vector<qsizetype>& next = m_b->next;
    std::vector<qsizetype>& previous = m_b->previous;
    const qsizetype size = m_text.size();
    // before and after are the remaining neighbours outside the place, or -1 and size at the
    // text's edges. The marking loop follows next links, so characters already removed inside the
    // place are skipped.
    const qsizetype before = previous[std::size_t(place.first)];
    const qsizetype after = next[std::size_t(place.last)];
    for (qsizetype i = place.first; i != after; i = next[std::size_t(i)])
        m_b->removed[std::size_t(i)] = true;
    if (before >= 0)
        next[std::size_t(before)] = after;
    if (after < size)
        previous[std::size_t(after)] = before;
    // A new adjacency, and so a new occurrence, can form only when characters remain on both
    // sides.
    if (searchedAgain && before >= 0 && after < size)
        findAcrossJoin(before, after);
}

bool ClaimedText::isWhole(qsizetype at, qsizetype length) const
{
    // Nothing is removed before link has run.
    if (!m_linked)
        return true;
    // An original occurrence spans consecutive positions, so it is whole only if none of them was
    // removed.
    for (qsizetype i = at; i < at + length; ++i) {
        if (m_b->removed[std::size_t(i)])
            return false;
    }
    return true;
}

// The place was found across a join with `length` characters; no more may have gone.
bool ClaimedText::isJoinedWhole(const Place& place, qsizetype length) const
{
    if (m_b->removed[std::size_t(place.first)] || m_b->removed[std::size_t(place.last)])
        return false;
    qsizetype i = place.first;
    // Walks length-1 links from first. For example, with length 4 and links 2→3→7→8, the walk
    // reaches 8, so {2, 8} is still whole. The size bound stops the walk at the end value.
    for (qsizetype k = 1; k < length && i < m_text.size(); ++k)
        i = m_b->next[std::size_t(i)];
    return i == place.last;
}

// Every pattern occurrence that holds both `before` and `after`, now neighbours.
void ClaimedText::findAcrossJoin(qsizetype before, qsizetype after)
{
    if (!m_b->indexed)
        indexPatterns();
    // Only patterns of two units or more are indexed, and a single unit cannot span a join.
    if (m_longest < 2)
        return;
    // The characters around the join that such an occurrence can reach.
    std::vector<qsizetype>& window = m_b->window;
    window.clear();
    // Gathers up to m_longest-1 remaining characters ending at before, reversed into text order,
    // then up to m_longest-1 starting at after. With m_longest 5, up to four are taken on each
    // side.
    for (qsizetype i = before, k = 0; i >= 0 && k < m_longest - 1; i = m_b->previous[std::size_t(i)], ++k)
        window.push_back(i);
    std::reverse(window.begin(), window.end());
    const qsizetype join = qsizetype(window.size()); // the index of `after`
    for (qsizetype i = after, k = 0; i < m_text.size() && k < m_longest - 1;
         i = m_b->next[std::size_t(i)], ++k)
        window.push_back(i);
    const qsizetype windowSize = qsizetype(window.size());
    const char16_t* folded = m_folded.utf16();
    const auto unitAt = [&](qsizetype w) { return folded[std::size_t(window[std::size_t(w)])]; };
    for (qsizetype start = 0; start < join; ++start) {
        // start < join keeps the start at or before `before`, and start+1 is at most join, so the
        // second unit always exists.
        const quint32 key = (quint32(unitAt(start)) << 16) | quint32(unitAt(start + 1));
        const auto& byStart = m_b->byStart;
        auto it = std::lower_bound(byStart.begin(), byStart.end(), key,
            [](const std::pair<quint32, qsizetype>& entry, quint32 k) { return entry.first < k; });
        // Longest first: a pattern must reach past the join and end inside the window.
        for (; it != byStart.end() && it->first == key; ++it) {
            const qsizetype pattern = it->second;
            const qsizetype length = m_patterns[std::size_t(pattern)].size();
            // Within a key, longer patterns come first, so once one ends before the join, all
            // later ones do. One that overruns the window may still be followed by a shorter one
            // that fits.
            if (start + length <= join)
                break;
            if (start + length > windowSize)
                continue;
            const char16_t* units
                = m_b->foldedPatterns.data() + m_b->foldedPatternStart[std::size_t(pattern)];
            // The first two units already matched through the key.
            qsizetype k = 2;
            while (k < length && unitAt(start + k) == units[k])
                ++k;
            if (k == length) {
                const Place place { window[std::size_t(start)], window[std::size_t(start + length - 1)] };
                m_b->joined.push_back({ pattern, place });
            }
        }
    }
}

void ClaimedText::indexPatterns()
{
    m_b->indexed = true;
    const qsizetype size = m_text.size();
    // The text is folded here only when the caller gave no folded view. m_folded then points into
    // the buffers.
    if (m_folded.isNull()) {
        m_b->folded.resize(std::size_t(size));
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t u = m_text[i].unicode();
            m_b->folded[std::size_t(i)] = u < 128 ? (u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u)
                                                  : ArraySearch::foldedUnit(m_text, i);
        }
        m_folded = QStringView(m_b->folded.data(), size);
    }
    m_b->foldedPatterns.clear();
    m_b->foldedPatternStart.assign(m_patterns.size(), 0);
    m_b->byStart.clear();
    for (std::size_t p = 0; p < m_patterns.size(); ++p) {
        const QStringView pattern = m_patterns[p];
        // Patterns shorter than two units get no index entry and no folded units.
        if (pattern.size() < 2)
            continue;
        m_b->foldedPatternStart[p] = qsizetype(m_b->foldedPatterns.size());
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const char16_t u = pattern[i].unicode();
            m_b->foldedPatterns.push_back(u < 128 ? (u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u)
                                                  : ArraySearch::foldedUnit(pattern, i));
        }
        const char16_t* units = m_b->foldedPatterns.data() + m_b->foldedPatternStart[p];
        // The first folded unit goes in the upper 16 bits and the second in the lower, so "ab"
        // gives 0x00610062.
        m_b->byStart.emplace_back((quint32(units[0]) << 16) | quint32(units[1]), qsizetype(p));
        m_longest = std::max(m_longest, pattern.size());
    }
    // By first two units, then longer patterns first, then in pattern order.
    const auto before
        = [this](const std::pair<quint32, qsizetype>& a, const std::pair<quint32, qsizetype>& b) {
              if (a.first != b.first)
                  return a.first < b.first;
              return m_patterns[std::size_t(a.second)].size() > m_patterns[std::size_t(b.second)].size();
          };
    std::vector<std::pair<quint32, qsizetype>>& byStart = m_b->byStart;
    // A line has few patterns: a stable insertion sort, where std::stable_sort would take a buffer.
    if (byStart.size() > 64) {
        std::stable_sort(byStart.begin(), byStart.end(), before);
        return;
    }
    for (std::size_t i = 1; i < byStart.size(); ++i) {
        const std::pair<quint32, qsizetype> entry = byStart[i];
        std::size_t j = i;
        for (; j > 0 && before(entry, byStart[j - 1]); --j)
            byStart[j] = byStart[j - 1];
        byStart[j] = entry;
    }
}
