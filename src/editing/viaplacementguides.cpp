#include "viaplacementguides.h"

#include "cadobjects.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Distances closer than this count as equal.
constexpr double kTie = 1e-6;
// The neighbourhood searched first for the nearest VIAs, in layer pixels, when the layer gives no better guess.
constexpr double kFirstReach = 32.0;

bool isCadLayer(const ProjectImage *layer) {
    return layer && layer->layerKind() == QLatin1String("CAD");
}

bool isFinitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

// The entry of one VIA; false when its distance is not finite.
bool nearbyEntry(const QList<CADVia> &vias, int index, const QPointF &point, NearbyVia *entry) {
    const QPointF centre = viaCentre(vias.at(index));
    const double distance = std::hypot(point.x() - centre.x(), point.y() - centre.y());
    if (!std::isfinite(distance))
        return false;
    *entry = NearbyVia{index, centre, distance};
    return true;
}

bool comesBefore(const NearbyVia &a, const NearbyVia &b) {
    if (std::abs(a.distance - b.distance) > kTie)
        return a.distance < b.distance;
    return a.viaIndex < b.viaIndex;
}

// The first `count` entries in the order of comesBefore. That order treats near-equal distances as equal, which
// is not transitive, so it is applied as a selection in a fixed scan order (the list order) rather than handed to
// a sort, whose result would then be undefined.
QList<NearbyVia> selectNearest(const QList<NearbyVia> &entries, int count) {
    const qsizetype wanted = std::min<qsizetype>(count, entries.size());
    QList<NearbyVia> result;
    result.reserve(wanted);
    std::vector<bool> taken(size_t(entries.size()), false);
    for (qsizetype round = 0; round < wanted; ++round) {
        qsizetype best = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (taken[size_t(i)])
                continue;
            if (best < 0 || comesBefore(entries.at(i), entries.at(best)))
                best = i;
        }
        taken[size_t(best)] = true;
        result.append(entries.at(best));
    }
    return result;
}

// The guide VIA `index` offers; false when it is off both axes by more than the tolerance or not finite.
bool axisCandidate(const QList<CADVia> &vias, int index, const QPointF &point, double tolerance, ViaAxisGuide *guide) {
    const QPointF centre = viaCentre(vias.at(index));
    const double dx = std::abs(point.x() - centre.x());
    const double dy = std::abs(point.y() - centre.y());
    if (!(dx <= tolerance) && !(dy <= tolerance))
        return false;
    const double distance = std::hypot(point.x() - centre.x(), point.y() - centre.y());
    if (!std::isfinite(distance))
        return false;
    ViaAxisGuide candidate;
    candidate.viaIndex = index;
    candidate.viaCenter = centre;
    candidate.cursor = point;
    candidate.distance = distance;
    candidate.found = true;
    if (dy <= dx && dy <= tolerance) {
        candidate.axis = 0;
        candidate.guidePoint = QPointF(point.x(), centre.y());
        candidate.axisError = dy;
        candidate.span = dx;
    } else {
        candidate.axis = 1;
        candidate.guidePoint = QPointF(centre.x(), point.y());
        candidate.axisError = dx;
        candidate.span = dy;
    }
    *guide = candidate;
    return true;
}

bool replacesGuide(const ViaAxisGuide &candidate, const ViaAxisGuide &best) {
    if (!best.found)
        return true;
    if (candidate.distance < best.distance - kTie)
        return true;
    return std::abs(candidate.distance - best.distance) <= kTie && candidate.axisError < best.axisError - kTie;
}

// Scans the given VIA indices (ascending) as the plain loop scans the whole list.
template <typename Indices>
ViaAxisGuide scanAxisGuide(const QList<CADVia> &vias, const Indices &indices, const QPointF &point, double tolerance) {
    ViaAxisGuide best;
    for (int index : indices) {
        ViaAxisGuide candidate;
        if (axisCandidate(vias, index, point, tolerance, &candidate) && replacesGuide(candidate, best))
            best = candidate;
    }
    return best;
}

QList<int> allIndices(qsizetype count) {
    QList<int> indices(count);
    for (qsizetype i = 0; i < count; ++i)
        indices[i] = int(i);
    return indices;
}

QList<NearbyVia> nearbyEntries(const QList<CADVia> &vias, const QList<int> &indices, const QPointF &point) {
    QList<NearbyVia> entries;
    entries.reserve(indices.size());
    for (int index : indices) {
        NearbyVia entry;
        if (nearbyEntry(vias, index, point, &entry))
            entries.append(entry);
    }
    return entries;
}

