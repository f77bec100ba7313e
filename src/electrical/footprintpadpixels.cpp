/*
 * Places footprint pads on a layer in pixels, as a bounding box or as an outline, and offers a
 * cheap test of a trace against a rectangle. Box and outline share one placement check and come
 * back empty when it fails. The trace test compares boxes only, so a hit means that the trace may
 * touch, not that it does.
 */
#include "footprintpadpixels.h"

#include "footprintpadgeometry.h"
#include "objectidentity.h"

#include <QPolygonF>
#include <QTransform>

namespace Electrical {

QPointF footprintPadPointToLayerPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad, const QPointF &millimeters) {
    const QPointF footprint = ComponentLibrary::footprintPadTransform(pad).map(millimeters);
    return layer.mapMillimetersToPixel(mapComponentPointToBoard(instance, footprint));
}

bool canPlaceFootprintPad(const ProjectImage &layer, const ComponentLibrary::FootprintPad &pad) {
    // A NaN scale or size fails these comparisons too, so it is refused like 0.
    return layer.millimetersPerPixel() > 0.0 && pad.size_mm.width() > 0.0 && pad.size_mm.height() > 0.0;
}

QRectF footprintPadBoundsPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                            const ComponentLibrary::FootprintPad &pad) {
    if (!canPlaceFootprintPad(layer, pad))
        return QRectF();
    const double w = pad.size_mm.width() / 2.0;
    const double h = pad.size_mm.height() / 2.0;
    QPolygonF corners;
    // A 2 by 1 mm pad has corners at ±1 and ±0.5 mm; turned by 90° in all, at 0.1 mm per pixel,
    // its box is 10 by 20 pixels.
    for (const QPointF &corner : {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)})
        corners.append(footprintPadPointToLayerPx(layer, instance, pad, corner));
    return corners.boundingRect();
}

QPainterPath footprintPadOutlinePx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad) {
    if (!canPlaceFootprintPad(layer, pad))
        return QPainterPath();
    // The layer's millimetres to its pixels is one affine map: the pad's curves stay exact through it.
    bool invertible = false;
    const QTransform toPixels = layer.pixelToMillimeterTransform().inverted(&invertible);
    const QPainterPath copper = footprintPadCopperPath(instance, pad);
    return invertible ? toPixels.map(copper) : copper;
}

bool traceSegmentBoxesTouch(const CADTrace &trace, const QRectF &rect, double margin) {
    UniformGrid::Scratch scratch;
    return traceSegmentBoxesTouch(tracePolygon(trace), nullptr, rect, margin, scratch);
}

bool traceSegmentBoxesTouch(const QPolygonF &points, const TraceSegmentIndex *segments, const QRectF &rect,
                            double margin, UniformGrid::Scratch &scratch) {
    if (points.size() < 2)
        return false;
    bool touches = false;
    visitSegmentsNear(segments, int(points.size() - 1), segmentSearchBox(rect, margin), scratch, [&](int i) {
        // Nothing returned here ends the walk, so segments after the first match are just passed
        // over.
        if (touches)
            return;
        // A segment from x 10 to x 0 has a negative width; unless normalized, growing it would
        // move its edges inwards.
        const QRectF box =
            QRectF(points.at(i), points.at(i + 1)).normalized().adjusted(-margin, -margin, margin, margin);
        // Inclusive comparisons also accept a box without height (a horizontal segment at margin
        // 0), which QRectF::intersects would reject.
        touches = box.left() <= rect.right() && rect.left() <= box.right() && box.top() <= rect.bottom() &&
                  rect.top() <= box.bottom();
    });
    return touches;
}

} // namespace Electrical
