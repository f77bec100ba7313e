#pragma once

#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTransform>

namespace PhotoUnderlay {

// One control point pair: a point on the replacement photo and the same board feature on the CAD layer, in
// pixels of each, as the layer record stores it.
using FitPair = PhotoUnderlayFitPoint;

namespace Fit {

// Fewer pairs cannot fix an affine map; from kPerspectivePairs on the fit is projective. A project stores at
// most kMaximumPairs pairs per layer, so a larger set is refused rather than fitted and then lost on save.
constexpr int kMinimumPairs = 4;
constexpr int kPerspectivePairs = 6;
constexpr int kMaximumPairs = 64;

// Written only by a successful fit.
struct Result {
    QTransform transform; // photo pixels to CAD pixels
    QList<double> deviations;
    double rmsDeviation = 0.0;
    double maxDeviation = 0.0;
};

enum class AnchorSide { Photo, Cad };

// Affine fit for 4 or 5 pairs, projective fit from 6 pairs on.
bool solveFit(const QList<FitPair> &pairs, Result *result, QString *error = nullptr);
bool solvePerspective(const QList<FitPair> &pairs, Result *result, QString *error = nullptr);

// Centroid and scale that move one side of the pairs to mean distance sqrt(2) around the origin.
bool normalizeAnchors(const QList<FitPair> &pairs, AnchorSide side, QPointF *centroid, double *scale);

bool computeDeviations(const QList<FitPair> &pairs, const QTransform &transform, Result *result);

// Convex hull area of the photo points divided by the photo area.
double anchorSpread(const QList<FitPair> &pairs, const QSize &photoSize);

// Cross product of the images of the steps (step, 0) and (0, step) at point; its sign is the orientation.
double orientationAt(const QTransform &transform, const QPointF &point, double step);

// Holds the fit against the photo-to-CAD mapping of the synchronization.
bool checkAgainstSynchronization(const QList<FitPair> &pairs, const QSize &photoSize, const QSize &cadSize,
                                 const QTransform &synchronization, const QTransform &fit, QString *error = nullptr);

// Gauss-Jordan elimination with partial pivoting of a size x (size + 1) augmented matrix stored row by row.
// Fails on a pivot below 1e-10 in magnitude or on a non-finite pivot or solution.
bool solveByElimination(QList<double> augmented, int size, QList<double> *solution);

} // namespace Fit
} // namespace PhotoUnderlay
