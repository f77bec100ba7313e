#pragma once

#include "boardcoordinatesystem.h"
#include "gerberdocument.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

// The records that the CAD-to-Gerber builder shares with its per-object steps and with the later builders of
// one manufacturing run.
namespace Gerber {

// Board coordinates of one manufacturing run.
struct CoordinateContext {
    // CAD layer id -> the mapping of that layer's pixels to board millimetres.
    QHash<QString, BoardCoordinateSystem> coordinateSystems;
    // VIA link id -> centre of the physical VIA in board millimetres (Y up), taken from its MASTER VIA.
    QHash<QString, QPointF> linkCenters;
    // Milliseconds since the Unix epoch at the start of the run; copied into the document and every layer.
    qint64 sourceRevision = 0;
};

// What the builder mapped; each per-object step counts the objects it turned into primitives.
struct MappingStatistics {
    qint32 mappedLayerCount = 0;
    qint32 traceDrawCount = 0;
    qint32 padFlashCount = 0;
    qint32 viaFlashCount = 0;
    qint32 copperAreaCount = 0; // areas, not regions: antipads, clearances and voids are not counted
    qint32 footprintPadFlashCount = 0;
    qint32 skippedUnfinishedTraceCount = 0;
};

// The builder's result.
struct MappedDocument {
    Document document;
    MappingStatistics statistics;
    // Messages for the user in the order they arose: skipped unfinished traces, fill issues of copper areas,
    // net names dropped after a conflict.
    QStringList notes;
};

// The stored coordinate system of the CAD layer, or a default one (not valid) when the id is not stored.
BoardCoordinateSystem coordinateSystemForLayer(const CoordinateContext &context, const QString &cadLayerId);

} // namespace Gerber
