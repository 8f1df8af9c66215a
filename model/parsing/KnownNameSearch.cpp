#include "KnownNameSearch.h"

#include "IngredientNameIndex.h"
#include "LineKinds.h"
#include "WordListSearch.h"

#include <algorithm>
#include <memory>

namespace
{

using Entry = IngredientNameIndex::Entry;

// A name a window of words holds: where it stands and how long the name is.
struct Candidate {
    qsizetype at;
    qsizetype length;
    qsizetype nameLength;
    Entry entry;
};

// What one text's search works in; kept per thread, so the arrays keep their room.
struct Workspace {
    bool inUse = false;
    std::vector<char16_t> folded;
    std::vector<qsizetype> wordStarts;
    std::vector<qsizetype> wordEnds;
    std::vector<Candidate> candidates;
    std::vector<char> claimed;
};

// Hands `found` each live entry the window from `start` to `end` of the folded text names: the
// window as it stands, without its plural ending ("s", "es"), with the other ending ("mangoes"
// names "mangos", "nuts" "nutes") and with one ("s", "es"). `hash` is the window's hash,
// `withoutLast` and `withoutTwo` those of it without its last one and two units.
template <class Found>
void lookUpWindow(const IngredientNameIndex& index, const char16_t* folded, qsizetype start, qsizetype end,
    quint64 hash, quint64 withoutLast, quint64 withoutTwo, Found&& found)
{
    using Index = IngredientNameIndex;
    const char16_t* window = folded + start;
    const qsizetype length = end - start;
    const auto look = [&](qsizetype units, std::u16string_view ending, quint64 h, qsizetype placeLength) {
        const Entry entry = index.entryForFolded(window, units, ending, h);
        if (entry >= 0 && index.isLive(entry))
            found(Candidate { start, placeLength, units + qsizetype(ending.size()), entry });
    };
    look(length, {}, hash, length);
    const bool endsS = window[length - 1] == u's' && length > 1;
    const bool endsES = endsS && length > 2 && window[length - 2] == u'e';
    if (endsS)
        look(length - 1, {}, withoutLast, length - 1);
    if (endsES) {
        look(length - 2, {}, withoutTwo, length - 2);
        look(length - 2, u"s", Index::hashOn(withoutTwo, u's'), length);
    }
    if (endsS)
        look(length - 1, u"es", Index::hashOn(Index::hashOn(withoutLast, u'e'), u's'), length);
    look(length, u"s", Index::hashOn(hash, u's'), length);
    look(length, u"es", Index::hashOn(Index::hashOn(hash, u'e'), u's'), length);
}

class Search
{
public:
    Search(QStringView text, const char16_t* folded, const IngredientNameIndex& index, Workspace& w)
        : m_text(text)
        , m_folded(folded)
        , m_index(index)
        , m_w(w)
    {
    }

    void findWords()
    {
        m_w.wordStarts.clear();
        m_w.wordEnds.clear();
        qsizetype start = -1;
        for (qsizetype i = 0; i <= m_text.size(); ++i) {
            if (i < m_text.size() && !LineKinds::separatesWords(m_text[i])) {
                if (start < 0)
                    start = i;
                continue;
            }
            if (start < 0)
                continue;
            m_w.wordStarts.push_back(start);
            m_w.wordEnds.push_back(i);
            start = -1;
        }
    }

    // Every window from every word that is no unit name, widened while keys go on.
    void findCandidates(const WordListSearch& units)
    {
        m_w.candidates.clear();
        const std::size_t words = m_w.wordStarts.size();
        for (std::size_t first = 0; first < words; ++first) {
            const qsizetype start = m_w.wordStarts[first];
            const std::size_t before = m_w.candidates.size();
            quint64 hash = IngredientNameIndex::emptyHash;
            quint64 withoutLast = hash;
            quint64 withoutTwo = hash;
            qsizetype at = start;
            for (std::size_t last = first; last < words; ++last) {
                const qsizetype end = m_w.wordEnds[last];
                for (; at < end; ++at) {
                    withoutTwo = withoutLast;
                    withoutLast = hash;
                    hash = IngredientNameIndex::hashOn(hash, m_folded[at]);
                }
                lookUpWindow(m_index, m_folded, start, end, hash, withoutLast, withoutTwo,
                    [this](const Candidate& c) { m_w.candidates.push_back(c); });
                if (!m_index.beginsLongerKey(hash))
                    break;
            }
            // Asked only of the few words whose windows name something.
            if (m_w.candidates.size() > before
                && units.containsWord(m_text.mid(start, m_w.wordEnds[first] - start)))
                m_w.candidates.resize(before);
        }
        // Longer names first, then the first place; a stable insertion sort while there are few.
        std::vector<Candidate>& candidates = m_w.candidates;
        const auto before = [](const Candidate& a, const Candidate& b) {
            return a.nameLength != b.nameLength ? a.nameLength > b.nameLength : a.at < b.at;
        };
        if (candidates.size() > 32) {
            std::stable_sort(candidates.begin(), candidates.end(), before);
            return;
        }
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const Candidate c = candidates[i];
            std::size_t j = i;
            for (; j > 0 && before(c, candidates[j - 1]); --j)
                candidates[j] = candidates[j - 1];
            candidates[j] = c;
        }
    }

    void claim(QList<KnownMention>& mentions, std::vector<Range>* places)
    {
        if (m_w.candidates.empty())
            return;
        m_w.claimed.assign(std::size_t(m_text.size()), 0);
        for (const Candidate& c : m_w.candidates) {
            char* place = m_w.claimed.data() + c.at;
            if (std::find(place, place + c.length, 1) != place + c.length)
                continue;
            std::fill(place, place + c.length, 1);
            const QString& name = m_index.name(c.entry);
            mentions.append({ name, name });
            if (places)
                places->push_back({ c.at, c.length });
        }
    }

private:
    QStringView m_text;
    const char16_t* m_folded;
    const IngredientNameIndex& m_index;
    Workspace& m_w;
};

} // namespace

void KnownNameSearch::appendMentions(QStringView text, QStringView folded, const IngredientNameIndex& index,
    const WordListSearch& units, QList<KnownMention>& mentions, std::vector<Range>* places)
{
    if (places)
        places->clear();
    if (text.isEmpty())
        return;
    thread_local Workspace kept;
    // Not an optional: that would clear its room on every call.
    std::unique_ptr<Workspace> own;
    Workspace& w = kept.inUse ? *(own = std::make_unique<Workspace>()) : kept;
    w.inUse = true;
    const char16_t* units16 = folded.utf16();
    if (folded.isNull()) {
        IngredientNameIndex::fold(text, w.folded);
        units16 = w.folded.data();
    }
    const auto lock = index.lock();
    Search search(text, units16, index, w);
    search.findWords();
    search.findCandidates(units);
    search.claim(mentions, places);
    w.inUse = false;
}
