#pragma once

#include <QPointF>
#include <QString>

// One finding of the electrical audit: where it lies and how grave it is (0 a break or unconnected object, 1 an
// ambiguous contact or warning, 2 a possible short circuit).
struct ElectricalAuditFinding {
    QString layerId;
    QPointF position; // pixels of that layer
    qint32 level = 0;
    QString objectType; // "TRACE", "PAD", "VIA", "COPPER_AREA" or "COMPONENT_PAD"
    QString objectId;
    QString message;

    bool operator==(const ElectricalAuditFinding &) const = default;
};
