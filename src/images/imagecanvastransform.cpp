/*
 * Maps points of a layer picture to the canvas and tests whether CAD objects still fit there.
 * baseCanvasPoint defines the quarter turn and mirrors for one point, baseCanvasTransform derives
 * the matrix from it, and applyFineTransformAfterBase appends the free rotation, scale and shift.
 * checkCadObjectsInsideCanvas takes a finished transform and measures each object under it.
 * Results depend only on the arguments.
 */
#include "imagecanvastransform.h"

#include "projectimage.h"
#include "smdpadtool.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

int normalizedCanvasRotation(int degrees) {
    // The remainder of a negative number is negative in C++, hence the added 360 and the second
    // remainder: -450 gives -90, then 270.
    return ((degrees % 360) + 360) % 360;
}

QPointF imagePivotAnchor(const QSize &size, int anchor) {
    // A side below 1 counts as 0, so an invalid size puts its anchors at the origin. Anchors lie
    // on the outer edges, not on the last pixel: for 400 x 300, code 4 is (400, 300) and the
    // centre is (200, 150).
    const double w = size.width() < 1 ? 0.0 : double(size.width());
    const double h = size.height() < 1 ? 0.0 : double(size.height());
    switch (anchor) {
    case 0:
        return QPointF(0.0, 0.0);
    case 1:
        return QPointF(w, 0.0);
    case 3:
        return QPointF(0.0, h);
    case 4:
        return QPointF(w, h);
    default:
        return QPointF(w / 2.0, h / 2.0);
    }
}

QSize rotatedImageSize(const QSize &size, int rotationDegrees) {
    const int a = normalizedCanvasRotation(rotationDegrees);
    return (a == 90 || a == 270) ? size.transposed() : size;
}

QPointF baseCanvasPoint(const QSize &size, int rotationDegrees, bool mirrorHorizontal, bool mirrorVertical,
                        const QPointF &point) {
    const int a = normalizedCanvasRotation(rotationDegrees);
    const QSize target = rotatedImageSize(size, a);
    const double w = size.width();
    const double h = size.height();
    QPointF p = point;
    if (a == 90)
        p = QPointF(h - point.y(), point.x());
    else if (a == 180)
        p = QPointF(w - point.x(), h - point.y());
    else if (a == 270)
        p = QPointF(point.y(), w - point.x());
    // Mirroring uses the turned size, so horizontal means along the canvas, whatever the turn. In
    // the 300 x 400 result above, (300, 400) becomes (0, 400).
    if (mirrorHorizontal)
        p.setX(target.width() - p.x());
    if (mirrorVertical)
        p.setY(target.height() - p.y());
    return p;
}

QTransform baseCanvasTransform(const QSize &size, int rotationDegrees, bool mirrorHorizontal, bool mirrorVertical) {
    const double w = size.width();
    const double h = size.height();
    const QPolygonF source{QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(w, h), QPointF(0.0, h)};
    QPolygonF mapped;
    // The corners go through baseCanvasPoint in the order of the source polygon, so the matrix
    // follows any change made there and each corner stays paired with its image.
    for (const QPointF &c : source)
        mapped.append(baseCanvasPoint(size, rotationDegrees, mirrorHorizontal, mirrorVertical, c));
    QTransform result;
    // A picture of zero width or height has no invertible corner mapping; the identity is returned
    // then.
    if (!QTransform::quadToQuad(source, mapped, result))
        return QTransform();
    return result;
}

QTransform fineCanvasTransform(const QPointF &pivot, double rotationDegrees, double scale, double translationX,
                               double translationY) {
    QTransform rotation;
    rotation.rotate(rotationDegrees);
    // The translation is added after scaling and rotating, so it stays in canvas units and the
    // pivot lands at pivot + translation. With pivot (100, 50), scale 2, 90 degrees and shift (5,
    // 0), the point (110, 50) becomes (10, 0), (20, 0), (0, 20) and finally (105, 70).
    return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * QTransform::fromScale(scale, scale) * rotation *
           QTransform::fromTranslate(pivot.x() + translationX, pivot.y() + translationY);
}

QTransform applyFineTransformAfterBase(const QTransform &base, const QPointF &pivot, double rotationDegrees,
                                       double scale, double translationX, double translationY) {
    // The pivot is passed in picture coordinates, but the fine stage works on the output of base.
    // For 400 x 300 turned by 90 degrees, the centre (200, 150) becomes (150, 200). A pivot
    // already mapped by the caller would be mapped twice.
    const QPointF basePivot = base.map(pivot);
    return base * fineCanvasTransform(basePivot, rotationDegrees, scale, translationX, translationY);
}

