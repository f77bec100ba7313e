#pragma once

#include "cadproject.h"
#include "electricalrebuild.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

// Every copper area's fill of every layer (its rings' points, its pieces' sizes and whether it is valid), so that the
// refill of an update compares with that of a full rebuild in one step.
inline QList<QPair<QString, QByteArray>> fillsOf(const CADProject &project) {
    QList<QPair<QString, QByteArray>> fills;
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            QByteArray text;
            for (const QPolygonF &polygon : area.fill_path.toSubpathPolygons())
                for (const QPointF &p : polygon)
                    text += QByteArray::number(p.x(), 'g', 12) + ',' + QByteArray::number(p.y(), 'g', 12) + ';';
            for (const QPolygonF &piece : area.fill_polygons.list())
                text += '|' + QByteArray::number(piece.size());
            text += area.fill_valid ? "v" : "x";
            fills.append({layer.id() + QLatin1Char('/') + area.id, text});
        }
    }
    return fills;
}
