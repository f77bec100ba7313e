#include "inputsignature.h"

#include "copperlayerhelpers.h"
#include "coppersignatures.h"

#include <QDataStream>

namespace Electrical {

namespace {

template <typename Write> QByteArray digestOf(Write &&write) {
    SignatureStream stream;
    write(stream.stream());
    return stream.digest();
}

QPointF viaCentreOf(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

void writeObjects(QDataStream &s, const ProjectImage &layer) {
    s << qint64(layer.traces().size());
    for (const CADTrace &trace : layer.traces())
        s << trace.id << trace.points << trace.precise_points << trace.placement_offset_px << trace.unfinished
          << trace.width_mm;
    s << qint64(layer.pads().size());
    for (const CADPad &pad : layer.pads())
        s << pad.id << pad.rect << pad.placement_offset_px << pad.shape << pad.width_mm << pad.height_mm
          << pad.corner_radius_mm << pad.rotation_degrees;
    s << qint64(layer.vias().size());
    for (const CADVia &via : layer.vias())
        s << via.id << via.inter_layer_link_id << viaCentreOf(via);
    s << qint64(layer.copperAreas().size());
    for (const CopperArea &area : layer.copperAreas())
        s << area.id << area.shape << area.outline << area.placement_offset_px << area.copper_void << area.void_points
          << area.ground_plane << area.ground_clearance_mm << area.explicit_copper_rules << area.copper_net
          << area.fill_valid << area.refill_required << area.fill_error << area.fill_warnings
          << area.has_copper_contact_rules;
}

void writeViaGeometry(QDataStream &s, const QList<CADVia> &vias) {
    s << qint64(vias.size());
    for (const CADVia &via : vias)
        s << via.radius_px << via.drill_diameter_mm << bool(via.board_center_mm)
          << via.board_center_mm.value_or(QPointF(0.0, 0.0));
}

void writeInstances(QDataStream &s, const QList<ComponentLibrary::ComponentInstance> &instances) {
    s << qint64(instances.size());
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
        s << instance.id << instance.layer_id << qint32(instance.board_side) << instance.position_mm
          << instance.rotation_degrees << instance.mirrored << qint64(pads.size());
        for (const ComponentLibrary::FootprintPad &pad : pads)
            s << pad.id << pad.pin_number << pad.center_mm << pad.size_mm << qint32(pad.shape) << pad.rotation_degrees;
    }
}

void writeLinks(QDataStream &s, const QList<ViaLinking::Link> &links) {
    s << qint64(links.size());
    for (const ViaLinking::Link &link : links) {
        s << bool(link.board_center_mm) << link.board_center_mm.value_or(QPointF(0.0, 0.0))
          << qint64(link.members.size());
        for (const ViaLinking::Member &member : link.members)
            s << member.layer_id << member.via_id;
    }
}

void writeConnections(QDataStream &s, const QList<ElectricalConnection> &connections) {
    s << qint64(connections.size());
    for (const ElectricalConnection &c : connections)
        s << c.id << c.kind << c.first_object_type << c.first_layer_id << c.first_object_id << c.first_terminal
          << c.second_object_type << c.second_layer_id << c.second_object_id << c.second_terminal << c.network_id;
}

// A painter path with the same elements and fill rule that shares nothing with the original.
QPainterPath separatePath(const QPainterPath &path) {
    if (path.isEmpty())
        return path;
    QPainterPath copy;
    copy.setFillRule(path.fillRule());
    copy.addPath(path);
    return copy;
}

} // namespace

InputSignatureCache::LayerParts &InputSignatureCache::partsOf(qsizetype index, const ProjectImage &layer) {
    if (m_layers.size() <= size_t(index))
        m_layers.resize(size_t(index) + 1);
    LayerParts &parts = m_layers[size_t(index)];
    const bool same = parts.filled && parts.traces.isSharedWith(layer.traces()) &&
                      parts.pads.isSharedWith(layer.pads()) && parts.vias.isSharedWith(layer.vias()) &&
                      parts.areas.isSharedWith(layer.copperAreas());
    if (!same) {
        parts.traces = layer.traces();
        parts.pads = layer.pads();
        parts.vias = layer.vias();
        parts.areas = layer.copperAreas();
        parts.copperObjects = copperLayerObjectsDigest(layer);
        parts.objects = digestOf([&](QDataStream &s) { writeObjects(s, layer); });
        parts.viaGeometry = digestOf([&](QDataStream &s) { writeViaGeometry(s, layer.vias()); });
        parts.filled = true;
    }
    return parts;
}

QByteArray InputSignatureCache::signature(const CADProject &project) {
    const QList<ProjectImage> &layers = project.layers();
    if (m_layers.size() > size_t(layers.size()))
        m_layers.resize(size_t(layers.size()));

    QByteArray result;
    // The copper fill's inputs: what every layer shares (frames, VIAs, links, footprints) and each copper
    // layer's own objects.
    result += copperSharedInputsDigest(layers, project.viaLinks(), &project.componentInstances());
    result += digestOf([&](QDataStream &s) {
        s << qint64(layers.size());
        for (qsizetype i = 0; i < layers.size(); ++i) {
            const ProjectImage &layer = layers.at(i);
            s << layer.id() << layer.layerKind() << layer.millimetersPerPixel()
              << layer.directionalCalibrationTransform() << layer.hasControlPoint() << layer.controlPoint();
            if (layer.layerKind() != QLatin1String("CAD"))
                continue;
            const LayerParts &parts = partsOf(i, layer);
            s << parts.objects;
            if (isCopperCadLayer(layer))
                s << parts.copperObjects;
        }
    });
    if (!m_instancesFilled || !m_instances.isSharedWith(project.componentInstances())) {
        m_instances = project.componentInstances();
        m_instancesDigest = digestOf([&](QDataStream &s) { writeInstances(s, m_instances); });
        m_instancesFilled = true;
    }
    result += m_instancesDigest;
    if (!m_connectionsFilled || !m_connections.isSharedWith(project.electricalConnections())) {
        m_connections = project.electricalConnections();
        m_connectionsDigest = digestOf([&](QDataStream &s) { writeConnections(s, m_connections); });
        m_connectionsFilled = true;
    }
    result += m_connectionsDigest;
    return result;
}

QByteArray InputSignatureCache::fingerprint(const CADProject &project) {
    QByteArray result = signature(project);
    const QList<ProjectImage> &layers = project.layers();
    result += digestOf([&](QDataStream &s) {
        s << qint64(layers.size());
        for (qsizetype i = 0; i < layers.size(); ++i) {
            const ProjectImage &layer = layers.at(i);
            s << layer.hasSynchronizationGroup() << layer.synchronizationGroupId() << layer.synchronizationTransform()
              << partsOf(i, layer).viaGeometry;
        }
    });
    if (!m_linksFilled || !m_links.isSharedWith(project.viaLinks())) {
        m_links = project.viaLinks();
        m_linksDigest = digestOf([&](QDataStream &s) { writeLinks(s, m_links); });
        m_linksFilled = true;
    }
    result += m_linksDigest;
    return result;
}

QByteArray inputSignature(const CADProject &project) {
    return InputSignatureCache().signature(project);
}

QByteArray inputFingerprint(const CADProject &project) {
    return InputSignatureCache().fingerprint(project);
}

CADProject workerSnapshot(const CADProject &project) {
    CADProject copy = project;
    for (ProjectImage &layer : copy.layers()) {
        if (layer.copperAreas().isEmpty())
            continue;
        QList<CopperArea> areas = layer.copperAreas();
        for (CopperArea &area : areas) {
            area.fill_path = separatePath(area.fill_path);
            area.precise_outline_path = separatePath(area.precise_outline_path);
        }
        layer.setCopperAreas(areas);
    }
    return copy;
}

} // namespace Electrical
