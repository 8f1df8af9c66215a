/*
 * Holds colour stops sorted by position, evaluates them by linear interpolation, and paints them
 * through QLinearGradient. colorAt gives the colour at any position. qtStops uses it to fit the
 * stops to Qt's 0 to 1 range, axisForRect turns an angle into the gradient line, and fillRect
 * combines the two. fillBezierPath reuses fillRect in a rotated frame. encodeWithCoder and
 * initWithCoder write and read the stops as a flat keyed map.
 */
#include "CTGradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace
{

const QString BlendingModeKey = QStringLiteral("CTGradientBlendingMode");
const QString ElementCountKey = QStringLiteral("CTGradientElementCount");
// Each stop takes five numbers, in the order red, green, blue, alpha, position, so stop i reads
// keys $(5i) to $(5i+4).
constexpr int ValuesPerStop = 5;

QString sequentialKey(qsizetype n)
{
    return QStringLiteral("$%1").arg(n);
}

std::optional<double> number(const QVariant& value)
{
    bool ok = false;
    const double result = value.toDouble(&ok);
    // Rejects values that are not numbers, and infinities and NaN, which would break ordering and
    // interpolation.
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

QColor colorOf(double red, double green, double blue, double alpha)
{
    // Stored channels may lie outside 0 to 1, for example after reading an archive, so they are
    // clamped only when a colour is made.
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha)));
}

QColor colorOf(const CTGradient::ColorStop& stop)
{
    return colorOf(stop.red, stop.green, stop.blue, stop.alpha);
}

// Qt's stops lie within 0.0 and 1.0 and keep one colour per position: stops outside are replaced
// by the colours at the ends, and a second stop at a position (a hard edge: the first stop's
// colour at it, the last one's just after) is moved a hair to the right.
QGradientStops qtStops(const CTGradient& gradient)
{
    // Called only with at least one stop, since fillRect returns early otherwise. Example: black
    // at -0.5 and white at 0.5 give an opening stop of mid grey at 0.0.
    const std::vector<CTGradient::ColorStop>& stops = gradient.colorStops();
    QGradientStops result;
    if (stops.front().position < 0.0)
        result.append({ 0.0, gradient.colorAt(0.0) });
    for (const CTGradient::ColorStop& stop : stops) {
        if (stop.position < 0.0 || stop.position > 1.0)
            continue;
        qreal position = stop.position;
        // Takes the next double above the previous stop; 2.0 only gives the direction.
        if (!result.isEmpty() && position <= result.last().first)
            position = std::nextafter(result.last().first, 2.0);
        // A stop pushed past 1.0 by that bump is dropped.
        if (position <= 1.0)
            result.append({ position, colorOf(stop) });
    }
    // Adds a closing stop only when the range does not already reach 1.0.
    if (stops.back().position > 1.0 && (result.isEmpty() || result.last().first < 1.0))
        result.append({ 1.0, gradient.colorAt(1.0) });
    return result;
}

} // namespace

CTGradient CTGradient::gradientWithBeginningColor(const QColor& begin, const QColor& end)
{
    CTGradient gradient;
    gradient.addColorStop(begin, 0.0);
    gradient.addColorStop(end, 1.0);
    return gradient;
}

void CTGradient::addColorStop(const QColor& color, double position)
{
    // A stop without a place would break the order every evaluation relies on.
    if (std::isnan(position))
        return;
    // Stores plain RGB floats, whatever colour spec the QColor had.
    const QColor rgb = color.toRgb();
    const ColorStop stop { rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF(), position };
    // With stops at 0, 0.5, 0.5 and 1, a new 0.5 goes after both 0.5s and before the 1.
    const auto after = std::upper_bound(m_stops.begin(), m_stops.end(), position,
        [](double p, const ColorStop& existing) { return p < existing.position; });
    m_stops.insert(after, stop);
}

CTGradient CTGradient::gradientWithAlphaComponent(double alpha) const
{
    CTGradient gradient;
    gradient.copyStopsWithAlpha(*this, alpha);
    return gradient;
}

void CTGradient::copyStopsWithAlpha(const CTGradient& from, double alpha)
{
    // Keeps every position; alpha values out of range are clamped only when drawn.
    m_stops = from.m_stops;
    for (ColorStop& stop : m_stops)
        stop.alpha = alpha;
}

QColor CTGradient::colorAt(double position) const
{
    if (m_stops.empty())
        return QColor::fromRgbF(1, 1, 1, 1);
    if (std::isnan(position))
        position = 0.0;
    // Takes the first stop at or after the position; when there is none, the last stop, so any
    // later position gets the last colour.
    auto b = std::find_if(
        m_stops.begin(), m_stops.end(), [&](const ColorStop& stop) { return stop.position >= position; });
    if (b == m_stops.end())
        b = std::prev(m_stops.end());
    const ColorStop& stopB = *b;
    const ColorStop& stopA = b == m_stops.begin() ? stopB : *std::prev(b);
    if (stopA.position >= position)
        return colorOf(stopA);
    if (position >= stopB.position)
        return colorOf(stopB);
    // Nonzero, because here stopA.position < position < stopB.position. Red at 0 and blue at 1,
    // read at 0.25, give t = 0.25.
    const double t = (position - stopA.position) / (stopB.position - stopA.position);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return colorOf(mix(stopA.red, stopB.red), mix(stopA.green, stopB.green), mix(stopA.blue, stopB.blue),
        mix(stopA.alpha, stopB.alpha));
}

