/*
 * Rebuilds the set of waiting keys from the project alone, asking the index whether each
 * candidate's link is complete. Candidates come from the links' MASTER VIAs and from linked VIAs
 * on reference CAD layers; a VIA found both ways gives one entry.
 */
#include "waitingmastervias.h"

#include "cadproject.h"
#include "synchronizedviaindex.h"

QString waitingMasterViaKey(const QString &layerId, const QString &viaId) {
    return joinWithUnitSeparator(layerId, viaId);
}

QSet<QString> findWaitingMasterVias(const CADProject &project) {
    // One index answers every VIA: the project does not change while the set is built.
    const SynchronizedViaIndex index(project);
    QSet<QString> waiting;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        // A link with a through_stack adds nothing here, though the layer loop below can still add
        // its VIA.
        if (!link.through_stack.has_value() && !index.isViaLinkComplete(link.master_layer_id, link.master_via_id))
            waiting.insert(waitingMasterViaKey(link.master_layer_id, link.master_via_id));
    }
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString reference = layer.synchronizationReferenceLayerId();
        if (reference != layer.id() && reference != layer.processingSourceLayerId())
            continue;
        for (const CADVia &via : layer.vias()) {
            // A link id of blanks alone counts as no link.
            if (!via.inter_layer_link_id.trimmed().isEmpty() && !index.isViaLinkComplete(layer.id(), via.id))
                waiting.insert(waitingMasterViaKey(layer.id(), via.id));
        }
    }
    return waiting;
}
