/*
 * Writes a recipe's data out as plain text, one block of lines per field, and records where each
 * field's lines sit so that the text carries its own placements. Writer appends the lines and
 * notes each group's range as it goes. fromRecipe writes the name, yield and times first, then the
 * ingredients, steps and tips, each after a blank line and an unplaced heading. textLacksRecipe
 * runs SchemaRecipeLocator over a page's visible text to judge whether it shows the ingredient
 * list.
 */
#include "SchemaRecipeText.h"

#include "ConstantManager.h"
#include "RecipeYieldAndTimes.h"
#include "SchemaRecipe.h"

#include <algorithm>

namespace
{

// The placement ranges are offsets into m_text, so the text may only ever be appended to, never
// edited.
class Writer
{
public:
    // Appends the lines as one field's placement (none for an empty group).
    void lines(QStringList lines, const QString& group)
    {
        // Empty strings are dropped first, so a field with nothing to say adds neither a line nor
        // a placement.
        lines.removeAll(QString());
        if (lines.isEmpty())
            return;
        // The line end goes in before start is taken, so a range never includes the line end that
        // leads into it.
        if (!m_text.isEmpty() && !m_text.endsWith(u'\n'))
            m_text += u'\n';
        const qsizetype start = m_text.size();
        m_text += lines.join(u'\n');
        if (!group.isEmpty() && m_text.size() > start)
            m_placements.append({ group, { start, m_text.size() - start } });
    }
    // After "Serves 4" this adds "\n\n" and leaves one blank line; after text that already ends in
    // a line end, a single "\n" gives the same blank line.
    void blankLine() { m_text += m_text.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n"); }

    SchemaRecipeText result()
    {
        SchemaRecipeText out;
        // The closing line end lies outside every placement, since each range stops before its
        // last line's end.
        out.text = m_text + u'\n';
        out.placements = m_placements;
        return out;
    }

private:
    QString m_text;
    QList<SchemaRecipeLocator::Placement> m_placements;
};

// A single line: the data's texts may hold line breaks of their own.
QString oneLine(const QString& text)
{
    return text.simplified();
}

QStringList oneLineEach(const QStringList& texts)
{
    QStringList out;
    for (const QString& text : texts) {
        if (!oneLine(text).isEmpty())
            out.append(oneLine(text));
    }
    return out;
}

QStringList timeLines(const SchemaRecipe& recipe)
{
    QStringList lines;
    // Each duration above zero minutes gets its own line, and all of those lines form one
    // placement under the total-time group.
    const std::pair<const QString*, const char*> times[] = { { &recipe.prepTime, "Prep time: %1" },
        { &recipe.cookTime, "Cook time: %1" }, { &recipe.totalTime, "Total time: %1" } };
    for (const auto& [duration, form] : times) {
        const int minutes = SchemaRecipe::minutesOfDuration(*duration);
        if (minutes > 0)
            lines.append(QString::fromLatin1(form).arg(RecipeYieldAndTimes::durationText(minutes)));
    }
    return lines;
}

} // namespace

SchemaRecipeText SchemaRecipeText::fromRecipe(const SchemaRecipe& recipe)
{
    Writer w;
    w.lines({ oneLine(recipe.name) }, KRNameConstantGroup);
    if (!recipe.yields.isEmpty() && !oneLine(recipe.yields.first()).isEmpty()) {
        const QString yield = oneLine(recipe.yields.first());
        // A bare number says what it is, as a page would.
        const bool bare = std::all_of(yield.begin(), yield.end(), [](QChar c) { return c.isDigit(); });
        w.lines({ bare ? QStringLiteral("Serves %1").arg(yield) : QStringLiteral("Yield: %1").arg(yield) },
            KRYieldConstantGroup);
    }
    w.lines(timeLines(recipe), KRTotalTimeConstantGroup);
    const QStringList ingredients = oneLineEach(recipe.ingredients);
    if (!ingredients.isEmpty()) {
        w.blankLine();
        w.lines({ QStringLiteral("Ingredients") }, {});
        w.lines(ingredients, KRIngredientConstantGroup);
    }
    const QStringList steps = oneLineEach(recipe.directions);
    if (!steps.isEmpty()) {
        w.blankLine();
        w.lines({ QStringLiteral("Directions") }, {});
        QStringList numbered;
        // The steps are already trimmed of empty entries, so the numbers run 1 to n without gaps.
        for (const QString& step : steps)
            numbered.append(QStringLiteral("%1. %2").arg(numbered.size() + 1).arg(step));
        w.lines(numbered, KRDirectionConstantGroup);
    }
    const QStringList notes = oneLineEach(recipe.notes);
    if (!notes.isEmpty()) {
        w.blankLine();
        w.lines({ QStringLiteral("Notes") }, {});
        w.lines(notes, KRNoteConstantGroup);
    }
    return w.result();
}

bool SchemaRecipeText::textLacksRecipe(const SchemaRecipe& recipe, const QString& visibleText)
{
    // With no ingredients in the data there is nothing to look for, so the text is never judged to
    // lack them.
    if (recipe.ingredients.isEmpty())
        return false;
    const QList<SchemaRecipeLocator::Placement> placed = SchemaRecipeLocator::placements(recipe, visibleText);
    const auto ingredients = std::find_if(placed.begin(), placed.end(),
        [](const SchemaRecipeLocator::Placement& p) { return p.group == KRIngredientConstantGroup; });
    if (ingredients == placed.end())
        return true;
    // The lines the placement covers against the items the data lists.
    const qsizetype lines
        = visibleText.mid(ingredients->range.location, ingredients->range.length).count(u'\n') + 1;
    // For example, 10 ingredients placed over 4 lines gives 8 < 10, so the text lacks the recipe;
    // over 5 lines it gives 10 < 10, so it does not.
    return lines * 2 < recipe.ingredients.size();
}
