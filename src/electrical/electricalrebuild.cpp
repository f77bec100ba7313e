#include "electricalrebuild.h"

#include "cadproject.h"
#include "connectionmodel.h"
#include "copperrefill.h"
#include "networks.h"
#include "perftrace.h"
#include "rebuildpass.h"

#include <QSet>

namespace Electrical {

namespace {

// The rebuilds pass -1: each layer's default contact tolerance.
constexpr double kDefaultTolerance = -1.0;

void refill(CADProject &project) {
    refillCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), false);
}

void finishTotals(RebuildStats &stats, const QList<ElectricalConnection> &after,
                  const QList<ElectricalConnection> &before) {
    stats.connectionCount = int(after.size());
    QSet<QString> networks;
    for (const ElectricalConnection &connection : after) {
        if (!connection.network_id.isEmpty())
            networks.insert(connection.network_id);
    }
    stats.networkCount = int(networks.size());
    stats.changed = after != before;
}

bool stopped(const std::atomic_bool *stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// The seven detectors in the order of a full rebuild, each under its scope when `scoped`, carrying the list in
// the pass; the caller stores the pass's final list.
void runDetectors(CADProject &project, RebuildPass &pass, RebuildStats &stats, bool scoped,
                  const std::atomic_bool *stop) {
    const auto step = [&](const char *scope, const auto &run) {
        if (stopped(stop))
            return;
        if (!scoped) {
            run();
            return;
        }
        PerfTrace trace(scope, 0.0);
        run();
    };
    step("electrical.full.trace_via", [&] { stats.traceVia = detectTraceVia(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_pad", [&] { stats.tracePad = detectTracePad(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_trace",
         [&] { stats.traceTrace = detectTraceTrace(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_area",
         [&] { stats.traceCopperArea = detectTraceCopperArea(project, kDefaultTolerance, &pass); });
    step("electrical.full.area_contacts",
         [&] { stats.areaContacts = detectAreaContacts(project, kDefaultTolerance, &pass); });
    step("electrical.full.component_pads", [&] {
        stats.traceComponentPad = detectTraceComponentPad(project, kDefaultTolerance, &pass);
        if (!stopped(stop))
            stats.viaComponentPad = detectViaComponentPad(project, &pass);
    });
}

bool hasPlaneOrVoid(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.ground_plane || area.copper_void)
                return true;
        }
    }
    return false;
}

} // namespace

RebuildStats rebuildAll(CADProject &project, const std::atomic_bool *stop) {
    PerfTrace scope("electrical.rebuild.full", 0.0);
    refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();
    RebuildStats stats;
    RebuildPass pass(before);
    runDetectors(project, pass, stats, true, stop);
    project.setElectricalConnections(pass.connections.finish());
    finishTotals(stats, project.electricalConnections(), before);
    return stats;
}

RebuildStats rebuildVias(CADProject &project) {
    PerfTrace scope("electrical.rebuild.via", 0.0);
    refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();
    RebuildStats stats;
    RebuildPass pass(before);
    if (hasPlaneOrVoid(project))
        stats.traceCopperArea = detectTraceCopperArea(project, kDefaultTolerance, &pass);
    {
        PerfTrace trace("electrical.via.trace_contacts", 0.0);
        stats.traceVia = detectTraceVia(project, kDefaultTolerance, &pass);
    }
    {
        PerfTrace trace("electrical.via.area_contacts", 0.0);
        stats.areaContacts = detectAreaContacts(project, kDefaultTolerance, &pass);
    }
    stats.viaComponentPad = detectViaComponentPad(project, &pass);
    project.setElectricalConnections(pass.connections.finish());
    finishTotals(stats, project.electricalConnections(), before);
    return stats;
}

RebuildStats rebuildTraceLayer(CADProject &project, const QString &layerId) {
    PerfTrace scope("electrical.rebuild.trace_layer", 0.0);
    bool isCadLayer = false;
    for (const ProjectImage &layer : project.layers())
        isCadLayer = isCadLayer || (layer.id() == layerId && layer.layerKind() == QLatin1String("CAD"));
    if (!isCadLayer)
        return rebuildAll(project);

    refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();

    // The detectors run on a copy that holds only this layer's traces, pads and areas.
    CADProject copy = project;
    copy.setElectricalConnections({});
    for (ProjectImage &layer : copy.layers()) {
        if (layer.id() == layerId)
            continue;
        layer.setTraces({});
        layer.setPads({});
        layer.setCopperAreas({});
    }
    RebuildStats stats;
    RebuildPass pass(copy.electricalConnections());
    runDetectors(copy, pass, stats, false, nullptr);
    copy.setElectricalConnections(pass.connections.finish());

    const QStringList kinds = connectionKinds();
    QList<ElectricalConnection> merged;
    QSet<QString> retainedIds;
    for (const ElectricalConnection &c : before) {
        const bool onLayer = c.first_layer_id == layerId || c.second_layer_id == layerId;
        if (!onLayer || !kinds.contains(c.kind)) {
            merged.append(c);
            retainedIds.insert(c.id);
        }
    }
    for (const ElectricalConnection &c : copy.electricalConnections()) {
        if (!retainedIds.contains(c.id))
            merged.append(c);
    }
    stats.networkCount = assignNetworks(merged);
    stats.connectionCount = int(merged.size());
    stats.changed = merged != before;
    project.setElectricalConnections(merged);
    return stats;
}

} // namespace Electrical
