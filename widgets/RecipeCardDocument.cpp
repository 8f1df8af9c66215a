/*
 * Rebuilds a text document from an attributed card string, one block per paragraph, split at
 * newlines and paragraph separators. Each block takes the block and character format of its
 * paragraph's first character, and each attribute run is inserted with its own character format.
 * Attachment characters are dropped; a Line attachment anywhere in a paragraph gives that block a
 * full-width trailing rule. cardOf supplies the string for a recipe, rebuilt rather than cached.
 */
#include "RecipeCardDocument.h"

#include "CardTextDocument.h"
#include "RecipeMO.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

QTextBlockFormat blockFormat(const QVariantMap& attributes, bool hasRule)
{
    QTextBlockFormat format = CardTextDocument::blockFormat(attributes);
    if (hasRule)
        format.setProperty(
            QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    return format;
}

} // namespace

void RecipeCardDocument::fill(QTextDocument* document, const AttributedString& card)
{
    if (!document)
        return;
    // Cleared and refilled inside one edit block, so the rebuild is one undo step.
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QString& text = card.string();
    qsizetype start = 0;
    bool first = true;
    // Using <= gives an empty text one empty block, and a text ending in a separator a trailing
    // empty block: "a\n" gives "a" and then an empty block.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphEnd(text.at(end)))
            ++end;

        // The paragraph takes the style of its first character (its end when it is empty).
        const qsizetype styleIndex = start < text.size() ? start : text.size() - 1;
        const QVariantMap paragraphAttributes
            = styleIndex >= 0 ? card.attributesAtIndex(styleIndex) : QVariantMap();
        bool hasRule = false;
        QList<std::pair<QString, QTextCharFormat>> pieces;
        card.enumerateAttributesInRange(
            Range { start, end - start }, [&](const QVariantMap& attributes, Range range, bool&) {
                QString piece = text.mid(range.location, range.length);
                if (piece.contains(QChar(NSAttachmentCharacter))) {
                    const QVariant attachment = attributes.value(NSAttachmentAttributeName);
                    if (attachment.canConvert<TextAttachment>()
                        && attachment.value<TextAttachment>().cell == TextAttachment::Cell::Line)
                        hasRule = true;
                    // The attachment character is removed after its attribute is checked, and a
                    // run left empty is not inserted.
                    piece.remove(QChar(NSAttachmentCharacter));
                }
                if (!piece.isEmpty())
                    pieces.append({ piece, CardTextDocument::textFormat(attributes) });
            });

        const QTextBlockFormat format = blockFormat(paragraphAttributes, hasRule);
        const QTextCharFormat paragraphCharFormat = CardTextDocument::textFormat(paragraphAttributes);
        // The first paragraph reformats the block clear() left, so the document has no leading
        // empty block.
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(paragraphCharFormat);
        } else {
            cursor.insertBlock(format, paragraphCharFormat);
        }
        first = false;
        for (const auto& [piece, charFormat] : pieces)
            cursor.insertText(piece, charFormat);
        // A paragraph that reaches the end of the text is the last one.
        if (end >= text.size())
            break;
        // Skips the separator character itself.
        start = end + 1;
    }
    cursor.endEditBlock();
}

AttributedString RecipeCardDocument::cardOf(ManagedObject* recipe)
{
    auto* card = dynamic_cast<RecipeMO*>(recipe);
    if (!card)
        return {};
    // Built anew: an undo or a script changes items under the recipe's cached card.
    card->setCached(false);
    // The cached card is dropped first, so the string is built from the recipe's current items.
    return card->attributedString();
}
