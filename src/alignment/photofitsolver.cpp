/*
 * Fits a transform from photo pixels to CAD pixels through point pairs by least squares, and
 * judges whether the fit is plausible. Both solvers normalize each side of the pairs, sum up
 * normal equations, solve them by elimination and undo the normalization, after which
 * computeDeviations measures the errors in CAD pixels. solveFit hands larger sets to the
 * projective solver and fits the smaller ones with an affine map. checkAgainstSynchronization is a
 * separate step that the solvers do not call, so a caller has to run it on the finished transform.
 */
#include "photofitsolver.h"

#include <algorithm>
#include <cmath>

namespace PhotoUnderlay::Fit {

namespace {

constexpr double kSmallestAnchorDistance = 1e-6;
// Applies to sums over normalized coordinates, whose size does not depend on the image resolution;
// on raw pixel values a fixed limit would mean something different for each image.
constexpr double kSmallestPivot = 1e-10;
// A share of the photo area: on a photo of 1000 x 800 pixels the hull of the points must cover at
// least 4000 square pixels.
constexpr double kSmallestSpread = 0.005;
constexpr double kSmallestDenominator = 1e-10;
constexpr double kSmallestOrientation = 1e-8;

const char *const kTooFewPairs = "At least four photo/CAD point pairs are required.";
const char *const kTooManyPairs = "At most 64 photo/CAD point pairs can be fitted.";
const char *const kResultRequired = "A fit result is required.";
const char *const kCollapsedAnchors = "Anchor coordinates are invalid or collapse to one point.";
const char *const kDegenerateAnchors = "Anchor geometry is degenerate; spread points across the board.";

void setError(QString *error, const char *text) {
    if (error)
        *error = QString::fromUtf8(text);
}

QPointF photoPoint(const FitPair &pair) {
    return QPointF(pair.photoX, pair.photoY);
}
QPointF cadPoint(const FitPair &pair) {
    return QPointF(pair.cadX, pair.cadY);
}

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Constant over the whole plane for an affine map. For a projective map it varies linearly with x
// and y, and the points where it is zero have no finite image.
double denominatorAt(const QTransform &t, double x, double y) {
    return t.m13() * x + t.m23() * y + t.m33();
}

// The projective map written out: QTransform's own mapping clips small denominators, which would hide a fold.
QPointF mapPoint(const QTransform &t, const QPointF &p) {
    const double x = p.x();
    const double y = p.y();
    const double w = denominatorAt(t, x, y);
    return QPointF((t.m11() * x + t.m21() * y + t.m31()) / w, (t.m12() * x + t.m22() * y + t.m32()) / w);
}

// Maps p to scale * (p - centroid). The shift is multiplied by the scale because QTransform adds
// it after scaling. With centroid (100, 50) and scale 0.02 the point (150, 50) becomes (1, 0).
QTransform normalizingTransform(const QPointF &centroid, double scale) {
    return QTransform(scale, 0.0, 0.0, scale, -scale * centroid.x(), -scale * centroid.y());
}

bool normalizeSide(const QList<FitPair> &pairs, AnchorSide side, QTransform *normalization) {
    QPointF centroid;
    double scale = 0.0;
    if (!normalizeAnchors(pairs, side, &centroid, &scale))
        return false;
    *normalization = normalizingTransform(centroid, scale);
    return true;
}

// Twice the signed area of the triangle origin, a, b: (0, 0), (1, 0), (0, 1) gives 1, swapping a
// and b gives -1, and three collinear points give 0.
double cross(const QPointF &origin, const QPointF &a, const QPointF &b) {
    return (a.x() - origin.x()) * (b.y() - origin.y()) - (a.y() - origin.y()) * (b.x() - origin.x());
}

} // namespace

// The matrix comes in by value, so it can be overwritten in place while the caller's list keeps
// its contents. The solution is written only on success.
bool solveByElimination(QList<double> augmented, int size, QList<double> *solution) {
    const int columns = size + 1;
    if (size <= 0 || augmented.size() != qsizetype(size) * columns)
        return false;
    double *m = augmented.data();
    for (int i = 0; i < size; ++i) {
        // Takes the row with the largest entry in column i from the diagonal down, which keeps the
        // division below from magnifying rounding errors. A NaN on the diagonal stays selected,
        // since comparisons with it are false, and the finiteness test then rejects it.
        int pivotRow = i;
        double pivotMagnitude = std::abs(m[i * columns + i]);
        for (int r = i + 1; r < size; ++r) {
            const double magnitude = std::abs(m[r * columns + i]);
            if (magnitude > pivotMagnitude) {
                pivotRow = r;
                pivotMagnitude = magnitude;
            }
        }
        const double pivot = m[pivotRow * columns + i];
        if (!std::isfinite(pivot) || pivotMagnitude < kSmallestPivot)
            return false;
        if (pivotRow != i) {
            for (int c = 0; c < columns; ++c)
                std::swap(m[i * columns + c], m[pivotRow * columns + c]);
        }
        // The divisor is the copy in pivot, because m[i][i] itself becomes 1 in the course of this
        // loop.
        for (int c = 0; c < columns; ++c)
            m[i * columns + c] /= pivot;
        // Clears column i above the diagonal as well as below it, so no back substitution is
        // needed. The factor is copied first, since the inner loop sets its cell to zero.
        for (int r = 0; r < size; ++r) {
            if (r == i)
                continue;
            const double factor = m[r * columns + i];
            for (int c = 0; c < columns; ++c)
                m[r * columns + c] -= factor * m[i * columns + c];
        }
    }
    QList<double> values;
    values.reserve(size);
    // The left block is now the identity matrix, so the last column holds the unknowns in order.
    for (int r = 0; r < size; ++r) {
        const double value = m[r * columns + size];
        if (!std::isfinite(value))
            return false;
        values.append(value);
    }
    if (solution)
        *solution = values;
    return true;
}

// One pass finds the centroid, a second the mean distance from it. For (0, 0), (2, 0), (0, 2) and
// (2, 2) the centroid is (1, 1), the mean distance sqrt(2) and the scale therefore 1. Fails on an
// empty list, on a non-finite coordinate and on points that practically coincide; the outputs are
// left alone then.
bool normalizeAnchors(const QList<FitPair> &pairs, AnchorSide side, QPointF *centroid, double *scale) {
    if (pairs.isEmpty())
        return false;
    double cx = 0.0;
    double cy = 0.0;
    for (const FitPair &pair : pairs) {
        const QPointF p = side == AnchorSide::Photo ? photoPoint(pair) : cadPoint(pair);
        if (!isFinite(p))
            return false;
        cx += p.x();
        cy += p.y();
    }
    const double n = double(pairs.size());
    cx /= n;
    cy /= n;
    double distance = 0.0;
    for (const FitPair &pair : pairs) {
        const QPointF p = side == AnchorSide::Photo ? photoPoint(pair) : cadPoint(pair);
        distance += std::hypot(p.x() - cx, p.y() - cy);
    }
    distance /= n;
    if (!std::isfinite(distance) || distance < kSmallestAnchorDistance)
        return false;
    if (centroid)
        *centroid = QPointF(cx, cy);
    if (scale)
        *scale = std::sqrt(2.0) / distance;
    return true;
}

// Maps each photo point with the finished transform and takes its distance to the CAD point, so
// the values are in CAD pixels and not in normalized units. If one of two pairs is off by (3, 4)
// and the other is exact, the deviations are 5 and 0, the maximum 5 and the root mean square
// sqrt(25 / 2), about 3.54. One non-finite image fails the whole call before the result is
// touched.
bool computeDeviations(const QList<FitPair> &pairs, const QTransform &transform, Result *result) {
    if (!result || !transform.isInvertible())
        return false;
    QList<double> deviations;
    deviations.reserve(pairs.size());
    double sumOfSquares = 0.0;
    double largest = 0.0;
    for (const FitPair &pair : pairs) {
        const QPointF q = mapPoint(transform, photoPoint(pair));
        const double deviation = std::hypot(q.x() - pair.cadX, q.y() - pair.cadY);
        if (!isFinite(q) || !std::isfinite(deviation))
            return false;
        deviations.append(deviation);
        sumOfSquares += deviation * deviation;
        largest = std::max(largest, deviation);
    }
    result->transform = transform;
    result->deviations = deviations;
    result->rmsDeviation = deviations.isEmpty() ? 0.0 : std::sqrt(sumOfSquares / double(deviations.size()));
    result->maxDeviation = largest;
    return true;
}

// Sets of kPerspectivePairs or more go to solvePerspective, which also applies the upper limit.
// Here 4 or 5 pairs give 8 or 10 equations for the 6 affine unknowns, so the fit is a least
// squares compromise and need not pass through every pair.
bool solveFit(const QList<FitPair> &pairs, Result *result, QString *error) {
    if (pairs.size() >= kPerspectivePairs)
        return solvePerspective(pairs, result, error);
    if (error)
        error->clear();
    if (!result || pairs.size() < kMinimumPairs) {
        setError(error, kTooFewPairs);
        return false;
    }

    QTransform photoNormalization;
    QTransform cadNormalization;
    if (!normalizeSide(pairs, AnchorSide::Photo, &photoNormalization) ||
        !normalizeSide(pairs, AnchorSide::Cad, &cadNormalization)) {
        setError(error, kCollapsedAnchors);
        return false;
    }

    // Unknowns a, b, c (u = a·x + b·y + c) and d, e, f (v = d·x + e·y + f): two independent 3 x 3 blocks.
    constexpr int size = 6;
    constexpr int columns = size + 1;
    QList<double> augmented(size * columns, 0.0);
    auto at = [&augmented](int row, int column) -> double & { return augmented[row * columns + column]; };
    // Sums the normal equations pair by pair, so the matrix stays 6 x 6 for any number of pairs. A
    // normalized photo point (1, -1) has the basis 1, -1, 1 and adds 1, -1, 1, u to the first row.
    // Both blocks get the same products, as u and v depend on the same x and y, and differ only in
    // the right-hand side.
    for (const FitPair &pair : pairs) {
        const QPointF p = mapPoint(photoNormalization, photoPoint(pair));
        const QPointF c = mapPoint(cadNormalization, cadPoint(pair));
        const double x = p.x(), y = p.y(), u = c.x(), v = c.y();
        const double basis[3] = {x, y, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                at(r, k) += basis[r] * basis[k];
                at(r + 3, k + 3) += basis[r] * basis[k];
            }
            at(r, size) += basis[r] * u;
            at(r + 3, size) += basis[r] * v;
        }
    }

