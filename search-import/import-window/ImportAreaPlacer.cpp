#include "ImportAreaPlacer.h"

#include "ConstantManager.h"
#include "LineKinds.h"
#include "ParsingEngine.h"
#include "SchemaRecipeLocator.h"
#include "SchemaRecipeText.h"

#include <algorithm>

namespace
{

bool found(Range range)
{
    return range.location != Range::NotFound && range.length > 0;
}

// The ingredient lines a page shows twice over (in cups, then in grams), as far as their first copy.
Range firstCopy(const QString& text, Range lines)
{
    if (!found(lines))
        return lines;
    QStringList items;
    QList<qsizetype> ends;
    for (qsizetype start = lines.location; start < maxRange(lines);) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0 || end > maxRange(lines))
            end = maxRange(lines);
        if (!text.sliced(start, end - start).trimmed().isEmpty()) {
            items.append(text.sliced(start, end - start));
            ends.append(end);
        }
        start = end + 1;
    }
    const qsizetype once = SchemaRecipe::listOnce(items).size();
    if (once >= items.size())
        return lines;
    return { lines.location, ends.at(once - 1) - lines.location };
}

// The first labelled line that begins at `location` or after it.
std::vector<LineLabeller::LabelledLine>::const_iterator lineFrom(
    const std::vector<LineLabeller::LabelledLine>& lines, qsizetype location)
{
    return std::lower_bound(lines.begin(), lines.end(), location,
        [](const LineLabeller::LabelledLine& line, qsizetype at) { return line.range.location < at; });
}

// The steps the data places, from their first line the labels do not take for an ingredient or
// a group's heading: a step's words may name the last group of the ingredients above it.
Range withoutLeadingIngredients(Range steps, const std::vector<LineLabeller::LabelledLine>& lines)
{
    auto line = lineFrom(lines, steps.location);
    Range kept = steps;
    for (; line != lines.end() && std::next(line) != lines.end() && maxRange(line->range) < maxRange(steps);
         ++line) {
        if (line->label != LineLabeller::Label::Ingredient
            && line->label != LineLabeller::Label::IngredientHeading)
            break;
        const qsizetype next = std::next(line)->range.location;
        kept = { next, maxRange(steps) - next };
    }
    return kept;
}

// The steps the data places, from the numbered title of the first one ("Step 1: Make the filling")
// where the page heads its steps so: the data's first step is its text, the title above it alike
// to those the area holds between the steps. A caption the area repeats may stand between.
Range withFirstStepTitle(const QString& text, Range steps)
{
    constexpr int kCaptions = 2;
    const auto numbered = [](QStringView line) { return LineKinds::startsWithStepNumber(line.trimmed()); };
    const QStringList inside = text.mid(steps.location, steps.length).split(u'\n');
    if (std::none_of(inside.begin(), inside.end(), [&](const QString& line) { return numbered(line); }))
        return steps;
    qsizetype end = steps.location - 1;
    for (int captions = 0; end > 0 && captions <= kCaptions;) {
        const qsizetype start = text.lastIndexOf(u'\n', end - 1) + 1;
        const QString line = text.sliced(start, end - start).trimmed();
        if (numbered(line))
            return { start, maxRange(steps) - start };
        if (!line.isEmpty() && (!inside.contains(line) || ++captions > kCaptions))
            break;
        end = start - 1;
    }
    return steps;
}

// The ranges of the text's lines that show a letter or a digit.
QList<Range> shownLines(const QString& text)
{
    QList<Range> lines;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            lines.append({ start, end - start });
        start = end + 1;
    }
    return lines;
}

