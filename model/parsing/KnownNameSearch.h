#pragma once

#include "KnownMention.h"

#include <QList>
#include <QStringView>
#include <utility>
#include <vector>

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

    // Where the names and stems of the mentions appended occur in the text, for a caller that
    // places them: patterns' lengths and places (ascending, from .first, .second of them), and
    // each mention's name and stem pattern (-1 for no stem).
    struct Places {
        std::vector<qsizetype> lengths;
        std::vector<std::pair<qsizetype, qsizetype>> occurrences;
        std::vector<qsizetype> positions;
        std::vector<std::pair<qsizetype, qsizetype>> mentionPatterns;
    };

    // Appends the mentions of the text; `units` are the unit names, whose words begin no name.
    static void appendMentions(QStringView text, const IngredientNameIndex& index,
        const WordListSearch& units, QList<KnownMention>& mentions);
    // The same with the text folded (`folded`, not null) when every fold here folds it alike
    // (WordListSearch::fold, ArraySearch::foldedUnit and IngredientNameIndex::fold, as for ASCII):
    // the text is then not folded again. Given `places`, where the mentions appended occur.
    static void appendMentions(QStringView text, QStringView folded, const IngredientNameIndex& index,
        const WordListSearch& units, QList<KnownMention>& mentions, Places* places);
};
