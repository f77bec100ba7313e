/*
 * Builds a pad's outline in two steps: a path centred on the origin, then a transform that turns
 * and moves it into the footprint.
 */
#include "footprintpadgeometry.h"

#include <QRectF>

#include <algorithm>

namespace ComponentLibrary {

QTransform footprintPadTransform(const FootprintPad &pad) {
    QTransform transform;
    // Qt applies the later call to points first, so the pad turns about its own centre: with
    // centre (2, 0) and 90 degrees, (1, 0) lands at (2, 1).
    transform.translate(pad.center_mm.x(), pad.center_mm.y());
    transform.rotate(pad.rotation_degrees);
    return transform;
}

QPainterPath footprintPadShape(const FootprintPad &pad) {
    const double width = pad.size_mm.width();
    const double height = pad.size_mm.height();
    const QRectF rectangle(-width / 2.0, -height / 2.0, width, height);
    const double smaller = std::min(width, height);
    QPainterPath path;
    switch (pad.shape) {
    case PadShape::ROUND:
        path.addEllipse(rectangle);
        break;
    case PadShape::OVAL:
        path.addRoundedRect(rectangle, smaller / 2.0, smaller / 2.0);
        break;
    case PadShape::ROUNDED_RECTANGLE: {
        // A ratio of 0.5 gives the same corners as OVAL.
        const double radius = smaller * pad.roundrect_radius_ratio;
        path.addRoundedRect(rectangle, radius, radius);
        break;
    }
    default:
        path.addRect(rectangle);
        break;
    }
    return path;
}

QPainterPath footprintPadOutline(const FootprintPad &pad) {
    return footprintPadTransform(pad).map(footprintPadShape(pad));
}

} // namespace ComponentLibrary
