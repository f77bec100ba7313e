#include "layerobjectref.h"

#include "projectimage.h"

namespace {

template <typename T> QString idAt(const QList<T> &list, int index) {
    return index >= 0 && index < list.size() ? list.at(index).id : QString();
}

} // namespace

bool isLayerListKind(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Trace:
    case ObjectKind::Pad:
    case ObjectKind::Via:
    case ObjectKind::CopperArea:
        return true;
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return false;
    }
    return false;
}

int layerObjectCount(const ProjectImage &layer, ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Trace:
        return int(layer.traces().size());
    case ObjectKind::Pad:
        return int(layer.pads().size());
    case ObjectKind::Via:
        return int(layer.vias().size());
    case ObjectKind::CopperArea:
        return int(layer.copperAreas().size());
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return 0;
    }
    return 0;
}

QString layerObjectId(const ProjectImage &layer, ObjectKind kind, int index) {
    switch (kind) {
    case ObjectKind::Trace:
        return idAt(layer.traces(), index);
    case ObjectKind::Pad:
        return idAt(layer.pads(), index);
    case ObjectKind::Via:
        return idAt(layer.vias(), index);
    case ObjectKind::CopperArea:
        return idAt(layer.copperAreas(), index);
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return QString();
    }
    return QString();
}

std::optional<ObjectRef> layerObjectRef(const ProjectImage &layer, ObjectKind kind, int index) {
    if (index < 0 || index >= layerObjectCount(layer, kind))
        return std::nullopt;
    return ObjectRef{kind, layer.id(), layerObjectId(layer, kind, index)};
}
