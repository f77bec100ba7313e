/*
 * Finds contacts between traces, VIAs, pads, copper islands and footprint pads by testing the
 * candidates of each CAD layer against each other. Each detector collects its records in a Found,
 * which drops repeats, then replaces the records of its own kinds in the project, has the networks
 * assigned anew and returns its counts. Records of other kinds stay, so the network count and the
 * changed flag depend on what the project already held; two detectors can be compared only from
 * equal starting projects. Box tests here merely skip pairs that are too far apart, and the
 * contact functions decide the rest.
 */
#pragma once

// The three detectors written as plain loops over every pair, straight from their rules and the public
// per-pair functions, without any index or cached geometry: the yardstick for the grid-based detectors.

#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "networks.h"
#include "tracepaddetector.h"
#include "tracetracecontacts.h"
#include "traceviadetector.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace plain {

// A contact is recorded by trace id and terminal, so a trace needs an id and two ends. A NaN width
// or coordinate does not exclude it.
inline bool usable(const CADTrace &trace) {
    return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
}

// Zero is a real tolerance and is used as given; a negative value, or NaN, selects the layer's
// default.
inline double layerTolerance(double tolerance, const ProjectImage &layer) {
    return tolerance >= 0.0 ? tolerance : Electrical::defaultContactTolerance(layer);
}

// Keeps each id once and drops records without id or object id.
struct Found {
    QSet<QString> ids;
    QList<ElectricalConnection> records;
    // The first record with an id wins. The result tells callers whether the record is new, so
    // their counters do not count a repeat.
    bool add(const ElectricalConnection &c) {
        if (c.id.isEmpty() || c.first.objectId.isEmpty() || c.second.objectId.isEmpty() || ids.contains(c.id))
            return false;
        ids.insert(c.id);
        records.append(c);
        return true;
    }
};

inline std::pair<int, bool> replaceKind(CADProject &project, ConnectionKind kind,
                                        const QList<ElectricalConnection> &found) {
    // Records of other kinds keep their order and the new ones go to the end. The comparison below
    // depends on order: replacing the pads in a list of pad, VIA gives VIA, pad and reports a
    // change.
    QList<ElectricalConnection> merged;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind != kind)
            merged.append(c);
    }
    merged.append(found);
    // Works on the merged list, so the returned count covers networks of all kinds, not just the
    // kind replaced.
    const int networks = Electrical::assignNetworks(merged);
    // Must be taken before the project's list is overwritten on the next line.
    const bool changed = merged != project.electricalConnections();
    project.setElectricalConnections(merged);
    return {networks, changed};
}

// Found has removed repeated ids, so no two records tie and the order does not depend on the order
// of the loops.
inline void sortById(QList<ElectricalConnection> &list) {
    std::sort(list.begin(), list.end(),
              [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });
}

