#pragma once

#include "projectimage.h"

#include <QList>
#include <QPoint>
#include <QPointF>

// How the trace tool leads a new segment from the last point to the cursor.
enum TraceRoutingMode : int {
    TraceRoutingFree = 0,      // straight to the cursor
    TraceRouting45Degrees = 1, // a 45-degree leg first, then horizontal or vertical
    TraceRouting90Degrees = 2, // horizontal first, then vertical
};

// The points of the segment from start to target, starting with start; an elbow is inserted only when both
// coordinates differ and the mode asks for one. Any other mode value routes straight.
QList<QPointF> routeTraceSegment(const QPointF &start, const QPointF &target, int mode);

// Appends the point rounded half away from zero unless that equals the list's last point.
void appendRoundedPoint(QList<QPoint> &points, const QPointF &point);

// Moves vertex `vertexIndex` of trace `traceIndex` to the target (layer pixels, placement offset taken off),
// both ends together on a closed contour; refused when it would repeat a neighbouring vertex. The trace loses
// its corner edits and outline controls. The caller owns the undo step.
bool moveTraceVertex(ProjectImage *layer, int traceIndex, int vertexIndex, const QPoint &target);
