/*
 * Turns layers, VIA links, footprints and holes into byte streams and, except for the plain frames
 * key, into SHA-256 digests, so that changed inputs show by comparing short values. The write
 * functions are shared building blocks, and the public functions differ in which of them they
 * call. Lists carry their count in front, so entries of one cannot pass for entries of the next.
 * Field order, integer widths and stream version are part of the result: changing one changes the
 * digests built on it.
 */
#include "coppersignatures.h"

#include "copperlayerhelpers.h"
#include "sha256.h"

#include <QIODevice>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

double viaCopperDiameter(const CADVia &via, double mmPerPixel) {
    // An explicit diameter counts only when it is finite and above zero. Otherwise the radius
    // decides: 10 px at 0.05 mm per pixel gives 1.0 mm.
    if (via.copper_diameter_mm && std::isfinite(*via.copper_diameter_mm) && *via.copper_diameter_mm > 0.0)
        return *via.copper_diameter_mm;
    return 2.0 * via.radius_px * mmPerPixel;
}

// A path's fill rule and elements, the elements as one block (type, x, y, 20 bytes each): a plane's fill has tens of
// thousands, and the stream would write each number on its own through the device.
void writePathElements(QDataStream &s, const QPainterPath &path) {
    // Summed from the parts, not taken from a struct, whose padding would bring undefined bytes
    // into the digest.
    constexpr size_t kElementBytes = sizeof(qint32) + 2 * sizeof(double);
    const int count = path.elementCount();
    std::vector<char> block(size_t(count) * kElementBytes);
    char *at = block.data();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        const qint32 type = qint32(e.type);
        // Within an element x starts at byte 4 and y at byte 12, which need not be aligned for a
        // double, hence memcpy. The bytes keep the machine's own order, unlike numbers sent
        // through the stream.
        std::memcpy(at, &type, sizeof type);
        std::memcpy(at + sizeof type, &e.x, sizeof e.x);
        std::memcpy(at + sizeof type + sizeof e.x, &e.y, sizeof e.y);
        at += kElementBytes;
    }
    // The raw block has no length of its own, so the count marks its end; an empty path still
    // leaves its fill rule and a zero.
    s << qint32(path.fillRule()) << qint32(count);
    s.writeRawData(block.data(), int(block.size()));
}

void writeAreas(QDataStream &s, const QList<CopperArea> &areas) {
    s << qint64(areas.size());
    for (const CopperArea &area : areas)
        s << area.id << area.shape << area.outline << area.placement_offset_px << area.ground_plane
          << area.explicit_copper_rules << area.copper_net << area.ground_clearance_mm << area.copper_void
          << area.void_points;
    // A second pass on purpose: the contact rules of all areas follow the geometry of all areas.
    // Merging the loops would change the bytes of lists with two or more areas.
    for (const CopperArea &area : areas) {
        s << area.has_copper_contact_rules << area.auto_refill << qint64(area.overrides.size());
        for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it)
            s << it.key() << qint32(it.value());
    }
}

// Shared by copperRulesSignature and copperLayerObjectsDigest, which keeps the two in step when a
// field is added.
void writeLayerObjects(QDataStream &s, const ProjectImage &layer) {
    writeTracesForSignature(s, layer.traces());
    writePadsForSignature(s, layer.pads());
    writeAreas(s, layer.copperAreas());
}

} // namespace

void writeTracesForSignature(QDataStream &s, const QList<CADTrace> &traces) {
    s << qint64(traces.size());
    for (const CADTrace &trace : traces)
        s << trace.id << trace.points << trace.precise_points << trace.placement_offset_px << trace.unfinished
          << trace.width_mm;
}

void writePadsForSignature(QDataStream &s, const QList<CADPad> &pads) {
    s << qint64(pads.size());
    for (const CADPad &pad : pads)
        s << pad.id << pad.rect << pad.placement_offset_px << pad.shape << pad.width_mm << pad.height_mm
          << pad.corner_radius_mm << pad.rotation_degrees;
}

void writeMechanicalHolesForSignature(QDataStream &s, const QList<MechanicalHole> &holes) {
    s << qint64(holes.size());
    for (const MechanicalHole &hole : holes)
        s << hole.id << hole.center << hole.diameter_mm;
}