inline Electrical::TraceTraceStats traceTrace(CADProject &project, double tolerance) {
    using namespace Electrical;
    TraceTraceStats stats;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        // With a directional calibration, pixels are not equally long in all directions. Traces,
        // half widths and tolerance are then all taken in the calibrated plane; mixing the two
        // planes would compare unlike lengths.
        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const double tol = layerTolerance(tolerance, plane);
        QList<CADTrace> traces;
        QList<QRectF> boxes;
        for (const CADTrace &t : layer.traces()) {
            if (!usable(t))
                continue;
            const CADTrace w = mapped ? mapTraceToPlane(t, layer.directionalCalibrationTransform()) : t;
            // Each box grows by its trace's half width plus the tolerance, so that traces whose
            // centre lines are apart but whose copper is close still get tested.
            const double g = traceHalfWidthPx(plane, w) + tol;
            traces.append(w);
            boxes.append(traceBoundingRect(w).adjusted(-g, -g, g, g));
        }
        stats.traces += qint32(traces.size());
        for (int i = 0; i < traces.size(); ++i) {
            for (int j = i + 1; j < traces.size(); ++j) {
                const QRectF &a = boxes.at(i);
                const QRectF &b = boxes.at(j);
                // One NaN or infinite edge makes the sum non-finite. Such a pair skips the box
                // test, because comparisons with NaN are false and the negated test would throw
                // the pair away unexamined.
                const bool finite = std::isfinite(a.left() + a.right() + a.top() + a.bottom() + b.left() + b.right() +
                                                  b.top() + b.bottom());
                if (finite &&
                    !(a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom()))
                    continue;
                const CADTrace &A = traces.at(i);
                const CADTrace &B = traces.at(j);
                bool any = false;
                // Both ends of A are tested against B and both ends of B against A, so one pair
                // can give several records.
                for (const TraceTraceContact &c :
                     {traceEndTouchesTrace(plane, A, kTerminalStart, tracePoint(A, 0), B, tol),
                      traceEndTouchesTrace(plane, A, kTerminalEnd, tracePoint(A, int(A.points.size()) - 1), B, tol),
                      traceEndTouchesTrace(plane, B, kTerminalStart, tracePoint(B, 0), A, tol),
                      traceEndTouchesTrace(plane, B, kTerminalEnd, tracePoint(B, int(B.points.size()) - 1), A, tol)}) {
                    if (c.found) {
                        // Set even when add refuses the record as a repeat: the ends do touch, so
                        // the pair must not be reported as a segment contact as well.
                        any = true;
                        found.add(makeTraceTraceConnection(c));
                    }
                }
                if (any)
                    continue;
                // Reached when no end touches, that is for traces that cross or run into each
                // other between their ends.
                const TraceTraceContact s = traceSegmentContact(plane, A, B, tol);
                if (s.found && found.add(makeTraceTraceConnection(s)))
                    ++stats.segmentContacts;
            }
        }
    }
    // Records are left in the order found, layer by layer and pair by pair, unlike in the other
    // detectors, which sort them by id.
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::TraceTrace, found.records);
    return stats;
}

inline Electrical::TraceViaStats traceVia(CADProject &project, double tolerance) {
    using namespace Electrical;
    TraceViaStats stats;
    // Collects the layers on which each link occurs. A set is used so that two VIAs with the same
    // link on one layer count as one layer.
    QHash<QString, QSet<QString>> layersOfLink;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || !layer.hasSynchronizationGroup())
            continue;
        ++stats.synchronizedCadLayers;
        for (const CADVia &v : layer.vias()) {
            if (!v.inter_layer_link_id.isEmpty())
                layersOfLink[viaLinkKey(layer, v)].insert(layer.id());
        }
    }
    for (const QSet<QString> &layers : std::as_const(layersOfLink))
        stats.commonVias += layers.size() >= 2 ? 1 : 0;

    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = layerTolerance(tolerance, layer);
        for (const CADTrace &t : layer.traces()) {
            if (!usable(t))
                continue;
            QMap<QString, int> atTerminal;
            for (const CADVia &v : layer.vias()) {
                // A link makes a VIA common only if it occurs on at least two synchronized CAD
                // layers. A link found on layer_0 alone leaves the VIA a local one, known by its
                // own id.
                const bool common = layer.hasSynchronizationGroup() && !v.inter_layer_link_id.isEmpty() &&
                                    layersOfLink.value(viaLinkKey(layer, v)).size() >= 2;
                // A local VIA without an id cannot be named in a record; a common one still can,
                // by its link.
                if (!common && v.id.isEmpty())
                    continue;
                const TerminalContact contact = traceViaTerminal(layer, t, v, tol);
                if (!contact.found)
                    continue;
                // A common VIA is recorded with an empty layer and its link id, so traces on
                // different layers refer to the same object and can join one network. A local VIA
                // is recorded with its layer and id.
                if (found.add(makeTraceViaConnection(layer.id(), t.id, contact.terminal,
                                                     common ? QString() : layer.id(),
                                                     common ? v.inter_layer_link_id : v.id)))
                    ++atTerminal[contact.terminal];
            }
            // A terminal is ambiguous when this trace gained two or more new records there: one
            // end on two VIAs adds 1, and so does one end on three.
            for (int n : std::as_const(atTerminal))
                stats.ambiguousTerminals += n >= 2 ? 1 : 0;
        }
    }
    sortById(found.records);
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::TraceVia, found.records);
    return stats;
}

