#include "layerislands.h"

#include <QHash>

namespace Electrical {

bool isContactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

std::shared_ptr<const LayerIslands> CopperIslandCache::islandsOf(const QString &layerId, const QList<CopperArea> &areas,
                                                                 bool parallel) {
    std::shared_ptr<const LayerIslands> &slot = m_layers[layerId];
    if (slot && slot->areas.isSharedWith(areas) && slot->areas.size() == areas.size())
        return slot;
    if (!slot) {
        slot = splitLayerIslands(areas, parallel);
        return slot;
    }
    // An area equal to one split before (same id, the same copper and everything else) keeps that one's islands.
    const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(areas);
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < slot->areas.size(); ++i)
        before.insert(slot->areas.at(i).id, i);
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const qsizetype was = before.value(areas.at(i).id, -1);
        if (was >= 0 && slot->areas.at(was) == areas.at(i))
            result->byArea[size_t(i)] = slot->byArea[size_t(was)];
        else
            splitAreaIslands(*result, i);
    }
    slot = result;
    return slot;
}

} // namespace Electrical
