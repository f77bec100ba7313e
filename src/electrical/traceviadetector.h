#pragma once

#include "cadobjects.h"
#include "cadproject.h"
#include "commonvias.h"
#include "electricalconnection.h"
#include "projectimage.h"

#include <QString>

// TRACE_VIA: traces touching VIAs of their own layer. A VIA whose link id is carried on two or more layers of
// one synchronization group (a common VIA) is named by its link id with an empty layer id, so that all its
// copies are one node of the network.
namespace Electrical {

struct TraceViaStats {
    qint32 synchronizedCadLayers = 0; // CAD layers with a synchronization group
    qint32 commonVias = 0;            // distinct (group, link id) pairs carried on two or more layers
    qint32 connections = 0;           // TRACE_VIA records produced
    qint32 networks = 0;
    qint32 ambiguousTerminals = 0; // (trace, terminal) pairs touching two or more VIAs
    bool changed = false;
};

// Replaces every TRACE_VIA record of the project and reassigns all networks. A negative or NaN tolerance
// (pixels) selects each layer's default contact tolerance.
struct RebuildPass;
// Replaces every TRACE_VIA record of the project (or of the rebuild's carried list, when a pass is given) and
// reassigns all networks.
TraceViaStats detectTraceVia(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

// The record of one contact; viaLayerId is empty and viaObjectId the link id for a common VIA.
ElectricalConnection makeTraceViaConnection(const QString &layerId, const QString &traceId, const QString &terminal,
                                            const QString &viaLayerId, const QString &viaObjectId);

} // namespace Electrical