inline Electrical::TracePadStats tracePad(CADProject &project, double tolerance) {
    using namespace Electrical;
    // Follows the same path as traceVia, but a pad belongs to a single layer, so there is no link
    // to resolve first.
    TracePadStats stats;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = layerTolerance(tolerance, layer);
        for (const CADTrace &t : layer.traces()) {
            if (!usable(t))
                continue;
            QMap<QString, int> atTerminal;
            for (const CADPad &p : layer.pads()) {
                if (p.id.isEmpty())
                    continue;
                const TerminalContact contact = tracePadTerminal(layer, t, p, tol);
                // The counter moves only for new records, so two touching pads with the same id do
                // not make the terminal ambiguous.
                if (contact.found && found.add(makeTracePadConnection(layer.id(), t.id, contact.terminal, p.id)))
                    ++atTerminal[contact.terminal];
            }
            for (int n : std::as_const(atTerminal))
                stats.ambiguousTerminals += n >= 2 ? 1 : 0;
        }
    }
    sortById(found.records);
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::TracePad, found.records);
    return stats;
}

} // namespace plain

// The detectors of copper islands and footprint pads, written the same way.
#include "areacontactdetector.h"
#include "areacontacts.h"
#include "commonvias.h"
#include "componentpaddetectors.h"
#include "copperislands.h"
#include "footprintpadpixels.h"
#include "objectidentity.h"
#include "smdpadtool.h"
#include "traceareadetector.h"

namespace plain {

// Voids hold no copper, and an area without an id could not give its islands a usable name.
inline bool contactArea(const CopperArea &area) {
    return !area.copper_void && !area.id.isEmpty() && area.isValid();
}

inline Electrical::TraceAreaStats traceArea(CADProject &project, double tolerance) {
    using namespace Electrical;
    TraceAreaStats stats;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = layerTolerance(tolerance, layer);
        // Split once per layer and reused for every trace. The list is flat: an area in three
        // pieces adds three entries, each with its own key.
        QList<KeyedPath> islands;
        for (const CopperArea &area : layer.copperAreas()) {
            // Counts every area that is not a void, even one that contactArea rejects, so this can
            // be higher than the count in areaContacts.
            stats.areas += area.copper_void ? 0 : 1;
            if (contactArea(area))
                islands.append(splitCopperIslands(area));
        }
        // Boxes and margin are in raw pixels, which do not measure distances in a calibrated
        // plane. On such a layer every island therefore goes to the exact test.
        const bool boxFilter = !usesCalibratedPlane(layer);
        for (const CADTrace &t : layer.traces()) {
            if (!usable(t))
                continue;
            ++stats.traces;
            // The extra 0.001 keeps an island that lies exactly at the limit from being lost to
            // the strict comparisons below. The tolerance is not allowed to shrink the box.
            const double margin = traceHalfWidthPx(layer, t) + std::max(tol, 0.0) + 0.001;
            const QRectF box = traceBoundingRect(t).adjusted(-margin, -margin, margin, margin);
            QMap<QString, int> atTerminal;
            for (const KeyedPath &island : islands) {
                const QRectF b = island.path.boundingRect();
                // A trace with a NaN point or width has no usable box, so it skips the filter and
                // is left to the contact function.
                if (boxFilter && std::isfinite(box.left() + box.right() + box.top() + box.bottom()) &&
                    !(box.left() < b.right() && b.left() < box.right() && box.top() < b.bottom() &&
                      b.top() < box.bottom()))
                    continue;
                const TerminalContact contact = traceShapeTerminal(layer, t, island.path, tol);
                // The record names the island, not the area, so a trace end touching two islands
                // of one area gives two records.
                if (contact.found && found.add(makeTraceAreaConnection(layer.id(), t.id, contact.terminal, island.key)))
                    ++atTerminal[contact.terminal];
            }
            for (int n : std::as_const(atTerminal))
                stats.ambiguousTerminals += n >= 2 ? 1 : 0;
        }
    }
    sortById(found.records);
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::TraceCopperArea, found.records);
    return stats;
}

