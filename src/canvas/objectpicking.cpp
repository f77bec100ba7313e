/*
 * Finds the object of a layer that a point hits. Traces, VIAs and pads come as candidates from the
 * spatial index, copper areas straight from the layer's list, and all are tried from the highest
 * index down. Traces and VIAs compete by distance in the calibrated frame, a pad hit overrides
 * both, and copper areas are tried when nothing else was hit. Because the index is searched in
 * layer pixels, calibrated reaches are divided by the calibration's smallest stretch first.
 */
#include "objectpicking.h"

#include "canvasscale.h"
#include "hittesting.h"
#include "layerobjectref.h"
#include "layerspatialindex.h"
#include "projectimage.h"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A segment shorter than this counts as its start point.
const double kShortestSegment = std::sqrt(2.22e-16);

// Projects p onto the segment and clamps to its ends. For a = (0, 0) and b = (10, 0), the point
// (5, 3) gives t = 0.5 and distance 3, while (13, 4) clamps to t = 1 and gives 5.
double segmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length < kShortestSegment)
        return QLineF(p, a).length();
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / (length * length), 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

// The trace candidates near the point, highest index first, without repeats.
QList<int> traceCandidatesDescending(const ProjectImage &layer, const QPointF &point, double reach,
                                     LayerSpatialIndex &index) {
    QList<int> traces;
    for (const LayerSpatialIndex::TracePiece &piece : index.traceCandidates(layer, searchBox(point, reach))) {
        // Drops neighbouring repeats early to keep the sort short; the unique call after sorting
        // removes the rest.
        if (traces.isEmpty() || traces.last() != piece.traceIndex)
            traces.append(piece.traceIndex);
    }
    std::sort(traces.begin(), traces.end(), std::greater<int>());
    traces.erase(std::unique(traces.begin(), traces.end()), traces.end());
    return traces;
}

struct TraceSearch {
    bool found = false;
    int index = -1;
    double best = 0.0;
};

TraceSearch searchTraces(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index,
                         const QTransform &calibration, double stretch) {
    const double scale = usableMillimetersPerPixel(layer.millimetersPerPixel());
    const QPointF mapped = calibration.map(point);
    TraceSearch search;
    // The starting best also serves as a minimum catch distance, so even with a tolerance of 0 a
    // trace is caught within 0.5.
    search.best = std::max(tolerance, 0.5);
    // No segment farther than the widest half width plus the tolerance (or the starting best distance) can
    // qualify; in layer pixels that is at most this far.
    const double widest = pickHalfWidth(index.largestTraceWidth(layer), scale);
    // The term 1.0 + tolerance covers traces without a usable width: pickHalfWidth gives them 1,
    // which can exceed the half width of the widest trace.
    const double reachCalibrated = std::max({widest + tolerance, search.best, 1.0 + tolerance});
    const double reach = stretch > 0.0 ? reachCalibrated / stretch : HUGE_VAL;
    const QList<CADTrace> &traces = layer.traces();
    for (int i : traceCandidatesDescending(layer, point, reach, index)) {
        const CADTrace &trace = traces.at(i);
        const double half = pickHalfWidth(trace.width_mm, scale);
        const int count = int(trace.points.size());
        // A trace with fewer than two points has no segment and cannot be picked.
        for (int k = 0; k + 1 < count; ++k) {
            const double d = segmentDistance(mapped, calibration.map(tracePoint(trace, k)),
                                             calibration.map(tracePoint(trace, k + 1)));
            // Written as a negation so that a NaN distance is rejected as well.
            if (!(d <= std::max(half + tolerance, search.best)))
                continue;
            // The strict comparison with descending indices leaves a tie to the trace later in the
            // list.
            if (!search.found || d < search.best) {
                search.found = true;
                search.index = i;
                search.best = d;
            }
        }
    }
    return search;
}

} // namespace

double pickHalfWidth(double widthMillimeters, double millimetersPerPixel) {
    const double scale = usableMillimetersPerPixel(millimetersPerPixel);
    // A width of 0.3 mm at 0.05 mm per pixel gives 6 pixels, so a half width of 3.
    if (scale > 0.0 && widthMillimeters > 0.0)
        return widthMillimeters / scale / 2.0;
    return 1.0;
}

ObjectPick objectPickAt(const ProjectImage &layer, ObjectKind kind, int index, double distance) {
    return ObjectPick{layerObjectRef(layer, kind, index), index, distance};
}

ObjectPick pickTraceAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index) {
    const QTransform calibration = layer.directionalCalibrationTransform();
    const TraceSearch search = searchTraces(layer, point, tolerance, index, calibration, smallestStretch(calibration));
    if (!search.found)
        return ObjectPick();
    return objectPickAt(layer, ObjectKind::Trace, search.index, search.best);
}

ObjectPick pickObjectAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index) {
    const QTransform calibration = layer.directionalCalibrationTransform();
    const double stretch = smallestStretch(calibration);
    const TraceSearch traces = searchTraces(layer, point, tolerance, index, calibration, stretch);
    ObjectPick result;
    bool found = traces.found;
    if (found)
        result = objectPickAt(layer, ObjectKind::Trace, traces.index, traces.best);

    const QPointF mapped = calibration.map(point);
    const QList<CADVia> &vias = layer.vias();
    // A largest radius of 6 with tolerance 2 and stretch 0.5 searches 16 layer pixels around the
    // point.
    const double viaReach = stretch > 0.0 ? (index.largestViaRadius(layer) + tolerance) / stretch : HUGE_VAL;
    QList<int> viaCandidates = index.viaCandidates(layer, searchBox(point, viaReach));
    std::sort(viaCandidates.begin(), viaCandidates.end(), std::greater<int>());
    for (int i : viaCandidates) {
        const CADVia &via = vias.at(i);
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double d = QLineF(mapped, calibration.map(centre)).length();
        if (!(d <= via.radius_px + tolerance))
            continue;
        // Measured from the rim: radius 6 and centre distance 8 give 2.
        const double distance = std::max(0.0, d - via.radius_px);
        // The trace result was set first, so a VIA must be strictly nearer to replace it.
        if (!found || distance < result.distance) {
            found = true;
            result = objectPickAt(layer, ObjectKind::Via, i, distance);
        }
    }

    const QList<CADPad> &pads = layer.pads();
    // The pad search stays in layer pixels, so the tolerance is not divided by the stretch. The
    // box gets 1 percent of slack, and a negative tolerance counts as 0 here.
    QList<int> padCandidates = index.padCandidates(layer, searchBox(point, std::max(tolerance, 0.0) * 1.01));
    std::sort(padCandidates.begin(), padCandidates.end(), std::greater<int>());
    for (int i : padCandidates) {
        if (padContainsPoint(layer, pads.at(i), point, tolerance))
            return objectPickAt(layer, ObjectKind::Pad, i, 0.0);
    }
    if (found)
        return result;

    const QList<CopperArea> &areas = layer.copperAreas();
    // Counts down so that, where areas overlap, the one later in the list wins.
    for (int i = int(areas.size()) - 1; i >= 0; --i) {
        if (areas.at(i).hitTest(point, tolerance))
            return objectPickAt(layer, ObjectKind::CopperArea, i, 0.0);
    }
    return ObjectPick();
}
