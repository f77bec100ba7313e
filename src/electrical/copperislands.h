#pragma once

#include "copperarea.h"

#include <QList>
#include <QPainterPath>
#include <QString>

// The copper one area pours may fall apart into separate pieces (islands), each an object of its own for
// connectivity. The same split names the islands in connection records, net names and the canvas.
namespace Electrical {

struct KeyedPath {
    QString key;       // the area id, or the area id, "_island_" and the island's number from 0
    QPainterPath path; // layer pixels
};
using KeyedPathList = QList<KeyedPath>;

// The islands of the area's copper (copperAreaPath), ordered top to bottom, then left to right (ties broken by
// the bottom edge, the right edge, then the order of the outer boundaries in the path). An area whose copper
// yields fewer than two pieces is one entry under its bare id with the whole copper. Empty when the area pours
// no copper.
KeyedPathList splitCopperIslands(const CopperArea &area);

// The area id of an island key ("<area>_island_<n>"), or an empty text when the text names no island.
QString areaIdOfIslandKey(const QString &key);

} // namespace Electrical
