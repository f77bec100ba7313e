#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QString>

// TRACE_COPPER_AREA: traces touching a copper island of their own layer.
namespace Electrical {

struct TraceAreaStats {
    qint32 traces = 0;             // traces examined on all CAD layers
    qint32 areas = 0;              // copper areas of CAD layers that are not copper voids
    qint32 connections = 0;        // TRACE_COPPER_AREA records produced
    qint32 ambiguousTerminals = 0; // (trace, terminal) pairs touching two or more islands
    qint32 networks = 0;
    bool changed = false;
};

// Replaces every TRACE_COPPER_AREA record of the project and reassigns all networks. A negative or NaN
// tolerance (pixels) selects each layer's default contact tolerance. Run after the copper was refilled. Within a
// rebuild the pass's islands are shared with the area contacts, so each area is split once.
struct RebuildPass;
TraceAreaStats detectTraceCopperArea(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

// Traces that take part in contacts (finished, with an id and two points or more), and areas that are not
// copper voids: the counts of the statistics.
qint32 usableTraceCount(const QList<CADTrace> &traces);
qint32 nonVoidAreaCount(const QList<CopperArea> &areas);

ElectricalConnection makeTraceAreaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                             const QString &islandKey);

} // namespace Electrical
