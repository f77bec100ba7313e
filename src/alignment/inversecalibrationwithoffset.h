#pragma once

#include <QPointF>
#include <QTransform>

class ProjectImage;

// The inverse of the layer's directional calibration followed by a translation to `center` (layer pixels):
// places a shape drawn in calibrated pixel units around a pixel centre.
QTransform inverseCalibrationWithOffset(const ProjectImage &layer, const QPointF &center);
