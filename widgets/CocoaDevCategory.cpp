/*
 * Builds closed rounded-rectangle paths and fills or strokes them with whatever brush or pen the
 * painter already holds. The two painting helpers rebuild the path on every call, so no shape is
 * kept between calls.
 */
#include "CocoaDevCategory.h"

#include <QPainter>
#include <QtMath>

namespace CocoaDevCategory
{

QPainterPath bezierPathWithRoundRectInRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // A NaN radius becomes 0, and any other radius is capped at half the shorter side. For
    // example, a 40×10 rect with radius 8 gets radius 5, which gives semicircular ends.
    radius = qIsNaN(radius) ? 0 : qMin(radius, qMin(rect.width(), rect.height()) * 0.5);
    // Written as !(radius > 0) so that zero and negative radii both take the square-cornered path.
    if (!(radius > 0)) {
        path.moveTo(rect.left(), rect.top());
        path.lineTo(rect.right(), rect.top());
        path.lineTo(rect.right(), rect.bottom());
        path.lineTo(rect.left(), rect.bottom());
        path.closeSubpath();
        return path;
    }

    // The corners of this inset rectangle are the centres of the four corner arcs.
    const QRectF inner = rect.adjusted(radius, radius, -radius, -radius);
    // Angles run counter-clockwise with y up; QPainterPath counts them with y down, hence the
    // negated start and sweep.
    const auto arc = [&](const QPointF& centre, qreal fromDegrees) {
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        path.arcTo(box, -fromDegrees, -90);
    };
    // Each arcTo first draws a line from the current point to the start of its arc, so the four
    // straight sides come from the arcs themselves.
    path.moveTo(inner.left() - radius, inner.top());
    arc(inner.topLeft(), 180);
    arc(inner.topRight(), 270);
    arc(inner.bottomRight(), 0);
    arc(inner.bottomLeft(), 90);
    path.closeSubpath();
    return path;
}

void fillRoundRectInRect(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.fillPath(bezierPathWithRoundRectInRect(rect, radius), painter.brush());
}

void strokeRoundRectInRect(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.strokePath(bezierPathWithRoundRectInRect(rect, radius), painter.pen());
}

} // namespace CocoaDevCategory
