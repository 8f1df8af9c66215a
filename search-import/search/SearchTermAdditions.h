#pragma once

#include "Predicate.h"
#include "SearchTerm.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// The predicates of the local library search, on the entity "Recipe".
namespace SearchTermAdditions
{

// A recipe the search text describes. Each word of the text (a run without blanks that holds a
// letter or digit) must be found somewhere in the recipe: as a whole word, singular or plural, of
// one of its ingredients' names ("butter" finds "unsalted butter" but not "butternut squash"), or
// as the beginning of a word, singular or as typed, of its name, category name or cuisine name
// ("sal" finds "Green Salad"; case and diacritics ignored everywhere). Both are answered by the
// store's word index. "?" or an inner "*" makes a word a wildcard pattern found anywhere in those
// names. Text without words: a recipe with an ingredient named exactly the text, or whose names
// contain it.
Predicate searchPredicateForSearchString(const QString& searchString);
// Among the recipes with an ingredient line whose text holds one of the phrases (HASWORDS), at least
// those no base ingredient named by the phrases already brings; nothing when there are none.
using LineTextPredicate = std::function<std::optional<Predicate>(const QStringList& phrases)>;
// The same recipes, the lines' texts looked for through `lineText`.
Predicate searchPredicateForSearchString(const QString& searchString, const LineTextPredicate& lineText);
// Every term's predicate must hold; no terms: every recipe.
Predicate andPredicateFromSearchTerms(const SearchTermList& terms);
// One term's predicate must hold; no terms: no recipe.
Predicate orPredicateFromSearchTerms(const SearchTermList& terms);
// Not offered by the service: logs and answers nothing.
std::optional<Predicate> predicateForSearchByOnlineUserID(const QVariant& onlineUserID);

// The words of a search text, case- and diacritic-folded, in order.
QStringList searchWords(const QString& searchString);
// Whether a word (as searchWords gives it) is a wildcard pattern, looked for anywhere in the names.
bool hasInnerWildcard(const QString& word);
// The texts a recipe's name, category or cuisine is searched for by one word: the word and its
// singular forms.
QStringList nameParts(const QString& word);
// The phrases (HASWORDS) that find `word` (as searchWords gives it) in an ingredient's name: its
// singular and plural forms, whole.
QStringList ingredientWordForms(const QString& word);
// The phrases that find `word` in a recipe's, category's or cuisine's name: a word beginning with
// it or with one of its singular forms.
QStringList nameWordBeginnings(const QString& word);
// A regular expression (unanchored) that finds `word` (folded, as searchWords gives it) as a
// whole word in folded text, in its singular or plural form.
QString wordPattern(const QString& word);

} // namespace SearchTermAdditions