// Whether a page's ingredient data gives only the names ("flour", "butter") of lines its text shows
// with their amounts ("1 ½ cups all-purpose flour"): an index of what the recipe uses rather than
// its list, the lines shown being the recipe's. Most names must stand on such lines, so that a list
// with no amounts to give ("Salt", "Pepper") stays the page's.
bool namesOfShownLines(const QStringList& items, const QString& text)
{
    const auto number = [](const QString& word) { return word.front().isDigit(); };
    QList<QStringList> names;
    for (const QString& item : items) {
        const QStringList words = SchemaRecipeLocator::comparedWords(item);
        if (std::any_of(words.begin(), words.end(), number))
            return false;
        if (!words.isEmpty())
            names.append(words);
    }
    if (names.size() < 2)
        return false;
    QList<QStringList> withAmounts;
    for (const Range line : shownLines(text)) {
        const QStringList words = SchemaRecipeLocator::comparedWords(text.mid(line.location, line.length));
        if (!words.isEmpty() && number(words.front()))
            withAmounts.append(words);
    }
    const qsizetype shown = std::count_if(names.begin(), names.end(), [&](const QStringList& name) {
        return std::any_of(withAmounts.begin(), withAmounts.end(), [&](const QStringList& line) {
            return std::search(line.begin(), line.end(), name.begin(), name.end()) != line.end();
        });
    });
    return 2 * shown > names.size();
}

// The text's shown lines beside the lists a page shows (SchemaRecipe::shownLists): which line
// shows which item, and where a list goes on under a heading of its own.
class ListLines
{
public:
    ListLines(const QString& text, const QList<QStringList>& lists)
        : m_text(text)
        , m_lists(lists)
        , m_lines(shownLines(text))
    {
    }

    // The first shown line that begins at `location` or after it.
    qsizetype firstFrom(qsizetype location) const
    {
        return std::find_if(m_lines.begin(), m_lines.end(), [&](Range line) {
            return line.location >= location;
        }) - m_lines.begin();
    }
    qsizetype count() const { return m_lines.size(); }
    Range rangeOf(qsizetype line) const { return m_lines.at(line); }

    // The list whose last item `line` shows; null for none.
    const QStringList* endingOn(qsizetype line) const
    {
        const auto list = std::find_if(m_lists.begin(), m_lists.end(),
            [&](const QStringList& items) { return !items.isEmpty() && shows(line, items.last()); });
        return list == m_lists.end() ? nullptr : &*list;
    }

    // The list shown whole below the group heading at `heading`, after the list `above`: the
    // heading a short line without a number, the list no copy of the one above and, `named`, mostly
    // of known ingredients; null for none.
    const QStringList* groupUnder(qsizetype heading, const QStringList& above, bool named) const
    {
        constexpr qsizetype kHeadingWords = 4;
        if (heading < 0 || heading >= m_lines.size())
            return nullptr;
        const QString shown = lineText(heading).trimmed();
        const LineKinds::Kind kind = LineKinds::kindOfLine(shown);
        if ((kind != LineKinds::Kind::GroupHeading && kind != LineKinds::Kind::Short)
            || shown.split(u' ', Qt::SkipEmptyParts).size() > kHeadingWords
            || std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); }))
            return nullptr;
        const auto group = std::find_if(m_lists.begin(), m_lists.end(), [&](const QStringList& items) {
            for (qsizetype k = 0; k < items.size(); ++k) {
                if (!shows(heading + 1 + k, items.at(k)))
                    return false;
            }
            // Most of a group's items name a known ingredient: tools and tips do not.
            const qsizetype known
                = !named ? items.size() : std::count_if(items.begin(), items.end(), [](const QString& item) {
                      return ParsingEngine::mentionsIngredients(item, 1);
                  });
            return 2 * known > items.size()
                && SchemaRecipe::listOnce(above + items).size() == above.size() + items.size();
        });
        return group == m_lists.end() ? nullptr : &*group;
    }

private:
    QString lineText(qsizetype line) const
    {
        return m_text.mid(m_lines.at(line).location, m_lines.at(line).length);
    }
    bool shows(qsizetype line, const QString& item) const
    {
        constexpr double kSame = 0.8;
        return line >= 0 && line < m_lines.size()
            && SchemaRecipeLocator::similarity(SchemaRecipeLocator::comparedWords(lineText(line)),
                   SchemaRecipeLocator::comparedWords(item))
            >= kSame;
    }

    const QString& m_text;
    const QList<QStringList>& m_lists;
    const QList<Range> m_lines;
};

} // namespace

