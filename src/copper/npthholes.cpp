/*
 * Carries hole centres between layers by way of the shared synchronization frame: out of the
 * holding layer's pixels into the frame, back through the inverse of the target layer's transform,
 * then on to millimetres.
 */
#include "npthholes.h"

#include <QTransform>

#include <cmath>

namespace {

QTransform synchronizedFrame(const ProjectImage &layer) {
    return layer.hasSynchronizationGroup() ? layer.synchronizationTransform() : QTransform();
}

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

QList<NpthHole> npthHolesOnLayer(const ProjectImage &layer, const QList<ProjectImage> &layers) {
    QList<NpthHole> holes;
    bool invertible = false;
    const QTransform fromFrame = synchronizedFrame(layer).inverted(&invertible);
    // Without an inverse the result is empty, even for the layer's own holes, which need no
    // mapping.
    if (!invertible)
        return holes;
    const QTransform toMillimeters = layer.pixelToMillimeterTransform();
    const QString group = layer.synchronizationGroupId();
    for (const ProjectImage &other : layers) {
        if (other.mechanicalHoles().isEmpty() || other.synchronizationGroupId() != group)
            continue;
        // A hole of the layer itself stays exactly where it was drawn.
        const QTransform toLayer = other.id() == layer.id() ? QTransform() : synchronizedFrame(other) * fromFrame;
        for (const MechanicalHole &hole : other.mechanicalHoles()) {
            const double radius = hole.diameter_mm / 2.0;
            if (!isFinitePoint(hole.center) || !std::isfinite(radius) || !(radius > 0.0))
                continue;
            NpthHole entry;
            entry.layerId = other.id();
            entry.id = hole.id;
            // In Qt's product the left factor applies first: the other layer's transform, then the
            // target's inverse.
            entry.centerPixels = toLayer.map(hole.center);
            entry.centerMillimeters = toMillimeters.map(entry.centerPixels);
            // Half the diameter, unscaled by either frame: 3.0 mm gives 1.5.
            entry.radiusMillimeters = radius;
            // A finite centre can still map to a non-finite one.
            if (isFinitePoint(entry.centerPixels) && isFinitePoint(entry.centerMillimeters))
                holes.append(entry);
        }
    }
    return holes;
}
