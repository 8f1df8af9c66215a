/*
 * Checks CTGradient and BLGradient in several ways: colours worked out between stops, the order of
 * stops that share a position, the axis chosen for a rectangle and angle, and fills of rectangles
 * and paths into blank images read back pixel by pixel. It also covers copies that take a new
 * alpha and a round trip through a QVariantMap archive, including archives that must be refused.
 * Colours returned directly are held to one step in 255. Painted pixels get eight steps, because
 * they pass through 8-bit image channels.
 */
#include "BLGradient.h"
#include "CTGradient.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace
{

const QColor Red = QColor::fromRgbF(1, 0, 0, 1);
const QColor Blue = QColor::fromRgbF(0, 0, 1, 1);
const QColor Green = QColor::fromRgbF(0, 1, 0, 1);

void expectColor(const QColor& actual, double r, double g, double b, double a, const std::string& where)
{
    // One step in 255, so a component that rounds to the neighbouring 8-bit value still passes.
    constexpr double tolerance = 1.0 / 255;
    EXPECT_NEAR(actual.redF(), r, tolerance) << where;
    EXPECT_NEAR(actual.greenF(), g, tolerance) << where;
    EXPECT_NEAR(actual.blueF(), b, tolerance) << where;
    EXPECT_NEAR(actual.alphaF(), a, tolerance) << where;
}

// A pixel's colour is the gradient's only up to the 8 bits of the image and the gradient's lookup
// table; a few steps of 255 tell one end from the other well enough.
void expectPixel(const QImage& image, int x, int y, const QColor& expected, const std::string& where)
{
    const QColor actual = image.pixelColor(x, y);
    constexpr double tolerance = 8.0 / 255;
    EXPECT_NEAR(actual.redF(), expected.redF(), tolerance) << where;
    EXPECT_NEAR(actual.greenF(), expected.greenF(), tolerance) << where;
    EXPECT_NEAR(actual.blueF(), expected.blueF(), tolerance) << where;
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), tolerance) << where;
}

// A premultiplied image filled transparent reads alpha 0 wherever a fill leaves it untouched,
// which is what the outside-the-circle check relies on.
QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(CTGradient, EvaluatesLinearlyBetweenStopsAndHoldsTheEndColoursOutside)
{
    // With stops at 0.25 and 0.75, position 0.5 lies halfway, so each channel is the mean: red
    // (1+0)/2 = 0.5, blue 0.5, alpha (1+0.5)/2 = 0.75. At 0.625, three quarters of the way: red
    // 0.25, blue 0.75, alpha 1 − 0.5·0.75 = 0.625. Below 0.25 the first stop's colour holds, and
    // above 0.75 the last one's does.
    CTGradient gradient;
    gradient.addColorStop(QColor::fromRgbF(1, 0, 0, 1), 0.25);
    gradient.addColorStop(QColor::fromRgbF(0, 0, 1, 0.5), 0.75);
    const struct {
        double position;
        double r, g, b, a;
    } cases[] = {
        { -1.0, 1, 0, 0, 1 },
        { 0.0, 1, 0, 0, 1 },
        { 0.25, 1, 0, 0, 1 },
        { 0.5, 0.5, 0, 0.5, 0.75 },
        { 0.625, 0.25, 0, 0.75, 0.625 },
        { 0.75, 0, 0, 1, 0.5 },
        { 1.0, 0, 0, 1, 0.5 },
        { 2.0, 0, 0, 1, 0.5 },
    };
    for (const auto& c : cases)
        expectColor(gradient.colorAt(c.position), c.r, c.g, c.b, c.a, "at " + std::to_string(c.position));
}

TEST(CTGradient, WithoutStopsIsOpaqueWhiteEverywhere)
{
    // No stops have been added, so colorAt gives opaque white at every position, and a fill at any
    // angle paints white.
    const CTGradient gradient;
    for (double position : { -0.5, 0.0, 0.5, 1.0 })
        expectColor(gradient.colorAt(position), 1, 1, 1, 1, "at " + std::to_string(position));

    QImage image = blankImage(10, 10);
    QPainter painter(&image);
    gradient.fillRect(painter, QRectF(0, 0, 10, 10), 30);
    painter.end();
    expectPixel(image, 5, 5, Qt::white, "middle");
}

