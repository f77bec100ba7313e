/*
 * Applies one manual step of shift, rotation or pivot to a copy of the CAD layer and has
 * composeUnderlayTransform judge the copy. The result is filled only if that succeeds, and the
 * caller takes the new values from there.
 */
#include "photounderlaynudge.h"

namespace PhotoUnderlay {

bool nudgeUnderlay(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, const QPointF &shiftPixels,
                   double rotationDegrees, int pivot, NudgedUnderlay *result, QString *error) {
    if (error)
        error->clear();
    const QString photoId = cadLayer.photoUnderlayLayerId();
    ProjectImage copy = cadLayer;
    copy.setPhotoUnderlayOffset(cadLayer.photoUnderlayOffset() + shiftPixels);
    copy.setPhotoUnderlayRotationDegrees(cadLayer.photoUnderlayRotationDegrees() + rotationDegrees);

    // The compensation is for a pure pivot change; together with a shift or a turn the new pivot
    // takes effect directly.
    if (pivot != cadLayer.photoUnderlayRotationPivot() && rotationDegrees == 0.0 && shiftPixels.x() == 0.0 &&
        shiftPixels.y() == 0.0) {
        ProjectImage pivoted = copy;
        pivoted.setPhotoUnderlayRotationPivot(pivot);
        UnderlayTransform before;
        UnderlayTransform after;
        if (composeUnderlayTransform(copy, layers, photoId, &before, nullptr, true) &&
            composeUnderlayTransform(pivoted, layers, photoId, &after, nullptr, true)) {
            // Turning by the same angle around another point differs by a constant shift only.
            // Matching the images of the photo centre therefore matches the whole photo.
            const QPointF centre(before.photo->imageWidth() * 0.5, before.photo->imageHeight() * 0.5);
            copy.setPhotoUnderlayOffset(copy.photoUnderlayOffset() + before.transform.map(centre) -
                                        after.transform.map(centre));
        }
    }
    copy.setPhotoUnderlayRotationPivot(pivot);

    UnderlayTransform underlay;
    if (!result || !composeUnderlayTransform(copy, layers, photoId, &underlay, error, true))
        return false;
    result->offset = copy.photoUnderlayOffset();
    result->rotationDegrees = copy.photoUnderlayRotationDegrees();
    result->pivot = copy.photoUnderlayRotationPivot();
    result->transform = underlay.transform;
    return true;
}

} // namespace PhotoUnderlay
