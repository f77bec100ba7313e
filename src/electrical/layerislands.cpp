#include "layerislands.h"

#include "workerwait.h"

#include <QHash>

#include <numeric>

namespace Electrical {

bool isContactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

std::shared_ptr<const LayerIslands> CopperIslandCache::islandsOf(const QString &layerId, const QList<CopperArea> &areas,
                                                                 bool parallel) {
    std::shared_ptr<const LayerIslands> &slot = m_layers[layerId];
    slot = splitFrom(slot, areas, parallel);
    return slot;
}

QList<std::shared_ptr<const LayerIslands>> CopperIslandCache::islandsOfLayers(const QStringList &layerIds,
                                                                              const QList<QList<CopperArea>> &areas) {
    QList<std::shared_ptr<const LayerIslands>> before;
    for (const QString &id : layerIds)
        before.append(m_layers.value(id));
    // Each layer's split reads that layer alone.
    QList<std::shared_ptr<const LayerIslands>> after(layerIds.size());
    QList<int> indexes(layerIds.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    Workers::blockingMap(indexes, [&](int i) { after[i] = splitFrom(before.at(i), areas.at(i), false); });
    for (qsizetype i = 0; i < layerIds.size(); ++i)
        m_layers.insert(layerIds.at(i), after.at(i));
    return before;
}

std::shared_ptr<const LayerIslands> CopperIslandCache::splitFrom(const std::shared_ptr<const LayerIslands> &slot,
                                                                 const QList<CopperArea> &areas, bool parallel) {
    if (slot && slot->areas.isSharedWith(areas) && slot->areas.size() == areas.size())
        return slot;
    if (!slot)
        return splitLayerIslands(areas, parallel);
    // An area with the record and the copper of one split before keeps that one's islands, whatever else of its fill
    // a refill the edit did not reach renewed (its signature names the contacts it was read from).
    const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(areas);
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < slot->areas.size(); ++i)
        before.insert(slot->areas.at(i).id, i);
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const qsizetype was = before.value(areas.at(i).id, -1);
        // What the split reads: the record and its copper (copperAreaPath).
        const auto same = [](const CopperArea &a, const CopperArea &b) {
            return a.sameStoredFields(b) && a.fill_valid == b.fill_valid &&
                   a.has_precise_outline == b.has_precise_outline && a.fill_path == b.fill_path &&
                   a.precise_outline_path == b.precise_outline_path;
        };
        if (was >= 0 && same(slot->areas.at(was), areas.at(i)))
            result->byArea[size_t(i)] = slot->byArea[size_t(was)];
        else
            splitAreaIslands(*result, i, was >= 0 ? &slot->byArea[size_t(was)] : nullptr);
    }
    return result;
}

void CopperIslandCache::share(const QString &layerId, const QList<CopperArea> &areas,
                              const LayerIslands &splitOfEqualAreas) {
    auto islands = std::make_shared<LayerIslands>(splitOfEqualAreas);
    islands->areas = areas;
    m_layers.insert(layerId, std::move(islands));
}

} // namespace Electrical
