#pragma once

#include "objectkind.h"

#include <QSet>
#include <QString>

#include <array>
#include <optional>

// The id sets of one highlighted network on the active layer, in the order the connectivity hands them over.
enum NetworkHighlightSet : int {
    HighlightTraces = 0,
    HighlightPads = 1,
    HighlightVias = 2,
    HighlightFootprintPads = 3,
    HighlightCopperAreas = 4,
    NetworkHighlightSetCount // the number of sets
};
using NetworkHighlightSets = std::array<QSet<QString>, NetworkHighlightSetCount>;

// The id sets of the electrical overlay: objects that take part in at least one connection of the layer, then
// those that take part in none.
enum ElectricalMarkerSet : int {
    ConnectedTraces = 0,
    ConnectedPads = 1,
    ConnectedVias = 2,
    ConnectedFootprintPads = 3,
    ConnectedCopperAreas = 4,
    UnconnectedPads = 5,
    UnconnectedVias = 6,
    UnconnectedFootprintPads = 7,
    UnconnectedCopperAreas = 8,
    ElectricalMarkerSetCount // the number of sets
};
using ElectricalMarkerSets = std::array<QSet<QString>, ElectricalMarkerSetCount>;

// The one footprint pin whose net is highlighted: the layer it is shown on, its component pad key and the net label
// drawn beside it (none when empty).
struct HighlightedPin {
    QString layerId;
    QString componentPadKey;
    QString netLabel;
    friend bool operator==(const HighlightedPin &, const HighlightedPin &) = default;
};

// How the canvas marks the objects of the active layer: the selection, the highlighted network with its blink
// phase, and the electrical markers. The sets are shared with the canvas, not copied.
struct CanvasObjectMarks {
    std::optional<ObjectKind> selectedObjectKind;
    int selectedObjectIndex = -1;
    // The canvas holds a network highlight that blinks: a CAD layer with highlighted traces, pads, VIAs or
    // footprint pads.
    bool networkHighlightActive = false;
    bool blinkVisible = true;
    NetworkHighlightSets networkHighlight;
    bool electricalMarkersEnabled = false;
    ElectricalMarkerSets electricalMarkerSets;

    bool isSelected(ObjectKind kind, int index) const {
        return selectedObjectKind == kind && selectedObjectIndex == index;
    }
};
