/*
 * Turns the fine rotation of a picture into a levelling turn. levellingPictureOf() picks the
 * picture and pictureLevelling() makes its turn; boardLevelling() does this for the first Board
 * Outline layer, layerLevellingDegrees() for a given layer, carrying the turn into that layer's
 * axes.
 */
#include "boardlevelling.h"

#include "projectimage.h"

#include <cmath>
#include <numbers>

namespace {

bool isBoardOutline(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

QTransform linearPart(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
}

} // namespace

// The result is not null and points into layers or at layer itself, so it must not outlive either.
const ProjectImage *levellingPictureOf(const QList<ProjectImage> &layers, const ProjectImage &layer) {
    if (!layer.hasSynchronizationGroup())
        return &layer;
    const QString masterId = layer.synchronizationReferenceLayerId().trimmed();
    for (const ProjectImage &candidate : layers) {
        if (candidate.id() == masterId)
            return &candidate;
    }
    return &layer;
}

QTransform pictureLevelling(const ProjectImage &picture) {
    const double degrees = picture.canvasFineRotationDegrees();
    if (!std::isfinite(degrees) || degrees == 0.0)
        return QTransform();
    // The view turns the picture after its quarter turns and mirrors; a single mirror turns the other way round in
    // the picture's own axes.
    const bool mirroredOnce = picture.isMirroredHorizontally() != picture.isMirroredVertically();
    // A fine rotation of 3 degrees gives -3 with one mirror, and 3 with none or both.
    return QTransform().rotate(mirroredOnce ? -degrees : degrees);
}

QTransform boardLevelling(const QList<ProjectImage> &layers) {
    for (const ProjectImage &layer : layers) {
        if (isBoardOutline(layer))
            return pictureLevelling(*levellingPictureOf(layers, layer));
    }
    return QTransform();
}

double layerLevellingDegrees(const QList<ProjectImage> &layers, const ProjectImage &layer) {
    const QTransform levelling = pictureLevelling(*levellingPictureOf(layers, layer));
    if (levelling.isIdentity())
        return 0.0;
    if (!layer.hasSynchronizationGroup())
        return turnDegrees(levelling);
    // The turn acts in the MASTER's pixels: carried into this layer's axes through its synchronization.
    const QTransform toMaster = linearPart(layer.synchronizationTransform());
    bool invertible = false;
    const QTransform fromMaster = toMaster.inverted(&invertible);
    if (!invertible)
        return 0.0;
    // QTransform products apply from left to right: into the MASTER's axes, the turn, then back.
    // If the synchronization mirrors, the sign flips: 3 degrees there are -3 here.
    return turnDegrees(toMaster * levelling * fromMaster);
}

// For a turn, m11 is the cosine and m12 the sine, so a quarter turn with 0 and 1 gives 90.
double turnDegrees(const QTransform &transform) {
    return std::atan2(transform.m12(), transform.m11()) * 180.0 / std::numbers::pi;
}
