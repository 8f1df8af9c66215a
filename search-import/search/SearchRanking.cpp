/*
 * Scores search results by multiplying each result's match count by several factors: a sum built
 * from its recipe's ingredient lines, how many of the terms' name parts its folded name and
 * description hold, any static-term hits, and a rating factor. Terms is built once per search. It
 * holds the folded terms, one regex per word and one name-part list per word. weighLine scores
 * each line against it, LineSums adds those scores up, and value combines everything. Name and
 * description hits can be tested on QStrings or read from bitmasks made by hitsOf or the ASCII
 * held overload; the bitmasks are used when there are no static terms.
 */
#include "SearchRanking.h"

#include "ManagedObject.h"
#include "SearchResult.h"
#include "SearchTermAdditions.h"
#include "StringFolding.h"

#include <algorithm>

namespace
{

// Cocoa's string tests: an empty text is found nowhere.
bool containsText(QStringView text, const QString& part)
{
    // An empty part is rejected up front, so an empty static term never adds weight;
    // QStringView::contains would otherwise find it in any text.
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

// Each character's simple case folding, as a case-insensitive comparison folds it: texts folded
// so hold each other exactly where they do case-insensitively, and are searched much faster.
QString caseFolded(const QString& text)
{
    // The copy shares the source's data, and folded.data() is called only inside put, so a text
    // with nothing to fold comes back without a deep copy.
    QString folded = text;
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t* out = nullptr; // written once a character changes
    const auto put = [&](qsizetype i, char16_t unit) {
        if (!out)
            out = reinterpret_cast<char16_t*>(folded.data());
        out[i] = unit;
    };
    // Every branch keeps the length, because a character is replaced only by one of the same
    // UTF-16 width, so indices in the folded text line up with the source.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z')
                put(i, unit + (u'a' - u'A'));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            // A valid surrogate pair is folded as one code point; a lone surrogate falls to the
            // last branch, where folding leaves it as it is.
            const char32_t c = QChar::surrogateToUcs4(unit, units[i + 1]);
            const char32_t f = QChar::toCaseFolded(c);
            // A pair is rewritten only when its folding is also beyond the BMP, since a one-unit
            // result would shift every later index.
            if (f != c && QChar::requiresSurrogates(f)) {
                put(i, QChar::highSurrogate(f));
                put(i + 1, QChar::lowSurrogate(f));
            }
            // Skips the low surrogate already handled with its pair.
            ++i;
        } else if (const char32_t f = QChar::toCaseFolded(char32_t(unit)); f != unit && f <= 0xFFFF) {
            put(i, char16_t(f));
        }
    }
    return folded;
}

} // namespace

QString SearchRanking::foldedForParts(const QString& text)
{
    // ASCII text differs from its folding only by case, which the search ignores.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    // ASCII text skips StringFolding::fold, so "Lemon Tart" becomes "lemon tart" through
    // caseFolded alone.
    return caseFolded(ascii ? text : StringFolding::fold(text, true, true));
}

SearchRanking::Terms::Terms(const QStringList& t, const QStringList& u)
    : terms(t)
    , staticTerms(u)
{
    // nameParts gets one list per search word of every term, so it is indexed across the words of
    // all terms together, not per term.
    for (const QString& text : terms) {
        Term term { StringFolding::fold(text, true, true), {} };
        QStringList words = SearchTermAdditions::searchWords(text);
        for (const QString& word : words)
            term.words.append(QRegularExpression(
                SearchTermAdditions::wordPattern(word), QRegularExpression::UseUnicodePropertiesOption));
        searched.append(term);
        // A term with no word characters still gets one name-part list, made from its whole folded
        // text, but its searched entry keeps an empty word list, which weighLine counts as not
        // covered.
        if (words.isEmpty())
            words.append(term.whole);
        for (const QString& word : words) {
            QStringList parts = SearchTermAdditions::nameParts(word);
            // Parts are case-folded like foldedForParts output because holdsAny compares
            // case-sensitively.
            for (QString& part : parts)
                part = caseFolded(part);
            nameParts.append(parts);
        }
    }
}

void SearchRanking::LineSums::add(const LineWeight& line)
{
    // The weight starts at 1.0 in LineSums, so a recipe with no lines keeps weight 1.0, allCovered
    // true and exactSeen false.
    weight += line.weight;
    allCovered = allCovered && line.covered;
    exactSeen = exactSeen || line.exact;
}

const QStringList& SearchRanking::Text::keys()
{
    static const QStringList keys { QStringLiteral("name"), QStringLiteral("recipeDescription"),
        QStringLiteral("rating") };
    return keys;
}

