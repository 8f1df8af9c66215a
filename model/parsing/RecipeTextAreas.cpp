#include "RecipeTextAreas.h"

#include "RecipeYieldAndTimes.h"
#include "TitleChooser.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>

namespace
{

using Label = LineLabeller::Label;
// The fewest ingredient lines that make another recipe's list.
constexpr int kOtherList = 3;
// How far above its ingredients a recipe's head reaches: its title, yield and times.
constexpr int kHeadLines = 40;
// A label over its value is a few words ("Cal/Serv:", "Calories per serving").
constexpr qsizetype kLabelWords = 5;
using Lines = std::vector<LineLabeller::LabelledLine>;
// Fewer characters of steps than a method takes, and how many times longer a method elsewhere is
// than such a run for it to win over the run after the ingredients.
constexpr qsizetype kShortestMethod = 40;
constexpr qsizetype kMethodRatio = 4;

// A run of lines [first, last] with the lines of its main label at both ends.
struct Run {
    int first = -1;
    int last = -1;
    qsizetype worth = 0;
};

// The runs of lines whose labels are `main` or `inside`, trimmed to lines of `main` at both ends,
// each worth what `worth` gives its lines of `main`. Up to `gap` lines labelled one of `strays`
// between two lines of `main` stay in the run: a step's number or title, or a step, the labels
// missed. A gap of strays that `free` accepts alone stays however long it is.
template <typename Worth, typename Free = bool (*)(int)>
std::vector<Run> runsOf(
    const Lines& lines, Label main, Label inside, int gap, Worth worth,
    std::initializer_list<Label> strays = { Label::Other }, Free free = [](int) { return false; })
{
    std::vector<Run> runs;
    Run run;
    int strayCount = 0;
    // Strays `free` accepts in the gap so far: they count too once another stray joins them.
    int freeCount = 0;
    for (int i = 0; i <= int(lines.size()); ++i) {
        const bool end = i == int(lines.size());
        const bool in = !end && (lines[i].label == main || lines[i].label == inside);
        if (in && lines[i].label == main) {
            if (run.first < 0)
                run.first = i;
            run.last = i;
            run.worth += worth(lines[i]);
        }
        if (in) {
            strayCount = 0;
            freeCount = 0;
            continue;
        }
        if (!end && run.first >= 0
            && std::find(strays.begin(), strays.end(), lines[i].label) != strays.end()) {
            if (free(i))
                ++freeCount;
            else
                ++strayCount;
            if (strayCount == 0 || strayCount + freeCount <= gap)
                continue;
        }
        if (run.first >= 0)
            runs.push_back(run);
        run = {};
        strayCount = 0;
        freeCount = 0;
    }
    return runs;
}

// The best run (the first of equals) among those starting in [from, to); nullopt when none.
std::optional<Run> bestRun(const std::vector<Run>& runs, int from, int to = std::numeric_limits<int>::max())
{
    std::optional<Run> best;
    for (const Run& run : runs) {
        if (run.first >= from && run.first < to && (!best || run.worth > best->worth))
            best = run;
    }
    return best;
}

Range rangeOf(const Lines& lines, int first, int last)
{
    const qsizetype start = lines[first].range.location;
    return { start, maxRange(lines[last].range) - start };
}

// The line labelled `label` nearest above `anchor` (within `reach` lines), else the nearest
// below it within [anchor, end); -1 when none.
int nearest(const Lines& lines, Label label, int anchor, int reach, int end)
{
    for (int i = anchor - 1; i >= 0 && i >= anchor - reach; --i) {
        if (lines[i].label == label)
            return i;
    }
    for (int i = std::max(anchor, 0); i < end; ++i) {
        if (lines[i].label == label)
            return i;
    }
    return -1;
}

// Of the lines labelled a title that stand within a recipe's head above `anchor`, the one whose
// own features lean most towards a title; -1 when none.
int surestTitle(const Lines& lines, int anchor)
{
    int best = -1;
    for (int i = std::max(0, anchor - kHeadLines); i < anchor; ++i) {
        // Of equals, the nearest.
        if (lines[i].label == Label::Title && !lines[i].wrapsName
            && (best < 0 || lines[i].titleMargin >= lines[best].titleMargin))
            best = i;
    }
    return best;
}

// Of the lines [from, to) that are no part of the recipe, the one whose own features lean most
// towards a title; -1 when none.
int likeliestTitle(const Lines& lines, int from, int to)
{
    int best = -1;
    for (int i = std::max(0, from); i < to; ++i) {
        const bool free
            = (lines[i].label == Label::Other || lines[i].label == Label::Description) && !lines[i].wrapsName;
        if (free && (best < 0 || lines[i].titleMargin > lines[best].titleMargin))
            best = i;
    }
    return best;
}

QStringView textOf(const QString& text, const LineLabeller::LabelledLine& line)
{
    return QStringView(text).mid(line.range.location, line.range.length);
}

bool hasDigit(QStringView line)
{
    return std::any_of(line.begin(), line.end(), [](QChar c) { return c.isDigit(); });
}

// Whether line k, of no other part, is the value of a label alone on the line above it: a piece
// of a value ("15", "minutes", "8 servings"), or a short line that begins with its number ("18
// Cookies", "1 loaf", "1 Bundt Cake (10″)") under a label without one ("SERVINGS", "Yield:").
bool valueUnderLabel(const QString& text, const Lines& lines, int k)
{
    if (text.isEmpty() || k <= 0 || k >= int(lines.size()) || lines[k].label != Label::Other)
        return false;
    const QStringView line = textOf(text, lines[k]).trimmed();
    if (RecipeYieldAndTimes::isValueFragment(line))
        return true;
    const QStringView above = textOf(text, lines[k - 1]);
    return !line.isEmpty() && line.front().isDigit() && LineKinds::wordViews(line).size() <= 4
        && !hasDigit(above) && !RecipeYieldAndTimes::isNutritionLine(line);
}

// A line labelled a yield that states none: nutrition facts ("Calories 458 kcal", "Calories Per
// Serving: 422 kcal"), or words without a number and no value under them. Without the text, none
// is known.
bool statesNoValue(const QString& text, const Lines& lines, int i)
{
    if (text.isEmpty())
        return false;
    const QStringView line = textOf(text, lines[i]);
    if (RecipeYieldAndTimes::isNutritionLine(line))
        return !RecipeYieldAndTimes::statesYieldBeforeNutrition(line);
    // A value alone is of the label above it: "508" under "Cal/Serv:" is no yield. A sentence
    // above that names sugar or fat ("flavored with cinnamon and brown sugar") is no label.
    if (i > 0 && RecipeYieldAndTimes::isValueFragment(line)) {
        const QStringView above = textOf(text, lines[i - 1]);
        if (RecipeYieldAndTimes::isNutritionLine(above) && LineKinds::wordViews(above).size() <= kLabelWords)
            return true;
    }
    // A label alone ("Servings", "Prep Time") is one with the value on the line after it.
    const bool valueBelow = i + 1 < int(lines.size())
        && (lines[i + 1].label == lines[i].label || valueUnderLabel(text, lines, i + 1));
    return !valueBelow && !hasDigit(line);
}

// The lines [first, last] around line i that carry the same label: a label and its value on
// two lines ("Servings" / "6"), or a recipe's times one under another ("Prep 15 mins", "Cook
// 25 mins", "Total 40 mins"), with the pieces of a value broken over lines between them ("Prep
// Time 15" / "minutes" / "mins"). Nutrition lines end it.
std::pair<int, int> runAround(const QString& text, const Lines& lines, int i)
{
    const Label label = lines[i].label;
    const auto inside = [&](int k) { return k >= 0 && k < int(lines.size()); };
    const auto labelled = [&](int k) {
        return inside(k) && lines[k].label == label
            && !(!text.isEmpty() && RecipeYieldAndTimes::isNutritionLine(textOf(text, lines[k])));
    };
    // Of no other part: "2" above "eggs" is an ingredient's amount.
    const auto piece = [&](int k) {
        return inside(k) && lines[k].label == Label::Other && !text.isEmpty()
            && RecipeYieldAndTimes::isValueFragment(textOf(text, lines[k]));
    };
    const auto valueBelow = [&](int k) { return k == i + 1 && valueUnderLabel(text, lines, k); };
    // A card may set each of four or five times over four lines: label, number and two units.
    constexpr int kReach = 20;
    int first = i;
    int last = i;
    // A time the labels took for no part of the recipe ("Cooling Time 5", "COOL TIME: 3") stands
    // among the others: passed over like a piece, so that the times above it join.
    const auto otherTime = [&](int k) {
        if (label != Label::Time || !inside(k) || lines[k].label != Label::Other || text.isEmpty())
            return false;
        const QStringView line = textOf(text, lines[k]);
        const std::vector<QStringView> words = LineKinds::wordViews(line);
        return words.size() <= 4 && std::any_of(words.begin(), words.end(), [](QStringView word) {
            return word.compare(u"time", Qt::CaseInsensitive) == 0;
        });
    };
    // Pieces above join only with a line of the label above them: they end the value before.
    for (int k = first - 1; inside(k) && i - k <= kReach; --k) {
        if (labelled(k))
            first = k;
        else if (!piece(k) && !otherTime(k))
            break;
    }
    while ((labelled(last + 1) || piece(last + 1) || valueBelow(last + 1)) && last - i < kReach)
        ++last;
    return { first, last };
}

// The nearest line labelled `label` (as `nearest` finds it) that states a value.
int nearestWithValue(const QString& text, const Lines& lines, Label label, int anchor, int reach, int end)
{
    for (int i = anchor - 1; i >= 0 && i >= anchor - reach; --i) {
        if (lines[i].label == label && !statesNoValue(text, lines, i))
            return i;
    }
    for (int i = std::max(anchor, 0); i < end; ++i) {
        if (lines[i].label == label && !statesNoValue(text, lines, i))
            return i;
    }
    return -1;
}

// A card's line the labels took for no part of the recipe that still states its yield after a
// word that says so, as cards run their fields together ("Prep Time: 20 minutes  Yield: 8 1x",
// "minutes Servings: 10 servings Calories: 218kcal"): the nearest such line of the head above
// `anchor` that is not `name`; -1 when none.
int runTogetherYield(const QString& text, const Lines& lines, int anchor, int name)
{
    for (int i = anchor - 1; i >= 0 && i >= anchor - kHeadLines && !text.isEmpty(); --i) {
        if (i != name && lines[i].label == Label::Other
            && !RecipeYieldAndTimes::labelledYield(textOf(text, lines[i])).isEmpty())
            return i;
    }
    return -1;
}

// The same for the times: a line of the head the labels took for no part of the recipe that
// states two times or more after the words that say so ("Prep Time 15 mins Cook Time 5 mins
// Total Time 20 mins"), as no sentence does; -1 when none.
int runTogetherTimes(const QString& text, const Lines& lines, int anchor, int name)
{
    for (int i = anchor - 1; i >= 0 && i >= anchor - kHeadLines && !text.isEmpty(); --i) {
        if (i != name && lines[i].label == Label::Other
            && RecipeYieldAndTimes::labelledTimeCount(textOf(text, lines[i])) >= 2)
            return i;
    }
    return -1;
}

} // namespace

