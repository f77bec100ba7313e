#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QString>

// TRACE_COMPONENT_PAD and VIA_COMPONENT_PAD: traces and VIAs touching the pads of placed footprints on their own
// calibrated CAD layer.
namespace Electrical {

struct TraceComponentPadStats {
    qint32 componentPads = 0;      // footprint pads of all instances on calibrated CAD layers
    qint32 connections = 0;        // TRACE_COMPONENT_PAD records produced
    qint32 ambiguousTerminals = 0; // (trace, terminal) pairs touching two or more footprint pads
    qint32 networks = 0;
    bool changed = false;
};

struct ViaComponentPadStats {
    qint32 connections = 0; // VIA_COMPONENT_PAD records produced
    qint32 networks = 0;
    bool changed = false;
};

// Replaces every TRACE_COMPONENT_PAD record and reassigns all networks. A negative or NaN tolerance (pixels)
// selects each layer's default contact tolerance.
struct RebuildPass;
TraceComponentPadStats detectTraceComponentPad(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

// Replaces every VIA_COMPONENT_PAD record and reassigns all networks. A VIA touches a pad only where their
// outlines meet.
ViaComponentPadStats detectViaComponentPad(CADProject &project, RebuildPass *pass = nullptr);

// The footprint pads of the instances placed on the layer, when it is a calibrated CAD layer.
qint32 componentPadCount(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances);

ElectricalConnection makeTraceComponentPadConnection(const QString &layerId, const QString &traceId,
                                                     const QString &terminal, const QString &componentPadId,
                                                     const QString &pinNumber);
ElectricalConnection makeViaComponentPadConnection(const QString &viaLayerId, const QString &viaObjectId,
                                                   const QString &layerId, const QString &componentPadId,
                                                   const QString &pinNumber);

} // namespace Electrical
