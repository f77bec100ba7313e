#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class ProjectImage;

// The canvas view from layer pixels to widget pixels: the base stage (quarter turns and mirrors of the layer
// picture), the fine stage (free rotation, scale and shift about a pivot), the zoom and the integer pan. Kept
// free of widgets so that it is computed the same way in the canvas, in tests and in the precise fit preview.

// What the view reads of the shown layer and its picture.
struct CanvasViewPlacement {
    bool hasLayer = false;
    QSize pictureSize; // size of the shown picture; empty when none is loaded
    // The layer's own view, or the source view of the original photo while that is shown.
    int rotationDegrees = 0;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    // The fine stage applies only to a layer shown as itself with a picture.
    bool fineEnabled = false;
    int pivotAnchor = 2;
    double fineRotationDegrees = 0.0;
    double fineScale = 1.0;
    double fineTranslationX = 0.0;
    double fineTranslationY = 0.0;
};

// Zoom and pan of the view; the zoom is kept within 0.1..10 by the wheel and zoom-at-point, not by a fit.
struct CanvasZoomPan {
    double zoom = 1.0;
    QPoint panOffset;
};

constexpr double kCanvasMinimumZoom = 0.1;
constexpr double kCanvasMaximumZoom = 10.0;
constexpr double kCanvasWheelFactor = 1.15;
constexpr int kCanvasFitMargin = 28;

CanvasViewPlacement canvasViewPlacement(const ProjectImage *layer, const QSize &pictureSize, bool showingOriginal);

// Base stage of one point; unchanged without a layer.
QPointF canvasBasePoint(const CanvasViewPlacement &placement, const QPointF &point);
// Fine stage; the identity unless the fine stage applies.
QTransform canvasFineTransform(const CanvasViewPlacement &placement);
// Layer pixels to widget pixels; the identity without a picture or when the corners admit no solution.
QTransform canvasViewTransform(const CanvasViewPlacement &placement, const CanvasZoomPan &view);

// Widget to layer pixels; (-1, -1) when the view cannot be inverted.
QPointF canvasMapToImage(const QTransform &view, const QPointF &widgetPoint);
// As canvasMapToImage, rounded half away from zero; a point left and above the layer rectangle gives (-1, -1).
QPoint canvasMapToScene(const QTransform &view, const QPoint &widgetPoint, const QRectF &layerImageRect);
QRectF canvasMapImageRectToWidget(const QTransform &view, const QRect &rect);
// The widget centre in layer pixels; (0, 0) when the view cannot be inverted.
QPointF canvasViewCenterInImage(const QTransform &view, const QRect &widgetRect);

// One wheel step about the cursor: a positive vertical delta zooms in, a negative one out, none leaves the view.
CanvasZoomPan canvasWheelZoom(const CanvasZoomPan &view, const QPointF &cursor, int verticalAngleDelta);
// Puts the base image of a layer point at the widget centre at the given zoom; nothing without a picture or
// for a zoom that is not positive.
std::optional<CanvasZoomPan> canvasZoomAt(const CanvasViewPlacement &placement, double zoom, const QPointF &layerPoint,
                                          const QRect &widgetRect);
// Fits the layer rectangle (under base and fine stages) into the widget, centred, with 28 px left over on the
// limiting side (14 px at each edge).
std::optional<CanvasZoomPan> canvasFitToWindow(const CanvasViewPlacement &placement, const QRectF &layerImageRect,
                                               const QSize &widgetSize);
