#include "tracepaddetector.h"

#include "connectionmodel.h"
#include "contactplane.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "smdpadtool.h"
#include "uniformgrid.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Electrical {

namespace {

struct PadCandidate {
    QString id;
    ShapeContactTarget outline; // in the contact plane
};

} // namespace

ElectricalConnection makeTracePadConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &padId) {
    ElectricalConnection c;
    c.id = connectionIdFor({kKindTracePad, layerId, traceId, terminal, padId});
    c.kind = kKindTracePad;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = layerId;
    c.first_object_id = traceId;
    c.first_terminal = terminal;
    c.second_object_type = kObjectPad;
    c.second_layer_id = layerId;
    c.second_object_id = padId;
    c.second_terminal = kTerminalBody;
    return c;
}

TracePadStats detectTracePad(CADProject &project, double tolerance, RebuildPass *pass) {
    TracePadStats stats;
    ConnectionCollector found;

    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const QTransform matrix = layer.directionalCalibrationTransform();

        // Each outline, its box and its grown forms are built once for the whole layer.
        std::vector<PadCandidate> pads;
        QList<QRectF> padBoxes;
        for (const CADPad &pad : layer.pads()) {
            if (pad.id.isEmpty())
                continue;
            const QPainterPath outline = smdPadOutlinePath(layer, pad);
            pads.push_back(PadCandidate{pad.id, ShapeContactTarget(mapped ? matrix.map(outline) : outline)});
            padBoxes.append(pads.back().outline.box());
        }
        if (pads.empty())
            continue;
        const UniformGrid grid(padBoxes);

        for (const CADTrace &trace : layer.traces()) {
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            TraceContactProbe probe(plane, mapped ? mapTraceToPlane(trace, matrix) : trace, tol);
            // A pad can touch only where the trace's box, grown by the search's own margin, meets the pad's box.
            const QRectF box = pointsBox(probe.points());
            const double search = probe.reach() + 0.001 + gridSearchSlack(box);
            QMap<QString, int> padsAtTerminal;
            for (const int k : grid.candidates(box.adjusted(-search, -search, search, search))) {
                PadCandidate &pad = pads[size_t(k)];
                const TerminalContact contact = traceShapeTerminal(probe, pad.outline);
                if (!contact.found)
                    continue;
                if (found.add(makeTracePadConnection(layer.id(), trace.id, contact.terminal, pad.id)))
                    ++padsAtTerminal[contact.terminal];
            }
            stats.ambiguousTerminals += ambiguousTerminals(padsAtTerminal);
        }
    }

    storeDetectedConnections(project, pass, {kKindTracePad}, found, stats);
    return stats;
}

} // namespace Electrical
