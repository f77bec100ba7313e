#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <optional>

class ProjectImage;

// What every painter of the canvas reads of the frame being painted: the view from layer pixels to the widget,
// the widget, the cursor and the rectangle of the layer picture. Built once per paint by the canvas.
struct CanvasPaintFrame {
    QTransform view; // layer pixels to widget pixels
    double zoom = 1.0;
    QRect widgetRect;
    // The part of the widget being repainted (the bounds of the exposed region); painters leave out what cannot
    // reach it. Empty: the whole widget.
    QRect paintRect;
    QPointF cursorPosition; // widget pixels
    bool cursorInside = false;
    QRectF layerImageRect; // layer pixels

    // The cursor in layer pixels; (-1, -1) when the view cannot be inverted.
    QPointF cursorInLayer() const;
    // What painters may cull to: the repainted part of the widget.
    QRect cullRect() const;
    // The part of the layer under the repainted part of the widget, in layer pixels (the bounding box of that
    // rectangle mapped back); nothing when the view cannot be inverted, and then nothing may be culled.
    std::optional<QRectF> visibleLayerRect() const;
};

// Scales at or below this many millimetres per pixel (or not finite) count as no calibration: dividing a width
// by them would flood the canvas.
constexpr double kMinimumUsableMillimetersPerPixel = 1e-9;
// The unit rule of the canvas for layers without a calibration.
constexpr double kUncalibratedPixelsPerMillimeter = 10.0;

// The layer's millimetres per pixel, or 0 when it has no usable calibration.
double usableMillimetersPerPixel(const ProjectImage &layer);
double usableMillimetersPerPixel(double millimetersPerPixel);

// The layer colour the painters start from: the layer's colour text, or (255, 220, 0) when it names no colour.
QColor layerPaintColor(const ProjectImage &layer);

// The colour with its alpha set from a fraction (clamped to 0..1).
QColor withAlphaF(QColor color, double alpha);
QColor withAlpha(QColor color, int alpha);
