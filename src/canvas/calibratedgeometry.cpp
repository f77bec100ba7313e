/*
 * Builds circles and strokes that are true in the calibrated frame of a layer and returns them in
 * layer pixels, and paints large paths with their outline split up. Both builders work in the
 * calibrated frame and map the result back with the inverse of the layer's directional
 * calibration, so a different scale per direction distorts the shape in pixels but not in physical
 * size. The painting function is independent of them and works on any path.
 */
#include "calibratedgeometry.h"

#include "projectimage.h"
#include "separatedpaths.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// The unit rule of the program: an uncalibrated layer counts 10 pixels per millimetre.
constexpr double kUncalibratedMillimetersPerPixel = 0.1;

// A calibration that cannot be inverted yields the identity, so the shape is returned without
// being mapped back.
QTransform inverseOrIdentity(const QTransform &transform) {
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    return invertible ? inverse : QTransform();
}

} // namespace

QPainterPath calibratedCirclePath(const ProjectImage &layer, const QPointF &centre, double radius) {
    QPainterPath circle;
    circle.addEllipse(QPointF(0.0, 0.0), radius, radius);
    // The left factor applies first: the circle, drawn around the origin, is taken out of the
    // calibrated frame and only then moved. The centre is already in layer pixels and must not be
    // scaled. If calibration doubles x, a radius of 10 becomes 5 across and 10 down.
    const QTransform toLayer =
        inverseOrIdentity(layer.directionalCalibrationTransform()) * QTransform::fromTranslate(centre.x(), centre.y());
    return toLayer.map(circle);
}

QPainterPath strokedPolylineOutline(const ProjectImage &layer, const QList<QPointF> &points, double widthMillimeters) {
    if (points.isEmpty())
        return QPainterPath();
    const QTransform calibration = layer.directionalCalibrationTransform();
    QPainterPath polyline;
    polyline.moveTo(calibration.map(points.first()));
    for (qsizetype i = 1; i < points.size(); ++i)
        polyline.lineTo(calibration.map(points.at(i)));

    // Without a usable scale the width would be divided by almost nothing and flood the whole canvas.
    double scale = layer.millimetersPerPixel();
    // Also catches NaN, for which scale > 0.0 is false.
    if (!std::isfinite(scale) || !(scale > 0.0))
        scale = kUncalibratedMillimetersPerPixel;
    QPainterPathStroker stroker;
    // Millimetres become units of the calibrated frame: 0.5 mm at 0.1 mm per pixel is a pen 5
    // wide.
    stroker.setWidth(widthMillimeters / std::max(scale, 1e-12));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return inverseOrIdentity(calibration).map(stroker.createStroke(polyline));
}

void fillPathClippedStroke(QPainter *painter, const QPainterPath &path, bool filled) {
    if (!painter)
        return;
    if (!filled) {
        painter->drawPath(path);
        return;
    }
    painter->fillPath(path, painter->brush());
    const QPen pen = painter->pen();
    // Without a visible pen the fill is all there is to draw.
    if (pen.style() == Qt::NoPen || pen.color().alpha() <= 0)
        return;

    const QBrush brush = painter->brush();
    // The area is already filled; with the brush left on, drawPolygon would fill each polygon
    // again. The brush is put back at the end.
    painter->setBrush(Qt::NoBrush);
    const bool clipping = painter->hasClipping();
    QRectF clip;
    if (clipping) {
        // The clip grows by the reach of a mitred corner: a pen 3 wide with a miter limit of 2
        // gives 3 * 4 = 12. Thin pens, and those of width 0, get at least 2.
        const double margin = std::max(pen.widthF() * std::max(2.0 * pen.miterLimit(), 2.0), 2.0);
        clip = painter->clipBoundingRect().adjusted(-margin, -margin, margin, margin);
    }
    // Each polygon is a copy, because closing it may append a point.
    for (QPolygonF polygon : subpathPolygons(path)) {
        if (clipping && !polygon.boundingRect().intersects(clip))
            continue;
        if (!polygon.isEmpty()) {
            const QPointF first = polygon.first();
            const QPointF last = polygon.last();
            if (!qFuzzyCompare(first.x(), last.x()) || !qFuzzyCompare(first.y(), last.y()))
                polygon.append(first);
        }
        painter->drawPolygon(polygon, Qt::OddEvenFill);
    }
    painter->setBrush(brush);
}
