#include "IngredientLineParser.h"

#include "AmountFinding.h"
#include "ArraySearch.h"
#include "DecimalAndFractionCharacters.h"
#include "IsEmpty.h"
#include "KnownNameSearch.h"
#include "ParsingEngine.h"
#include "WordListSearch.h"

#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// The line as the parser works on it. A recognised piece is masked: its characters become a
// mark that is neither letter nor digit, so later searches cannot match inside it, and the text
// before the first mark is the head where unit and amount are looked for. Pieces taken from
// the rest (everything but known ingredients) are left out of what remains for a new name.
class LineText
{
public:
    // What a masked piece was: a size word or a parenthesis between amount and unit is passed
    // over when the unit is looked for.
    enum class Kind : char { None, Parenthesis, Modifier, Other };

    explicit LineText(const QString& line)
        : m_work(line)
        , m_taken(line.size(), false)
        , m_kinds(line.size(), Kind::None)
    {
        // The searches fold alike a line of ASCII and of units that fold the same through upper
        // case and without (most lines): folded once here and kept with the marks for all of them.
        const qsizetype size = line.size();
        const char16_t* in = reinterpret_cast<const char16_t*>(line.constData());
        char16_t any = 0;
        for (qsizetype i = 0; i < size; ++i)
            any |= in[i];
        m_folded.resize(size);
        m_hasFolded = true;
        if (any < 128) {
            for (qsizetype i = 0; i < size; ++i)
                m_folded[i] = char16_t(in[i] + (char16_t(in[i] - u'A') < 26 ? u'a' - u'A' : 0));
            return;
        }
        for (qsizetype i = 0; m_hasFolded && i < size; ++i)
            m_hasFolded = foldAlike(in[i], m_folded[i]);
    }

    const QString& work() const { return m_work; }
    // The work text folded; null when the searches would fold the line differently.
    QStringView folded() const
    {
        return m_hasFolded ? QStringView(m_folded.constData(), m_folded.size()) : QStringView();
    }

    void mask(Range range, bool takeFromRest, Kind kind = Kind::Other)
    {
        if (range.length <= 0)
            return;
        // Detached once, not at every character.
        QChar* work = m_work.data();
        const qsizetype end = maxRange(range);
        std::fill(work + range.location, work + end, mark);
        if (m_hasFolded)
            std::fill(m_folded.begin() + range.location, m_folded.begin() + end, mark.unicode());
        std::fill(m_kinds.begin() + range.location, m_kinds.begin() + end, kind);
        if (takeFromRest)
            std::fill(m_taken.begin() + range.location, m_taken.begin() + end, true);
        m_firstMask = std::min(m_firstMask, range.location);
    }

    // The text before the first masked piece.
    QStringView head() const { return QStringView(m_work).left(std::min(m_firstMask, m_work.size())); }

    bool isTaken(qsizetype i) const { return m_taken[i]; }
    Kind kindAt(qsizetype i) const { return m_kinds[i]; }
    qsizetype firstMask() const { return std::min(m_firstMask, m_work.size()); }

    // General punctuation, so that word splitting treats a masked piece as a separator.
    static constexpr QChar mark = QChar(0x205D);

private:
    // The unit as WordListSearch::fold, ArraySearch::foldedUnit and IngredientNameIndex::fold all
    // fold it; false when they may not agree.
    static bool foldAlike(char16_t u, char16_t& folded)
    {
        if (u < 128) {
            folded = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
            return true;
        }
        if (u >= 0x2000 && u < 0x2070) {
            folded = u; // general punctuation, which has no case
            return true;
        }
        if (QChar::isSurrogate(u))
            return false;
        folded = char16_t(QChar::toCaseFolded(char32_t(u)));
        return folded == char16_t(QChar::toLower(QChar::toUpper(char32_t(u))));
    }

    QString m_work;
    // Most lines fit inline.
    QVarLengthArray<bool, 256> m_taken;
    QVarLengthArray<Kind, 256> m_kinds;
    QVarLengthArray<char16_t, 256> m_folded;
    bool m_hasFolded = false;
    qsizetype m_firstMask = std::numeric_limits<qsizetype>::max();
};

// What is left of the line for a new name, with where each character stood in the line.
struct Rest {
    QString text;
    QList<qsizetype> at;

    void remove(qsizetype from, qsizetype count)
    {
        text.remove(from, count);
        at.remove(from, count);
    }
    void truncate(qsizetype size)
    {
        text.truncate(size);
        at.resize(size);
    }
};

