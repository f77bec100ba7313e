#pragma once

#include "canvasscale.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <optional>

class ProjectImage;

// What every stage and painter of one canvas paint reads: the shown layer and what the frame draws of it, the
// view from layer pixels to the widget, the widget and the part of it being repainted, the cursor and the
// rectangle of the layer picture. Built once per paint by the canvas; painters leave out what cannot reach the
// repainted part.
struct CanvasPaintFrame {
    const ProjectImage *layer = nullptr;
    bool cadLayer = false; // the layer's kind is exactly "CAD"
    bool drawBase = true;  // the layer picture is shown
    bool drawCad = false;  // the CAD objects are shown
    QTransform view;       // layer pixels to widget pixels
    double zoom = 1.0;
    // Millimetres per pixel through the canvas scale guard; 0 when uncalibrated.
    double millimetersPerPixel = 0.0;
    QRect widgetRect;
    // The part of the widget being repainted (the bounds of the exposed region). Empty: the whole widget.
    QRect paintRect;
    QPointF cursorPosition; // widget pixels
    bool cursorInside = false;
    QRectF layerImageRect; // layer pixels
    // The grid was painted with the base picture (nothing lay between the two).
    bool gridInBase = false;

    // The cursor in layer pixels; (-1, -1) when the view cannot be inverted.
    QPointF cursorInLayer() const;
    // What painters may cull to: the repainted part of the widget.
    QRect cullRect() const;
    // The part of the layer under the repainted part of the widget (grown by a pixel), in layer pixels: the
    // bounding box of that rectangle mapped back. Nothing when the view cannot be inverted, and then nothing may
    // be culled.
    std::optional<QRectF> visibleLayerRect() const;
};

// The layer colour the painters start from: the layer's colour text, or (255, 220, 0) when it names no colour.
QColor layerPaintColor(const ProjectImage &layer);

// The colour with its alpha set from a fraction (clamped to 0..1).
QColor withAlphaF(QColor color, double alpha);
QColor withAlpha(QColor color, int alpha);
