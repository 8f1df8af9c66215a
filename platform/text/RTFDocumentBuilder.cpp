/*
 * Collects the parsed document as one string plus two side vectors: where each character-format
 * run starts, and where each paragraph ends together with its format. The parser calls the append
 * and break methods in document order, then finish once, then result. result walks runs and
 * paragraphs in step to set attributes on stretches of the text. A cell end is held back as a
 * pending flag, so its tab is written only when more row text follows. A picture sets a flag so
 * that a placeholder character right after it is dropped.
 */
#include "RTFDocumentBuilder.h"

#include <QFont>
#include <algorithm>

namespace
{

// What the RTF writer writes for a run without a font, so a round trip keeps it.
const QString kDefaultFamily = QStringLiteral("Helvetica");

// A negative font number falls back to the document's default font. A font missing from the table,
// or one with an empty name, takes kDefaultFamily. Half points become points, so 24 gives 12.0. A
// colour index outside the table makes value() return an invalid QColor, and then no foreground
// colour is set.
QVariantMap characterAttributes(const RTFCharFormat& format, const QHash<int, RTFFont>& fonts,
    const QList<QColor>& colors, int defaultFont)
{
    const int fontNumber = format.font < 0 ? defaultFont : format.font;
    QString family = fonts.value(fontNumber).family;
    if (family.isEmpty())
        family = kDefaultFamily;
    QFont font(family);
    font.setPointSizeF(format.halfPoints / 2.0);
    font.setBold(format.bold);
    font.setItalic(format.italic);
    if (format.underline)
        font.setUnderline(true);
    QVariantMap attributes { { NSFontAttributeName, font } };
    const QColor color = colors.value(format.color);
    if (color.isValid())
        attributes.insert(NSForegroundColorAttributeName, color);
    return attributes;
}

// Twips become points by dividing by 20. The first-line indent counts from the left indent, so the
// two are added, in 64 bits so that two large ints cannot overflow. For example, leftIndent 720
// and firstIndent -360 give headIndent 36 and firstLineHeadIndent 18.
ParagraphStyle paragraphStyle(const RTFParaFormat& format)
{
    ParagraphStyle style;
    style.alignment = format.alignment;
    style.headIndent = format.leftIndent / 20.0;
    style.firstLineHeadIndent = (qint64(format.leftIndent) + format.firstIndent) / 20.0;
    style.paragraphSpacing = format.spaceAfter / 20.0;
    if (!format.tabs.isEmpty())
        style.tabStops = format.tabs;
    return style;
}

} // namespace

void RTFDocumentBuilder::appendText(QStringView text, const RTFGroup& group)
{
    // Only text that immediately follows a picture may start with the placeholder. The flag is
    // cleared whether or not the mark is found, so a later U+00AC stays.
    if (m_swallowMark) {
        m_swallowMark = false;
        if (text.startsWith(QChar(0x00AC)))
            text = text.mid(1);
    }
    if (text.isEmpty())
        return;
    // More text follows a cell end in the same row, so the cell's tab goes first. Text that is
    // empty once the mark is dropped does not trigger it.
    if (m_pendingCell) {
        m_pendingCell = false;
        appendRaw(u"\t", group);
    }
    appendRaw(text, group);
}

void RTFDocumentBuilder::appendPicture(const QString& name, const RTFGroup& group)
{
    if (m_pendingCell) {
        m_pendingCell = false;
        appendRaw(u"\t", group);
    }
    // The attachment character gets a run of its own that carries the name, with '?' for an
    // unnamed picture. It is added here directly because appendRaw would filter it out.
    startRun(group.chars, name.isEmpty() ? QStringLiteral("?") : name);
    m_text += QChar(NSAttachmentCharacter);
    m_lastTextPara = group.para;
    m_swallowMark = true;
}

void RTFDocumentBuilder::endParagraph(const RTFGroup& group)
{
    // A paragraph end cancels a pending cell, so the last cell of a row gets no trailing tab.
    m_pendingCell = false;
    appendRaw(u"\n", group);
    // The paragraph's range includes its newline, and it takes the paragraph format in force at
    // the moment it ends.
    m_paragraphs.push_back({ m_paragraphStart, m_text.size(), group.para });
    m_paragraphStart = m_text.size();
}

void RTFDocumentBuilder::endCell(const RTFGroup& group)
{
    // When a second cell end comes with no text since the first, the earlier cell's tab is written
    // now, so empty cells still keep their columns.
    if (m_pendingCell)
        appendRaw(u"\t", group);
    m_pendingCell = true;
}

