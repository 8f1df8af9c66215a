/*
 * Checks the rounded-rectangle path builder and its fill and stroke helpers. A radius too large is
 * capped, so the path built with it must equal, element for element, the one built with the capped
 * radius. expectOnRoundedOutline then samples the path and checks each point lies on a straight
 * side or on a corner arc. Zero, negative and NaN radii must give a plain rectangle.
 */
#include "CocoaDevCategory.h"

#include <QPainter>
#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>

using CocoaDevCategory::bezierPathWithRoundRectInRect;

namespace
{

// Lists every element, control points included, so comparing lists compares how the paths were
// built, not only their outlines.
QList<QPointF> points(const QPainterPath& path)
{
    QList<QPointF> list;
    for (int i = 0; i < path.elementCount(); ++i)
        list << QPointF(path.elementAt(i));
    return list;
}

// Every point along the path lies on the rectangle's straight sides or on a corner arc of the
// given radius around the right centre.
void expectOnRoundedOutline(const QPainterPath& path, const QRectF& rect, qreal radius)
{
    // Samples 401 points from the start to the end of the path.
    for (int step = 0; step <= 400; ++step) {
        const QPointF p = path.pointAtPercent(step / 400.0);
        const bool cornerX = p.x() < rect.left() + radius - 1e-6 || p.x() > rect.right() - radius + 1e-6;
        const bool cornerY = p.y() < rect.top() + radius - 1e-6 || p.y() > rect.bottom() - radius + 1e-6;
        // A point counts as a corner point only when it is inside the radius band in both x and y;
        // the 1e-6 slack sends points where an arc meets a side to the side check. The 0.05 allows
        // for Bézier arcs not being exact circles.
        if (cornerX && cornerY) {
            const QPointF centre(p.x() < rect.center().x() ? rect.left() + radius : rect.right() - radius,
                p.y() < rect.center().y() ? rect.top() + radius : rect.bottom() - radius);
            EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), radius, 0.05)
                << step << ": " << p.x() << "," << p.y();
        } else {
            const bool onSide = qAbs(p.x() - rect.left()) < 1e-6 || qAbs(p.x() - rect.right()) < 1e-6
                || qAbs(p.y() - rect.top()) < 1e-6 || qAbs(p.y() - rect.bottom()) < 1e-6;
            EXPECT_TRUE(onSide) << step << ": " << p.x() << "," << p.y();
        }
    }
}

} // namespace

TEST(CocoaDevCategory, RoundedRectangleFollowsTheCappedRadius)
{
    const struct {
        QRectF rect;
        qreal radius;
        qreal capped;
    } cases[] = {
        { QRectF(0, 0, 100, 40), 8, 8 },
        { QRectF(10, 20, 100, 20), 50, 10 }, // a pill
        { QRectF(-30, 5, 12, 60), 6, 6 },
        { QRectF(0, 0, 30, 30), 15, 15 }, // a circle
        { QRectF(2.5, 3.5, 50.25, 10.5), 4.75, 4.75 },
    };
    for (const auto& c : cases) {
        const QPainterPath path = bezierPathWithRoundRectInRect(c.rect, c.radius);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.rect.left(), 1e-9);
        EXPECT_NEAR(bounds.top(), c.rect.top(), 1e-9);
        EXPECT_NEAR(bounds.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(bounds.height(), c.rect.height(), 1e-9);
        // It starts where the arc at the minimum x and y corner begins, and is closed.
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(c.rect.left(), c.rect.top() + c.capped));
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(path.elementAt(0)));
        EXPECT_EQ(points(path), points(bezierPathWithRoundRectInRect(c.rect, c.capped)));
        expectOnRoundedOutline(path, c.rect, c.capped);
        // A point 0.2 of the radius in from the corner on both axes lies 0.8 × √2 ≈ 1.13 radii
        // from the arc's centre, so outside the rounded corner.
        EXPECT_FALSE(path.contains(c.rect.topLeft() + QPointF(c.capped * 0.2, c.capped * 0.2)));
        EXPECT_TRUE(path.contains(c.rect.center()));
    }
}

TEST(CocoaDevCategory, NoRadiusGivesThePlainRectangle)
{
    const QRectF rect(5, 10, 40, 20);
    const QList<QPointF> corners
        = { QPointF(5, 10), QPointF(45, 10), QPointF(45, 30), QPointF(5, 30), QPointF(5, 10) };
    // Each gives the four corners from top left, clockwise, and back to the start.
    for (const qreal radius : { 0.0, -4.0, qQNaN() })
        EXPECT_EQ(points(bezierPathWithRoundRectInRect(rect, radius)), corners) << radius;
    // For a zero-wide rectangle half the shorter side is 0, so the radius leaves nothing to round
    // and the bounds stay zero wide.
    EXPECT_EQ(bezierPathWithRoundRectInRect(QRectF(5, 10, 0, 20), 3).boundingRect(), QRectF(5, 10, 0, 20));
}

TEST(CocoaDevCategory, FillAndStrokeUseThePaintersBrushAndPen)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::red);
        CocoaDevCategory::fillRoundRectInRect(painter, QRectF(0, 0, 20, 20), 8);
        painter.setPen(QPen(Qt::blue, 2));
        CocoaDevCategory::strokeRoundRectInRect(painter, QRectF(4, 4, 12, 12), 0);
    }
    // Radius 8 cuts the corner, leaving (0, 0) unpainted, while (10, 1) lies along the straight
    // top edge and is filled.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // cut corner
    EXPECT_EQ(image.pixelColor(10, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
    // The 2-wide pen centred on the edge at y = 4 covers pixel row 4.
    EXPECT_EQ(image.pixelColor(10, 4), QColor(Qt::blue));
}
