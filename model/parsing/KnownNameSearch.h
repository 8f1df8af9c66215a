#pragma once

#include "KnownMention.h"
#include "Range.h"

#include <QList>
#include <QStringView>
#include <vector>

class IngredientNameIndex;
class WordListSearch;

// ParsingEngine::knownIngredientsInString over an IngredientNameIndex. A name is found only as
// whole words of the text ("ale" is not in "kale", nor "butter" in "buttermilk"), or as the words
// but for a plural ending on either side ("cheeses" holds the name "cheese", "onion" the name
// "onions"): each window of words is looked up once as it stands, without its ending and with one.
// The windows start at words that are no unit names, and widen while the index knows longer keys
// that begin so. Longer names claim their places first, the first place first; a place overlapping
// one claimed names nothing more. The arrays are kept per thread, so a line is searched without
// allocating.
class KnownNameSearch
{
public:
    // Appends the mentions of the text, and where each stands to `places` when given. `folded`,
    // when not null, is the text folded as IngredientNameIndex::fold folds it, so it is not folded
    // again. `units` are the unit names, whose words begin no name.
    static void appendMentions(QStringView text, QStringView folded, const IngredientNameIndex& index,
        const WordListSearch& units, QList<KnownMention>& mentions, std::vector<Range>* places);
};
