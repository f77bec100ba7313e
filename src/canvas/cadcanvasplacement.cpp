// Component placement requests of the canvas: the checks of a placement start and the draft's state.

#include "cadcanvas.h"

#include "objectidentity.h"
#include "projectimage.h"

#include <cmath>

namespace {

bool refuse(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// A new draft on the layer: BOTTOM (and mirrored) when the layer's side, or its photo slot when it has none,
// is BOTTOM in any letter case, TOP otherwise.
CanvasPlacementRequest newRequest(const ProjectImage &layer, const ComponentLibrary::DefinitionSnapshot &snapshot,
                                  const QString &reference, bool footprintOnly) {
    CanvasPlacementRequest request;
    request.active = true;
    request.footprintOnly = footprintOnly;
    request.snapshot = snapshot;
    request.referenceDesignator = reference.trimmed();
    request.layerId = layer.id();
    const QString side = layer.gerberLayerSide().isEmpty() ? layer.slot() : layer.gerberLayerSide();
    const bool bottom = side.compare(QLatin1String("BOTTOM"), Qt::CaseInsensitive) == 0;
    request.side = bottom ? ComponentLibrary::BoardSide::BOTTOM : ComponentLibrary::BoardSide::TOP;
    request.mirrored = bottom;
    return request;
}

} // namespace

bool CADCanvas::startComponentPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, const QString &reference,
                                        QString *error) {
    if (error)
        error->clear();
    if (!isCadLayer())
        return refuse(error, QStringLiteral("Open a CAD layer before placing a component."));
    if (m_showingOriginal || activeLayer()->isLocked() || !activeLayer()->isVisible())
        return refuse(error, QStringLiteral("The active CAD layer is hidden or locked."));
    if (!(activeLayer()->millimetersPerPixel() > 0.0))
        return refuse(error, QStringLiteral("Calibrate the CAD layer before placing a component."));
    m_placementRequest = newRequest(*activeLayer(), snapshot, reference, false);
    notifyPlacementChanged();
    return true;
}

bool CADCanvas::startFootprintPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, QString *error) {
    if (error)
        error->clear();
    if (!isCadLayer())
        return refuse(error, QStringLiteral("Select an editable CAD layer first."));
    if (m_showingOriginal || activeLayer()->isLocked() || !activeLayer()->isVisible())
        return refuse(error, QStringLiteral("The active CAD layer is read-only, locked, or hidden."));
    m_placementRequest = newRequest(*activeLayer(), snapshot, QStringLiteral("REF**"), true);
    notifyPlacementChanged();
    return true;
}

bool CADCanvas::commitComponentPlacement(QString *error) {
    if (error)
        error->clear();
    // The draft waits for its position until the canvas can fix one: there is nothing to commit yet.
    return refuse(error, QStringLiteral("Fix the component position on the CAD layer first."));
}

void CADCanvas::cancelComponentPlacement() {
    m_placementRequest = CanvasPlacementRequest();
    notifyPlacementChanged();
}

void CADCanvas::rotatePlacement90() {
    if (m_placementRequest.active)
        setPlacementRotation(m_placementRequest.rotationDegrees + 90.0);
}

void CADCanvas::togglePlacementMirror() {
    if (m_placementRequest.active)
        m_placementRequest.mirrored = !m_placementRequest.mirrored;
}

void CADCanvas::setPlacementRotation(double degrees) {
    if (!m_placementRequest.active || !std::isfinite(degrees))
        return;
    m_placementRequest.rotationDegrees = normalizeDegrees360(degrees);
    if (m_placementRotationCallback)
        m_placementRotationCallback(m_placementRequest.rotationDegrees);
}

void CADCanvas::setPlacementRotationStep(double degrees) {
    if (std::isfinite(degrees) && degrees >= 0.001 && degrees <= 180.0)
        m_placementRotationStep = degrees;
}
