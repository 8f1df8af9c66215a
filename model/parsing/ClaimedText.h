#pragma once

#include <QStringView>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A text from which places are removed, searched for a fixed set of patterns. A pattern's first
// place is where it first occurs in the text as it stands: either where it occurred from the
// start, still whole, or across a removed place, where two stretches were joined. The latter are
// found when the join is made, so no search starts over from the beginning of the text.
//
// Its working arrays are kept per thread for the next text, so a line is searched without
// allocating; the text, patterns and occurrences must outlive it.
class ClaimedText
{
public:
    // The first and the last character of a place.
    struct Place {
        qsizetype first = 0;
        qsizetype last = 0;
    };
    // Where a pattern's occurrences lie in the positions: from `first`, `count` of them.
    struct Occurrences {
        qsizetype first = 0;
        qsizetype count = 0;
    };

    // `positions` hold each pattern's places in the text, ascending. `folded`, when not null, is
    // the text folded as ArraySearch folds it, which then need not be folded again.
    ClaimedText(QStringView text, const std::vector<QStringView>& patterns,
        const std::vector<qsizetype>& positions, const std::vector<Occurrences>& occurrences,
        QStringView folded = {});
    ~ClaimedText();
    ClaimedText(const ClaimedText&) = delete;
    ClaimedText& operator=(const ClaimedText&) = delete;

    std::optional<Place> firstPlaceOf(qsizetype pattern);
    // Without `searchedAgain`, no pattern is looked for after this: the joined places are not sought.
    void remove(const Place& place, bool searchedAgain = true);

private:
    struct Joined {
        qsizetype pattern;
        Place place;
    };
    struct Buffers {
        bool inUse = false;
        std::vector<bool> removed;
        // The characters left, linked in order.
        std::vector<qsizetype> next;
        std::vector<qsizetype> previous;
        // Per pattern: the first of its occurrences not yet passed.
        std::vector<qsizetype> firstUnchecked;
        // The places found across joins.
        std::vector<Joined> joined;
        // Made at the first join: the folded text, and the patterns of two units or more by
        // their first two folded units, longer first.
        bool indexed = false;
        std::vector<char16_t> folded;
        std::vector<char16_t> foldedPatterns;
        std::vector<qsizetype> foldedPatternStart;
        std::vector<std::pair<quint32, qsizetype>> byStart;
        std::vector<qsizetype> window;
    };

    void link();
    bool isWhole(qsizetype at, qsizetype length) const;
    bool isJoinedWhole(const Place& place, qsizetype length) const;
    void findAcrossJoin(qsizetype before, qsizetype after);
    void indexPatterns();

    QStringView m_text;
    QStringView m_folded;
    const std::vector<QStringView>& m_patterns;
    const std::vector<qsizetype>& m_positions;
    const std::vector<Occurrences>& m_occurrences;
    // The thread's buffers, or own ones while those are taken.
    std::unique_ptr<Buffers> m_own;
    Buffers* m_b;
    qsizetype m_longest = 0;
    bool m_linked = false;
};
