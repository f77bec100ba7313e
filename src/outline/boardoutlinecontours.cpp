/*
 * Turns the traces of a layer into closed polygons in board millimetres, and tests circles and
 * centrelines against such polygons. buildBoardOutlineContours passes each trace through
 * buildContour, then compares the accepted contours with each other through the edge index of a
 * BoardOutlineMaterial, and last counts those that lie in no other; contours come back only when
 * every step passes. The nesting count tests one point per contour, which is enough only because
 * crossing contours have been refused before it. The two check functions take finished contours
 * and scan all their edges, and BoardOutlineMaterial hands its failing vias to the first of them.
 */
#include "boardoutlinecontours.h"

#include "boardoutlinematerial.h"
#include "outlineedgeindex.h"
#include "outlinesegmentgeometry.h"
#include "projectimage.h"

#include <cmath>
#include <limits>

namespace Gerber {

namespace {

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

// The suffix brings the closing quote with it: the id A1 and "' is not closed." give "Board
// Outline trace 'A1' is not closed."
QString traceMessage(const QString &traceId, const char *suffix) {
    return QStringLiteral("Board Outline trace '") + traceId + QString::fromUtf8(suffix);
}

// The two ends come in any order, so the rectangle is normalized to keep its width and height from
// being negative; a horizontal or vertical edge gives a flat one.
QRectF edgeBox(const QPointF &a, const QPointF &b) {
    return QRectF(a, b).normalized();
}

// Two edges that do not share a vertex meet: the index narrows the pairs down to those that are close.
bool crossesItself(const QList<QPointF> &points) {
    const qsizetype n = points.size() - 1;
    const OutlineEdgeIndex index({points});
    for (qsizetype j = 0; j < n; ++j) {
        const QPointF &a = points.at(j);
        const QPointF &b = points.at(j + 1);
        for (qsizetype k : index.edgesNear(edgeBox(a, b))) {
            // Skips the edge itself, the next one, which shares a vertex, and pairs already tested
            // from the other side; the first and the closing edge share point 0. With n = 4 only
            // the pairs 0-2 and 1-3 are left.
            if (k <= j + 1 || (j == 0 && k == n - 1))
                continue;
            if (segmentsIntersect(a, b, points.at(k), points.at(k + 1)))
                return true;
        }
    }
    return false;
}

// Every check of one trace on its own; the crossings with other traces come later.
bool buildContour(const CADTrace &trace, const BoardCoordinateSystem &system, OutlineContour *contour, QString *error) {
    if (trace.unfinished) {
        setError(error, traceMessage(trace.id, "' is unfinished."));
        return false;
    }
    const QPolygonF polygon = tracePolygon(trace);
    // The closing point repeats the first, so a triangle has four points.
    if (polygon.size() < 4) {
        setError(error, traceMessage(trace.id, "' needs a closed path with at least three edges."));
        return false;
    }
    QList<QPointF> points;
    points.reserve(polygon.size());
    for (const QPointF &pixel : polygon) {
        const std::optional<QPointF> board = system.toBoard(pixel);
        // A NaN must stop here: the closing test below compares with >, which is false for NaN,
        // and would let it through.
        if (!board || !isFinite(*board)) {
            setError(error, QStringLiteral("Cannot transform Board Outline trace '") + trace.id + QStringLiteral("'."));
            return false;
        }
        points.append(*board);
    }
    const QPointF gap = points.last() - points.first();
    if (std::hypot(gap.x(), gap.y()) > kOutlineTolerance) {
        setError(error, traceMessage(trace.id, "' is not closed."));
        return false;
    }
    // Closes the ring exactly, removing a gap within the tolerance. The edge checks below come
    // after this step because it can shorten or turn the last edge.
    points.last() = points.first();

    const qsizetype n = points.size() - 1;
    double twiceArea = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = points.at(i);
        const QPointF &b = points.at(i + 1);
        // Written as a negation so that a length of NaN is refused as well.
        if (!(std::hypot(b.x() - a.x(), b.y() - a.y()) > kOutlineTolerance)) {
            setError(error, traceMessage(trace.id, "' has a zero-length edge."));
            return false;
        }
        // Looks at the end of the following edge, since crossesItself leaves out neighbouring
        // edges. The index wraps past the repeated point: with n = 4 and i = 3 it is point 1.
        if (pointOnSegment(a, b, points.at((i + 2) % n))) {
            setError(error, traceMessage(trace.id, "' doubles back along an edge."));
            return false;
        }
        // The shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2,
        // twice its area.
        twiceArea += a.x() * b.y() - a.y() * b.x();
    }
    // The sign only tells the drawing direction. An even bow tie such as (0,0), (1,1), (1,0),
    // (0,1) sums to 0 and is therefore reported here, not as crossing itself.
    if (std::abs(twiceArea) <= kOutlineTolerance) {
        setError(error, traceMessage(trace.id, "' has zero area."));
        return false;
    }
    if (crossesItself(points)) {
        setError(error, traceMessage(trace.id, "' crosses itself."));
        return false;
    }
    contour->traceId = trace.id;
    contour->points = points;
    return true;
}

// The first contour that meets an earlier one, and the first earlier contour it meets; -1 when none does.
std::pair<qsizetype, qsizetype> firstCrossingPair(const QList<OutlineContour> &contours,
                                                  const OutlineEdgeIndex &index) {
    const QList<OutlineEdgeIndex::Edge> &edges = index.edges();
    for (qsizetype later = 1; later < contours.size(); ++later) {
        const QList<QPointF> &points = contours.at(later).points;
        qsizetype earliest = -1;
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const QPointF &a = points.at(i);
            const QPointF &b = points.at(i + 1);
            for (qsizetype candidate : index.edgesNear(edgeBox(a, b))) {
                const OutlineEdgeIndex::Edge &edge = edges.at(candidate);
                // The index holds the edges of all contours, this one's included. After a hit the
                // scan goes on, but only for still earlier contours: once contour 3 has met
                // contour 1, only edges of contour 0 are tested.
                if (edge.contour >= later || (earliest >= 0 && edge.contour >= earliest))
                    continue;
                if (segmentsIntersect(a, b, edge.a, edge.b))
                    earliest = edge.contour;
            }
        }
        if (earliest >= 0)
            return {later, earliest};
    }
    return {-1, -1};
}

