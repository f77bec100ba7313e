/*
 * Collects the copper of one layer as a list of contacts, from VIAs, traces, standalone pads and
 * the pads of placed components. collectCopperContacts runs the steps; the functions for each kind
 * work out a path and pass it to appendCopperContact, which fills in the contact and ignores an
 * empty path. VIA links are evaluated first, because they decide which VIAs take their copper from
 * a through stack and which VIAs of other layers are accounted for. The smaller functions can also
 * be called alone for a single object.
 */
#include "coppercontacts.h"

#include "copperlayerhelpers.h"
#include "inversecalibrationwithoffset.h"
#include "objectidentity.h"
#include "smdpadtool.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Separates layer id and VIA id in the keys of the covered set. Without it layer "L1" with VIA "2"
// and layer "L" with VIA "12" would both become "L12".
const QChar kUnitSeparator(0x001F);

QPainterPath circlePath(const QPointF &center, double radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// VIA id -> inter-layer link id of one layer, for the VIAs that carry a link id.
QHash<QString, QString> linkIdsByVia(const QList<CADVia> &vias) {
    QHash<QString, QString> ids;
    for (const CADVia &via : vias) {
        // A VIA without a link id does not take the place of its id, so a later one with the same
        // id and a link can still fill it.
        if (!via.inter_layer_link_id.isEmpty() && !ids.contains(via.id))
            ids.insert(via.id, via.inter_layer_link_id);
    }
    return ids;
}

} // namespace

QHash<QString, int> layerIndexById(const QList<ProjectImage> &layers) {
    QHash<QString, int> index;
    for (int i = 0; i < layers.size(); ++i) {
        // QHash::insert would replace the earlier entry, so the check is what makes the first
        // layer win.
        if (!index.contains(layers.at(i).id()))
            index.insert(layers.at(i).id(), i);
    }
    return index;
}

// Returns keys of layer id, separator and VIA id, and whoever looks one up must build it the same
// way. A link's member list alone is not believed: the VIA on this layer and the VIA on the other
// layer must each carry the link's id themselves.
QSet<QString> viasLinkedToLayer(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                const QHash<QString, int> &layerIndex, const QList<ViaLinking::Link> &viaLinks) {
    const QString layerId = layer.id();
    const QString group = layer.synchronizationGroupId();
    // The layer's VIAs by link are read only when some link of the group has no through stack.
    std::optional<QHash<QString, QString>> ownLinkIds;
    // Kept by layer index, so the VIAs of another layer are read once however many links name it.
    QHash<int, QHash<QString, QString>> otherLinkIds;
    QSet<QString> covered;
    for (const ViaLinking::Link &link : viaLinks) {
        // Dropping links with an empty id matters below: value() gives an empty string for an
        // unknown VIA, which would otherwise equal such a link's id.
        if (link.id.isEmpty() || link.through_stack || link.synchronization_group_id != group)
            continue;
        if (!ownLinkIds)
            ownLinkIds = linkIdsByVia(layer.vias());
        const bool onThisLayer = std::any_of(link.members.begin(), link.members.end(), [&](const auto &m) {
            return m.layer_id == layerId && ownLinkIds->value(m.via_id) == link.id;
        });
        if (!onThisLayer)
            continue;
        for (const ViaLinking::Member &member : link.members) {
            if (member.layer_id == layerId || !layerIndex.contains(member.layer_id))
                continue;
            const int index = layerIndex.value(member.layer_id);
            auto ids = otherLinkIds.find(index);
            if (ids == otherLinkIds.end())
                ids = otherLinkIds.insert(index, linkIdsByVia(layers.at(index).vias()));
            auto it = ids->constFind(member.via_id);
            if (it != ids->cend() && *it == link.id)
                covered.insert(member.layer_id + kUnitSeparator + member.via_id);
        }
    }
    return covered;
}

QPainterPath traceStrokePath(const ProjectImage &layer, const CADTrace &trace) {
    return traceStrokePath(layer.directionalCalibrationTransform(), layer.millimetersPerPixel(), tracePolygon(trace),
                           trace.width_mm);
}

