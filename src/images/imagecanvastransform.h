#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

class ProjectImage;

// Placement of a layer picture on the canvas in two stages: a base stage of quarter turns and mirrors that
// keeps the picture in positive coordinates, and a fine stage of free rotation, uniform scale and shift about
// a pivot. Shared by the canvas view and the precise fit of a layer. Transforms compose in the order they are
// applied: A * B applies A first.

// Whether the CAD objects of a layer stay on the canvas under a candidate transform.
struct CanvasBoundsCheck {
    bool valid = false;
    int objectCount = 0;
    int outsideCount = 0;
    QRectF bounds;

    bool allInside() const { return valid && outsideCount == 0; }
};

// Brings whole degrees into 0..359 (-90 gives 270, 450 gives 90).
int normalizedCanvasRotation(int degrees);

// Pivot anchor codes: 0 top-left, 1 top-right, 3 bottom-left, 4 bottom-right; every other code the centre.
QPointF imagePivotAnchor(const QSize &size, int anchor);

// Width and height swapped for a quarter or three-quarter turn.
QSize rotatedImageSize(const QSize &size, int rotationDegrees);

// One point of a W x H picture through the base stage: the quarter turn (other angles do not rotate), then the
// mirrors within the rotated size.
QPointF baseCanvasPoint(const QSize &size, int rotationDegrees, bool mirrorHorizontal, bool mirrorVertical,
                        const QPointF &point);

// Quarter turn (other angles do not rotate), then the mirrors, mapping the W x H picture onto its rotated size.
QTransform baseCanvasTransform(const QSize &size, int rotationDegrees, bool mirrorHorizontal, bool mirrorVertical);

// Move by -pivot, scale, rotate (clockwise on a y-down screen), move by pivot + translation.
QTransform fineCanvasTransform(const QPointF &pivot, double rotationDegrees, double scale, double translationX,
                               double translationY);

// base, then the fine transform about the image of the pivot under base.
QTransform applyFineTransformAfterBase(const QTransform &base, const QPointF &pivot, double rotationDegrees,
                                       double scale, double translationX, double translationY);

// Normalised bounding rectangle of the four mapped corners.
QRectF transformedRectBounds(const QTransform &transform, const QRectF &rect);

// Maps every trace (with points: its vertices), pad (its outline) and VIA (its circle) of the layer and counts
// those that leave the canvas rectangle by more than 0.51 px. Invalid for a non-finite transform or an invalid
// canvas size.
CanvasBoundsCheck checkCadObjectsInsideCanvas(const ProjectImage &layer, const QSize &canvasSize,
                                              const QTransform &transform);
