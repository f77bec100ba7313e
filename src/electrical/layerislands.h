#pragma once

#include "detectorscans.h"
#include "projectimage.h"

#include <QHash>
#include <QString>

#include <memory>

// The copper islands of the CAD layers as the detectors use them: each area is split once, and each island's
// contact geometry is built once, for all detectors of one rebuild (and, kept by the incremental update, for
// every edit that leaves the layer's areas as they are).
namespace Electrical {

// True when the area takes part in area contacts: not a copper void, an id, and a valid outline.
bool isContactArea(const CopperArea &area);

class CopperIslandCache {
public:
    // The islands of the layer's areas; split again when the layer's area list is no longer the one they were
    // split from.
    std::shared_ptr<const LayerIslands> islandsOf(const ProjectImage &layer, bool parallel = false);
    void clear() { m_layers.clear(); }

private:
    QHash<QString, std::shared_ptr<const LayerIslands>> m_layers;
};

} // namespace Electrical
