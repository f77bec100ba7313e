#pragma once

#include "polygonregion.h"

#include <QList>

#include <utility>

// The boolean operations of the copper fill, one function per operation, so that the polygon backend can
// change in one place. The backend is Clipper 6.4 (integer coordinates): every operation scales its operands
// by a power of two chosen from their extent, so that coordinates keep about 30 bits (a board of 300 mm in
// millimetres gets half-nanometre steps), and every result is clean: rings that neither cross nor overlap,
// outer rings with a positive signed area and holes with a negative one, read with the odd-even rule.
namespace CopperGeometry {

// Each operand is read under its own fill rule.
Region unite(const QList<Region> &regions);
Region subtract(const Region &subject, const Region &clip);

// The largest magnitude of a finite coordinate of the region, or `largest` when that is larger: the extent from
// which an operation chooses its scale.
double largestCoordinate(const Region &region, double largest = 0.0);
// The scale that keeps coordinates up to `largest` (in the operands' units) within about 30 bits.
double booleanScale(double largest);
// The same operations at a scale given by the caller (a power of two), so that operations on parts of one plane
// round every coordinate the same way: united and subtracted at one scale, a piece gives the same rings whatever
// else the operands hold.
Region unite(const QList<Region> &regions, double scale);
// The subject less every clip region; the clips are results of unite at the same scale (clean rings, outer rings
// turning one way and holes the other), read together as one.
Region subtractAll(const Region &subject, const QList<Region> &clips, double scale);
// The same difference and the intersection of the subject with the clips, from one setting up of the operands.
std::pair<Region, Region> subtractAndIntersectAll(const Region &subject, const QList<Region> &clips, double scale);
Region intersect(const Region &a, const Region &b);
// The same at a scale given by the caller (a power of two).
Region intersect(const Region &a, const Region &b, double scale);
// What `inner` leaves free of `outline`, as pieces (regionPieces), for an inner region that lies within the
// outline and whose rings do not cross (a boolean result); `nesting` is classifyRings of its rings. Only the
// outline less inner's outer rings goes through a boolean: the inside of each of inner's holes is a piece as it
// stands, the copper islands in it its holes. Pieces of the boolean come first, then the holes in ring order.
QList<Region> outlineLessInner(const Region &outline, const Region &inner, const RingNesting &nesting);

// The region grown by the distance on every side with round corners (the region united with the stroke of
// its boundary of twice that width); arcs are flattened to within `flatness`.
Region grow(const Region &region, double distance, double flatness);

} // namespace CopperGeometry
