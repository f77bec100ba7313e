#pragma once

#include "polygonregion.h"

#include <QPainterPath>
#include <QPointF>

// Copper regions that the fills of a board make alike many times over: the copper circle of one VIA on every layer
// of the board, the same cut-out round it in every plane that cuts it. Made once and shared: the same measures give
// the very same region (shared storage), from any thread. A region nobody holds any more is let go by a later
// call. Every region is exactly what making it anew gives.
namespace CopperGeometry {

// regionFromPath(circlePolygonPath(centre, radius), flatness).
Region sharedCirclePolygonRegion(const QPointF &centre, double radius, double flatness);

// regionFromPath(path, flatness); shared with every equal one when the path is, element for element, the ellipse
// about the centre with both radii `radius` (QPainterPath::addEllipse), else made for this path alone.
Region sharedRegionOfPath(const QPainterPath &path, const QPointF &centre, double radius, double flatness);

} // namespace CopperGeometry
