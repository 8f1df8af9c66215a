#include "SearchTermAdditions.h"

#include "Log.h"
#include "StringFolding.h"

#include <QRegularExpression>

namespace SearchTermAdditions
{

namespace
{

// The spellings a cook means by one word: "egg" and "eggs", "tomato" and "tomatoes", "berry"
// and "berries", whichever of them was typed.
QStringList wordForms(const QString& word)
{
    QStringList forms { word, word + QLatin1Char('s'), word + QStringLiteral("es") };
    if (word.size() > 2 && word.endsWith(QLatin1Char('y')))
        forms.append(word.chopped(1) + QStringLiteral("ies"));
    if (word.size() > 4 && word.endsWith(QLatin1String("ies")))
        forms.append(word.chopped(3) + QLatin1Char('y'));
    if (word.size() > 3 && word.endsWith(QLatin1String("es")))
        forms.append(word.chopped(2));
    if (word.size() > 2 && word.endsWith(QLatin1Char('s')) && !word.endsWith(QLatin1String("ss")))
        forms.append(word.chopped(1));
    forms.removeDuplicates();
    return forms;
}

// Names are searched for any text holding the word, so its singular is enough to find a
// plural ("lemons" finds "Lemon Tart", "lemon" finds "Lemons in Syrup").
QStringList namePartsOf(const QString& word)
{
    QStringList parts { word };
    for (const QString& form : wordForms(word)) {
        if (form.size() < word.size())
            parts.append(form);
    }
    return parts;
}

Predicate wholeTextPredicate(const QString& searchString)
{
    const QString text = searchString.isNull() ? QStringLiteral("(null)") : searchString;
    const QString within = QStringLiteral("*%1*").arg(text);
    const std::optional<Predicate> predicate = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.baseIngredient.name IN {%@} OR name LIKE[cd] %@ OR "
                       "category.name LIKE[cd] %@ OR cuisine.name LIKE[cd] %@"),
        { searchString.isNull() ? QVariant() : QVariant(searchString), within, within, within });
    // The format is fixed and the values are constants, so it always reads.
    return predicate.value_or(Predicate::falsePredicate());
}

std::optional<Predicate> lineTextPredicate(const QStringList& phrases)
{
    const std::optional<Predicate> line = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.displayString HASWORDS %@"), { phrases });
    return line.value_or(Predicate::falsePredicate());
}

Predicate wordPredicate(const QString& word, const LineTextPredicate& lineText)
{
    QList<Predicate> anywhere;
    const std::optional<Predicate> ingredient = Predicate::predicateWithFormat(
        QStringLiteral("ANY ingredients.baseIngredient.name HASWORDS %@"), { ingredientWordForms(word) });
    anywhere.append(ingredient.value_or(Predicate::falsePredicate()));
    // A line names more than its base ingredient: "neutral oil or melted butter" is a butter recipe.
    if (std::optional<Predicate> line = lineText(ingredientWordForms(word)))
        anywhere.append(std::move(*line));
    if (hasInnerWildcard(word)) {
        for (const QString& part : namePartsOf(word)) {
            const QString within = QStringLiteral("*%1*").arg(part);
            const std::optional<Predicate> names = Predicate::predicateWithFormat(
                QStringLiteral("name LIKE[cd] %@ OR category.name LIKE[cd] %@ OR cuisine.name LIKE[cd] %@"),
                { within, within, within });
            anywhere.append(names.value_or(Predicate::falsePredicate()));
        }
    } else {
        const QVariant beginnings = nameWordBeginnings(word);
        const std::optional<Predicate> names = Predicate::predicateWithFormat(
            QStringLiteral("name HASWORDS %@ OR category.name HASWORDS %@ OR cuisine.name HASWORDS %@"),
            { beginnings, beginnings, beginnings });
        anywhere.append(names.value_or(Predicate::falsePredicate()));
    }
    return Predicate::orPredicateWithSubpredicates(anywhere);
}

} // namespace

QStringList searchWords(const QString& searchString)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression wordCharacter(
        QStringLiteral("[\\p{L}\\p{N}]"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (const QString& piece : searchString.split(blanks, Qt::SkipEmptyParts)) {
        if (piece.contains(wordCharacter))
            words.append(StringFolding::fold(piece, true, true));
    }
    return words;
}

// Wildcards typed inside a word ("s?lad") only reach names through LIKE, which reads every name;
// a word is otherwise found through the store's word index.
bool hasInnerWildcard(const QString& word)
{
    const QString inner = word.endsWith(QLatin1Char('*')) ? word.chopped(1) : word;
    return inner.contains(QLatin1Char('*')) || inner.contains(QLatin1Char('?'));
}

QStringList nameParts(const QString& word)
{
    return namePartsOf(word);
}

QStringList ingredientWordForms(const QString& word)
{
    // A wildcard is no part of an ingredient's word: it bounds one, as in the name "sal*".
    QStringList forms;
    for (QString form : wordForms(word)) {
        form.replace(QLatin1Char('*'), QLatin1Char(' '));
        form.replace(QLatin1Char('?'), QLatin1Char(' '));
        forms.append(form);
    }
    return forms;
}

QStringList nameWordBeginnings(const QString& word)
{
    QStringList beginnings;
    for (const QString& part : namePartsOf(word))
        beginnings.append(part + QLatin1Char('*'));
    return beginnings;
}

QString wordPattern(const QString& word)
{
    QStringList alternatives;
    for (const QString& form : wordForms(word))
        alternatives.append(QRegularExpression::escape(form));
    return QStringLiteral("(?<![\\p{L}\\p{N}])(?:%1)(?![\\p{L}\\p{N}])")
        .arg(alternatives.join(QLatin1Char('|')));
}

Predicate searchPredicateForSearchString(const QString& searchString)
{
    return searchPredicateForSearchString(searchString, lineTextPredicate);
}

Predicate searchPredicateForSearchString(const QString& searchString, const LineTextPredicate& lineText)
{
    // A name or ingredient holding the whole text holds each of its words too, so the whole text
    // only counts when it has no word.
    const QStringList words = searchWords(searchString);
    if (words.isEmpty())
        return wholeTextPredicate(searchString);
    QList<Predicate> everyWord;
    for (const QString& word : words)
        everyWord.append(wordPredicate(word, lineText));
    return everyWord.size() == 1 ? everyWord.first() : Predicate::andPredicateWithSubpredicates(everyWord);
}

Predicate andPredicateFromSearchTerms(const SearchTermList& terms)
{
    QList<Predicate> parts;
    for (const auto& term : terms)
        parts.append(searchPredicateForSearchString(term ? term->searchString() : QString()));
    return Predicate::andPredicateWithSubpredicates(parts);
}

Predicate orPredicateFromSearchTerms(const SearchTermList& terms)
{
    QList<Predicate> parts;
    for (const auto& term : terms)
        parts.append(searchPredicateForSearchString(term ? term->searchString() : QString()));
    return Predicate::orPredicateWithSubpredicates(parts);
}

std::optional<Predicate> predicateForSearchByOnlineUserID(const QVariant&)
{
    Log::logf(QStringLiteral("Called %1"), QStringLiteral("predicateForSearchByOnlineUserID:"));
    return std::nullopt;
}

} // namespace SearchTermAdditions
