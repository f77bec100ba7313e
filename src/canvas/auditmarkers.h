#pragma once

#include "electricalauditfinding.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>

class QPainter;

// The findings of the electrical audit that lie on the active layer: warnings as amber diamonds with "!",
// possible short circuits as magenta rings with "SHORT?".
enum class AuditMarkerKind { Warning, PossibleShort };

struct AuditMarker {
    QPointF position; // widget pixels
    AuditMarkerKind kind = AuditMarkerKind::Warning;
};

// One marker per finding of level 1 (warning) or 2 (possible short) on the layer, at its position rounded to
// whole layer pixels; none while the markers are off. Markers that cannot reach the widget are left out.
QList<AuditMarker> buildAuditMarkers(const QList<ElectricalAuditFinding> &findings, const QString &layerId,
                                     bool markersEnabled, const QTransform &view, const QRect &widgetRect);

void drawAuditMarkers(QPainter &painter, const QList<AuditMarker> &markers);