SearchRanking::RecipeText SearchRanking::RecipeText::of(const ManagedObject* recipe)
{
    // A null recipe gives empty texts and a rating of 0, which rated() treats as unrated.
    if (!recipe)
        return {};
    RecipeText text;
    text.name = recipe->valueForKey(QStringLiteral("name")).toString();
    text.description = recipe->valueForKey(QStringLiteral("recipeDescription")).toString();
    text.foldedName = foldedForParts(text.name);
    text.foldedDescription = foldedForParts(text.description);
    text.rating = recipe->valueForKey(QStringLiteral("rating")).toFloat();
    return text;
}

SearchRanking::Match SearchRanking::Match::of(const SearchResult& result)
{
    return { result.matchCount(), result.isSubstitutionForSearchTerm(), result.searchTermIsSubstitute() };
}

SearchRanking::Line SearchRanking::lineOf(const ManagedObject* ingredient)
{
    // A line without a base ingredient gets an empty name, which weighLine counts as covering no
    // term.
    if (!ingredient)
        return {};
    return { StringFolding::fold(ingredient->valueForKey(QStringLiteral("name")).toString(), true, true),
        ingredient->valueForKey(QStringLiteral("haveIt")).toBool() };
}

SearchRanking::LineSums SearchRanking::lineSumsOf(ManagedObject* recipe, const Terms& terms)
{
    LineSums sums;
    if (!recipe)
        return sums;
    for (ManagedObject* line : recipe->objectsForKey(QStringLiteral("ingredients")))
        sums.add(weighLine(lineOf(line->objectForKey(QStringLiteral("baseIngredient"))), terms));
    return sums;
}

// An ingredient named exactly like the term or one of its words counts most, then one the word
// ends ("unsalted butter" is butter), one it begins, one it is inside.
SearchRanking::LineWeight SearchRanking::weighLine(const Line& line, const Terms& ranked)
{
    // covered starts true and is cleared by any term or word the name misses; having the
    // ingredient sets it again at the end.
    LineWeight weighed { 0.0, true, false };
    const QString& N = line.foldedName;
    for (const Terms::Term& term : ranked.searched) {
        if (N.isEmpty() || term.whole.isEmpty() || term.words.isEmpty()) {
            weighed.covered = false;
            continue;
        }
        // An exact match of the whole folded term adds 0.125 once and skips that term's per-word
        // checks.
        if (N == term.whole) {
            weighed.weight += 0.125;
            weighed.exact = true;
            continue;
        }
        for (const QRegularExpression& word : term.words) {
            bool whole = false, begins = false, ends = false, inside = false;
            // Every match is scanned because the flags can come from different occurrences of the
            // word.
            for (auto it = word.globalMatch(N); it.hasNext();) {
                const QRegularExpressionMatch found = it.next();
                begins = begins || found.capturedStart() == 0;
                ends = ends || found.capturedEnd() == N.size();
                whole = whole || (found.capturedStart() == 0 && found.capturedEnd() == N.size());
                inside = true;
            }
            // Only the first flag that holds counts, tested in the order whole, begins, ends,
            // inside. For example, in "unsalted butter" the word butter ends the name and adds
            // 0.075, while in "butter beans" it begins the name and adds 0.015.
            if (whole) {
                weighed.weight += 0.125;
                weighed.exact = true;
            } else if (begins)
                weighed.weight += 0.015;
            else if (ends)
                weighed.weight += 0.075;
            else if (inside)
                weighed.weight += 0.01;
            else
                weighed.covered = false;
        }
    }
    // Having the ingredient adds 0.025 and marks the line covered even when no term matched it.
    if (line.haveIt) {
        weighed.weight += 0.025;
        weighed.covered = true;
    }
    return weighed;
}

double SearchRanking::value(const SearchResult& result, const Terms& terms)
{
    // A result without a recipe is valued by its raw match count, with no weighting.
    if (!result.recipe())
        return double(result.matchCount());
    const RecipeText text = RecipeText::of(result.recipe());
    return value(Match::of(result), lineSumsOf(result.recipe(), terms), terms, text.text());
}