TEST(CTGradient, StopsAtOnePositionKeepTheirOrderOfInsertion)
{
    // The stops go in out of order. colorStops comes back sorted by position, with the two stops
    // at 0.5 kept in insertion order: Red at 0.0, Red at 0.5, Green at 0.5, Blue at 1.0.
    CTGradient gradient;
    gradient.addColorStop(Blue, 1.0);
    gradient.addColorStop(Red, 0.5);
    gradient.addColorStop(Green, 0.5);
    gradient.addColorStop(Red, 0.0);
    const std::vector<CTGradient::ColorStop>& stops = gradient.colorStops();
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].position, 0.0);
    EXPECT_EQ(stops[1].red, 1.0);
    EXPECT_EQ(stops[2].green, 1.0);
    EXPECT_EQ(stops[3].blue, 1.0);
    // A hard edge: the earlier stop's colour at the position, the later one's just after.
    expectColor(gradient.colorAt(0.5), 1, 0, 0, 1, "at the edge");
    // 0.75 is halfway from Green at 0.5 to Blue at 1.0, giving green 0.5 and blue 0.5.
    expectColor(gradient.colorAt(0.75), 0, 0.5, 0.5, 1, "after the edge");
}

TEST(CTGradient, AxisCoversTheRectangleAlongTheAngle)
{
    // In the cases, 0 runs left to right along the bottom edge, and 90 runs bottom to top up the
    // left edge. 180 runs right to left at mid-height, and −90 runs top to bottom at the middle x.
    // Each axis spans the full width or height.
    const QRectF rect(10, 20, 100, 50);
    const struct {
        double angle;
        QLineF axis;
    } cases[] = {
        { 0, QLineF(10, 70, 110, 70) },
        { 90, QLineF(10, 70, 10, 20) },
        { 180, QLineF(110, 45, 10, 45) },
        { -90, QLineF(60, 20, 60, 70) },
    };
    for (const auto& c : cases) {
        // Endpoints are compared within 1e-9 rather than exactly, to allow rounding in the
        // computed coordinates.
        const QLineF axis = CTGradient::axisForRect(rect, c.angle);
        EXPECT_NEAR(axis.p1().x(), c.axis.p1().x(), 1e-9) << c.angle;
        EXPECT_NEAR(axis.p1().y(), c.axis.p1().y(), 1e-9) << c.angle;
        EXPECT_NEAR(axis.p2().x(), c.axis.p2().x(), 1e-9) << c.angle;
        EXPECT_NEAR(axis.p2().y(), c.axis.p2().y(), 1e-9) << c.angle;
    }
    // At 45 degrees across a square the axis is its diagonal from bottom left to top right.
    const QLineF diagonal = CTGradient::axisForRect(QRectF(0, 0, 40, 40), 45);
    EXPECT_NEAR(diagonal.p1().x(), 0, 1e-9);
    EXPECT_NEAR(diagonal.p1().y(), 40, 1e-9);
    EXPECT_NEAR(diagonal.p2().x(), 40, 1e-9);
    EXPECT_NEAR(diagonal.p2().y(), 0, 1e-9);
}

TEST(CTGradient, FillsRectanglesFromTheStartColourToTheEndColour)
{
    // Each case samples the two ends of the axis and the centre. For all three angles the centre
    // (50, 50) is at the axis midpoint, so it reads halfway between red and blue: (0.5, 0, 0.5).
    const CTGradient gradient = CTGradient::gradientWithBeginningColor(Red, Blue);
    const struct {
        double angle;
        QPoint start, end;
    } cases[] = {
        { 0, QPoint(0, 50), QPoint(99, 50) },
        { 90, QPoint(50, 99), QPoint(50, 0) },
        { 45, QPoint(0, 99), QPoint(99, 0) },
    };
    for (const auto& c : cases) {
        QImage image = blankImage(100, 100);
        QPainter painter(&image);
        gradient.fillRect(painter, QRectF(0, 0, 100, 100), c.angle);
        painter.end();
        const std::string angle = std::to_string(c.angle);
        expectPixel(image, c.start.x(), c.start.y(), Red, "start at " + angle);
        expectPixel(image, c.end.x(), c.end.y(), Blue, "end at " + angle);
        expectPixel(image, 50, 50, QColor::fromRgbF(0.5, 0, 0.5, 1), "middle at " + angle);
    }
}

