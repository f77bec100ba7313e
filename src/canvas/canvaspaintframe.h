#pragma once

#include <QRect>
#include <QRectF>
#include <QTransform>

class ProjectImage;

// What every stage of one canvas paint reads: the shown layer, what the frame draws of it, the view, and the
// part of the widget being repainted. Stages draw only what can reach the exposed rectangle.
struct CanvasPaintFrame {
    const ProjectImage *layer = nullptr;
    bool cadLayer = false; // the layer's kind is exactly "CAD"
    bool drawBase = true;  // the layer picture is shown
    bool drawCad = false;  // the CAD objects are shown
    QTransform view;       // layer pixels to widget pixels
    QTransform inverseView;
    bool invertible = false;
    QRect widgetRect;
    QRect exposedRect; // the widget area repainted
    // The exposed rectangle in layer pixels (its bounding box); unbounded when the view cannot be inverted.
    QRectF visibleLayerRect;
    double zoom = 1.0;
    // Millimetres per pixel through the canvas scale guard; 0 when uncalibrated.
    double millimetersPerPixel = 0.0;
};
