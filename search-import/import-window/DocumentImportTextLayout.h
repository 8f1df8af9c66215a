#pragma once

#include "ImportTextLayout.h"
#include "SoftParagraphBreaks.h"

#include <QTextBlock>

class QTextDocument;

// ImportTextLayout read from a QTextDocument's own layout (document coordinates). Lays out the
// document as far as asked. Glyph indexes are those of the text without its soft breaks, and a
// paragraph cut into pieces by them counts as one.
class DocumentImportTextLayout : public ImportTextLayout
{
public:
    explicit DocumentImportTextLayout(const QTextDocument* document)
        : m_document(document)
        , m_breaks(document)
    {
    }

    Range glyphRangeForBoundingRect(const QRectF& rect) const override;
    QRectF boundingRectForGlyphRange(Range range) const override;
    QRectF boundingRectForGlyph(qsizetype index) const override;

private:
    // Calls `line` with each laid-out line of the blocks from `first` on (document position of
    // its first glyph, count of positions with its block's break, its rectangle) until it
    // answers false.
    template <typename Visitor> void forEachLine(QTextBlock first, Visitor line) const;

    const QTextDocument* m_document;
    SoftParagraphBreaks m_breaks;
};
