/*
 * Turns a project's layers, VIA links, components and connections into byte strings that are equal
 * for equal inputs, and also compares two projects directly. The cache keeps beside each digest a
 * shared copy of the list it was made from, so an unchanged list is not written again. A signature
 * begins with the copper inputs, whose pass also fills the per-layer digests read next; a
 * fingerprint is a whole signature with more appended. Once the stop flag is raised the returned
 * bytes may be unfinished, so the caller must discard them. The cache's methods change its members
 * without a lock, so one cache serves one thread at a time.
 */
#include "inputsignature.h"

#include "copperlayerhelpers.h"
#include "coppersignatures.h"

#include <QDataStream>

namespace Electrical {

namespace {

// The count goes in front of the records, here and in the other writers, so that records cannot
// pass from one list to the next unnoticed: lists of 2 and 0 VIAs give other bytes than lists of 1
// and 1.
void writeVias(QDataStream &s, const QList<CADVia> &vias) {
    s << qint64(vias.size());
    for (const CADVia &via : vias)
        s << via.id << via.inter_layer_link_id << viaPixelCenter(via);
}

// The state of the fill (valid, refill required, error, warnings) is written beside the geometry,
// so an area whose outline stayed the same still changes the digest when that state changes.
void writeAreas(QDataStream &s, const QList<CopperArea> &areas) {
    s << qint64(areas.size());
    for (const CopperArea &area : areas)
        s << area.id << area.shape << area.outline << area.placement_offset_px << area.copper_void << area.void_points
          << area.ground_plane << area.ground_clearance_mm << area.explicit_copper_rules << area.copper_net
          << area.fill_valid << area.refill_required << area.fill_error << area.fill_warnings
          << area.has_copper_contact_rules;
}

// What the copper fill reads of a layer apart from its own objects (its head, as copperSharedInputsDigest
// writes it, read through the same accessors).
void writeLayerHead(QDataStream &s, const ProjectImage &layer) {
    // This digest is the key under which the shared copper digest is reused. A layer value that
    // copperSharedInputsDigest reads must therefore be written here too (the VIAs are compared
    // apart), or a change of it would leave the old shared digest in use.
    s << layer.id() << layer.layerKind() << layer.gerberLayerType() << layer.gerberLayerSide()
      << qint32(layer.gerberLayerIndex()) << qint32(layer.imageWidth()) << qint32(layer.imageHeight())
      << layer.pixelToMillimeterTransform() << layer.millimetersPerPixel() << layer.hasSynchronizationGroup()
      << layer.synchronizationGroupId() << layer.synchronizationTransform();
    writeMechanicalHolesForSignature(s, layer.mechanicalHoles());
}

void writeViaGeometry(QDataStream &s, const QList<CADVia> &vias) {
    s << qint64(vias.size());
    // The flag before the centre tells a VIA without a board centre from one whose centre is (0,
    // 0); both write the same point.
    for (const CADVia &via : vias)
        s << via.radius_px << via.drill_diameter_mm << bool(via.board_center_mm)
          << via.board_center_mm.value_or(QPointF(0.0, 0.0));
}

void writeInstances(QDataStream &s, const QList<ComponentLibrary::ComponentInstance> &instances) {
    s << qint64(instances.size());
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        // The pads come from the snapshot the instance carries, so a changed footprint shows even
        // when the instance keeps its id and position.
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

bool stopped(const std::atomic_bool *stop) {
    // A null flag means the work cannot be stopped. Relaxed order is enough because the flag only
    // asks for an early end and hands over no other data.
    return stop && stop->load(std::memory_order_relaxed);
}

// How many connections are written between two looks at the stop flag (the list of a large board takes a tenth of a
// second and more).
constexpr qsizetype kStopCheckEvery = 4096;

void writeConnections(QDataStream &s, const QList<ElectricalConnection> &connections, const std::atomic_bool *stop) {
    s << qint64(connections.size());
    qsizetype written = 0;
    for (const ElectricalConnection &c : connections) {
        // With 10,000 connections the flag is read at the 4096th and the 8192nd. Leaving here
        // gives a stream that holds fewer records than the count at its head promises, so its
        // digest must not be kept; ListDigest::of sees to that.
        if (++written % kStopCheckEvery == 0 && stopped(stop))
            return;
        s << c.id << c.kind << c.first.kind << c.first.layerId << c.first.objectId << c.first_terminal << c.second.kind
          << c.second.layerId << c.second.objectId << c.second_terminal << c.network_id;
    }
}

} // namespace

template <typename T>
template <typename Write>
const QByteArray &InputSignatureCache::ListDigest<T>::of(const QList<T> &list, Write &&write,
                                                         const std::atomic_bool *stop) {
    if (!holds(list)) {
        // Keeping the list copies no records, as QList shares its data. It also keeps that data
        // alive and unchanged: an edit of the project's list detaches into a new buffer, so
        // identity is enough to recognise an unchanged list.
        m_list = list;
        m_digest = SignatureStream::digestOf([&](QDataStream &s) { write(s, list); });
        m_filled = true;
        // The writer may have left early, so the list is forgotten and the next call digests it
        // again. A flag raised just after the last record has the same effect, which costs one
        // more digest but never keeps a short one.
        if (stopped(stop)) {
            m_list = QList<T>();
            m_filled = false;
        }
    }
    return m_digest;
}

// Parts belong to a position in the layer list, not to a layer id. The entry is made on first use.
InputSignatureCache::LayerParts &InputSignatureCache::partsOf(qsizetype index) {
    if (m_layers.size() <= size_t(index))
        m_layers.resize(size_t(index) + 1);
    return m_layers[size_t(index)];
}

// The copper fill's inputs: what every layer shares (heads, VIAs, links, footprints) and each copper layer's
// own objects, both as the copper fill digests them. The shared part is taken again only when a layer's head
// or VIA list, the links or the footprints changed.
QByteArray InputSignatureCache::copperInputs(const CADProject &project, const std::atomic_bool *stop) {
    const QList<ProjectImage> &layers = project.layers();
    SignatureStream heads;
    heads.stream() << qint64(layers.size());
    // The size test comes first because the loop below indexes m_sharedVias by layer; once `same`
    // is false, the && there no longer reads it. The empty digest marks a cache that has not been
    // filled yet.
    bool same = m_sharedVias.size() == layers.size() && m_sharedLinks.isSharedWith(project.viaLinks()) &&
                m_sharedInstances.isSharedWith(project.componentInstances()) && !m_sharedDigest.isEmpty();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        writeLayerHead(heads.stream(), layers.at(i));
        same = same && m_sharedVias.at(i).isSharedWith(layers.at(i).vias());
    }
    const QByteArray key = heads.digest();
    if (!same || key != m_sharedKey) {
        m_sharedKey = key;
        m_sharedVias.clear();
        for (const ProjectImage &layer : layers)
            m_sharedVias.append(layer.vias());
        m_sharedLinks = project.viaLinks();
        m_sharedInstances = project.componentInstances();
        m_sharedDigest = copperSharedInputsDigest(layers, project.viaLinks(), &project.componentInstances());
    }
    QByteArray result = m_sharedDigest;
    for (qsizetype i = 0; i < layers.size() && !stopped(stop); ++i) {
        const ProjectImage &layer = layers.at(i);
        if (!isCopperCadLayer(layer))
            continue;
        LayerParts &parts = partsOf(i);
        if (!parts.copperObjectsFilled || !parts.traces.holds(layer.traces()) || !parts.pads.holds(layer.pads()) ||
            !parts.areas.holds(layer.copperAreas())) {
            // The returned digests are not needed here. The calls make the three lists the held
            // ones, so that the next test can pass, and leave their digests ready for signature.
            // They must stay together with the line that renews copperObjects: taking these lists
            // anew elsewhere first would let the test pass with an old copperObjects.
            parts.traces.of(layer.traces(), writeTracesForSignature);
            parts.pads.of(layer.pads(), writePadsForSignature);
            parts.areas.of(layer.copperAreas(), writeAreas);
            parts.copperObjects = copperLayerObjectsDigest(layer);
            parts.copperObjectsFilled = true;
        }
        result += parts.copperObjects;
    }
    return result;
}

QByteArray InputSignatureCache::signature(const CADProject &project, const std::atomic_bool *stop) {
    const QList<ProjectImage> &layers = project.layers();
    // Lets go of the lists held for layers that are no longer there.
    if (m_layers.size() > size_t(layers.size()))
        m_layers.resize(size_t(layers.size()));

    // Digesting the result again brings it to one digest, however many copper layers were
    // appended.
    QByteArray result = SignatureStream::digestOf([&](QDataStream &s) { s << copperInputs(project, stop); });
    if (stopped(stop))
        return result;
    result += SignatureStream::digestOf([&](QDataStream &s) {
        s << qint64(layers.size());
        for (qsizetype i = 0; i < layers.size() && !stopped(stop); ++i) {
            const ProjectImage &layer = layers.at(i);
            s << layer.id() << layer.layerKind() << isCopperCadLayer(layer) << layer.millimetersPerPixel()
              << layer.directionalCalibrationTransform() << layer.hasControlPoint() << layer.controlPoint();
            // A layer that is not copper still counts by its head above, so turning it into a
            // copper layer, or back, changes the signature.
            if (!isCopperCadLayer(layer))
                continue;
            LayerParts &parts = partsOf(i);
            s << parts.traces.of(layer.traces(), writeTracesForSignature)
              << parts.pads.of(layer.pads(), writePadsForSignature) << parts.vias.of(layer.vias(), writeVias)
              << parts.areas.of(layer.copperAreas(), writeAreas);
        }
    });
    if (stopped(stop))
        return result;
    result += m_instances.of(project.componentInstances(), writeInstances);
    // The flag is passed twice: the writer needs it to leave early, and `of` needs it to forget
    // the digest that this leaves unfinished.
    result += m_connections.of(
        project.electricalConnections(),
        [stop](QDataStream &s, const QList<ElectricalConnection> &connections) {
            writeConnections(s, connections, stop);
        },
        stop);
    return result;
}

QByteArray InputSignatureCache::fingerprint(const CADProject &project) {
    // Called without a stop flag, so the part the rest is appended to is always complete.
    QByteArray result = signature(project);
    const QList<ProjectImage> &layers = project.layers();
    result += SignatureStream::digestOf([&](QDataStream &s) {
        s << qint64(layers.size());
        for (qsizetype i = 0; i < layers.size(); ++i) {
            const ProjectImage &layer = layers.at(i);
            s << layer.hasSynchronizationGroup() << layer.synchronizationGroupId() << layer.synchronizationTransform()
              << partsOf(i).viaGeometry.of(layer.vias(), writeViaGeometry);
        }
    });
    result += m_links.of(project.viaLinks(), writeLinks);
    return result;
}

namespace {

// Exactly equal, as the fingerprint writes them.
bool sameTransform(const QTransform &a, const QTransform &b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() &&
           a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33();
}

// Equal lists: one shared with the other at once, else of one size and equal record by record. The records are
// compared from both ends toward the middle, so that lists that differ in the one record an edit changed stop
// there from whichever end is nearer.
template <typename T> bool sameList(const QList<T> &a, const QList<T> &b) {
    if (a.size() != b.size())
        return false;
    if (a.isSharedWith(b))
        return true;
    // Records in [front, back) are still to be compared. With five records of which the last
    // differs, the first pass compares 0, then 4, and stops. With three equal ones the order is 0,
    // 2, 1: the test of front against back keeps the middle record from being compared twice.
    // Empty lists skip the loop and are equal.
    qsizetype front = 0;
    qsizetype back = a.size();
    while (front < back) {
        if (!(a.at(front) == b.at(front)))
            return false;
        if (++front < back && !(a.at(back - 1) == b.at(back - 1)))
            return false;
        --back;
    }
    return true;
}

// The layer's own values and the sizes of its lists: what tells two layers apart at once.
bool sameLayerHead(const ProjectImage &a, const ProjectImage &b) {
    return a.id() == b.id() && a.layerKind() == b.layerKind() && a.gerberLayerType() == b.gerberLayerType() &&
           a.gerberLayerSide() == b.gerberLayerSide() && a.gerberLayerIndex() == b.gerberLayerIndex() &&
           a.imageWidth() == b.imageWidth() && a.imageHeight() == b.imageHeight() &&
           sameTransform(a.pixelToMillimeterTransform(), b.pixelToMillimeterTransform()) &&
           a.millimetersPerPixel() == b.millimetersPerPixel() &&
           sameTransform(a.directionalCalibrationTransform(), b.directionalCalibrationTransform()) &&
           a.hasControlPoint() == b.hasControlPoint() && a.controlPoint() == b.controlPoint() &&
           a.hasSynchronizationGroup() == b.hasSynchronizationGroup() &&
           a.synchronizationGroupId() == b.synchronizationGroupId() &&
           sameTransform(a.synchronizationTransform(), b.synchronizationTransform()) &&
           a.mechanicalHoles().size() == b.mechanicalHoles().size() && a.vias().size() == b.vias().size() &&
           a.copperAreas().size() == b.copperAreas().size() && a.pads().size() == b.pads().size() &&
           a.traces().size() == b.traces().size();
}

// The lists of every layer, one kind after another: the few VIAs, pads and areas of every layer before the long trace
// lists, so that an edit of a VIA list is found before the unchanged trace lists of other layers are read whole.
bool sameLayerLists(const QList<ProjectImage> &a, const QList<ProjectImage> &b) {
    // Runs one comparison over all layers, so the next kind of list is begun only when this one is
    // equal on every layer. Both projects must have the same number of layers, which
    // sameElectricalInputs checks first.
    const auto every = [&](const auto &same) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!same(a.at(i), b.at(i)))
                return false;
        }
        return true;
    };
    return every([](const ProjectImage &x, const ProjectImage &y) { return sameList(x.vias(), y.vias()); }) &&
           every([](const ProjectImage &x, const ProjectImage &y) { return sameList(x.pads(), y.pads()); }) &&
           every([](const ProjectImage &x, const ProjectImage &y) {
               return sameList(x.copperAreas(), y.copperAreas()) && sameList(x.mechanicalHoles(), y.mechanicalHoles());
           }) &&
           every([](const ProjectImage &x, const ProjectImage &y) { return sameList(x.traces(), y.traces()); });
}

} // namespace

