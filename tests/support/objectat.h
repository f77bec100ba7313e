#pragma once

#include "cadlayereditor.h"
#include "layerobjectref.h"
#include "projectimage.h"

// The reference by which the canvas names the object at that index of the editor's active layer (tests name the
// objects of their fixtures by place). For an index that holds no such object: a reference to an id no object has,
// so that a call with it is refused as a call with that index was.
inline ObjectRef objectAt(const CADLayerEditor &editor, ObjectKind kind, int index) {
    const ProjectImage *layer = editor.activeLayer();
    if (layer) {
        if (const std::optional<ObjectRef> object = layerObjectRef(*layer, kind, index))
            return *object;
    }
    return ObjectRef{kind, layer ? layer->id() : QString(), QStringLiteral("no object at %1").arg(index)};
}
