/*
 * Converts one list item to and from the attributed run shown for it on the recipe card.
 * attributedString reads the item's raw text and index and tags the run with its group's value key
 * path, its index and the display font; an empty item becomes a gray placeholder only while its
 * recipe is being edited. setAttributedString reverses this: it takes the index from the run's
 * first character and stores the text without trailing blanks. Both bracket their reads and writes
 * with the item's will/did notifications.
 */
#include "ItemRun.h"

#include "ConstantManager.h"
#include "FontNames.h"
#include "IsEmpty.h"
#include "ManagedObject.h"
#include "RecipeBuildingAdditions.h"
#include "RecipeCardAttributes.h"

#include <QColor>

namespace ItemRun
{

AttributedString attributedString(
    const ManagedObject* item, const QString& groupKey, const std::optional<ParagraphStyle>& paragraphStyle)
{
    const QString valueKeyPath
        = ConstantManager::defaultManager().constantForKey(RVValueConstantKey, groupKey);
    const QVariant index = item->valueForKey(QStringLiteral("index"));
    const QFont font = FontNames::fontWithName(RVDisplayFont, 12);

    QVariantMap attributes { { RVValueAttribute, valueKeyPath }, { RVIndexAttribute, index },
        { NSFontAttributeName, QVariant::fromValue(font) } };
    // Only a caller that passes a paragraph style gets it on the text, and only then is the item
    // number put in front of the text below.
    if (paragraphStyle)
        attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(*paragraphStyle));

    // The primitive value is read inside will/did access, which gives the stored text without
    // going through the item's own accessor.
    item->willAccessValueForKey(QStringLiteral("text"));
    const QVariant text = item->primitiveValueForKey(QStringLiteral("text"));
    item->didAccessValueForKey(QStringLiteral("text"));

    MutableAttributedString result;
    // An empty item outside editing gives an empty run, which the card builder skips as no item.
    if (isEmpty(text)) {
        const ManagedObject* recipe = item->objectForKey(QStringLiteral("recipe"));
        if (recipe && recipe->valueForKey(QStringLiteral("editing")).toBool()) {
            const QString placeholder
                = ConstantManager::defaultManager().constantForKey(RVPlaceholderConstantKey, groupKey);
            RecipeBuildingAdditions::appendPlaceholderString(result, placeholder, valueKeyPath,
                RVValueAttribute, font, QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3));
        }
        // The index covers the whole placeholder, so text typed over it still carries the item's
        // position back to setItemsForKey.
        result.addAttribute(RVIndexAttribute, index, Range { 0, result.length() });
        return result;
    }

    if (paragraphStyle) {
        // The number gets only font and paragraph style, with no value key path, so runs read back
        // by value key path never include it.
        RecipeBuildingAdditions::appendNumber(result, index,
            { { NSFontAttributeName, QVariant::fromValue(font) },
                { NSParagraphStyleAttributeName, QVariant::fromValue(*paragraphStyle) } });
    }
    RecipeBuildingAdditions::appendString(result, text.toString(), attributes);
    return result;
}

void setAttributedString(ManagedObject* item, const AttributedString& string)
{
    item->willChangeValueForKey(QStringLiteral("attributedString"));
    if (string.length() > 0) {
        // The index is read from the first character only; the rest of the run is assumed to carry
        // the same one.
        const QVariant index = string.attributeAtIndex(RVIndexAttribute, 0);
        // A run without an item number keeps the item where it is.
        if (index.isValid() && !index.isNull())
            item->setValueForKey(index, QStringLiteral("index"));
    }
    // Trailing spaces are no part of an item: a word undone leaves the space before it.
    QString text = string.string();
    qsizetype end = text.size();
    // Strips only spaces and tabs from the end; example: "2 eggs \t " becomes "2 eggs", while
    // leading blanks are kept.
    while (end > 0 && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    text.truncate(end);
    item->setValueForKey(text, QStringLiteral("text"));
    item->didChangeValueForKey(QStringLiteral("attributedString"));
}

} // namespace ItemRun
