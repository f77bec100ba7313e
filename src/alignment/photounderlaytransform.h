#pragma once

#include "projectimage.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

// The replacement photo under a CAD layer: a synchronized Crop whose pixels are mapped onto the CAD layer's
// pixels. Only the photo moves; the drawing keeps its coordinates. Everything here is a pure function of the
// layers passed in, so that worker threads can call it on their own copies.

namespace PhotoUnderlay {

// The manual rotation of a replacement photo is a small correction, not a re-orientation.
constexpr double kMaximumManualRotationDegrees = 15.0;

// Pivot codes of the manual rotation, as points of the CAD layer's image rectangle.
enum RotationPivot { PivotCentre = 0, PivotTopLeft = 1, PivotTopRight = 2, PivotBottomRight = 3, PivotBottomLeft = 4 };

struct UnderlayTransform {
    const ProjectImage *photo = nullptr; // the Crop, inside the layer list that was passed
    QTransform transform;                // photo pixels to CAD layer pixels
};

// The layer's pixels into its group's MASTER frame, followed by the group's directional calibration.
QTransform layerMapping(const ProjectImage &layer);

// The pivot point of a code in an image rectangle of that size; (0, 0) for an unknown code.
QPointF rotationPivotPoint(const QSize &imageSize, int pivot);

// The underlay of the Crop cropId under cadLayer. Without adjustments the result is the bare synchronization
// mapping; with them the layer's saved fit, manual rotation and manual shift apply when the layer names that
// Crop. On failure the result is left as it was.
bool composeUnderlayTransform(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, const QString &cropId,
                              UnderlayTransform *result, QString *error, bool applyAdjustments);

// The photo under a CAD layer with all its adjustments; a Board Outline layer may borrow a source drawing's.
bool underlayTransformFor(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, UnderlayTransform *result,
                          QString *error = nullptr);

// The Board Outline layer's own replacement photo, or that of the one source drawing of its group.
bool resolveBoardOutlinePhoto(const ProjectImage &outlineLayer, const QList<ProjectImage> &layers,
                              UnderlayTransform *result, QString *error = nullptr);

} // namespace PhotoUnderlay

// max(25, 0.15 x diagonal) pixels: the largest manual shift of a replacement photo under a CAD image of that size.
double maximumManualPhotoShift(const QSize &imageSize);

// The layer's own rectangle united with the mapped photo rectangle, when that is finite and not empty.
QRectF unitedUnderlayRect(const QSize &layerSize, const QSize &photoSize, const QTransform &transform);

// Canvas rectangles of layers including their replacement photos, remembered per layer id. Owned by its caller
// and valid only while the layers it was filled from stay unchanged.
struct LayerCanvasRectCache {
    struct Entry {
        QRectF rect;
        QString error;
    };

    const QList<ProjectImage> *layers = nullptr;
    QHash<QString, Entry> entries;

    // Falls back to the layer's own image when its underlay fails, and hands the reason back in error.
    QRectF canvasRect(const ProjectImage &layer, QString *error = nullptr);
};
