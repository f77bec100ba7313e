#pragma once

#include "copperarea.h"
#include "projectimage.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

namespace CopperVoid {

// A copper void of shape "POLYGON" with a new id ("copper_void_" and a UUID) through the points (layer pixels);
// a last point equal to the first is dropped.
CopperArea makeVoidArea(const QList<QPointF> &points);

// Stores the points as the void's precise outline, their rounded copies as its outline, and no offset.
void setVoidPoints(CopperArea &area, const QList<QPointF> &points);

// The centre line through the points (layer pixels) in the layer's millimetres: straight segments, or with
// spline set and more than two points a Catmull-Rom curve through all of them.
QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline);

// The void a separation stroke cuts: the centre line widened by widthMillimeters with round ends, as one
// polygon, shape "STROKE" or "SPLINE_STROKE". The empty record (no id) for fewer than two points, a width that is
// not a positive number, an uncalibrated layer, or a stroke that does not form exactly one polygon.
CopperArea makeSeparationStroke(const ProjectImage &layer, const QList<QPointF> &points, double widthMillimeters,
                                bool spline);

} // namespace CopperVoid
