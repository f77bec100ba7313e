#pragma once

#include "objectkind.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

// One finding of the electrical audit, where it lies and how serious it is.
struct ElectricalAuditFinding {
    QString layerId;
    QPointF position; // layer pixels of that layer
    qint32 level = 0; // 0 break or unconnected object, 1 ambiguous contact or warning, 2 possible short circuit
    ObjectKind objectType = ObjectKind::Trace; // a trace, pad, VIA, copper area or footprint pad
    QString objectId;
    QString message;

    bool operator==(const ElectricalAuditFinding &) const = default;
};
