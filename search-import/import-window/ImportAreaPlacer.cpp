#include "ImportAreaPlacer.h"

#include "ConstantManager.h"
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

} // namespace

QList<ImportAreaPlacer::Placement> ImportAreaPlacer::placements(
    const QString& text, const std::optional<SchemaRecipe>& pageRecipe, const QString& pageHeading)
{
    QList<Placement> placed = guessedPlacements(text, pageRecipe);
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
    const QString& text, const std::optional<SchemaRecipe>& pageRecipe)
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
    place(firstCopy(text, areas.ingredients), kMinimumIngredientsBlockLength, KRIngredientConstantGroup);
    place(areas.directions, kMinimumDirectionsBlockLength, KRDirectionConstantGroup);
    if (placed.isEmpty())
        return placed;
    place(areas.name, 1, KRNameConstantGroup);
    place(areas.yield, 1, KRYieldConstantGroup);
    place(areas.time, 1, KRTotalTimeConstantGroup);
    place(areas.notes, 1, KRNoteConstantGroup);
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
    QList<Placement> placed;
    for (const SchemaRecipeLocator::Placement& placement : located)
        placed.append({ placement.range, placement.group });
    // What the data leaves out (ingredients or steps, a yield or time it does not give, or words
    // the page shows otherwise) the lines' labels fill, where no area lies yet.
    const RecipeTextAreas areas = ParsingEngine::defaultParsingEngine().areasOfRecipeInString(text);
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

std::optional<SchemaRecipe> ImportAreaPlacer::trustedData(std::optional<SchemaRecipe> pageRecipe)
{
    if (pageRecipe && pageRecipe->ingredients.size() < 2)
        pageRecipe->ingredients.clear();
    if (pageRecipe && pageRecipe->isEmpty())
        return std::nullopt;
    return pageRecipe;
}

QString ImportAreaPlacer::withoutGroupHeadings(const QString& text, Range covered)
{
    QString kept;
    qsizetype from = covered.location;
    for (const Range heading : ParsingEngine::defaultParsingEngine().ingredientGroupHeadingsInString(text)) {
        if (heading.location < covered.location || maxRange(heading) > maxRange(covered))
            continue;
        kept += text.mid(from, heading.location - from);
        from = maxRange(heading);
    }
    return kept + text.mid(from, maxRange(covered) - from);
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
