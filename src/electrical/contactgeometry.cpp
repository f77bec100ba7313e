/*
 * Decides where a trace touches a VIA, a pad or another shape, and grows shapes by a reach for
 * contact tests. The trace tests work in pixels: on a layer that uses a calibrated plane, the
 * layer, trace and target are first all mapped to that plane, then tested there. VIAs are tested
 * here by distance, while shapes go to TraceContactProbe and ShapeContactTarget. The distance
 * helpers below treat degenerate segments and NaN in the same way, so that their answers agree.
 */
#include "contactgeometry.h"

#include "connectionmodel.h"
#include "contactplane.h"
#include "shapecontact.h"
#include "smdpadtool.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Electrical {

namespace {

// max(value, 0) with NaN counting as 0.
double nonNegative(double value) {
    // NaN fails the comparison and so falls to 0, too.
    return value > 0.0 ? value : 0.0;
}

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TerminalContact contactAt(const QString &terminal, int segmentIndex, double distance) {
    TerminalContact contact;
    contact.found = true;
    contact.terminal = terminal;
    contact.segmentIndex = segmentIndex;
    contact.distance = distance;
    return contact;
}

bool hasCurve(const QPainterPath &path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return true;
    }
    return false;
}

} // namespace

// The stroke, when kept apart, covers only a band along the outline, so the inside has to come
// from the path itself.
bool ContactShape::contains(const QPointF &point) const {
    return path.contains(point) || (!stroke.isEmpty() && stroke.contains(point));
}

double defaultContactTolerance(const ProjectImage &layer) {
    const double m = layer.millimetersPerPixel();
    if (!std::isfinite(m) || m <= 0.0)
        return 1.0;
    // Half a pixel, held between 0.01 and 0.05 mm, then turned into pixels. At 0.05 mm per pixel
    // it is 0.025 mm or 0.5 px; at 0.2 mm per pixel the upper bound gives 0.25 px.
    return std::max(std::min(0.5 * m, 0.05), 0.01) / m;
}

double traceHalfWidthPx(const ProjectImage &layer, const CADTrace &trace) {
    const double m = layer.millimetersPerPixel();
    // Without a scale, 10 pixels count as a millimetre: a width of 0.2 mm is 2 px, a half width of
    // 1.
    const double width = m > 0.0 ? trace.width_mm / m : trace.width_mm * 10.0;
    // std::max keeps its first argument when the second is NaN.
    return std::max(0.5, width * 0.5);
}

double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    // A segment of at most 0.001 px counts as its point a, which avoids a division by zero or
    // nearly zero.
    if (lengthSquared <= 1e-6)
        return distance(p, a);
    double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
    // std::clamp would let NaN through, so it becomes the start of the segment first.
    if (std::isnan(t))
        t = 0.0;
    // Clamping keeps the foot of the perpendicular on the segment. For p (5, 3) and a segment from
    // (0, 0) to (10, 0), t is 0.5 and the distance 3.
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, QPointF(a.x() + t * dx, a.y() + t * dy));
}

bool pointSegmentWithin(const QPointF &p, const QPointF &a, const QPointF &b, double radius) {
    // The nearest point exactly as pointSegmentDistance finds it; only the last step differs. hypot is within an
    // ulp of the true length, so a square that clears radius² by a relative 1e-9 decides alike; anything closer,
    // not a number or infinite goes to hypot itself.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    QPointF nearest = a;
    // Written as a negation so that a NaN length takes the same branch as in pointSegmentDistance.
    if (!(lengthSquared <= 1e-6)) {
        double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
        if (std::isnan(t))
            t = 0.0;
        t = std::clamp(t, 0.0, 1.0);
        nearest = QPointF(a.x() + t * dx, a.y() + t * dy);
    }
    const double ex = p.x() - nearest.x();
    const double ey = p.y() - nearest.y();
    const double squared = ex * ex + ey * ey;
    const double limit = radius * radius;
    // A negative radius must not be squared, as -2 would pass for 2; hypot below then answers
    // false.
    if (radius >= 0.0 && std::isfinite(squared) && std::isfinite(limit)) {
        if (squared < limit * (1.0 - 1e-9))
            return true;
        // The smallest normal double is added because a relative margin vanishes at a limit of
        // zero: a tiny offset whose square underflows is still left to hypot.
        if (squared > limit * (1.0 + 1e-9) + std::numeric_limits<double>::min())
            return false;
    }
    return std::hypot(ex, ey) <= radius;
}

TerminalContact traceViaTerminalInPlane(const ProjectImage &plane, const CADTrace &trace, const CADVia &via,
                                        double tolerance) {
    UniformGrid::Scratch scratch;
    return traceViaTerminalInPlane(plane, trace, tracePolygon(trace), nullptr, via, tolerance, scratch);
}

