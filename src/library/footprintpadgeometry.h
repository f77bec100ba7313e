#pragma once

#include "componentrecords.h"

#include <QPainterPath>
#include <QTransform>

// Where a footprint pad lies in its footprint, in the footprint's own millimetre frame exactly as stored:
// X to the right, Y down (as the layer image shows it), a positive rotation turning clockwise on screen. The
// board placement maps the same frame without a flip of its own, so what is drawn with these lies on the
// board as drawn.
namespace ComponentLibrary {

// From the pad's own frame (its centre at the origin, before its rotation) to the footprint frame: rotated
// by the pad's rotation, then moved to its centre.
QTransform footprintPadTransform(const FootprintPad &pad);

// The pad's copper in its own frame: ROUND an ellipse of its size, OVAL a rectangle rounded by half its
// smaller side, ROUNDED_RECTANGLE rounded by its smaller side times its radius ratio, anything else the
// plain rectangle.
QPainterPath footprintPadShape(const FootprintPad &pad);

// The pad's copper in the footprint frame.
QPainterPath footprintPadOutline(const FootprintPad &pad);

} // namespace ComponentLibrary