bool sameElectricalInputs(const CADProject &a, const CADProject &b) {
    const QList<ProjectImage> &la = a.layers();
    const QList<ProjectImage> &lb = b.layers();
    if (la.size() != lb.size())
        return false;
    // Layers are paired by position, so the same layers in another order count as different. A
    // shared layer list needs no comparison at all, which leaves the links, components and
    // connections.
    const bool sameLayers = la.isSharedWith(lb);
    // What differs at once (a layer's values, the size of a list) is found before any list is compared whole.
    if (!sameLayers) {
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameLayerHead(la.at(i), lb.at(i)))
                return false;
        }
    }
    if (a.viaLinks().size() != b.viaLinks().size() || a.componentInstances().size() != b.componentInstances().size() ||
        a.electricalConnections().size() != b.electricalConnections().size())
        return false;
    if (!sameLayers && !sameLayerLists(la, lb))
        return false;
    return sameList(a.viaLinks(), b.viaLinks()) && sameList(a.componentInstances(), b.componentInstances()) &&
           sameList(a.electricalConnections(), b.electricalConnections());
}

QByteArray inputSignature(const CADProject &project, const std::atomic_bool *stop) {
    // The cache lives for this call alone, so every list is digested anew; a caller that asks
    // repeatedly gains by keeping an InputSignatureCache.
    return InputSignatureCache().signature(project, stop);
}

QByteArray inputFingerprint(const CADProject &project) {
    return InputSignatureCache().fingerprint(project);
}

} // namespace Electrical
