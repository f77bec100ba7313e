#include "commonvias.h"

#include "connectionmodel.h"
#include "copperlayerhelpers.h"

#include <QHash>

namespace Electrical {

QString viaLinkKey(const ProjectImage &layer, const CADVia &via) {
    return layer.synchronizationGroupId() + kKeySeparator + via.inter_layer_link_id;
}

CommonViaKeys commonViaKeys(const QList<ProjectImage> &layers) {
    CommonViaKeys result;
    QHash<QString, QSet<QString>> layersOfLink;
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer) || !layer.hasSynchronizationGroup())
            continue;
        ++result.synchronizedCadLayers;
        for (const CADVia &via : layer.vias()) {
            if (!via.inter_layer_link_id.isEmpty())
                layersOfLink[viaLinkKey(layer, via)].insert(layer.id());
        }
    }
    for (auto it = layersOfLink.cbegin(); it != layersOfLink.cend(); ++it) {
        if (it.value().size() >= 2)
            result.keys.insert(it.key());
    }
    return result;
}

ViaEnd viaEndOf(const ProjectImage &layer, const CADVia &via, const QSet<QString> &commonKeys) {
    const bool common = layer.hasSynchronizationGroup() && !via.inter_layer_link_id.isEmpty() &&
                        commonKeys.contains(viaLinkKey(layer, via));
    if (common)
        return {QString(), via.inter_layer_link_id};
    return {layer.id(), via.id};
}

} // namespace Electrical
