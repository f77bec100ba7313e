/*
 * Computes the mapping from layer pixels to widget pixels, its inverse, and new zoom and pan
 * values for wheel, zoom-at-point and fit. canvasViewPlacement copies what is needed from a layer
 * into a plain value; the base and fine stages are worked out from that value, and
 * canvasViewTransform joins them with zoom and pan into one matrix. The mapping functions take
 * that matrix, so it has to be rebuilt after a change of placement, zoom or pan. Nothing is kept
 * between calls: the zoom functions return a new view and leave storing it to the caller.
 */
#include "canvasviewtransform.h"

#include "imagecanvastransform.h"
#include "pointhelpers.h"
#include "projectimage.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

CanvasViewPlacement canvasViewPlacement(const ProjectImage *layer, const QSize &pictureSize, bool showingOriginal) {
    CanvasViewPlacement placement;
    placement.pictureSize = pictureSize;
    if (!layer)
        return placement;
    placement.hasLayer = true;
    if (showingOriginal) {
        placement.rotationDegrees = layer->sourceViewRotationDegrees;
        placement.mirrorHorizontal = layer->sourceViewMirrorHorizontal;
        placement.mirrorVertical = layer->sourceViewMirrorVertical;
    } else {
        placement.rotationDegrees = layer->canvasRotationDegrees();
        placement.mirrorHorizontal = layer->isMirroredHorizontally();
        placement.mirrorVertical = layer->isMirroredVertically();
    }
    // While the original is shown, the fine values below are still copied, but this flag makes
    // canvasFineTransform ignore them.
    placement.fineEnabled = !showingOriginal && !pictureSize.isEmpty();
    placement.pivotAnchor = layer->rotationPivotAnchor();
    placement.fineRotationDegrees = layer->canvasFineRotationDegrees();
    placement.fineScale = layer->canvasFineScale();
    placement.fineTranslationX = layer->canvasFineTranslationX();
    placement.fineTranslationY = layer->canvasFineTranslationY();
    return placement;
}

// A default QSize is -1 x -1, so expandedTo lifts the sides to 0 before the turn uses them.
QPointF canvasBasePoint(const CanvasViewPlacement &placement, const QPointF &point) {
    if (!placement.hasLayer)
        return point;
    // Without a picture the turn works on a 0 x 0 size.
    return baseCanvasPoint(placement.pictureSize.expandedTo(QSize(0, 0)), placement.rotationDegrees,
                           placement.mirrorHorizontal, placement.mirrorVertical, point);
}

QTransform canvasFineTransform(const CanvasViewPlacement &placement) {
    if (!placement.hasLayer || !placement.fineEnabled || placement.pictureSize.isEmpty())
        return QTransform();
    // The fine stage works on points that have already been turned and mirrored, so the pivot has
    // to go through the base stage first.
    const QPointF pivot = canvasBasePoint(placement, imagePivotAnchor(placement.pictureSize, placement.pivotAnchor));
    return fineCanvasTransform(pivot, placement.fineRotationDegrees, placement.fineScale, placement.fineTranslationX,
                               placement.fineTranslationY);
}

QTransform canvasViewTransform(const CanvasViewPlacement &placement, const CanvasZoomPan &view) {
    if (placement.pictureSize.isEmpty())
        return QTransform();
    const double w = placement.pictureSize.width();
    const double h = placement.pictureSize.height();
    // The matrix is solved from the picture's four corners, so the base stage is needed only as a
    // point function. An empty picture was turned away above because its corners would coincide.
    const QPolygonF source{QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(w, h), QPointF(0.0, h)};
    const QTransform fine = canvasFineTransform(placement);
    QPolygonF target;
    // The order is base, fine, zoom, pan. A corner at (100, 50) after the fine stage, with zoom 2
    // and pan (10, -5), lands at (210, 95).
    for (const QPointF &corner : source)
        target.append(fine.map(canvasBasePoint(placement, corner)) * view.zoom + QPointF(view.panOffset));
    QTransform result;
    if (!QTransform::quadToQuad(source, target, result))
        return QTransform();
    return result;
}

QPointF canvasMapToImage(const QTransform &view, const QPointF &widgetPoint) {
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return QPointF(-1.0, -1.0);
    return inverse.map(widgetPoint);
}

QPoint canvasMapToScene(const QTransform &view, const QPoint &widgetPoint, const QRectF &layerImageRect) {
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return QPoint(-1, -1);
    const QPointF p = inverse.map(QPointF(widgetPoint));
    // Both coordinates must be negative for a miss: (-5, 20) is still rounded and returned. So is
    // (-3, -4) when the layer rectangle starts at (-10, -10) and contains it.
    if (p.x() < 0.0 && p.y() < 0.0 && !layerImageRect.contains(p))
        return QPoint(-1, -1);
    return roundPointClamped(p);
}

