#include "SchemaRecipeLocator.h"

#include "ConstantManager.h"
#include "RecipeYieldAndTimes.h"
#include "SchemaRecipe.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace
{

// Below this a data item and a line are not the same text.
constexpr double kItemMatch = 0.72;
constexpr double kNameMatch = 0.8;
// Lines between two found items of one list: group headings, blank lines, lone check boxes.
constexpr int kIngredientGap = 5;
constexpr int kDirectionGap = 6;
// A single-value field (yield, time) sits on a short line.
constexpr int kMaximumValueLineWords = 12;

struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    QStringList words; // sorted
};

struct Match {
    int item = 0;
    int first = 0;
    int last = 0;
    double score = 0;
};

struct Span {
    int first = 0;
    int last = 0;
};

QString fractionText(QChar c)
{
    switch (c.unicode()) {
    case 0x00BD:
        return QStringLiteral("1/2");
    case 0x00BC:
        return QStringLiteral("1/4");
    case 0x00BE:
        return QStringLiteral("3/4");
    case 0x2153:
        return QStringLiteral("1/3");
    case 0x2154:
        return QStringLiteral("2/3");
    case 0x2155:
        return QStringLiteral("1/5");
    case 0x2156:
        return QStringLiteral("2/5");
    case 0x2157:
        return QStringLiteral("3/5");
    case 0x2158:
        return QStringLiteral("4/5");
    case 0x2159:
        return QStringLiteral("1/6");
    case 0x215A:
        return QStringLiteral("5/6");
    case 0x215B:
        return QStringLiteral("1/8");
    case 0x215C:
        return QStringLiteral("3/8");
    case 0x215D:
        return QStringLiteral("5/8");
    case 0x215E:
        return QStringLiteral("7/8");
    default:
        return {};
    }
}

QStringList sortedWords(const QString& text)
{
    QStringList words = SchemaRecipeLocator::comparedWords(text);
    words.sort();
    return words;
}

// Words two sorted lists share, counting repeats.
int commonCount(const QStringList& a, const QStringList& b)
{
    int common = 0;
    for (qsizetype i = 0, j = 0; i < a.size() && j < b.size();) {
        const int order = a.at(i).compare(b.at(j));
        if (order == 0) {
            ++common;
            ++i;
            ++j;
        } else if (order < 0) {
            ++i;
        } else {
            ++j;
        }
    }
    return common;
}

double dice(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    return 2.0 * commonCount(a, b) / double(a.size() + b.size());
}

QStringList merged(const QStringList& a, const QStringList& b)
{
    QStringList result = a + b;
    result.sort();
    return result;
}

// An ingredient as the page shows it, maybe with a remark after it ("(about 2 lemons)").
double ingredientScore(const QStringList& item, const QStringList& line)
{
    double score = dice(item, line);
    if (!item.isEmpty() && line.size() <= 2 * item.size())
        score = std::max(score, 0.9 * commonCount(item, line) / double(item.size()));
    return score;
}

// A step as the page shows it, or one paragraph of a step the page shows in several, or one
// paragraph holding several steps.
double directionScore(const QStringList& item, const QStringList& line)
{
    double score = dice(item, line);
    const int common = commonCount(item, line);
    if (line.size() >= 4 && item.size() >= line.size())
        score = std::max(score, 0.95 * common / double(line.size()));
    if (item.size() >= 4 && line.size() >= item.size())
        score = std::max(score, 0.95 * common / double(item.size()));
    return score;
}

bool isNumber(const QString& word)
{
    return !word.isEmpty() && word.front().isDigit();
}

