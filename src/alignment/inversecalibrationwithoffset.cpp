#include "inversecalibrationwithoffset.h"

#include "projectimage.h"

QTransform inverseCalibrationWithOffset(const ProjectImage &layer, const QPointF &center) {
    bool invertible = false;
    QTransform inverse = layer.directionalCalibrationTransform().inverted(&invertible);
    // The layer refuses singular calibrations when they are set; a broken one leaves shapes uncorrected.
    if (!invertible)
        inverse = QTransform();
    return inverse * QTransform::fromTranslate(center.x(), center.y());
}
