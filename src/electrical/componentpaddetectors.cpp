#include "componentpaddetectors.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "footprintpadpixels.h"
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
    c.second_terminal = pinNumber.isEmpty() ? componentPadId : pinNumber;
    return c;
}

namespace {

class TraceComponentPadScan : public LayerScan {
public:
    TraceComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_layer(layer), m_traces(layer.traces()),
          m_tol(inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer)),
          m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer),
          m_matrix(layer.directionalCalibrationTransform()) {
        if (!inputs.instances)
            return;
        QList<QRectF> boxes;
        for (const ComponentLibrary::ComponentInstance &instance : *inputs.instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                // A pad that cannot be placed touches nothing.
                const QRectF box = footprintPadBoundsPx(layer, instance, pad);
                if (box.isEmpty())
                    continue;
                Entry entry;
                entry.instance = instance;
                entry.pad = pad;
                entry.box = box;
                entry.padId = makeComponentPadId(instance.id, pad.id);
                entry.outline = std::make_shared<std::optional<ShapeContactTarget>>();
                entry.once = std::make_shared<std::once_flag>();
                boxes.append(box);
                m_entries.push_back(std::move(entry));
            }
        }
        m_grid.emplace(boxes);
        for (int k = 0; k < boxes.size(); ++k)
            m_everyBox.append(k);
    }

    int probeCount() const override { return m_entries.empty() ? 0 : int(m_traces.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        UniformGrid::Scratch segmentScratch;
        for (int t = begin; t < end; ++t) {
            const CADTrace &trace = m_traces.at(t);
            if (!isUsableTrace(trace))
                continue;
            const double margin = traceHalfWidthPx(m_layer, trace) + (m_tol > 0.0 ? m_tol : 0.0);
            const QRectF reach = traceBoundingRect(trace).adjusted(-margin, -margin, margin, margin);
            const bool finite = isFiniteBox(reach);
            std::optional<TraceContactProbe> probe;
            std::optional<QPolygonF> points;
            std::optional<TraceSegmentIndex> segments;
            for (const int k : finite ? m_grid->candidates(reach, scratch) : m_everyBox) {
                const Entry &entry = m_entries[size_t(k)];
                if (finite && !rectsMeet(reach, entry.box))
                    continue;
                if (!points) {
                    points.emplace(tracePolygon(trace));
                    segments.emplace(*points);
                }
                if (!traceSegmentBoxesTouch(*points, &*segments, entry.box, margin, segmentScratch))
                    continue;
                // The outline is built on first need and serves every later trace of the layer.
                std::call_once(*entry.once, [this, &entry] {
                    const QPainterPath outline = footprintPadOutlinePx(m_layer, entry.instance, entry.pad);
                    entry.outline->emplace(m_mapped ? m_matrix.map(outline) : outline);
                });
                if (!probe)
                    probe.emplace(m_plane, m_mapped ? mapTraceToPlane(trace, m_matrix) : trace, m_tol);
                const TerminalContact contact = traceShapeTerminal(*probe, **entry.outline);
                if (contact.found)
                    found.records.append(makeTraceComponentPadConnection(m_layerId, trace.id, contact.terminal,
                                                                         entry.padId, entry.pad.pin_number));
            }
            found.closeGroup();
        }
    }

private:
    struct Entry {
        ComponentLibrary::ComponentInstance instance;
        ComponentLibrary::FootprintPad pad;
        QRectF box;
        QString padId;
        std::shared_ptr<std::optional<ShapeContactTarget>> outline; // in the contact plane
        std::shared_ptr<std::once_flag> once;
    };
    QString m_layerId;
    ProjectImage m_layer;
    QList<CADTrace> m_traces;
    double m_tol;
    bool m_mapped;
    ProjectImage m_plane;
    QTransform m_matrix;
    std::vector<Entry> m_entries;
    std::optional<UniformGrid> m_grid;
    QList<int> m_everyBox;
};

class ViaComponentPadScan : public LayerScan {
public:
    ViaComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_layer(layer), m_vias(layer.vias()), m_commonKeys(inputs.commonViaKeys) {
        if (!inputs.instances)
            return;
        QList<QRectF> boxes;
        for (const ComponentLibrary::ComponentInstance &instance : *inputs.instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                const QPainterPath outline = footprintPadOutlinePx(layer, instance, pad);
                if (outline.isEmpty())
                    continue;
                outline.controlPointRect();
                m_entries.push_back(
                    {makeComponentPadId(instance.id, pad.id), pad.pin_number, outline, outline.boundingRect()});
                boxes.append(m_entries.back().box);
            }
        }
        m_grid.emplace(boxes);
    }

    int probeCount() const override { return m_entries.empty() ? 0 : int(m_vias.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        for (int v = begin; v < end; ++v) {
            const CADVia &via = m_vias.at(v);
            if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                continue;
            const QPainterPath outline = viaContactOutline(m_layer, via);
            if (outline.isEmpty())
                continue;
            const QRectF box = outline.boundingRect();
            const QPointF centre = viaCentre(via);
            const ViaEnd end = viaEndOf(m_layer, via, m_commonKeys);
            for (const int k : m_grid->candidates(box, scratch)) {
                const PadEntry &entry = m_entries[size_t(k)];
                if (!shareArea(box, entry.box))
                    continue;
                // The two point tests first: they are cheap, and a VIA through its pad's centre needs no other.
                if (!(entry.outline.contains(centre) || outline.contains(entry.box.center()) ||
                      outline.intersects(entry.outline)))
                    continue;
                found.records.append(
                    makeViaComponentPadConnection(end.layerId, end.objectId, m_layerId, entry.padId, entry.pinNumber));
            }
        }
    }

private:
    struct PadEntry {
        QString padId;
        QString pinNumber;
        QPainterPath outline;
        QRectF box;
    };
    QString m_layerId;
    ProjectImage m_layer;
    QList<CADVia> m_vias;
    QSet<QString> m_commonKeys;
    std::vector<PadEntry> m_entries;
    std::optional<UniformGrid> m_grid;
};

} // namespace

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
    inputs.instances = &std::as_const(project).componentInstances();
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = traceComponentPadScan(layer, inputs);
        if (!scan)
            continue;
        stats.componentPads += componentPadCount(layer, *inputs.instances);
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(records, found, &stats.ambiguousTerminals);
    }
    storeDetectedConnections(project, pass, {ConnectionKind::TraceComponentPad}, found, stats);
    return stats;
}

ViaComponentPadStats detectViaComponentPad(CADProject &project, RebuildPass *pass) {
    ViaComponentPadStats stats;
    ConnectionCollector found;
    ScanInputs inputs;
    inputs.commonViaKeys = commonViaKeys(std::as_const(project).layers()).keys;
    inputs.instances = &std::as_const(project).componentInstances();
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = viaComponentPadScan(layer, inputs);
        if (!scan)
            continue;
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(records, found, nullptr);
    }
    storeDetectedConnections(project, pass, {ConnectionKind::ViaComponentPad}, found, stats);
    return stats;
}

} // namespace Electrical
