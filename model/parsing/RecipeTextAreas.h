#pragma once

#include "LineLabeller.h"
#include "Range.h"

#include <QString>
#include <vector>

// Where a recipe's parts lie in a pasted text, from its labelled lines: the name, the yield and
// time lines, one stretch over the ingredients (with the group headings among them), one over
// the steps and one over the notes. Each is {Range::NotFound, 0} when the text has none.
struct RecipeTextAreas {
    Range name { Range::NotFound, 0 };
    Range yield { Range::NotFound, 0 };
    Range time { Range::NotFound, 0 };
    Range ingredients { Range::NotFound, 0 };
    Range directions { Range::NotFound, 0 };
    Range notes { Range::NotFound, 0 };

    // A page holds more than the recipe: its ingredients are the longest run of ingredient lines (on
    // through a few lines between two of them that still read as items; from their own heading when
    // the lines above it stand under another part's, as a card's equipment does), its steps the
    // longest run of steps after them (on through a paragraph between them that reads like a note,
    // both ways, and the last paragraphs before a heading and the first ones under the method's),
    // its name, yield and time the lines so labelled nearest above the ingredients (of the times,
    // the run of them holding a total one where the text, when given, shows it; of the yields, none
    // that states nutrition; without one, a line of a card's fields run together that states it
    // after its word; of the times, without a line labelled so, such a line stating two of them),
    // its notes the first run of notes after the steps.
    // With the text and `titleWeights`, the name is the line TitleChooser ranks first.
    static RecipeTextAreas fromLabelledLines(const std::vector<LineLabeller::LabelledLine>& lines,
        const QString& text = {}, const LineLabeller::TitleWeights* titleWeights = nullptr);

    // The line the recipe's head stands above: the first of its ingredients, else of its steps;
    // the number of lines when neither is found.
    static int headAnchor(const std::vector<LineLabeller::LabelledLine>& lines);
};