void RTFDocumentBuilder::breakSection(const RTFGroup& group)
{
    // This ends the paragraph only when it has text and does not already end in a newline, such as
    // a U+2029 that appendRaw turned into one.
    if (m_paragraphStart < m_text.size() && !m_text.endsWith(u'\n'))
        endParagraph(group);
}

void RTFDocumentBuilder::finish()
{
    // Text after the last paragraph end becomes a paragraph with the format of the last text
    // appended, since finish receives no group.
    if (m_paragraphStart < m_text.size())
        m_paragraphs.push_back({ m_paragraphStart, m_text.size(), m_lastTextPara });
    replaceLoneSurrogates();
}

void RTFDocumentBuilder::appendRaw(QStringView text, const RTFGroup& group)
{
    // The run starts before filtering, so text that is filtered out entirely leaves an empty run
    // at the current position, which the next startRun call overwrites.
    startRun(group.chars);
    m_lastTextPara = group.para;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == NSAttachmentCharacter || (u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F)
            continue; // control characters, and attachment marks that carry no attachment
        // U+2029 becomes a newline in the text but adds no paragraph record.
        m_text += u == QChar::ParagraphSeparator ? QChar(u'\n') : c;
    }
}

void RTFDocumentBuilder::startRun(const RTFCharFormat& format, const QString& attachment)
{
    // A run that has received no characters yet is retargeted rather than followed by a second run
    // at the same start. This keeps run starts strictly increasing, which result relies on.
    if (!m_runs.empty() && m_runs.back().start == m_text.size()) {
        m_runs.back().format = format;
        m_runs.back().attachment = attachment;
        return;
    }
    // Text in the same format extends the current run. An attachment on either side forces a new
    // run, so an attachment run holds only its one character.
    if (!m_runs.empty() && attachment.isEmpty() && m_runs.back().attachment.isEmpty()
        && m_runs.back().format == format)
        return;
    m_runs.push_back({ m_text.size(), format, attachment });
}

// \uN gives UTF-16 units one at a time, so a pair may come broken or half.
void RTFDocumentBuilder::replaceLoneSurrogates()
{
    // A high surrogate followed by a low one is kept by stepping over both. Any other surrogate,
    // such as a low one first or a high one at the very end, becomes U+FFFD.
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            m_text[i] = QChar::ReplacementCharacter;
    }
}

AttributedString RTFDocumentBuilder::result(
    const QHash<int, RTFFont>& fonts, const QList<QColor>& colors, int defaultFont) const
{
    // Every character has one run (its characters' format) and one paragraph (its lines'); each
    // stretch where neither changes gets both sets of attributes.
    MutableAttributedString string(m_text);
    // Characters of the same format share one attribute map, built once per format.
    QHash<RTFCharFormat, QVariantMap> charCache;
    std::size_t run = 0;
    std::size_t paragraph = 0;
    qsizetype position = 0;
    while (position < m_text.size() && run < m_runs.size()) {
        // Moves to the last run starting at or before position, and to the first paragraph ending
        // after it, except that the last paragraph is never passed.
        while (run + 1 < m_runs.size() && m_runs[run + 1].start <= position)
            ++run;
        while (paragraph + 1 < m_paragraphs.size() && m_paragraphs[paragraph].end <= position)
            ++paragraph;
        const qsizetype runEnd = run + 1 < m_runs.size() ? m_runs[run + 1].start : m_text.size();
        const qsizetype paragraphEnd
            = paragraph < m_paragraphs.size() ? m_paragraphs[paragraph].end : m_text.size();
        // A stretch ends at whichever boundary comes first but always covers at least one
        // character, so the loop always advances. For example, runs starting at 0 and 4 with a
        // paragraph ending at 6 give the stretches [0,4) and [4,6).
        const qsizetype end = std::max(position + 1, std::min(runEnd, paragraphEnd));

        const Run& r = m_runs[run];
        auto cached = charCache.constFind(r.format);
        if (cached == charCache.constEnd())
            cached = charCache.insert(r.format, characterAttributes(r.format, fonts, colors, defaultFont));
        QVariantMap attributes = *cached;
        // With no paragraph recorded at all, no paragraph style is set.
        if (paragraph < m_paragraphs.size())
            attributes.insert(NSParagraphStyleAttributeName,
                QVariant::fromValue(paragraphStyle(m_paragraphs[paragraph].format)));
        if (!r.attachment.isEmpty())
            attributes.insert(NSAttachmentAttributeName,
                QVariant::fromValue(TextAttachment { TextAttachment::Cell::Image, r.attachment }));
        string.setAttributes(attributes, Range { position, end - position });
        position = end;
    }
    return string;
}