    QList<double> h;
    // Photo points on one line leave the affine map undetermined; the matrix is then singular and
    // shows up as a pivot that is too small.
    if (!solveByElimination(augmented, size, &h)) {
        setError(error, kDegenerateAnchors);
        return false;
    }
    // QTransform multiplies row vectors from the left, so the coefficients go in transposed: a and
    // d form the first row, b and e the second, and the shifts c and f the third.
    const QTransform affine(h[0], h[3], 0.0, h[1], h[4], 0.0, h[2], h[5], 1.0);
    Result fitted;
    // The product applies from left to right: normalize the photo point, apply the fit, then
    // return to CAD pixels. The fit goes into a local Result first, so a failure leaves the
    // caller's one unchanged.
    if (!cadNormalization.isInvertible() ||
        !computeDeviations(pairs, photoNormalization * affine * cadNormalization.inverted(), &fitted)) {
        setError(error, "The affine photo fit is invalid.");
        return false;
    }
    *result = fitted;
    return true;
}

// Least squares for the eight coefficients of a projective map whose ninth is fixed at 1. Each
// pair gives two equations, so the minimum of 4 pairs just determines the map when it is called
// directly, and more pairs are averaged.
bool solvePerspective(const QList<FitPair> &pairs, Result *result, QString *error) {
    if (error)
        error->clear();
    if (!result) {
        setError(error, kResultRequired);
        return false;
    }
    if (pairs.size() < kMinimumPairs) {
        setError(error, kTooFewPairs);
        return false;
    }
    if (pairs.size() > kMaximumPairs) {
        setError(error, kTooManyPairs);
        return false;
    }

    QTransform photoNormalization;
    QTransform cadNormalization;
    if (!normalizeSide(pairs, AnchorSide::Photo, &photoNormalization) ||
        !normalizeSide(pairs, AnchorSide::Cad, &cadNormalization)) {
        setError(error, kCollapsedAnchors);
        return false;
    }

    constexpr int size = 8;
    constexpr int columns = size + 1;
    QList<double> augmented(size * columns, 0.0);
    for (const FitPair &pair : pairs) {
        const QPointF p = mapPoint(photoNormalization, photoPoint(pair));
        const QPointF c = mapPoint(cadNormalization, cadPoint(pair));
        const double x = p.x(), y = p.y(), u = c.x(), v = c.y();
        // Multiplying u = (a·x + b·y + c) / (g·x + h·y + 1) by its denominator makes it linear in
        // the unknowns: a·x + b·y + c - g·u·x - h·u·y = u. For x = 1, y = 2, u = 3 the row is 1,
        // 2, 1, 0, 0, 0, -3, -6 with right-hand side 3. The elimination thus minimizes errors
        // weighted by the denominator, not the pixel deviations reported later.
        const double rowU[size] = {x, y, 1.0, 0.0, 0.0, 0.0, -u * x, -u * y};
        const double rowV[size] = {0.0, 0.0, 0.0, x, y, 1.0, -v * x, -v * y};
        for (int r = 0; r < size; ++r) {
            for (int k = 0; k < size; ++k)
                augmented[r * columns + k] += rowU[r] * rowU[k] + rowV[r] * rowV[k];
            augmented[r * columns + size] += rowU[r] * u + rowV[r] * v;
        }
    }

    QList<double> h;
    if (!solveByElimination(augmented, size, &h)) {
        setError(error, kDegenerateAnchors);
        return false;
    }
    // The last two unknowns, h[6] and h[7], become m13 and m23, which make the denominator depend
    // on the position; with both at zero the map would be affine.
    const QTransform homography(h[0], h[3], h[6], h[1], h[4], h[7], h[2], h[5], 1.0);
    if (!cadNormalization.isInvertible()) {
        setError(error, "The CAD anchor normalization cannot be inverted.");
        return false;
    }
    Result fitted;
    if (!computeDeviations(pairs, photoNormalization * homography * cadNormalization.inverted(), &fitted)) {
        setError(error, "The fitted photo transformation is invalid or unbounded.");
        return false;
    }
    *result = fitted;
    return true;
}

