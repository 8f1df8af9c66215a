/*
 * Derives the toolbar greys from the application palette and fixed values, and builds the toolbar
 * background gradient from them.
 */
#include "ToolBarColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace ToolBarColor
{

QColor toolBarGray()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Midlight);
}

QColor lightenedColor(const QColor& color)
{
    if (!color.isValid())
        return color;
    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    float alpha = 0;
    // The colour is converted with toRgb first, so HSV is computed the same way whatever its spec.
    // For example, S 0.1 and V 0.98 become S 0 and V 1.
    color.toRgb().getHsvF(&hue, &saturation, &brightness, &alpha);
    saturation = std::max(0.0f, saturation - 0.175f);
    brightness = std::min(1.0f, brightness + 0.04f);
    return QColor::fromHsvF(hue, saturation, brightness, alpha).toRgb();
}

QColor secondarySelectedControlColor()
{
    return QColor(212, 212, 212);
}

BLGradient backgroundGradient()
{
    const QColor gray = toolBarGray();
    // qGray weights red, green and blue. A grey level of 227 gives (227 + 4) / 255, and any level
    // from 251 up clamps to white.
    const double white = std::min(1.0, qGray(gray.rgb()) / 255.0 + 4.0 / 255.0);
    const QColor top = QColor::fromRgbF(float(white), float(white), float(white), gray.alphaF());
    return BLGradient::gradientWithBeginningColor(top, secondarySelectedControlColor(), -90.0);
}

} // namespace ToolBarColor
