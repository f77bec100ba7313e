/*
 * Decides whether a photo crop may be aligned to a synchronized CAD layer, and records the
 * alignment in the crop. applyCropAlignment repeats the check of chooseCropToAlign, then tests the
 * transform, the point counts and the mapped corners, and writes to the crop only after that.
 * cropBelongsToSynchronizedDrawing looks from a crop to the CAD layers that name it as their
 * processing source, and compares group and transform.
 */
#include "photocropalignment.h"

#include <QPointF>

#include <cmath>

namespace {

bool isCad(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD");
}

bool isCrop(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CROP");
}

// The projective map written out, so that a corner on a pole gives a non-finite point instead of a clipped one.
bool mapsToFinite(const QTransform &t, const QPointF &p) {
    // With m13 = -0.5, m23 = 0 and m33 = 1 the point (2, 0) gives w = 0, and the divisions below
    // yield infinity or NaN, which isfinite rejects.
    const double w = t.m13() * p.x() + t.m23() * p.y() + t.m33();
    const double x = (t.m11() * p.x() + t.m21() * p.y() + t.m31()) / w;
    const double y = (t.m12() * p.x() + t.m22() * p.y() + t.m32()) / w;
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace

namespace PhotoUnderlay {

QString chooseCropToAlign(const ProjectImage &reference, const ProjectImage &crop, const QList<ProjectImage> &layers) {
    if (!isCad(reference) || !reference.hasSynchronizationGroup() ||
        !reference.synchronizationTransform().isInvertible()) {
        return QStringLiteral("Select an already synchronized CAD layer as the fixed reference.");
    }
    if (!isCrop(crop) || crop.imageData().isEmpty() || crop.imageWidth() < 1 || crop.imageHeight() < 1) {
        return QStringLiteral("Select a valid new Crop photo as the layer to align.");
    }
    if (crop.hasSynchronizationGroup()) {
        return QStringLiteral("The Crop is already synchronized. Select a new unsynchronized Crop.");
    }
    // Any CAD layer that names the crop as its processing source blocks it, whether or not that
    // CAD layer is itself synchronized.
    for (const ProjectImage &layer : layers) {
        if (isCad(layer) && layer.processingSourceLayerId() == crop.id()) {
            return QStringLiteral("This Crop already has a CAD drawing. Select a new photo Crop.");
        }
    }
    return QString();
}

bool applyCropAlignment(const ProjectImage &reference, ProjectImage &crop, const QList<ProjectImage> &layers,
                        const QTransform &alignment, const QList<QPoint> &points, int inlierCount, QString *error) {
    if (error) {
        error->clear();
    }
    const QString refusal = chooseCropToAlign(reference, crop, layers);
    if (!refusal.isEmpty()) {
        if (error) {
            *error = refusal;
        }
        return false;
    }
    // The inliers are a part of the points, so 3 inliers out of 2 points are refused.
    if (!alignment.isInvertible() || points.size() < 2 || inlierCount < 2 || inlierCount > points.size()) {
        if (error) {
            *error = QStringLiteral("The photo alignment transform or point set is invalid.");
        }
        return false;
    }
    const double w = crop.imageWidth();
    const double h = crop.imageHeight();
    for (const QPointF &corner : {QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(0.0, h)}) {
        if (!mapsToFinite(alignment, corner)) {
            if (error) {
                *error = QStringLiteral("The photo alignment has invalid coordinates.");
            }
            return false;
        }
    }
    crop.setSynchronizationGroupId(reference.synchronizationGroupId());
    // A CAD layer without a reference id acts as the reference itself, so its own id is stored in
    // the crop.
    crop.setSynchronizationReferenceLayerId(reference.synchronizationReferenceLayerId().isEmpty()
                                                ? reference.id()
                                                : reference.synchronizationReferenceLayerId());
    crop.setSynchronizationTransform(alignment);
    crop.setSynchronizationPoints(points);
    crop.setSynchronizationPointCount(int(points.size()));
    crop.setSynchronizationInlierCount(inlierCount);
    return true;
}

bool cropBelongsToSynchronizedDrawing(const ProjectImage &layer, const QList<ProjectImage> &layers) {
    if (!isCrop(layer)) {
        return false;
    }
    for (const ProjectImage &drawing : layers) {
        if (!isCad(drawing) || !drawing.hasSynchronizationGroup() || drawing.processingSourceLayerId() != layer.id()) {
            continue;
        }
        // The transforms are compared element by element without a tolerance, so a tiny difference
        // already counts. One deviating drawing is enough for true, even when another drawing of
        // the crop agrees with it.
        if (!layer.hasSynchronizationGroup() || layer.synchronizationGroupId() != drawing.synchronizationGroupId() ||
            layer.synchronizationTransform() != drawing.synchronizationTransform()) {
            return true;
        }
    }
    return false;
}

} // namespace PhotoUnderlay
