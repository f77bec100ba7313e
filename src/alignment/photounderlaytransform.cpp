/*
 * Computes where a replacement photo lies in the pixels of a CAD layer and how large a canvas both
 * need together. composeUnderlayTransform does the main work: it goes from the photo through the
 * shared synchronization frame to the CAD layer, then applies the saved fit, rotation and shift.
 * underlayTransformFor picks the photo, and for a board outline it may borrow the one of another
 * drawing in the group. LayerCanvasRectCache keeps the resulting rectangle and error text per
 * layer id.
 */
#include "photounderlaytransform.h"

#include "photofitsolver.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kProjectionPoleThreshold = 1e-8;
// In CAD pixels: a photo whose top or left edge maps to less than this is refused.
constexpr double kSmallestMappedEdge = 1.0;

bool fail(QString *error, const QString &text) {
    if (error) {
        *error = text;
    }
    return false;
}

bool fail(QString *error, const char *text) {
    return fail(error, QString::fromUtf8(text));
}

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double denominatorAt(const QTransform &t, const QPointF &p) {
    return t.m13() * p.x() + t.m23() * p.y() + t.m33();
}

// The projective map written out: QTransform::map clips small denominators and would hide a pole.
QPointF mapPoint(const QTransform &t, const QPointF &p) {
    const double w = denominatorAt(t, p);
    return QPointF((t.m11() * p.x() + t.m21() * p.y() + t.m31()) / w,
                   (t.m12() * p.x() + t.m22() * p.y() + t.m32()) / w);
}

// Makes the comparison independent of case and outer spaces, so " board_outline " counts as
// BOARD_OUTLINE too.
QString normalizedType(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper();
}

bool isBoardOutline(const ProjectImage &layer) {
    return normalizedType(layer) == QLatin1String("BOARD_OUTLINE");
}

// The pointer refers to an element of the caller's list and is valid only while that list exists
// and is not modified. UnderlayTransform passes it on, so the same holds for its photo.
const ProjectImage *findLayer(const QList<ProjectImage> &layers, const QString &id) {
    for (const ProjectImage &layer : layers) {
        if (layer.id() == id) {
            return &layer;
        }
    }
    return nullptr;
}

QSize imageSize(const ProjectImage &layer) {
    return QSize(layer.imageWidth(), layer.imageHeight());
}

} // namespace

// Fifteen percent of the diagonal, but at least 25 pixels: 750 for an image of 3000 x 4000, and 25
// for one of 100 x 100.
double maximumManualPhotoShift(const QSize &imageSize) {
    const double width = imageSize.width();
    const double height = imageSize.height();
    return std::max(25.0, 0.15 * std::sqrt(width * width + height * height));
}

// A layer of 100 x 100 with a photo mapped to 50 x 50 at (-20, 10) gives a rectangle from (-20, 0)
// with size 120 x 100, so the origin can become negative. An empty photo, or a mapped rectangle
// that is not finite or has no area, leaves the layer's own rectangle.
QRectF unitedUnderlayRect(const QSize &layerSize, const QSize &photoSize, const QTransform &transform) {
    const QRectF own(QPointF(0.0, 0.0), QSizeF(layerSize));
    if (photoSize.isEmpty()) {
        return own;
    }
    const QRectF mapped = transform.mapRect(QRectF(QPointF(0.0, 0.0), QSizeF(photoSize))).normalized();
    if (std::isfinite(mapped.left()) && std::isfinite(mapped.top()) && std::isfinite(mapped.right()) &&
        std::isfinite(mapped.bottom()) && mapped.width() > 0.0 && mapped.height() > 0.0) {
        return own.united(mapped);
    }
    return own;
}

