#pragma once

#include "canvaspaintframe.h"
#include "measurement.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <functional>

class DimensionTool;
class LayerSpatialIndex;
class ProjectImage;
class QPainter;

// The dimensions stored for the active layer and the one being placed, and the snap targets the dimension tool
// offers while it runs.

struct MeasurementPaintItem {
    Measurement measurement;
    bool preview = false;
    bool selected = false;
};

// The measurements of the tool's list that belong to the layer (the one at selectedIndex in that list
// selected), then the running dimension with its live length as a preview once it has a start point.
QList<MeasurementPaintItem> buildMeasurementPaintItems(const DimensionTool &tool, const ProjectImage &layer,
                                                       int selectedIndex);

// Each dimension: extension line, dimension line with ticks and open arrowheads, and its value (" mm") with the
// comment in a box above the middle.
void drawMeasurements(QPainter &painter, const QTransform &view, const QList<MeasurementPaintItem> &items);

struct DimensionSnapTarget {
    QPointF center; // widget pixels
    QColor color;
    double halfLength = 5.0;
    bool ring = false;
};

struct DimensionSnapTargets {
    bool active = false;
    QRectF clip; // the layer picture on screen
    QList<QLineF> segments;
    QList<DimensionSnapTarget> targets;
    bool snapped = false;
    QPointF snappedPoint; // widget pixels
};

// The canvas's dimension snap: the layer point a layer point snaps to.
using DimensionSnapFunction = std::function<QPointF(const QPointF &layerPoint)>;

// While the dimension tool runs on a CAD layer (kind compared trimmed and upper-cased): the trace segments, then
// targets at every trace point, pad centre and VIA centre that reach the clip (looked up through the index when
// one is given), and the snapped point of the cursor when it lies more than 0.01 pixels from the cursor.
DimensionSnapTargets buildDimensionSnapTargets(const ProjectImage &layer, bool dimensionToolActive,
                                               const CanvasPaintFrame &frame, const QRectF &layerWidgetRect,
                                               const DimensionSnapFunction &snap, LayerSpatialIndex *index = nullptr);
void drawDimensionSnapTargets(QPainter &painter, const DimensionSnapTargets &targets);
