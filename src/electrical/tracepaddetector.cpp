/*
 * Finds where traces touch pads of their own layer and turns each touch into a connection record.
 * A scan made for one copper layer holds the pad outlines with a grid over their boxes, and its
 * run looks up the pads near each trace before the exact contact test. Outlines, boxes and trace
 * points are all in the contact plane, so the grid serves calibrated layers as well. The detector
 * runs the scans layer by layer and stores all records together after the last one.
 */
#include "tracepaddetector.h"

#include "connectionmodel.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "smdpadtool.h"
#include "uniformgrid.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Electrical {

// The pad id takes the place an island key has in trace-to-area records. The pad's own terminal is
// always the body.
ElectricalConnection makeTracePadConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &padId) {
    ElectricalConnection c;
    c.id = connectionIdFor({connectionKindText(ConnectionKind::TracePad), layerId, traceId, terminal, padId});
    c.kind = ConnectionKind::TracePad;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = layerId;
    c.first.objectId = traceId;
    c.first_terminal = terminal;
    c.second.kind = ObjectKind::Pad;
    c.second.layerId = layerId;
    c.second.objectId = padId;
    c.second_terminal = kTerminalBody;
    return c;
}

namespace {

class TracePadScan : public LayerScan {
public:
    TracePadScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_layerId(layer.id()), m_traces(layer.traces()),
          m_tol(inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer)),
          m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer),
          m_matrix(layer.directionalCalibrationTransform()) {
        // Each outline, its box and its grown forms are built once for the whole layer.
        QList<QRectF> padBoxes;
        for (const CADPad &pad : layer.pads()) {
            // A pad without an id could not be named in a record. Skipping it means that positions
            // in m_pads can differ from those in the layer's pad list.
            if (pad.id.isEmpty())
                continue;
            const QPainterPath outline = smdPadOutlinePath(layer, pad);
            m_pads.push_back(
                PadCandidate{pad.id, std::make_shared<ShapeContactTarget>(m_mapped ? m_matrix.map(outline) : outline)});
            // Taken from the outline after mapping, so the box is in the same plane as the probe's
            // points. The grid's number k is the pad's position in m_pads.
            padBoxes.append(m_pads.back().outline->box());
        }
        m_grid.emplace(padBoxes);
    }

    // Without pads there is nothing to run; otherwise unusable traces count too, because run takes
    // positions in m_traces.
    int probeCount() const override { return m_pads.empty() ? 0 : int(m_traces.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        for (int t = begin; t < end; ++t) {
            const CADTrace &trace = m_traces.at(t);
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            TraceContactProbe probe(m_plane, m_mapped ? mapTraceToPlane(trace, m_matrix) : trace, m_tol);
            // A pad can touch only where the trace's box, grown by the search's own margin, meets the pad's box.
            const QRectF box = pointsBox(probe.points());
            // The points' box ignores the trace's width, so the reach must be added. With a reach
            // of 4.5, a trace from (0, 0) to (10, 0) searches at least x from -4.501 to 14.501 and
            // y from -4.501 to 4.501, plus the slack.
            const double search = probe.reach() + 0.001 + gridSearchSlack(box);
            for (const int k : m_grid->candidates(box.adjusted(-search, -search, search, search), scratch)) {
                const PadCandidate &pad = m_pads[size_t(k)];
                const TerminalContact contact = traceShapeTerminal(probe, *pad.outline);
                // Each trace and pad pair gives at most one record, but a trace may touch several
                // pads.
                if (contact.found)
                    found.records.append(makeTracePadConnection(m_layerId, trace.id, contact.terminal, pad.id));
            }
            found.closeGroup();
        }
    }

private:
    struct PadCandidate {
        QString id;
        std::shared_ptr<ShapeContactTarget> outline; // in the contact plane
    };
    QString m_layerId;
    QList<CADTrace> m_traces;
    double m_tol;
    // Must stay declared before m_plane, whose initialiser reads it.
    bool m_mapped;
    ProjectImage m_plane;
    QTransform m_matrix;
    std::vector<PadCandidate> m_pads;
    std::optional<UniformGrid> m_grid;
};

} // namespace

std::unique_ptr<LayerScan> tracePadScan(const ProjectImage &layer, const ScanInputs &inputs) {
    if (!isCopperCadLayer(layer))
        return nullptr;
    return std::make_unique<TracePadScan>(layer, inputs);
}

TracePadStats detectTracePad(CADProject &project, double tolerance, RebuildPass *pass) {
    TracePadStats stats;
    ConnectionCollector found;
    ScanInputs inputs;
    inputs.tolerance = tolerance;
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = tracePadScan(layer, inputs);
        // A null scan means the layer is not a copper CAD layer.
        if (!scan)
            continue;
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, &stats.ambiguousTerminals);
    }
    // Runs even when nothing was found, so that records of contacts that no longer exist are
    // replaced too.
    storeDetectedConnections(project, pass, {ConnectionKind::TracePad}, found, stats);
    return stats;
}

} // namespace Electrical