QRectF canvasMapImageRectToWidget(const QTransform &view, const QRect &rect) {
    // QRectF keeps the integer width and height, so a one-pixel rect covers a full pixel and not a
    // point.
    return transformedRectBounds(view, QRectF(rect));
}

QPointF canvasViewCenterInImage(const QTransform &view, const QRect &widgetRect) {
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return QPointF(0.0, 0.0);
    // QRect::center() is an integer point: an 800 x 600 widget at the origin gives (399, 299).
    // canvasZoomAt uses the same centre.
    return inverse.map(QPointF(widgetRect.center()));
}

static double clampedZoom(double zoom) {
    // A NaN fails the comparison in std::min and comes out as the maximum, 10.
    return std::max(kCanvasMinimumZoom, std::min(kCanvasMaximumZoom, zoom));
}

// Keeps the layer point under the cursor in place: its distance from the pan offset grows by z1 /
// z0, and the pan takes up the difference. With the cursor at (200, 100), no pan and zoom 1 to
// 1.15, the distance becomes (230, 115) and the pan (-30, -15). The current zoom must not be 0, as
// it is a divisor.
CanvasZoomPan canvasWheelZoom(const CanvasZoomPan &view, const QPointF &cursor, int verticalAngleDelta) {
    if (verticalAngleDelta == 0)
        return view;
    const QPoint c = roundPointClamped(cursor);
    const double z0 = view.zoom;
    // Only the sign of the delta counts, not its size. A fit may have left the zoom outside the
    // limits; the next step brings it back, so 0.05 becomes 0.1.
    const double z1 = clampedZoom(verticalAngleDelta > 0 ? z0 * kCanvasWheelFactor : z0 / kCanvasWheelFactor);
    const QPoint scaled = roundPointClamped(
        QPointF((double(c.x()) - view.panOffset.x()) * z1 / z0, (double(c.y()) - view.panOffset.y()) * z1 / z0));
    const QPoint pan = roundPointClamped(QPointF(double(c.x()) - scaled.x(), double(c.y()) - scaled.y()));
    return CanvasZoomPan{z1, pan};
}

std::optional<CanvasZoomPan> canvasZoomAt(const CanvasViewPlacement &placement, double zoom, const QPointF &layerPoint,
                                          const QRect &widgetRect) {
    // Written as a negated comparison so that NaN is refused too.
    if (placement.pictureSize.isEmpty() || !(zoom > 0.0))
        return std::nullopt;
    const double z = clampedZoom(zoom);
    const QPointF p = canvasBasePoint(placement, layerPoint);
    const QPoint centre = widgetRect.center();
    // With the centre at (399, 299), zoom 2 and a base point of (100, 50), the pan is (199, 199).
    return CanvasZoomPan{z, roundPointClamped(QPointF(centre.x() - z * p.x(), centre.y() - z * p.y()))};
}

std::optional<CanvasZoomPan> canvasFitToWindow(const CanvasViewPlacement &placement, const QRectF &layerImageRect,
                                               const QSize &widgetSize) {
    if (placement.pictureSize.isEmpty() || widgetSize.width() <= 0 || widgetSize.height() <= 0)
        return std::nullopt;
    const QTransform fine = canvasFineTransform(placement);
    const QPointF corners[] = {layerImageRect.topLeft(), layerImageRect.topRight(), layerImageRect.bottomRight(),
                               layerImageRect.bottomLeft()};
    QPolygonF mapped;
    for (const QPointF &corner : corners)
        mapped.append(fine.map(canvasBasePoint(placement, corner)));
    const QRectF bounds = mapped.boundingRect();
    // A flat rectangle would make the divisions below run by zero.
    if (!bounds.isValid() || !(bounds.width() > 0.0) || !(bounds.height() > 0.0))
        return std::nullopt;
    // The smaller ratio wins so that both sides fit: bounds of 2000 x 1000 in a 1028 x 728 widget
    // give min(0.5, 0.7) = 0.5. The floor of 1 keeps the zoom positive in a widget smaller than
    // the margin.
    const double zoom = std::min(std::max(widgetSize.width() - kCanvasFitMargin, 1) / bounds.width(),
                                 std::max(widgetSize.height() - kCanvasFitMargin, 1) / bounds.height());
    // Centred: the margin is shared by both edges of the limiting side, the rest by both edges of the other.
    return CanvasZoomPan{
        zoom, roundPointClamped(QPointF((widgetSize.width() - bounds.width() * zoom) / 2.0 - bounds.left() * zoom,
                                        (widgetSize.height() - bounds.height() * zoom) / 2.0 - bounds.top() * zoom))};
}
