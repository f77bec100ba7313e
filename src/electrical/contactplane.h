#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

// Contacts are decided in the calibrated plane of a layer: where the layer has a directional calibration its
// pixels are first mapped through that matrix, so that distances mean the same in every direction.
namespace Electrical {

// True when the layer's directional calibration matrix is not the identity.
bool usesCalibratedPlane(const ProjectImage &layer);

// A copy of the layer with the identity matrix and the layer's effective millimetres per pixel as base.
ProjectImage calibratedPlaneLayer(const ProjectImage &layer);

// A copy of the trace whose precise points are its effective points mapped through the matrix, whose integer
// points are those rounded half away from zero (clamped to 32 bits) and whose placement offset is cleared.
CADTrace mapTraceToPlane(const CADTrace &trace, const QTransform &matrix);

// A copy of the VIA whose precise centre is its centre mapped through the matrix, the integer centre rounded.
CADVia mapViaToPlane(const CADVia &via, const QTransform &matrix);

// The precise image centre when present, else the whole-pixel centre.
QPointF viaCentre(const CADVia &via);

} // namespace Electrical

namespace Electrical {

// A VIA as a copper outline in layer pixels: the circle of radius max(radius, 0.5) of the calibrated plane
// (a radius that is not a number counts 0.5) drawn back into layer pixels through the inverse of the layer's
// directional calibration (a matrix without inverse counts as the identity), around the VIA's centre.
QPainterPath viaContactOutline(const ProjectImage &layer, const CADVia &via);
// The same outline about the origin, before its move to the centre: viaContactOutline is exactly this path
// translated to viaCentre(via). The VIAs of one layer with one contact radius share it.
QPainterPath viaContactCircle(const ProjectImage &layer, const CADVia &via);
// The radius of that circle in the calibrated plane: max(radius, 0.5), 0.5 for a radius that is not a number.
double viaContactRadius(const CADVia &via);

} // namespace Electrical
