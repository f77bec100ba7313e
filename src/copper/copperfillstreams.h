#pragma once

#include "copperarea.h"
#include "polygonregion.h"

#include <QDataStream>
#include <QMap>
#include <QString>

// Writers shared by the fill keys: each writes exactly the fields a fill reads.

// The stored fields of an area that steer a fill (not its comment, status or runtime results).
void streamAreaInputs(QDataStream &s, const CopperArea &area);
void streamOverrides(QDataStream &s, const QMap<QString, ContactMode> &overrides);
void streamRegion(QDataStream &s, const CopperGeometry::Region &region);
