#pragma once

#include "polygonregion.h"

#include <QList>

// The boolean operations of the copper fill, one function per operation, so that the polygon backend can
// change in one place. The backend is Clipper 6.4 (integer coordinates): every operation scales its operands
// by a power of two chosen from their extent, so that coordinates keep about 30 bits (a board of 300 mm in
// millimetres gets half-nanometre steps), and every result is clean: rings that neither cross nor overlap,
// outer rings with a positive signed area and holes with a negative one, read with the odd-even rule.
namespace CopperGeometry {

// Each operand is read under its own fill rule.
Region unite(const QList<Region> &regions);
Region subtract(const Region &subject, const Region &clip);
Region intersect(const Region &a, const Region &b);
// What `inner` leaves free of `outline`, as pieces (regionPieces), for an inner region that lies within the
// outline and whose rings do not cross (a boolean result); `nesting` is classifyRings of its rings. Only the
// outline less inner's outer rings goes through a boolean: the inside of each of inner's holes is a piece as it
// stands, the copper islands in it its holes. Pieces of the boolean come first, then the holes in ring order.
QList<Region> outlineLessInner(const Region &outline, const Region &inner, const RingNesting &nesting);

// The region grown by the distance on every side with round corners (the region united with the stroke of
// its boundary of twice that width); arcs are flattened to within `flatness`.
Region grow(const Region &region, double distance, double flatness);

} // namespace CopperGeometry