QList<ImportAreaPlacer::Placement> ImportAreaPlacer::placements(const QString& text,
    const std::optional<SchemaRecipe>& pageRecipe, const QString& pageHeading,
    const QList<QStringList>& pageLists)
{
    QList<Placement> placed = guessedPlacements(text, pageRecipe, pageLists);
    const bool fromData = std::any_of(placed.begin(), placed.end(), [&](const Placement& placement) {
        return placement.group == KRNameConstantGroup && pageRecipe && !pageRecipe->name.isEmpty();
    });
    if (placed.isEmpty() || fromData)
        return placed;
    // The page's own name for its recipe, where the text shows it, rather than the labels' guess.
    SchemaRecipe named;
    named.name = pageRecipe && !pageRecipe->name.isEmpty() ? pageRecipe->name : pageHeading;
    if (named.name.isEmpty())
        return placed;
    for (const SchemaRecipeLocator::Placement& shown : SchemaRecipeLocator::placements(named, text)) {
        if (shown.group != KRNameConstantGroup)
            continue;
        placed.removeIf([&](const Placement& placement) {
            return placement.group == KRNameConstantGroup
                || intersection(placement.range, shown.range).length > 0;
        });
        placed.append({ shown.range, KRNameConstantGroup });
    }
    return placed;
}

QList<ImportAreaPlacer::Placement> ImportAreaPlacer::guessedPlacements(
    const QString& text, const std::optional<SchemaRecipe>& pageRecipe, const QList<QStringList>& pageLists)
{
    if (pageRecipe) {
        QList<Placement> fromData = placementsFromPageRecipe(text, *pageRecipe);
        if (!fromData.isEmpty())
            return fromData;
    }
    if (!ParsingEngine::mentionsIngredients(text, 2))
        return {};
    const RecipeTextAreas areas = ParsingEngine::defaultParsingEngine().areasOfRecipeInString(text);
    QList<Placement> placed;
    const auto place = [&](Range range, qsizetype minimum, const QString& group) {
        if (range.location != Range::NotFound && range.length >= minimum)
            placed.append({ range, group });
    };
    // A list taken whole stops short of the other list's area and of the head's fields.
    const auto overlap
        = [](Range a, Range b) { return found(a) && found(b) && intersection(a, b).length > 0; };
    const Range ingredients = firstCopy(text, areas.ingredients);
    Range wholeIngredients = withGroupsAfter(text, withWholeLists(text, ingredients, pageLists), pageLists);
    if (overlap(wholeIngredients, areas.directions) && !overlap(ingredients, areas.directions))
        wholeIngredients = ingredients;
    Range wholeDirections = withWholeLists(text, areas.directions, pageLists);
    if (overlap(wholeDirections, wholeIngredients) && !overlap(areas.directions, wholeIngredients))
        wholeDirections = areas.directions;
    place(wholeIngredients, kMinimumIngredientsBlockLength, KRIngredientConstantGroup);
    place(wholeDirections, kMinimumDirectionsBlockLength, KRDirectionConstantGroup);
    if (placed.isEmpty())
        return placed;
    for (const auto& [range, group] : { std::pair<Range, const QString&> { areas.name, KRNameConstantGroup },
             { areas.yield, KRYieldConstantGroup }, { areas.time, KRTotalTimeConstantGroup },
             { areas.notes, KRNoteConstantGroup } }) {
        if (!overlap(range, wholeIngredients) && !overlap(range, wholeDirections))
            place(range, 1, group);
    }
    return placed;
}

