#pragma once

#include "componentrecords.h"

#include <QString>

// A component or footprint placement that was asked of the canvas. The canvas does not move, commit or draw a
// placement yet: it keeps the request as a draft that waits for its position, and reports it to its owner.
struct CanvasPlacementRequest {
    bool active = false;
    bool footprintOnly = false;
    ComponentLibrary::DefinitionSnapshot snapshot;
    QString referenceDesignator;
    QString layerId;
    ComponentLibrary::BoardSide side = ComponentLibrary::BoardSide::TOP;
    double rotationDegrees = 0.0;
    bool mirrored = false;
};
