#pragma once

#include "copperarea.h"
#include "projectimage.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// Copper void records built from what the user drew. A void removes copper pour from one CAD layer without
// cutting board material; a separation stroke ("STROKE", "SPLINE_STROKE") is a void that cuts a manual copper
// area into islands. Every record holds layer pixels; sizes given in millimetres are mapped with the layer's
// pixel-to-millimetre transform. A build that fails returns a default CopperArea, which isValidVoid refuses.
namespace CopperVoid {

// The tool numbers of the void editor and its callers.
enum Shape {
    Circle = 0,
    Rectangle = 1,
    Polygon = 2,
    SeparationStroke = 3,
};

// A "POLYGON" void with a new id ("copper_void_" and a UUID) through the points (layer pixels); a last point
// equal to the first (a closing click) is dropped.
CopperArea makeVoidArea(const QList<QPointF> &points);

// Stores the points as the void's exact outline, its rounded integer outline beside them, and no offset.
void setVoidPoints(CopperArea &area, const QList<QPointF> &points);

// Shape Circle: a "CIRCLE" void of 192 vertices centred on the anchor with the diameter `size`; any other
// shape: a "RECTANGLE" void `size` wide and `height` high with its top-left corner on the anchor. Anchor and
// sizes in millimetres.
CopperArea makeShapeVoid(const ProjectImage &layer, int shape, const QPointF &anchorMillimeters, double size,
                         double height);

// A separation stroke along the centreline (layer pixels) widened to `widthMillimeters` with round caps and
// joins; "SPLINE_STROKE" through a Catmull-Rom curve when `spline` is set. Empty for fewer than two points, a
// width that is not finite and positive, an uncalibrated layer, or a stroke that does not widen to exactly
// one ring (a stroke that loops back on itself encloses a hole).
CopperArea makeSeparationStroke(const ProjectImage &layer, const QList<QPointF> &centreline, double widthMillimeters,
                                bool spline);

// The centreline of a stroke in millimetres: straight segments, or with `spline` and more than two points a
// uniform Catmull-Rom curve through every point. One or no point gives a path holding only its start.
QPainterPath strokeCenterline(const ProjectImage &layer, const QList<QPointF> &points, bool spline);

// The bounding rectangle, in millimetres, of the area's outline polygon.
QRectF voidBoundsMillimeters(const ProjectImage &layer, const CopperArea &area);

// A separation stroke is a copper void of shape "STROKE" or "SPLINE_STROKE".
bool isSeparationStroke(const CopperArea &area);

} // namespace CopperVoid
