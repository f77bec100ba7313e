#include "layerislands.h"

namespace Electrical {

bool isContactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

CopperIslandCache::Layer &CopperIslandCache::layerEntry(const ProjectImage &layer) {
    std::shared_ptr<Layer> &slot = m_layers[layer.id()];
    if (!slot)
        slot = std::make_shared<Layer>();
    Layer &entry = *slot;
    if (!entry.areas.isSharedWith(layer.copperAreas()) || entry.entries.size() != layer.copperAreas().size()) {
        entry.areas = layer.copperAreas();
        entry.entries = QList<Area>(layer.copperAreas().size());
    }
    return entry;
}

const KeyedPathList &CopperIslandCache::islands(const ProjectImage &layer, qsizetype areaIndex) {
    Area &area = layerEntry(layer).entries[areaIndex];
    if (!area.islands) {
        area.islands = splitCopperIslands(layer.copperAreas().at(areaIndex));
        area.targets = QList<std::shared_ptr<ShapeContactTarget>>(area.islands->size());
    }
    return *area.islands;
}

ShapeContactTarget &CopperIslandCache::target(const ProjectImage &layer, qsizetype areaIndex, qsizetype islandIndex) {
    const KeyedPathList &list = islands(layer, areaIndex);
    Area &area = layerEntry(layer).entries[areaIndex];
    std::shared_ptr<ShapeContactTarget> &target = area.targets[islandIndex];
    if (!target)
        target = std::make_shared<ShapeContactTarget>(list.at(islandIndex).path);
    return *target;
}

QList<LayerIsland> layerIslands(const ProjectImage &layer, CopperIslandCache &cache) {
    QList<LayerIsland> result;
    const QList<CopperArea> &areas = layer.copperAreas();
    for (qsizetype a = 0; a < areas.size(); ++a) {
        if (!isContactArea(areas.at(a)))
            continue;
        const KeyedPathList &islands = cache.islands(layer, a);
        for (qsizetype i = 0; i < islands.size(); ++i)
            result.append(LayerIsland{a, i, islands.at(i).key, islands.at(i).path.boundingRect()});
    }
    return result;
}

} // namespace Electrical
