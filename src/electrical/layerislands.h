#pragma once

#include "detectorscans.h"
#include "projectimage.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The copper islands of the CAD layers as the detectors use them: each area is split once, and each island's
// contact geometry is built once, for all detectors of one rebuild (and, kept by the incremental update, for
// every edit that leaves the layer's areas as they are).
namespace Electrical {

// True when the area takes part in area contacts: not a copper void, an id, and a valid outline.
bool isContactArea(const CopperArea &area);

class CopperIslandCache {
public:
    // The islands of the layer's areas; when the layer's area list is no longer the one they were split from, the
    // areas that are not the same (their copper included) are split again, the others keep their islands.
    std::shared_ptr<const LayerIslands> islandsOf(const ProjectImage &layer, bool parallel = false) {
        return islandsOf(layer.id(), layer.copperAreas(), parallel);
    }
    std::shared_ptr<const LayerIslands> islandsOf(const QString &layerId, const QList<CopperArea> &areas,
                                                  bool parallel = false);
    // islandsOf for several layers (each named once), split side by side on the worker pool; returns the islands
    // each layer held before.
    QList<std::shared_ptr<const LayerIslands>> islandsOfLayers(const QStringList &layerIds,
                                                               const QList<QList<CopperArea>> &areas);
    // Takes for the layer's areas the islands split of an equal list (equal areas, the same copper), sharing them
    // instead of splitting again.
    void share(const QString &layerId, const QList<CopperArea> &areas, const LayerIslands &splitOfEqualAreas);
    // The islands last split for the layer, whatever its areas are now; null when there are none.
    std::shared_ptr<const LayerIslands> held(const QString &layerId) const { return m_layers.value(layerId); }
    void clear() { m_layers.clear(); }

private:
    // One area of a layer's islands to split (from the area's entry of the islands held before, if any).
    struct AreaSplit {
        LayerIslands *islands = nullptr;
        qsizetype index = 0;
        const LayerIslands::Area *previous = nullptr;
    };
    // The layer's islands as far as those held give them; the areas still to split are appended to `work`.
    static std::shared_ptr<LayerIslands> planSplit(const std::shared_ptr<const LayerIslands> &held,
                                                   const QList<CopperArea> &areas, std::vector<AreaSplit> &work);
    static void runSplits(std::vector<AreaSplit> &work, bool parallel);

    QHash<QString, std::shared_ptr<const LayerIslands>> m_layers;
};

} // namespace Electrical
