/*
 * Places the footprint pads of one layer, each with its id, its boxes and its outline in layer
 * pixels, and sorts them into two grids for lookup by box. footprintPadsOf builds such a set
 * afresh or takes the one held for the layer id, once placedFrom has matched the component list
 * and calibration against the copies the constructor kept. Callers share the set as const; only
 * the contact plane outline of a pad is made later, by planeShape.
 */
#include "layerfootprintpads.h"

#include "footprintpadpixels.h"
#include "heldbylayer.h"
#include "objectidentity.h"

#include <cstring>

namespace Electrical {

namespace {

// Exact, bit for bit: QTransform's == forgives small differences.
bool sameTransform(const QTransform &a, const QTransform &b) {
    const double x[9] = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double y[9] = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    // Bytes are compared, so 0.0 and -0.0 count as different; the cost of such a mismatch is only
    // that the pads are placed again.
    return std::memcmp(x, y, sizeof x) == 0;
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

LayerFootprintPads::LayerFootprintPads(const ProjectImage &layer,
                                       const QList<ComponentLibrary::ComponentInstance> &instances)
    : m_instances(instances), m_layerId(layer.id()), m_toMillimeters(layer.pixelToMillimeterTransform()),
      m_directional(layer.directionalCalibrationTransform()), m_millimetersPerPixel(layer.millimetersPerPixel()) {
    // The positions i and p stay meaningful because m_instances holds the same list for as long as
    // the pads live.
    for (qsizetype i = 0; i < instances.size(); ++i) {
        const ComponentLibrary::ComponentInstance &instance = instances.at(i);
        if (instance.layer_id != layer.id())
            continue;
        const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
        for (qsizetype p = 0; p < pads.size(); ++p) {
            const ComponentLibrary::FootprintPad &pad = pads.at(p);
            const QPainterPath outline = footprintPadOutlinePx(layer, instance, pad);
            // Warm the path's cached bounds now: threads share it afterwards.
            outline.controlPointRect();
            m_pads.push_back(PlacedFootprintPad{i, p, makeComponentPadId(instance.id, pad.id), pad.pin_number,
                                                footprintPadBoundsPx(layer, instance, pad), outline,
                                                outline.boundingRect()});
        }
    }
    // Each box list grows in step with its position list: when only pads 0 and 2 have a corner
    // box, box 1 belongs to pad m_placeable[1] = 2.
    QList<QRectF> corners, outlines;
    for (int k = 0; k < int(m_pads.size()); ++k) {
        const PlacedFootprintPad &pad = m_pads[size_t(k)];
        if (!pad.cornerBox.isEmpty()) {
            m_placeable.append(k);
            corners.append(pad.cornerBox);
        }
        if (!pad.outline.isEmpty()) {
            m_outlined.append(k);
            outlines.append(pad.outlineBox);
        }
    }
    // Both grids are made even from empty lists, since their getters dereference them without a
    // check.
    m_cornerGrid.emplace(corners);
    m_outlineGrid.emplace(outlines);
}

bool LayerFootprintPads::placedFrom(const ProjectImage &layer,
                                    const QList<ComponentLibrary::ComponentInstance> &instances) const {
    // Compares the storage of the lists, not their contents: an equal list with data of its own is
    // refused.
    return m_instances.isSharedWith(instances) && m_instances.size() == instances.size() && m_layerId == layer.id() &&
           sameDouble(m_millimetersPerPixel, layer.millimetersPerPixel()) &&
           sameTransform(m_toMillimeters, layer.pixelToMillimeterTransform()) &&
           sameTransform(m_directional, layer.directionalCalibrationTransform());
}

ShapeContactTarget &LayerFootprintPads::planeShape(const PlacedFootprintPad &pad) const {
    // Threads that need the same pad at once wait here for the first to finish. The flag and the
    // shape lie behind shared pointers, so copies of a pad use the same ones.
    std::call_once(*pad.planeOnce, [this, &pad] {
        pad.planeShape->emplace(m_directional.isIdentity() ? pad.outline : m_directional.map(pad.outline));
    });
    return **pad.planeShape;
}

std::shared_ptr<const LayerFootprintPads>
footprintPadsOf(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances, bool hold) {
    if (!hold)
        return std::make_shared<const LayerFootprintPads>(layer, instances);
    static HeldByLayer<LayerFootprintPads> held;
    // The layer id only finds a candidate; an edited component list or a new calibration rejects
    // it.
    if (std::shared_ptr<const LayerFootprintPads> kept =
            held.find(layer.id(), [&](const LayerFootprintPads &pads) { return pads.placedFrom(layer, instances); }))
        return kept;
    auto placed = std::make_shared<const LayerFootprintPads>(layer, instances);
    held.hold(layer.id(), placed);
    return placed;
}

} // namespace Electrical
