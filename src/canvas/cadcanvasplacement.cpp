// Component placement on the canvas: the two starts, the commit, the cancel, turning and mirroring the draft, the
// edit of a placed component and its removal. The placement state itself lives in the placement controller.

#include "cadcanvas.h"

#include "scopedvalue.h"

#include "canvasscale.h"
#include "objectidentity.h"
#include "projectimage.h"

#include <algorithm>
#include <cmath>

namespace {

// Stores the message only if the caller passed a place for it, and returns false in every case, so
// a failed check can report and leave in one return statement.
bool refuse(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// A new draft lies on the BOTTOM side when the layer's side, or its photo slot when it has none, is BOTTOM in
// any letter case; on TOP otherwise.
ComponentLibrary::BoardSide placementSide(const ProjectImage &layer) {
    // The stored side takes precedence; the slot is read only when that side is empty.
    const QString side = layer.storedGerberLayerSide().isEmpty() ? layer.slot() : layer.storedGerberLayerSide();
    return side.compare(QLatin1String("BOTTOM"), Qt::CaseInsensitive) == 0 ? ComponentLibrary::BoardSide::BOTTOM
                                                                           : ComponentLibrary::BoardSide::TOP;
}

} // namespace

// Without a layer or a positive scale the result is (0, 0), which cannot be told from a real
// position at the origin. Code that needs a true position has to check the scale first, as both
// placement starts do.
QPointF CADCanvas::layerPointToMillimeters(const QPointF &layerPoint) const {
    const ProjectImage *layer = activeLayer();
    if (!layer || canvasMillimetersPerPixel(layer) <= 0.0)
        return QPointF(0.0, 0.0);
    return layer->mapPixelToMillimeters(layerPoint);
}

// The grab tolerance for the draft in millimetres, by the same formula as in
// selectPlacedComponentAt: a scale of 0.1 at zoom 1 gives 0.7. Change the two together, or a
// component is picked and grabbed at different distances.
double CADCanvas::placementTolerance() const {
    return std::max(0.05, canvasMillimetersPerPixel(activeLayer()) * 7.0 / std::max(m_zoom, 0.05));
}

// Resets only the drag state kept by the canvas. The draft in the controller keeps its position,
// and neither the cursor nor the display is updated, so callers do that themselves.
void CADCanvas::clearPlacementDrag() {
    m_placementDraftDragging = false;
    m_placementEditDragging = false;
    m_placementGrabOffset = QPointF(0.0, 0.0);
}

bool CADCanvas::isPlacingFootprintOnly() const {
    const ComponentLibrary::ComponentInstance *draft = m_placement.draft();
    return draft && draft->placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY;
}

// Checks layer kind, then visibility and lock, then scale, and reports the first that fails. They
// all run before startPlacement, so a refusal here leaves a running placement or tool undisturbed.
bool CADCanvas::startComponentPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, const QString &reference,
                                        QString *error) {
    if (error)
        error->clear();
    const ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return refuse(error, QStringLiteral("Open a CAD layer before placing a component."));
    if (m_showingOriginal || layer->isLocked() || !layer->isVisible())
        return refuse(error, QStringLiteral("The active CAD layer is hidden or locked."));
    if (canvasMillimetersPerPixel(layer) <= 0.0)
        return refuse(error, QStringLiteral("Calibrate the CAD layer before placing a component."));
    return startPlacement(snapshot, reference, false, error);
}

// Makes the same checks as startComponentPlacement with its own messages. The empty reference is
// only a filler, since startPlacement does not hand it to beginFootprint.
bool CADCanvas::startFootprintPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, QString *error) {
    if (error)
        error->clear();
    const ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return refuse(error, QStringLiteral("Select an editable CAD layer first."));
    if (m_showingOriginal || layer->isLocked() || !layer->isVisible())
        return refuse(error, QStringLiteral("The active CAD layer is read-only, locked, or hidden."));
    // Without a scale every click would land on (0, 0) mm, where the footprint (which is not drawn there) would
    // catch every press: a footprint needs a calibrated layer as a component does.
    if (canvasMillimetersPerPixel(layer) <= 0.0)
        return refuse(error, QStringLiteral("Calibrate the CAD layer before placing a footprint."));
    return startPlacement(snapshot, QString(), true, error);
}

