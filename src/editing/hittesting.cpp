/*
 * Finds what lies under a point of a layer: a snap target, a pad, a trace vertex or a trace
 * corner. The queries over a whole layer ask the spatial index for candidates with a box that may
 * be too large but must not be too small, then run the exact test on each candidate. In a snap,
 * vias, pads and component pads compete for one shared best result; traces and then the grid get
 * their turn only when the stage before found nothing. Vias and traces are tested in the
 * calibrated frame and pads in layer pixels, while ranking uses layer pixels throughout.
 */
#include "hittesting.h"

#include "objectidentity.h"
#include "smdpadtool.h"

#include <QLineF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool isBoardOutline(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().compare(QLatin1String("BOARD_OUTLINE"), Qt::CaseInsensitive) == 0;
}

double distance(const QPointF &a, const QPointF &b) {
    return QLineF(a, b).length();
}

double dot(const QPointF &a, const QPointF &b) {
    return a.x() * b.x() + a.y() * b.y();
}

// Keeps the strictly nearest candidate: at equal distance the one offered first stays.
void offer(std::optional<CopperSnapResult> &best, const CopperSnapResult &candidate) {
    if (!best || candidate.distance < best->distance)
        best = candidate;
}

double traceHalfWidth(double widthMillimeters, double millimetersPerPixel) {
    if (!(millimetersPerPixel > 0.0))
        return 0.5;
    const double half = widthMillimeters / millimetersPerPixel / 2.0;
    return half >= 0.5 ? half : 0.5;
}

// Mirrors negative values so that both sides of the grid origin behave alike: 2.5 becomes 3 and
// -2.5 becomes -3, where floor(value + 0.5) alone would give -2.
double roundHalfAwayFromZero(double value) {
    return value >= 0.0 ? std::floor(value + 0.5) : -std::floor(-value + 0.5);
}

std::optional<CopperSnapResult> nearestVia(const ProjectImage &layer, const QPointF &point, double tolerance,
                                           const QTransform &calibration, double stretch, LayerSpatialIndex &index) {
    std::optional<CopperSnapResult> best;
    const QList<CADVia> &vias = layer.vias();
    const QPointF mappedPoint = calibration.map(point);
    // Tolerance and radius count in the calibrated frame but the index is searched in layer
    // pixels, so the reach is divided by the smallest stretch: (4 + 6) / 0.5 searches 20 pixels.
    // With no usable stretch the box is unbounded.
    const double reach = stretch > 0.0 ? (tolerance + index.largestViaRadius(layer)) / stretch : HUGE_VAL;
    for (int i : index.viaCandidates(layer, searchBox(point, reach))) {
        const CADVia &via = vias.at(i);
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double radius = via.radius_px > 0.0 ? via.radius_px : 0.0;
        if (distance(mappedPoint, calibration.map(centre)) <= tolerance + radius)
            offer(best, CopperSnapResult{centre, CopperSnapVia, via.id, distance(point, centre)});
    }
    return best;
}

// Continues with the best found so far, so a pad replaces a via only when its centre is strictly
// nearer to the point. How close the pad's edge is plays no part in the ranking.
void nearestPad(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index,
                std::optional<CopperSnapResult> &best) {
    const QList<CADPad> &pads = layer.pads();
    // A round stroke reaches no further than the tolerance past the outline's bounds; the share on top covers the
    // curve approximation of its joins.
    const QRectF box = searchBox(point, tolerance * 1.01);
    for (int i : index.padCandidates(layer, box)) {
        const CADPad &pad = pads.at(i);
        const QPainterPath grown = strokedHitPath(smdPadOutlinePath(layer, pad), tolerance);
        if (!grown.contains(point))
            continue;
        // The snap point is the middle of the bounding box, which for an asymmetrical outline need
        // not be its centre of mass.
        const QPointF centre = grown.boundingRect().center();
        offer(best, CopperSnapResult{centre, CopperSnapPad, pad.id, distance(point, centre)});
    }
}

