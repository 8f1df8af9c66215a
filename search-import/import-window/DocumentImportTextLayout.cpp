/*
 * Maps rectangles in document coordinates to ranges of glyph indexes and back, by walking the
 * QTextDocument's block layouts line by line. Document positions become glyph indexes, and glyph
 * indexes become positions, through m_breaks. A rectangle's range is widened to whole paragraphs
 * as SoftParagraphBreaks reports them. The two bounding-rect methods measure whole laid-out lines,
 * or a single glyph's own width.
 */
#include "DocumentImportTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

template <typename Visitor> void DocumentImportTextLayout::forEachLine(QTextBlock block, Visitor visit) const
{
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    for (; block.isValid(); block = block.next()) {
        // Line rectangles are put into document coordinates by adding the block's top left, taken
        // from the document layout.
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // The block's line end belongs to its last line.
            qsizetype length = line.textLength();
            // The last block has no following break, so the document's final paragraph separator
            // is never counted as part of a line.
            if (i == lines->lineCount() - 1 && block.next().isValid())
                ++length;
            if (!visit(qsizetype(block.position() + line.textStart()), length,
                    line.naturalTextRect().translated(origin)))
                return;
        }
    }
}

Range DocumentImportTextLayout::glyphRangeForBoundingRect(const QRectF& rect) const
{
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    // Starts at the line nearest the rectangle's top; a negative hit is taken as the document's
    // start.
    int position = layout->hitTest(QPointF(0, rect.top()), Qt::FuzzyHit);
    QTextBlock block = m_document->findBlock(std::max(position, 0));
    // The block found may start below the line the rectangle's top is on.
    if (block.previous().isValid())
        block = block.previous();
    qsizetype first = Range::NotFound;
    qsizetype end = 0;
    for (; block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        bool covered = false;
        bool below = false;
        for (int i = 0; i < lines->lineCount() && !covered && !below; ++i) {
            const QRectF line = lines->lineAt(i).naturalTextRect().translated(origin);
            below = line.top() >= rect.bottom();
            covered = !below && coversLine(rect, line);
        }
        // A line at or below the rectangle's bottom, met before any covered line, ends the search:
        // later blocks lie lower still.
        if (below && !covered)
            break;
        if (!covered)
            continue;
        // The whole paragraph, with its line end: a wrapped line is never cut.
        if (first == Range::NotFound)
            first = SoftParagraphBreaks::paragraphStart(block).position();
        // The loop goes on after the paragraph's last block, and `end` grows with each covered
        // paragraph, so uncovered paragraphs between two covered ones fall inside the range too.
        block = SoftParagraphBreaks::paragraphEnd(block);
        end = block.position() + block.length();
    }
    // The final paragraph separator is not text: for blocks "ab" and "cd", characterCount is 6 and
    // the last block ends at 6, which is clamped to 5.
    const int characters = m_document->characterCount() - 1;
    end = std::min<qsizetype>(end, characters);
    if (first == Range::NotFound || end <= first)
        return { Range::NotFound, 0 };
    const qsizetype textFirst = m_breaks.textIndex(int(first));
    return { textFirst, m_breaks.textIndex(int(end)) - textFirst };
}

QRectF DocumentImportTextLayout::boundingRectForGlyphRange(Range range) const
{
    if (range.location == Range::NotFound || range.length <= 0)
        return {};
    // Across, only the glyphs themselves.
    if (range.length == 1)
        return boundingRectForGlyph(range.location);
    const int first = m_breaks.documentPosition(range.location);
    // `end` is one past the last glyph's position, so a line starting there is left out: with
    // lines at 10 (length 5) and 15, positions 12 to 14 take only the first line.
    const int end = m_breaks.documentPosition(maxRange(range) - 1) + 1;
    QRectF bounds;
    forEachLine(m_document->findBlock(first), [&](qsizetype start, qsizetype length, const QRectF& line) {
        if (start >= end)
            return false;
        if (start + length > first)
            bounds = bounds.isNull() ? line : bounds.united(line);
        return true;
    });
    return bounds;
}

QRectF DocumentImportTextLayout::boundingRectForGlyph(qsizetype index) const
{
    const int position = m_breaks.documentPosition(index);
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || !block.layout())
        return {};
    const QTextLayout* lines = block.layout();
    const int inBlock = position - block.position();
    // The position is clamped into the block, so a position at the block's break still finds the
    // block's last line.
    const QTextLine line = lines->lineForTextPosition(std::min(inBlock, std::max(block.length() - 1, 0)));
    if (!line.isValid())
        return {};
    const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    const qreal left = line.cursorToX(inBlock);
    // A position past its line's text, such as the break, gets zero width; min and abs keep the
    // width positive for right-to-left glyphs, whose right lies left of their left.
    const qreal right
        = inBlock + 1 <= line.textStart() + line.textLength() ? line.cursorToX(inBlock + 1) : left;
    const QRectF rect = line.rect().translated(origin);
    return QRectF(origin.x() + std::min(left, right), rect.top(), std::abs(right - left), rect.height());
}
