#include "footprintpadpixels.h"

#include "objectidentity.h"

#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace Electrical {

namespace {

constexpr int kRoundPoints = 48;

// Points of a half circle of the stadium: from `fromStep` to `fromStep` + kRoundPoints / 2 (inclusive) steps of
// 2π / kRoundPoints around the centre.
void appendHalfCircle(QPolygonF &points, const QPointF &centre, double radius, int fromStep) {
    for (int i = 0; i <= kRoundPoints / 2; ++i) {
        const double angle = 2.0 * std::numbers::pi * double(fromStep + i) / kRoundPoints;
        const QPointF p(centre.x() + std::cos(angle) * radius, centre.y() + std::sin(angle) * radius);
        if (points.isEmpty() || points.last() != p)
            points.append(p);
    }
}

// The pad's outline in pad-local millimetres.
QPolygonF localOutline(const ComponentLibrary::FootprintPad &pad) {
    using ComponentLibrary::PadShape;
    const double w = pad.size_mm.width();
    const double h = pad.size_mm.height();
    QPolygonF points;
    if (pad.shape == PadShape::ROUND) {
        for (int i = 0; i < kRoundPoints; ++i) {
            const double angle = double(i) * 2.0 * std::numbers::pi / kRoundPoints;
            points.append(QPointF(std::cos(angle) * w / 2.0, std::sin(angle) * h / 2.0));
        }
    } else if (pad.shape == PadShape::OVAL) {
        // Straight sides along the longer axis, a half circle of the shorter side's diameter at each end.
        if (w >= h) {
            const double a = w / 2.0 - h / 2.0;
            appendHalfCircle(points, QPointF(a, 0.0), h / 2.0, -kRoundPoints / 4);
            appendHalfCircle(points, QPointF(-a, 0.0), h / 2.0, kRoundPoints / 4);
        } else {
            const double b = h / 2.0 - w / 2.0;
            appendHalfCircle(points, QPointF(0.0, b), w / 2.0, 0);
            appendHalfCircle(points, QPointF(0.0, -b), w / 2.0, kRoundPoints / 2);
        }
        if (points.size() > 1 && points.first() == points.last())
            points.removeLast();
    } else {
        points << QPointF(-w / 2.0, -h / 2.0) << QPointF(w / 2.0, -h / 2.0) << QPointF(w / 2.0, h / 2.0)
               << QPointF(-w / 2.0, h / 2.0);
    }
    return points;
}

} // namespace

QPointF footprintPadPointToLayerPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad, const QPointF &millimeters) {
    const double a = pad.rotation_degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const QPointF footprint(millimeters.x() * c - millimeters.y() * s + pad.center_mm.x(),
                            millimeters.x() * s + millimeters.y() * c + pad.center_mm.y());
    return layer.mapMillimetersToPixel(mapComponentPointToBoard(instance, footprint));
}

bool canPlaceFootprintPad(const ProjectImage &layer, const ComponentLibrary::FootprintPad &pad) {
    return layer.millimetersPerPixel() > 0.0 && pad.size_mm.width() > 0.0 && pad.size_mm.height() > 0.0;
}

QRectF footprintPadBoundsPx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                            const ComponentLibrary::FootprintPad &pad) {
    if (!canPlaceFootprintPad(layer, pad))
        return QRectF();
    const double w = pad.size_mm.width() / 2.0;
    const double h = pad.size_mm.height() / 2.0;
    QPolygonF corners;
    for (const QPointF &corner : {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)})
        corners.append(footprintPadPointToLayerPx(layer, instance, pad, corner));
    return corners.boundingRect();
}

QPainterPath footprintPadOutlinePx(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad) {
    if (!canPlaceFootprintPad(layer, pad))
        return QPainterPath();
    QPolygonF placed;
    for (const QPointF &point : localOutline(pad))
        placed.append(footprintPadPointToLayerPx(layer, instance, pad, point));
    QPainterPath outline;
    outline.addPolygon(placed);
    outline.closeSubpath();
    return outline;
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
        if (touches)
            return;
        const QRectF box =
            QRectF(points.at(i), points.at(i + 1)).normalized().adjusted(-margin, -margin, margin, margin);
        touches = box.left() <= rect.right() && rect.left() <= box.right() && box.top() <= rect.bottom() &&
                  rect.top() <= box.bottom();
    });
    return touches;
}

} // namespace Electrical