// Ascending, without repeats.
QList<int> mergedIndices(const QList<int> &a, const QList<int> &b) {
    QList<int> merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(merged));
    return merged;
}

} // namespace

QList<NearbyVia> nearestVias(const ProjectImage *layer, const QPointF &point, int count) {
    if (!isCadLayer(layer) || count <= 0 || !isFinitePoint(point))
        return {};
    const QList<CADVia> &vias = layer->vias();
    return selectNearest(nearbyEntries(vias, allIndices(vias.size()), point), count);
}

ViaAxisGuide findViaAxisGuide(const ProjectImage *layer, const QPointF &point, double tolerance) {
    if (!isCadLayer(layer) || !isFinitePoint(point) || !std::isfinite(tolerance) || tolerance < 0.0)
        return ViaAxisGuide();
    const QList<CADVia> &vias = layer->vias();
    return scanAxisGuide(vias, allIndices(vias.size()), point, tolerance);
}

// The VIAs within a square around the point are searched first. The answer found among the VIAs nearer than a
// threshold T inside that square is the plain answer when every VIA counted in lies more than 2e-6 nearer than
// T: every VIA left out is then farther than T, so it can neither tie with nor come before any VIA counted in,
// however the plain scan meets them. Otherwise the square grows; once it holds every VIA the plain scan runs.
QList<NearbyVia> nearestVias(const ProjectImage *layer, const QPointF &point, int count, LayerSpatialIndex &index) {
    if (!isCadLayer(layer) || count <= 0 || !isFinitePoint(point))
        return {};
    const QList<CADVia> &vias = layer->vias();
    if (vias.isEmpty())
        return {};
    // A first guess from the density of the VIAs: a few spacings of an even spread.
    double reach = kFirstReach;
    if (const std::optional<QRectF> bounds = index.viaCentreBounds(*layer)) {
        const double spread = std::sqrt(std::max(bounds->width() * bounds->height(), 1.0) / double(vias.size()));
        if (std::isfinite(spread))
            reach = std::max(reach, 2.0 * spread * std::sqrt(double(count)));
    }
    for (;;) {
        const QList<int> candidates = index.viaCandidates(*layer, searchBox(point, reach));
        if (candidates.size() >= vias.size() || !std::isfinite(reach))
            return selectNearest(nearbyEntries(vias, candidates, point), count);
        const double threshold = reach - 1e-9 * (reach + std::abs(point.x()) + std::abs(point.y()));
        QList<NearbyVia> inside;
        bool separated = true;
        for (int candidate : candidates) {
            NearbyVia entry;
            if (!nearbyEntry(vias, candidate, point, &entry) || entry.distance > threshold)
                continue;
            if (entry.distance > threshold - 2.0 * kTie) {
                separated = false;
                break;
            }
            inside.append(entry);
        }
        if (separated && inside.size() >= count)
            return selectNearest(inside, count);
        reach *= 2.0;
    }
}

// Every VIA that can give a guide lies in the row band or the column band of the point. The two bands, cut to the
// box of all VIA centres, hold every VIA the plain loop does not skip; scanned in list order they give its answer.
ViaAxisGuide findViaAxisGuide(const ProjectImage *layer, const QPointF &point, double tolerance,
                              LayerSpatialIndex &index) {
    if (!isCadLayer(layer) || !isFinitePoint(point) || !std::isfinite(tolerance) || tolerance < 0.0)
        return ViaAxisGuide();
    const QList<CADVia> &vias = layer->vias();
    const std::optional<QRectF> bounds = index.viaCentreBounds(*layer);
    if (!bounds) // no VIA with a finite centre
        return ViaAxisGuide();
    const double margin = 1.0 + 1e-9 * (tolerance + std::abs(point.x()) + std::abs(point.y()));
    const double reach = tolerance + margin;
    const QRectF wide = bounds->adjusted(-margin, -margin, margin, margin);
    const QRectF row(QPointF(wide.left(), point.y() - reach), QPointF(wide.right(), point.y() + reach));
    const QRectF column(QPointF(point.x() - reach, wide.top()), QPointF(point.x() + reach, wide.bottom()));
    return scanAxisGuide(vias, mergedIndices(index.viaCandidates(*layer, row), index.viaCandidates(*layer, column)),
                         point, tolerance);
}
