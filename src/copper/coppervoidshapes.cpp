#include "coppervoidshapes.h"

#include "objectidentity.h"
#include "pointhelpers.h"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace CopperVoid {

namespace {

bool sameCoordinate(double a, double b) {
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

} // namespace

void setVoidPoints(CopperArea &area, const QList<QPointF> &points) {
    area.void_points = points;
    area.outline.clear();
    area.outline.reserve(points.size());
    for (const QPointF &point : points)
        area.outline.append(roundPointClamped(point));
    area.placement_offset_px = QPointF(0.0, 0.0);
}

CopperArea makeVoidArea(const QList<QPointF> &points) {
    CopperArea area;
    area.id = makeObjectId(QStringLiteral("copper_void"));
    area.copper_void = true;
    area.shape = QStringLiteral("POLYGON");
    QList<QPointF> kept = points;
    if (kept.size() > 1 && sameCoordinate(kept.first().x(), kept.last().x()) &&
        sameCoordinate(kept.first().y(), kept.last().y()))
        kept.removeLast();
    setVoidPoints(area, kept);
    return area;
}

QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    QList<QPointF> p;
    p.reserve(points.size());
    for (const QPointF &point : points)
        p.append(layer.mapPixelToMillimeters(point));
    const qsizetype n = p.size();
    path.moveTo(p.first());
    for (qsizetype k = 1; k < n; ++k) {
        if (spline && n > 2) {
            const QPointF previous = k < 2 ? p.first() : p.at(k - 2);
            const QPointF next = k + 1 < n ? p.at(k + 1) : p.last();
            const QPointF c1 = p.at(k - 1) + (p.at(k) - previous) / 6.0;
            const QPointF c2 = p.at(k) - (next - p.at(k - 1)) / 6.0;
            path.cubicTo(c1, c2, p.at(k));
        } else {
            path.lineTo(p.at(k));
        }
    }
    return path;
}

CopperArea makeSeparationStroke(const ProjectImage &layer, const QList<QPointF> &points, double widthMillimeters,
                                bool spline) {
    if (points.size() < 2 || !std::isfinite(widthMillimeters) || !(widthMillimeters > 0.0) ||
        !(layer.millimetersPerPixel() > 0.0))
        return CopperArea();
    QPainterPathStroker stroker;
    stroker.setWidth(widthMillimeters);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QList<QPolygonF> polygons =
        stroker.createStroke(strokeCenterline(layer, points, spline)).simplified().toFillPolygons(QTransform());
    if (polygons.size() != 1)
        return CopperArea();
    QList<QPointF> outline;
    outline.reserve(polygons.first().size());
    for (const QPointF &point : polygons.first())
        outline.append(layer.mapMillimetersToPixel(point));
    CopperArea area = makeVoidArea(outline);
    area.shape = spline ? QStringLiteral("SPLINE_STROKE") : QStringLiteral("STROKE");
    return area;
}

} // namespace CopperVoid
