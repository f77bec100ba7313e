#pragma once

#include "cadobjects.h"
#include "projectimage.h"
#include "tracesegmentindex.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

// Where two copper objects of one layer touch. All geometry is in layer pixels.
namespace Electrical {

// The answer of a terminal search on a trace.
struct TerminalContact {
    bool found = false;
    QString terminal;      // "START", "END", "SEGMENT:<i>"; empty when nothing was found
    int segmentIndex = -1; // 0 for START, point count - 2 for END, i for a segment
    double distance = 0.0; // pixels of the plane in which the search ran
};

// A shape grown by a reach. Large polygons keep the grown outline apart in `stroke` because uniting them is
// expensive; containment is then decided against both.
struct ContactShape {
    QPainterPath path;
    QPainterPath stroke;
    QRectF bounds;

    // True when the point lies in `path` or in `stroke`.
    bool contains(const QPointF &point) const;
};

// Half a pixel, but never less than 0.01 mm nor more than 0.05 mm; 1 pixel on an uncalibrated layer.
double defaultContactTolerance(const ProjectImage &layer);

// Half the trace width in pixels (an uncalibrated layer counts 10 pixels per millimetre), at least 0.5.
double traceHalfWidthPx(const ProjectImage &layer, const CADTrace &trace);

// Distance from p to the segment a-b; a segment shorter than 1e-3 pixel counts as the point a.
double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b);
// pointSegmentDistance(p, a, b) <= radius, the same answer without a square root where the squared distance leaves
// no doubt (the hot test of the contact searches).
bool pointSegmentWithin(const QPointF &p, const QPointF &a, const QPointF &b, double radius);

// Where a VIA touches a trace: an end within reach first (START before END), else the nearest segment within
// reach (lowest index among equals). The reach is the trace's half width, the VIA radius and the tolerance.
TerminalContact traceViaTerminal(const ProjectImage &layer, const CADTrace &trace, const CADVia &via, double tolerance);

// Where a closed shape touches a trace: an end inside the grown shape, else the touching segment that passes
// closest to the centre of the shape's bounding box.
TerminalContact traceShapeTerminal(const ProjectImage &layer, const CADTrace &trace, const QPainterPath &shape,
                                   double tolerance);

// traceShapeTerminal on the pad's outline.
TerminalContact tracePadTerminal(const ProjectImage &layer, const CADTrace &trace, const CADPad &pad, double tolerance);

ContactShape buildContactShape(const QPainterPath &shape, double reach);

// The same shape with the grown outline always kept apart. Containment in it and intersection with it answer
// exactly as for the united shape (a point lies in a union when it lies in either part), without the cost of
// the union; the detectors use this form.
ContactShape buildContactShapeApart(const QPainterPath &shape, double reach);

// traceViaTerminal for a layer, trace and VIA already in a plane with the identity matrix.
TerminalContact traceViaTerminalInPlane(const ProjectImage &plane, const CADTrace &trace, const CADVia &via,
                                        double tolerance);
// The same with the trace's points (tracePolygon) at hand and, for a long trace, the index of its segments.
TerminalContact traceViaTerminalInPlane(const ProjectImage &plane, const CADTrace &trace, const QPolygonF &points,
                                        const TraceSegmentIndex *segments, const CADVia &via, double tolerance,
                                        UniformGrid::Scratch &scratch);

} // namespace Electrical