// Tests the start, then the end, then the segments between. An end within reach wins even if a
// segment, or the other end, is nearer. All arguments must lie in the same plane, and `points`
// must be the trace's polygon.
TerminalContact traceViaTerminalInPlane(const ProjectImage &plane, const CADTrace &trace, const QPolygonF &points,
                                        const TraceSegmentIndex *segments, const CADVia &via, double tolerance,
                                        UniformGrid::Scratch &scratch) {
    const int count = int(points.size());
    if (count < 2)
        return {};
    // The VIA is reduced to its centre by adding its radius to the reach; a negative or NaN radius
    // or tolerance adds nothing.
    const double reach = traceHalfWidthPx(plane, trace) + nonNegative(via.radius_px) + nonNegative(tolerance);
    const QPointF centre = viaCentre(via);

    const double toStart = distance(points.first(), centre);
    if (toStart <= reach)
        return contactAt(kTerminalStart, 0, toStart);
    const double toEnd = distance(points.last(), centre);
    // Four points make segments 0 to 2, so the end reports segment 2.
    if (toEnd <= reach)
        return contactAt(kTerminalEnd, count - 2, toEnd);

    TerminalContact best;
    double bestDistance = std::numeric_limits<double>::max();
    visitSegmentsNear(segments, count - 1, segmentSearchBox(QRectF(centre, centre), reach), scratch, [&](int i) {
        const double d = pointSegmentDistance(centre, points.at(i), points.at(i + 1));
        // The search box only narrows the candidates, so the exact distance is still checked; on a
        // tie the segment visited first stays.
        if (d <= reach && d < bestDistance) {
            bestDistance = d;
            best = contactAt(segmentTerminal(i), i, d);
        }
    });
    return best;
}

TerminalContact traceViaTerminal(const ProjectImage &layer, const CADTrace &trace, const CADVia &via,
                                 double tolerance) {
    if (!usesCalibratedPlane(layer))
        return traceViaTerminalInPlane(layer, trace, via, tolerance);
    const QTransform matrix = layer.directionalCalibrationTransform();
    // The tolerance is passed on unmapped, so it is applied in pixels of the plane.
    return traceViaTerminalInPlane(calibratedPlaneLayer(layer), mapTraceToPlane(trace, matrix),
                                   mapViaToPlane(via, matrix), tolerance);
}

TerminalContact traceShapeTerminal(const ProjectImage &layer, const CADTrace &trace, const QPainterPath &shape,
                                   double tolerance) {
    if (!usesCalibratedPlane(layer)) {
        TraceContactProbe probe(layer, trace, tolerance);
        ShapeContactTarget target(shape);
        return traceShapeTerminal(probe, target);
    }
    const QTransform matrix = layer.directionalCalibrationTransform();
    TraceContactProbe probe(calibratedPlaneLayer(layer), mapTraceToPlane(trace, matrix), tolerance);
    // The shape needs the same matrix as the trace, or the two would be compared in different
    // planes.
    ShapeContactTarget target(matrix.map(shape));
    return traceShapeTerminal(probe, target);
}

TerminalContact tracePadTerminal(const ProjectImage &layer, const CADTrace &trace, const CADPad &pad,
                                 double tolerance) {
    return traceShapeTerminal(layer, trace, smdPadOutlinePath(layer, pad), tolerance);
}

// Merges shape and stroke into one path where the shape has at most 256 elements or any curve. A
// larger outline of straight lines keeps them apart, and ContactShape::contains tests both.
ContactShape buildContactShape(const QPainterPath &shape, double reach) {
    ContactShape grown = buildContactShapeApart(shape, reach);
    if (!grown.stroke.isEmpty() && (shape.elementCount() <= 256 || hasCurve(shape))) {
        grown.path = shape.united(grown.stroke);
        grown.stroke = QPainterPath();
        // The bounds are taken anew, as the path has just changed.
        grown.bounds = grown.path.boundingRect();
    }
    return grown;
}

ContactShape buildContactShapeApart(const QPainterPath &shape, double reach) {
    ContactShape grown;
    grown.path = shape;
    if (!shape.isEmpty() && reach > 0.0) {
        QPainterPathStroker stroker;
        // Half of the pen lies on each side of the outline, so a reach of 1.5 needs a width of 3.
        // Round caps and joins keep the same reach around ends and corners.
        stroker.setWidth(2.0 * reach);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        grown.stroke = stroker.createStroke(shape);
    }
    grown.bounds = grown.path.boundingRect();
    // The bounds must cover the stroke as well, since it extends past the shape by the reach.
    if (!grown.stroke.isEmpty())
        grown.bounds = grown.bounds.united(grown.stroke.boundingRect());
    return grown;
}

} // namespace Electrical