namespace
{

bool holdsAny(const QStringList& parts, QStringView text)
{
    // A plain case-sensitive contains is enough because parts and text are both already
    // case-folded; empty parts are skipped, as asciiParts also drops them.
    return std::any_of(parts.begin(), parts.end(),
        [&text](const QString& part) { return !part.isEmpty() && text.contains(part); });
}

// The value before static terms and rating weigh in; `held(i, name)` tells whether the name (or
// the description) holds a part of the terms' i-th list.
template <class Held>
double weighed(const SearchRanking::Match& match, const SearchRanking::LineSums& lines,
    const SearchRanking::Terms& ranked, const Held& held)
{
    // For example, one line exactly matching the only term gives 1.0 + 0.125 = 1.125 with no 0.25
    // penalty. A name holding that term's part adds 0.1, giving 1.225. A match count of 2 gives
    // 2.45, and all lines covered gives 3.675.
    double S = lines.weight;
    if (!lines.exactSeen)
        S -= 0.25;
    // Each name-part list, meaning each word of each term, adds on its own, up to 0.115 per word.
    for (qsizetype i = 0; i < ranked.nameParts.size(); ++i) {
        if (held(i, true))
            S += 0.1;
        if (held(i, false))
            S += 0.015;
    }
    if (match.isSubstitutionForSearchTerm)
        S *= 0.9;
    double v = double(match.matchCount) * S;
    if (match.searchTermIsSubstitute)
        v *= 0.75;
    if (lines.allCovered)
        v *= 1.5;
    return v;
}

double rated(float rating)
{
    // A rating above zero maps linearly, so 5 gives 5/25 + 0.85 = 1.05, while an unset rating of 0
    // gives 0.9.
    return rating > 0.0005f ? double(rating) / 25.0 + 0.85 : 0.9;
}

} // namespace

SearchRanking::TextHits SearchRanking::hitsOf(
    const QList<QStringList>& nameParts, QStringView foldedName, QStringView foldedDescription)
{
    return { held(nameParts, foldedName), held(nameParts, foldedDescription) };
}

quint32 SearchRanking::held(const QList<QStringList>& nameParts, QStringView folded)
{
    quint32 bits = 0;
    // Lists past the 32nd are ignored, which keeps the shift within a quint32.
    for (qsizetype i = 0; i < nameParts.size() && i < TextHits::kMostParts; ++i) {
        if (holdsAny(nameParts.at(i), folded))
            bits |= quint32(1) << i;
    }
    return bits;
}

SearchRanking::AsciiParts SearchRanking::asciiParts(const QList<QStringList>& nameParts)
{
    // There is one entry per list even when all its parts are dropped, so bit i still refers to
    // nameParts[i], as in the QString held().
    AsciiParts ascii(size_t(nameParts.size()));
    for (qsizetype i = 0; i < nameParts.size(); ++i) {
        for (const QString& part : nameParts.at(i)) {
            // A non-ASCII part cannot be a substring of an ASCII text, so dropping it changes no
            // bit; for the parts kept, toStdString gives one byte per character.
            if (!part.isEmpty()
                && std::all_of(part.begin(), part.end(), [](QChar c) { return c.unicode() < 0x80; }))
                ascii[size_t(i)].push_back(part.toStdString());
        }
    }
    return ascii;
}

quint32 SearchRanking::held(const AsciiParts& parts, std::string_view folded)
{
    quint32 bits = 0;
    for (size_t i = 0; i < parts.size() && i < size_t(TextHits::kMostParts); ++i) {
        // This is a byte search, so the text must already be folded by foldedForParts and be ASCII
        // for the bits to agree with the QString overload.
        if (std::any_of(parts[i].begin(), parts[i].end(),
                [folded](const std::string& part) { return folded.find(part) != std::string_view::npos; }))
            bits |= quint32(1) << i;
    }
    return bits;
}

double SearchRanking::value(const Match& match, const LineSums& lines, const Terms& ranked, const Text& text)
{
    const double v = weighed(match, lines, ranked, [&](qsizetype i, bool name) {
        return holdsAny(ranked.nameParts.at(i), name ? text.foldedName : text.foldedDescription);
    });
    double P = 1.0;
    // Static terms are matched case-insensitively against the unfolded texts, each adding 0.075
    // for the name and 0.015 for the description to a factor that starts at 1.0.
    for (const QString& u : ranked.staticTerms) {
        if (containsText(text.name, u))
            P += 0.075;
        if (containsText(text.description, u))
            P += 0.015;
    }
    return v * P * rated(text.rating);
}

double SearchRanking::value(
    const Match& match, const LineSums& lines, const Terms& ranked, const TextHits& hits, float rating)
{
    const double v = weighed(match, lines, ranked, [&hits](qsizetype i, bool name) {
        // Lists past kMostParts have no bit, so they count as not held.
        return i < TextHits::kMostParts && (((name ? hits.name : hits.description) >> i) & 1);
    });
    // The static-term factor is fixed at 1.0, so this matches the Text overload only for terms
    // with no static terms.
    const double P = 1.0;
    return v * P * rated(rating);
}
