/*
 * Turns the counters of a finished rebuild or audit into the text lines shown to the user. The two
 * functions are independent and keep no state: each reads a filled record, puts every number into
 * its own sentence and returns the list. The rebuild summary grows with crowding and ambiguous
 * ends, while the audit summary has a fixed shape.
 */
#include "electricalsummary.h"

#include "electricalaudit.h"
#include "electricalrebuild.h"

namespace Electrical {

QStringList connectionSummaryLines(const RebuildStats &stats) {
    // These ten lines are present whatever the counts are. Contacts between two areas, between
    // areas and footprint pads, and between VIAs and footprint pads have no line here, so the
    // listed connections can add up to less than connectionCount.
    QStringList lines = {
        QStringLiteral("Synchronized CAD layers: %1.").arg(stats.traceVia.synchronizedCadLayers),
        QStringLiteral("Common VIAs: %1.").arg(stats.traceVia.commonVias),
        QStringLiteral("TRACE ↔ VIA connections: %1.").arg(stats.traceVia.connections),
        QStringLiteral("TRACE ↔ PAD connections: %1.").arg(stats.tracePad.connections),
        QStringLiteral("TRACE ↔ footprint PAD connections: %1.").arg(stats.traceComponentPad.connections),
        QStringLiteral("TRACE ↔ TRACE connections: %1.").arg(stats.traceTrace.connections),
        QStringLiteral("TRACE ↔ copper area connections: %1.").arg(stats.traceCopperArea.connections),
        QStringLiteral("PAD ↔ copper area connections: %1.").arg(stats.areaContacts.padContacts),
        QStringLiteral("VIA ↔ copper area connections: %1.").arg(stats.areaContacts.viaContacts),
        QStringLiteral("Electrical networks in total: %1.").arg(stats.networkCount),
    };
    // Goes first, so that the reason is read before counts that come from a rebuild which searched
    // nothing.
    if (!stats.crowding.isEmpty())
        lines.prepend(QStringLiteral("Connections were not computed: %1").arg(stats.crowding));
    // Each detector counts its own ambiguous ends: 1, 0, 2 and 0 give 3, and an end counted by two
    // detectors adds 2.
    const int ambiguous = stats.traceVia.ambiguousTerminals + stats.tracePad.ambiguousTerminals +
                          stats.traceCopperArea.ambiguousTerminals + stats.traceComponentPad.ambiguousTerminals;
    if (ambiguous > 0) {
        lines << QString()
              << QStringLiteral(
                     "Attention: %1 trace parts touch several copper objects. Check these overlaps visually.")
                     .arg(ambiguous);
    }
    return lines;
}

QStringList auditSummaryLines(const ElectricalConnectivityAuditReport &report) {
    // Sixteen entries every time, two of them blank; the legend and the note on crossings appear
    // even when the counters are 0.
    return {
        QStringLiteral("Finished traces: %1.").arg(report.finishedTraces),
        QStringLiteral("Trace ends: %1.").arg(report.traceEnds),
        QStringLiteral("Unconnected ends: %1.").arg(report.unconnectedTraceEnds),
        QStringLiteral("Unconnected PADs: %1.").arg(report.unconnectedPads),
        QStringLiteral("Unconnected footprint PADs: %1.").arg(report.unconnectedFootprintPads),
        QStringLiteral("Unconnected VIAs: %1.").arg(report.unconnectedVias),
        QStringLiteral("Unconnected copper areas: %1.").arg(report.unconnectedCopperAreas),
        QStringLiteral("Ambiguous contacts: %1.").arg(report.ambiguousContacts),
        QStringLiteral("Possible short circuits: %1.").arg(report.possibleShorts),
        QStringLiteral("Possible crossings without a connection: %1.").arg(report.possibleCrossings),
        QString(),
        QStringLiteral("Red — a break or an unconnected object."),
        QStringLiteral("Yellow ! — an ambiguous contact."),
        QStringLiteral("Pink SHORT? — a copper area joins independent branches."),
        QString(),
        QStringLiteral("Crossings are a warning: check them visually and join the traces explicitly where needed."),
    };
}

} // namespace Electrical