QList<ImportAreaPlacer::Placement> ImportAreaPlacer::placementsFromPageRecipe(
    const QString& text, const SchemaRecipe& recipe)
{
    const QList<SchemaRecipeLocator::Placement> located = SchemaRecipeLocator::placements(recipe, text);
    // The data must show where the lists are; a name alone is better left to the guess.
    const bool lists = std::any_of(located.begin(), located.end(), [](const auto& placement) {
        return placement.group == KRIngredientConstantGroup || placement.group == KRDirectionConstantGroup;
    });
    if (!lists)
        return {};
    const ParsingEngine& engine = ParsingEngine::defaultParsingEngine();
    QList<Placement> placed;
    for (const SchemaRecipeLocator::Placement& placement : located) {
        const bool steps = placement.group == KRDirectionConstantGroup;
        placed.append({ steps ? withFirstStepTitle(text,
                            withoutLeadingIngredients(placement.range, engine.labelledLinesInString(text)))
                              : placement.range,
            placement.group });
    }
    // What the data leaves out (ingredients or steps, a yield or time it does not give, or words
    // the page shows otherwise) the lines' labels fill, where no area lies yet.
    const RecipeTextAreas areas = engine.areasOfRecipeInString(text);
    const std::pair<Range, const QString&> fills[]
        = { { firstCopy(text, areas.ingredients), KRIngredientConstantGroup },
              { areas.directions, KRDirectionConstantGroup }, { areas.name, KRNameConstantGroup },
              { areas.yield, KRYieldConstantGroup }, { areas.time, KRTotalTimeConstantGroup },
              { areas.notes, KRNoteConstantGroup } };
    for (const auto& [guessed, group] : fills) {
        // A guess that runs on into a field the data placed (an article after the steps, under
        // the data's description) ends where that field begins.
        Range range = guessed;
        for (const Placement& placement : placed) {
            if (found(range) && placement.range.location > range.location
                && placement.range.location < maxRange(range))
                range.length = placement.range.location - range.location;
        }
        const bool taken = std::any_of(placed.begin(), placed.end(), [&](const Placement& placement) {
            return placement.group == group || intersection(placement.range, range).length > 0;
        });
        const qsizetype least = group == KRDirectionConstantGroup ? kMinimumDirectionsBlockLength
            : group == KRIngredientConstantGroup                  ? kMinimumIngredientsBlockLength
                                                                  : 1;
        if (found(range) && range.length >= least && !taken)
            placed.append({ range, group });
    }
    return placed;
}

std::optional<SchemaRecipe> ImportAreaPlacer::trustedData(
    const QString& text, std::optional<SchemaRecipe> pageRecipe)
{
    if (pageRecipe
        && (pageRecipe->ingredients.size() < 2 || namesOfShownLines(pageRecipe->ingredients, text)))
        pageRecipe->ingredients.clear();
    if (pageRecipe && pageRecipe->isEmpty())
        return std::nullopt;
    return pageRecipe;
}

std::optional<SchemaRecipe> ImportAreaPlacer::asShown(
    const QString& text, std::optional<SchemaRecipe> pageRecipe)
{
    if (!pageRecipe || pageRecipe->ingredients.size() < 2)
        return pageRecipe;
    QStringList& items = pageRecipe->ingredients;
    const QList<Range> shown = SchemaRecipeLocator::itemLines(items, text);
    const std::vector<LineLabeller::LabelledLine>& lines
        = ParsingEngine::defaultParsingEngine().labelledLinesInString(text);
    // The labelled line each item is shown on (the first of its lines); -1 when not shown.
    QList<int> lineOf(items.size(), -1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!found(shown.at(i)))
            continue;
        const auto at = lineFrom(lines, shown.at(i).location);
        if (at != lines.end() && at->range.location == shown.at(i).location)
            lineOf[i] = int(at - lines.begin());
    }
    const auto labelOf = [&](qsizetype i) { return lines[std::size_t(lineOf.at(i))].label; };
    int lastIngredient = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (lineOf.at(i) >= 0 && labelOf(i) == LineLabeller::Label::Ingredient)
            lastIngredient = std::max(lastIngredient, lineOf.at(i));
    }
    // After the last ingredient, the first line that shows no item; a heading of something else
    // than the recipe's lists ("Equipment") heads what follows it.
    int tail = -1;
    for (int line = lastIngredient + 1; lastIngredient >= 0 && line < int(lines.size()); ++line) {
        if (!lineOf.contains(line)) {
            tail = line;
            break;
        }
    }
    const bool tailAfterHeading = tail >= 0 && lines[std::size_t(tail)].kind == LineKinds::Kind::OtherHeading
        && std::any_of(lineOf.begin(), lineOf.end(), [&](int line) { return line > tail; });
    QStringList kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        const bool heading = lineOf.at(i) >= 0 && labelOf(i) == LineLabeller::Label::IngredientHeading
            && std::none_of(item.begin(), item.end(), [](QChar c) { return c.isDigit(); })
            && !LineKinds::namesAfterColon(item);
        const bool afterList = tailAfterHeading && lineOf.at(i) > tail;
        if (!heading && !afterList)
            kept.append(item);
    }
    // Data that the page shows none of as an ingredient is left as it is.
    if (kept.size() >= 2)
        items = kept;
    return pageRecipe;
}

