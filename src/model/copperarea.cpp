/*
 * Gives copper areas their geometry: validity tests, bounds, hit testing, the path that stands for
 * their copper, and the copying and comparing of their fill results. An area is either a void,
 * outlined by floating-point void_points, or copper with a whole-pixel outline, and most of the
 * work branches on that first. outlinePolygon turns both forms into one placed polygon, on which
 * copperAreaPath and hitTest build. The make functions do not check what they are given, so a
 * caller has to ask isValid.
 */
#include "copperarea.h"

#include "cadobjects.h"
#include "polygonedgecrossing.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr qsizetype kMinimumVoidVertices = 3;
constexpr qsizetype kMaximumVoidVertices = 4096;
constexpr int kCircleSegments = 64;

// addPolygon leaves the path open. Without closeSubpath the stroke made in hitTest would miss the
// side from the last vertex back to the first.
QPainterPath closedPolygonPath(const QPolygonF &polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Twice the signed area of the closed polygon (shoelace sum).
double twiceSignedArea(const QPolygonF &polygon) {
    double sum = 0.0;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = polygon.at(i);
        // The modulo joins the last vertex to the first, so the polygon is given without a
        // repeated end point.
        const QPointF &b = polygon.at((i + 1) % n);
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return sum;
}

} // namespace

// Returns the vertices with the placement offset added, for voids and copper alike.
QPolygonF CopperArea::outlinePolygon(const CopperArea &area) {
    const QPointF offset = finiteOffsetOrZero(area.placement_offset_px);
    QPolygonF polygon;
    if (area.copper_void) {
        polygon.reserve(area.void_points.size());
        for (const QPointF &p : area.void_points)
            polygon.append(p + offset);
    } else {
        polygon.reserve(area.outline.size());
        for (const QPoint &p : area.outline)
            polygon.append(QPointF(p) + offset);
    }
    return polygon;
}

QPainterPath CopperArea::outlinePath(const CopperArea &area) {
    return closedPolygonPath(outlinePolygon(area));
}

bool CopperArea::isValid() const {
    if (copper_void)
        return isValidVoid();
    if (id.trimmed().isEmpty() || outline.size() < 3)
        return false;
    // Held in 64 bits because the difference of two extreme int coordinates does not fit in 32.
    qint64 minX = outline.first().x();
    qint64 maxX = minX;
    qint64 minY = outline.first().y();
    qint64 maxY = minY;
    for (const QPoint &p : outline) {
        minX = std::min<qint64>(minX, p.x());
        maxX = std::max<qint64>(maxX, p.x());
        minY = std::min<qint64>(minY, p.y());
        maxY = std::max<qint64>(maxY, p.y());
    }
    // The inclusive bounding rectangle must be at least 2 pixels wide and high.
    if (maxX - minX + 1 < 2 || maxY - minY + 1 < 2)
        return false;
    const qsizetype n = outline.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Wraps round, so an outline that repeats its first point at the end is refused;
        // makePolygonCopperArea drops that point.
        if (outline.at(i) == outline.at((i + 1) % n))
            return false;
    }
    QPolygonF polygon;
    polygon.reserve(n);
    for (const QPoint &p : outline)
        polygon.append(QPointF(p));
    // Demands at least one square pixel. The triangle (0,0), (1,0), (0,1) passes the bounds test
    // with 2 by 2 pixels but has a doubled area of 1 and is refused here.
    if (std::abs(twiceSignedArea(polygon)) < 2.0)
        return false;
    return !polygonHasCrossingEdges(polygon);
}

bool CopperArea::isValidVoid() const {
    if (!copper_void || ground_plane || id.isEmpty())
        return false;
    const QPolygonF polygon = outlinePolygon(*this);
    const qsizetype n = polygon.size();
    if (n < kMinimumVoidVertices || n > kMaximumVoidVertices)
        return false;
    // NaN and infinity are ruled out before the crossing test and the area sum, which need real
    // coordinates.
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &p = polygon.at(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
        if (p == polygon.at((i + 1) % n)) // fuzzy
            return false;
    }
    if (polygonHasCrossingEdges(polygon))
        return false;
    const double area = twiceSignedArea(polygon);
    // Finite coordinates can still be so large that their products overflow, so the sum is checked
    // again.
    return std::isfinite(area) && std::abs(area) > 1e-9;
}

