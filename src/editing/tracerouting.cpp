/*
 * Lays out new trace segments in the chosen routing mode and moves single vertices of stored
 * traces. moveTraceVertex checks the move against the stored trace first, then edits a copy of the
 * trace list and hands it back to the layer, so a refused move leaves the layer untouched.
 */
#include "tracerouting.h"

#include "cadobjects.h"
#include "pointhelpers.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

QList<QPointF> routeTraceSegment(const QPointF &start, const QPointF &target, int mode) {
    QList<QPointF> route{start};
    if (target == start)
        return route;
    const double dx = target.x() - start.x();
    const double dy = target.y() - start.y();
    if (dx != 0.0 && dy != 0.0) {
        if (mode == TraceRouting90Degrees) {
            route.append(QPointF(target.x(), start.y()));
        } else if (mode == TraceRouting45Degrees) {
            // The diagonal covers the shorter distance and a straight piece the rest: from (0, 0)
            // to (10, 4) the bend is at (4, 4). With equal distances the bend is the target
            // itself, which is not appended twice.
            const double e = std::min(std::abs(dx), std::abs(dy));
            route.append(QPointF(start.x() + std::copysign(e, dx), start.y() + std::copysign(e, dy)));
        }
    }
    if (route.last() != target)
        route.append(target);
    return route;
}

void appendRoundedPoint(QList<QPoint> &points, const QPointF &point) {
    const QPoint rounded = roundPointClamped(point);
    if (points.isEmpty() || points.last() != rounded)
        points.append(rounded);
}

bool moveTraceVertex(ProjectImage *layer, int traceIndex, int vertexIndex, const QPoint &target) {
    if (!layer || traceIndex < 0 || vertexIndex < 0 || traceIndex >= layer->traces().size())
        return false;
    const CADTrace &current = layer->traces().at(traceIndex);
    const qsizetype n = current.points.size();
    if (vertexIndex >= n)
        return false;
    // The target includes the placement offset, while stored points do not.
    const QPoint moved = roundPointClamped(QPointF(target) - finiteOffsetOrZero(current.placement_offset_px));

    const bool endVertex = vertexIndex == 0 || vertexIndex == n - 1;
    const bool closed =
        n >= 4 && QLineF(tracePoint(current, 0), tracePoint(current, int(n - 1))).length() < 1e-7 && endVertex;
    // Both ends of a closed trace move together, so the neighbours of both are checked.
    if (closed && (moved == current.points.at(1) || moved == current.points.at(n - 2)))
        return false;
    if (vertexIndex > 0 && moved == current.points.at(vertexIndex - 1))
        return false;
    if (vertexIndex + 1 < n && moved == current.points.at(vertexIndex + 1))
        return false;
    // An unmoved vertex counts as success, but nothing is written and the corner data stays.
    if (moved == current.points.at(vertexIndex))
        return true;

    QList<CADTrace> traces = layer->traces();
    CADTrace &trace = traces[traceIndex];
    const bool precise = trace.precise_points.size() == n;
    const QList<qsizetype> changed = closed ? QList<qsizetype>{0, n - 1} : QList<qsizetype>{vertexIndex};
    for (qsizetype j : changed) {
        trace.points[j] = moved;
        if (precise)
            trace.precise_points[j] = QPointF(moved);
    }
    // The kept sharp polyline no longer matches the moved point; left in place, a later corner
    // edit would start from it and undo the move.
    trace.outline_controls.clear();
    trace.corner_control_points.clear();
    trace.corner_style = QStringLiteral("SHARP");
    trace.corner_radius_mm = 0.0;
    trace.corner_target_index = -1;
    layer->setTraces(traces);
    return true;
}