// Minutes a line names ("1 hr 30 mins", "45 minutes", "1h30m"); -1 when it names none.
int minutesInWords(const QStringList& words)
{
    static const QHash<QString, int> units {
        { QStringLiteral("d"), 1440 },
        { QStringLiteral("day"), 1440 },
        { QStringLiteral("days"), 1440 },
        { QStringLiteral("h"), 60 },
        { QStringLiteral("hr"), 60 },
        { QStringLiteral("hrs"), 60 },
        { QStringLiteral("hour"), 60 },
        { QStringLiteral("hours"), 60 },
        { QStringLiteral("m"), 1 },
        { QStringLiteral("min"), 1 },
        { QStringLiteral("mins"), 1 },
        { QStringLiteral("minute"), 1 },
        { QStringLiteral("minutes"), 1 },
    };
    int minutes = 0;
    bool any = false;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (!isNumber(words.at(i)) || words.at(i).contains(u'/'))
            continue;
        const auto unit = units.constFind(words.at(i + 1));
        if (unit == units.constEnd())
            continue;
        minutes += words.at(i).toInt() * *unit;
        any = true;
    }
    return any ? minutes : -1;
}

class Locator
{
public:
    explicit Locator(const QString& text)
    {
        qsizetype start = 0;
        while (start <= text.size()) {
            qsizetype end = text.indexOf(u'\n', start);
            if (end < 0)
                end = text.size();
            Line line;
            line.start = start;
            line.length = end - start;
            line.words = sortedWords(text.mid(start, end - start));
            m_lines.append(line);
            start = end + 1;
        }
        for (int i = 0; i < m_lines.size(); ++i) {
            for (const QString& word : m_lines.at(i).words) {
                QList<int>& lines = m_linesOfWord[word];
                if (lines.isEmpty() || lines.last() != i)
                    lines.append(i);
            }
        }
    }

    qsizetype lineCount() const { return m_lines.size(); }
    const QStringList& wordsOf(int line) const { return m_lines.at(line).words; }
    Range rangeOf(Span span) const
    {
        const Line& first = m_lines.at(span.first);
        const Line& last = m_lines.at(span.last);
        return { first.start, last.start + last.length - first.start };
    }

    bool isFree(int first, int last) const
    {
        for (int i = first; i <= last; ++i) {
            if (m_used.contains(i))
                return false;
        }
        return true;
    }
    void use(Span span)
    {
        for (int i = span.first; i <= span.last; ++i)
            m_used.insert(i);
    }

