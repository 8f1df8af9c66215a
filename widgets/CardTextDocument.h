#pragma once

#include "AttributedString.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>

class QTextDocument;

// The one place where the card's attributes become text formats of a document: the recipe page's
// editable document and the read-only card (RecipeCardDocument) both take them from here. In the
// page's document every card character is one document position: "\n" ends a block, U+FFFC is an
// object drawn by the attachment cells (CardAttachmentHandler), so indexes of the card and the
// document agree.
namespace CardTextDocument
{

// The object type of the card's attachment characters.
constexpr int AttachmentObjectType = QTextFormat::UserObject + 1;
// The char format property that carries the TextAttachment.
constexpr int AttachmentProperty = QTextFormat::UserProperty + 1;

// Font and colour as the card gives them.
QTextCharFormat textFormat(const QVariantMap& attributes);
// The page's format: the text format, black where the card names no colour, and the attachment as
// an inline object.
QTextCharFormat charFormat(const QVariantMap& attributes);
// The paragraph style (line spacing, spacing after, indents, tab stops, alignment, in points).
QTextBlockFormat blockFormat(const QVariantMap& attributes);
// Replaces document positions [range] by the card's characters [location, location + length).
void replace(QTextDocument* document, Range range, const AttributedString& card, Range from);
// The whole card.
void fill(QTextDocument* document, const AttributedString& card);

} // namespace CardTextDocument
