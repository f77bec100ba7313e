/*
 * Finds the object under a board point by testing shown layers one at a time. pickObject walks the
 * draw order backwards and stops at the first layer where pickInLayer reports a hit. Geometry is
 * in board millimetres; the screen scale only sets the tolerance, and nothing is kept between
 * calls.
 */
#include "boardpicking.h"

#include <QLineF>

#include <algorithm>

namespace PcbBoardView {

namespace {

constexpr double kPickPixels = 6.0;

// The order of the loops is the priority within a layer. Bodies and copper areas come last because
// they would otherwise swallow clicks on the traces and pads they cover.
std::optional<Selection> pickInLayer(const BoardLayer &layer, const QPointF &p, double tolerance) {
    for (qsizetype c = layer.components.size() - 1; c >= 0; --c) {
        const BoardComponent &component = layer.components.at(c);
        for (const BoardShape &pad : component.pads) {
            if (polygonContains(pad.polygon, p))
                return Selection{layer.id, component.id, ObjectKind::ComponentInstance, pad.id};
        }
    }
    for (const BoardVia &via : layer.vias) {
        if (QLineF(p, via.center).length() <= via.diameterMm / 2.0 + tolerance)
            return Selection{layer.id, via.id, ObjectKind::Via, QString()};
    }
    for (const BoardShape &pad : layer.pads) {
        if (polygonContains(pad.polygon, p))
            return Selection{layer.id, pad.id, ObjectKind::Pad, QString()};
    }
    for (const BoardTrace &trace : layer.traces) {
        const double reach = trace.widthMm / 2.0 + tolerance;
        for (qsizetype i = 0; i + 1 < trace.points.size(); ++i) {
            if (distanceToSegment(p, trace.points.at(i), trace.points.at(i + 1)) <= reach)
                return Selection{layer.id, trace.id, ObjectKind::Trace, QString()};
        }
    }
    for (qsizetype c = layer.components.size() - 1; c >= 0; --c) {
        const BoardComponent &component = layer.components.at(c);
        if (polygonContains(component.body, p))
            return Selection{layer.id, component.id, ObjectKind::ComponentInstance, QString()};
    }
    for (const BoardShape &area : layer.copperAreas) {
        // A filled area is hit only on poured copper, so a click in a clearance gap falls through
        // to the next layer.
        const bool onCopper = !area.fillPath.isEmpty() && area.fillPath.contains(p);
        if (onCopper || (area.unfilled && polygonContains(area.polygon, p)))
            return Selection{layer.id, area.id, ObjectKind::CopperArea, QString()};
    }
    return std::nullopt;
}

} // namespace

double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double squared = d.x() * d.x() + d.y() * d.y();
    if (squared <= 1e-8)
        return QLineF(point, a).length();
    // Clamping keeps the nearest point on the segment: for (0, 0) to (10, 0) and the point (13,
    // 4), t drops from 1.3 to 1 and the distance is 5.
    const double t = std::clamp(((point.x() - a.x()) * d.x() + (point.y() - a.y()) * d.y()) / squared, 0.0, 1.0);
    return QLineF(point, a + t * d).length();
}

bool polygonContains(const QList<QPointF> &polygon, const QPointF &point) {
    if (polygon.size() < 3)
        return false;
    return QPolygonF(polygon).containsPoint(point, Qt::OddEvenFill);
}

std::optional<Selection> pickObject(const BoardSnapshot &snapshot, const QList<int> &drawOrder,
                                    const QSet<QString> &visibleLayerIds, const QPointF &boardPoint,
                                    double pixelsPerMillimeter) {
    // The scale must be positive; 20 pixels per millimetre give 0.3 mm.
    const double tolerance = kPickPixels / pixelsPerMillimeter;
    for (qsizetype i = drawOrder.size() - 1; i >= 0; --i) {
        const int index = drawOrder.at(i);
        // Indices that do not fit this snapshot are skipped instead of read out of bounds.
        if (index < 0 || index >= snapshot.layers.size())
            continue;
        const BoardLayer &layer = snapshot.layers.at(index);
        if (!visibleLayerIds.contains(layer.id))
            continue;
        if (std::optional<Selection> hit = pickInLayer(layer, boardPoint, tolerance))
            return hit;
    }
    return std::nullopt;
}

} // namespace PcbBoardView
