#pragma once

#include "copperislands.h"
#include "projectimage.h"
#include "shapecontact.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// The copper islands of the CAD layers as the detectors use them: each area is split once, and each island's
// contact geometry is built once, for all detectors of one rebuild.
namespace Electrical {

// True when the area takes part in area contacts: not a copper void, an id, and a valid outline.
bool isContactArea(const CopperArea &area);

class CopperIslandCache {
public:
    // The islands of the area at this position of the layer's area list.
    const KeyedPathList &islands(const ProjectImage &layer, qsizetype areaIndex);
    // The contact geometry of one of those islands, in layer pixels.
    ShapeContactTarget &target(const ProjectImage &layer, qsizetype areaIndex, qsizetype islandIndex);

private:
    struct Area {
        std::optional<KeyedPathList> islands;
        QList<std::shared_ptr<ShapeContactTarget>> targets;
    };
    struct Layer {
        QList<CopperArea> areas; // kept to notice a changed list
        QList<Area> entries;
    };
    Layer &layerEntry(const ProjectImage &layer);

    QHash<QString, std::shared_ptr<Layer>> m_layers; // entries stay where they are while others are added
};

struct LayerIsland {
    qsizetype areaIndex = 0;
    qsizetype islandIndex = 0;
    QString key;
    QRectF box; // of the island's path, layer pixels
};

// Every island of the layer's contact areas, in area order and island order.
QList<LayerIsland> layerIslands(const ProjectImage &layer, CopperIslandCache &cache);

} // namespace Electrical
