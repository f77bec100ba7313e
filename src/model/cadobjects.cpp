/*
 * Resolves the effective vertices and bounds of a trace and the copper diameter of a VIA. The
 * trace functions share two rules: precise points replace the integer ones only when both lists
 * are equally long, and the finite placement offset is added last. The bounds come from the
 * finished polygon, so they include that offset.
 */
#include "cadobjects.h"

#include "pointhelpers.h"

#include <cmath>

QPointF finiteOffsetOrZero(const QPointF &offset) {
    return finitePointOrZero(offset);
}

static bool usesPrecisePoints(const CADTrace &trace) {
    return trace.precise_points.size() == trace.points.size();
}

QPointF tracePoint(const CADTrace &trace, int index) {
    const QPointF base = usesPrecisePoints(trace) ? trace.precise_points.at(index) : QPointF(trace.points.at(index));
    return base + finiteOffsetOrZero(trace.placement_offset_px);
}

QPolygonF tracePolygon(const CADTrace &trace) {
    QPolygonF polygon;
    polygon.reserve(trace.points.size());
    const bool precise = usesPrecisePoints(trace);
    const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
    for (qsizetype i = 0; i < trace.points.size(); ++i)
        polygon.append((precise ? trace.precise_points.at(i) : QPointF(trace.points.at(i))) + offset);
    return polygon;
}

QRectF traceBoundingRect(const CADTrace &trace) {
    if (trace.points.isEmpty())
        return QRectF();
    const QPolygonF polygon = tracePolygon(trace);
    // united() ignores null rectangles, so bare points would be lost; the tiny extent also keeps a
    // straight horizontal or vertical trace from giving an empty rectangle.
    constexpr double kMinimumExtent = 0.01;
    QRectF bounds(polygon.first(), QSizeF(kMinimumExtent, kMinimumExtent));
    for (qsizetype i = 1; i < polygon.size(); ++i)
        bounds = bounds.united(QRectF(polygon.at(i), QSizeF(kMinimumExtent, kMinimumExtent)));
    return bounds.normalized();
}

double viaCopperDiameterMillimeters(const CADVia &via, double millimetersPerPixel) {
    if (via.copper_diameter_mm && std::isfinite(*via.copper_diameter_mm) && *via.copper_diameter_mm > 0.0)
        return *via.copper_diameter_mm;
    return via.radius_px * 2.0 * millimetersPerPixel;
}
