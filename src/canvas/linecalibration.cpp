/*
 * Turns a drawn line and its real length into a base scale and a matrix. computeLineCalibration
 * works on plain values and touches no layer; applyLineCalibration feeds it the layer's current
 * scale and matrix and writes the outcome back.
 */
#include "linecalibration.h"

#include "canvasscale.h"
#include "projectimage.h"

#include <QPointF>

#include <cmath>

LineCalibration computeLineCalibration(double currentScale, const QTransform &currentMatrix, const QPoint &start,
                                       const QPoint &end, double millimeters, bool directional) {
    LineCalibration result;
    const QPointF d = QPointF(end) - QPointF(start);
    const double length = std::hypot(d.x(), d.y());
    if (!std::isfinite(millimeters) || !(millimeters > 0.0) || !(length > 0.0))
        return result;
    // An unusable scale counts as none: the line itself then sets it.
    double scale = usableMillimetersPerPixel(currentScale);
    // A line of 200 pixels stated as 50 mm gives 0.25 mm per unit.
    if (!(scale > 0.0))
        scale = millimeters / length;
    // Subtracting the mapped origin removes any translation, which would falsify the length of a
    // difference vector.
    const QPointF mapped = currentMatrix.map(d) - currentMatrix.map(QPointF(0.0, 0.0));
    const double measured = std::hypot(mapped.x(), mapped.y()) * scale;
    if (!std::isfinite(measured) || !(measured > 0.0))
        return result;
    const double ux = d.x() / length;
    const double uy = d.y() / length;
    // A line that measures 40 mm and should be 50 mm gives k = 1.25.
    const double k = millimeters / measured;
    QTransform correction;
    // Stretches by k along the unit vector (ux, uy) and by 1 across it: a horizontal line gives a
    // scale of (k, 1).
    if (directional)
        correction = QTransform((k - 1.0) * ux * ux + 1.0, (k - 1.0) * ux * uy, (k - 1.0) * ux * uy,
                                (k - 1.0) * uy * uy + 1.0, 0.0, 0.0);
    else
        correction = QTransform::fromScale(k, k);
    result.ok = true;
    result.base = scale;
    // The left factor acts first in Qt, so the correction applies in layer pixels, where ux and uy
    // were taken.
    result.matrix = correction * currentMatrix;
    result.lengthPixels = length;
    return result;
}

bool applyLineCalibration(ProjectImage &layer, const QPoint &start, const QPoint &end, double millimeters,
                          bool directional) {
    const LineCalibration calibration = computeLineCalibration(
        layer.millimetersPerPixel(), layer.directionalCalibrationTransform(), start, end, millimeters, directional);
    if (!calibration.ok || !layer.setDirectionalCalibration(calibration.base, calibration.matrix))
        return false;
    layer.setCalibrationStart(start);
    layer.setCalibrationEnd(end);
    layer.setCalibrationPixels(calibration.lengthPixels);
    layer.setCalibrationMillimeters(millimeters);
    return true;
}
