#pragma once

#include <QPointF>
#include <QString>
#include <QtGlobal>

// One finding of the electrical audit, where it lies and how serious it is.
struct ElectricalAuditFinding {
    QString layerId;
    QPointF position;   // layer pixels of that layer
    qint32 level = 0;   // 0 break or unconnected object, 1 ambiguous contact or warning, 2 possible short circuit
    QString objectType; // "TRACE", "PAD", "VIA", "COPPER_AREA" or "COMPONENT_PAD"
    QString objectId;
    QString message;

    bool operator==(const ElectricalAuditFinding &) const = default;
};