QRectF transformedRectBounds(const QTransform &transform, const QRectF &rect) {
    const QPointF corners[] = {transform.map(rect.topLeft()), transform.map(rect.topRight()),
                               transform.map(rect.bottomRight()), transform.map(rect.bottomLeft())};
    double left = corners[0].x();
    double right = left;
    double top = corners[0].y();
    double bottom = top;
    // A turn or mirror can swap which corner is leftmost or topmost, so all four are compared to
    // keep width and height from going negative.
    for (const QPointF &p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

static bool isFinite(const QTransform &t) {
    const double entries[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    for (double v : entries) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

CanvasBoundsCheck checkCadObjectsInsideCanvas(const ProjectImage &layer, const QSize &canvasSize,
                                              const QTransform &transform) {
    CanvasBoundsCheck check;
    // The returned check has valid false, so allInside() is false although nothing was counted
    // outside. A layer without objects, by contrast, is valid and counts as inside.
    if (!isFinite(transform) || !canvasSize.isValid())
        return check;
    check.valid = true;
    const QRectF canvas(0.0, 0.0, canvasSize.width(), canvasSize.height());
    // On a canvas 400 wide, a right edge at 400.5 still passes and one at 400.52 counts as
    // outside.
    constexpr double kTolerance = 0.51;

    // Each object is judged by its own mapped geometry: the bounding box of a turned bounding box grows with the
    // turn (by millimetres for a long board outline) and would refuse a fit that keeps the object on the canvas.
    // Extents are kept as numbers, since a rectangle of no width or height (a straight trace) unites as nothing.
    struct Extent {
        double left, top, right, bottom;
    };
    std::optional<Extent> all;
    auto examine = [&](const Extent &e) {
        ++check.objectCount;
        // An extent that is not finite is left out of the common bounds, where it would spoil the
        // result, but the object is still counted.
        if (std::isfinite(e.left) && std::isfinite(e.top) && std::isfinite(e.right) && std::isfinite(e.bottom))
            all = all ? Extent{std::min(all->left, e.left), std::min(all->top, e.top), std::max(all->right, e.right),
                               std::max(all->bottom, e.bottom)}
                      : e;
        // The test is written as a negated "inside" because comparisons with NaN are false: an
        // extent with a NaN edge counts as outside. Rewriting it as "left < ... or right > ..."
        // would let it pass.
        if (!(e.left >= canvas.left() - kTolerance && e.top >= canvas.top() - kTolerance &&
              e.right <= canvas.right() + kTolerance && e.bottom <= canvas.bottom() + kTolerance))
            ++check.outsideCount;
    };
    auto mappedExtent = [&](const QPolygonF &points) {
        // The extent starts inverted so that the first point sets all four edges. With no points
        // it would stay inverted and examine would count it as an object inside, so the loops
        // below avoid passing empty polygons.
        Extent e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const QPointF &point : points) {
            const QPointF p = transform.map(point);
            e = Extent{std::min(e.left, p.x()), std::min(e.top, p.y()), std::max(e.right, p.x()),
                       std::max(e.bottom, p.y())};
        }
        return e;
    };

    for (const CADTrace &trace : layer.traces()) {
        if (!trace.points.isEmpty())
            examine(mappedExtent(tracePolygon(trace)));
    }
    for (const CADPad &pad : layer.pads()) {
        const QPolygonF outline = smdPadOutlinePath(layer, pad).toFillPolygon();
        // A pad whose outline path yields no polygon is judged by its plain rectangle instead of
        // being skipped.
        examine(mappedExtent(outline.isEmpty() ? QPolygonF(QRectF(pad.rect)) : outline));
    }
    // A circle keeps its centre; under the affine part of the transform its half extents along the axes are the
    // radius times the lengths of the columns of the linear part.
    const double halfWidthPerRadius = std::hypot(transform.m11(), transform.m21());
    const double halfHeightPerRadius = std::hypot(transform.m12(), transform.m22());
    for (const CADVia &via : layer.vias()) {
        const QPointF centre =
            transform.map(via.precise_image_center ? *via.precise_image_center : QPointF(via.center));
        // A negative radius would invert the extent and make the test too lenient; as 0 it leaves
        // the centre point to be judged.
        const double radius = std::max(via.radius_px, 0.0);
        const double halfWidth = radius * halfWidthPerRadius;
        const double halfHeight = radius * halfHeightPerRadius;
        examine(
            Extent{centre.x() - halfWidth, centre.y() - halfHeight, centre.x() + halfWidth, centre.y() + halfHeight});
    }
    // The bounds are not clipped to the canvas, and they stay a null rectangle when no object had
    // a finite extent.
    if (all)
        check.bounds = QRectF(QPointF(all->left, all->top), QPointF(all->right, all->bottom));
    return check;
}