inline Electrical::AreaContactStats areaContacts(CADProject &project, double tolerance) {
    using namespace Electrical;
    AreaContactStats stats;
    // Gathered over all layers beforehand, because whether a VIA is common cannot be seen from its
    // own layer.
    const QSet<QString> common = commonViaKeys(project.layers()).keys;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double reach = std::max(layerTolerance(tolerance, layer), 0.0);
        // Keyed by area id, so when an id repeats, the islands of the last such area replace the
        // earlier ones and are used for both.
        QHash<QString, KeyedPathList> islands;
        for (const CopperArea &area : layer.copperAreas()) {
            if (contactArea(area))
                islands.insert(area.id, splitCopperIslands(area));
        }
        for (const CopperArea &a : layer.copperAreas()) {
            if (!contactArea(a))
                continue;
            // Counts areas that pass contactArea, whether or not they touch anything.
            ++stats.areas;
            for (const KeyedPath &island : islands.value(a.id)) {
                for (const CopperArea &b : layer.copperAreas()) {
                    // Takes each pair once, from the area with the smaller id, and skips an area
                    // paired with itself or with one of the same id. Ids compare as text, so
                    // area_0_10 comes before area_0_2.
                    if (!(b.id > a.id) || !contactArea(b))
                        continue;
                    for (const KeyedPath &other : islands.value(b.id)) {
                        // Two areas must share copper; the tolerance plays no part here, unlike in
                        // the tests against pads and VIAs below.
                        if (areaPathsShareCopper(island.path, other.path) &&
                            found.add(makeAreaConnection(layer, island, ConnectionKind::CopperAreaArea,
                                                         ObjectKind::CopperArea, layer.id(), other.key)))
                            ++stats.areaAreaContacts;
                    }
                }
                for (const CADPad &pad : layer.pads()) {
                    if (!pad.id.isEmpty() && islandTouchesObject(island.path, reach, smdPadOutlinePath(layer, pad)) &&
                        found.add(makeAreaConnection(layer, island, ConnectionKind::CopperAreaPad, ObjectKind::Pad,
                                                     layer.id(), pad.id)))
                        ++stats.padContacts;
                }
                for (const CADVia &via : layer.vias()) {
                    // One name is enough: the id for a local VIA or the link for a common one.
                    if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                        continue;
                    // Supplies the layer and object id under which the VIA is recorded, based on
                    // the set of common links.
                    const ViaEnd end = viaEndOf(layer, via, common);
                    if (islandTouchesObject(island.path, reach, viaContactOutline(layer, via)) &&
                        found.add(makeAreaConnection(layer, island, ConnectionKind::CopperAreaVia, ObjectKind::Via,
                                                     end.layerId, end.objectId)))
                        ++stats.viaContacts;
                }
                // Footprints are placed in millimetres and need a scale to become pixels. Written
                // as a negation, the test also stops on NaN. It comes last in the loop so that
                // pads and VIAs are handled without a scale too.
                if (!(layer.millimetersPerPixel() > 0.0))
                    continue;
                for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
                    if (instance.layer_id != layer.id())
                        continue;
                    for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                        const QString padId = makeComponentPadId(instance.id, pad.id);
                        // The last argument is the pin number, or the combined footprint and pad
                        // id when the pad has no pin number.
                        if (islandTouchesObject(island.path, reach, footprintPadOutlinePx(layer, instance, pad)) &&
                            found.add(makeAreaConnection(layer, island, ConnectionKind::CopperAreaComponentPad,
                                                         ObjectKind::ComponentPad, layer.id(), padId,
                                                         pad.pin_number.isEmpty() ? padId : pad.pin_number)))
                            ++stats.componentPadContacts;
                    }
                }
            }
        }
    }
    sortById(found.records);
    // Four kinds are found in one pass and must be replaced together. replaceKind takes a single
    // kind, so its steps are repeated here with a wider filter, in the same order.
    QList<ElectricalConnection> merged;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind != ConnectionKind::CopperAreaPad && c.kind != ConnectionKind::CopperAreaVia &&
            c.kind != ConnectionKind::CopperAreaArea && c.kind != ConnectionKind::CopperAreaComponentPad)
            merged.append(c);
    }
    merged.append(found.records);
    stats.networks = assignNetworks(merged);
    stats.changed = merged != project.electricalConnections();
    project.setElectricalConnections(merged);
    return stats;
}

