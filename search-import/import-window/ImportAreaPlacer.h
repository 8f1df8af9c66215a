#pragma once

#include "Range.h"
#include "SchemaRecipe.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Where the import window places its own areas over a text: the text (and, for a page, the
// recipe data it carries) in, the fields' stretches of characters out. Knows nothing of the
// window: the controller draws what it answers. Main thread only (the parsing engine's labels).
class ImportAreaPlacer
{
public:
    struct Placement {
        // Characters of the text the area holds.
        Range range;
        // The field's constant group (KRIngredientConstantGroup, KRNameConstantGroup, ...).
        QString group;
        bool operator==(const Placement&) const = default;
    };

    // Shortest ingredients and directions blocks that get an area by themselves.
    static constexpr qsizetype kMinimumIngredientsBlockLength = 40;
    static constexpr qsizetype kMinimumDirectionsBlockLength = 26;

    // The areas for `text`: where the page's own recipe data shows its lists in the text, over
    // the lines it names, the lines' labels filling in what it leaves out; else where the lines'
    // labels put the ingredients and the directions, with the name, yield, time and notes only
    // once a list was found (a title alone would make any text importable). None for a text that
    // names fewer than two known ingredients and has no such data.
    // The Name area stands over the line that shows the name the page's data gives, else over the
    // line that shows `pageHeading` (the page's own heading), where the text shows it. The labels'
    // ingredients and directions over part of a list the page shows (`pageLists`) take the rest of
    // it (withWholeLists): the first ingredients may give no amount ("Baby back ribs"), the last
    // step follow a line the labels did not take.
    static QList<Placement> placements(const QString& text,
        const std::optional<SchemaRecipe>& pageRecipe = std::nullopt, const QString& pageHeading = {},
        const QList<QStringList>& pageLists = {});

    // A page drawn by its scripts holds its recipe in its data only: for a text that lacks what
    // the data lists, the data's recipe written out as the text to show, with its areas; nothing
    // for any other text.
    struct Shown {
        QString text;
        QList<Placement> placements;
    };
    static std::optional<Shown> dataRecipeShown(
        const QString& text, const std::optional<SchemaRecipe>& pageRecipe);

    // What a page's own recipe data holds for each field (name, yield, times, ingredients, steps,
    // tips), by the field's constant group, written as the import reads it: what an area over that
    // field imports while it stands where the window placed it.
    static QHash<QString, QString> dataFields(const SchemaRecipe& recipe);

    // The page's data as the window trusts it, beside its `text`: a single ingredient is no list
    // (pages give their keywords there, "Cheese, Pasta, Za'atar"), nor are bare names ("flour",
    // "butter") of lines the text shows with their amounts; the page's own text is placed and
    // imported instead.
    static std::optional<SchemaRecipe> trustedData(
        const QString& text, std::optional<SchemaRecipe> pageRecipe);

    // The page's data as its text shows it: an ingredient the text shows as the heading of a
    // group ("Seasoning"), and those it shows after the last ingredient under a heading of their
    // own (the equipment a card lists with them), are none.
    static std::optional<SchemaRecipe> asShown(const QString& text, std::optional<SchemaRecipe> pageRecipe);

    // The text of `covered` without the lines that head a group of the ingredient list
    // ("Butter Block", "Sauce", and a heading between two lists the page shows, `pageLists`, as
    // withGroupsAfter takes them): they name no ingredient.
    static QString withoutGroupHeadings(
        const QString& text, Range covered, const QList<QStringList>& pageLists = {});

    // The text of `covered` without the captions a page repeats between its steps (a photo's
    // credit, "Diana Smith", under each picture): a short line without a number or a sentence's
    // end that the covered text holds more than once.
    static QString withoutCaptions(const QString& text, Range covered);

    // The lines of `steps` (a page's steps as it shows them) with those that show one of the data's
    // steps (`dataSteps`) in paragraphs of their own, a note under it, joined: the data says where a
    // step ends.
    static QString stepsAsTheDataBreaksThem(const QString& steps, const QStringList& dataSteps);

    // `area` with the rest of a list the page shows (`lists`, SchemaRecipe::shownLists), where the
    // lines at its ends show items of it and the lines next to them the list's items before and
    // after, in order.
    static Range withWholeLists(const QString& text, Range area, const QList<QStringList>& lists);

    // `area` with the groups a page lists after it under headings of their own ("Optional", "For
    // the glaze": often items without amounts, which the labels leave out), where the area ends on
    // the last item of a list the page shows: each short heading below it followed by every item
    // of another of `lists`, in order. A list that repeats the one above (in other measures) is
    // no group of it.
    static Range withGroupsAfter(const QString& text, Range area, const QList<QStringList>& lists);

private:
    // The areas from the page's data, else from the lines' labels.
    static QList<Placement> guessedPlacements(const QString& text,
        const std::optional<SchemaRecipe>& pageRecipe, const QList<QStringList>& pageLists);
    static QList<Placement> placementsFromPageRecipe(const QString& text, const SchemaRecipe& recipe);
};
