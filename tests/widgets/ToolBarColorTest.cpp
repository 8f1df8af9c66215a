/*
 * Tests ToolBarColor's lightened colour, its tool bar grey taken from the application palette, and
 * its background gradient. The gradient is checked both through its colour stops and by painting
 * it onto a strip and sampling the top and bottom rows.
 */
#include "ToolBarColor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <gtest/gtest.h>

// Worked from the cases: saturation drops by 0.175 and brightness rises by 0.04, both clamped to
// 0..1, so dark blue goes from 0.5 and 0.3 to 0.325 and 0.34, and a pale colour ends at 0 and 1.
TEST(ToolBarColor, LightenedColor)
{
    struct Case {
        const char* name;
        QColor color;
        float saturation;
        float brightness;
    };
    const QList<Case> cases = {
        { "red loses saturation", QColor::fromRgbF(1, 0, 0), 0.825f, 1.0f },
        { "dark blue gains brightness", QColor::fromHsvF(0.6f, 0.5f, 0.3f), 0.325f, 0.34f },
        { "grey stays unsaturated", QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0.0f, 0.54f },
        { "a pale colour is not pushed below zero", QColor::fromHsvF(0.3f, 0.1f, 0.98f), 0.0f, 1.0f },
    };
    for (const Case& c : cases) {
        const QColor lightened = ToolBarColor::lightenedColor(c.color);
        EXPECT_EQ(lightened.spec(), QColor::Rgb) << c.name;
        EXPECT_NEAR(lightened.hsvSaturationF(), c.saturation, 0.005) << c.name;
        EXPECT_NEAR(lightened.valueF(), c.brightness, 0.005) << c.name;
        // Hue is compared only for saturated results, since Qt reports no meaningful hue for a
        // grey.
        if (c.saturation > 0) {
            EXPECT_NEAR(lightened.hsvHueF(), c.color.hsvHueF(), 0.005) << c.name;
        }
    }
    // Alpha passes through unchanged, and an invalid colour stays invalid.
    const QColor translucent = ToolBarColor::lightenedColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.25f));
    EXPECT_NEAR(translucent.alphaF(), 0.25, 0.005);
    EXPECT_FALSE(ToolBarColor::lightenedColor(QColor()).isValid());
}

TEST(ToolBarColor, ToolBarGrayIsThePaletteHighlight)
{
    const QColor gray = ToolBarColor::toolBarGray();
    EXPECT_TRUE(gray.isValid());
    EXPECT_EQ(gray, QGuiApplication::palette().color(QPalette::Active, QPalette::Midlight));
}

TEST(ToolBarColor, BackgroundRunsFromARaisedToolBarGreyDownToTheSelectionGrey)
{
    const BLGradient gradient = ToolBarColor::backgroundGradient();
    EXPECT_EQ(gradient.angle(), -90.0);
    const QColor top = gradient.colorAt(0.0);
    // The top stop is the grey's gray level raised by 4, capped at 255.
    const int raised = std::min(255, qGray(ToolBarColor::toolBarGray().rgb()) + 4);
    EXPECT_NEAR(top.red(), raised, 1);
    EXPECT_EQ(top.red(), top.green());
    EXPECT_EQ(top.green(), top.blue());
    EXPECT_EQ(top.alpha(), ToolBarColor::toolBarGray().alpha());
    EXPECT_EQ(gradient.colorAt(1.0).rgb(), ToolBarColor::secondarySelectedControlColor().rgb());

    // Painted on a strip, the top row is the first colour and the bottom row the last.
    QImage strip(8, 40, QImage::Format_ARGB32);
    // A black fill beneath shows the gradient replacing it rather than leaving the strip's
    // starting value.
    strip.fill(Qt::black);
    QPainter painter(&strip);
    gradient.fillRect(painter, QRectF(strip.rect()));
    painter.end();
    // Tolerance of 3 allows for interpolation and rounding in the painted rows.
    EXPECT_NEAR(qRed(strip.pixel(4, 0)), raised, 3);
    EXPECT_NEAR(qRed(strip.pixel(4, 39)), 212, 3);
}
