#pragma once

#include "projectimage.h"

#include <QPointF>

// Small readings of layer records that every part of the copper fill shares.

// A layer of kind "CAD" whose manufacturing type is copper (trimmed, upper-cased).
inline bool isCopperCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
}

// A fill that ran to its end: a success, or a failure that a refill would repeat. A stale area is neither.
inline bool isSettledFill(const CopperArea &area) {
    if (area.refill_required)
        return false;
    return area.fill_valid ? area.fill_error.isEmpty() : !area.fill_error.isEmpty();
}

// A VIA's centre in layer pixels: its precise centre when stored, else its integer centre.
inline QPointF viaPixelCenter(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}
