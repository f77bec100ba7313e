// Stand in for the gestures of a component placement draft until placement on the canvas arrives: the draft
// never follows the cursor yet, so a press on it, its moves and its release change nothing but the drag flags.

#include "cadcanvas.h"

#include <QMouseEvent>

void CADCanvas::beginPlacementDrag(QMouseEvent *event) {
    if (event)
        event->accept();
}

void CADCanvas::movePlacementDraft(QMouseEvent *) {}

void CADCanvas::finishPlacementDrag(QMouseEvent *) {
    m_placementDraftDragging = false;
    m_placementEditDragging = false;
    m_placementGrabOffset = QPointF(0.0, 0.0);
}

void CADCanvas::startPlacedComponentMove() {}
