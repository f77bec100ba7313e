#pragma once

#include "copperarea.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

class ProjectImage;

// Copper voids built from the user's geometry on a layer.
namespace CopperVoid {

// A "POLYGON" void with a new id ("copper_void_" and a UUID) through the points (layer pixels); a last point
// equal to the first is dropped.
CopperArea makeVoidArea(const QList<QPointF> &points);
// Stores the points as the void's vertices, their rounded copy as its outline, and clears the placement offset.
void setVoidPoints(CopperArea &area, const QList<QPointF> &points);
// The centre line through the points in the layer's millimetres; a Catmull-Rom curve when spline is set and
// there are more than two points.
QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline);
// The centre line widened by widthMillimeters with round caps and joins, as one void ("STROKE" or
// "SPLINE_STROKE"); the empty record (no id) for fewer than 2 points, a width that is not finite or not above
// 0, an uncalibrated layer, or a stroke that is not one polygon.
CopperArea makeSeparationStroke(const ProjectImage &layer, const QList<QPointF> &points, double widthMillimeters,
                                bool spline);

} // namespace CopperVoid
