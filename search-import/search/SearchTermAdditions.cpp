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

// The store answers MATCHES in SQL with the evaluator's own test, so this needs no walk of the
// library in memory.
Predicate wordPredicate(const QString& word)
{
    QList<Predicate> anywhere;
    const std::optional<Predicate> ingredient
        = Predicate::predicateWithFormat(QStringLiteral("ANY ingredients.baseIngredient.name MATCHES[cd] %@"),
            { QStringLiteral("(?s).*%1.*").arg(wordPattern(word)) });
    anywhere.append(ingredient.value_or(Predicate::falsePredicate()));
    for (const QString& part : namePartsOf(word)) {
        const QString within = QStringLiteral("*%1*").arg(part);
        const std::optional<Predicate> names = Predicate::predicateWithFormat(
            QStringLiteral("name LIKE[cd] %@ OR category.name LIKE[cd] %@ OR cuisine.name LIKE[cd] %@"),
            { within, within, within });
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

QStringList nameParts(const QString& word)
{
    return namePartsOf(word);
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
    const QStringList words = searchWords(searchString);
    if (words.size() == 1 && words.first() == StringFolding::fold(searchString, true, true))
        return wordPredicate(words.first()); // holds wherever the whole text would
    QList<Predicate> everyWord;
    for (const QString& word : words)
        everyWord.append(wordPredicate(word));
    const Predicate whole = wholeTextPredicate(searchString);
    if (everyWord.isEmpty())
        return whole;
    return Predicate::orPredicateWithSubpredicates(
        { whole, Predicate::andPredicateWithSubpredicates(everyWord) });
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