namespace PhotoUnderlay {

// The synchronization transform acts first and the calibration on its output; swapping the factors
// would give a different map.
QTransform layerMapping(const ProjectImage &layer) {
    return layer.synchronizationTransform() * layer.synchronizedDirectionalCalibration();
}

QPointF rotationPivotPoint(const QSize &imageSize, int pivot) {
    const double w = imageSize.width();
    const double h = imageSize.height();
    switch (pivot) {
    case PivotCentre:
        return QPointF(w / 2.0, h / 2.0);
    case PivotTopLeft:
        return QPointF(0.0, 0.0);
    case PivotTopRight:
        return QPointF(w, 0.0);
    case PivotBottomRight:
        return QPointF(w, h);
    case PivotBottomLeft:
        return QPointF(0.0, h);
    // Not reached from composeUnderlayTransform, which refuses pivots outside the known range
    // beforehand.
    default:
        return QPointF(0.0, 0.0);
    }
}

// Each check guards a later step: the photo must exist before its size is used, and both mappings
// must be invertible before they are combined. With applyAdjustments false, the result is the
// plain synchronization mapping.
bool composeUnderlayTransform(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, const QString &cropId,
                              UnderlayTransform *result, QString *error, bool applyAdjustments) {
    if (error) {
        error->clear();
    }
    if (!result || cadLayer.layerKind() != QLatin1String("CAD")) {
        return fail(error, "Select a CAD drawing layer first.");
    }
    if (cropId.isEmpty()) {
        return fail(error, "Select a synchronized Crop photo.");
    }
    const ProjectImage *photo = findLayer(layers, cropId);
    if (!photo || photo->layerKind() != QLatin1String("CROP") || photo->imageData().isEmpty() ||
        photo->imageWidth() <= 0 || photo->imageHeight() <= 0) {
        return fail(error, "The selected Crop photo is unavailable or invalid.");
    }
    if (!cadLayer.hasSynchronizationGroup() || !photo->hasSynchronizationGroup() ||
        cadLayer.synchronizationGroupId() != photo->synchronizationGroupId()) {
        return fail(error, "Synchronize the new Crop with the CAD layer first.");
    }
    const QTransform cadMapping = layerMapping(cadLayer);
    const QTransform photoMapping = layerMapping(*photo);
    if (!cadMapping.isInvertible() || !photoMapping.isInvertible()) {
        return fail(error, "The photo synchronization transform is not invertible.");
    }
    // Photo pixels to the common frame of the group, then back from there to CAD pixels. This
    // works only because both layers were found to share one group.
    QTransform base = photoMapping * cadMapping.inverted();

    const QSize photoSize = imageSize(*photo);
    const QSize cadSize = imageSize(cadLayer);
    // The fit points, angle and shift stored in the layer belong to its attached photo. Another
    // crop is therefore placed by synchronization alone, even when adjustments are requested.
    if (applyAdjustments && cadLayer.photoUnderlayLayerId() == cropId) {
        const QList<PhotoUnderlayFitPoint> &pairs = cadLayer.photoUnderlayFitPoints();
        if (!pairs.isEmpty()) {
            Fit::Result fit;
            QString reason;
            // The fit is compared with base while that still holds the synchronization mapping, so
            // it can replace base only after the check.
            if (!Fit::solveFit(pairs, &fit, &reason) ||
                !Fit::checkAgainstSynchronization(pairs, photoSize, cadSize, base, fit.transform, &reason)) {
                return fail(error, QStringLiteral("Saved photo fit is invalid: ") + reason);
            }
            base = fit.transform;
        }

        const double degrees = cadLayer.photoUnderlayRotationDegrees();
        const int pivot = cadLayer.photoUnderlayRotationPivot();
        // The range test relies on PivotCentre being the lowest pivot value and PivotBottomLeft
        // the highest.
        if (!std::isfinite(degrees) || std::abs(degrees) > kMaximumManualRotationDegrees || pivot < PivotCentre ||
            pivot > PivotBottomLeft) {
            return fail(error, "The manual photo rotation or pivot is invalid.");
        }
        const QPointF p = rotationPivotPoint(cadSize, pivot);
        // Moves the pivot to the origin, turns, and moves it back, so the pivot point itself stays
        // fixed. The factors stand after base, so the rotation takes place in CAD pixels around a
        // point of the CAD image and not of the photo.
        base = base * QTransform::fromTranslate(-p.x(), -p.y()) * QTransform().rotate(degrees) *
               QTransform::fromTranslate(p.x(), p.y());

        const QPointF offset = cadLayer.photoUnderlayOffset();
        if (!isFinite(offset) || std::hypot(offset.x(), offset.y()) > maximumManualPhotoShift(cadSize)) {
            return fail(error, "The manual photo shift is invalid or too large.");
        }
        // Applied last, so the rotation does not turn the shift: an offset of (10, 0) moves the
        // photo 10 pixels along x at any angle.
        base = base * QTransform::fromTranslate(offset.x(), offset.y());
    }

    const double w = photoSize.width();
    const double h = photoSize.height();
    const QPointF corners[4] = {QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(0.0, h), QPointF(w, h)};
    // Repeated for the final map, because a projective synchronization without fit points has not
    // been through the solver's check. One sign at all four corners means no zero inside, since
    // the denominator is linear. The loop includes the origin corner, so a NaN there is caught as
    // well.
    const double origin = denominatorAt(base, corners[0]);
    for (const QPointF &corner : corners) {
        const double denominator = denominatorAt(base, corner);
        if (!std::isfinite(denominator) || std::abs(denominator) < kProjectionPoleThreshold ||
            (denominator > 0.0) != (origin > 0.0)) {
            return fail(error, "The photo fit has a projection pole inside the image.");
        }
    }
    QPointF mapped[4];
    for (int i = 0; i < 4; ++i) {
        mapped[i] = mapPoint(base, corners[i]);
        if (!isFinite(mapped[i])) {
            return fail(error, "The photo transform has invalid coordinates.");
        }
    }
    const auto distance = [](const QPointF &a, const QPointF &b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // Measures the top and left edges of the mapped photo. The negated form also refuses a NaN
    // length.
    if (!(distance(mapped[0], mapped[1]) >= kSmallestMappedEdge) ||
        !(distance(mapped[0], mapped[2]) >= kSmallestMappedEdge)) {
        return fail(error, "The synchronized photo collapses to an invalid size.");
    }

    result->photo = photo;
    result->transform = base;
    return true;
}

// A board outline goes its own way even without a photo id, because it can use the photo of
// another drawing. Any other layer needs a photo of its own.
bool underlayTransformFor(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, UnderlayTransform *result,
                          QString *error) {
    if (error) {
        error->clear();
    }
    if (isBoardOutline(cadLayer)) {
        return resolveBoardOutlinePhoto(cadLayer, layers, result, error);
    }
    if (cadLayer.photoUnderlayLayerId().isEmpty()) {
        return fail(error, "No replacement photo is selected.");
    }
    return composeUnderlayTransform(cadLayer, layers, cadLayer.photoUnderlayLayerId(), result, error, true);
}

// Prefers the outline's own photo, then that of the one drawing with the same processing source,
// and finally that of the only drawing in the group that has a photo. If a choice would be
// arbitrary, it fails and asks for an explicit one.
bool resolveBoardOutlinePhoto(const ProjectImage &outlineLayer, const QList<ProjectImage> &layers,
                              UnderlayTransform *result, QString *error) {
    if (error) {
        error->clear();
    }
    if (!result || outlineLayer.layerKind() != QLatin1String("CAD") || !isBoardOutline(outlineLayer)) {
        return fail(error, "Select a Board Outline CAD layer first.");
    }
    if (!outlineLayer.photoUnderlayLayerId().isEmpty()) {
        return composeUnderlayTransform(outlineLayer, layers, outlineLayer.photoUnderlayLayerId(), result, error, true);
    }

    const ProjectImage *match = nullptr;
    const ProjectImage *onlySource = nullptr;
    int sources = 0;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || isBoardOutline(layer) ||
            layer.synchronizationGroupId() != outlineLayer.synchronizationGroupId() ||
            layer.photoUnderlayLayerId().isEmpty()) {
            continue;
        }
        ++sources;
        onlySource = &layer;
        if (layer.processingSourceLayerId() == outlineLayer.processingSourceLayerId()) {
            // Two drawings with the same processing source could carry different photos or
            // adjustments, so the search stops here instead of letting the list order decide.
            if (match) {
                return fail(error, "Several CAD drawings match the Board Outline photo.");
            }
            match = &layer;
        }
    }
    const ProjectImage *source = match;
    if (!source) {
        if (sources == 0) {
            return fail(error, "No replacement photo is attached to the Board Outline source.");
        }
        if (sources > 1) {
            return fail(error,
                        "Several replacement photos are available. Select a photo for Board Outline explicitly.");
        }
        // Exactly one drawing with a photo is left at this point, though it comes from another
        // processing source.
        source = onlySource;
    }

