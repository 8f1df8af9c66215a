#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>

class IngredientNameIndex;

// One mention of a known ingredient in a text: the key it is held under and its name.
struct KnownMention {
    QString key;
    QString name;
};

// Known ingredients by name, so that a text can be searched without the objects. The names of the
// live ingredients whose key begins with a prefix (in any case), in the trie's order, a name once
// for each key; and the name of the live ingredient held under a key (in any case), nullopt when
// none. Either may be left empty: no ingredients.
struct KnownIngredients {
    std::function<QStringList(const QString& prefix)> namesBeginningWith;
    std::function<std::optional<QString>(const QString& key)> nameForKey;
    // Optional, and then asked once a text instead of namesBeginningWith once a word: the names of
    // the live ingredients (in the trie's order, a name once for each key) of which the text holds
    // the name, or the name without its plural ending, in any case.
    std::function<QStringList(const QString& text)> namesHeldBy;
    // Optional: the same names, kept for searching a short text at once; then the lookups above
    // serve only longer texts.
    std::shared_ptr<const IngredientNameIndex> index;
};

// The word helpers every search for known names shares.
namespace KnownNameWords
{

// The plural ending a text has in any case: 2 when it ends with "es", else 1 with "s", else 0.
// What endsWith(..., Qt::CaseInsensitive) tells, without the call: only "S" and the long s fold
// to "s", only "E" to "e".
inline qsizetype pluralEnding(QStringView text)
{
    const auto foldsTo = [](QChar c, char16_t lower) {
        const char16_t u = c.unicode();
        return u < 128 ? char16_t(u | 0x20) == lower : QChar::toCaseFolded(char32_t(u)) == lower;
    };
    const qsizetype size = text.size();
    if (size == 0 || !foldsTo(text[size - 1], u's'))
        return 0;
    return size >= 2 && foldsTo(text[size - 2], u'e') ? 2 : 1;
}

// Hands `add` each prefix a word of a text begins known names with: the word itself and, since a
// plural begins no singular name ("onions" and "onion"), the word without its plural ending.
template <class Add> void addPrefixesOfWord(QStringView word, Add&& add)
{
    add(word);
    const qsizetype ending = pluralEnding(word);
    if (ending >= 1 && word.size() > 1)
        add(word.chopped(1));
    if (ending == 2 && word.size() > 2)
        add(word.chopped(2));
}

} // namespace KnownNameWords
