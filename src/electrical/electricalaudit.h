#pragma once

#include "cadobjects.h"
#include "cadproject.h"
#include "electricalauditfinding.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <atomic>

// What the electrical audit found: counters per kind of finding and the findings in the order found.
struct ElectricalConnectivityAuditReport {
    qint32 finishedTraces = 0;
    qint32 traceEnds = 0;
    qint32 unconnectedTraceEnds = 0;
    qint32 unconnectedPads = 0;
    qint32 unconnectedFootprintPads = 0;
    qint32 unconnectedVias = 0;
    qint32 unconnectedCopperAreas = 0;
    qint32 ambiguousContacts = 0;
    qint32 possibleShorts = 0;
    qint32 possibleCrossings = 0;
    QList<ElectricalAuditFinding> findings;

    // Appends one finding; the caller counts it.
    void addFinding(const QString &layerId, const QPointF &position, qint32 level, ObjectKind objectType,
                    const QString &objectId, const QString &message);

    bool operator==(const ElectricalConnectivityAuditReport &) const = default;
};

namespace Electrical {

// Audits a project whose connection list is current: dangling trace ends, ambiguous contacts, unconnected
// pads, VIAs, footprint pads and copper areas, copper areas joining independent branches, unjoined crossings
// of traces of different networks, and the copper fill's issues. A negative tolerance (pixels) selects each
// layer's default contact tolerance. Reads only the project. With a stop flag that is raised meanwhile the audit
// returns early, and what it returns then is not a report of the project.
ElectricalConnectivityAuditReport runAudit(const CADProject &project, double tolerance,
                                           const std::atomic_bool *stop = nullptr);

// "TRACE", U+001F, layer id, U+001F, trace id, U+001F, terminal.
QString traceTerminalKey(const QString &layerId, const QString &traceId, const QString &terminal);

// The point of a terminal: the first or last point, the middle of a segment; the first point for anything
// else; (0, 0) for a trace without points. Points as tracePoint gives them.
QPointF traceTerminalPoint(const CADTrace &trace, const QString &terminal);

// Object key -> the smallest key of its connected component in the adjacency.
// With a stop flag that is raised meanwhile it returns early with part of the answer.
QHash<QString, QString> auditBranchComponents(const QHash<QString, QSet<QString>> &adjacency,
                                              const std::atomic_bool *stop = nullptr);

// The copper area of the layer that a COPPER_AREA end names: the area with that id, else the area whose
// island the id is, else the id itself. A copper area split into islands so counts as connected when any of
// its islands is; the audit and the canvas markers judge areas through this one function.
QString copperAreaOfEnd(const QSet<QString> &layerAreaIds, const QString &objectId);

} // namespace Electrical
