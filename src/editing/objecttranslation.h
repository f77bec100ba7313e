#pragma once

#include "cadobjects.h"
#include "copperarea.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

// Moving objects in layer pixels. Traces, pads and copper areas keep their stored integer geometry on whole
// pixels and carry the rest of a displacement in their placement offset, so that repeated moves by fractions of
// a pixel add up exactly instead of being rounded away one by one. A placement offset with a coordinate that is
// not finite counts as (0, 0).

// Every integer and exact point, outline control and corner control point moves by the whole-pixel part of
// offset + displacement; the offset keeps the rest.
void translateTrace(CADTrace &trace, const QPointF &displacement);
// The same with the outline vertices and the copper void points.
void translateCopperArea(CopperArea &area, const QPointF &displacement);
// The pad rectangle moves by the whole-pixel part of offset + displacement; the offset keeps the rest.
void translatePad(CADPad &pad, const QPointF &displacement);
// The exact centre becomes the point; the integer centre the point rounded half away from zero.
void setViaCenter(CADVia &via, const QPointF &point);

// A rectangle of the size centred on the point (to half a pixel for an odd size), its corners kept inside the
// int range.
QRect centredPixelRect(const QPoint &centre, const QSize &size);
