#pragma once

#include "ParsingEngine.h"

#include <QList>
#include <QStringView>

class IngredientNameIndex;
class WordListSearch;

// ParsingEngine::knownIngredientsInString over an IngredientNameIndex, for a short text: one walk
// of the index's trie gives the names the text holds, and the words' prefixes, the names and
// their stems are spans of the text and of the index, searched in arrays kept per thread, so a
// line is searched without allocating. The answer is the one the trie's lookups give.
class KnownNameSearch
{
public:
    // Longer texts hold too many names for the arrays: the general search takes them.
    static constexpr qsizetype LongestText = 256;

    // Appends the mentions of the text; `units` are the unit names, whose words begin no name.
    static void appendMentions(QStringView text, const IngredientNameIndex& index,
        const WordListSearch& units, QList<ParsingEngine::KnownMention>& mentions);
};
