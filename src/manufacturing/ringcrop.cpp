/*
 * Cuts polygon rings down to a rectangle one side at a time. The regionWithin that takes boxes
 * drops each ring whose box misses the rectangle and sends the others through cutDown, which calls
 * ringOnSide only for the sides their box reaches past. The shorter form makes the boxes with
 * ringBoxes first and then takes the same path, so both give the same rings in the same order.
 */
#include "ringcrop.h"

namespace Gerber {

namespace {

// One side of the rectangle: the points on the rectangle's side of its line are kept, and an edge that crosses the
// line is cut where it crosses.
struct Side {
    bool vertical = true;  // the line x = at, else y = at
    bool keepBelow = true; // keep coordinates <= at, else >= at
    double at = 0.0;

    double coordinate(const QPointF &p) const { return vertical ? p.x() : p.y(); }
    bool inside(const QPointF &p) const { return keepBelow ? coordinate(p) <= at : coordinate(p) >= at; }
    QPointF crossing(const QPointF &a, const QPointF &b) const {
        // Called only for an edge with one end on each side, so the two coordinates differ and the
        // divisor is not zero. With at = 10 and an edge from x = 4 to x = 16, t is 0.5.
        const double t = (at - coordinate(a)) / (coordinate(b) - coordinate(a));
        return vertical ? QPointF(at, a.y() + t * (b.y() - a.y())) : QPointF(a.x() + t * (b.x() - a.x()), at);
    }
};

QPolygonF ringOnSide(const QPolygonF &ring, const Side &side) {
    QPolygonF cut;
    cut.reserve(ring.size() + 8);
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const QPointF &a = ring.at(i);
        // The modulo joins the last point to the first, so the ring need not repeat its first
        // point.
        const QPointF &b = ring.at((i + 1) % ring.size());
        const bool aIn = side.inside(a);
        if (aIn)
            cut.append(a);
        if (aIn != side.inside(b))
            cut.append(side.crossing(a, b));
    }
    return cut;
}

bool boxesMeet(const QRectF &box, const QRectF &rectangle) {
    return box.left() <= rectangle.right() && box.right() >= rectangle.left() && box.top() <= rectangle.bottom() &&
           box.bottom() >= rectangle.top();
}

QPolygonF cutDown(const QPolygonF &ring, const QRectF &box, const QRectF &rectangle) {
    const Side sides[] = {{true, false, rectangle.left()},
                          {true, true, rectangle.right()},
                          {false, false, rectangle.top()},
                          {false, true, rectangle.bottom()}};
    QPolygonF cut = ring;
    for (const Side &side : sides) {
        const double low = side.vertical ? box.left() : box.top();
        const double high = side.vertical ? box.right() : box.bottom();
        // The box is that of the uncut ring. Cutting never makes a ring reach further, so a side
        // the box stays within needs no walk.
        if (side.keepBelow ? high > side.at : low < side.at)
            cut = ringOnSide(cut, side);
    }
    return cut;
}

} // namespace

CopperGeometry::Region regionWithin(const CopperGeometry::Region &region, const QRectF &rectangle) {
    return regionWithin(region, ringBoxes(region), rectangle);
}

CopperGeometry::Region regionWithin(const CopperGeometry::Region &region, const std::vector<QRectF> &boxes,
                                    const QRectF &rectangle) {
    CopperGeometry::Region within;
    within.fillRule = region.fillRule;
    for (qsizetype k = 0; k < region.rings.size(); ++k) {
        // Boxes are matched to rings by position: there must be one for each ring, in the same
        // order.
        const QRectF &box = boxes[size_t(k)];
        if (!boxesMeet(box, rectangle))
            continue;
        QPolygonF cut = cutDown(region.rings.at(k), box, rectangle);
        if (cut.size() >= 3)
            within.rings.append(std::move(cut));
    }
    return within;
}

std::vector<QRectF> ringBoxes(const CopperGeometry::Region &region) {
    std::vector<QRectF> boxes;
    boxes.reserve(size_t(region.rings.size()));
    for (const QPolygonF &ring : region.rings)
        boxes.push_back(ring.boundingRect());
    return boxes;
}

} // namespace Gerber
