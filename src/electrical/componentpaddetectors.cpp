/*
 * Finds where traces and VIAs touch the pads of placed footprints on a calibrated CAD layer, and
 * turns each contact into a connection record. A scan object holds one layer's traces or VIAs and
 * its footprint pads, and its run method probes a range of them, going from cheap box tests to
 * exact geometry. The detect functions run a scan over the full range of each layer, gather the
 * records of all layers, and store them in one call at the end.
 */
#include "componentpaddetectors.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "footprintpadpixels.h"
#include "layerfootprintpads.h"
#include "objectidentity.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QMap>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

bool isFootprintLayer(const ProjectImage &layer) {
    return isCopperCadLayer(layer) && layer.millimetersPerPixel() > 0.0;
}

// The trace id becomes part of the record and its id, so a trace without one is left out, as is
// one with too few points to form a segment.
bool isUsableTrace(const CADTrace &trace) {
    return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
}

// Edges included.
bool rectsMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// A common area greater than 0; rectangles that only share an edge do not overlap.
bool shareArea(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

ElectricalConnection makeTraceComponentPadConnection(const QString &layerId, const QString &traceId,
                                                     const QString &terminal, const QString &componentPadId,
                                                     const QString &pinNumber) {
    ElectricalConnection c;
    // The pin number is not part of the id: the same trace terminal on the same pad keeps its id
    // when the pin is renumbered.
    c.id = connectionIdFor(
        {connectionKindText(ConnectionKind::TraceComponentPad), layerId, traceId, terminal, componentPadId});
    c.kind = ConnectionKind::TraceComponentPad;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = layerId;
    c.first.objectId = traceId;
    c.first_terminal = terminal;
    c.second.kind = ObjectKind::ComponentPad;
    c.second.layerId = layerId;
    c.second.objectId = componentPadId;
    c.second_terminal = pinNumber;
    return c;
}

ElectricalConnection makeViaComponentPadConnection(const QString &viaLayerId, const QString &viaObjectId,
                                                   const QString &layerId, const QString &componentPadId,
                                                   const QString &pinNumber) {
    ElectricalConnection c;
    // For a common VIA the layer id is empty and the object id is the link, so the pad's own layer
    // is given separately.
    c.id = connectionIdFor(
        {connectionKindText(ConnectionKind::ViaComponentPad), viaLayerId, viaObjectId, layerId, componentPadId});
    c.kind = ConnectionKind::ViaComponentPad;
    c.first.kind = ObjectKind::Via;
    c.first.layerId = viaLayerId;
    c.first.objectId = viaObjectId;
    c.first_terminal = kTerminalBody;
    c.second.kind = ObjectKind::ComponentPad;
    c.second.layerId = layerId;
    c.second.objectId = componentPadId;
    // A pad without a pin number is still told apart by its terminal: pad id P7 with an empty pin
    // gives the terminal P7. The trace record has no such fallback.
    c.second_terminal = pinNumber.isEmpty() ? componentPadId : pinNumber;
    return c;
}

namespace {

class TraceComponentPadScan : public LayerScan {
public:
    // The tolerance test is written as >= 0.0 because a comparison with NaN is false, so NaN
    // selects the layer's default just as a negative value does. The box tests in run use the
    // layer's own pixels; only the exact contact test uses m_plane.
    TraceComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_layer(layer), m_traces(layer.traces()),
          m_tol(inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer)),
          m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer),
          m_matrix(layer.directionalCalibrationTransform()) {
        if (!inputs.instances)
            return;
        m_pads = footprintPadsOf(layer, *inputs.instances, inputs.holdFootprintPads);
        // A pad that cannot be placed touches nothing.
        for (int k = 0; k < m_pads->placeable().size(); ++k)
            m_everyBox.append(k);
    }

    int probeCount() const override { return !m_pads || m_pads->placeable().isEmpty() ? 0 : int(m_traces.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        // The scratch buffers belong to the call and not to the scan, so run stays const. The
        // segment search happens inside the loop over the pad candidates and therefore has a
        // buffer of its own.
        UniformGrid::Scratch scratch;
        UniformGrid::Scratch segmentScratch;
        const std::vector<PlacedFootprintPad> &pads = m_pads->pads();
        for (int t = begin; t < end; ++t) {
            const CADTrace &trace = m_traces.at(t);
            if (!isUsableTrace(trace))
                continue;
            // The reach covers the copper and not just the centre line. With a half width of 4 px
            // and a tolerance of 1.5 px the margin is 5.5, so a box from 10 to 50 grows to 4.5 to
            // 55.5. A tolerance that is not positive adds nothing.
            const double margin = traceHalfWidthPx(m_layer, trace) + (m_tol > 0.0 ? m_tol : 0.0);
            const QRectF reach = traceBoundingRect(trace).adjusted(-margin, -margin, margin, margin);
            const bool finite = isFiniteBox(reach);
            // These three are filled by the first pad that gets far enough to need them and reused
            // for the trace's other pads, so a trace with no pad nearby pays for none of them.
            std::optional<TraceContactProbe> probe;
            std::optional<QPolygonF> points;
            std::optional<TraceSegmentIndex> segments;
            // Both sources give positions in placeable(), not in pads(), hence the double lookup
            // below.
            for (const int k : finite ? m_pads->cornerGrid().candidates(reach, scratch) : m_everyBox) {
                const PlacedFootprintPad &entry = pads[size_t(m_pads->placeable().at(k))];
                // With NaN in the box this test would reject every pad, so it is skipped for a box
                // that is not finite and the later tests decide.
                if (finite && !rectsMeet(reach, entry.cornerBox))
                    continue;
                if (!points) {
                    points.emplace(tracePolygon(trace));
                    segments.emplace(*points);
                }
                // A long diagonal trace has a bounding box that covers many pads far from its
                // line; testing segment by segment drops those before the exact contact test.
                if (!traceSegmentBoxesTouch(*points, &*segments, entry.cornerBox, margin, segmentScratch))
                    continue;
                // Trace and pad must be compared in the same plane: on a layer with a calibrated
                // plane the trace is mapped by the layer's matrix, and the pad's shape is taken in
                // that plane too.
                if (!probe)
                    probe.emplace(m_plane, m_mapped ? mapTraceToPlane(trace, m_matrix) : trace, m_tol);
                // The outline in the contact plane is built on first need and kept with the layer's pads.
                const TerminalContact contact = traceShapeTerminal(*probe, m_pads->planeShape(entry));
                if (contact.found)
                    found.records.append(makeTraceComponentPadConnection(m_layerId, trace.id, contact.terminal,
                                                                         entry.padId, entry.pinNumber));
            }
            // Each usable trace closes its own group, even without a contact. The VIA scan closes
            // none, and its records are collected without a counter for ambiguous terminals.
            found.closeGroup();
        }
    }

private:
    QString m_layerId;
    ProjectImage m_layer;
    QList<CADTrace> m_traces;
    double m_tol;
    // Must stay declared before m_plane, whose initializer reads it: members are initialized in
    // order of declaration.
    bool m_mapped;
    ProjectImage m_plane;
    QTransform m_matrix;
    std::shared_ptr<const LayerFootprintPads> m_pads;
    QList<int> m_everyBox; // every placeable pad, for a trace whose box is not finite
};

class ViaComponentPadScan : public LayerScan {
public:
    ViaComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_layer(layer), m_vias(layer.vias()), m_commonKeys(inputs.commonViaKeys) {
        if (inputs.instances)
            m_pads = footprintPadsOf(layer, *inputs.instances, inputs.holdFootprintPads);
    }

    int probeCount() const override { return !m_pads || m_pads->outlined().isEmpty() ? 0 : int(m_vias.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        const std::vector<PlacedFootprintPad> &pads = m_pads->pads();
        for (int v = begin; v < end; ++v) {
            const CADVia &via = m_vias.at(v);
            // One of the two ids is enough, since a common VIA is named by its link id and not by
            // its own.
            if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                continue;
            const QPainterPath outline = viaContactOutline(m_layer, via);
            if (outline.isEmpty())
                continue;
            const QRectF box = outline.boundingRect();
            const QPointF centre = viaCentre(via);
            const ViaEnd end = viaEndOf(m_layer, via, m_commonKeys);
            for (const int k : m_pads->outlineGrid().candidates(box, scratch)) {
                const PlacedFootprintPad &entry = pads[size_t(m_pads->outlined().at(k))];
                // No tolerance applies to VIAs. A VIA box ending at x = 10 and a pad box starting
                // at x = 10 share no area and are dropped here, whereas the trace scan lets such a
                // pair through to its finer tests.
                if (!shareArea(box, entry.outlineBox))
                    continue;
                // The two point tests first: they are cheap, and a VIA through its pad's centre needs no other.
                if (!(entry.outline.contains(centre) || outline.contains(entry.outlineBox.center()) ||
                      outline.intersects(entry.outline)))
                    continue;
                found.records.append(
                    makeViaComponentPadConnection(end.layerId, end.objectId, m_layerId, entry.padId, entry.pinNumber));
            }
        }
    }

private:
    QString m_layerId;
    ProjectImage m_layer;
    QList<CADVia> m_vias;
    QSet<QString> m_commonKeys;
    std::shared_ptr<const LayerFootprintPads> m_pads;
};

} // namespace

// A null result means the layer is not a calibrated CAD layer; callers must test for it before
// running the scan.
std::unique_ptr<LayerScan> traceComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs) {
    if (!isFootprintLayer(layer))
        return nullptr;
    return std::make_unique<TraceComponentPadScan>(layer, inputs);
}

