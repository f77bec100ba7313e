#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QString>

// TRACE_PAD: traces touching standalone SMD pads of their own layer.
namespace Electrical {

struct TracePadStats {
    qint32 connections = 0; // TRACE_PAD records produced
    qint32 networks = 0;
    qint32 ambiguousTerminals = 0; // (trace, terminal) pairs touching two or more pads
    bool changed = false;
};

// Replaces every TRACE_PAD record of the project and reassigns all networks. A negative or NaN tolerance
// (pixels) selects each layer's default contact tolerance.
struct RebuildPass;
TracePadStats detectTracePad(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

ElectricalConnection makeTracePadConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &padId);

} // namespace Electrical
