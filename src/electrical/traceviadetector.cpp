#include "traceviadetector.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "rebuildpass.h"
#include "uniformgrid.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Electrical {

namespace {

double nonNegative(double value) {
    return value > 0.0 ? value : 0.0;
}

struct ViaCandidate {
    QString objectId; // VIA id, or link id for a common VIA
    QString layerId;  // empty for a common VIA
    CADVia working;   // in the contact plane
    QPointF centre;
    double radius = 0.0;
};

// Far VIAs are rejected before any distance is computed; a NaN never rejects.
bool outsideBox(const QPointF &c, const QRectF &box, double w) {
    return c.x() < box.left() - w || c.x() > box.right() + w || c.y() < box.top() - w || c.y() > box.bottom() + w;
}

} // namespace

ElectricalConnection makeTraceViaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &viaLayerId, const QString &viaObjectId) {
    ElectricalConnection c;
    c.id = connectionIdFor({layerId, traceId, terminal, viaLayerId, viaObjectId});
    c.kind = kKindTraceVia;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = layerId;
    c.first_object_id = traceId;
    c.first_terminal = terminal;
    c.second_object_type = kObjectVia;
    c.second_layer_id = viaLayerId;
    c.second_object_id = viaObjectId;
    c.second_terminal = kTerminalBody;
    return c;
}

TraceViaStats detectTraceVia(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceViaStats stats;
    const QList<ProjectImage> &layers = project.layers();

    // Which (group, link id) pairs are carried on two or more synchronized CAD layers.
    const CommonViaKeys common = commonViaKeys(layers);
    const QSet<QString> &commonKeys = common.keys;
    stats.synchronizedCadLayers = common.synchronizedCadLayers;
    stats.commonVias = qint32(commonKeys.size());

    ConnectionCollector found;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const QTransform matrix = layer.directionalCalibrationTransform();

        QList<ViaCandidate> vias;
        QList<QRectF> viaBoxes;
        for (const CADVia &via : layer.vias()) {
            const ViaEnd end = viaEndOf(layer, via, commonKeys);
            if (end.objectId.isEmpty())
                continue;
            ViaCandidate candidate;
            candidate.objectId = end.objectId;
            candidate.layerId = end.layerId;
            candidate.working = mapped ? mapViaToPlane(via, matrix) : via;
            candidate.centre = viaCentre(candidate.working);
            candidate.radius = nonNegative(via.radius_px);
            const double r = candidate.radius + 1e-9;
            viaBoxes.append(QRectF(candidate.centre - QPointF(r, r), candidate.centre + QPointF(r, r)));
            vias.append(candidate);
        }
        if (vias.isEmpty())
            continue;
        const UniformGrid grid(viaBoxes);

        for (const CADTrace &trace : layer.traces()) {
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            const CADTrace working = mapped ? mapTraceToPlane(trace, matrix) : trace;
            const QRectF box = pointsBox(tracePolygon(working));
            const double baseReach = traceHalfWidthPx(plane, working) + nonNegative(tol);
            const double search = baseReach + gridSearchSlack(box);
            QMap<QString, int> viasAtTerminal;
            for (const int k : grid.candidates(box.adjusted(-search, -search, search, search))) {
                const ViaCandidate &via = vias.at(k);
                if (outsideBox(via.centre, box, baseReach + via.radius + 1e-9))
                    continue;
                const TerminalContact contact = traceViaTerminalInPlane(plane, working, via.working, tol);
                if (!contact.found)
                    continue;
                // A second VIA named by the same link id gives the same record; it is the same node.
                if (found.add(
                        makeTraceViaConnection(layer.id(), trace.id, contact.terminal, via.layerId, via.objectId)))
                    ++viasAtTerminal[contact.terminal];
            }
            stats.ambiguousTerminals += ambiguousTerminals(viasAtTerminal);
        }
    }

    storeDetectedConnections(project, pass, {kKindTraceVia}, found, stats);
    return stats;
}

} // namespace Electrical
