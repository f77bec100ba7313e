#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QTransform>

// Outcome of fitting a similarity (optionally mirrored) through point pairs that may contain wrong pairs.
struct AlignmentFit {
    bool accepted = false;
    // Aligned-layer pixels to reference-layer pixels; the identity when not accepted.
    QTransform transform;
    // Pairs within the tolerance; also the best count found when the fit is refused.
    int inlierCount = 0;
    int requiredInliers = 0;
    double rmsPixels = 0.0;
    double tolerancePixels = 0.0;
};

// Least-squares similarity mapping the selected sources onto the selected targets. With mirror set the
// family is (a, b, b, -a), otherwise (a, b, -b, a). Fewer than two selected pairs, or selected sources
// that all coincide, give the identity.
QTransform fitSimilarityTransform(const QList<QPoint> &sources, const QList<QPoint> &targets, const QList<int> &indices,
                                  bool mirror);

// Fits 2 to 6 pairs (aligned point k onto reference point k) by trying every two-pair hypothesis in both
// mirror senses, the expected sense first, and refitting over the agreeing pairs of the best one.
AlignmentFit fitAlignmentRobust(const QList<QPoint> &referencePoints, const QList<QPoint> &alignedPoints,
                                const QSize &referenceImageSize, bool mirror);
