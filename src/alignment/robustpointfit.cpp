/*
 * Finds the rotation, uniform scale, shift and optional mirroring that carry one small set of
 * points onto another, even when some pairs were picked badly. Pairs of points each propose a
 * transform in both senses, and a proposal is scored by how many points land within a tolerance.
 * The winner's inliers are then fitted together and scored again, and that second score decides
 * acceptance.
 */
#include "robustpointfit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// Two points closer than this on either layer cannot fix rotation and scale.
constexpr double kMinimumHypothesisSpan = 2.0;

// The affine map written out, so that tiny coefficients are never dropped as "fuzzy zero".
QPointF mapAffine(const QTransform &t, const QPoint &p) {
    const double x = p.x();
    const double y = p.y();
    return QPointF(t.m11() * x + t.m21() * y + t.dx(), t.m12() * x + t.m22() * y + t.dy());
}

double pointDistance(const QPoint &a, const QPoint &b) {
    // Converting before subtracting keeps extreme coordinates from overflowing int.
    const double dx = double(a.x()) - double(b.x());
    const double dy = double(a.y()) - double(b.y());
    return std::sqrt(dx * dx + dy * dy);
}

struct Score {
    int count = 0;
    double rms = kLargest;
    QList<int> inliers;
};

// The rms covers inliers only, so a stray point lowers the count but not the precision. Residuals
// 3, 4 and 40 with tolerance 5 give count 2 and rms 3.54. Both lists must have equal length.
Score scoreTransform(const QTransform &t, const QList<QPoint> &references, const QList<QPoint> &aligned,
                     double tolerance) {
    Score score;
    double sum = 0.0;
    for (int k = 0; k < references.size(); ++k) {
        const QPointF mapped = mapAffine(t, aligned.at(k));
        const double dx = mapped.x() - references.at(k).x();
        const double dy = mapped.y() - references.at(k).y();
        const double squared = dx * dx + dy * dy;
        if (std::sqrt(squared) <= tolerance) {
            ++score.count;
            sum += squared;
            score.inliers.append(k);
        }
    }
    score.rms = score.count > 0 ? std::sqrt(sum / score.count) : kLargest;
    return score;
}

} // namespace

// Closed-form least squares. Too few indices, an index out of range or coinciding sources give the
// identity, which the result alone does not reveal as a failure.
QTransform fitSimilarityTransform(const QList<QPoint> &sources, const QList<QPoint> &targets, const QList<int> &indices,
                                  bool mirror) {
    const qsizetype m = indices.size();
    if (m < 2)
        return QTransform();
    for (int index : indices) {
        if (index < 0 || index >= sources.size() || index >= targets.size())
            return QTransform();
    }

    double sx = 0.0, sy = 0.0, tx = 0.0, ty = 0.0;
    for (int index : indices) {
        sx += sources.at(index).x();
        sy += sources.at(index).y();
        tx += targets.at(index).x();
        ty += targets.at(index).y();
    }
    // Working relative to the centroids separates rotation and scale from the shift.
    sx /= double(m);
    sy /= double(m);
    tx /= double(m);
    ty /= double(m);

    double a = 0.0, b = 0.0, d = 0.0;
    for (int index : indices) {
        const double ax = sources.at(index).x() - sx;
        const double ay = sources.at(index).y() - sy;
        const double bx = targets.at(index).x() - tx;
        const double by = targets.at(index).y() - ty;
        d += ax * ax + ay * ay;
        if (mirror) {
            a += bx * ax - by * ay;
            b += by * ax + bx * ay;
        } else {
            a += bx * ax + by * ay;
            b += by * ax - bx * ay;
        }
    }
    // d is the sources' squared spread and the divisor below; it is zero when they all coincide.
    if (d <= 1e-6)
        return QTransform();

    a /= d;
    b /= d;
    if (mirror) {
        const double dx = tx - a * sx - b * sy;
        const double dy = ty - b * sx + a * sy;
        return QTransform(a, b, b, -a, dx, dy);
    }
    // The shift carries centroid onto centroid. Sources (0,0), (10,0) and targets (5,5), (5,25)
    // give a = 0, b = 2 and shift (5,5): a quarter turn at double scale.
    const double dx = tx - a * sx + b * sy;
    const double dy = ty - b * sx - a * sy;
    return QTransform(a, b, -b, a, dx, dy);
}

AlignmentFit fitAlignmentRobust(const QList<QPoint> &referencePoints, const QList<QPoint> &alignedPoints,
                                const QSize &referenceImageSize, bool mirror) {
    AlignmentFit fit;
    const int n = int(referencePoints.size());
    if (n < 2 || n > 6 || alignedPoints.size() != referencePoints.size())
        return fit;

    // More than half must agree: 2 of 3, 3 of 4, 3 of 5, 4 of 6.
    fit.requiredInliers = n == 2 ? 2 : n / 2 + 1;
    const double width = referenceImageSize.width();
    const double height = referenceImageSize.height();
    // A 4000 x 3000 image has diagonal 5000 and tolerance 15; small images keep the floor of 5.
    fit.tolerancePixels = std::max(5.0, 0.003 * std::sqrt(width * width + height * height));

    Score best;
    bool bestMirror = mirror;
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (pointDistance(alignedPoints.at(i), alignedPoints.at(j)) < kMinimumHypothesisSpan ||
                pointDistance(referencePoints.at(i), referencePoints.at(j)) < kMinimumHypothesisSpan)
                continue;
            const QList<int> pair{i, j};
            // Two points fit either sense, so further points have to tell them apart. The expected
            // sense goes first and keeps an exact tie.
            for (const bool sense : {mirror, !mirror}) {
                const QTransform hypothesis = fitSimilarityTransform(alignedPoints, referencePoints, pair, sense);
                Score score = scoreTransform(hypothesis, referencePoints, alignedPoints, fit.tolerancePixels);
                if (score.count > best.count || (score.count == best.count && score.rms < best.rms)) {
                    best = std::move(score);
                    bestMirror = sense;
                }
            }
        }
    }

    if (best.count < fit.requiredInliers) {
        fit.inlierCount = best.count;
        return fit;
    }

    const QTransform refit = fitSimilarityTransform(alignedPoints, referencePoints, best.inliers, bestMirror);
    // The refit moves the map, so points can drop out or come in; all of them are tested again.
    const Score recheck = scoreTransform(refit, referencePoints, alignedPoints, fit.tolerancePixels);
    fit.inlierCount = recheck.count;
    if (recheck.count < fit.requiredInliers)
        return fit;

    fit.accepted = true;
    fit.transform = refit;
    fit.rmsPixels = recheck.rms;
    return fit;
}