namespace
{

struct Lists {
    std::optional<Run> ingredients;
    std::optional<Run> steps;
};

// The plain words of the recipe's own ingredient lines.
QSet<QString> ingredientWords(const Lines& lines, const QString& text, const std::optional<Run>& ingredients)
{
    QSet<QString> words;
    for (int i = ingredients ? ingredients->first : 0; ingredients && i <= ingredients->last; ++i) {
        if (lines[i].label == Label::Ingredient)
            words.insert(LineKinds::plainWords(textOf(text, lines[i])));
    }
    words.remove(QString());
    return words;
}

// A card may list its equipment under a heading of its own above the ingredients, each piece
// with its count ("1 Small Mixing Bowl"), so that the labels run it into the ingredients: where
// a run holds the ingredients' own heading and the lines above that heading stand under another
// part's ("Equipment", "Notes"), the ingredients begin under their heading.
Run fromOwnHeading(const Lines& lines, Run run)
{
    using Kind = LineKinds::Kind;
    int heading = run.first + 1;
    while (heading <= run.last && lines[heading].kind != Kind::IngredientsHeading)
        ++heading;
    // The nearest heading above the run, of whatever part.
    int above = run.first - 1;
    const auto opensPart = [](Kind kind) {
        return kind == Kind::IngredientsHeading || kind == Kind::DirectionsHeading
            || kind == Kind::OtherHeading;
    };
    while (above >= 0 && run.first - above <= kHeadLines && !opensPart(lines[above].kind))
        --above;
    if (heading > run.last || above < 0 || run.first - above > kHeadLines
        || lines[above].kind != Kind::OtherHeading)
        return run;
    for (int i = heading + 1; i <= run.last; ++i) {
        if (lines[i].label == Label::Ingredient) {
            run.first = i;
            break;
        }
    }
    return run;
}

// A line of the page around the recipe whatever its label: the site's chrome, a line that only
// wraps a name, a widget's or a shop's line.
bool ofThePage(const QString& text, const LineLabeller::LabelledLine& line)
{
    if (line.chrome || line.wrapsName)
        return true;
    const QString words = LineKinds::plainWords(textOf(text, line));
    return LineKinds::isPageWidget(words) || LineKinds::isShopLine(words) || LineKinds::isSiteChrome(words);
}

// A line at the edge of a list the labels took for no part of the recipe that may still be one
// of its items: a few words naming a known ingredient (or any, unless `mustName`), no sentence,
// nothing of the page around the recipe.
bool mayBeItem(const QString& text, const LineLabeller::LabelledLine& line, bool mustName = true)
{
    using Kind = LineKinds::Kind;
    return line.label == Label::Other && (line.kind == Kind::Short || line.kind == Kind::Ingredient)
        && (line.namesIngredient || !mustName) && !ofThePage(text, line);
}

// The ingredients' run with the lines at its edges that stand between it and the headings
// around it: the labels may leave out an item without an amount at either end ("Salt &
// pepper" / "Plain yogurt, for serving" / "Instructions:"), where nothing else but the list
// can stand.
Run withItemsAtEdges(const Lines& lines, const QString& text, Run run)
{
    using Kind = LineKinds::Kind;
    if (text.isEmpty())
        return run;
    const auto is = [&](int k, Label label, Kind kind) {
        return k >= 0 && k < int(lines.size()) && (lines[k].label == label || lines[k].kind == kind);
    };
    const auto item = [&](int k) { return mayBeItem(text, lines[k], false); };
    // Most of such lines (from `first` up to `end`) name a known ingredient: a group of garnishes
    // may hold one the ingredients do not know ("Vegan nuoc cham"), a widget's line names none.
    const auto mostlyNamed = [&](int first, int end) {
        const auto named = std::count_if(lines.begin() + first, lines.begin() + end,
            [](const LineLabeller::LabelledLine& line) { return line.namesIngredient; });
        return 2 * named > end - first;
    };
    int below = run.last + 1;
    while (below < int(lines.size()) && item(below))
        ++below;
    if (below > run.last + 1 && mostlyNamed(run.last + 1, below)
        && is(below, Label::DirectionsHeading, Kind::DirectionsHeading))
        run.last = below - 1;
    int above = run.first - 1;
    while (above >= 0 && item(above))
        --above;
    if (above < run.first - 1 && mostlyNamed(above + 1, run.first)
        && is(above, Label::IngredientHeading, Kind::IngredientsHeading))
        run.first = above + 1;
    return run;
}

// A line a method may go on through between its steps: a note or a line of no part of the recipe,
// no heading (a group's title only where `groupTitles`), nothing of the page around the recipe.
bool amongSteps(const QString& text, const LineLabeller::LabelledLine& line, bool groupTitles)
{
    using Kind = LineKinds::Kind;
    if (line.label != Label::Note && line.label != Label::Other)
        return false;
    if (line.kind == Kind::IngredientsHeading || line.kind == Kind::DirectionsHeading
        || line.kind == Kind::OtherHeading || (!groupTitles && line.kind == Kind::GroupHeading))
        return false;
    // A tip written out among the steps ("TIP: If you don't have a cake stand, ...") wraps no name.
    if (line.wrapsName && line.kind == Kind::Step && !line.chrome)
        return true;
    return !ofThePage(text, line);
}

// A method written as plain paragraphs may hold one that reads like a note ("We use a mix of
// 3:1 ...") or a photo's caption between its steps: the steps go on through such lines while
// more steps follow before a heading, a list, the page around the recipe or `limit`.
Run throughNotes(const Lines& lines, const QString& text, Run run, int limit)
{
    using Kind = LineKinds::Kind;
    if (text.isEmpty())
        return run;
    const int end = std::min(limit, int(lines.size()));
    const auto between = [&](int k) { return amongSteps(text, lines[k], false); };
    int k = run.last + 1;
    while (true) {
        while (k < end && between(k))
            ++k;
        if (k >= end || k == run.last + 1 || lines[k].label != Label::Step)
            break;
        while (k < end && lines[k].label == Label::Step)
            run.last = k++;
    }
    // The method's last paragraphs ("This will keep for 3-4 days") up to a heading of their own.
    k = run.last + 1;
    while (k < end && between(k) && lines[k].kind == Kind::Step)
        ++k;
    if (k > run.last + 1 && k < int(lines.size()) && lines[k].kind == Kind::Short && !lines[k].chrome)
        run.last = k - 1;
    return run;
}

// The same before the steps: a method the labels split where a few of its paragraphs read like
// notes or a group's title ("Baking the Sponge") begins with the steps above them, down to
// `floor`; and paragraphs the labels took for none of the recipe right under the method's heading
// are its first steps.
Run backThroughNotes(const Lines& lines, const QString& text, Run run, int floor)
{
    using Kind = LineKinds::Kind;
    if (text.isEmpty())
        return run;
    const auto between = [&](int k) { return amongSteps(text, lines[k], true); };
    int k = run.first - 1;
    while (k >= floor) {
        bool paragraphs = true;
        while (k >= floor && between(k)) {
            paragraphs = paragraphs && lines[k].kind == Kind::Step;
            --k;
        }
        if (k < floor || k == run.first - 1)
            break;
        if (lines[k].label == Label::Step) {
            while (k >= floor && lines[k].label == Label::Step)
                run.first = k--;
            continue;
        }
        if (paragraphs
            && (lines[k].label == Label::DirectionsHeading || lines[k].kind == Kind::DirectionsHeading))
            run.first = k + 1;
        break;
    }
    return run;
}

// The lines the labels took for something else between two of a list's items that still read as
// items of it: a few in a row, each shaped as an item (an amount and no sentence: a long item may
// read like a step) or naming a known ingredient in a few words (a group of toppings without
// amounts). None without the text.
std::vector<bool> itemsInsideList(const Lines& lines, const QString& text)
{
    constexpr int kMostBetween = 3;
    const auto listed = [&](int i) {
        return lines[i].label == Label::Ingredient || lines[i].label == Label::IngredientHeading;
    };
    const auto itemLike = [&](int i) {
        if (listed(i) || lines[i].chrome)
            return false;
        const QStringView line = textOf(text, lines[i]).trimmed();
        if (lines[i].kind == LineKinds::Kind::Ingredient)
            return !LineKinds::endsSentence(line) && !line.contains(QLatin1StringView(". "));
        return mayBeItem(text, lines[i]);
    };
    std::vector<bool> inside(lines.size(), false);
    if (text.isEmpty())
        return inside;
    for (int i = 1; i < int(lines.size()); ++i) {
        if (!itemLike(i) || !listed(i - 1))
            continue;
        int end = i;
        while (end < int(lines.size()) && itemLike(end))
            ++end;
        if (end < int(lines.size()) && listed(end) && end - i <= kMostBetween)
            std::fill(inside.begin() + i, inside.begin() + end, true);
        i = end;
    }
    return inside;
}

Lists listsOf(const Lines& lines, const QString& text = {})
{
    const std::vector<bool> itemsBetween = itemsInsideList(lines, text);
    const auto count = [](const LineLabeller::LabelledLine&) { return qsizetype(1); };
    const auto length = [](const LineLabeller::LabelledLine& line) { return line.range.length; };
    Lists lists;
    // An item between two others may read as a yield to the labels ("2 servings noodles of choice").
    const std::vector<Run> ingredientRuns = runsOf(lines, Label::Ingredient, Label::IngredientHeading, 0,
        count, { Label::Step, Label::Note, Label::Other, Label::Yield, Label::Time },
        [&](int i) { return itemsBetween[std::size_t(i)]; });
    lists.ingredients = bestRun(ingredientRuns, 0);
    if (lists.ingredients)
        lists.ingredients = withItemsAtEdges(lines, text, fromOwnHeading(lines, *lists.ingredients));
    // A recipe card may list each step's own ingredients under it, or head a group of steps as
    // it heads their ingredients ("For the filling"): the steps stay one stretch over them, unless
    // that would take in the ingredients' own list. A step's list that repeats lines of the
    // recipe's own, alone between two steps, is part of the step however long it is.
    const QSet<QString> listed = ingredientWords(lines, text, lists.ingredients);
    // An ingredient line that shows one of the recipe's own again.
    const auto isListed = [&](int i) {
        return lines[i].label == Label::Ingredient
            && listed.contains(LineKinds::plainWords(textOf(text, lines[i])));
    };
    const auto repeatsList
        = [&](int i) { return !listed.isEmpty() && i > lists.ingredients->last && isListed(i); };
    const int afterIngredients = lists.ingredients ? lists.ingredients->last + 1 : 0;
    // A page that holds other recipes (a sauce the recipe calls for, another card) follows each
    // list with its own steps: the recipe's steps stand before the next list of other
    // ingredients begins. A list that repeats the recipe's own is the recipe shown again.
    int nextList = std::numeric_limits<int>::max();
    for (const Run& run : ingredientRuns) {
        if (run.first <= afterIngredients || run.last - run.first + 1 < kOtherList)
            continue;
        int items = 0;
        int repeated = 0;
        for (int i = run.first; i <= run.last; ++i) {
            if (lines[i].label != Label::Ingredient)
                continue;
            ++items;
            if (isListed(i))
                ++repeated;
        }
        if (!text.isEmpty() && 3 * repeated < items) {
            nextList = run.first;
            break;
        }
    }
    for (const bool wide : { true, false }) {
        const std::vector<Run> stepRuns = wide
            ? runsOf(lines, Label::Step, Label::DirectionsHeading, 3, length,
                { Label::Other, Label::Ingredient, Label::IngredientHeading }, repeatsList)
            : runsOf(lines, Label::Step, Label::DirectionsHeading, 3, length);
        lists.steps = bestRun(stepRuns, afterIngredients, nextList);
        if (!lists.steps)
            lists.steps = bestRun(stepRuns, afterIngredients);
        // A page may show its method above the ingredients: a line under them the labels take for
        // a step ("to the top") is no method beside a method above them.
        const std::optional<Run> above = bestRun(stepRuns, 0, afterIngredients);
        if (!lists.steps
            || (above && lists.steps->worth < kShortestMethod
                && lists.steps->worth * kMethodRatio < above->worth))
            lists.steps = above;
        const bool overlaps = lists.steps && lists.ingredients
            && lists.steps->first <= lists.ingredients->last && lists.ingredients->first <= lists.steps->last;
        if (!overlaps)
            break;
    }
    if (lists.steps) {
        const bool aboveIngredients = lists.ingredients && lists.steps->last < lists.ingredients->first;
        const int limit = aboveIngredients  ? lists.ingredients->first
            : lists.steps->first < nextList ? nextList
                                            : std::numeric_limits<int>::max();
        lists.steps = throughNotes(lines, text, *lists.steps, limit);
        if (lists.ingredients && !aboveIngredients)
            lists.steps = backThroughNotes(lines, text, *lists.steps, lists.ingredients->last + 1);
    }
    return lists;
}

// The first step right under the method's heading, where the labels took a short first step
// for no part of the recipe ("Method" / "Preheat a sandwich press." / the steps they found).
int firstStep(const QString& text, const Lines& lines, int first)
{
    if (text.isEmpty() || first < 2
        || (lines[first - 2].label != Label::DirectionsHeading
            && lines[first - 2].kind != LineKinds::Kind::DirectionsHeading))
        return first;
    const Label above = lines[first - 1].label;
    if (above == Label::Ingredient || above == Label::IngredientHeading)
        return first;
    const QStringView line = textOf(text, lines[first - 1]).trimmed();
    const bool sentence = (line.endsWith(u'.') || line.endsWith(u'!')) && line.count(u' ') >= 1;
    return sentence ? first - 1 : first;
}

int anchorOf(const Lists& lists, const Lines& lines)
{
    return lists.ingredients ? lists.ingredients->first
        : lists.steps        ? lists.steps->first
                             : int(lines.size());
}

} // namespace

