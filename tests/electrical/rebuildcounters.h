#pragma once

#include "electricalrebuild.h"

#include <QList>

// Every counter and flag of a rebuild's statistics in one list, so that two rebuilds compare in one step.
inline QList<int> counters(const Electrical::RebuildStats &s) {
    return {s.traceVia.synchronizedCadLayers,
            s.traceVia.commonVias,
            s.traceVia.connections,
            s.traceVia.networks,
            s.traceVia.ambiguousTerminals,
            s.traceVia.changed,
            s.tracePad.connections,
            s.tracePad.networks,
            s.tracePad.ambiguousTerminals,
            s.tracePad.changed,
            s.traceTrace.traces,
            s.traceTrace.connections,
            s.traceTrace.segmentContacts,
            s.traceTrace.networks,
            s.traceTrace.changed,
            s.traceCopperArea.traces,
            s.traceCopperArea.areas,
            s.traceCopperArea.connections,
            s.traceCopperArea.ambiguousTerminals,
            s.traceCopperArea.networks,
            s.traceCopperArea.changed,
            s.areaContacts.areas,
            s.areaContacts.padContacts,
            s.areaContacts.viaContacts,
            s.areaContacts.areaAreaContacts,
            s.areaContacts.networks,
            s.areaContacts.changed,
            s.areaContacts.componentPadContacts,
            s.traceComponentPad.componentPads,
            s.traceComponentPad.connections,
            s.traceComponentPad.ambiguousTerminals,
            s.traceComponentPad.networks,
            s.traceComponentPad.changed,
            s.viaComponentPad.connections,
            s.viaComponentPad.networks,
            s.viaComponentPad.changed,
            s.connectionCount,
            s.networkCount,
            s.changed};
}