    // Every free run of one to three lines that may show the item: a line sharing a word with
    // it, and a run that starts with lines too short to be the item by themselves (an amount on
    // a line of its own, a check box).
    template <typename Score> QList<Match> matches(const QStringList& items, Score score) const
    {
        QList<Match> found;
        const qsizetype common = std::max<qsizetype>(m_lines.size() / 4, 8);
        for (int item = 0; item < items.size(); ++item) {
            const QStringList words = sortedWords(items.at(item));
            if (words.isEmpty())
                continue;
            QSet<int> starts;
            for (const QString& word : words) {
                const auto lines = m_linesOfWord.constFind(word);
                if (lines == m_linesOfWord.constEnd() || lines->size() > common)
                    continue;
                for (int line : *lines) {
                    for (int back = 0; back <= 2 && line - back >= 0; ++back)
                        starts.insert(line - back);
                }
            }
            for (int first : starts) {
                QStringList joined;
                for (int last = first; last < m_lines.size() && last <= first + 2; ++last) {
                    if (!isFree(last, last))
                        break;
                    joined = merged(joined, m_lines.at(last).words);
                    const double value = score(words, joined);
                    if (value >= kItemMatch && !m_lines.at(last).words.isEmpty())
                        found.append({ item, first, last, value });
                    // Only an amount or a check box on a line of its own joins the next line.
                    if (!std::all_of(joined.begin(), joined.end(), isNumber))
                        break;
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
            return a.first != b.first ? a.first < b.first : a.last < b.last;
        });
        return found;
    }

    // The run of lines that shows most of the list: matches no further apart than `gap` lines
    // make one run, worth the best score of each item in it. With `bestOnly`, the run spans only
    // each item's best line, so a step that names an ingredient never stretches the ingredients.
    // Lines in `passed` (a step's own ingredients under it) do not count in the gap.
    static std::optional<Span> bestRun(
        const QList<Match>& found, int itemCount, int gap, bool bestOnly, const QSet<int>& passed = {})
    {
        const auto near = [&](int reach, int next) {
            int between = 0;
            for (int line = reach + 1; line < next && between <= gap; ++line)
                between += passed.contains(line) ? 0 : 1;
            return between <= gap;
        };
        std::optional<Span> best;
        double bestValue = 0;
        for (qsizetype begin = 0; begin < found.size();) {
            qsizetype end = begin + 1;
            int reach = found.at(begin).last;
            while (end < found.size() && near(reach, found.at(end).first)) {
                reach = std::max(reach, found.at(end).last);
                ++end;
            }
            QHash<int, Match> bestOfItem;
            Span all { found.at(begin).first, reach };
            for (qsizetype i = begin; i < end; ++i) {
                const Match& match = found.at(i);
                auto it = bestOfItem.find(match.item);
                if (it == bestOfItem.end() || match.score > it->score)
                    bestOfItem.insert(match.item, match);
            }
            double value = 0;
            Span span { int(std::numeric_limits<int>::max()), -1 };
            for (const Match& match : std::as_const(bestOfItem)) {
                value += match.score;
                span.first = std::min(span.first, match.first);
                span.last = std::max(span.last, match.last);
            }
            // Ties go to the later run: the recipe's own list comes after an article's.
            if (bestOfItem.size() >= std::min(2, itemCount) && value >= bestValue) {
                bestValue = value;
                best = bestOnly ? span : all;
            }
            begin = end;
        }
        return best;
    }

    // The free line nearest to `anchor` (above it first, when `above`) among those `accept` takes.
    template <typename Accept>
    std::optional<int> nearestLine(int anchor, bool preferAbove, Accept accept) const
    {
        std::optional<int> best;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).words.isEmpty() || m_used.contains(i) || !accept(i))
                continue;
            int distance = std::abs(i - anchor);
            // A line below the anchor counts only after every line above it.
            if (preferAbove && i >= anchor)
                distance += int(m_lines.size());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }

private:
    QList<Line> m_lines;
    QHash<QString, QList<int>> m_linesOfWord;
    QSet<int> m_used;
};

int targetMinutes(const SchemaRecipe& recipe)
{
    const int total = SchemaRecipe::minutesOfDuration(recipe.totalTime);
    if (total > 0)
        return total;
    const int prep = SchemaRecipe::minutesOfDuration(recipe.prepTime);
    const int cook = SchemaRecipe::minutesOfDuration(recipe.cookTime);
    if (prep > 0 && cook > 0)
        return prep + cook;
    return std::max(prep, cook);
}

} // namespace

QStringList SchemaRecipeLocator::comparedWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("\\d+/\\d+|\\d+|\\p{L}+"));
    static const QRegularExpression marks(QStringLiteral("\\p{M}+"));
    QString plain;
    plain.reserve(text.size());
    const QString decoded = text.contains(u'&') ? SchemaRecipe::plainText(text) : text;
    for (QChar c : decoded) {
        if (const QString fraction = fractionText(c); !fraction.isEmpty())
            plain += u' ' + fraction + u' ';
        else if (c == QChar(0x2044))
            plain += u'/';
        else
            plain += c;
    }
    plain = plain.normalized(QString::NormalizationForm_D).remove(marks).toLower();
    QStringList words;
    for (auto it = word.globalMatch(plain); it.hasNext();)
        words.append(it.next().captured(0));
    return words;
}

QList<Range> SchemaRecipeLocator::itemLines(const QStringList& items, const QString& text)
{
    QList<Range> shown(items.size(), Range { Range::NotFound, 0 });
    const Locator locator(text);
    const QList<Match> found = locator.matches(items, ingredientScore);
    const std::optional<Span> run = Locator::bestRun(found, int(items.size()), kIngredientGap, true);
    if (!run)
        return shown;
    QList<double> best(items.size(), 0);
    for (const Match& match : found) {
        if (match.first >= run->first && match.last <= run->last && match.score > best.at(match.item)) {
            // From its first line that shows words: a match may begin with a blank line.
            int first = match.first;
            while (first < match.last && locator.wordsOf(first).isEmpty())
                ++first;
            best[match.item] = match.score;
            shown[match.item] = locator.rangeOf({ first, match.last });
        }
    }
    return shown;
}

