#pragma once

#include "copperarea.h"
#include "projectimage.h"

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QString>

// The areas that an explicit-rules area is joined to through "area:" Connect overrides (itself first), with
// what follows from them: the one net they carry, the largest clearance, the merged contact overrides and
// any contradiction.
struct AreaContactGroup {
    QList<CopperArea> areas; // copies of the members, in the order they joined
    QString error;
    QString net;
    double clearance = 0.0;
    QMap<QString, ContactMode> overrides; // without "area:" keys; Isolate wins over Connect
};

AreaContactGroup checkAreaContactRules(const ProjectImage &layer, const CopperArea &area);

// What `area` declares about `other`: the "area:" override when the area has contact rules, else Auto.
ContactMode areaContactMode(const CopperArea &area, const CopperArea &other);

// False when either path is empty; else whether a's bounds grown by 1e-9 meet b's bounds.
bool copperAreaBoundsOverlap(const QPainterPath &a, const QPainterPath &b);
// The two shapes share copper: an overlap with area, or a stretch of common edge longer than 1e-9.
bool areaPathsShareCopper(const QPainterPath &a, const QPainterPath &b);
// A vertex of one shape lies within 1e-9 of an edge of the other.
bool areaPathsTouchAtPoint(const QPainterPath &a, const QPainterPath &b);