TEST(CTGradient, FillsAPathAlongTheAngleAcrossItsOwnExtentOnly)
{
    // The circle spans 20 to 80 on both axes. The fill maps the path's own vertical extent to
    // 0..1, so the image's 100-pixel height plays no part.
    QPainterPath circle;
    circle.addEllipse(QRectF(20, 20, 60, 60));
    const CTGradient gradient = CTGradient::gradientWithBeginningColor(Red, Blue);

    QImage image = blankImage(100, 100);
    QPainter painter(&image);
    gradient.fillBezierPath(painter, circle, 90);
    painter.end();
    // From the circle's bottom (y 80) at 0.0 to its top (y 20) at 1.0, whatever the image's size.
    for (int y : { 21, 35, 50, 65, 78 })
        expectPixel(image, 50, y, gradient.colorAt((80 - (y + 0.5)) / 60), "row " + std::to_string(y));
    // (22, 22) is inside the circle's bounding box but about 39.6 pixels from its centre (50, 50),
    // beyond the radius of 30, so nothing is painted there.
    expectPixel(image, 22, 22, Qt::transparent, "outside the circle");
}

TEST(CTGradient, CopiesWithAnotherAlpha)
{
    // gradientWithAlphaComponent sets every stop's alpha to 0.2, both the opaque stops and the end
    // stop's 0.4, and keeps each position and colour channel.
    CTGradient gradient = CTGradient::gradientWithBeginningColor(Red, QColor::fromRgbF(0, 0, 1, 0.4));
    gradient.addColorStop(Green, 0.5);
    const CTGradient faint = gradient.gradientWithAlphaComponent(0.2);
    ASSERT_EQ(faint.colorStops().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(faint.colorStops()[i].alpha, 0.2);
        EXPECT_EQ(faint.colorStops()[i].position, gradient.colorStops()[i].position);
        EXPECT_EQ(faint.colorStops()[i].green, gradient.colorStops()[i].green);
    }
}

TEST(BLGradient, KeepsItsAngleThroughCopiesAndFills)
{
    // The BLGradient keeps its angle through alpha copies and plain copies. fillRect takes no
    // angle and uses the stored 90, so the start colour lands at the bottom and the end colour at
    // the top.
    const BLGradient gradient = BLGradient::gradientWithBeginningColor(Red, Blue, 90);
    EXPECT_EQ(gradient.gradientWithAlphaComponent(0.5).angle(), 90);
    EXPECT_EQ(gradient.gradientWithAlphaComponent(0.5).colorStops()[1].alpha, 0.5);
    const BLGradient copy = gradient;
    EXPECT_EQ(copy.angle(), 90);

    QImage image = blankImage(20, 20);
    QPainter painter(&image);
    copy.fillRect(painter, QRectF(0, 0, 20, 20));
    painter.end();
    expectPixel(image, 10, 19, Red, "bottom");
    expectPixel(image, 10, 0, Blue, "top");
}

TEST(CTGradient, ArchiveReadsBackTheSameStops)
{
    CTGradient gradient = CTGradient::gradientWithBeginningColor(Red, QColor::fromRgbF(0, 0, 1, 0.5));
    gradient.addColorStop(Green, 0.5);
    const QVariantMap archive = gradient.encodeWithCoder();
    EXPECT_EQ(archive.value("CTGradientBlendingMode").toInt(), 0);
    EXPECT_EQ(archive.value("CTGradientElementCount").toInt(), 3);
    EXPECT_EQ(archive.value("$9").toDouble(), 0.5); // the second stop's position

    QString error;
    // initWithCoder returns an empty optional and fills the error text on failure. The round trip
    // is checked at the stops and between them.
    const std::optional<CTGradient> read = CTGradient::initWithCoder(archive, &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->colorStops().size(), 3u);
    for (double position : { 0.0, 0.3, 0.5, 0.9, 1.0 }) {
        const QColor expected = gradient.colorAt(position);
        expectColor(read->colorAt(position), expected.redF(), expected.greenF(), expected.blueF(),
            expected.alphaF(), "at " + std::to_string(position));
    }
}

TEST(CTGradient, BadArchivesAreRefusedWithAReason)
{
    const QVariantMap good = CTGradient::gradientWithBeginningColor(Red, Blue).encodeWithCoder();
    // An invalid QVariant means remove the key; any other value replaces it, so each case differs
    // from a good archive in one key only.
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap archive = good;
        if (value.isValid())
            archive.insert(key, value);
        else
            archive.remove(key);
        return archive;
    };
    const struct {
        const char* what;
        QVariantMap archive;
    } cases[] = {
        { "empty", {} },
        { "no count", with("CTGradientElementCount", {}) },
        { "negative count", with("CTGradientElementCount", -1) },
        { "count beyond the values", with("CTGradientElementCount", 1000000000) },
        { "unknown blending mode", with("CTGradientBlendingMode", 2) },
        { "missing value", with("$7", {}) },
        { "value not a number", with("$2", "blue") },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(CTGradient::initWithCoder(c.archive, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}