double SchemaRecipeLocator::similarity(const QStringList& a, const QStringList& b)
{
    QStringList left = a;
    QStringList right = b;
    left.sort();
    right.sort();
    return dice(left, right);
}

namespace
{

// The line nearest the anchor that shows one of the recipe's yields: its words, or its numbers
// beside a word that names a yield.
std::optional<int> yieldLine(const SchemaRecipe& recipe, const Locator& locator, int anchor)
{
    static const QSet<QString> yieldWords { QStringLiteral("serves"), QStringLiteral("servings"),
        QStringLiteral("serving"), QStringLiteral("yield"), QStringLiteral("yields"), QStringLiteral("makes"),
        QStringLiteral("portions"), QStringLiteral("people") };
    for (const QString& yield : recipe.yields) {
        const QStringList words = sortedWords(yield);
        QStringList numbers;
        for (const QString& word : words) {
            if (isNumber(word))
                numbers.append(word);
        }
        const auto line = locator.nearestLine(anchor, false, [&](int i) {
            const QStringList& shown = locator.wordsOf(i);
            if (shown.size() > kMaximumValueLineWords)
                return false;
            if (dice(words, shown) >= kNameMatch)
                return true;
            if (numbers.isEmpty() || commonCount(numbers, shown) < numbers.size())
                return false;
            return std::any_of(
                shown.begin(), shown.end(), [](const QString& w) { return yieldWords.contains(w); });
        });
        if (line)
            return line;
    }
    return std::nullopt;
}

// The line nearest the anchor that shows the recipe's time in minutes.
std::optional<int> timeLine(
    const SchemaRecipe& recipe, const Locator& locator, const QString& text, int anchor)
{
    const int minutes = targetMinutes(recipe);
    if (minutes <= 0)
        return std::nullopt;
    return locator.nearestLine(anchor, false, [&](int i) {
        const QStringList& shown = locator.wordsOf(i);
        if (shown.size() > kMaximumValueLineWords)
            return false;
        // The words are sorted; the minutes need them in the order shown.
        return minutesInWords(SchemaRecipeLocator::comparedWords(
                   text.mid(locator.rangeOf({ i, i }).location, locator.rangeOf({ i, i }).length)))
            == minutes;
    });
}

// The lines next to the time line that state a time too ("Prep 15 mins" above "Total 40 mins"):
// each time reaches its own field.
Span timesAround(const Locator& locator, const QString& text, int line)
{
    const auto statesTime = [&](int i) {
        if (i < 0 || i >= locator.lineCount() || !locator.isFree(i, i)
            || locator.wordsOf(i).size() > kMaximumValueLineWords)
            return false;
        const Range range = locator.rangeOf({ i, i });
        return RecipeYieldAndTimes::ofText(
            QStringView(text).mid(range.location, range.length), RecipeYieldAndTimes::Field::Yield)
            .hasTime();
    };
    Span span { line, line };
    while (statesTime(span.first - 1) && line - span.first < 4)
        --span.first;
    while (statesTime(span.last + 1) && span.last - line < 4)
        ++span.last;
    return span;
}

// The first line of the steps, moved up to the heading of their first section where the page
// shows it just above them ("For the crust:"), past a blank line: the heading belongs to them.
int withSectionHeading(const SchemaRecipe& recipe, const Locator& locator, int first)
{
    if (recipe.directionSections.isEmpty())
        return first;
    for (int line = first - 1; line >= 0 && line >= first - 2; --line) {
        if (!locator.isFree(line, line))
            break;
        const QStringList& shown = locator.wordsOf(line);
        if (shown.isEmpty())
            continue;
        const bool heading = std::any_of(recipe.directionSections.begin(), recipe.directionSections.end(),
            [&](const QString& section) { return dice(sortedWords(section), shown) >= kNameMatch; });
        return heading ? line : first;
    }
    return first;
}

} // namespace

