#pragma once

#include "cadproject.h"

#include <QString>

// Stand for the Board Outline proposal's queries until the Board Outline creation is built; that work replaces them
// with the real ones.
namespace Gerber {

// Whether a CAD layer of the project has the manufacturing type BOARD_OUTLINE.
bool hasBoardOutlineLayer(const CADProject &project);

// The layers of that kind in that synchronization group (exact comparisons); 0 for an empty group id.
int countSynchronizedLayers(const CADProject &project, const QString &groupId, const QString &layerKind);

} // namespace Gerber
