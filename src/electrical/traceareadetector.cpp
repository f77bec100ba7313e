/*
 * Finds where traces touch copper islands of their own layer and turns each touch into a
 * connection record. For one copper layer, a scan gathers the traces, the islands and a grid over
 * the island boxes; its run then takes a range of trace indexes and appends the records trace by
 * trace. The detector walks the layers, runs each scan over its full range and stores the records
 * of all layers in one go at the end. Trace points and island shapes must lie in the same plane,
 * either the layer itself or its calibrated plane.
 */
#include "traceareadetector.h"

#include "connectionmodel.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "layerislands.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

// Both the scan and the traces statistic use this test. The id goes into the record, and two
// points are the least that make a segment.
bool isUsableTrace(const CADTrace &trace) {
    return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
}

// A non-empty common area; rectangles that only share an edge do not overlap.
bool shareArea(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

// Both ends carry the same layer id, since a trace is only matched with islands of its own layer.
// The terminal names the trace's side of the contact; the island's side is always the body.
ElectricalConnection makeTraceAreaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                             const QString &islandKey) {
    ElectricalConnection c;
    c.id =
        connectionIdFor({connectionKindText(ConnectionKind::TraceCopperArea), layerId, traceId, terminal, islandKey});
    c.kind = ConnectionKind::TraceCopperArea;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = layerId;
    c.first.objectId = traceId;
    c.first_terminal = terminal;
    c.second.kind = ObjectKind::CopperArea;
    c.second.layerId = layerId;
    c.second.objectId = islandKey;
    c.second_terminal = kTerminalBody;
    return c;
}

namespace {

class TraceAreaScan : public LayerScan {
public:
    // A negative or NaN tolerance fails the >= 0.0 test and so selects the layer's default.
    // Members are initialised in the order of their declaration, so m_mapped must stay declared
    // before m_plane, which reads it.
    TraceAreaScan(const ProjectImage &layer, const ScanInputs &inputs, std::shared_ptr<const LayerIslands> islands)
        : m_layerId(layer.id()), m_traces(layer.traces()),
          m_tol(inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer)),
          m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer),
          m_matrix(layer.directionalCalibrationTransform()), m_layerIslands(std::move(islands)) {
        QList<QRectF> boxes;
        for (size_t a = 0; a < m_layerIslands->byArea.size(); ++a) {
            const LayerIslands::Area &area = m_layerIslands->byArea[a];
            for (qsizetype i = 0; i < area.islands.size(); ++i) {
                ShapeContactTarget *shape = area.targets[size_t(i)].get();
                if (m_mapped) {
                    // The shared targets are in layer pixels, so a calibrated layer needs mapped
                    // copies, owned by this scan. Each sits behind its own unique_ptr, so the raw
                    // pointers in m_islands stay valid when the vector grows.
                    m_mappedShapes.push_back(std::make_unique<ShapeContactTarget>(m_matrix.map(area.islands.path(i))));
                    shape = m_mappedShapes.back().get();
                }
                m_islands.push_back(IslandCandidate{area.islands.key(i), area.boxes.at(i), shape});
                boxes.append(area.boxes.at(i));
            }
        }
        m_grid.emplace(boxes);
        // The fallback list for searches without a box. Like the grid's, its numbers are positions
        // in m_islands, so boxes and islands must be appended in step.
        for (int k = 0; k < int(m_islands.size()); ++k)
            m_everyIsland.append(k);
    }

    int probeCount() const override { return int(m_traces.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        // With a directional calibration the search runs in the calibrated plane and no island is left out early.
        const bool boxFilter = !m_mapped;
        for (int t = begin; t < end; ++t) {
            const CADTrace &trace = m_traces.at(t);
            if (!isUsableTrace(trace) || m_islands.empty())
                continue;
            QRectF box;
            bool useBox = false;
            if (boxFilter) {
                // The margin covers the half width, the tolerance and a little for rounding: a
                // half width of 5 and a tolerance of 0.5 give 5.501.
                const double margin = traceHalfWidthPx(m_plane, trace) + (m_tol > 0.0 ? m_tol : 0.0) + 0.001;
                box = traceBoundingRect(trace).adjusted(-margin, -margin, margin, margin);
                // A box that is not finite or has no area cannot rule anything out, so the trace
                // is then tested against every island.
                useBox = std::isfinite(margin) && isFiniteBox(box) && box.width() > 0.0 && box.height() > 0.0;
            }
            TraceContactProbe probe(m_plane, m_mapped ? mapTraceToPlane(trace, m_matrix) : trace, m_tol);
            for (const int k : useBox ? m_grid->candidates(box, scratch) : m_everyIsland) {
                const IslandCandidate &island = m_islands[size_t(k)];
                if (useBox && !shareArea(box, island.box))
                    continue;
                const TerminalContact contact = traceShapeTerminal(probe, *island.shape);
                if (contact.found)
                    found.records.append(makeTraceAreaConnection(m_layerId, trace.id, contact.terminal, island.key));
            }
            // Closes one group per searched trace, even when nothing was found; skipped traces
            // close none.
            found.closeGroup();
        }
    }

private:
    struct IslandCandidate {
        QString key;
        QRectF box;                // layer pixels
        // Not const, because the search may build the shape's grown forms on first use even though
        // run itself is const. Owned by m_layerIslands or m_mappedShapes, which must live as long
        // as the scan.
        ShapeContactTarget *shape; // in the contact plane
    };
    QString m_layerId;
    QList<CADTrace> m_traces;
    double m_tol;
    bool m_mapped;
    ProjectImage m_plane;
    QTransform m_matrix;
    std::shared_ptr<const LayerIslands> m_layerIslands;
    std::vector<IslandCandidate> m_islands;
    std::vector<std::unique_ptr<ShapeContactTarget>> m_mappedShapes;
    std::optional<UniformGrid> m_grid;
    QList<int> m_everyIsland;
};

} // namespace

std::unique_ptr<LayerScan> traceAreaScan(const ProjectImage &layer, const ScanInputs &inputs,
                                         std::shared_ptr<const LayerIslands> islands) {
    if (!isCopperCadLayer(layer))
        return nullptr;
    return std::make_unique<TraceAreaScan>(layer, inputs, std::move(islands));
}

// Traces of a copper layer without islands count here too, although the scan skips them.
qint32 usableTraceCount(const QList<CADTrace> &traces) {
    return qint32(std::count_if(traces.cbegin(), traces.cend(), isUsableTrace));
}

qint32 nonVoidAreaCount(const QList<CopperArea> &areas) {
    return qint32(
        std::count_if(areas.cbegin(), areas.cend(), [](const CopperArea &area) { return !area.copper_void; }));
}

TraceAreaStats detectTraceCopperArea(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceAreaStats stats;
    ConnectionCollector found;
    CopperIslandCache ownCache;
    // Without a pass, the islands are cached for this call only.
    CopperIslandCache &cache = pass ? pass->islands : ownCache;
    ScanInputs inputs;
    inputs.tolerance = tolerance;
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        // Tested before the scan is made, so no islands are requested for other layers and the
        // scan below is never null.
        if (!isCopperCadLayer(layer))
            continue;
        stats.areas += nonVoidAreaCount(layer.copperAreas());
        stats.traces += usableTraceCount(layer.traces());
        const std::unique_ptr<LayerScan> scan = traceAreaScan(layer, inputs, cache.islandsOf(layer));
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, &stats.ambiguousTerminals);
    }
    storeDetectedConnections(project, pass, {ConnectionKind::TraceCopperArea}, found, stats);
    return stats;
}

} // namespace Electrical