QPainterPath traceStrokePath(const QTransform &calibration, double millimetersPerPixel, const QPolygonF &points,
                             double widthMillimeters) {
    // Without points there is no first() to start from, and a width that is infinite or NaN yields
    // no copper.
    if (points.isEmpty() || !std::isfinite(widthMillimeters))
        return QPainterPath();
    // The stroke is made in the calibrated frame, so that it is round in millimetres on an anisotropic layer.
    bool invertible = false;
    QTransform undoCalibration = calibration.inverted(&invertible);
    if (!invertible)
        undoCalibration = QTransform();
    const QPolygonF calibrated = calibration.map(points);
    QPainterPath line;
    line.moveTo(calibrated.first());
    for (qsizetype i = 1; i < calibrated.size(); ++i)
        line.lineTo(calibrated.at(i));
    // The stroker needs the width in calibrated pixels: 0.3 mm at 0.05 mm per pixel is 6, and on a
    // layer without a scale 0.3 / 0.1 is 3.
    QPainterPathStroker stroker;
    // An uncalibrated layer counts 10 pixels per millimetre (dividing by a tiny scale would widen the stroke
    // past the whole layer).
    stroker.setWidth(widthMillimeters / (millimetersPerPixel > 0.0 ? millimetersPerPixel : 0.1));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Takes the outline back to the layer's own pixels, since traceContact applies the whole
    // pixel-to-millimetre transform to it afterwards.
    return undoCalibration.map(stroker.createStroke(line));
}

// An empty path leaves the list as it was. The single-contact functions see that from an empty
// list, and footprintPadContacts from an unchanged size.
void appendCopperContact(QList<CopperContact> &contacts, const QPainterPath &copperPath, const QString &kind,
                         const QString &id, const QString &label, const QString &net, bool isolated, bool passage,
                         const QPointF &center, double radius, double passageClearance) {
    if (copperPath.isEmpty())
        return;
    CopperContact contact;
    contact.copperPath = copperPath;
    contact.bounds = copperPath.boundingRect();
    contact.net = net;
    contact.key = makeContactOverrideKey(kind, id);
    contact.label = label;
    contact.isolatedFromPlanes = isolated;
    contact.passage = passage;
    contact.center = center;
    contact.radius = radius;
    contact.passageClearance = passageClearance;
    contacts.append(contact);
}

// The result points into the link's through stack, so the link must outlive it. Null means either
// no stack or no entry for this layer; collectCopperContacts tests for the stack first, so there
// it can only mean a missing entry.
const ThroughViaStackLayer *layerRecipe(const ViaLinking::Link &link, const QString &layerId) {
    if (!link.through_stack)
        return nullptr;
    for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
        if (entry.layer_id == layerId)
            return &entry;
    }
    return nullptr;
}

namespace {

QString wordsAndId(const QString &words, QStringView id) {
    QString label;
    label.reserve(words.size() + id.size());
    label.append(words);
    label.append(id);
    return label;
}

} // namespace

QString traceContactLabel(QStringView traceId) {
    return wordsAndId(QStringLiteral("Трасса / Trace "), traceId);
}

QString viaContactLabel(QStringView viaId) {
    return wordsAndId(QStringLiteral("VIA "), viaId);
}

