#pragma once

#include "drilldocument.h"
#include "gerberdocument.h"

#include <QPainterPath>
#include <QString>

// No NPTH hole of the Board Outline may cut through copper on any copper layer.
namespace Gerber {

// The copper of the layers as they are drawn, in file order: clear primitives (voids, antipads, clearances) remove
// copper and later dark ones add it back. A hole that touches copper left on a layer fails with the first such
// hole, in drill order, and on it the first layer and dark primitive, in file order, whose copper remains there.
// Non-plated holes of footprint pads are not checked. Clears `error` first.
bool checkNpthAgainstCopper(const Document &document, const DrillDocument &drills, const QString &outlineLayerId,
                            QString *error = nullptr);

// The primitive's area for this check: a region's polygon, a flash's aperture outline at its point, a draw's
// polyline stroked with the aperture's larger side (round caps and joins). Empty without points, or without an
// aperture where one is needed.
QPainterPath npthCopperPath(const Primitive &primitive, const Aperture *aperture);

// The aperture's outline for this check, centred on the origin and turned by its rotation; a rounded rectangle
// counts as its full rectangle, and a polygon puts its first vertex on the positive X axis.
QPainterPath npthApertureOutline(const Aperture &aperture);

} // namespace Gerber