void nearestComponentPad(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> *instances,
                         const QPointF &point, double tolerance, LayerSpatialIndex &index,
                         std::optional<CopperSnapResult> &best) {
    if (!instances || !(layer.millimetersPerPixel() > 0.0))
        return;
    for (const LayerSpatialIndex::ComponentPad *pad :
         index.componentPadCandidates(layer, instances, searchBox(point, tolerance * 1.01))) {
        QPainterPath outline;
        outline.addPolygon(pad->polygon);
        outline.closeSubpath();
        if (!strokedHitPath(outline, tolerance).contains(point))
            continue;
        // The candidate holds only positions, so the instance list must be the one the index was
        // queried with.
        const ComponentLibrary::ComponentInstance &instance = instances->at(pad->instanceIndex);
        const QString id =
            makeComponentPadId(instance.id, instance.definition_snapshot.footprint.pads.at(pad->padIndex).id);
        offer(best, CopperSnapResult{pad->centre, CopperSnapComponentPad, id, distance(point, pad->centre)});
    }
}

std::optional<CopperSnapResult> nearestTrace(const ProjectImage &layer, const QPointF &point, double tolerance,
                                             const QString &excludedId, const QTransform &calibration, double stretch,
                                             LayerSpatialIndex &index) {
    std::optional<CopperSnapResult> best;
    const double mmPerPixel = layer.millimetersPerPixel();
    const double widestHalf = traceHalfWidth(index.largestTraceWidth(layer), mmPerPixel);
    const double reach = stretch > 0.0 ? (widestHalf + tolerance) / stretch : HUGE_VAL;
    const QTransform inverse = calibration.inverted();
    const QPointF mappedPoint = calibration.map(point);
    const QList<CADTrace> &traces = layer.traces();
    for (const LayerSpatialIndex::TracePiece &piece : index.traceCandidates(layer, searchBox(point, reach))) {
        const CADTrace &trace = traces.at(piece.traceIndex);
        // A trace without an id could not be named in the result, and one with fewer than two
        // points has no segment.
        if (trace.id.isEmpty() || trace.id == excludedId || trace.points.size() < 2)
            continue;
        const double half = traceHalfWidth(trace.width_mm, mmPerPixel);
        const QPointF start = calibration.map(tracePoint(trace, piece.firstVertex));
        const QPointF end = calibration.map(tracePoint(trace, piece.lastVertex));
        const QPointF along = end - start;
        const double lengthSquared = dot(along, along);
        QPointF nearest = start;
        // A piece this short counts as the single point start, which also keeps the division below
        // away from zero.
        if (!(lengthSquared <= 1e-6)) {
            // Projects the point onto the segment and clamps to its ends. From (0,0) to (10,0),
            // the point (4,3) gives t = 0.4 and nearest (4,0); the point (14,0) gives 1.4, clamped
            // to 1, the end.
            const double t = std::clamp(dot(mappedPoint - start, along) / lengthSquared, 0.0, 1.0);
            nearest = start + t * along;
        }
        // Written as a negated test so that a NaN distance is dropped rather than offered.
        if (!(distance(mappedPoint, nearest) <= half + tolerance))
            continue;
        const QPointF snapped = inverse.map(nearest);
        offer(best, CopperSnapResult{snapped, CopperSnapTrace, trace.id, distance(point, snapped)});
    }
    return best;
}

} // namespace

CopperSnapResult findCopperObjectAt(const ProjectImage &layer,
                                    const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                    const QPointF &point, const CopperSnapOptions &options, LayerSpatialIndex &index) {
    const CopperSnapResult none{point, CopperSnapNone, QString(), 0.0};
    if (layer.layerKind() != QLatin1String("CAD") || isBoardOutline(layer))
        return none;
    const double tolerance = std::max(options.tolerance, 0.0);
    const QTransform calibration = layer.directionalCalibrationTransform();
    const double stretch = smallestStretch(calibration);

    std::optional<CopperSnapResult> best = nearestVia(layer, point, tolerance, calibration, stretch, index);
    nearestPad(layer, point, tolerance, index, best);
    nearestComponentPad(layer, componentInstances, point, tolerance, index, best);
    // A via or pad in reach ends the search even when a trace is closer: a via centre 6 pixels
    // away beats a trace 1 pixel away.
    if (best)
        return *best;

    if (std::optional<CopperSnapResult> trace =
            nearestTrace(layer, point, tolerance, options.excludedTraceId, calibration, stretch, index))
        return *trace;

    if (!options.gridSnapping)
        return none;
    const double spacing = options.gridSpacing;
    QPointF gridPoint = point;
    // Rounds in the frame where the grid is square, then maps back. With spacing 5 and origin 2, a
    // coordinate of 8.4 is 1.28 steps out, rounds to 1 and lands on 7. The tolerance does not
    // limit this step.
    if (std::isfinite(spacing) && spacing > 0.0) {
        const QPointF q = options.gridTransform.map(point);
        const QPointF origin = options.gridTransform.map(options.gridOrigin);
        const QPointF snapped(origin.x() + spacing * roundHalfAwayFromZero((q.x() - origin.x()) / spacing),
                              origin.y() + spacing * roundHalfAwayFromZero((q.y() - origin.y()) / spacing));
        gridPoint = options.gridTransform.inverted().map(snapped);
    }
    // Reached both by a point already on the grid and by an unusable spacing, which left gridPoint
    // untouched.
    if (gridPoint == point)
        return none;
    return CopperSnapResult{gridPoint, CopperSnapGrid, QString(), distance(point, gridPoint)};
}