// Expects an active layer with a positive scale: both starts have checked this, and the layer is
// dereferenced here without another test.
bool CADCanvas::startPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, const QString &reference,
                               bool footprint, QString *error) {
    // A running placement ends before another starts, whatever tool ran.
    if (m_placement.isActive()) {
        m_placement.cancel();
        clearPlacementDrag();
    }
    // This happens before the controller is asked to begin, so a start that fails has still ended
    // the previous placement and the active tool.
    cancelActiveTool();
    const ProjectImage *layer = activeLayer();
    // The draft starts at the centre of the shown picture, or of the layer's stored size when no
    // valid picture size is known; negative dimensions count as 0. A picture of 800 by 600 gives
    // pixel (400, 300), which is then turned into millimetres.
    const QSizeF picture = m_layerPictureSize.isValid()
                               ? QSizeF(m_layerPictureSize)
                               : QSizeF(std::max(0, layer->imageWidth()), std::max(0, layer->imageHeight()));
    const QPointF start = layerPointToMillimeters(QPointF(picture.width() * 0.5, picture.height() * 0.5));
    const ComponentLibrary::BoardSide side = placementSide(*layer);
    const bool started = footprint ? m_placement.beginFootprint(snapshot, layer->id(), side, start, error)
                                   : m_placement.begin(snapshot, layer->id(), side, reference, start, error);
    // Listeners are told of a failure too, because an earlier placement may have been cancelled
    // above.
    if (!started) {
        notifyPlacementChanged();
        return false;
    }
    clearPlacementDrag();
    setCursor(Qt::CrossCursor);
    notifyPlacementChanged();
    update();
    // placementKeyPress ignores Space unless the canvas has the keyboard focus.
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool CADCanvas::commitComponentPlacement(QString *error) {
    // Worked out before the commit, because it reads the draft and the editing state of the
    // running placement. Moving a footprint that is already placed counts as an ordinary edit.
    const bool footprint = m_placement.isActive() && !m_placement.isEditing() && isPlacingFootprintOnly();
    // On failure nothing is cleaned up here, and the caller decides: the end of a drag cancels the
    // edit, while the menu's accept entry only shows the error.
    if (!m_placement.commit(error))
        return false;
    clearPlacementDrag();
    unsetCursor();
    notifyPlacementChanged();
    // The cause has to be set before notifyLayerModified, so that it is in force while the change
    // is reported.
    const ScopedValue reporting(m_reportCause, footprint ? EditCause::FootprintPlacement : EditCause::Edit);
    notifyLayerModified();
    update();
    return true;
}

// Does nothing without a running placement, so a cursor set by some other tool is not reset.
void CADCanvas::cancelComponentPlacement() {
    if (!m_placement.isActive())
        return;
    m_placement.cancel();
    clearPlacementDrag();
    unsetCursor();
    notifyPlacementChanged();
    update();
}

void CADCanvas::rotatePlacement90() {
    if (const ComponentLibrary::ComponentInstance *draft = m_placement.draft())
        setPlacementRotation(draft->rotation_degrees + 90.0);
}

void CADCanvas::togglePlacementMirror() {
    m_placement.toggleMirror();
    update();
}

// NaN and infinite angles are ignored. The callback gets the angle read back from the draft rather
// than the argument, so it shows what the controller holds after the change.
void CADCanvas::setPlacementRotation(double degrees) {
    if (!m_placement.isActive() || !std::isfinite(degrees))
        return;
    m_placement.setRotation(degrees);
    if (m_placementRotationCallback) {
        const ComponentLibrary::ComponentInstance *draft = m_placement.draft();
        m_placementRotationCallback(draft ? draft->rotation_degrees : 0.0);
    }
    update();
}

// A step outside 0.001 to 180 degrees is ignored and the previous one stays. The lower limit also
// keeps zero and negative steps out, so Shift alone decides the direction in placementKeyPress.
void CADCanvas::setPlacementRotationStep(double degrees) {
    if (std::isfinite(degrees) && degrees >= 0.001 && degrees <= 180.0)
        m_placementRotationStep = degrees;
}

// Opens the selected component for editing so that it can be dragged. It moves only while the left
// button holds it, hence the open hand, and the release commits the move.
void CADCanvas::startPlacedComponentMove() {
    const ProjectImage *layer = activeLayer();
    if (!layer || m_showingOriginal || !layer->isVisible() || !boundEditor().isEditableLayerActive() ||
        m_placement.isActive())
        return;
    // A refusal by the controller ends the method before the cursor, drag state or focus has
    // changed.
    if (!m_placement.beginEditAtIndex(m_placement.selectedIndex(), true))
        return;
    clearPlacementDrag();
    setCursor(Qt::OpenHandCursor);
    notifyPlacementChanged();
    setFocus(Qt::OtherFocusReason);
    update();
}

// Removes whatever index is selected in the controller. Only a removal that took place is reported
// as a layer change.
bool CADCanvas::removeSelectedPlacedComponent() {
    if (!m_placement.removeSelected())
        return false;
    notifyLayerModified();
    update();
    return true;
}
