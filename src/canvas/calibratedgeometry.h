#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

class ProjectImage;
class QPainter;

// Geometry of objects with a physical size on a layer whose calibration may differ by direction: a true
// circle or a true stroke of the calibrated frame, taken back into layer pixels. Pure functions.

// The ellipse a circle of the given radius (in calibrated units) occupies in layer pixels around centre.
QPainterPath calibratedCirclePath(const ProjectImage &layer, const QPointF &centre, double radius);

// The filled outline, in layer pixels, of the polyline stroked widthMillimeters wide with round caps and joins.
// A layer without a usable scale counts 10 pixels per millimetre, so its strokes keep a sane width.
QPainterPath strokedPolylineOutline(const ProjectImage &layer, const QList<QPointF> &points, double widthMillimeters);

// Fills the path with the painter's brush in one call and strokes its outline polygon by polygon, skipping
// polygons whose stroke cannot reach the clip area. With filled false it simply draws the path.
void fillPathClippedStroke(QPainter *painter, const QPainterPath &path, bool filled);
