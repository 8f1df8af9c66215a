/*
 * Wraps the CTGradient results in a BLGradient. The static constructor takes an angle, and the
 * alpha copy keeps this gradient's angle.
 */
#include "BLGradient.h"

BLGradient::BLGradient(const CTGradient& gradient, double angle)
    : CTGradient(gradient)
    , m_angle(angle)
{
}

BLGradient BLGradient::gradientWithBeginningColor(const QColor& begin, const QColor& end, double angle)
{
    return BLGradient(CTGradient::gradientWithBeginningColor(begin, end), angle);
}

BLGradient BLGradient::gradientWithAlphaComponent(double alpha) const
{
    return BLGradient(CTGradient::gradientWithAlphaComponent(alpha), m_angle);
}
