/*
 * Answers two questions by scanning a project's layers: whether a CAD layer has the Board Outline
 * type, ignoring case and outer spaces, and how many layers of one kind share a synchronization
 * group.
 */
#include "boardoutlineproposalstandins.h"

namespace Gerber {

bool hasBoardOutlineLayer(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() == QLatin1String("CAD") &&
            layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE"))
            return true;
    }
    return false;
}

int countSynchronizedLayers(const CADProject &project, const QString &groupId, const QString &layerKind) {
    if (groupId.isEmpty())
        return 0;
    int count = 0;
    for (const ProjectImage &layer : project.layers())
        count += layer.layerKind() == layerKind && layer.synchronizationGroupId() == groupId ? 1 : 0;
    return count;
}

} // namespace Gerber