    UnderlayTransform sourceUnderlay;
    // Composed with the adjustments of the source drawing; those stored in the outline layer play
    // no part when the photo is borrowed.
    if (!composeUnderlayTransform(*source, layers, source->photoUnderlayLayerId(), &sourceUnderlay, error, true)) {
        return false;
    }
    const QTransform outlineMapping = layerMapping(outlineLayer);
    if (!outlineMapping.isInvertible()) {
        return fail(error, "Board Outline synchronization is not invertible.");
    }
    result->photo = sourceUnderlay.photo;
    // Photo pixels to pixels of the source drawing, from there to the common frame, and then to
    // outline pixels. The adjustments are thus carried over, although the two drawings may differ
    // in scale and position.
    result->transform = sourceUnderlay.transform * layerMapping(*source) * outlineMapping.inverted();
    return true;
}

} // namespace PhotoUnderlay

// The first call for a layer id computes the entry and later calls return it, failures included.
// This method does not renew an entry, so changes to the layer or its photo after that do not show
// in it.
QRectF LayerCanvasRectCache::canvasRect(const ProjectImage &layer, QString *error) {
    const auto known = entries.constFind(layer.id());
    if (known != entries.constEnd()) {
        if (error) {
            *error = known->error;
        }
        return known->rect;
    }
    Entry entry;
    entry.rect = QRectF(0.0, 0.0, layer.imageWidth(), layer.imageHeight());
    // Looks only at the layer's own photo id, so a board outline that would borrow a photo keeps
    // its plain image rectangle and gets no error.
    if (layer.layerKind() == QLatin1String("CAD") && !layer.photoUnderlayLayerId().isEmpty()) {
        static const QList<ProjectImage> noLayers;
        PhotoUnderlay::UnderlayTransform underlay;
        // Without a layer list the photo is not found, and the call fails with a reason. On
        // failure the image rectangle set above remains, and the reason is stored next to it.
        if (PhotoUnderlay::underlayTransformFor(layer, layers ? *layers : noLayers, &underlay, &entry.error)) {
            entry.rect = unitedUnderlayRect(imageSize(layer), imageSize(*underlay.photo), underlay.transform);
        }
    }
    entries.insert(layer.id(), entry);
    if (error) {
        *error = entry.error;
    }
    return entry.rect;
}
