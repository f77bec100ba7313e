/*
 * Tests and measures points, segments and polygons for outlines. Signed cross products tell the
 * side of a line; the intersection test combines them with the on-segment test, and the segment
 * distance builds on both. The side and on-segment tests share kOutlineTolerance.
 */
#include "outlinesegmentgeometry.h"

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

double cross(const QPointF &u, const QPointF &v) {
    return u.x() * v.y() - u.y() * v.x();
}

// Values within the tolerance count as neither side, leaving touching to pointOnSegment.
bool oppositeSides(double first, double second) {
    return (first > kOutlineTolerance && second < -kOutlineTolerance) ||
           (first < -kOutlineTolerance && second > kOutlineTolerance);
}

} // namespace

bool rayCrossesEdge(const QPointF &q, const QPointF &r, const QPointF &point) {
    const double y = point.y();
    // Counts a vertex shared by two edges once when the outline passes through its height, and
    // rejects horizontal edges, which would divide by zero.
    if ((q.y() > y) == (r.y() > y))
        return false;
    return point.x() < (y - q.y()) * (r.x() - q.x()) / (r.y() - q.y()) + q.x();
}

bool pointInPolygon(const QList<QPointF> &closedPoints, const QPointF &point) {
    const qsizetype m = closedPoints.size();
    if (m < 2)
        return false;
    bool inside = false;
    // The last point repeats the first, so the walk starts with the closing edge: for five stored
    // points, from 3 to 0.
    qsizetype previous = m - 2;
    for (qsizetype i = 0; i <= m - 2; ++i) {
        if (rayCrossesEdge(closedPoints.at(previous), closedPoints.at(i), point))
            inside = !inside;
        previous = i;
    }
    return inside;
}

bool pointOnSegment(const QPointF &a, const QPointF &b, const QPointF &p) {
    if (std::abs(cross(b - a, p - a)) > kOutlineTolerance)
        return false;
    return p.x() >= std::min(a.x(), b.x()) - kOutlineTolerance && p.x() <= std::max(a.x(), b.x()) + kOutlineTolerance &&
           p.y() >= std::min(a.y(), b.y()) - kOutlineTolerance && p.y() <= std::max(a.y(), b.y()) + kOutlineTolerance;
}

bool segmentsIntersect(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d) {
    if (oppositeSides(cross(b - a, c - a), cross(b - a, d - a)) &&
        oppositeSides(cross(d - c, a - c), cross(d - c, b - c)))
        return true;
    // Catches touching ends and collinear overlap.
    return pointOnSegment(a, b, c) || pointOnSegment(a, b, d) || pointOnSegment(c, d, a) || pointOnSegment(c, d, b);
}

double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    double t = 0.0;
    // A segment without length keeps t = 0 and measures to a.
    if (lengthSquared > 0.0)
        t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / lengthSquared, 0.0, 1.0);
    const QPointF closest = a + d * t;
    return std::hypot(p.x() - closest.x(), p.y() - closest.y());
}

double segmentSegmentDistance(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d) {
    // Needed first: crossing segments can have all ends far from each other.
    if (segmentsIntersect(a, b, c, d))
        return 0.0;
    return std::min({pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b),
                     pointSegmentDistance(d, a, b)});
}

} // namespace Gerber
