#include "traceareadetector.h"

#include "connectionmodel.h"
#include "contactplane.h"
#include "layerislands.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QMap>

#include <cmath>
#include <memory>
#include <vector>

namespace Electrical {

namespace {

struct IslandCandidate {
    QString key;
    QRectF box;                // layer pixels
    ShapeContactTarget *shape; // in the contact plane
};

bool isUsableTrace(const CADTrace &trace) {
    return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
}

// A non-empty common area; rectangles that only share an edge do not overlap.
bool shareArea(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

ElectricalConnection makeTraceAreaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                             const QString &islandKey) {
    ElectricalConnection c;
    c.id = connectionIdFor({kKindTraceCopperArea, layerId, traceId, terminal, islandKey});
    c.kind = kKindTraceCopperArea;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = layerId;
    c.first_object_id = traceId;
    c.first_terminal = terminal;
    c.second_object_type = kObjectCopperArea;
    c.second_layer_id = layerId;
    c.second_object_id = islandKey;
    c.second_terminal = kTerminalBody;
    return c;
}

TraceAreaStats detectTraceCopperArea(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceAreaStats stats;
    ConnectionCollector found;
    CopperIslandCache ownCache;
    CopperIslandCache &cache = pass ? pass->islands : ownCache;

    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        for (const CopperArea &area : layer.copperAreas())
            stats.areas += area.copper_void ? 0 : 1;

        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const QTransform matrix = layer.directionalCalibrationTransform();
        std::vector<IslandCandidate> islands;
        std::vector<std::unique_ptr<ShapeContactTarget>> mappedShapes;
        QList<QRectF> boxes;
        for (const LayerIsland &island : layerIslands(layer, cache)) {
            ShapeContactTarget *shape = nullptr;
            if (mapped) {
                const QPainterPath &path = cache.islands(layer, island.areaIndex).at(island.islandIndex).path;
                mappedShapes.push_back(std::make_unique<ShapeContactTarget>(matrix.map(path)));
                shape = mappedShapes.back().get();
            } else {
                shape = &cache.target(layer, island.areaIndex, island.islandIndex);
            }
            islands.push_back(IslandCandidate{island.key, island.box, shape});
            boxes.append(island.box);
        }
        // With a directional calibration the search runs in the calibrated plane and no island is left out early.
        const bool boxFilter = !mapped;
        const UniformGrid grid(boxes);
        QList<int> everyIsland;
        for (int k = 0; k < int(islands.size()); ++k)
            everyIsland.append(k);

        for (const CADTrace &trace : layer.traces()) {
            if (!isUsableTrace(trace))
                continue;
            ++stats.traces;
            if (islands.empty())
                continue;
            QRectF box;
            bool useBox = false;
            if (boxFilter) {
                const double margin = traceHalfWidthPx(layer, trace) + (tol > 0.0 ? tol : 0.0) + 0.001;
                box = traceBoundingRect(trace).adjusted(-margin, -margin, margin, margin);
                useBox = std::isfinite(margin) && isFiniteBox(box) && box.width() > 0.0 && box.height() > 0.0;
            }
            TraceContactProbe probe(plane, mapped ? mapTraceToPlane(trace, matrix) : trace, tol);
            QMap<QString, int> islandsAtTerminal;
            for (const int k : useBox ? grid.candidates(box) : everyIsland) {
                IslandCandidate &island = islands[size_t(k)];
                if (useBox && !shareArea(box, island.box))
                    continue;
                const TerminalContact contact = traceShapeTerminal(probe, *island.shape);
                if (!contact.found)
                    continue;
                if (found.add(makeTraceAreaConnection(layer.id(), trace.id, contact.terminal, island.key)))
                    ++islandsAtTerminal[contact.terminal];
            }
            stats.ambiguousTerminals += ambiguousTerminals(islandsAtTerminal);
        }
    }

    storeDetectedConnections(project, pass, {kKindTraceCopperArea}, found, stats);
    return stats;
}

} // namespace Electrical