int RecipeTextAreas::headAnchor(const Lines& lines)
{
    return anchorOf(listsOf(lines), lines);
}

RecipeTextAreas RecipeTextAreas::fromLabelledLines(
    const Lines& lines, const QString& text, const LineLabeller::TitleWeights* titleWeights)
{
    RecipeTextAreas areas;
    if (lines.empty())
        return areas;
    const auto count = [](const LineLabeller::LabelledLine&) { return qsizetype(1); };
    const auto [ingredients, steps] = listsOf(lines, text);
    if (ingredients)
        areas.ingredients = rangeOf(lines, ingredients->first, ingredients->last);
    if (steps)
        areas.directions = rangeOf(lines, firstStep(text, lines, steps->first), steps->last);

    // The recipe's own title, yield and time stand above its ingredients, or among its parts.
    const int anchor = anchorOf({ ingredients, steps }, lines);
    const int end = steps ? steps->last + 1 : ingredients ? ingredients->last + 1 : int(lines.size());
    // Its title stands in the recipe's head above the ingredients: the line there the learned
    // scorer ranks first; without its weights, the surest title there; when the labels see
    // none there, the line there likeliest to be one, else the nearest title further away.
    int name = -1;
    if (titleWeights && !titleWeights->empty() && !text.isEmpty())
        name = TitleChooser::choose(*titleWeights, TitleChooser::candidatesOf(lines, text, anchor));
    if (name < 0)
        name = surestTitle(lines, anchor);
    if (name < 0 && (ingredients || steps))
        name = likeliestTitle(lines, anchor - kHeadLines, anchor);
    if (name < 0)
        name = nearest(lines, Label::Title, anchor, anchor, int(lines.size()));
    if (name >= 0)
        areas.name = lines[name].range;
    if (const int yield = nearestWithValue(text, lines, Label::Yield, anchor, kHeadLines, end); yield >= 0) {
        const auto [first, last] = runAround(text, lines, yield);
        areas.yield = rangeOf(lines, first, last);
    }
    // The times stand together: the area takes the run of them that holds the total time, else
    // the nearest, so that preparation, cook and total time each reach their own field.
    int time = -1;
    for (int i = std::max(0, anchor - kHeadLines); i < end && !text.isEmpty(); ++i) {
        if (lines[i].label == Label::Time
            && textOf(text, lines[i]).contains(QLatin1StringView("total"), Qt::CaseInsensitive))
            time = i;
    }
    if (time < 0)
        time = nearest(lines, Label::Time, anchor, kHeadLines, end);
    if (time >= 0) {
        const auto [first, last] = runAround(text, lines, time);
        areas.time = rangeOf(lines, first, last);
    }
    if (areas.yield.location == Range::NotFound) {
        const int yield = runTogetherYield(text, lines, anchor, name);
        if (yield >= 0 && intersection(lines[yield].range, areas.time).length == 0)
            areas.yield = lines[yield].range;
    }
    // A yield area over the card's line already brings the times it states.
    if (areas.time.location == Range::NotFound) {
        const int times = runTogetherTimes(text, lines, anchor, name);
        if (times >= 0 && intersection(lines[times].range, areas.yield).length == 0)
            areas.time = lines[times].range;
    }

    // Notes stand under a heading of their own ("Notes", "Tips"); a line after the steps that
    // only reads like one ("Did you make this? Tag us!") is none.
    std::vector<Run> noteRuns = runsOf(lines, Label::Note, Label::Note, 0, count);
    std::erase_if(
        noteRuns, [&](const Run& run) { return lines[run.first].kind != LineKinds::Kind::OtherHeading; });
    const std::optional<Run> notes = bestRun(noteRuns, end);
    if (notes && steps)
        areas.notes = rangeOf(lines, notes->first, notes->last);
    return areas;
}