QString ImportAreaPlacer::withoutGroupHeadings(
    const QString& text, Range covered, const QList<QStringList>& pageLists)
{
    QList<Range> headings = ParsingEngine::defaultParsingEngine().ingredientGroupHeadingsInString(text);
    // The headings of the groups a page lists apart, below the list before them: the area holds
    // the group's items, so they need not name known ingredients.
    const ListLines shown(text, pageLists);
    for (qsizetype line = shown.firstFrom(covered.location) + 1;
         pageLists.size() >= 2 && line < shown.count() && maxRange(shown.rangeOf(line)) <= maxRange(covered);
         ++line) {
        const QStringList* above = shown.endingOn(line - 1);
        const Range heading = shown.rangeOf(line);
        const bool known = std::any_of(headings.begin(), headings.end(),
            [&](Range other) { return intersection(other, heading).length > 0; });
        if (above && !known && shown.groupUnder(line, *above, false))
            headings.append(heading);
    }
    std::sort(headings.begin(), headings.end(), [](Range a, Range b) { return a.location < b.location; });
    QString kept;
    qsizetype from = covered.location;
    for (const Range heading : headings) {
        if (heading.location < covered.location || maxRange(heading) > maxRange(covered)
            || LineKinds::namesAfterColon(text.mid(heading.location, heading.length)))
            continue;
        kept += text.mid(from, heading.location - from);
        from = maxRange(heading);
    }
    return kept + text.mid(from, maxRange(covered) - from);
}

QString ImportAreaPlacer::withoutCaptions(const QString& text, Range covered)
{
    constexpr qsizetype kCaptionWords = 5;
    const QStringList lines = text.mid(covered.location, covered.length).split(u'\n');
    QHash<QString, int> counts;
    for (const QString& line : lines)
        ++counts[line.trimmed()];
    const auto caption = [&](const QString& line) {
        const QString shown = line.trimmed();
        return counts.value(shown) >= 2 && shown.size() > 1 && !shown.back().isPunct()
            && shown.split(u' ', Qt::SkipEmptyParts).size() <= kCaptionWords
            && std::none_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); })
            && std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); });
    };
    QStringList kept;
    for (const QString& line : lines) {
        if (!caption(line))
            kept.append(line);
    }
    return kept.join(u'\n');
}

QString ImportAreaPlacer::stepsAsTheDataBreaksThem(const QString& steps, const QStringList& dataSteps)
{
    constexpr double kOwned = 0.8;
    constexpr qsizetype kLeastWords = 3;
    QList<QHash<QString, int>> stepWords;
    QList<qsizetype> stepSizes;
    for (const QString& step : dataSteps) {
        QHash<QString, int> counts;
        const QStringList words = SchemaRecipeLocator::comparedWords(step);
        for (const QString& word : words)
            ++counts[word];
        stepWords.append(counts);
        stepSizes.append(words.size());
    }
    const QStringList lines = steps.split(u'\n');
    // The data's step most of a line's words stand in; -1 for none, or for a line too short to tell.
    QList<qsizetype> owners;
    QList<qsizetype> sizes;
    for (const QString& line : lines) {
        const QStringList words = SchemaRecipeLocator::comparedWords(line);
        qsizetype owner = -1;
        double best = kOwned;
        for (qsizetype k = 0; words.size() >= kLeastWords && k < stepWords.size(); ++k) {
            QHash<QString, int> left = stepWords.at(k);
            const qsizetype shared = std::count_if(
                words.begin(), words.end(), [&](const QString& word) { return left[word]-- > 0; });
            const double share = double(shared) / double(words.size());
            if (share >= best) {
                best = share;
                owner = k;
            }
        }
        owners.append(owner);
        sizes.append(words.size());
    }
    QString joined = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype owner = owners.at(i);
        // Two lines of one step, together no longer than it: the page shows it in paragraphs.
        const bool sameStep = owner >= 0 && owners.at(i - 1) == owner
            && 5 * (sizes.at(i - 1) + sizes.at(i)) <= 6 * stepSizes.at(owner);
        joined += (sameStep ? u' ' : u'\n') + lines.at(i);
    }
    return joined;
}

