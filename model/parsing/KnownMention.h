#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <memory>

class IngredientNameIndex;

// One mention of a known ingredient in a text: the key it is held under and its name.
struct KnownMention {
    QString key;
    QString name;
};

// Known ingredients by name, so that a text can be searched without the objects: the names of
// the live ingredients, each a key of the index. Left empty: no ingredients.
struct KnownIngredients {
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

} // namespace KnownNameWords