QList<SchemaRecipeLocator::Placement> SchemaRecipeLocator::placements(
    const SchemaRecipe& recipe, const QString& text)
{
    QList<Placement> result;
    Locator locator(text);
    auto place = [&](const QString& group, Span span) {
        locator.use(span);
        result.append({ group, locator.rangeOf(span) });
    };

    std::optional<Span> ingredients;
    // The lines that show an ingredient outside the list: a card may list each step's own under it.
    QSet<int> ingredientLines;
    if (!recipe.ingredients.isEmpty()) {
        const QList<Match> found = locator.matches(recipe.ingredients, ingredientScore);
        ingredients = Locator::bestRun(found, int(recipe.ingredients.size()), kIngredientGap, true);
        for (const Match& match : found) {
            for (int line = match.first; line <= match.last; ++line) {
                if (!ingredients || line < ingredients->first || line > ingredients->last)
                    ingredientLines.insert(line);
            }
        }
        if (ingredients)
            place(KRIngredientConstantGroup, *ingredients);
    }
    if (!recipe.directions.isEmpty()) {
        auto directions = Locator::bestRun(locator.matches(recipe.directions, directionScore),
            int(recipe.directions.size()), kDirectionGap, false, ingredientLines);
        if (directions && ingredients && directions->first <= ingredients->last
            && directions->last >= ingredients->first) {
            // Steps found on both sides of the ingredients: the side after them.
            if (directions->last > ingredients->last)
                directions->first = ingredients->last + 1;
            else
                directions->last = ingredients->first - 1;
        }
        if (directions && directions->first <= directions->last) {
            directions->first = withSectionHeading(recipe, locator, directions->first);
            place(KRDirectionConstantGroup, *directions);
        }
    }
    // Tips the page shows among its steps stay under the directions (their lines are taken by
    // now); those it shows apart, usually under a "Notes" heading after them, are the notes.
    if (!recipe.notes.isEmpty()) {
        // A tip is sentences long, so one shown alone is enough to trust.
        const auto notes
            = Locator::bestRun(locator.matches(recipe.notes, directionScore), 1, kDirectionGap, false);
        if (notes && locator.isFree(notes->first, notes->last))
            place(KRNoteConstantGroup, *notes);
    }
    // The recipe's own title, yield and time stand just above its ingredients.
    const int anchor = ingredients ? ingredients->first : 0;

    const QStringList name = sortedWords(recipe.name);
    if (!name.isEmpty()) {
        // A heading may wrap the name in words of its own ("Recipe: …", "Let's Make …"): all of the
        // name's words and a few more are the name's line too, when no line shows it alone.
        auto line = locator.nearestLine(
            anchor, true, [&](int i) { return dice(name, locator.wordsOf(i)) >= kNameMatch; });
        if (!line)
            line = locator.nearestLine(anchor, true, [&](int i) {
                const QStringList& shown = locator.wordsOf(i);
                return commonCount(name, shown) == name.size() && shown.size() <= name.size() + 4;
            });
        if (line)
            place(KRNameConstantGroup, { *line, *line });
    }

    if (const auto line = yieldLine(recipe, locator, anchor))
        place(KRYieldConstantGroup, { *line, *line });
    if (const auto line = timeLine(recipe, locator, text, anchor))
        place(KRTotalTimeConstantGroup, timesAround(locator, text, *line));

    const QStringList description = sortedWords(recipe.description);
    if (!description.isEmpty()) {
        const auto line = locator.nearestLine(
            anchor, true, [&](int i) { return dice(description, locator.wordsOf(i)) >= kNameMatch; });
        if (line)
            place(KRDescriptionConstantGroup, { *line, *line });
    }

    std::sort(result.begin(), result.end(),
        [](const Placement& a, const Placement& b) { return a.range.location < b.range.location; });
    return result;
}