inline Electrical::TraceComponentPadStats traceComponentPad(CADProject &project, double tolerance) {
    using namespace Electrical;
    TraceComponentPadStats stats;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || !(layer.millimetersPerPixel() > 0.0))
            continue;
        const double tol = layerTolerance(tolerance, layer);
        // Counts the pads placed on this layer before any trace is looked at, so the figure does
        // not depend on contacts.
        for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
            if (instance.layer_id == layer.id())
                stats.componentPads += qint32(instance.definition_snapshot.footprint.pads.size());
        }
        for (const CADTrace &t : layer.traces()) {
            if (!usable(t))
                continue;
            // No extra slack is added here, because the comparisons below use <= and let boxes
            // that just touch through.
            const double margin = traceHalfWidthPx(layer, t) + std::max(tol, 0.0);
            const QRectF r = traceBoundingRect(t).adjusted(-margin, -margin, margin, margin);
            // Guards the overall box test alone; the test of the segment boxes below still runs
            // for a trace with NaN values.
            const bool finite = std::isfinite(r.left() + r.right() + r.top() + r.bottom());
            QMap<QString, int> atTerminal;
            for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
                if (instance.layer_id != layer.id())
                    continue;
                for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                    const QRectF box = footprintPadBoundsPx(layer, instance, pad);
                    // A pad of zero width or height has no copper to touch, as with a size of 0 x
                    // 1 mm.
                    if (box.isEmpty())
                        continue;
                    if (finite && !(r.left() <= box.right() && box.left() <= r.right() && r.top() <= box.bottom() &&
                                    box.top() <= r.bottom()))
                        continue;
                    // The overall box of a long, winding trace can cover most of the layer.
                    // Testing its segments one by one drops pads that lie within that box but far
                    // from the copper.
                    if (!traceSegmentBoxesTouch(t, box, margin))
                        continue;
                    const TerminalContact contact =
                        traceShapeTerminal(layer, t, footprintPadOutlinePx(layer, instance, pad), tol);
                    // The pin number is passed on as stored and may be empty; areaContacts puts
                    // the pad id in its place.
                    if (contact.found && found.add(makeTraceComponentPadConnection(
                                             layer.id(), t.id, contact.terminal,
                                             makeComponentPadId(instance.id, pad.id), pad.pin_number)))
                        ++atTerminal[contact.terminal];
                }
            }
            for (int n : std::as_const(atTerminal))
                stats.ambiguousTerminals += n >= 2 ? 1 : 0;
        }
    }
    sortById(found.records);
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::TraceComponentPad, found.records);
    return stats;
}

// Takes no tolerance: the outlines have to meet, so a VIA that stops just short of a pad is not
// connected.
inline Electrical::ViaComponentPadStats viaComponentPad(CADProject &project) {
    using namespace Electrical;
    ViaComponentPadStats stats;
    const QSet<QString> common = commonViaKeys(project.layers()).keys;
    Found found;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || !(layer.millimetersPerPixel() > 0.0))
            continue;
        for (const CADVia &via : layer.vias()) {
            if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                continue;
            const QPainterPath outline = viaContactOutline(layer, via);
            const QRectF box = outline.boundingRect();
            // Resolved once per VIA, as it does not depend on the pad.
            const ViaEnd end = viaEndOf(layer, via, common);
            for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
                if (instance.layer_id != layer.id())
                    continue;
                for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                    const QPainterPath padOutline = footprintPadOutlinePx(layer, instance, pad);
                    if (padOutline.isEmpty())
                        continue;
                    const QRectF padBox = padOutline.boundingRect();
                    // Strict comparisons drop outlines whose boxes merely share an edge. There is
                    // no check for finite values here, so a box with NaN edges is skipped too.
                    if (!(box.left() < padBox.right() && padBox.left() < box.right() && box.top() < padBox.bottom() &&
                          padBox.top() < box.bottom()))
                        continue;
                    // Besides meeting outlines, this accepts a pad whose centre lies inside the
                    // VIA and a VIA whose centre lies inside the pad, which covers one shape lying
                    // within the other.
                    if (outline.intersects(padOutline) || outline.contains(padBox.center()) ||
                        padOutline.contains(viaCentre(via)))
                        found.add(makeViaComponentPadConnection(end.layerId, end.objectId, layer.id(),
                                                                makeComponentPadId(instance.id, pad.id),
                                                                pad.pin_number));
                }
            }
        }
    }
    // The loops follow layer, VIA and footprint order; sorting makes the list comparable with one
    // that was found in another order.
    sortById(found.records);
    stats.connections = qint32(found.records.size());
    std::tie(stats.networks, stats.changed) = replaceKind(project, ConnectionKind::ViaComponentPad, found.records);
    return stats;
}

} // namespace plain
