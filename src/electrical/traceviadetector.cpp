/*
 * Finds the traces that touch VIAs on each copper CAD layer and turns each touch into a connection
 * record. The common VIA keys are gathered over all layers first, because a layer's scan needs
 * them while it is being built to name its VIAs. The scan then puts the VIA boxes into a grid, and
 * its run walks the traces against that grid, from a coarse box search to the exact contact test.
 * The records of all layers meet in one collector and are stored together at the end.
 */
#include "traceviadetector.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "rebuildpass.h"
#include "uniformgrid.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <optional>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Electrical {

namespace {

// The comparison is false for NaN, so NaN gives 0 just as a negative value does.
double nonNegative(double value) {
    return value > 0.0 ? value : 0.0;
}

// The working pointer borrows from lists the scan owns, so a candidate must not outlive its scan.
struct ViaCandidate {
    QString objectId;                // VIA id, or link id for a common VIA
    QString layerId;                 // empty for a common VIA
    const CADVia *working = nullptr; // in the contact plane: of the scan's plane, or its mapped copy
    QPointF centre;
    double radius = 0.0;
};

// Far VIAs are rejected before any distance is computed; a NaN never rejects.
bool outsideBox(const QPointF &c, const QRectF &box, double w) {
    // The comparisons are strict: with a right edge at 10 and w = 2, a centre at x = 12 stays and
    // one at 12.5 is rejected.
    return c.x() < box.left() - w || c.x() > box.right() + w || c.y() < box.top() - w || c.y() > box.bottom() + w;
}

} // namespace

ElectricalConnection makeTraceViaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &viaLayerId, const QString &viaObjectId) {
    ElectricalConnection c;
    c.id = connectionIdFor({layerId, traceId, terminal, viaLayerId, viaObjectId});
    c.kind = ConnectionKind::TraceVia;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = layerId;
    c.first.objectId = traceId;
    c.first_terminal = terminal;
    c.second.kind = ObjectKind::Via;
    c.second.layerId = viaLayerId;
    c.second.objectId = viaObjectId;
    c.second_terminal = kTerminalBody;
    return c;
}

namespace {

// After construction run changes no member and keeps its scratch buffers local, so ranges of
// traces can be searched independently of each other.
class TraceViaScan : public LayerScan {
public:
    TraceViaScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_traces(layer.traces()),
          m_tol(inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer)),
          m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer),
          m_matrix(layer.directionalCalibrationTransform()) {
        // The lists get their room at once, and a candidate points at its VIA in the plane's list (the layer's) or
        // at its mapped copy, whose room was given first so that the copies stay where they are.
        const QList<CADVia> &vias = std::as_const(m_plane).vias();
        QList<QRectF> viaBoxes;
        viaBoxes.reserve(vias.size());
        m_vias.reserve(vias.size());
        if (m_mapped)
            m_mappedVias.reserve(size_t(vias.size()));
        for (const CADVia &via : vias) {
            const ViaEnd end = viaEndOf(layer, via, inputs.commonViaKeys);
            // A VIA without an object id is left out of both lists. They must stay in step, since
            // run uses a grid number as an index into m_vias.
            if (end.objectId.isEmpty())
                continue;
            ViaCandidate candidate;
            candidate.objectId = end.objectId;
            candidate.layerId = end.layerId;
            if (m_mapped)
                m_mappedVias.push_back(mapViaToPlane(via, m_matrix));
            candidate.working = m_mapped ? &m_mappedVias.back() : &via;
            candidate.centre = viaCentre(*candidate.working);
            candidate.radius = nonNegative(via.radius_px);
            const double r = candidate.radius + 1e-9;
            viaBoxes.append(QRectF(candidate.centre - QPointF(r, r), candidate.centre + QPointF(r, r)));
            m_vias.append(candidate);
        }
        m_grid.emplace(viaBoxes);
    }

    // Probes are traces, counted with the unusable ones that run skips, so that a probe number is
    // an index into m_traces. Without VIAs there is nothing to probe.
    int probeCount() const override { return m_vias.isEmpty() ? 0 : int(m_traces.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        UniformGrid::Scratch segmentScratch;
        for (int t = begin; t < end; ++t) {
            const CADTrace &trace = m_traces.at(t);
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            const CADTrace working = m_mapped ? mapTraceToPlane(trace, m_matrix) : trace;
            const QPolygonF points = tracePolygon(working);
            const QRectF box = pointsBox(points);
            const double baseReach = traceHalfWidthPx(m_plane, working) + nonNegative(m_tol);
            // The VIA radius is missing here because the grid's boxes already contain it. With a
            // half width of 3, a tolerance of 1 and a VIA radius of 5, the trace box grows by 4
            // and the VIA box by 5, so centres up to 9 away are found.
            const double search = baseReach + gridSearchSlack(box);
            std::optional<TraceSegmentIndex> segments;
            for (const int k : m_grid->candidates(box.adjusted(-search, -search, search, search), scratch)) {
                const ViaCandidate &via = m_vias.at(k);
                if (outsideBox(via.centre, box, baseReach + via.radius + 1e-9))
                    continue;
                // Built for the first VIA that passes the box test and reused for the trace's
                // other VIAs; a trace with none nearby never pays for it.
                if (!segments)
                    segments.emplace(points);
                const TerminalContact contact =
                    traceViaTerminalInPlane(m_plane, working, points, &*segments, *via.working, m_tol, segmentScratch);
                if (!contact.found)
                    continue;
                // A second VIA named by the same link id gives the same record; it is the same node.
                found.records.append(
                    makeTraceViaConnection(m_layerId, trace.id, contact.terminal, via.layerId, via.objectId));
            }
            // Each examined trace closes one group, even when it touched nothing; a skipped trace
            // closes none.
            found.closeGroup();
        }
    }

private:
    QString m_layerId;
    QList<CADTrace> m_traces;
    double m_tol;
    // Must stay declared before m_plane, whose initializer reads it: members are initialized in
    // declaration order.
    bool m_mapped;
    ProjectImage m_plane;
    QTransform m_matrix;
    std::vector<CADVia> m_mappedVias;
    QList<ViaCandidate> m_vias;
    // Optional because the boxes are known only at the end of the constructor, which always fills
    // it; run dereferences it unchecked.
    std::optional<UniformGrid> m_grid;
};

} // namespace

std::unique_ptr<LayerScan> traceViaScan(const ProjectImage &layer, const ScanInputs &inputs) {
    if (!isCopperCadLayer(layer))
        return nullptr;
    return std::make_unique<TraceViaScan>(layer, inputs);
}

TraceViaStats detectTraceVia(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceViaStats stats;
    const QList<ProjectImage> &layers = std::as_const(project).layers();

    // Which (group, link id) pairs are carried on two or more synchronized CAD layers.
    const CommonViaKeys common = commonViaKeys(layers);
    stats.synchronizedCadLayers = common.synchronizedCadLayers;
    stats.commonVias = qint32(common.keys.size());

    ScanInputs inputs;
    // A negative or NaN tolerance is passed on as it is, since each scan replaces it with its own
    // layer's default.
    inputs.tolerance = tolerance;
    inputs.commonViaKeys = common.keys;
    ConnectionCollector found;
    for (const ProjectImage &layer : layers) {
        const std::unique_ptr<LayerScan> scan = traceViaScan(layer, inputs);
        if (!scan)
            continue;
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, &stats.ambiguousTerminals);
    }

    storeDetectedConnections(project, pass, {ConnectionKind::TraceVia}, found, stats);
    return stats;
}

} // namespace Electrical
