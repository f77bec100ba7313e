#pragma once

#include "photounderlaytransform.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

namespace PhotoUnderlay {

// The manual adjustment of a CAD layer's replacement photo after one step, and where it puts the photo.
struct NudgedUnderlay {
    QPointF offset; // CAD-layer pixels
    double rotationDegrees = 0.0;
    int pivot = PivotCentre;
    QTransform transform; // photo pixels to CAD-layer pixels
};

// The layer's own replacement photo moved by a shift, turned by a step and turned from now on around a pivot.
// A pivot change alone keeps the photo where it is: the offset takes up what the other pivot changes. Fails with
// the reason of PhotoUnderlay::composeUnderlayTransform when the result is not allowed; the layer is not changed.
bool nudgeUnderlay(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, const QPointF &shiftPixels,
                   double rotationDegrees, int pivot, NudgedUnderlay *result, QString *error = nullptr);

} // namespace PhotoUnderlay
