#include "viastackundo.h"

namespace ViaStack {

namespace {

bool sameLink(const ViaLinking::Link &link, const QString &id, const QString &groupId) {
    return link.id == id && link.synchronization_group_id == groupId;
}

} // namespace

void ThroughViaChange::recordLayerVias(const ProjectImage &layer, const QList<CADVia> &vias) {
    before.layers.append(LayerVias{layer.id(), layer.vias()});
    after.layers.append(LayerVias{layer.id(), vias});
}

void ThroughViaChange::recordLink(const ViaLinking::Link &link, const std::optional<ViaLinking::Link> &oldLink) {
    before.links.append(LinkState{link.id, link.synchronization_group_id, oldLink});
    after.links.append(LinkState{link.id, link.synchronization_group_id, link});
}

std::optional<UndoState> captureUndoState(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                          const UndoState &keys) {
    UndoState state;
    for (const LayerVias &entry : keys.layers) {
        const ProjectImage *found = nullptr;
        for (const ProjectImage &layer : layers) {
            if (layer.id() == entry.layerId) {
                found = &layer;
                break;
            }
        }
        if (!found || found->isLocked())
            return std::nullopt;
        state.layers.append(LayerVias{entry.layerId, found->vias()});
    }
    for (const LinkState &entry : keys.links) {
        LinkState captured{entry.linkId, entry.groupId, std::nullopt};
        for (const ViaLinking::Link &link : links) {
            if (sameLink(link, entry.linkId, entry.groupId))
                captured.link = link;
        }
        state.links.append(captured);
    }
    return state;
}

void restoreUndoState(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, const UndoState &state) {
    for (const LayerVias &entry : state.layers) {
        for (ProjectImage &layer : layers) {
            if (layer.id() == entry.layerId) {
                layer.setVias(entry.vias);
                break;
            }
        }
    }
    for (const LinkState &entry : state.links) {
        links.removeIf([&entry](const ViaLinking::Link &link) { return sameLink(link, entry.linkId, entry.groupId); });
        if (entry.link)
            links.append(*entry.link);
    }
}

} // namespace ViaStack
