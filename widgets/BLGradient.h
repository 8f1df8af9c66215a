/*
 * Keeps one angle beside CTGradient's stops. The angle-less fillRect and fillBezierPath pass it
 * on, and the using-declarations keep the base overloads that take an explicit angle.
 */
#pragma once

#include "CTGradient.h"

// A gradient that carries its angle, so a view keeps one fill object.
class BLGradient : public CTGradient
{
public:
    // Has no stops and angle 0, so filling it paints white.
    BLGradient() = default;
    explicit BLGradient(const CTGradient& gradient, double angle = 0.0);

    static BLGradient gradientWithBeginningColor(const QColor& begin, const QColor& end, double angle = 0.0);

    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }

    using CTGradient::fillBezierPath;
    using CTGradient::fillRect;
    void fillRect(QPainter& painter, const QRectF& rect) const
    {
        CTGradient::fillRect(painter, rect, m_angle);
    }
    void fillBezierPath(QPainter& painter, const QPainterPath& path) const
    {
        CTGradient::fillBezierPath(painter, path, m_angle);
    }

    // Keeps the angle.
    BLGradient gradientWithAlphaComponent(double alpha) const;

private:
    double m_angle = 0.0;
};
