#pragma once

#include "objectref.h"
#include "projectimage.h"

#include <optional>

// The kinds a CAD layer holds a list of that the canvas picks, selects and edits: traces, pads, VIAs and copper
// areas. Other kinds are named by the project's own lists (placed components, measurements, patterns, links) or
// have no id (component frames).
bool isLayerListKind(ObjectKind kind);

// The number of objects of that kind in the layer's list; 0 for a kind without such a list.
int layerObjectCount(const ProjectImage &layer, ObjectKind kind);

// The id of the object at `index` of the layer's list of that kind; empty for an index outside the list or a kind
// without such a list.
QString layerObjectId(const ProjectImage &layer, ObjectKind kind, int index);

// The trace, pad, VIA or copper area at `index` of the layer's list of that kind, named by the layer's id and its
// own id; none for an index outside the list or a kind without such a list.
std::optional<ObjectRef> layerObjectRef(const ProjectImage &layer, ObjectKind kind, int index);

// visit(list) on the layer's list of that kind (its traces, pads, VIAs or copper areas); `otherwise` for a kind
// without such a list. Every kind is listed, so that a new one is found by the compiler.
template <typename Visit, typename Result>
Result visitLayerList(const ProjectImage &layer, ObjectKind kind, Visit &&visit, Result otherwise) {
    switch (kind) {
    case ObjectKind::Trace:
        return visit(layer.traces());
    case ObjectKind::Pad:
        return visit(layer.pads());
    case ObjectKind::Via:
        return visit(layer.vias());
    case ObjectKind::CopperArea:
        return visit(layer.copperAreas());
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return otherwise;
    }
    return otherwise;
}
