#pragma once

#include "copperarea.h"

#include <QList>
#include <QPainterPath>
#include <QString>

namespace Electrical {

// One piece of copper with the key that names it in connection records and net lookups.
struct KeyedPath {
    QString key;
    QPainterPath path;
};

using KeyedPathList = QList<KeyedPath>;

// The copper an area pours, split into islands: separate outer boundaries, each with the holes inside it. One
// piece keeps the area id as its key; two or more are keyed by the area id, "_island_" and their number from 0,
// ordered by the top and then the left edge of their bounds. Empty when the area pours no copper. Layer pixels.
KeyedPathList splitCopperIslands(const CopperArea &area);

} // namespace Electrical
