#pragma once

#include "gerberdocument.h"

#include <QPainterPath>
#include <QString>

namespace Gerber {

// Outline of the aperture centred on the origin, rotated by its rotationDegrees (board millimetres, Y upwards).
QPainterPath aperturePath(const Aperture &aperture);

// Area the primitive covers on `layer`; empty when nothing can be resolved.
QPainterPath primitivePath(const Layer &layer, const Primitive &primitive);
// The area a draw sweeps: a round pen of the aperture's larger dimension along the draw's points.
QPainterPath drawStrokePath(const Primitive &draw, const Aperture &aperture);

// The type of a layer, by its file function.
bool isCopperLayer(const Layer &layer);
bool isSolderMaskLayer(const Layer &layer);
bool isLegendLayer(const Layer &layer);
bool isPasteLayer(const Layer &layer);
bool isProfileLayer(const Layer &layer);

// "TOP", "BOTTOM" or empty, from the second comma-separated field.
QString fileFunctionSide(const QString &fileFunction);

// Output file name of the layer, e.g. "Top_Copper.gbr".
QString gerberFileName(const Layer &layer);

} // namespace Gerber
