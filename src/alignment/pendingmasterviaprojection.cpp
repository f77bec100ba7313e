/*
 * Works out where VIAs waiting on a group's MASTER layer fall on another layer of that group, and
 * which of them lies nearest to a given pixel. Each pending key is split into a layer id and a VIA
 * id, looked up in an index of the project, and projected onto the target; keys that fail a step
 * are dropped silently. nearestViaProjectionGuide builds on that list and keeps only the guides
 * that still lack a VIA on the target.
 */
#include "pendingmasterviaprojection.h"

#include "cadproject.h"
#include "nearestpointgrid.h"
#include "synchronizedviaindex.h"
#include "viaalignmentsession.h"

#include <QLineF>

#include <algorithm>

QList<PendingMasterViaProjection> viaProjectionGuides(const CADProject &project, const ProjectImage &target,
                                                      const QSet<QString> &pending) {
    QList<PendingMasterViaProjection> projections;
    // The VIA index reads the whole board: with nothing waiting there is nothing to look up.
    if (pending.isEmpty() || !isSynchronizedCopperCadLayer(target))
        return projections;
    const SynchronizedViaIndex index(project);
    // The set's own order changes from run to run; the guides (and the winner of a tie) must not.
    QList<QString> keys(pending.cbegin(), pending.cend());
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        QString layerId, viaId;
        if (!splitAtUnitSeparator(key, &layerId, &viaId))
            continue;
        const ProjectImage *master = index.layerById(layerId);
        // A pending key can outlive the state it was made in, so the layer must still exist, be a
        // synchronized copper CAD layer, be its group's MASTER, and share the target's group.
        if (!master || !isSynchronizedCopperCadLayer(*master) || !isMasterLayer(*master) ||
            master->synchronizationGroupId() != target.synchronizationGroupId())
            continue;
        const ViaRef via = index.findVia(layerId, viaId);
        // A VIA that is gone, or whose link is already complete, needs no guide.
        if (!via.via || index.isLinkComplete(*master, *via.via))
            continue;
        ViaProjectionGuide guide;
        if (!projectViaToLayer(*master, via.index, target, &guide))
            continue;
        PendingMasterViaProjection projection;
        projection.key = key;
        projection.masterLayerId = layerId;
        projection.masterViaId = viaId;
        // The target already has a VIA with the same link id, so the guide reports that VIA's real
        // position, with no offset, instead of leaving it open. The precise centre is preferred;
        // the stored centre serves when there is none.
        if (const CADVia *linked = index.firstViaWithLink(target.id(), via.via->inter_layer_link_id.trimmed())) {
            projection.linkedOnLayer = true;
            guide.hasTargetVia = true;
            guide.accepted = true;
            guide.targetViaCenter = linked->precise_image_center.value_or(QPointF(linked->center));
            guide.offsetMillimeters = 0.0;
        }
        projection.guide = guide;
        projections.append(projection);
    }
    return projections;
}

std::optional<PendingMasterViaProjection> nearestViaProjectionGuide(const CADProject &project,
                                                                    const ProjectImage &target,
                                                                    const QPointF &layerPixel,
                                                                    const QSet<QString> &pending) {
    const QList<PendingMasterViaProjection> projections = viaProjectionGuides(project, target, pending);
    // Two parallel lists: centres feeds the grid, and candidates leads from a position in centres
    // back to the entry in projections. They must grow together.
    QList<int> candidates;
    QList<QPointF> centres;
    candidates.reserve(projections.size());
    centres.reserve(projections.size());
    for (int i = 0; i < projections.size(); ++i) {
        const PendingMasterViaProjection &projection = projections.at(i);
        // A linked VIA has nothing left to place, and when the target is the MASTER itself its own
        // VIAs would only point at themselves.
        if (!projection.linkedOnLayer && projection.masterLayerId != target.id()) {
            candidates.append(i);
            centres.append(projection.guide.center);
        }
    }

    const double scale = target.millimetersPerPixel();
    int best = -1;
    double bestDistance = 0.0;
    for (int index : NearestPointGrid(centres).nearestCandidates(layerPixel)) {
        double distance = QLineF(centres.at(index), layerPixel).length();
        // Distances come out in millimetres when the target has a scale and in pixels otherwise:
        // 40 pixels at 0.05 give 2 mm. The factor is the same for each candidate, so it does not
        // affect which one wins.
        if (scale > 0.0)
            distance *= scale;
        // The strict comparison keeps the earlier candidate when two are equally far away.
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return std::nullopt;
    // best indexes the filtered centres, so it has to pass through candidates; using it on
    // projections directly would pick the wrong guide once an entry had been filtered out.
    PendingMasterViaProjection nearest = projections.at(candidates.at(best));
    nearest.distance = bestDistance;
    return nearest;
}
