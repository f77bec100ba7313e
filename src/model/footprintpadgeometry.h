#pragma once

#include "componentrecords.h"

#include <QPainterPath>
#include <QTransform>

// Where a footprint pad lies in its footprint, in the footprint's own millimetre frame exactly as stored:
// X to the right, Y down (as the layer image shows it), a positive rotation turning clockwise on screen. The
// board placement maps the same frame without a flip of its own, so what is drawn with these lies on the
// board as drawn.
//
// These are the one description of a footprint pad's copper: the fill clears it, every connectivity detector
// tests it, the clean view draws it, and the Gerber flash is chosen to draw the same shape.
namespace ComponentLibrary {

// From the pad's own frame (its centre at the origin, before its rotation) to the footprint frame: rotated
// by the pad's rotation (none when it is not a number), then moved to its centre.
QTransform footprintPadTransform(const FootprintPad &pad);

// The pad's copper in its own frame: ROUND an ellipse of its size, OVAL a rectangle rounded by half its
// smaller side (a stadium), ROUNDED_RECTANGLE rounded by its smaller side times its radius ratio (the ratio
// held to 0..0.5, a ratio that is no number counting as 0), anything else the plain rectangle. Empty when the
// size is not finite and above 0.
QPainterPath footprintPadShape(const FootprintPad &pad);

// The pad's copper in the footprint frame.
QPainterPath footprintPadOutline(const FootprintPad &pad);

} // namespace ComponentLibrary

// The pad's copper placed by its component, in board millimetres: the outline in the footprint frame with
// every element (curve control points included) through mapComponentPointToBoard (board side and mirror,
// rotation, position), so that the pad lands exactly where connectivity, Gerber and drill output put it.
QPainterPath footprintPadCopperPath(const ComponentLibrary::ComponentInstance &instance,
                                    const ComponentLibrary::FootprintPad &pad);