QLineF CTGradient::axisForRect(const QRectF& rect, double angle)
{
    // Worked out with y up, as the angle is: the bottom edge is rect.bottom() in painter terms.
    const double x = rect.x();
    // The gradient starts at the bottom edge, since angles are measured with y up.
    const double bottom = rect.y() + rect.height();
    const double w = rect.width();
    const double h = rect.height();
    if (angle == 0.0)
        return QLineF(x, bottom, x + w, bottom);
    if (angle == 90.0)
        return QLineF(x, bottom, x, rect.y());

    const double t = qDegreesToRadians(angle);
    double length;
    // Both branches reduce to w·|cos t| + h·|sin t|, the rect's extent along the angle, so the far
    // corners land on 0.0 and 1.0. For 100 by 50 at 45 degrees that is about 106.1.
    if (std::abs(std::tan(t)) <= 1.0) {
        length = w / std::abs(std::cos(t)) + std::abs(std::sin(t)) * (h - std::abs(std::tan(t)) * w);
    } else {
        const double u = t - qDegreesToRadians(90.0);
        length = h / std::abs(std::cos(u)) + std::abs(std::sin(u)) * (w - std::abs(std::tan(u)) * h);
    }
    const QPointF centre = rect.center();
    // y is negated because the angle turns counter-clockwise on screen, where y grows downwards.
    // At 180 degrees the line runs from right to left.
    const QPointF half(length / 2 * std::cos(t), -length / 2 * std::sin(t));
    return QLineF(centre - half, centre + half);
}

void CTGradient::fillRect(QPainter& painter, const QRectF& rect, double angle) const
{
    if (rect.isEmpty())
        return;
    if (m_stops.empty()) {
        painter.fillRect(rect, Qt::white);
        return;
    }
    const QLineF axis = axisForRect(rect, angle);
    QLinearGradient gradient(axis.p1(), axis.p2());
    gradient.setStops(qtStops(*this));
    painter.fillRect(rect, gradient);
}

void CTGradient::fillBezierPath(QPainter& painter, const QPainterPath& path, double angle) const
{
    // Turned so the angle runs along +x, the path's bounds are its extent along the angle.
    QTransform toAxis;
    // In Qt's y-down space this turn is clockwise, so the angle's direction ends up along +x.
    toAxis.rotate(angle);
    const QPainterPath turned = toAxis.map(path);
    const QRectF bounds = turned.boundingRect();
    if (bounds.isEmpty())
        return;
    painter.save();
    // Combined with the painter's current transform, so the turned bounds map back onto the path
    // where it lies.
    painter.setTransform(toAxis.inverted(), true);
    // Keeps any clip already set; restore() undoes both the clip and the transform.
    painter.setClipPath(turned, Qt::IntersectClip);
    fillRect(painter, bounds, 0.0);
    painter.restore();
}

QVariantMap CTGradient::encodeWithCoder() const
{
    QVariantMap archive;
    archive.insert(BlendingModeKey, m_blendingMode);
    archive.insert(ElementCountKey, qsizetype(m_stops.size()));
    qsizetype n = 0;
    for (const ColorStop& stop : m_stops) {
        for (double value : { stop.red, stop.green, stop.blue, stop.alpha, stop.position })
            archive.insert(sequentialKey(n++), value);
    }
    return archive;
}

std::optional<CTGradient> CTGradient::initWithCoder(const QVariantMap& archive, QString* error)
{
    const auto fail = [&](const QString& message) -> std::optional<CTGradient> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    bool ok = false;
    const int mode = archive.value(BlendingModeKey).toInt(&ok);
    if (!ok || mode != LinearBlendingMode)
        return fail(QStringLiteral("The gradient's blending mode is missing or not linear."));
    // Example: twelve entries are the two header keys plus ten values, and 12 / 5 allows at most 2
    // stops.
    const qlonglong count = archive.value(ElementCountKey).toLongLong(&ok);
    // More stops than values in the archive cannot be read, whatever the count says.
    if (!ok || count < 0 || count > archive.size() / ValuesPerStop)
        return fail(QStringLiteral("The gradient's number of colour stops is missing or wrong."));

    CTGradient gradient;
    gradient.m_blendingMode = mode;
    for (qlonglong i = 0; i < count; ++i) {
        double values[ValuesPerStop];
        for (int v = 0; v < ValuesPerStop; ++v) {
            const std::optional<double> value = number(archive.value(sequentialKey(i * ValuesPerStop + v)));
            if (!value)
                return fail(
                    QStringLiteral("Colour stop %1 of the gradient is missing or not a number.").arg(i + 1));
            values[v] = *value;
        }
        // Stops are sorted as they are read, by the same rule as addColorStop.
        ColorStop stop { values[0], values[1], values[2], values[3], values[4] };
        const auto after = std::upper_bound(gradient.m_stops.begin(), gradient.m_stops.end(), stop.position,
            [](double p, const ColorStop& existing) { return p < existing.position; });
        gradient.m_stops.insert(after, stop);
    }
    return gradient;
}
