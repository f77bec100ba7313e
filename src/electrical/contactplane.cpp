/*
 * Carries a layer, its traces and its VIAs into the plane where contacts are measured, and draws a
 * VIA's circle from that plane back into layer pixels. Traces and VIAs need the matrix of the
 * original layer, since the plane copy holds only the identity.
 */
#include "contactplane.h"

#include "pointhelpers.h"

namespace Electrical {

bool usesCalibratedPlane(const ProjectImage &layer) {
    return !layer.directionalCalibrationTransform().isIdentity();
}

ProjectImage calibratedPlaneLayer(const ProjectImage &layer) {
    ProjectImage plane = layer;
    plane.setDirectionalCalibration(layer.millimetersPerPixel(), QTransform());
    return plane;
}

CADTrace mapTraceToPlane(const CADTrace &trace, const QTransform &matrix) {
    CADTrace mapped = trace;
    const QPolygonF points = matrix.map(tracePolygon(trace));
    mapped.precise_points.clear();
    mapped.points.clear();
    mapped.precise_points.reserve(points.size());
    mapped.points.reserve(points.size());
    for (const QPointF &point : points) {
        mapped.precise_points.append(point);
        mapped.points.append(roundPointClamped(point));
    }
    // The mapped points already include the offset; keeping it would shift the trace twice.
    mapped.placement_offset_px = QPointF(0.0, 0.0);
    return mapped;
}

CADVia mapViaToPlane(const CADVia &via, const QTransform &matrix) {
    CADVia mapped = via;
    const QPointF centre = matrix.map(viaCentre(via));
    mapped.precise_image_center = centre;
    mapped.center = roundPointClamped(centre);
    return mapped;
}

QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center.has_value() ? *via.precise_image_center : QPointF(via.center);
}

} // namespace Electrical

namespace Electrical {

double viaContactRadius(const CADVia &via) {
    // A comparison with NaN is false, so NaN takes the 0.5 branch, as a radius of 0.3 does.
    return via.radius_px > 0.5 ? via.radius_px : 0.5;
}

QPainterPath viaContactCircle(const ProjectImage &layer, const CADVia &via) {
    const double radius = viaContactRadius(via);
    QPainterPath circle;
    circle.addEllipse(QPointF(0.0, 0.0), radius, radius);
    bool invertible = false;
    const QTransform inverse = layer.directionalCalibrationTransform().inverted(&invertible);
    // With a matrix that doubles x, a radius of 3 becomes an ellipse reaching 1.5 pixels in x and
    // 3 in y.
    if (invertible && !inverse.isIdentity())
        circle = inverse.map(circle);
    return circle;
}

QPainterPath viaContactOutline(const ProjectImage &layer, const CADVia &via) {
    // The centre is already in layer pixels, so it is added after the inverse mapping.
    return viaContactCircle(layer, via).translated(viaCentre(via));
}

} // namespace Electrical
