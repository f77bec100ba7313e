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
    if (!isSynchronizedCopperCadLayer(target))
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
        if (!master || !isSynchronizedCopperCadLayer(*master) || !isMasterLayer(*master) ||
            master->synchronizationGroupId() != target.synchronizationGroupId())
            continue;
        const ViaRef via = index.findVia(layerId, viaId);
        if (!via.via || index.isLinkComplete(*master, *via.via))
            continue;
        ViaProjectionGuide guide;
        if (!projectViaToLayer(*master, via.index, target, &guide))
            continue;
        PendingMasterViaProjection projection;
        projection.key = key;
        projection.masterLayerId = layerId;
        projection.masterViaId = viaId;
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
    QList<PendingMasterViaProjection> candidates;
    for (const PendingMasterViaProjection &projection : viaProjectionGuides(project, target, pending)) {
        if (!projection.linkedOnLayer && projection.masterLayerId != target.id())
            candidates.append(projection);
    }
    QList<QPointF> centres;
    centres.reserve(candidates.size());
    for (const PendingMasterViaProjection &projection : std::as_const(candidates))
        centres.append(projection.guide.center);

    const double scale = target.millimetersPerPixel();
    std::optional<PendingMasterViaProjection> nearest;
    for (int index : NearestPointGrid(centres).nearestCandidates(layerPixel)) {
        double distance = QLineF(candidates.at(index).guide.center, layerPixel).length();
        if (scale > 0.0)
            distance *= scale;
        if (!nearest.has_value() || distance < nearest->distance) {
            nearest = candidates.at(index);
            nearest->distance = distance;
        }
    }
    return nearest;
}