QRect CopperArea::boundingRect() const {
    // toAlignedRect rounds outwards to whole pixels, so the result covers the entire void.
    if (copper_void)
        return outlinePolygon(*this).boundingRect().normalized().toAlignedRect();
    if (outline.isEmpty())
        return QRect();
    int minX = outline.first().x();
    int maxX = minX;
    int minY = outline.first().y();
    int maxY = minY;
    for (const QPoint &p : outline) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // A QRect built from two corners includes both: x from 5 to 8 gives a width of 4.
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

// Voids cannot be picked. Otherwise a point hits when it lies inside the path or, with a positive
// tolerance, close enough to its edge.
bool CopperArea::hitTest(const QPointF &point, double tolerance) const {
    if (copper_void)
        return false;
    QPainterPath path = copperAreaPath(*this);
    // An unfilled plane can still be picked by its outline.
    if (ground_plane && !fill_valid)
        path.addPath(closedPolygonPath(outlinePolygon(*this)));
    if (path.isEmpty())
        return false;
    if (path.contains(point))
        return true;
    // Written as a negation so that a NaN tolerance also ends here.
    if (!(tolerance > 0.0))
        return false;
    // The stroke never reaches further than the tolerance beyond the path's bounds (square caps, bevel joins),
    // so a point outside twice that needs no stroke built.
    const double reach = 2.0 * tolerance;
    if (!path.boundingRect().adjusted(-reach, -reach, reach, reach).contains(point))
        return false;
    QPainterPathStroker stroker;
    // A stroke lies half on each side of the line, so a tolerance of 3 needs a width of 6.
    stroker.setWidth(2.0 * tolerance);
    return stroker.createStroke(path).contains(point);
}

// The corners may come in either order: (10,2) and (4,8) give (4,2), (10,2), (10,8), (4,8).
CopperArea makeRectangleCopperArea(const QString &id, const QPoint &corner1, const QPoint &corner2) {
    const int left = std::min(corner1.x(), corner2.x());
    const int right = std::max(corner1.x(), corner2.x());
    const int top = std::min(corner1.y(), corner2.y());
    const int bottom = std::max(corner1.y(), corner2.y());
    CopperArea area;
    area.id = id;
    area.shape = QStringLiteral("RECTANGLE");
    area.outline = {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
    return area;
}

CopperArea makePolygonCopperArea(const QString &id, const QList<QPoint> &points) {
    CopperArea area;
    area.id = id;
    area.shape = QStringLiteral("POLYGON");
    area.outline = points;
    if (area.outline.size() > 1 && area.outline.last() == area.outline.first())
        area.outline.removeLast();
    return area;
}

QString makeContactOverrideKey(const QString &kind, const QString &id) {
    return kind + QLatin1Char(':') + id;
}

// The order of the tests sets the priority: a void has no copper, a precise outline wins over a
// ground plane's fill, and a plane without a valid fill yields an empty path instead of its
// outline.
QPainterPath copperAreaPath(const CopperArea &area) {
    if (area.copper_void)
        return QPainterPath();
    if (area.has_precise_outline)
        return area.precise_outline_path;
    if (area.ground_plane)
        return area.fill_valid ? area.fill_path : QPainterPath();
    const QPolygonF polygon = CopperArea::outlinePolygon(area);
    if (polygon.size() <= 2)
        return QPainterPath();
    return closedPolygonPath(polygon);
}

// The 64 vertices lie on the circle, 5.625 degrees apart, so the sides run slightly inside it, by
// about 0.12 at a radius of 100.
QPainterPath circlePolygonPath(const QPointF &center, double radius) {
    QPolygonF polygon;
    polygon.reserve(kCircleSegments);
    for (int i = 0; i < kCircleSegments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kCircleSegments;
        polygon.append(center + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    return closedPolygonPath(polygon);
}

// Lists the fields that sameStoredFields is to ignore. A new fill result has to be added here too,
// or two areas that differ only in it will count as different.
void CopperArea::copyFillStateFrom(const CopperArea &source) {
    refill_required = source.refill_required;
    fill_warnings = source.fill_warnings;
    fill_path = source.fill_path;
    fill_polygons = source.fill_polygons;
    fill_error = source.fill_error;
    fill_valid = source.fill_valid;
    fill_signature = source.fill_signature;
    has_precise_outline = source.has_precise_outline;
    precise_outline_path = source.precise_outline_path;
    void_signature = source.void_signature;
    fill_cache = source.fill_cache;
}

bool CopperArea::sameStoredFields(const CopperArea &other) const {
    // Works on a copy given the other's fill state, so that any remaining difference lies in the
    // other fields.
    CopperArea mine = *this;
    mine.copyFillStateFrom(other);
    return mine == other;
}

// The flags and signatures come before the paths and polygons, so the long comparisons run only
// when the rest matches. fill_cache is copied by copyFillStateFrom but plays no part here.
bool CopperArea::sameFillState(const CopperArea &other) const {
    return refill_required == other.refill_required && fill_warnings == other.fill_warnings &&
           fill_error == other.fill_error && fill_valid == other.fill_valid && fill_signature == other.fill_signature &&
           has_precise_outline == other.has_precise_outline && void_signature == other.void_signature &&
           fill_path == other.fill_path && precise_outline_path == other.precise_outline_path &&
           fill_polygons == other.fill_polygons;
}