std::unique_ptr<LayerScan> viaComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs) {
    if (!isFootprintLayer(layer))
        return nullptr;
    return std::make_unique<ViaComponentPadScan>(layer, inputs);
}

qint32 componentPadCount(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) {
    if (!isFootprintLayer(layer))
        return 0;
    qint32 count = 0;
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        // Counts the pads of the footprint definition, including any that cannot be placed, so the
        // total may exceed the number of pads a scan probes.
        if (instance.layer_id == layer.id())
            count += qint32(instance.definition_snapshot.footprint.pads.size());
    }
    return count;
}

TraceComponentPadStats detectTraceComponentPad(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceComponentPadStats stats;
    ConnectionCollector found;
    ScanInputs inputs;
    inputs.tolerance = tolerance;
    // Points into the project itself, so the scans must be finished with it before the store below
    // changes the project.
    inputs.instances = &std::as_const(project).componentInstances();
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = traceComponentPadScan(layer, inputs);
        if (!scan)
            continue;
        stats.componentPads += componentPadCount(layer, *inputs.instances);
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, &stats.ambiguousTerminals);
    }
    // The store replaces every record of this kind, so it has to follow the last layer: called per
    // layer, it would keep only the final layer's records.
    storeDetectedConnections(project, pass, {ConnectionKind::TraceComponentPad}, found, stats);
    return stats;
}

ViaComponentPadStats detectViaComponentPad(CADProject &project, RebuildPass *pass) {
    ViaComponentPadStats stats;
    ConnectionCollector found;
    ScanInputs inputs;
    // Taken over all layers before the first scan, because a single layer cannot show that its
    // link also lies on another one.
    inputs.commonViaKeys = commonViaKeys(std::as_const(project).layers()).keys;
    inputs.instances = &std::as_const(project).componentInstances();
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = viaComponentPadScan(layer, inputs);
        if (!scan)
            continue;
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, nullptr);
    }
    storeDetectedConnections(project, pass, {ConnectionKind::ViaComponentPad}, found, stats);
    return stats;
}

} // namespace Electrical