QPainterPath strokedHitPath(const QPainterPath &path, double tolerance) {
    if (path.isEmpty() || !(tolerance > 0.0))
        return path;
    QPainterPathStroker stroker;
    // A stroke lies half on each side of the path, so twice the tolerance reaches outwards by
    // exactly the tolerance.
    stroker.setWidth(2.0 * tolerance);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroke alone covers just a band along the edge; the union keeps the interior as well.
    return path.united(stroker.createStroke(path));
}

bool padContainsPoint(const ProjectImage &layer, const CADPad &pad, const QPointF &point, double tolerance) {
    const QPainterPath outline = smdPadOutlinePath(layer, pad);
    if (outline.contains(point))
        return true;
    if (!(tolerance > 0.0))
        return false;
    // Keeps the stroker's default bevel joins, so the reach at a sharp corner is slightly shorter
    // than with the round joins of strokedHitPath.
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * tolerance);
    return stroker.createStroke(outline).contains(point);
}

VertexPick findTraceVertexAt(const ProjectImage &layer, const QPointF &point, double tolerance,
                             LayerSpatialIndex &index) {
    // The distance starts as the search limit and shrinks with each hit. When nothing is found,
    // the indices stay -1 and the distance still holds the limit.
    VertexPick pick{-1, -1, std::max(tolerance, 0.5)};
    // The vertices of the pieces near the point, visited in the order of the plain walk: traces from the last
    // to the first, vertices ascending.
    QList<QPair<int, int>> vertices;
    for (const LayerSpatialIndex::TracePiece &piece : index.traceCandidates(layer, searchBox(point, pick.distance))) {
        vertices.append({piece.traceIndex, piece.firstVertex});
        vertices.append({piece.traceIndex, piece.lastVertex});
    }
    std::sort(vertices.begin(), vertices.end(), [](const QPair<int, int> &a, const QPair<int, int> &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Pieces that meet at a vertex both add it. Unique removes only neighbouring duplicates, so it
    // depends on the sort above.
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    const QList<CADTrace> &traces = layer.traces();
    for (const QPair<int, int> &vertex : std::as_const(vertices)) {
        const double d = distance(tracePoint(traces.at(vertex.first), vertex.second), point);
        // On a tie the later visit wins, unlike in offer: if traces 2 and 0 both have a vertex 1.5
        // away, trace 0 is picked, and within one trace the higher vertex.
        if (d <= pick.distance)
            pick = VertexPick{vertex.first, vertex.second, d};
    }
    return pick;
}

int findTraceCornerAt(const CADTrace &trace, const QPointF &point, double tolerance) {
    // The returned index belongs to whichever list is chosen here, so a caller must apply it to
    // that same list.
    const QList<QPoint> &corners = trace.corner_control_points.isEmpty() ? trace.points : trace.corner_control_points;
    const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
    double limit = std::max(tolerance, 0.5);
    int found = -1;
    // The two end points are skipped, so a list of fewer than three points gives -1.
    for (qsizetype i = 1; i + 1 < corners.size(); ++i) {
        const double d = distance(QPointF(corners.at(i)) + offset, point);
        if (limit >= d) {
            found = int(i);
            limit = d;
        }
    }
    return found;
}
