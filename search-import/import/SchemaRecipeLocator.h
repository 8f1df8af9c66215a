#pragma once

#include "Range.h"

#include <QList>
#include <QString>
#include <QStringList>

class SchemaRecipe;

// Finds, in the text a page shows, the lines a page's own recipe data names: its name, yield,
// time, description, ingredient list, steps and tips. The visible text wins: a field's span covers the
// visible lines, whatever the data says, and a data item that the text does not show is skipped.
// Lines are compared by their words: case, accents, punctuation, character references and
// fractions ("½", "1 1/2") do not count, and small differences are forgiven. The ingredients and
// the steps each take one run of lines, the run that shows most of them (headings and blank
// lines between their lines included), so a list an article shows above the recipe loses to the
// recipe's own. Holds no state; any thread.
class SchemaRecipeLocator
{
public:
    struct Placement {
        // The field's constant group (KRNameConstantGroup, KRIngredientConstantGroup, ...).
        QString group;
        // Whole lines of the text, from the first one's start to the last one's end (without its
        // line end).
        Range range;
    };

    // The placements, in the order of the text; fields not found are left out; none overlap.
    static QList<Placement> placements(const SchemaRecipe& recipe, const QString& text);

    // Where the text shows each item of a list (the ingredients): the lines of the item's best
    // match in the run of lines that shows most of them; {Range::NotFound, 0} for an item the run
    // does not show.
    static QList<Range> itemLines(const QStringList& items, const QString& text);

    // The words a line is compared by.
    static QStringList comparedWords(const QString& text);
    // How alike two lists of words are, 0 to 1: the share of words they have in common.
    static double similarity(const QStringList& a, const QStringList& b);
};
