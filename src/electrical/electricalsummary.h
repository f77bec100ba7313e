#pragma once

#include <QStringList>

struct ElectricalConnectivityAuditReport;

namespace Electrical {

struct RebuildStats;

// The summaries that the electrical commands show after a rebuild and after an audit, one English line per entry
// with its count filled in; an empty entry is a blank line. Each line is one text of the interface catalogue in its
// own right, so the window puts them into the interface language line by line.

// Synchronized CAD layers, common VIAs, the connections of each kind and the networks; a warning paragraph when
// trace ends touch several copper objects.
QStringList connectionSummaryLines(const RebuildStats &stats);

// The ten counters of the audit, the legend of the canvas markers and the note on crossings.
QStringList auditSummaryLines(const ElectricalConnectivityAuditReport &report);

} // namespace Electrical
