#pragma once

#include "polygonregion.h"

#include <QRectF>

#include <vector>

namespace Gerber {

// The region's rings cut down to the rectangle before a boolean, so that the boolean works only the part of them
// within it: the rings whose bounds stay clear of the rectangle are left out, and a ring that reaches past a side of
// the rectangle is cut down to that side in one walk along it (Sutherland-Hodgman). Within the rectangle a cut ring
// winds around every point as the ring does, so under either fill rule the cut rings make the region there. Where
// a ring left the rectangle and came back, the cut ring runs back and forth along the rectangle's side: the result
// is meant as the other operand of a boolean whose subject lies inside the rectangle, away from its sides.
CopperGeometry::Region regionWithin(const CopperGeometry::Region &region, const QRectF &rectangle);
// The same for a region cut down more than once, with its rings' boxes made beforehand (ringBoxes of the region).
CopperGeometry::Region regionWithin(const CopperGeometry::Region &region, const std::vector<QRectF> &boxes,
                                    const QRectF &rectangle);
// Each ring's bounding rectangle, as regionWithin reads it.
std::vector<QRectF> ringBoxes(const CopperGeometry::Region &region);

} // namespace Gerber
