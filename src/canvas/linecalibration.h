#pragma once

#include <QPoint>
#include <QTransform>

// The calibration a line of known length gives a layer. A free line scales the layer's calibrated frame
// uniformly; a line held horizontal or vertical corrects the scale along its own direction only, leaving the
// perpendicular direction as it was. Under the result the line measures exactly the given length, and repeated
// calibrations compose with the matrix already stored.
struct LineCalibration {
    bool ok = false;
    double base = 0.0; // millimetres per calibrated unit
    QTransform matrix; // layer pixels into the calibrated frame
    double lengthPixels = 0.0;
};

// currentScale and currentMatrix: the layer's millimetres per pixel (0 when uncalibrated) and its directional
// matrix. Refused for a length that is not finite or not positive, a line of no length, or a line that
// measures nothing under the current matrix.
LineCalibration computeLineCalibration(double currentScale, const QTransform &currentMatrix, const QPoint &start,
                                       const QPoint &end, double millimeters, bool directional);

class ProjectImage;

// Computes the calibration of the line on the layer and stores it with its line (start, end, length in pixels
// and millimetres); false leaves the layer unchanged.
bool applyLineCalibration(ProjectImage &layer, const QPoint &start, const QPoint &end, double millimeters,
                          bool directional);
