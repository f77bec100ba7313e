/*
 * Judges a candidate transform from target pixels to reference pixels without changing either
 * layer. evaluateViaAlignment first splits the transform into scale, rotation, shift and
 * mirroring, then uses the VIA pairs to look for a poor spread or crossed partners, and last maps
 * the boxes of the target's traces, pads and VIAs onto the reference canvas. The results collect
 * in one returned record, which viaAlignmentAllowsConfirmation reduces to yes or no. The spread
 * test works on integer hull geometry and turns to floating point just for its thresholds.
 */
#include "viaalignmentevaluation.h"

#include "cadobjects.h"
#include "convexhull.h"
#include "nearestpointgrid.h"
#include "pointhelpers.h"
#include "projectimage.h"
#include "smdpadtool.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Exact integer geometry: centres are integer pixels, and their products need more than 64 bits at the ends
// of the 32-bit range.
using Wide = __int128;

// The defaulted comparison orders by x, then y. The hull code relies on that order for sorting and
// for dropping duplicates.
struct IntPoint {
    qint64 x = 0;
    qint64 y = 0;
    auto operator<=>(const IntPoint &) const = default;
};

// Doubled signed area of the triangle origin, a, b. Differences of 32-bit coordinates fit in
// qint64, but each product can reach nearly 2^64, so the factors are widened before multiplying.
Wide cross(const IntPoint &origin, const IntPoint &a, const IntPoint &b) {
    return Wide(a.x - origin.x) * Wide(b.y - origin.y) - Wide(a.y - origin.y) * Wide(b.x - origin.x);
}

Wide squaredDistance(const IntPoint &a, const IntPoint &b) {
    const Wide dx = a.x - b.x;
    const Wide dy = a.y - b.y;
    return dx * dx + dy * dy;
}

Wide absolute(Wide value) {
    return value < 0 ? -value : value;
}

// The strict convex hull, counter-clockwise in a Y-up sense, without repeated or collinear points.
std::vector<IntPoint> convexHull(const QList<QPoint> &points) {
    std::vector<IntPoint> sorted;
    sorted.reserve(size_t(points.size()));
    for (const QPoint &point : points)
        sorted.push_back(IntPoint{point.x(), point.y()});
    // Sorting puts equal points side by side, which std::unique needs, and gives the chain
    // construction its left-to-right order.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // One point or a segment is already its own hull; an empty list stays empty.
    if (sorted.size() < 3)
        return sorted;
    return monotoneChainHull(sorted, cross);
}

// The largest squared distance and the largest doubled triangle area among the points: both are reached at
// vertices of the convex hull, where the triangle search runs in quadratic rather than cubic time.
void spreadMeasures(const QList<QPoint> &points, Wide *span, Wide *area) {
    const std::vector<IntPoint> hull = convexHull(points);
    const size_t n = hull.size();
    *span = 0;
    *area = 0;
    // Also covers a two-point hull, so collinear input still gets a span while its area stays 0.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j)
            *span = std::max(*span, squaredDistance(hull[i], hull[j]));
    }
    if (n < 3)
        return;
    // Indices run past n and wrap here, so the walk from corner i needs no special case at the end
    // of the hull.
    auto at = [&hull, n](size_t index) -> const IntPoint & { return hull[index % n]; };
    // For a fixed first corner the best third corner only moves forward as the second one does, and along the
    // hull the area rises to its peak and falls again.
    for (size_t i = 0; i < n; ++i) {
        // k is kept across the steps of j and never moves back, which makes the work for one i
        // linear. With n = 4 and i = 0, j takes 1 and 2 while k moves within 2 to 3.
        size_t k = i + 2;
        for (size_t j = i + 1; j + 1 < i + n; ++j) {
            k = std::max(k, j + 1);
            // The >= steps over equal areas; a strict comparison could stop on a plateau before
            // the peak.
            while (k + 1 < i + n && absolute(cross(at(i), at(j), at(k + 1))) >= absolute(cross(at(i), at(j), at(k))))
                ++k;
            *area = std::max(*area, absolute(cross(at(i), at(j), at(k))));
        }
    }
}

double pointDistance(const QPointF &a, const QPointF &b) {
    return QLineF(a, b).length();
}

} // namespace

// Fewer than three points cannot span an area, and repeated points add nothing because the hull
// drops them. For (0,0), (100,0), (50,1) the squared span is 10000 and the doubled area 100, which
// does not exceed the 1 % limit of 100, so they fail; with (50,2) the area is 200 and they pass.
bool viaPointsWellSpread(const QList<QPoint> &points) {
    if (points.size() < 3)
        return false;
    Wide span = 0, area = 0;
    spreadMeasures(points, &span, &area);
    const double s = double(span);
    const double a = double(area);
    return s > 4.0 && a > std::max(0.01 * s, 4.0);
}

