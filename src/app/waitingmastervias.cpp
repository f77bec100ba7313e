#include "waitingmastervias.h"

#include "cadproject.h"

namespace {

bool isSynchronizedCopperCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
           layer.hasSynchronizationGroup();
}

// True when the VIA is linked on every other copper layer of its synchronization group, and when the layer or
// the VIA is not a synchronized copper VIA at all.
bool isViaLinkComplete(const CADProject &project, const QString &layerId, const CADVia *via) {
    const ProjectImage *layer = project.findLayer(layerId);
    if (!layer || !via || !isSynchronizedCopperCadLayer(*layer))
        return true;
    const QString link = via->inter_layer_link_id.trimmed();
    for (const ProjectImage &other : project.layers()) {
        if (other.id() == layerId || !isSynchronizedCopperCadLayer(other) ||
            other.synchronizationGroupId() != layer->synchronizationGroupId())
            continue;
        if (link.isEmpty())
            return false;
        bool linked = false;
        for (const CADVia &candidate : other.vias()) {
            if (candidate.inter_layer_link_id.trimmed() == link) {
                linked = true;
                break;
            }
        }
        if (!linked)
            return false;
    }
    return true;
}

const CADVia *findVia(const ProjectImage *layer, const QString &viaId) {
    if (!layer)
        return nullptr;
    for (const CADVia &via : layer->vias()) {
        if (via.id == viaId)
            return &via;
    }
    return nullptr;
}

} // namespace

QString waitingMasterViaKey(const QString &layerId, const QString &viaId) {
    return layerId + QChar(0x001F) + viaId;
}

QSet<QString> findWaitingMasterVias(const CADProject &project) {
    QSet<QString> waiting;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (link.through_stack.has_value())
            continue;
        const CADVia *master = findVia(project.findLayer(link.master_layer_id), link.master_via_id);
        if (!isViaLinkComplete(project, link.master_layer_id, master))
            waiting.insert(waitingMasterViaKey(link.master_layer_id, link.master_via_id));
    }
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString reference = layer.synchronizationReferenceLayerId();
        if (reference != layer.id() && reference != layer.processingSourceLayerId())
            continue;
        for (const CADVia &via : layer.vias()) {
            if (via.inter_layer_link_id.trimmed().isEmpty() || isViaLinkComplete(project, layer.id(), &via))
                continue;
            waiting.insert(waitingMasterViaKey(layer.id(), via.id));
        }
    }
    return waiting;
}
