#include "layerislands.h"

namespace Electrical {

bool isContactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

std::shared_ptr<const LayerIslands> CopperIslandCache::islandsOf(const ProjectImage &layer, bool parallel) {
    std::shared_ptr<const LayerIslands> &slot = m_layers[layer.id()];
    if (!slot || !slot->areas.isSharedWith(layer.copperAreas()) || slot->areas.size() != layer.copperAreas().size())
        slot = splitLayerIslands(layer.copperAreas(), parallel);
    return slot;
}

} // namespace Electrical
