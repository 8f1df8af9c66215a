/*
 * Copies attributed card text into a QTextDocument. textFormat reads the font and colour;
 * charFormat adds black as the default colour and marks attachments as objects. blockFormat maps a
 * paragraph style onto a block format. replace swaps a document range for a range of the card
 * inside one edit block, splitting each attribute run at paragraph breaks into separate blocks,
 * and fill uses it to replace the whole document.
 */
#include "CardTextDocument.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace CardTextDocument
{

namespace
{

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

QTextOption::TabType tabType(TabStop::Type type)
{
    switch (type) {
    case TabStop::Type::Right:
        return QTextOption::RightTab;
    case TabStop::Type::Center:
        return QTextOption::CenterTab;
    case TabStop::Type::Decimal:
        // Decimal stops become Qt delimiter tabs.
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
        // AlignAbsolute keeps the text on the left in right-to-left text too, while Natural's
        // plain AlignLeft follows the writing direction.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::Natural:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

QTextCharFormat textFormat(const QVariantMap& attributes)
{
    QTextCharFormat format;
    const QVariant font = attributes.value(NSFontAttributeName);
    if (font.canConvert<QFont>())
        format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
    const QVariant color = attributes.value(NSForegroundColorAttributeName);
    if (color.canConvert<QColor>())
        format.setForeground(color.value<QColor>());
    return format;
}

QTextCharFormat charFormat(const QVariantMap& attributes)
{
    QTextCharFormat format = textFormat(attributes);
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        format.setForeground(QColor(Qt::black));
    const QVariant attachment = attributes.value(NSAttachmentAttributeName);
    if (attachment.canConvert<TextAttachment>()) {
        format.setObjectType(AttachmentObjectType);
        format.setProperty(AttachmentProperty, attachment);
    }
    return format;
}

QTextBlockFormat blockFormat(const QVariantMap& attributes)
{
    const QVariant value = attributes.value(NSParagraphStyleAttributeName);
    const ParagraphStyle style = value.canConvert<ParagraphStyle>() ? value.value<ParagraphStyle>()
                                                                    : ParagraphStyle::defaultParagraphStyle();
    QTextBlockFormat format;
    format.setAlignment(alignment(style.alignment));
    format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(style.paragraphSpacing);
    format.setLeftMargin(style.headIndent);
    // Qt measures the text indent from the left margin. Head indent 20 with first-line indent 0
    // gives margin 20 and indent -20, a hanging indent.
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    QList<QTextOption::Tab> tabs;
    for (const TabStop& stop : style.tabStops)
        tabs.append(QTextOption::Tab(stop.location, tabType(stop.type)));
    format.setTabPositions(tabs);
    return format;
}

void replace(QTextDocument* document, Range range, const AttributedString& card, Range from)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The document always ends with a closing separator that cannot be removed, so both ends are
    // clamped before it.
    const int last = document->characterCount() - 1;
    cursor.setPosition(std::min<int>(int(range.location), last));
    cursor.setPosition(std::min<int>(int(maxRange(range)), last), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QString& text = card.string();
    card.enumerateAttributesInRange(from, [&](const QVariantMap& attributes, Range run, bool&) {
        const QTextCharFormat format = charFormat(attributes);
        qsizetype start = run.location;
        // The loop runs one past the run's end so that the last piece is inserted. For "ab\ncd" it
        // inserts "ab", starts a new block, then inserts "cd".
        for (qsizetype i = run.location; i <= maxRange(run); ++i) {
            if (i < maxRange(run) && !isParagraphEnd(text.at(i)))
                continue;
            if (i > start)
                cursor.insertText(text.mid(start, i - start), format);
            if (i < maxRange(run)) {
                // The paragraph after the break takes the style of its first character.
                const qsizetype next = i + 1 < card.length() ? i + 1 : i;
                // A break at the very end of the card has no following character, so it takes its
                // own attributes.
                cursor.insertBlock(blockFormat(card.attributesAtIndex(next)), format);
            }
            start = i + 1;
        }
    });
    // The first block touched keeps the style of its own first character.
    QTextBlock block = document->findBlock(int(range.location));
    // insertBlock formats only the blocks after breaks. The block where insertion began is
    // restyled here, using its document position as an index into the card.
    if (block.isValid() && block.position() < card.length()) {
        QTextCursor blockCursor(block);
        blockCursor.setBlockFormat(blockFormat(card.attributesAtIndex(block.position())));
    }
    cursor.endEditBlock();
}

// The range covers everything except the document's final separator.
void fill(QTextDocument* document, const AttributedString& card)
{
    // Not clear(): that would also drop the root frame's margins.
    replace(document, { 0, document->characterCount() - 1 }, card, { 0, card.length() });
}

} // namespace CardTextDocument
