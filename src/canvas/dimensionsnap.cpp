/*
 * Moves a point onto the nearest feature of a layer, or hands it back unchanged when nothing is
 * close enough. Every feature is reduced to one or more candidate points and offered to a running
 * best, which keeps the winner. The order of the offers matters because it settles ties, so the
 * indexed and the plain branch both go through vias, pads and traces in that order.
 */
#include "dimensionsnap.h"

#include "layerspatialindex.h"
#include "projectimage.h"

#include <QLineF>

#include <cmath>

namespace {

// The best candidate so far: a later candidate at an equal or smaller distance replaces it.
struct NearestCandidate {
    QPointF point;
    double distance = 0.0;
    double tolerance = 0.0;
    bool found = false;

    void offer(const QPointF &candidate, const QPointF &from) {
        const double d = QLineF(from, candidate).length();
        // Written as a negation so that a NaN distance is refused too; a distance equal to the
        // tolerance still counts.
        if (!(d <= tolerance))
            return;
        if (!found || d <= distance) {
            point = candidate;
            distance = d;
            found = true;
        }
    }
};

QPointF nearestOnSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    // A segment shorter than about 0.001 pixel is treated as a point, which avoids dividing by a
    // length near zero.
    if (length2 <= 1e-6)
        return a;
    // Projects p onto the line as a fraction of the segment. With a (0,0), b (10,0) and p (4,3), t
    // is 40 / 100 = 0.4 and the result (4,0); p (14,3) gives 1.4, clamped to 1, hence b.
    double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return a + t * d;
}

void offerTrace(NearestCandidate &best, const CADTrace &trace, const QPointF &point) {
    const int count = int(trace.points.size());
    for (int i = 0; i < count; ++i)
        best.offer(tracePoint(trace, i), point);
    // Starts at 1 to pair each vertex with the one before it, so a trace of one point offers just
    // its vertex and an empty one nothing.
    for (int i = 1; i < count; ++i)
        best.offer(nearestOnSegment(point, tracePoint(trace, i - 1), tracePoint(trace, i)), point);
}

} // namespace

QPointF dimensionPadCentre(const CADPad &pad) {
    return QRectF(pad.rect).center() + finiteOffsetOrZero(pad.placement_offset_px);
}

QPointF dimensionViaCentre(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

QPointF snapDimensionPointOnLayer(const ProjectImage &layer, const QPointF &point, double tolerance,
                                  LayerSpatialIndex *index) {
    NearestCandidate best;
    best.tolerance = tolerance;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || !(tolerance >= 0.0))
        return point;
    // Everything within the tolerance lies in this box; an index returns the objects that may.
    const QRectF box = searchBox(point, tolerance);
    const QList<CADVia> &vias = layer.vias();
    const QList<CADPad> &pads = layer.pads();
    const QList<CADTrace> &traces = layer.traces();
    if (index) {
        // The candidates are used as positions in the layer's lists, so the index must describe
        // the lists as they are now.
        for (int i : index->viaCandidates(layer, box))
            best.offer(dimensionViaCentre(vias.at(i)), point);
        for (int i : index->padCandidates(layer, box))
            best.offer(dimensionPadCentre(pads.at(i)), point);
        int lastTrace = -1;
        for (const LayerSpatialIndex::TracePiece &piece : index->traceCandidates(layer, box)) {
            // offerTrace walks the whole trace, so further pieces of the same trace directly after
            // the first are skipped.
            if (piece.traceIndex == lastTrace)
                continue;
            lastTrace = piece.traceIndex;
            offerTrace(best, traces.at(piece.traceIndex), point);
        }
    } else {
        for (const CADVia &via : vias)
            best.offer(dimensionViaCentre(via), point);
        for (const CADPad &pad : pads)
            best.offer(dimensionPadCentre(pad), point);
        for (const CADTrace &trace : traces)
            offerTrace(best, trace, point);
    }
    // Frames are searched in full with or without an index.
    for (const DetectedComponent &component : layer.detectedComponents())
        best.offer(QRectF(component.rect).center(), point);
    return best.found ? best.point : point;
}
