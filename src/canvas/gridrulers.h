#pragma once

#include "canvasgridsettings.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class ProjectImage;
class QPainter;

// The two reference layers of the canvas that follow a layer's calibration: the grid over the layer picture (in
// millimetres or pixels) and the millimetre rulers along the top and left edges of the widget.

// The lines of the grid: x = firstX + k * step and y = firstY + k * step in grid space, within the grid
// rectangle, mapped into the widget by the transform and clipped to the picture on screen.
struct GridLines {
    QRectF clip;     // the layer picture on screen
    QColor colour;   // with its alpha
    QRectF gridRect; // the layer image in grid space
    QTransform transform;
    double firstX = 0.0;
    double firstY = 0.0;
    double step = 0.0;

    friend bool operator==(const GridLines &, const GridLines &) = default;
};

// What the grid of a layer is built from.
struct GridInput {
    CanvasGridSettings settings; // normalised
    const ProjectImage *layer = nullptr;
    QRectF layerImageRect;  // layer pixels
    QRectF layerWidgetRect; // the layer picture on screen
    QTransform view;        // layer pixels to widget
    double zoom = 1.0;
};

// Nothing when the grid is hidden or transparent, or has no step (a millimetre grid on an uncalibrated layer).
// Lines stay at least 4 widget pixels apart: the step grows by whole multiples, keeping the lines on the same
// nodes.
std::optional<GridLines> buildGridLines(const GridInput &input);
// Only the lines that pass through the clip are drawn.
void drawGridLines(QPainter &painter, const GridLines &grid);

struct RulerTick {
    double position = 0.0; // widget pixels along the ruler
    qint64 value = 0;      // whole millimetres from the origin
    bool major = false;    // labelled
};

struct RulerTicks {
    int width = 0;
    int height = 0;
    int band = 28; // thickness of both rulers
    QList<RulerTick> xTicks;
    QList<RulerTick> yTicks;
};

// The rulers of a calibrated layer: a tick per millimetre from the origin along each edge where the picture lies,
// a major tick every 10 ticks. Ticks that would lie closer than 2 widget pixels are thinned to every 10th, 100th
// ... millimetre, so that no calibration or zoom makes a ruler hold more ticks than it has pixels. Ticks inside
// the corner square or beyond the widget are left out. Nothing without a usable calibration.
std::optional<RulerTicks> buildRulerTicks(const ProjectImage *layer, const QTransform &view,
                                          const QRectF &layerWidgetRect, const QPointF &origin,
                                          const QSize &widgetSize);
void drawRulers(QPainter &painter, const RulerTicks &rulers);
