/*
 * Finds the VIA links that lie on several CAD layers of one synchronization group and names the
 * VIA end of a contact accordingly. The key set is built once over all layers and then handed to
 * viaEndOf for each VIA, so contacts found on different layers name the same node. Both steps join
 * group id, separator and link id in the same order, and must stay in step.
 */
#include "commonvias.h"

#include "connectionmodel.h"
#include "copperlayerhelpers.h"

#include <QHash>
#include <QStringList>

namespace Electrical {

QString viaLinkKey(const ProjectImage &layer, const CADVia &via) {
    return layer.synchronizationGroupId() + kKeySeparator + via.inter_layer_link_id;
}

CommonViaKeys commonViaKeys(const QList<ProjectImage> &layers) {
    CommonViaKeys result;
    // The layers of each group by their position, then per group each link id with the first layer it was seen
    // on: a link seen on a layer of another id is common. Keys are joined only for the common links.
    QHash<QString, QList<qsizetype>> layersOfGroup;
    QStringList groups;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const ProjectImage &layer = layers.at(l);
        if (!isCopperCadLayer(layer) || !layer.hasSynchronizationGroup())
            continue;
        ++result.synchronizedCadLayers;
        auto it = layersOfGroup.find(layer.synchronizationGroupId());
        if (it == layersOfGroup.end()) {
            it = layersOfGroup.insert(layer.synchronizationGroupId(), {});
            groups.append(layer.synchronizationGroupId());
        }
        it->append(l);
    }
    for (const QString &group : std::as_const(groups)) {
        QHash<QString, qsizetype> firstLayerOf;
        QSet<QString> common;
        for (const qsizetype l : layersOfGroup.value(group)) {
            const ProjectImage &layer = layers.at(l);
            for (const CADVia &via : layer.vias()) {
                if (via.inter_layer_link_id.isEmpty())
                    continue;
                const auto seen = firstLayerOf.constFind(via.inter_layer_link_id);
                // Remembering one layer per link is enough. With a link on layers A, A and B, the
                // second A equals the stored one and adds nothing, while B differs and makes the
                // link common.
                if (seen == firstLayerOf.constEnd())
                    firstLayerOf.insert(via.inter_layer_link_id, l);
                else if (layers.at(seen.value()).id() != layer.id())
                    common.insert(via.inter_layer_link_id);
            }
        }
        for (const QString &link : std::as_const(common))
            result.keys.insert(group + kKeySeparator + link);
    }
    return result;
}

ViaEnd viaEndOf(const ProjectImage &layer, const CADVia &via, const QSet<QString> &commonKeys) {
    // The key includes the group, so an equal link id that is common in another group does not
    // count here.
    const bool common = layer.hasSynchronizationGroup() && !via.inter_layer_link_id.isEmpty() &&
                        commonKeys.contains(viaLinkKey(layer, via));
    if (common)
        return {QString(), via.inter_layer_link_id};
    return {layer.id(), via.id};
}

} // namespace Electrical
