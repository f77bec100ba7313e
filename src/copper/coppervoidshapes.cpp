/*
 * Turns lists of layer pixel points into copper void records. A separation stroke is laid out in
 * millimetres, so that its width is a physical one, then mapped back to pixels and handed to
 * makeVoidArea like a plain polygon. Both routes end in setVoidPoints, which sets the exact
 * vertices and the rounded outline together.
 */
#include "coppervoidshapes.h"

#include "objectidentity.h"
#include "pointhelpers.h"
#include "projectimage.h"

#include <QPainterPathStroker>

#include <cmath>

namespace CopperVoid {

namespace {

bool sameCoordinate(double a, double b) {
    // A relative tolerance is useless against zero, so an absolute one applies there. Otherwise
    // the limit scales with the smaller value: near 1000 it is 1e-9.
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
    area.id = QStringLiteral("copper_void_") + makeUuidText();
    area.copper_void = true;
    area.shape = QStringLiteral("POLYGON");
    QList<QPointF> vertices = points;
    // A ring that repeats its start loses the copy; the size check keeps a single point from
    // matching itself.
    if (vertices.size() > 1 && sameCoordinate(vertices.first().x(), vertices.last().x()) &&
        sameCoordinate(vertices.first().y(), vertices.last().y()))
        vertices.removeLast();
    setVoidPoints(area, vertices);
    return area;
}

QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline) {
    QList<QPointF> mm;
    mm.reserve(points.size());
    for (const QPointF &point : points)
        mm.append(layer.mapPixelToMillimeters(point));
    QPainterPath path;
    if (mm.isEmpty())
        return path;
    path.moveTo(mm.first());
    const qsizetype n = mm.size();
    for (qsizetype k = 1; k < n; ++k) {
        if (spline && n > 2) {
            // At the ends the missing neighbour is replaced by the end point itself. For (0,0),
            // (6,0), (12,6) the first segment gets the controls (1,0) and (4,-1).
            const QPointF previous = k < 2 ? mm.first() : mm.at(k - 2);
            const QPointF next = k + 1 < n ? mm.at(k + 1) : mm.last();
            const QPointF c1 = mm.at(k - 1) + (mm.at(k) - previous) / 6.0;
            const QPointF c2 = mm.at(k) - (next - mm.at(k - 1)) / 6.0;
            path.cubicTo(c1, c2, mm.at(k));
        } else {
            path.lineTo(mm.at(k));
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
        stroker.createStroke(strokeCenterline(layer, points, spline)).simplified().toFillPolygons();
    // An empty result or separate pieces cannot be stored as one outline.
    if (polygons.size() != 1)
        return CopperArea();
    QList<QPointF> pixels;
    pixels.reserve(polygons.first().size());
    for (const QPointF &point : polygons.first())
        pixels.append(layer.mapMillimetersToPixel(point));
    CopperArea area = makeVoidArea(pixels);
    area.shape = spline ? QStringLiteral("SPLINE_STROKE") : QStringLiteral("STROKE");
    return area;
}

} // namespace CopperVoid
