// The mouse and key gestures of a component placement: the draft follows the cursor, a press on it grabs it, the
// release holds it (a moved placed component is committed at once), the right button and Space turn it.

#include "cadcanvas.h"

#include "projectimage.h"
#include "userprompts.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool isCadLayerKind(const ProjectImage *layer) {
    return layer && layer->layerKind() == QLatin1String("CAD");
}

} // namespace

bool CADCanvas::placementRightPress(QMouseEvent *event) {
    if (event->button() != Qt::RightButton || !isCadLayerKind(activeLayer()) || !m_placementDraftDragging ||
        !m_placement.isActive())
        return false;
    setPlacementRotation(m_placement.draft()->rotation_degrees + 90.0);
    event->accept();
    return true;
}

bool CADCanvas::placementLeftPress(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isCadLayerKind(activeLayer()) || !m_placement.isFollowingCursor())
        return false;
    // The press belongs to the placement whether or not it hits the draft: it never reaches selection or tools.
    event->accept();
    const QPointF f = mapToImage(event->position());
    if (!viewTransform().isInvertible() || !layerImageRect().contains(f))
        return true;
    const QPointF millimeters = layerPointToMillimeters(f);
    if (!m_placement.draftContains(millimeters, placementTolerance()))
        return true;
    m_placementGrabOffset = m_placement.draft()->position_mm - millimeters;
    m_placementDraftDragging = true;
    m_placementEditDragging = m_placement.isEditing();
    setCursor(Qt::ClosedHandCursor);
    update();
    return true;
}

bool CADCanvas::placementMouseMove(QMouseEvent *event) {
    if (!isCadLayerKind(activeLayer()) || !m_placement.isFollowingCursor())
        return false;
    // A middle-button pan goes on while a draft follows the cursor, so that the user can bring the place in view.
    if (m_panning)
        return false;
    // A placed component being moved follows only while it is dragged.
    if (m_placement.isEditing() && !(m_placementDraftDragging && (event->buttons() & Qt::LeftButton)))
        return true;
    const QPointF f = mapToImage(event->position());
    if (!viewTransform().isInvertible() || !layerImageRect().contains(f))
        return true;
    const QPointF offset = m_placementDraftDragging ? m_placementGrabOffset : QPointF(0.0, 0.0);
    // Only where the draft was and where it is now is painted again.
    const QRegion before = placementDraftRegion();
    m_placement.setPosition(layerPointToMillimeters(f) + offset);
    update(before + placementDraftRegion());
    return true;
}

bool CADCanvas::placementMouseRelease(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_placementDraftDragging)
        return false;
    event->accept();
    if (!m_placement.isFollowingCursor()) {
        clearPlacementDrag();
        return true;
    }
    const QPointF f = mapToImage(event->position());
    if (viewTransform().isInvertible() && layerImageRect().contains(f))
        m_placement.setPosition(layerPointToMillimeters(f) + m_placementGrabOffset);
    const bool editDrag = m_placementEditDragging;
    clearPlacementDrag();
    m_placement.holdPosition();
    if (editDrag) {
        QString error;
        if (!commitComponentPlacement(&error)) {
            m_placement.cancel();
            unsetCursor();
            prompts().warning(this, QStringLiteral("Move component"), error);
            notifyPlacementChanged();
            update();
        }
        return true;
    }
    unsetCursor();
    notifyPlacementChanged();
    update();
    return true;
}

bool CADCanvas::placementKeyPress(QKeyEvent *event) {
    if (event->key() != Qt::Key_Space || !hasFocus() || !m_placement.isActive())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    if (!event->isAutoRepeat()) {
        const double step = modifiers == Qt::ShiftModifier ? -m_placementRotationStep : m_placementRotationStep;
        setPlacementRotation(m_placement.draft()->rotation_degrees + step);
    }
    event->accept();
    return true;
}