Rest restOf(const QString& line, const LineText& text)
{
    Rest rest;
    rest.text.reserve(line.size());
    rest.at.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!text.isTaken(i)) {
            rest.text.append(line.at(i));
            rest.at.append(i);
        }
    }
    return rest;
}

bool endsUnit(const QString& text, qsizetype at)
{
    if (at >= text.size())
        return true;
    const QChar c = text.at(at);
    // Any white space, so a unit before a line break or tab counts like one before a blank; a
    // slash ends the first of two measures ("25g/1oz").
    return c.isSpace() || c == QLatin1Char('.') || c == QChar(0) || c == QLatin1Char('/');
}

// Removes every occurrence of `name` followed by a blank that starts a word, then one occurrence
// at the very end that starts a word.
void removeUnitName(Rest& rest, const QString& name)
{
    // One pass: what is kept is copied out, so a removal does not move the rest of the text. The
    // search goes on where the last removal or skipped occurrence left it, as in the text as it
    // stands then.
    const QString withBlank = name + QLatin1Char(' ');
    Rest kept;
    kept.text.reserve(rest.text.size());
    kept.at.reserve(rest.at.size());
    const auto keep = [&](qsizetype from, qsizetype to) {
        kept.text.append(QStringView(rest.text).mid(from, to - from));
        kept.at.append(rest.at.mid(from, to - from));
    };
    qsizetype read = 0;
    for (;;) {
        const qsizetype at = rest.text.indexOf(withBlank, read, Qt::CaseInsensitive);
        if (at < 0)
            break;
        keep(read, at);
        if (kept.text.isEmpty() || !kept.text.back().isLetter()) {
            read = at + withBlank.size();
        } else {
            keep(at, at + 1);
            read = at + 1;
        }
    }
    if (read > 0) {
        keep(read, rest.text.size());
        rest = std::move(kept);
    }
    if (rest.text.endsWith(name, Qt::CaseInsensitive)) {
        const qsizetype at = rest.text.size() - name.size();
        if (at == 0 || !rest.text.at(at - 1).isLetter())
            rest.truncate(at);
    }
}

// The first unit name in work[from, to) that starts a word and is followed (after a plural
// ending) by a blank, a period, a slash or the end; at one place the longest name, then the first
// in the list. With `firstWordOnly`, only a name at the stretch's first word counts. The range
// holds the ending; *nameLength is the name's own length.
Range firstUnitIn(const QString& work, QStringView workFolded, qsizetype from, qsizetype to,
    const WordListSearch& units, bool firstWordOnly, qsizetype* nameLength)
{
    if (to <= from)
        return { Range::NotFound, 0 };
    qsizetype firstWord = from;
    while (firstWord < to && work.at(firstWord).isSpace())
        ++firstWord;
    WordListSearch::Folded folded;
    QStringView foldedView = workFolded.isNull() ? QStringView() : workFolded.mid(from, to - from);
    if (foldedView.isNull()) {
        WordListSearch::fold(QStringView(work).mid(from, to - from), folded);
        foldedView = QStringView(folded.constData(), folded.size());
    }
    // Only a name that starts a word counts. The arrays keep their room for the next line.
    thread_local std::vector<WordListSearch::Hit> hits;
    hits.clear();
    for (qsizetype at = from; at < to; ++at) {
        if ((!firstWordOnly || at == firstWord) && (at == 0 || !work.at(at - 1).isLetter()))
            if (units.mayStartWith(foldedView[at - from].unicode()))
                units.occurrencesAt(foldedView, at - from, hits);
    }
    struct Candidate {
        qsizetype at;
        qsizetype length;
        qsizetype index;
    };
    thread_local std::vector<Candidate> candidates;
    candidates.clear();
    for (const WordListSearch::Hit& hit : hits) {
        const qsizetype at = from + hit.at;
        if (firstWordOnly && at != firstWord)
            continue;
        if (at == 0 || !work.at(at - 1).isLetter())
            candidates.push_back({ at, units.wordLength(hit.word), hit.word });
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.at != b.at)
            return a.at < b.at;
        if (a.length != b.length)
            return a.length > b.length;
        return a.index < b.index;
    });
    for (const Candidate& c : candidates) {
        const qsizetype after = c.at + c.length;
        qsizetype ending = 0;
        if (after < work.size() && work.at(after) == QLatin1Char('s'))
            ending = 1;
        else if (QStringView(work).mid(after, 2) == QLatin1String("es"))
            ending = 2;
        if (endsUnit(work, after + ending)) {
            *nameLength = c.length;
            return { c.at, c.length + ending };
        }
    }
    return { Range::NotFound, 0 };
}

