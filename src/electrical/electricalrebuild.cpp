#include "electricalrebuild.h"

#include "cadproject.h"
#include "perftrace.h"

#include <QSet>

namespace Electrical {

RebuildStats rebuildAll(CADProject &project) {
    PerfTrace scope("electrical.rebuild.full", 0.0);
    const QList<ElectricalConnection> before = project.electricalConnections();
    RebuildStats stats;
    {
        PerfTrace detector("electrical.full.trace_via", 0.0);
        stats.traceVia = detectTraceVia(project, -1.0);
    }
    {
        PerfTrace detector("electrical.full.trace_pad", 0.0);
        stats.tracePad = detectTracePad(project, -1.0);
    }
    {
        PerfTrace detector("electrical.full.trace_trace", 0.0);
        stats.traceTrace = detectTraceTrace(project, -1.0);
    }
    const QList<ElectricalConnection> &after = project.electricalConnections();
    stats.connectionCount = int(after.size());
    QSet<QString> networks;
    for (const ElectricalConnection &connection : after) {
        if (!connection.network_id.isEmpty())
            networks.insert(connection.network_id);
    }
    stats.networkCount = int(networks.size());
    stats.changed = after != before;
    return stats;
}

} // namespace Electrical
