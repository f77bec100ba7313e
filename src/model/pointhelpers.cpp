/*
 * Guards the step from floating-point to usable coordinates: one function filters out non-finite
 * points, the other rounds each coordinate to an int that fits.
 */
#include "pointhelpers.h"

#include <cmath>

QPointF finitePointOrZero(const QPointF &point) {
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return QPointF(0.0, 0.0);
    return point;
}

static int roundClamped(double v) {
    double r = (v >= 0.0) ? v + 0.5 : v - 0.5;
    if (r > 2147483647.0)
        r = 2147483647.0;
    // The negated test also catches NaN, which fails every comparison and must not reach the cast.
    if (!(r > -2147483648.0))
        r = -2147483648.0;
    return static_cast<int>(r);
}

QPoint roundPointClamped(const QPointF &point) {
    return QPoint(roundClamped(point.x()), roundClamped(point.y()));
}
