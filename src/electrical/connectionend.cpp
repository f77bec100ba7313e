#include "connectionend.h"

#include "projectimage.h"

namespace Electrical {

std::optional<ObjectRef> connectionEndAt(const ProjectImage &layer, ObjectKind kind, int index) {
    if (index < 0)
        return std::nullopt;
    switch (kind) {
    case ObjectKind::Trace:
        if (index < layer.traces().size())
            return ObjectRef{kind, layer.id(), layer.traces().at(index).id};
        return std::nullopt;
    case ObjectKind::Pad:
        if (index < layer.pads().size())
            return ObjectRef{kind, layer.id(), layer.pads().at(index).id};
        return std::nullopt;
    case ObjectKind::Via: {
        if (index >= layer.vias().size())
            return std::nullopt;
        const CADVia &via = layer.vias().at(index);
        if (!via.inter_layer_link_id.isEmpty())
            return ObjectRef{kind, QString(), via.inter_layer_link_id};
        return ObjectRef{kind, layer.id(), via.id};
    }
    case ObjectKind::CopperArea:
        if (index < layer.copperAreas().size())
            return ObjectRef{kind, layer.id(), layer.copperAreas().at(index).id};
        return std::nullopt;
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Electrical
