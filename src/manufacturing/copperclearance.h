#pragma once

#include "copperarea.h"
#include "polygonregion.h"

#include <QList>

#include <optional>

// The copper clearance of a layer whose copper areas use copper contact rules: everything inside the areas'
// outlines that no area pours, as pieces ready to be opened into simple contours.
namespace Gerber {

// One copper area of the layer in layer pixels: its outline and the copper it pours (the rings of a boolean
// result or of a plane with holes: rings that do not cross), and when the fill knows it already, what the copper
// leaves free inside the outline, as pieces that do not overlap. `copperOriented` when the copper's rings turn as a
// boolean's result does: outer rings with a positive signed area, holes with a negative one.
struct ClearanceArea {
    CopperGeometry::Region outline;
    CopperGeometry::Region copper;
    std::optional<QList<CopperGeometry::Region>> free;
    bool copperOriented = false;
};

// The area as the clearance takes it, curves flattened to within `flatness` pixels. A plane filled by its copper
// rules pours its fill, and its fill polygons are what the fill took away inside the outline.
ClearanceArea clearanceArea(const CopperArea &area, double flatness);
// The same with the area's copper made already (clearanceCopper), so that it can be made beside other work.
ClearanceArea clearanceArea(const CopperArea &area, double flatness, CopperGeometry::Region copper);
// The copper the area pours, as clearanceArea takes it.
CopperGeometry::Region clearanceCopper(const CopperArea &area, double flatness);
// Whether clearanceArea reads the area's fill polygons (a plane filled by its copper rules, without a precise outline).
bool clearanceReadsFillPolygons(const CopperArea &area);

// The outlines minus the union of the copper, as pieces (an outer ring followed by its holes, odd-even) whose union
// is that region; pieces of two areas whose outlines overlap may overlap too. Each area is worked on its own: what
// its copper leaves free inside its outline is its outline minus the copper's outer rings, plus what lies inside
// the copper's holes, so that only the outer rings go through a boolean; the copper of the other areas is then
// taken away where it reaches. The order is fixed: area by area in list order.
QList<CopperGeometry::Region> copperClearancePieces(const QList<ClearanceArea> &areas);

// The pieces of copperClearancePieces opened into contours without holes (holeFreeContours), in the same order.
QList<QPolygonF> copperClearanceContours(const QList<ClearanceArea> &areas);

} // namespace Gerber
