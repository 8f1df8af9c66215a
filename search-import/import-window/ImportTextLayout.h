#pragma once

#include "Range.h"

#include <QRectF>
#include <algorithm>

// The geometry of the import text that the areas need, in the view's document coordinates
// (y grows downwards). A glyph is one UTF-16 unit of the text.
class ImportTextLayout
{
public:
    virtual ~ImportTextLayout() = default;

    // Down, a rectangle covers a line when it lies across more of its height than this: frames
    // rounded out to whole points never take in a neighbouring line.
    static constexpr double kMinimumLineCover = 1.0;
    static bool coversLine(const QRectF& rect, const QRectF& line)
    {
        return std::min(rect.bottom(), line.bottom()) - std::max(rect.top(), line.top()) > kMinimumLineCover;
    }

    // The glyphs of every paragraph (a line of the text, up to and with its line end) one of whose
    // laid-out lines the rectangle covers, even partly, whatever it spans across; first to last,
    // {NotFound, 0} when it covers none.
    virtual Range glyphRangeForBoundingRect(const QRectF& rect) const = 0;
    // The union of the glyphs' rectangles; a null rectangle for an empty range.
    virtual QRectF boundingRectForGlyphRange(Range range) const = 0;
    // One glyph's rectangle: its advance across, its line's height down.
    virtual QRectF boundingRectForGlyph(qsizetype index) const = 0;
};
