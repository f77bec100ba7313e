#pragma once

#include "cadcanvas.h"
#include "layerobjectref.h"
#include "projectimage.h"

#include <optional>

// Selects the object at that index of the canvas's active layer, as a click on it would (tests name the objects of
// their fixtures by place); selects nothing when there is none there.
inline void selectByIndex(CADCanvas &canvas, std::optional<ObjectKind> kind, int index) {
    const ProjectImage *layer = canvas.activeLayer();
    canvas.setSelectedObject(layer && kind ? layerObjectRef(*layer, *kind, index) : std::nullopt, index);
}
