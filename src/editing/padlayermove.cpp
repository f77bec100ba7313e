// Moving an SMD pad from the active layer to another CAD layer, as one undo step that holds both layers' pads
// and the project's patterns.

#include "padlayermove.h"

#include "cadlayereditor.h"
#include "objecttranslation.h"
#include "pointhelpers.h"
#include "throughviamodel.h"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kIntMax = std::numeric_limits<int>::max();

// Millimetres as whole pixels (halves away from zero), at least 2.
int pixelLength(double millimeters, double millimetersPerPixel) {
    // The caller must pass a positive scale. At 0.1 mm per pixel, 0.24 mm gives 2 pixels, and 0.04
    // mm rounds to 0 and is raised to 2.
    return int(std::clamp(std::round(millimeters / millimetersPerPixel), 2.0, kIntMax));
}

} // namespace

// Works on a copy and changes neither layer; the copy keeps the pad's id. The centre is mapped in
// one of three ways: through the transforms of a shared synchronization group, through millimetres
// when both layers have a scale, or else unchanged in pixels.
std::optional<CADPad> mapPadToLayer(const ProjectImage &source, const CADPad &pad, const ProjectImage &destination,
                                    QString *error) {
    if (error)
        error->clear();
    CADPad moved = pad;
    const QPointF centre = QRectF(pad.rect).center();
    QPointF newCentre = centre;
    if (!source.synchronizationGroupId().isEmpty() &&
        source.synchronizationGroupId() == destination.synchronizationGroupId()) {
        bool invertible = false;
        const QTransform toDestination = destination.synchronizationTransform().inverted(&invertible);
        if (!invertible) {
            if (error)
                *error = QStringLiteral("Destination synchronization transform is invalid.");
            return std::nullopt;
        }
        // Qt applies the left factor first: source pixels go to the group's common space, then
        // back into destination pixels.
        const QTransform transform = source.synchronizationTransform() * toDestination;
        newCentre = transform.map(centre);
        const double radians = pad.rotation_degrees * std::numbers::pi / 180.0;
        // Mapping a second point one pixel along the pad's direction carries over any rotation or
        // mirroring between the layers; only the angle is used, so the distance does not matter.
        const QPointF direction = transform.map(centre + QPointF(std::cos(radians), std::sin(radians))) - newCentre;
        double degrees = std::atan2(direction.y(), direction.x()) * 180.0 / std::numbers::pi;
        // atan2 gives -180 to 180 degrees, so -90 is stored as 270.
        if (degrees < 0.0)
            degrees += 360.0;
        moved.rotation_degrees = degrees;
    } else if (source.millimetersPerPixel() > 0.0 && destination.millimetersPerPixel() > 0.0) {
        newCentre = destination.mapMillimetersToPixel(source.mapPixelToMillimeters(centre));
    }
    QSize size = pad.rect.size();
    const double scale = destination.millimetersPerPixel();
    if (scale > 0.0 && pad.width_mm > 0.0 && pad.height_mm > 0.0)
        size = QSize(pixelLength(pad.width_mm, scale), pixelLength(pad.height_mm, scale));
    moved.rect = centredPixelRect(roundPointClamped(newCentre), size);
    return moved;
}

// All checks and the mapping come before the undo snapshot, so a refusal changes no pads and adds
// no undo step.
bool CADLayerEditor::movePadToLayer(const ObjectRef &pad, const QString &destinationLayerId, QString *error, int at) {
    if (error)
        error->clear();
    // Puts the reason both in the editor's last error and in the optional output, and returns
    // false so that callers can return it directly.
    const auto refuse = [this, error](const QString &text) {
        m_lastError = text;
        if (error)
            *error = text;
        return false;
    };
    m_lastError.clear();
    const int padIndex = indexOfObject(ObjectKind::Pad, pad, at);
    if (!isEditableLayerActive() || padIndex < 0 || !m_projectLayers)
        return refuse(QStringLiteral("Select an SMD pad on an editable CAD layer."));
    const ProjectImage *destination = ViaStack::findLayerById(std::as_const(*m_projectLayers), destinationLayerId);
    if (!destination || destination == m_activeLayer || destination->id() == m_activeLayer->id() ||
        destination->layerKind() != QLatin1String("CAD") || destination->isLocked())
        return refuse(QStringLiteral("No other unlocked CAD layer is available."));
    QString problem;
    const std::optional<CADPad> moved =
        mapPadToLayer(*m_activeLayer, m_activeLayer->pads().at(padIndex), *destination, &problem);
    if (!moved)
        return refuse(problem);

    LayerSnapshot before = captureSnapshot();
    // The destination's pads are added to the snapshot while they are still unchanged, so that one
    // undo can restore both layers.
    before.otherLayerPads.append(LayerPads{destination->id(), destination->pads()});
    pushUndoSnapshot(before);
    const QList<CADPad> destinationPads = destination->pads() + QList<CADPad>{*moved};
    // A pattern names its pads by layer: the pad leaves its patterns as if it were deleted here, so that no
    // reference points at a pad the layer no longer holds (the step keeps the patterns for undo).
    removeObjectFromPatterns(PatternTools::PatternSourceType::Pad, m_activeLayer->id(), moved->id);
    QList<CADPad> pads = m_activeLayer->pads();
    pads.removeAt(padIndex);
    // Needs the list before and after the removal, so it runs before setPads replaces the layer's
    // own.
    noteRemovedAt(m_activeLayer->pads(), pads, {padIndex});
    m_activeLayer->setPads(pads);
    // The layer is looked up again because the earlier pointer is const and was meant only for
    // reading.
    ViaStack::findLayerById(*m_projectLayers, destinationLayerId)->setPads(destinationPads);
    return true;
}