// What ArraySearch::successiveRangesOfElementsOfArray answers: the longest word at a word start
// (the first in the list of equal ones, at its first place) taken and masked with the mark, again
// and again. A short line holds few occurrences, so each hit is the best of those that still
// count; masking only takes occurrences away and makes word starts, since the mark is no letter
// and in no word.
// `wordsHoldMark` tells search.anyWordContains(mark). The ranges go into `taken`, which most lines
// fill without allocating.
using Ranges = QVarLengthArray<Range, 16>;
void successiveHits(const QString& text, QStringView textFolded, const WordListSearch& search, QChar mark,
    bool wordsHoldMark, Ranges& taken)
{
    constexpr qsizetype shortText = 256;
    if (text.size() > shortText || mark.isLetter() || wordsHoldMark) {
        const QList<Range> all = ArraySearch::successiveRangesOfElementsOfArray(text, search.words(), mark);
        taken.append(all.constData(), all.size());
        return;
    }
    WordListSearch::Folded folded;
    QStringView foldedView = textFolded;
    if (foldedView.isNull()) {
        WordListSearch::fold(text, folded);
        foldedView = QStringView(folded.constData(), folded.size());
    }
    // Only an occurrence at a word start can be taken, or one right after a taken one, which
    // is an occurrence too: the places after the ends of occurrences found so far.
    QVarLengthArray<bool, 256> afterOccurrence(text.size() + 1);
    std::fill(afterOccurrence.begin(), afterOccurrence.end(), false);
    thread_local std::vector<WordListSearch::Hit> hits;
    hits.clear();
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (start > 0 && !afterOccurrence[start] && text.at(start - 1).isLetter())
            continue;
        const std::size_t before = hits.size();
        if (search.mayStartWith(foldedView[start].unicode()))
            search.occurrencesAt(foldedView, start, hits);
        for (std::size_t h = before; h < hits.size(); ++h)
            afterOccurrence[start + search.wordLength(hits[h].word)] = true;
    }
    if (hits.empty())
        return;
    QVarLengthArray<bool, 256> masked(text.size());
    std::fill(masked.begin(), masked.end(), false);
    for (;;) {
        const WordListSearch::Hit* best = nullptr;
        qsizetype bestLength = 0;
        for (const WordListSearch::Hit& hit : hits) {
            const qsizetype length = search.wordLength(hit.word);
            if (best
                && (length < bestLength
                    || (length == bestLength
                        && (hit.word > best->word || (hit.word == best->word && hit.at > best->at)))))
                continue;
            if (hit.at > 0 && !masked[hit.at - 1] && text.at(hit.at - 1).isLetter())
                continue;
            if (std::any_of(
                    masked.begin() + hit.at, masked.begin() + hit.at + length, [](bool m) { return m; }))
                continue;
            best = &hit;
            bestLength = length;
        }
        if (!best)
            return;
        taken.append({ best->at, bestLength });
        std::fill(masked.begin() + best->at, masked.begin() + best->at + bestLength, true);
    }
}

// Whether the text between two ingredients makes the second an alternative to the first or a
// part mixed into it: it holds the word "or" or "with".
bool joinsAlternative(QStringView between)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= between.size(); ++i) {
        const bool letter = i < between.size() && between.at(i).isLetter();
        if (letter && start < 0)
            start = i;
        if (!letter && start >= 0) {
            const QStringView word = between.mid(start, i - start);
            if (word.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("with"), Qt::CaseInsensitive) == 0)
                return true;
            start = -1;
        }
    }
    return false;
}

// The stretch from the first to the last letter; empty text when there is no letter.
Range lettersOf(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && !text.at(start).isLetter())
        ++start;
    while (end > start && !text.at(end - 1).isLetter())
        --end;
    return { start, end - start };
}

// Parentheses: the first ")" after the first "(" closes, however they nest. Nothing before a
// masked pair holds a "(", so the next search starts after it.
void maskParentheses(LineText& text)
{
    for (qsizetype from = 0;;) {
        const qsizetype open = text.work().indexOf(QLatin1Char('('), from);
        if (open < 0)
            break;
        const qsizetype close = text.work().indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            break;
        text.mask({ open, close - open + 1 }, true, LineText::Kind::Parenthesis);
        from = close + 1;
    }
}

