/*
 * Builds a pad's copper outline in steps: a shape centred on the origin, a transform that turns
 * and moves it into the footprint, then a point-by-point mapping onto the board. Each step works
 * on the path from the one before, and an empty shape stays empty throughout. No state is kept
 * between calls.
 */
#include "footprintpadgeometry.h"

#include "objectidentity.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace ComponentLibrary {

QTransform footprintPadTransform(const FootprintPad &pad) {
    QTransform transform;
    // QTransform applies the latest call to points first, so translating before rotating turns the
    // pad about its own centre; swapped, the centre would swing around the footprint's origin.
    transform.translate(pad.center_mm.x(), pad.center_mm.y());
    // QTransform::rotate ignores a NaN angle with a warning; an unusable angle simply means no rotation.
    if (std::isfinite(pad.rotation_degrees))
        transform.rotate(pad.rotation_degrees);
    return transform;
}

QPainterPath footprintPadShape(const FootprintPad &pad) {
    QPainterPath path;
    if (!isFinitePositiveSize(pad.size_mm))
        return path;
    const double width = pad.size_mm.width();
    const double height = pad.size_mm.height();
    const QRectF rectangle(-width / 2.0, -height / 2.0, width, height);
    const double smaller = std::min(width, height);
    switch (pad.shape) {
    case PadShape::ROUND:
        path.addEllipse(rectangle);
        break;
    case PadShape::OVAL:
        // A 3 by 1 pad gets a radius of 0.5, so its short ends become half circles.
        path.addRoundedRect(rectangle, smaller / 2.0, smaller / 2.0);
        break;
    case PadShape::ROUNDED_RECTANGLE: {
        const double ratio =
            std::isfinite(pad.roundrect_radius_ratio) ? std::clamp(pad.roundrect_radius_ratio, 0.0, 0.5) : 0.0;
        const double radius = smaller * ratio;
        if (radius > 0.0)
            path.addRoundedRect(rectangle, radius, radius);
        else
            path.addRect(rectangle);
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

QPainterPath footprintPadCopperPath(const ComponentLibrary::ComponentInstance &instance,
                                    const ComponentLibrary::FootprintPad &pad) {
    QPainterPath shape = ComponentLibrary::footprintPadOutline(pad);
    // Moving the elements in place keeps their types and count, so curves stay curves.
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        const QPointF board = mapComponentPointToBoard(instance, QPointF(e.x, e.y));
        shape.setElementPositionAt(i, board.x(), board.y());
    }
    return shape;
}
