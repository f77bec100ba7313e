/*
 * Carries the centre of one VIA from its own layer's pixels through the frame shared by the
 * synchronization group into the pixels of another layer. Index, layer kinds and group are tested
 * before the geometry, and the guide is built in a local object that is copied out after the last
 * check.
 */
#include "viaprojectionguide.h"

#include "projectimage.h"

#include <cmath>

namespace {

// Returning false lets a check store its message and leave in one statement; without an error
// pointer the text is dropped.
bool fail(QString *error, const char *message) {
    if (error)
        *error = QString::fromUtf8(message);
    return false;
}

} // namespace

bool projectViaToLayer(const ProjectImage &source, int viaIndex, const ProjectImage &target, ViaProjectionGuide *out,
                       QString *error) {
    if (!out)
        return fail(error, "Projected VIA result is not available.");
    if (viaIndex < 0 || viaIndex >= source.vias().size())
        return fail(error, "The source VIA no longer exists.");
    if (source.layerKind() != QLatin1String("CAD") || target.layerKind() != QLatin1String("CAD"))
        return fail(error, "VIA projection is available only between CAD layers.");
    if (!source.hasSynchronizationGroup() || !target.hasSynchronizationGroup() ||
        source.synchronizationGroupId() != target.synchronizationGroupId())
        return fail(error, "The CAD layers are not in the same synchronization group.");
    bool invertible = false;
    const QTransform toTarget = target.synchronizationTransform().inverted(&invertible);
    if (!invertible)
        return fail(error, "The target synchronization transform is not invertible.");

    const CADVia &via = source.vias().at(viaIndex);
    const QPointF point = via.precise_image_center.value_or(QPointF(via.center));
    // With a source transform that shifts x by 10 and a target transform that doubles it, x = 30
    // becomes 40 in the shared frame and 20 on the target.
    const QPointF centre = toTarget.map(source.synchronizationTransform().map(point));
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return fail(error, "The projected VIA centre is invalid.");

    // A radius of 10 px at 0.02 mm per pixel gives 0.4 mm of copper; without a positive scale the
    // diameter is 0.
    const double scale = source.millimetersPerPixel();
    ViaProjectionGuide guide;
    guide.center = centre;
    // The copper comes from the drawn radius, which is what the engineer sees on the source layer.
    guide.copperDiameterMillimeters = scale > 0.0 ? 2.0 * via.radius_px * scale : 0.0;
    guide.drillDiameterMillimeters = via.drill_diameter_mm;
    guide.sourceLayerName = source.name();
    guide.sourceViaId = via.id;
    *out = guide;
    if (error)
        error->clear();
    return true;
}
