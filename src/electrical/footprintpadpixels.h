#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "projectimage.h"
#include "tracesegmentindex.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// Pads of a placed footprint on its CAD layer, in layer pixels. Only a calibrated layer can place them: a pad's
// size is in millimetres.
namespace Electrical {

// A point in millimetres relative to the pad's centre (unrotated) placed in layer pixels: the pad's rotation
// and centre, then the component's side, mirroring, rotation and position, then the layer's calibration.
QPointF footprintPadPointToLayerPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad, const QPointF &millimeters);

// True when the pad can be placed on the layer: a calibrated layer and a pad wider and higher than 0.
bool canPlaceFootprintPad(const ProjectImage &layer, const ComponentLibrary::FootprintPad &pad);

// The bounding rectangle of the pad's four placed corners, whatever its shape; empty when it cannot be placed.
QRectF footprintPadBoundsPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                            const ComponentLibrary::FootprintPad &pad);

// The pad's copper in layer pixels: the very outline the fill clears and the Gerber flashes
// (footprintPadCopperPath: an ellipse for ROUND, a stadium for OVAL, rounded corners for ROUNDED_RECTANGLE, the
// rectangle otherwise), placed by the component and taken into the layer's pixels. Empty when the pad cannot
// be placed.
QPainterPath footprintPadOutlinePx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad);

// True when the box of some segment of the trace (its points as tracePoint gives them), grown by the margin,
// meets the rectangle (edges included); false for a trace of fewer than 2 points.
bool traceSegmentBoxesTouch(const CADTrace &trace, const QRectF &rect, double margin);
// The same with the trace's points (tracePolygon) at hand and, for a long trace, the index of its segments.
bool traceSegmentBoxesTouch(const QPolygonF &points, const TraceSegmentIndex *segments, const QRectF &rect,
                            double margin, UniformGrid::Scratch &scratch);

} // namespace Electrical
