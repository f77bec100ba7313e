#pragma once

#include "objectref.h"

#include <optional>

class ProjectImage;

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