// Contours whose first point lies in no other contour.
qsizetype topLevelCount(const QList<OutlineContour> &contours, const OutlineEdgeIndex &index) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < contours.size(); ++i) {
        const QList<qsizetype> crossings = index.rayCrossingContours(contours.at(i).points.first());
        bool nested = false;
        // Counts each run of equal entries; an odd run means the point lies inside that contour.
        // {0, 0, 2} is outside contour 0 and inside contour 2. The contour's own entries don't
        // count, as the point is on its edge.
        for (qsizetype start = 0; start < crossings.size() && !nested;) {
            qsizetype end = start;
            while (end < crossings.size() && crossings.at(end) == crossings.at(start))
                ++end;
            nested = crossings.at(start) != i && (end - start) % 2 == 1;
            start = end;
        }
        if (!nested)
            ++count;
    }
    return count;
}

} // namespace

BoardOutlineContours buildBoardOutlineContours(const ProjectImage &layer, const BoardCoordinateSystem &system,
                                               QString *error) {
    if (error)
        error->clear();
    const BoardCoordinateSystem coordinates = system;
    QString reason;
    if (!coordinates.isValid(&reason)) {
        setError(error, reason);
        return std::nullopt;
    }

    // Each trace is checked on its own first, up to the first one that fails; which failure the user sees is
    // then decided in trace order, crossings with earlier traces included.
    QList<OutlineContour> contours;
    QString ownFailure;
    bool failed = false;
    for (const CADTrace &trace : layer.traces()) {
        OutlineContour contour;
        if (!buildContour(trace, coordinates, &contour, &ownFailure)) {
            failed = true;
            break;
        }
        contours.append(contour);
    }

    // Holds only the contours before a failing trace, so a crossing found here comes earlier in
    // trace order than that failure and is reported first: if traces 0 and 1 cross and trace 2 is
    // unfinished, the user reads about the crossing.
    const BoardOutlineMaterial material(contours);
    const auto [later, earlier] = firstCrossingPair(contours, material.index());
    if (later >= 0) {
        setError(error, QStringLiteral("Board Outline traces '") + contours.at(later).traceId +
                            QStringLiteral("' and '") + contours.at(earlier).traceId +
                            QStringLiteral("' cross or touch."));
        return std::nullopt;
    }
    if (failed) {
        setError(error, ownFailure);
        return std::nullopt;
    }
    if (contours.isEmpty()) {
        setError(error, QStringLiteral("Board Outline has no closed traces."));
        return std::nullopt;
    }
    // Two separate outlines count 2 and are refused. A contour inside a cutout is nested too, so
    // it passes, and the even-odd rule makes it material again.
    if (topLevelCount(contours, material.index()) != 1) {
        setError(error, QStringLiteral("Board Outline needs exactly one outer closed trace; other traces must be "
                                       "nested cutouts."));
        return std::nullopt;
    }
    return contours;
}

