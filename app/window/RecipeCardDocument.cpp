/*
 * Lays an attributed recipe card into a QTextDocument, one block per paragraph. The text is cut at
 * newlines and paragraph separators. Each block takes its format from the paragraph style of the
 * paragraph's first character, and the runs of like attributes inside it are inserted as text
 * pieces with their font and colour. An attachment whose cell is a line becomes a full-width rule
 * after its block, and every attachment character is dropped from the text.
 */
#include "RecipeCardDocument.h"

#include "RecipeMO.h"

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace
{

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

QTextCharFormat charFormat(const QVariantMap& attributes)
{
    // Only font and foreground colour carry over; other attributes are ignored, and a missing or
    // unconvertible value leaves that property unset.
    QTextCharFormat format;
    const QVariant font = attributes.value(NSFontAttributeName);
    if (font.canConvert<QFont>())
        format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
    const QVariant color = attributes.value(NSForegroundColorAttributeName);
    if (color.canConvert<QColor>())
        format.setForeground(color.value<QColor>());
    return format;
}

QTextOption::TabType tabType(TabStop::Type type)
{
    switch (type) {
    case TabStop::Type::Right:
        return QTextOption::RightTab;
    case TabStop::Type::Center:
        return QTextOption::CenterTab;
    case TabStop::Type::Decimal:
        return QTextOption::DelimiterTab;
    case TabStop::Type::Left:
        break;
    }
    return QTextOption::LeftTab;
}

Qt::Alignment alignment(ParagraphStyle::Alignment alignment)
{
    switch (alignment) {
    case ParagraphStyle::Alignment::Right:
        return Qt::AlignRight;
    case ParagraphStyle::Alignment::Center:
        return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::Justified:
        return Qt::AlignJustify;
    case ParagraphStyle::Alignment::Left:
        // AlignAbsolute keeps an explicit left alignment on the left in right-to-left text, while
        // Natural returns plain AlignLeft, which Qt mirrors for right-to-left text.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::Natural:
        break;
    }
    return Qt::AlignLeft;
}

QTextBlockFormat blockFormat(const QVariantMap& attributes, bool hasRule)
{
    const QVariant value = attributes.value(NSParagraphStyleAttributeName);
    const ParagraphStyle style = value.canConvert<ParagraphStyle>() ? value.value<ParagraphStyle>()
                                                                    : ParagraphStyle::defaultParagraphStyle();
    QTextBlockFormat format;
    format.setAlignment(alignment(style.alignment));
    format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(style.paragraphSpacing);
    format.setLeftMargin(style.headIndent);
    // Qt indents the first line relative to the left margin, so the offset is the difference: head
    // indent 20 and first-line indent 0 give margin 20 and text indent -20, a hanging first line.
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    QList<QTextOption::Tab> tabs;
    for (const TabStop& stop : style.tabStops)
        tabs.append(QTextOption::Tab(stop.location, tabType(stop.type)));
    format.setTabPositions(tabs);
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
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QString& text = card.string();
    qsizetype start = 0;
    bool first = true;
    // The bound is inclusive so that text ending in a paragraph end gets a last empty block, and
    // empty text gets one block: for "ab\n" the passes read "ab" (0 to 2), then an empty paragraph
    // at 3 styled from the newline at 2.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphEnd(text.at(end)))
            ++end;

        // The paragraph takes the style of its first character (its end when it is empty).
        const qsizetype styleIndex = start < text.size() ? start : text.size() - 1;
        // The index is -1 only for empty text, and the paragraph then takes the default style.
        const QVariantMap paragraphAttributes
            = styleIndex >= 0 ? card.attributesAtIndex(styleIndex) : QVariantMap();
        bool hasRule = false;
        QList<std::pair<QString, QTextCharFormat>> pieces;
        card.enumerateAttributesInRange(
            Range { start, end - start }, [&](const QVariantMap& attributes, Range range, bool&) {
                QString piece = text.mid(range.location, range.length);
                // The attachment character is removed from the piece, so attachments other than
                // rules leave nothing in the document.
                if (piece.contains(QChar(NSAttachmentCharacter))) {
                    const QVariant attachment = attributes.value(NSAttachmentAttributeName);
                    if (attachment.canConvert<TextAttachment>()
                        && attachment.value<TextAttachment>().cell == TextAttachment::Cell::Line)
                        hasRule = true;
                    piece.remove(QChar(NSAttachmentCharacter));
                }
                if (!piece.isEmpty())
                    pieces.append({ piece, charFormat(attributes) });
            });

        const QTextBlockFormat format = blockFormat(paragraphAttributes, hasRule);
        const QTextCharFormat paragraphCharFormat = charFormat(paragraphAttributes);
        // The cleared document already holds one empty block; the first paragraph formats that
        // block rather than inserting another, which would leave an empty block on top.
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(paragraphCharFormat);
        } else {
            cursor.insertBlock(format, paragraphCharFormat);
        }
        first = false;
        for (const auto& [piece, charFormat] : pieces)
            cursor.insertText(piece, charFormat);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    cursor.endEditBlock();
}

AttributedString RecipeCardDocument::cardOf(ManagedObject* recipe)
{
    // A null object or one that is not a recipe gives an empty card.
    auto* card = dynamic_cast<RecipeMO*>(recipe);
    if (!card)
        return {};
    // Built anew: an undo or a script changes items under the recipe's cached card.
    card->setCached(false);
    return card->attributedString();
}