// Builds the copper that one through stack puts on this layer. `error` must point to a string: it
// is written on a failure and left alone otherwise, so an empty result with an empty error just
// means there is nothing to add.
std::optional<CopperContact> physicalViaContact(const ProjectImage &layer, const ViaLinking::Link &link,
                                                const ThroughViaStackLayer &recipe, const ProjectImage &masterLayer,
                                                const CADVia &master, QString *error, ContactLabel label) {
    bool inverseInvertible = false;
    const QTransform inverseSync = layer.synchronizationTransform().inverted(&inverseInvertible);
    if (!inverseInvertible) {
        *error = QStringLiteral("Missing physical VIA or alignment: ") + link.id;
        return std::nullopt;
    }
    // The position is taken from the master VIA alone: from the master layer's pixels to the
    // common frame, back through this layer's inverse alignment to its pixels, then to
    // millimetres.
    const QPointF masterFrame = masterLayer.synchronizationTransform().map(viaPixelCenter(master));
    const QPointF center = layer.pixelToMillimeterTransform().map(inverseSync.map(masterFrame));
    const bool passage = recipe.mode == ThroughViaStackLayer::Passage;
    // A passage counts with the hole, other modes with the copper of this layer: a 0.3 mm drill
    // and 0.6 mm copper give a radius of 0.15 or 0.3.
    const double radius = passage ? link.finished_drill_diameter_mm / 2.0 : recipe.copper_diameter_mm / 2.0;
    if (!std::isfinite(radius) || !(radius > 0.0)) {
        *error = QStringLiteral("Invalid physical VIA: ") + link.id;
        return std::nullopt;
    }
    const ThroughViaStack &stack = *link.through_stack;
    QList<CopperContact> one;
    // The key uses the link id and not a VIA id, so the same physical VIA has the same override
    // key on every layer.
    appendCopperContact(one, circlePath(center, radius), QStringLiteral("via"), link.id,
                        label == ContactLabel::Made ? viaContactLabel(link.id) : QString(), stack.confirmed_net,
                        recipe.isolate_from_planes, passage, center, radius, stack.passage_clearance_mm);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

// Builds the contact from the VIA's own radius in pixels, with an empty net and no isolation from
// planes.
std::optional<CopperContact> plainViaContact(const ProjectImage &layer, const CADVia &via, ContactLabel label) {
    if (!std::isfinite(via.radius_px))
        return std::nullopt; // an unusable radius draws no copper
    const QTransform pixelToMm = layer.pixelToMillimeterTransform();
    const QPointF pixelCenter = viaPixelCenter(via);
    QPainterPath circle;
    circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
    // A QTransform product applies its left factor first, so the circle around the origin goes
    // through the calibration matrix before the pixel-to-millimetre one. Swapping the factors
    // would change its shape or place.
    const QPainterPath copper = (inverseCalibrationWithOffset(layer, pixelCenter) * pixelToMm).map(circle);
    QList<CopperContact> one;
    // Centre and radius are given in millimetres like the path: 8 pixels at 0.05 mm per pixel make
    // 0.4.
    appendCopperContact(one, copper, QStringLiteral("via"), via.id,
                        label == ContactLabel::Made ? viaContactLabel(via.id) : QString(), QString(), false, false,
                        pixelToMm.map(pixelCenter), via.radius_px * layer.millimetersPerPixel(), 0.0);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

std::optional<CopperContact> traceContact(const ProjectImage &layer, const CADTrace &trace, ContactLabel label) {
    if (trace.unfinished)
        return std::nullopt;
    QList<CopperContact> one;
    // Centre and radius stay zero for traces and pads; only the VIA functions fill them, so for
    // other kinds the path alone describes the copper.
    appendCopperContact(one, layer.pixelToMillimeterTransform().map(traceStrokePath(layer, trace)),
                        QStringLiteral("trace"), trace.id,
                        label == ContactLabel::Made ? traceContactLabel(trace.id) : QString(), QString(), false, false,
                        QPointF(), 0.0, 0.0);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

// Unlike the VIA and trace functions this one has no choice about the label, which is built for
// every pad.
std::optional<CopperContact> padContact(const ProjectImage &layer, const CADPad &pad) {
    QList<CopperContact> one;
    appendCopperContact(one, layer.pixelToMillimeterTransform().map(smdPadOutlinePath(layer, pad)),
                        QStringLiteral("pad"), pad.id,
                        QStringLiteral("Площадка / Pad ") + pad.pin_number + QLatin1Char(' ') + pad.id, QString(),
                        false, false, QPointF(), 0.0, 0.0);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

// A pad with an empty copper path adds no contact, so positions in the result can differ from pad
// positions. `padIndices`, when given, receives the pad index of each contact: if the second of
// three pads is empty it gets 0 and 2. It is appended to without being cleared, so it must come in
// empty for its entries to match the contacts.
QList<CopperContact> footprintPadContacts(const ComponentLibrary::ComponentInstance &instance,
                                          QList<qsizetype> *padIndices) {
    QList<CopperContact> contacts;
    const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
    for (qsizetype i = 0; i < pads.size(); ++i) {
        const ComponentLibrary::FootprintPad &pad = pads.at(i);
        const qsizetype before = contacts.size();
        appendCopperContact(contacts, footprintPadCopperPath(instance, pad), QStringLiteral("footprint"),
                            makeComponentPadId(instance.id, pad.id),
                            instance.reference_designator + QStringLiteral(" — площадка / pad ") + pad.pin_number,
                            QString(), false, false, QPointF(), 0.0, 0.0);
        if (padIndices && contacts.size() > before)
            padIndices->append(i);
    }
    return contacts;
}

// Stops at the first pad with a drill and names the instance; an empty text means that no pad is
// drilled.
QString drilledFootprintPadText(const ComponentLibrary::ComponentInstance &instance) {
    for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
        if (pad.drill_diameter_mm > 0.0)
            return QStringLiteral("Through-hole footprint padstack requires review: ") + instance.id;
    }
    return QString();
}

// Appends to `contacts` and returns an error text, empty on success. An error ends the work at
// once and leaves what was already appended in the list, so the text must be checked before the
// list is used. With a null `componentInstances` the component step, including its drill check, is
// skipped.
QString collectCopperContacts(const ProjectImage &layer, const QList<ProjectImage> &layers,
                              const QList<ViaLinking::Link> &viaLinks,
                              const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                              QList<CopperContact> &contacts) {
    const QString layerId = layer.id();
    const QString group = layer.synchronizationGroupId();

    // 1. Layers by id (the first of repeated ids).
    const QHash<QString, int> layerIndex = layerIndexById(layers);

    // VIA id -> position in its layer's list (the first of repeated ids), built for the MASTER layers asked.
    QHash<QString, QHash<QString, int>> viaPositions;
    // The returned reference points into viaPositions, and a later call may insert and so move the
    // entries. Use it at once, as the lookup below does.
    auto viaPositionsOf = [&](int index) -> const QHash<QString, int> & {
        const QString &id = layers.at(index).id();
        auto it = viaPositions.find(id);
        if (it == viaPositions.end()) {
            QHash<QString, int> positions;
            const QList<CADVia> &vias = layers.at(index).vias();
            for (int v = 0; v < vias.size(); ++v) {
                if (!positions.contains(vias.at(v).id))
                    positions.insert(vias.at(v).id, v);
            }
            it = viaPositions.insert(id, positions);
        }
        return *it;
    };

    // 2. VIAs of other layers that are linked to a VIA of this layer without a through stack.
    const QSet<QString> covered = viasLinkedToLayer(layer, layers, layerIndex, viaLinks);

    // 3. Physical VIAs of this board.
    QSet<QString> physical;
    for (const ViaLinking::Link &link : viaLinks) {
        if (!link.through_stack || link.synchronization_group_id != group)
            continue;
        // Each through stack of this board must say what it does on this layer; a missing entry is
        // an error and not taken as "no copper here".
        const ThroughViaStackLayer *recipe = layerRecipe(link, layerId);
        if (!recipe)
            return QStringLiteral("Physical VIA is missing a layer recipe: ") + link.id;
        const CADVia *master = nullptr;
        // -1 stands for an unknown layer, and below for an unknown VIA; both leave master null and
        // end in the same error.
        const int masterIndex = layerIndex.value(link.master_layer_id, -1);
        if (masterIndex >= 0) {
            const int viaIndex = viaPositionsOf(masterIndex).value(link.master_via_id, -1);
            if (viaIndex >= 0)
                master = &layers.at(masterIndex).vias().at(viaIndex);
        }
        if (!master)
            return QStringLiteral("Missing physical VIA or alignment: ") + link.id;
        // The set holds link ids, which steps 4 and 5 compare with a VIA's inter_layer_link_id.
        // Both steps therefore need this loop to have finished.
        physical.insert(link.id);
        QString error;
        if (const std::optional<CopperContact> contact =
                physicalViaContact(layer, link, *recipe, layers.at(masterIndex), *master, &error))
            contacts.append(*contact);
        else if (!error.isEmpty())
            return error;
    }

    // 4. Plain VIAs of this layer.
    for (const CADVia &via : layer.vias()) {
        // The through stack already supplied this VIA's copper in step 3; adding the drawn circle
        // as well would count it twice.
        if (physical.contains(via.inter_layer_link_id))
            continue;
        if (const std::optional<CopperContact> contact = plainViaContact(layer, via))
            contacts.append(*contact);
    }

    // 5. Every VIA of another copper layer of this board must belong to a physical VIA or be linked here.
    for (int i = 0; i < layers.size(); ++i) {
        // One VIA that is neither physical nor covered stops the collection. When the top layer is
        // collected, an unlinked VIA v7 on a bottom layer of the same group returns the error
        // naming v7, though it draws nothing on top.
        const ProjectImage &other = layers.at(i);
        if (other.id() == layerId || !isCopperCadLayer(other) || other.synchronizationGroupId() != group)
            continue;
        for (const CADVia &via : other.vias()) {
            if (physical.contains(via.inter_layer_link_id))
                continue;
            if (covered.contains(other.id() + kUnitSeparator + via.id))
                continue;
            return QStringLiteral("VIA on another layer requires a physical layer recipe: ") + via.id;
        }
    }

    // 6. Finished traces.
    for (const CADTrace &trace : layer.traces()) {
        if (const std::optional<CopperContact> contact = traceContact(layer, trace))
            contacts.append(*contact);
    }

    // 7. Standalone pads.
    for (const CADPad &pad : layer.pads()) {
        if (const std::optional<CopperContact> contact = padContact(layer, pad))
            contacts.append(*contact);
    }

    // 8. Pads of placed components; a drilled pad anywhere is not modelled.
    if (componentInstances) {
        for (const ComponentLibrary::ComponentInstance &instance : *componentInstances) {
            // This comes before the layer comparison, so a drilled component placed on another
            // layer ends the collection too.
            if (const QString drilled = drilledFootprintPadText(instance); !drilled.isEmpty())
                return drilled;
            if (instance.layer_id == layerId)
                contacts += footprintPadContacts(instance);
        }
    }
    return QString();
}