// Modifiers, longest first, each masked as found so the next search cannot find it again.
void takeModifiers(const QString& line, LineText& text, const WordListSearch& modifiers,
    bool modifiersHoldMark, IngredientLineParser::Result& result)
{
    Ranges hits;
    successiveHits(text.work(), text.folded(), modifiers, LineText::mark, modifiersHoldMark, hits);
    for (const Range& hit : hits) {
        result.modifiers.append(line.mid(hit.location, hit.length));
        text.mask(hit, true, LineText::Kind::Modifier);
        result.modifierRange = hit;
    }
    if (!result.modifiers.isEmpty())
        result.modifier = result.modifiers.last();
}

// Each mention masks the place the search found it at. The longest name is the line's
// ingredient, unless a mention before it is its alternative or what it is mixed into ("sherry or
// dry white wine", "2 eggs whisked with 2 tablespoons milk"): then the first such mention.
void placeKnownIngredients(const QString& line, LineText& text, const QList<KnownMention>& known,
    const std::vector<Range>& places, IngredientLineParser::Result& result)
{
    if (known.isEmpty())
        return;
    result.ingredientKind = IngredientLineParser::IngredientKind::Known;
    qsizetype chosen = 0;
    for (qsizetype i = 0; i < known.size(); ++i) {
        const Range place = places[std::size_t(i)];
        text.mask(place, false);
        if (place.location < places[std::size_t(chosen)].location
            && joinsAlternative(QStringView(line).mid(
                maxRange(place), places[std::size_t(chosen)].location - maxRange(place))))
            chosen = i;
    }
    result.ingredientRange = places[std::size_t(chosen)];
    result.ingredientKey = known.at(chosen).key;
    result.ingredient = known.at(chosen).name;
}

// The head: the text before the first masked piece. A modifier before the amount ("scant 2
// cups", "about 1 cup") does not end it: then it runs from the amount to the next piece.
Range headOf(const LineText& text)
{
    const auto& amountCharacters = DecimalAndFractionCharacters::decimalDigitAndFractionCharacterSet();
    const QString& work = text.work();
    qsizetype at = 0;
    bool passedModifier = false;
    for (;;) {
        while (at < work.size() && work.at(at).isSpace() && text.kindAt(at) == LineText::Kind::None)
            ++at;
        if (at >= work.size() || text.kindAt(at) != LineText::Kind::Modifier)
            break;
        while (at < work.size() && text.kindAt(at) == LineText::Kind::Modifier)
            ++at;
        passedModifier = true;
    }
    if (passedModifier && at < work.size() && amountCharacters.characterIsMember(work.at(at))) {
        qsizetype end = at;
        while (end < work.size() && text.kindAt(end) == LineText::Kind::None)
            ++end;
        return { at, end - at };
    }
    return { 0, text.firstMask() };
}

// Unit: the first unit name in the head, followed by a blank, a period, a slash or the end of the
// line (after a plural ending). When the head ends with the amount and a size word or a
// parenthesis follows ("2 small cloves", "1 (14.5-ounce) can"), the first word after them may be
// the unit.
Range findUnit(const LineText& text, Range head, const WordListSearch& units, qsizetype* nameLength)
{
    const auto& amountCharacters = DecimalAndFractionCharacters::decimalDigitAndFractionCharacterSet();
    const QString& work = text.work();
    const qsizetype headStart = head.location;
    const qsizetype headEnd = maxRange(head);
    Range unit = firstUnitIn(work, text.folded(), headStart, headEnd, units, false, nameLength);
    if (unit.location != Range::NotFound)
        return unit;
    qsizetype last = headEnd - 1;
    while (last >= headStart && work.at(last).isSpace())
        --last;
    if (last < headStart || !amountCharacters.characterIsMember(work.at(last)))
        return unit;
    qsizetype from = headEnd;
    for (;;) {
        const LineText::Kind kind = from < work.size() ? text.kindAt(from) : LineText::Kind::None;
        if (kind != LineText::Kind::Modifier && kind != LineText::Kind::Parenthesis)
            break;
        while (from < work.size() && text.kindAt(from) == kind && work.at(from) == LineText::mark)
            ++from;
        while (from < work.size() && work.at(from).isSpace() && text.kindAt(from) == LineText::Kind::None)
            ++from;
    }
    if (from == headEnd)
        return unit;
    qsizetype to = from;
    while (to < work.size() && text.kindAt(to) == LineText::Kind::None)
        ++to;
    return firstUnitIn(work, text.folded(), from, to, units, true, nameLength);
}

