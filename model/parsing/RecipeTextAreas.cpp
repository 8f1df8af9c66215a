#include "RecipeTextAreas.h"

#include <optional>

namespace
{

using Label = LineLabeller::Label;
// How far above its ingredients a recipe's head reaches: its title, yield and times.
constexpr int kHeadLines = 40;
using Lines = std::vector<LineLabeller::LabelledLine>;

// A run of lines [first, last] with the lines of its main label at both ends.
struct Run {
    int first = -1;
    int last = -1;
    qsizetype worth = 0;
};

// The runs of lines whose labels are `main` or `inside`, trimmed to lines of `main` at both ends,
// each worth what `worth` gives its lines of `main`. Up to `gap` lines labelled Other between two
// lines of `main` stay in the run: a step's number or title, or a step, the labels missed.
template <typename Worth>
std::vector<Run> runsOf(const Lines& lines, Label main, Label inside, int gap, Worth worth)
{
    std::vector<Run> runs;
    Run run;
    int strays = 0;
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
            strays = 0;
            continue;
        }
        if (!end && run.first >= 0 && lines[i].label == Label::Other && ++strays <= gap)
            continue;
        if (run.first >= 0)
            runs.push_back(run);
        run = {};
        strays = 0;
    }
    return runs;
}

// The best run (the first of equals) among those starting at `from` or later; nullopt when none.
std::optional<Run> bestRun(const std::vector<Run>& runs, int from)
{
    std::optional<Run> best;
    for (const Run& run : runs) {
        if (run.first >= from && (!best || run.worth > best->worth))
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
        if (lines[i].label == Label::Title && (best < 0 || lines[i].titleMargin >= lines[best].titleMargin))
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
        const bool free = lines[i].label == Label::Other || lines[i].label == Label::Description;
        if (free && (best < 0 || lines[i].titleMargin > lines[best].titleMargin))
            best = i;
    }
    return best;
}

} // namespace

RecipeTextAreas RecipeTextAreas::fromLabelledLines(const Lines& lines, const QString& text)
{
    RecipeTextAreas areas;
    if (lines.empty())
        return areas;
    const auto count = [](const LineLabeller::LabelledLine&) { return qsizetype(1); };
    const auto length = [](const LineLabeller::LabelledLine& line) { return line.range.length; };

    const std::optional<Run> ingredients
        = bestRun(runsOf(lines, Label::Ingredient, Label::IngredientHeading, 0, count), 0);
    if (ingredients)
        areas.ingredients = rangeOf(lines, ingredients->first, ingredients->last);
    const std::vector<Run> stepRuns = runsOf(lines, Label::Step, Label::DirectionsHeading, 3, length);
    std::optional<Run> steps = bestRun(stepRuns, ingredients ? ingredients->last + 1 : 0);
    if (!steps)
        steps = bestRun(stepRuns, 0);
    if (steps)
        areas.directions = rangeOf(lines, steps->first, steps->last);

    // The recipe's own title, yield and time stand above its ingredients, or among its parts.
    const int anchor = ingredients ? ingredients->first : steps ? steps->first : int(lines.size());
    const int end = steps ? steps->last + 1 : ingredients ? ingredients->last + 1 : int(lines.size());
    // Its title stands in the recipe's head above the ingredients; when the labels see none
    // there, the line there likeliest to be one, else the nearest title further away.
    int name = surestTitle(lines, anchor);
    if (name < 0 && (ingredients || steps))
        name = likeliestTitle(lines, anchor - kHeadLines, anchor);
    if (name < 0)
        name = nearest(lines, Label::Title, anchor, anchor, int(lines.size()));
    if (name >= 0)
        areas.name = lines[name].range;
    if (const int yield = nearest(lines, Label::Yield, anchor, kHeadLines, end); yield >= 0)
        areas.yield = lines[yield].range;
    // The time the recipe keeps is its total time.
    int time = -1;
    for (int i = std::max(0, anchor - kHeadLines); i < end && !text.isEmpty(); ++i) {
        if (lines[i].label == Label::Time
            && QStringView(text)
                   .mid(lines[i].range.location, lines[i].range.length)
                   .contains(QLatin1StringView("total"), Qt::CaseInsensitive))
            time = i;
    }
    if (time < 0)
        time = nearest(lines, Label::Time, anchor, kHeadLines, end);
    if (time >= 0)
        areas.time = lines[time].range;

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
