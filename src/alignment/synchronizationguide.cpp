/*
 * Moves a guide of known size between layers of one synchronization group and measures how far two
 * guides on one layer disagree. Projection maps only the centre and gives the guide the target's
 * id; the measurement takes such a projected guide and one placed on the same layer and turns
 * pixels into millimetres. Both refuse a guide that fails the same validity check.
 */
#include "synchronizationguide.h"

#include "projectimage.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

bool isValidSynchronizationGuide(const SynchronizationGuide &guide) {
    return !guide.layerId.isEmpty() && std::isfinite(guide.center.x()) && std::isfinite(guide.center.y()) &&
           guide.widthMillimeters > 0.0 && guide.heightMillimeters > 0.0;
}

bool projectGuideToLayer(const SynchronizationGuide &guide, const ProjectImage &layer, const ProjectImage &target,
                         SynchronizationGuide *out, QString *error) {
    if (!out)
        return false;
    if (!isValidSynchronizationGuide(guide)) {
        if (error)
            *error = QStringLiteral("The source synchronization guide is invalid.");
        return false;
    }
    if (!layer.hasSynchronizationGroup() || !target.hasSynchronizationGroup() ||
        layer.synchronizationGroupId() != target.synchronizationGroupId()) {
        if (error)
            *error = QStringLiteral("The layers are not in the same synchronization group.");
        return false;
    }
    bool invertible = false;
    const QTransform toTarget = target.synchronizationTransform().inverted(&invertible);
    if (!invertible) {
        if (error)
            *error = QStringLiteral("The target synchronization transform is not invertible.");
        return false;
    }
    // The result is built in a local copy and stored last, so a failure leaves the caller's guide
    // as it was.
    SynchronizationGuide projected = guide;
    projected.layerId = target.id();
    // The first transform takes the centre from the layer's pixels into the frame the group
    // shares, the inverse from there into the target's pixels. With shifts of (10, 0) for the
    // layer and (4, 0) for the target, (100, 50) becomes (110, 50) and then (106, 50).
    projected.center = toTarget.map(layer.synchronizationTransform().map(guide.center));
    *out = projected;
    return true;
}

SynchronizationGuideAgreement measureGuideAgreement(const SynchronizationGuide &projected,
                                                    const SynchronizationGuide &placed, const ProjectImage &layer,
                                                    double maximumDistanceMillimeters,
                                                    double maximumSizeDifferenceMillimeters) {
    SynchronizationGuideAgreement agreement;
    const double scale = layer.millimetersPerPixel();
    // The negated test on the scale also refuses NaN, which a plain "scale <= 0.0" would let
    // through.
    if (!isValidSynchronizationGuide(projected) || !isValidSynchronizationGuide(placed) ||
        projected.shape != placed.shape || !(scale > 0.0))
        return agreement;
    agreement.valid = true;
    // Centres 3 pixels apart across and 4 down at 0.02 mm per pixel give 5 * 0.02 = 0.1 mm. The
    // sizes below are already in millimetres and take no scale.
    agreement.distanceMillimeters = QLineF(projected.center, placed.center).length() * scale;
    agreement.sizeDifferenceMillimeters = std::max(std::abs(projected.heightMillimeters - placed.heightMillimeters),
                                                   std::abs(projected.widthMillimeters - placed.widthMillimeters));
    agreement.match = agreement.distanceMillimeters <= maximumDistanceMillimeters &&
                      agreement.sizeDifferenceMillimeters <= maximumSizeDifferenceMillimeters;
    return agreement;
}
