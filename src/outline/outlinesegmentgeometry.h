#pragma once

#include <QList>
#include <QPointF>

// Plain double-precision predicates of the Board Outline checks. Every tolerance is the absolute 1e-7 of the
// outline rules (millimetres, or square millimetres for cross products).
namespace Gerber {

constexpr double kOutlineTolerance = 1e-7;

// Even-odd ray rule over the edges of a closed point list (last point equal to the first); false for fewer
// than 2 points.
bool pointInPolygon(const QList<QPointF> &closedPoints, const QPointF &point);

// Whether a rightward ray from `point` toggles the even-odd parity at the edge from q to r.
bool rayCrossesEdge(const QPointF &q, const QPointF &r, const QPointF &point);

bool pointOnSegment(const QPointF &a, const QPointF &b, const QPointF &p);

// True when ab and cd cross properly or touch.
bool segmentsIntersect(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);

double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b);

// 0 when the segments meet, else the smallest distance from an end point to the other segment.
double segmentSegmentDistance(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);

} // namespace Gerber