// Amount: in the head before the unit, from its first through its last digit or fraction
// character; a word before it ("about", "scant") is no part of it.
void takeAmount(
    const QString& line, LineText& text, Range head, Range unit, IngredientLineParser::Result& result)
{
    const auto& amountCharacters = DecimalAndFractionCharacters::decimalDigitAndFractionCharacterSet();
    const qsizetype headStart = head.location;
    const qsizetype headEnd = maxRange(head);
    const qsizetype end = unit.location != Range::NotFound ? std::min(unit.location, headEnd) : headEnd;
    const QStringView part = QStringView(text.work()).left(end);
    qsizetype last = part.size() - 1;
    while (last >= headStart && !amountCharacters.characterIsMember(part.at(last)))
        --last;
    if (last < headStart)
        return;
    qsizetype first = headStart;
    while (!amountCharacters.characterIsMember(part.at(first)))
        ++first;
    result.amountRange = { first, last - first + 1 };
    result.amount = line.mid(first, last - first + 1);
    text.mask(result.amountRange, true);
}

// New ingredient: what is left of the line once the known parts are gone.
void nameNewIngredient(const QString& line, const LineText& text, const QStringList& unitNames,
    IngredientLineParser::Result& result)
{
    Rest rest = restOf(line, text);
    const qsizetype comma = rest.text.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        rest.truncate(comma);
    for (qsizetype i = rest.text.size() - 1; i >= 0; --i) {
        if (rest.text.at(i).isDigit()) {
            rest.remove(0, i + 1);
            break;
        }
    }
    for (const QString& name : ParsingEngine::unitNamesInString(rest.text, unitNames))
        removeUnitName(rest, name);
    const Range letters = lettersOf(rest.text);
    if (letters.length == 0) {
        result.ingredientKind = IngredientLineParser::IngredientKind::Unnamed;
        result.ingredient = IngredientLineParser::unknownIngredientName();
        return;
    }
    result.ingredientKind = IngredientLineParser::IngredientKind::New;
    result.ingredient = rest.text.mid(letters.location, letters.length);
    const qsizetype first = rest.at.at(letters.location);
    const qsizetype last = rest.at.at(maxRange(letters) - 1);
    // Parts taken from between its letters leave the name in pieces.
    if (last - first + 1 == letters.length)
        result.ingredientRange = { first, letters.length };
}

} // namespace

Decimal IngredientLineParser::Result::amountValue() const
{
    if (isEmpty(amount))
        return Decimal::one();
    return AmountFinding::amountDecimalNumberValue(amount);
}

IngredientLineParser::IngredientLineParser(
    QStringList modifiers, QStringList unitNames, KnownIngredients knownIngredients)
    : m_modifiers(std::move(modifiers))
    , m_unitNames(std::move(unitNames))
    , m_knownIngredients(std::move(knownIngredients))
    , m_modifierSearch(WordListSearch::of(m_modifiers))
    , m_unitSearch(WordListSearch::of(m_unitNames))
    , m_modifiersHoldMark(m_modifierSearch->anyWordContains(LineText::mark))
{
}

QString IngredientLineParser::unknownIngredientName()
{
    return QStringLiteral("unknown ingredient");
}

IngredientLineParser::Result IngredientLineParser::parse(const QString& line) const
{
    Result result;
    LineText text(line);
    maskParentheses(text);
    takeModifiers(line, text, *m_modifierSearch, m_modifiersHoldMark, result);
    // Known ingredients, longest names first, into a list that keeps its room for the next line.
    thread_local QList<KnownMention> kept;
    thread_local std::vector<Range> keptPlaces;
    QList<KnownMention> own;
    std::vector<Range> ownPlaces;
    QList<KnownMention>& known = kept.isEmpty() ? kept : own;
    std::vector<Range>& places = &known == &kept ? keptPlaces : ownPlaces;
    const auto release = qScopeGuard([&known] { known.clear(); });
    places.clear();
    if (m_knownIngredients.index)
        KnownNameSearch::appendMentions(
            text.work(), text.folded(), *m_knownIngredients.index, *m_unitSearch, known, &places);
    placeKnownIngredients(line, text, known, places, result);

    const Range head = headOf(text);
    qsizetype nameLength = 0;
    const Range unit = findUnit(text, head, *m_unitSearch, &nameLength);
    if (unit.location != Range::NotFound) {
        result.unit = line.mid(unit.location, nameLength);
        result.unitRange = unit;
        text.mask(result.unitRange, true);
    }
    takeAmount(line, text, head, unit, result);
    if (known.isEmpty())
        nameNewIngredient(line, text, m_unitNames, result);
    return result;
}