bool checkViaInsideBoard(const QList<OutlineContour> &contours, const QPointF &center, double radius, QString *error) {
    if (error)
        error->clear();
    if (!isFinite(center) || !std::isfinite(radius) || radius < 0.0) {
        setError(error, QStringLiteral("Invalid VIA center or radius."));
        return false;
    }
    bool inside = false;
    double nearest = std::numeric_limits<double>::infinity();
    QString nearestTrace;
    for (const OutlineContour &contour : contours) {
        // Each containing contour flips the answer: inside the outer contour and one cutout gives
        // false again. Without contours it stays false and the check fails.
        if (pointInPolygon(contour.points, center))
            inside = !inside;
        for (qsizetype i = 0; i + 1 < contour.points.size(); ++i) {
            const double distance = pointSegmentDistance(center, contour.points.at(i), contour.points.at(i + 1));
            // On equal distances the contour that comes first keeps its name in the message.
            if (distance < nearest) {
                nearest = distance;
                nearestTrace = contour.traceId;
            }
        }
    }
    if (inside && radius <= nearest + kOutlineTolerance)
        return true;
    setError(error, QStringLiteral("VIA copper/hole is outside board material or crosses Board Outline '%1' "
                                   "(edge distance %2 mm, radius %3 mm).")
                        .arg(nearestTrace, QString::number(nearest, 'f', 4), QString::number(radius, 'f', 4)));
    return false;
}

// The plain scan: one call costs less than building an edge index for it. Callers with many traces use
// BoardOutlineMaterial, which gives the same answers.
bool checkTraceInsideBoard(const QList<OutlineContour> &contours, const QPolygonF &centerline, double requiredDistance,
                           QString *error) {
    if (error)
        error->clear();
    if (centerline.size() < 2 || !std::isfinite(requiredDistance) || requiredDistance < 0.0) {
        setError(error, QStringLiteral("Invalid TRACE centerline or width."));
        return false;
    }
    // Only the points are tested here. A segment that crosses a cutout between two good points has
    // distance 0 to its edge, which the distance test below refuses for a required distance above
    // the tolerance.
    for (const QPointF &point : centerline) {
        if (!isFinite(point)) {
            setError(error, QStringLiteral("Invalid TRACE coordinate."));
            return false;
        }
        bool inside = false;
        for (const OutlineContour &contour : contours) {
            if (pointInPolygon(contour.points, point))
                inside = !inside;
        }
        if (!inside) {
            setError(error, QStringLiteral("TRACE centerline leaves board material or enters a cutout."));
            return false;
        }
    }
    double nearest = std::numeric_limits<double>::infinity();
    QString nearestTrace;
    for (qsizetype i = 0; i + 1 < centerline.size(); ++i) {
        for (const OutlineContour &contour : contours) {
            for (qsizetype k = 0; k + 1 < contour.points.size(); ++k) {
                const double distance = segmentSegmentDistance(centerline.at(i), centerline.at(i + 1),
                                                               contour.points.at(k), contour.points.at(k + 1));
                // The strict comparison keeps the first of equally near edges;
                // BoardOutlineMaterial::checkTraceInside compares in the same way, so that both
                // name the same trace.
                if (distance < nearest) {
                    nearest = distance;
                    nearestTrace = contour.traceId;
                }
            }
        }
    }
    // Exactly the required distance is enough, and the tolerance absorbs rounding: 0.3 required at
    // an edge distance of 0.3 passes.
    if (requiredDistance <= nearest + kOutlineTolerance)
        return true;
    setError(error,
             QStringLiteral("TRACE copper crosses or approaches Board Outline '%1' (edge distance %2 mm, "
                            "required %3 mm).")
                 .arg(nearestTrace, QString::number(nearest, 'f', 4), QString::number(requiredDistance, 'f', 4)));
    return false;
}

} // namespace Gerber