// The pair checks use the known relation, not the candidate, while the object checks use the
// candidate. The pair flags therefore do not depend on the transform being judged.
ViaAlignmentEvaluation evaluateViaAlignment(const ProjectImage &reference, const ProjectImage &target,
                                            const QList<ViaPair> &pairs, const QTransform &candidate,
                                            const QTransform &relation, bool relationKnown) {
    ViaAlignmentEvaluation evaluation;
    // Subtracting the image of the origin removes the shift and leaves the images of the unit
    // axes. If ex is (0, 2), the scale is 2 and the rotation 90 degrees.
    const QPointF origin = candidate.map(QPointF(0.0, 0.0));
    const QPointF ex = candidate.map(QPointF(1.0, 0.0)) - origin;
    const QPointF ey = candidate.map(QPointF(0.0, 1.0)) - origin;
    evaluation.scale = std::hypot(ex.x(), ex.y());
    evaluation.rotationDegrees = std::atan2(ex.y(), ex.x()) * 180.0 / std::numbers::pi;
    evaluation.translationX = origin.x();
    evaluation.translationY = origin.y();
    // A negative determinant means the map reverses orientation.
    evaluation.mirrored = ex.x() * ey.y() - ex.y() * ey.x() < 0.0;
    // Rejects a transform that shrinks the X axis to almost nothing as well as infinite or NaN
    // results.
    evaluation.valid = std::isfinite(evaluation.scale) && evaluation.scale > 1e-6 &&
                       std::isfinite(evaluation.rotationDegrees) && std::isfinite(evaluation.translationX) &&
                       std::isfinite(evaluation.translationY);

    // Both lists keep the order of the pairs, so index k means the same pair in each.
    QList<QPoint> referenceCentres, targetCentres;
    referenceCentres.reserve(pairs.size());
    targetCentres.reserve(pairs.size());
    for (const ViaPair &pair : pairs) {
        referenceCentres.append(pair.referenceCenter);
        targetCentres.append(pair.targetCenter);
    }
    // Both sides must pass, since distinct centres on one layer may be paired with nearly
    // collinear ones on the other.
    evaluation.pairsWellSpread = viaPointsWellSpread(referenceCentres) && viaPointsWellSpread(targetCentres);

    // Cross-link check: a target VIA that lands far from its own partner but near another pair's reference.
    int suspicious = 0;
    if (pairs.size() >= 2) {
        // Without a known relation the identity is used, so raw pixel positions of the two layers
        // are compared directly.
        const QTransform known = relationKnown ? relation : QTransform();
        QList<QPointF> referencePoints;
        referencePoints.reserve(pairs.size());
        for (const QPoint &centre : std::as_const(referenceCentres))
            referencePoints.append(QPointF(centre));
        const NearestPointGrid grid(referencePoints);
        for (int k = 0; k < pairs.size(); ++k) {
            const QPointF mapped = QPointF(roundPointClamped(known.map(QPointF(targetCentres.at(k)))));
            const double residual = pointDistance(mapped, referencePoints.at(k));
            double nearest = 0.0;
            bool haveNearest = false;
            for (int l : grid.nearestCandidates(mapped, k)) {
                const double distance = pointDistance(mapped, referencePoints.at(l));
                if (!haveNearest || distance < nearest) {
                    nearest = distance;
                    haveNearest = true;
                }
            }
            // The own partner must be clearly worse than another one, by ratio and by 2 px. A
            // residual of 20 gives 12, so the pair counts when the nearest other reference is
            // closer than 10 px.
            if (residual * 0.6 > nearest + 2.0)
                ++suspicious;
        }
        // Swapping two partners disturbs two pairs, so a single suspect does not raise the flag.
        evaluation.suspiciousPairs = suspicious >= 2;
    }
    // With just two pairs, a swap reverses the vector between the VIAs. The flag is set when the
    // cosine between both vectors is below -0.8, an angle over about 143 degrees: (10,0) against
    // (-10,0) gives -1.
    if (suspicious < 2 && pairs.size() == 2) {
        const QPointF r = QPointF(referenceCentres.at(1) - referenceCentres.at(0));
        const QPointF t = QPointF(targetCentres.at(1) - targetCentres.at(0));
        const double lengths = std::hypot(r.x(), r.y()) * std::hypot(t.x(), t.y());
        // Coincident centres on either side give no direction and would divide by zero.
        if (lengths > 1e-6)
            evaluation.suspiciousPairs = (r.x() * t.x() + r.y() * t.y()) / lengths < -0.8;
    }

    const QRectF canvas(0.0, 0.0, reference.imageWidth(), reference.imageHeight());
    // An image without width or height gives an invalid rectangle, and then no object is counted
    // as outside.
    const bool canvasValid = canvas.isValid();
    auto addObject = [&](const QRectF &box) {
        ++evaluation.mappedObjects;
        // mapRect returns the upright box around the mapped corners, so under rotation the box can
        // be larger than the object itself.
        const QRectF mapped = candidate.mapRect(box).normalized();
        if (mapped.isValid())
            evaluation.mappedBounds =
                evaluation.mappedBounds.isValid() ? evaluation.mappedBounds.united(mapped) : mapped;
        // Half a pixel of overhang is tolerated, with a little slack for rounding: on a 100 px
        // wide canvas a right edge of 100.5 still counts as inside.
        if (canvasValid && (mapped.left() < -0.51 || mapped.top() < -0.51 || mapped.right() > canvas.width() + 0.51 ||
                            mapped.bottom() > canvas.height() + 0.51))
            ++evaluation.objectsOutsideCanvas;
    };
    for (const CADTrace &trace : target.traces()) {
        // A trace without points has no place to map and is not counted as an object.
        if (!trace.points.isEmpty())
            addObject(traceBoundingRect(trace));
    }
    for (const CADPad &pad : target.pads())
        addObject(padBoundingRect(target, pad));
    for (const CADVia &via : target.vias()) {
        const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
        // A negative radius becomes 0; such a VIA is still counted and checked against the canvas
        // but adds nothing to mappedBounds.
        const double half = std::max(via.radius_px, 0.0);
        addObject(QRectF(centre.x() - half, centre.y() - half, 2.0 * half, 2.0 * half));
    }
    return evaluation;
}

// pairsWellSpread and suspiciousPairs do not take part, so a caller that wants to act on them must
// read them separately.
bool viaAlignmentAllowsConfirmation(const ViaAlignmentEvaluation &evaluation) {
    return evaluation.valid && evaluation.mappedObjects >= 1 && evaluation.objectsOutsideCanvas == 0;
}