std::optional<ImportAreaPlacer::Shown> ImportAreaPlacer::dataRecipeShown(
    const QString& text, const std::optional<SchemaRecipe>& pageRecipe)
{
    if (!pageRecipe || !SchemaRecipeText::textLacksRecipe(*pageRecipe, text))
        return std::nullopt;
    const SchemaRecipeText made = SchemaRecipeText::fromRecipe(*pageRecipe);
    Shown shown { made.text, {} };
    for (const SchemaRecipeLocator::Placement& placement : made.placements)
        shown.placements.append({ placement.range, placement.group });
    return shown;
}

QHash<QString, QString> ImportAreaPlacer::dataFields(const SchemaRecipe& recipe)
{
    const SchemaRecipeText made = SchemaRecipeText::fromRecipe(recipe);
    QHash<QString, QString> fields;
    for (const SchemaRecipeLocator::Placement& placement : made.placements)
        fields.insert(placement.group, made.text.mid(placement.range.location, placement.range.length));
    return fields;
}

Range ImportAreaPlacer::withWholeLists(const QString& text, Range area, const QList<QStringList>& lists)
{
    constexpr double kSame = 0.8;
    if (!found(area) || lists.isEmpty())
        return area;
    const QList<Range> lines = shownLines(text);
    const auto first = std::find_if(
        lines.begin(), lines.end(), [&](Range line) { return intersection(line, area).length > 0; });
    if (first == lines.end())
        return area;
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                          [&](Range line) { return intersection(line, area).length > 0; })
                          .base()
        - 1;
    QHash<qsizetype, QStringList> wordsOfLine;
    const auto shows = [&](qsizetype line, const QString& item) {
        if (line < 0 || line >= lines.size())
            return false;
        auto words = wordsOfLine.find(line);
        if (words == wordsOfLine.end())
            words = wordsOfLine.insert(line,
                SchemaRecipeLocator::comparedWords(text.mid(lines.at(line).location, lines.at(line).length)));
        return SchemaRecipeLocator::similarity(*words, SchemaRecipeLocator::comparedWords(item)) >= kSame;
    };
    const qsizetype top = first - lines.begin();
    const qsizetype bottom = last - lines.begin();
    qsizetype from = top;
    qsizetype to = bottom;
    for (const QStringList& items : lists) {
        for (qsizetype k = 0; k < items.size(); ++k) {
            if (shows(top, items.at(k))) {
                for (qsizetype before = k - 1, line = top - 1; before >= 0 && shows(line, items.at(before));
                     --before, --line)
                    from = std::min(from, line);
            }
            if (shows(bottom, items.at(k))) {
                for (qsizetype after = k + 1, line = bottom + 1;
                     after < items.size() && shows(line, items.at(after)); ++after, ++line)
                    to = std::max(to, line);
            }
        }
    }
    const qsizetype start = std::min(area.location, lines.at(from).location);
    return { start, std::max(maxRange(area), maxRange(lines.at(to))) - start };
}

Range ImportAreaPlacer::withGroupsAfter(const QString& text, Range area, const QList<QStringList>& lists)
{
    if (!found(area) || lists.size() < 2)
        return area;
    const ListLines shown(text, lists);
    qsizetype next = shown.firstFrom(maxRange(area));
    qsizetype end = maxRange(area);
    for (const QStringList* above = shown.endingOn(next - 1); above;) {
        const QStringList* group = shown.groupUnder(next, *above, true);
        if (!group)
            break;
        next += 1 + group->size();
        end = maxRange(shown.rangeOf(next - 1));
        above = group;
    }
    return { area.location, end - area.location };
}