// m_device is declared before m_stream, so it is built and opened first and destroyed last.
SignatureStream::SignatureStream() : m_stream(&m_device) {
    // Qt encodes some types differently from one stream version to another; pinning it keeps
    // signatures equal across Qt upgrades.
    m_stream.setVersion(QDataStream::Qt_6_0);
}

// Needs no flush: the device is unbuffered, so what was streamed has already reached the hasher.
QByteArray SignatureStream::digest() const {
    // A layer's void signature streams every fill path of the layer: on the processor's SHA extensions where it has
    // them, the same digest several times faster.
    const Sha256::Digest digest = m_device.hasher.digest();
    return QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size()));
}

namespace {

// Identity of a layer, and for a CAD copper layer its frame and VIAs (item 2 of the stream, without the
// layer's own objects).
// The head without its VIAs; true for a CAD copper layer, whose VIAs follow.
bool writeLayerFrame(QDataStream &s, const ProjectImage &layer) {
    s << layer.id() << layer.layerKind() << layer.gerberLayerType() << layer.gerberLayerSide();
    // Other layers give only the four identity fields above, so their size or calibration does not
    // count here.
    if (!isCopperCadLayer(layer))
        return false;
    s << qint32(layer.imageWidth()) << qint32(layer.imageHeight()) << layer.pixelToMillimeterTransform()
      << layer.hasSynchronizationGroup() << layer.synchronizationGroupId() << layer.synchronizationTransform();
    return true;
}

void writeLayerHead(QDataStream &s, const ProjectImage &layer) {
    if (!writeLayerFrame(s, layer))
        return;
    const double mmPerPixel = layer.millimetersPerPixel();
    s << qint64(layer.vias().size());
    // The resolved diameter is streamed, so setting an explicit value equal to the fallback leaves
    // the digest unchanged.
    for (const CADVia &via : layer.vias())
        s << via.id << via.inter_layer_link_id << viaPixelCenter(via) << via.radius_px << via.drill_diameter_mm
          << viaCopperDiameter(via, mmPerPixel);
}

void writeLinksAndInstances(QDataStream &s, const QList<ViaLinking::Link> &viaLinks,
                            const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    s << qint64(viaLinks.size());
    for (const ViaLinking::Link &link : viaLinks) {
        s << link.id << link.synchronization_group_id << link.master_layer_id << link.master_via_id
          << link.finished_drill_diameter_mm << bool(link.through_stack);
        // The flag just written tells a link without a stack from one whose stack follows.
        if (!link.through_stack)
            continue;
        const ThroughViaStack &stack = *link.through_stack;
        s << stack.confirmed_net << stack.passage_clearance_mm << qint64(stack.layers.size());
        for (const ThroughViaStackLayer &entry : stack.layers)
            s << entry.layer_id << qint32(entry.mode) << entry.copper_diameter_mm << entry.isolate_from_planes;
    }
    // A null list writes the same zero count as an empty one, so both give the same signature.
    if (!componentInstances) {
        s << qint64(0);
        return;
    }
    s << qint64(componentInstances->size());
    for (const ComponentLibrary::ComponentInstance &instance : *componentInstances) {
        const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
        s << instance.id << instance.layer_id << instance.position_mm << instance.rotation_degrees << instance.mirrored
          << qint64(pads.size());
        for (const ComponentLibrary::FootprintPad &pad : pads)
            s << pad.id << pad.pin_number << qint32(pad.shape) << pad.center_mm << pad.size_mm << pad.rotation_degrees
              << pad.drill_diameter_mm << pad.drill_plated << pad.roundrect_radius_ratio;
    }
}

// Every plane of the board keeps its clearance around the NPTH holes of its layers, carried through their frames.
// A project without holes writes nothing here, so its signature stays what it was before holes took part.
void writeMechanicalHoles(QDataStream &s, const QList<ProjectImage> &layers) {
    // Counts layers with holes, not holes: two layers with 3 and 5 holes give 2, and each list
    // then writes its own count.
    qint64 holed = 0;
    for (const ProjectImage &layer : layers)
        holed += layer.mechanicalHoles().isEmpty() ? 0 : 1;
    if (holed == 0)
        return;
    s << QStringLiteral("mechanical_holes") << holed;
    for (const ProjectImage &layer : layers) {
        const QList<MechanicalHole> &holes = layer.mechanicalHoles();
        if (holes.isEmpty())
            continue;
        // Written here for each holed layer because writeLayerFrame leaves the synchronization out
        // for layers that are not CAD copper.
        s << layer.id() << layer.hasSynchronizationGroup() << layer.synchronizationGroupId()
          << layer.synchronizationTransform();
        writeMechanicalHolesForSignature(s, holes);
    }
}

} // namespace

