#pragma once

#include "polygonregion.h"

#include <QList>
#include <QPolygonF>

namespace Gerber {

// The region as contours without holes whose union is the region: a Gerber region is one simple contour, so a
// piece with holes is cut through each hole by an axis-parallel line until no piece keeps one. The rings of the
// region must not cross (as the rings of a boolean result do); the contours share only the cut lines.
QList<QPolygonF> holeFreeContours(const CopperGeometry::Region &region);
// The same for pieces that are one each already (an outer ring followed by its holes), in their order.
QList<QPolygonF> holeFreeContours(const QList<CopperGeometry::Region> &pieces);

} // namespace Gerber