// Pairs at (100, 100), (900, 100), (900, 900) and (100, 900) on a photo of 1000 x 1000 pixels give
// 0.64. Fewer than three points, a non-finite point or points on one line give 0, which the caller
// treats as too little spread.
double anchorSpread(const QList<FitPair> &pairs, const QSize &photoSize) {
    const double area = double(photoSize.width()) * double(photoSize.height());
    if (!(area > 0.0))
        return 0.0;
    QList<QPointF> points;
    points.reserve(pairs.size());
    for (const FitPair &pair : pairs) {
        const QPointF p = photoPoint(pair);
        if (!isFinite(p))
            return 0.0;
        points.append(p);
    }
    if (points.size() < 3)
        return 0.0;
    // The chain needs the points from left to right, with ties ordered by y, so that repeated
    // points end up next to each other.
    std::sort(points.begin(), points.end(),
              [](const QPointF &a, const QPointF &b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });

    // Monotone chain; a point that does not turn left is dropped, so collinear and repeated points add nothing.
    QList<QPointF> hull;
    hull.reserve(2 * points.size());
    for (const QPointF &p : points) {
        while (hull.size() >= 2 && cross(hull.at(hull.size() - 2), hull.last(), p) <= 0.0)
            hull.removeLast();
        hull.append(p);
    }
    // The way back starts at the last but one point, because the last one already ends the lower
    // chain. The size limit keeps this loop from removing points of that lower chain.
    const qsizetype lowerSize = hull.size() + 1;
    for (qsizetype i = points.size() - 2; i >= 0; --i) {
        const QPointF &p = points.at(i);
        while (hull.size() >= lowerSize && cross(hull.at(hull.size() - 2), hull.last(), p) <= 0.0)
            hull.removeLast();
        hull.append(p);
    }
    // The chain ends on its first point again: the hull is closed.
    if (hull.size() - 1 < 3)
        return 0.0;

    // Shoelace sum over the edges. The repeated first point supplies the closing edge, and a unit
    // square sums to 2, hence the division by 2.
    double twiceArea = 0.0;
    for (qsizetype i = 0; i + 1 < hull.size(); ++i)
        twiceArea += hull.at(i).x() * hull.at(i + 1).y() - hull.at(i + 1).x() * hull.at(i).y();
    return std::abs(twiceArea) / (2.0 * area);
}

