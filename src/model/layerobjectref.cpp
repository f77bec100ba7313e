/*
 * Answers which object a kind and index name in a layer by sending each lookup through
 * visitLayerList, so count, id and reference all read the same list.
 */
#include "layerobjectref.h"

namespace {

// The index is checked here because layerObjectId passes it on unchecked.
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
    // Reached only by a value outside the enumerators; with no default label, the compiler can
    // warn about an unhandled new kind.
    return false;
}

int layerObjectCount(const ProjectImage &layer, ObjectKind kind) {
    return visitLayerList(
        layer, kind, [](const auto &list) { return int(list.size()); }, 0);
}

QString layerObjectId(const ProjectImage &layer, ObjectKind kind, int index) {
    return visitLayerList(
        layer, kind, [index](const auto &list) { return idAt(list, index); }, QString());
}

std::optional<ObjectRef> layerObjectRef(const ProjectImage &layer, ObjectKind kind, int index) {
    // A kind without a list counts 0, so even index 0 is refused here.
    if (index < 0 || index >= layerObjectCount(layer, kind))
        return std::nullopt;
    // Only the index was checked, so a record whose id is empty still gives a reference, with an
    // empty object id.
    return ObjectRef{kind, layer.id(), layerObjectId(layer, kind, index)};
}
