#pragma once

#include "cadobjects.h"
#include "copperarea.h"
#include "linkedviadrills.h"
#include "pattern.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QList>

// The pad list of another layer that a step restores as well (a pad moved there from the active layer).
struct LayerPads {
    QString layerId;
    QList<CADPad> pads;

    bool operator==(const LayerPads &) const = default;
};

// One undo or redo step of the layer editor: the active layer's object lists, the project's pattern list, and
// what a multi-layer VIA edit touched elsewhere. The lists are implicitly shared, so taking a snapshot copies no
// object.
struct LayerSnapshot {
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    QList<MechanicalHole> mechanicalHoles;
    QList<CopperArea> copperAreas;
    QList<PatternTools::Pattern> patterns;
    // Drills of VIAs on other synchronized layers; filled by linked VIA edits and by undo and redo.
    QList<LinkedViaDrillEntry> linkedViaDrills;
    // The VIA links whose finished drill the step restores; filled by linked VIA edits and by undo and redo.
    QList<ViaLinking::Link> linkDrills;
    // VIA lists of other layers and VIA links touched by a multi-layer operation.
    ViaStack::UndoState throughViaState;
    bool hasThroughViaState = false;
    // Pad lists of other layers touched by the step.
    QList<LayerPads> otherLayerPads;
};
