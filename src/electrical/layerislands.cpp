/*
 * Splits the copper areas of a layer into islands and keeps the result by layer id, so that an
 * edit costs only the areas whose record or copper changed. planSplit starts a new set from the
 * held one and lists what is left to split, runSplits works through that list, and only then does
 * the new set replace the held one. A replaced set is not altered, so callers that still hold it
 * can go on reading it.
 */
#include "layerislands.h"

#include "workerwait.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace Electrical {

bool isContactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

std::shared_ptr<const LayerIslands> CopperIslandCache::islandsOf(const QString &layerId, const QList<CopperArea> &areas,
                                                                 bool parallel) {
    // Refers into the hash, where an unknown layer gets a null entry; nothing may be inserted into
    // m_layers before the assignments below are done.
    std::shared_ptr<const LayerIslands> &slot = m_layers[layerId];
    if (slot && slot->areas.isSharedWith(areas) && slot->areas.size() == areas.size())
        return slot;
    if (!slot) {
        slot = splitLayerIslands(areas, parallel);
        return slot;
    }
    std::vector<AreaSplit> work;
    const std::shared_ptr<LayerIslands> made = planSplit(slot, areas, work);
    runSplits(work, parallel);
    // The old islands may go only now: the `previous` pointers in the work point into them.
    slot = made;
    return slot;
}

QList<std::shared_ptr<const LayerIslands>> CopperIslandCache::islandsOfLayers(const QStringList &layerIds,
                                                                              const QList<QList<CopperArea>> &areas) {
    // These copies also keep the old islands alive while the splits read them. A layer not held
    // before gives null, which planSplit takes as nothing to reuse.
    QList<std::shared_ptr<const LayerIslands>> before;
    for (const QString &id : layerIds)
        before.append(m_layers.value(id));
    // Every area to split, of whichever layer, is split side by side with the others: each reads its own area.
    QList<std::shared_ptr<const LayerIslands>> after(layerIds.size());
    std::vector<AreaSplit> work;
    for (qsizetype i = 0; i < layerIds.size(); ++i) {
        const std::shared_ptr<const LayerIslands> &held = before.at(i);
        if (held && held->areas.isSharedWith(areas.at(i)) && held->areas.size() == areas.at(i).size())
            after[i] = held;
        else
            after[i] = planSplit(held, areas.at(i), work);
    }
    runSplits(work, true);
    // The cache changes only after all splits are done.
    for (qsizetype i = 0; i < layerIds.size(); ++i)
        m_layers.insert(layerIds.at(i), after.at(i));
    return before;
}

std::shared_ptr<LayerIslands> CopperIslandCache::planSplit(const std::shared_ptr<const LayerIslands> &slot,
                                                           const QList<CopperArea> &areas,
                                                           std::vector<AreaSplit> &work) {
    // The work entries point to this set without owning it, so the caller must keep the returned
    // pointer until runSplits is through.
    const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(areas);
    if (!slot) {
        for (qsizetype i = 0; i < areas.size(); ++i)
            work.push_back({result.get(), i, nullptr});
        return result;
    }
    // An area with the record and the copper of one split before keeps that one's islands, whatever else of its fill
    // a refill the edit did not reach renewed (its signature names the contacts it was read from).
    QHash<QString, qsizetype> before;
    // With a repeated id the last area wins: ids A, B, A map A to 2. An earlier A is then compared
    // with area 2 and split again if it differs.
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
        // When the middle one of three areas gets a new outline, areas 0 and 2 take over their old
        // entries and only area 1 is put to work, with its old entry as `previous`.
        if (was >= 0 && same(slot->areas.at(was), areas.at(i)))
            result->byArea[size_t(i)] = slot->byArea[size_t(was)];
        else
            work.push_back({result.get(), i, was >= 0 ? &slot->byArea[size_t(was)] : nullptr});
    }
    return result;
}

void CopperIslandCache::runSplits(std::vector<AreaSplit> &work, bool parallel) {
    const auto split = [](const AreaSplit &area) { splitAreaIslands(*area.islands, area.index, area.previous); };
    // No two entries name the same set and index, so their order does not matter. A single split
    // gains nothing from the pool.
    if (parallel && work.size() > 1)
        Workers::blockingMap(work, split);
    else
        std::for_each(work.cbegin(), work.cend(), split);
}

void CopperIslandCache::share(const QString &layerId, const QList<CopperArea> &areas,
                              const LayerIslands &splitOfEqualAreas) {
    auto islands = std::make_shared<LayerIslands>(splitOfEqualAreas);
    // The layer's own list replaces the copied one, so that the next islandsOf finds it shared and
    // returns at once. The islands go by position, so both lists must have the same order.
    islands->areas = areas;
    m_layers.insert(layerId, std::move(islands));
}

} // namespace Electrical