QByteArray copperRulesSignature(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                const QString &layerFilter) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    s << qint64(layers.size());
    for (const ProjectImage &layer : layers) {
        writeLayerHead(s, layer);
        // The filter drops only the objects of other layers. Their heads stay, so a VIA edit on
        // another copper layer still changes this signature.
        if (isCopperCadLayer(layer) && (layerFilter.isEmpty() || layerFilter == layer.id()))
            writeLayerObjects(s, layer);
    }
    writeLinksAndInstances(s, viaLinks, componentInstances);
    writeMechanicalHoles(s, layers);
    return signature.digest();
}

QByteArray copperSharedInputsDigest(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                    const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    // Must call the same writers as copperRulesSignature: an input added only there could change
    // the signature while both partial digests stay equal.
    s << qint64(layers.size());
    for (const ProjectImage &layer : layers)
        writeLayerHead(s, layer);
    writeLinksAndInstances(s, viaLinks, componentInstances);
    writeMechanicalHoles(s, layers);
    return signature.digest();
}

QByteArray copperLayerFramesKey(const QList<ProjectImage> &layers) {
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // The bytes themselves are the result here, so no SignatureStream sets the version.
    s.setVersion(QDataStream::Qt_6_0);
    s << qint64(layers.size());
    for (const ProjectImage &layer : layers) {
        // writeLayerHead derives VIA copper diameters from this scale; without it, equal keys
        // would not ensure equal VIA bytes.
        if (writeLayerFrame(s, layer))
            s << layer.millimetersPerPixel();
    }
    writeMechanicalHoles(s, layers);
    return bytes;
}

QByteArray copperLayerObjectsDigest(const ProjectImage &layer) {
    SignatureStream signature;
    writeLayerObjects(signature.stream(), layer);
    return signature.digest();
}

namespace {

// No layer id or list type goes in: equal lists on two layers share a digest, and empty lists of
// traces, pads and areas all hash the same zero count. Callers must keep the kinds apart.
template <typename T> QByteArray listDigest(const QList<T> &list, void (*write)(QDataStream &, const QList<T> &)) {
    return SignatureStream::digestOf([&](QDataStream &s) { write(s, list); });
}

} // namespace

QByteArray copperTracesDigest(const QList<CADTrace> &traces) {
    return listDigest(traces, writeTracesForSignature);
}

QByteArray copperPadsDigest(const QList<CADPad> &pads) {
    return listDigest(pads, writePadsForSignature);
}

QByteArray copperAreasDigest(const QList<CopperArea> &areas) {
    return listDigest(areas, writeAreas);
}

// sameSignedAreas and headOf in coppervoids.cpp mirror what is read here. A field added only here
// would let a kept signature be reused after that field changed.
QByteArray copperVoidSignature(const ProjectImage &layer) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    const QList<CopperArea> &areas = layer.copperAreas();
    // The scale takes part because the refill derives its curve flatness from it.
    s << layer.id() << layer.layerKind() << layer.gerberLayerType() << layer.millimetersPerPixel()
      << qint64(areas.size());
    for (const CopperArea &area : areas) {
        s << area.id << area.copper_void << area.ground_plane;
        if (area.ground_plane && !area.copper_void) {
            // The refill skips a plane whose fill is not valid, so the flag must count even when
            // the path is unchanged.
            s << area.fill_valid;
            writePathElements(s, area.fill_path);
        } else
            s << QList<QPointF>(CopperArea::outlinePolygon(area));
    }
    return signature.digest();
}
