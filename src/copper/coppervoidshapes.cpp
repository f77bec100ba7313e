#include "coppervoidshapes.h"

#include "objectidentity.h"
#include "pointhelpers.h"
#include "polygonboolean.h"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kCircleVertices = 192;
// How far the widened stroke's round caps and joins may stray from true arcs, as a share of the stroke width:
// about eighteen segments per half circle whatever the width.
constexpr double kStrokeFlatnessPerWidth = 0.002;

// Equal within 1e-12 of the smaller magnitude, or within 1e-12 when either is zero.
bool sameCoordinate(double a, double b) {
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

bool samePoint(const QPointF &a, const QPointF &b) {
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y());
}

} // namespace

namespace CopperVoid {

void setVoidPoints(CopperArea &area, const QList<QPointF> &points) {
    area.void_points = points;
    area.outline.clear();
    area.outline.reserve(points.size());
    for (const QPointF &p : points)
        area.outline.append(roundPointClamped(p));
    area.placement_offset_px = QPointF(0.0, 0.0);
}

CopperArea makeVoidArea(const QList<QPointF> &points) {
    CopperArea area;
    area.id = makeObjectId(QStringLiteral("copper_void"));
    area.copper_void = true;
    area.shape = QStringLiteral("POLYGON");
    QList<QPointF> kept = points;
    if (kept.size() > 1 && samePoint(kept.first(), kept.last()))
        kept.removeLast();
    setVoidPoints(area, kept);
    return area;
}

CopperArea makeShapeVoid(const ProjectImage &layer, int shape, const QPointF &anchorMillimeters, double size,
                         double height) {
    QList<QPointF> vertices;
    if (shape == Circle) {
        const double radius = size / 2.0;
        vertices.reserve(kCircleVertices);
        for (int k = 0; k < kCircleVertices; ++k) {
            const double angle = k * 2.0 * std::numbers::pi / kCircleVertices;
            vertices.append(layer.mapMillimetersToPixel(anchorMillimeters +
                                                        QPointF(radius * std::cos(angle), radius * std::sin(angle))));
        }
    } else {
        for (const QPointF &corner :
             {QPointF(0.0, 0.0), QPointF(size, 0.0), QPointF(size, height), QPointF(0.0, height)})
            vertices.append(layer.mapMillimetersToPixel(anchorMillimeters + corner));
    }
    CopperArea area = makeVoidArea(vertices);
    area.shape = shape == Circle ? QStringLiteral("CIRCLE") : QStringLiteral("RECTANGLE");
    return area;
}

QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline) {
    QList<QPointF> p;
    p.reserve(points.size());
    for (const QPointF &point : points)
        p.append(layer.mapPixelToMillimeters(point));
    QPainterPath path;
    if (p.isEmpty())
        return path;
    path.moveTo(p.first());
    const qsizetype n = p.size();
    for (qsizetype k = 1; k < n; ++k) {
        if (spline && n > 2) {
            const QPointF &previous = p.at(k < 2 ? 0 : k - 2);
            const QPointF &next = p.at(k + 1 < n ? k + 1 : n - 1);
            const QPointF c1 = p.at(k - 1) + (p.at(k) - previous) / 6.0;
            const QPointF c2 = p.at(k) - (next - p.at(k - 1)) / 6.0;
            path.cubicTo(c1, c2, p.at(k));
        } else {
            path.lineTo(p.at(k));
        }
    }
    return path;
}

CopperArea makeSeparationStroke(const ProjectImage &layer, const QList<QPointF> &centreline, double widthMillimeters,
                                bool spline) {
    if (centreline.size() < 2 || !std::isfinite(widthMillimeters) || !(widthMillimeters > 0.0) ||
        !(layer.millimetersPerPixel() > 0.0))
        return CopperArea();
    QPainterPathStroker stroker;
    stroker.setWidth(widthMillimeters);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath widened = stroker.createStroke(strokeCenterline(layer, centreline, spline));
    // The union resolves the stroker's overlapping pieces into clean rings. Rings are counted, not fill
    // polygons: a stroke that loops back on itself gives an outline and a hole, which one fill polygon would
    // hold together.
    const CopperGeometry::Region outline =
        CopperGeometry::unite({CopperGeometry::regionFromPath(widened, widthMillimeters * kStrokeFlatnessPerWidth)});
    if (outline.rings.size() != 1)
        return CopperArea();
    QList<QPointF> pixels;
    pixels.reserve(outline.rings.first().size());
    for (const QPointF &p : outline.rings.first())
        pixels.append(layer.mapMillimetersToPixel(p));
    CopperArea area = makeVoidArea(pixels);
    area.shape = spline ? QStringLiteral("SPLINE_STROKE") : QStringLiteral("STROKE");
    return area;
}

QRectF voidBoundsMillimeters(const ProjectImage &layer, const CopperArea &area) {
    return layer.pixelToMillimeterTransform().map(CopperArea::outlinePolygon(area)).boundingRect();
}

bool isSeparationStroke(const CopperArea &area) {
    return area.shape == QLatin1String("STROKE") || area.shape == QLatin1String("SPLINE_STROKE");
}

} // namespace CopperVoid