// The identity with step 2 gives 4, and a map that mirrors x gives -4. The size of the value also
// grows with the scale of the map, so only its sign can be compared between two maps.
double orientationAt(const QTransform &transform, const QPointF &point, double step) {
    const QPointF o = mapPoint(transform, point);
    const QPointF a = mapPoint(transform, point + QPointF(step, 0.0));
    const QPointF b = mapPoint(transform, point + QPointF(0.0, step));
    return (b.y() - o.y()) * (a.x() - o.x()) - (b.x() - o.x()) * (a.y() - o.y());
}

// Tests in turn the spread of the pairs, the denominators, the orientation and the distance from
// the synchronization, and stops at the first failure with its message. The later steps divide by
// the denominators, so these are examined before any point is mapped.
bool checkAgainstSynchronization(const QList<FitPair> &pairs, const QSize &photoSize, const QSize &cadSize,
                                 const QTransform &synchronization, const QTransform &fit, QString *error) {
    if (error)
        error->clear();
    if (!photoSize.isValid() || !cadSize.isValid() || !synchronization.isInvertible() || !fit.isInvertible() ||
        !(anchorSpread(pairs, photoSize) >= kSmallestSpread)) {
        setError(error, "Spread at least four pairs over a larger board area.");
        return false;
    }

    const double w = photoSize.width();
    const double h = photoSize.height();
    const double origin = denominatorAt(fit, 0.0, 0.0);
    if (!std::isfinite(origin) || std::abs(origin) < kSmallestDenominator) {
        setError(error, "The photo fit has a perspective singularity; check point pairs.");
        return false;
    }
    // The denominator is linear in x and y, so if it has one sign at all four corners it has no
    // zero anywhere in the image. Values of 1, 0.5, 0.4 and -0.1 mean that a line of zeros cuts
    // off the last corner.
    const QPointF corners[3] = {QPointF(w, 0.0), QPointF(0.0, h), QPointF(w, h)};
    for (const QPointF &corner : corners) {
        const double denominator = denominatorAt(fit, corner.x(), corner.y());
        if (!std::isfinite(denominator) || std::abs(denominator) < kSmallestDenominator ||
            (denominator > 0.0) != (origin > 0.0)) {
            setError(error, "The photo fit folds inside the image; check point pairs.");
            return false;
        }
    }

    // One percent of the photo width, but at least one pixel: 30 for a photo 3000 pixels wide.
    const double step = std::max(1.0, 0.01 * w);
    const QPointF centre(w / 2.0, h / 2.0);
    const double expected = orientationAt(synchronization, centre, step);
    const double actual = orientationAt(fit, centre, step);
    if (!std::isfinite(expected) || !std::isfinite(actual) || std::abs(expected) < kSmallestOrientation ||
        std::abs(actual) < kSmallestOrientation || (expected > 0.0) != (actual > 0.0)) {
        setError(error, "The new fit reverses the photo orientation; check point pairs.");
        return false;
    }

    const double cadWidth = cadSize.width();
    const double cadHeight = cadSize.height();
    // Eight percent of the CAD diagonal, but at least 25 pixels: 400 for a layer of 3000 x 4000,
    // and 25 for one of 200 x 150, where the share would be only 20.
    const double limit = std::max(25.0, 0.08 * std::sqrt(cadWidth * cadWidth + cadHeight * cadHeight));
    const QPointF probes[5] = {QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(0.0, h), QPointF(w, h), centre};
    for (const QPointF &probe : probes) {
        const QPointF expectedPoint = mapPoint(synchronization, probe);
        const QPointF actualPoint = mapPoint(fit, probe);
        // The negated comparison also refuses a NaN distance, which a plain "greater than limit"
        // would let through.
        if (!isFinite(expectedPoint) || !isFinite(actualPoint) ||
            !(std::hypot(actualPoint.x() - expectedPoint.x(), actualPoint.y() - expectedPoint.y()) <= limit)) {
            setError(error, "The new fit moves the photo too far from synchronization; check point pairs.");
            return false;
        }
    }
    return true;
}

} // namespace PhotoUnderlay::Fit
