/*
 * Names the object at an index for connection records, so that a linked VIA gets one name across
 * layers.
 */
#include "connectionend.h"

#include "layerobjectref.h"
#include "projectimage.h"

namespace Electrical {

std::optional<ObjectRef> connectionEndAt(const ProjectImage &layer, ObjectKind kind, int index) {
    const std::optional<ObjectRef> end = layerObjectRef(layer, kind, index);
    if (end && kind == ObjectKind::Via) {
        // layerObjectRef has already found the object, so the index is in range here.
        const CADVia &via = layer.vias().at(index);
        if (!via.inter_layer_link_id.isEmpty())
            return ObjectRef{kind, QString(), via.inter_layer_link_id};
    }
    return end;
}

} // namespace Electrical
