// Mouse and key input of the canvas: every press, move, release, double click and key goes to the first of the
// competing handlers that applies — the loupe panel, pan, the dimension and guide picks, the context menus, a
// placement draft, the drawing tool of the active CAD layer, and last the picking modes and the tool-free
// selection (cadcanvasmodes.cpp).

#include "cadcanvas.h"

#include "cursorloupe.h"
#include "measurementedits.h"
#include "objectpicking.h"
#include "objectselection.h"
#include "perftrace.h"
#include "pointhelpers.h"
#include "projectimage.h"
#include "scopedvalue.h"
#include "userprompts.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString kThroughViaTitle = QStringLiteral("Сквозная VIA");

// The range test relies on the pad tools having consecutive numbers from RectPad to RoundPad.
// toolPreviewRegion makes the same assumption, so a new pad tool must lie inside that range.
bool isPadTool(int tool) {
    return tool >= PCBDrawingToolRectPad && tool <= PCBDrawingToolRoundPad;
}

bool isCopperDraftTool(int tool) {
    return tool == PCBDrawingToolCopperBreakPolyline || tool == PCBDrawingToolCopperBreakSpline ||
           tool == PCBDrawingToolCopperVoidPolygon;
}

// The tools whose drawing ends with a double click or Return.
bool isMultiPointTool(int tool) {
    return tool == PCBDrawingToolTrace || tool == PCBDrawingToolPolygonCopperArea || isCopperDraftTool(tool);
}

QPoint clampedInto(const QPoint &point, const QRect &rect) {
    // An empty rectangle has its right edge left of its left edge, and std::clamp is undefined for
    // reversed bounds.
    if (rect.isEmpty())
        return point;
    // An integer rectangle's right and bottom are its last pixels: in a 100 by 50 rectangle at the
    // origin, (120, -3) becomes (99, 0).
    return QPoint(std::clamp(point.x(), rect.left(), rect.right()), std::clamp(point.y(), rect.top(), rect.bottom()));
}

QPointF clampedInto(const QPointF &point, const QRectF &rect) {
    // A coordinate that is not finite is returned unchanged, so callers must not assume that the
    // result lies inside. Here the right edge is left plus width, so 100 is allowed in a rectangle
    // 100 wide.
    if (rect.isEmpty() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return point;
    return QPointF(std::clamp(point.x(), rect.left(), rect.right()), std::clamp(point.y(), rect.top(), rect.bottom()));
}

} // namespace

// Helpers of the dispatch.

double CADCanvas::screenTolerance(double screenPixels) const {
    // Converts a distance on screen to layer pixels, so picking feels the same at each zoom: 8
    // screen pixels are 4 layer pixels at zoom 2. The floor of 0.05 avoids division by zero and
    // limits those 8 pixels to 160.
    return screenPixels / std::max(m_zoom, 0.05);
}

// Takes a fractional point and counts the edges of the image as inside, unlike isInsidePixmap,
// which asks for an existing pixel.
bool CADCanvas::isInsideImage(const QPointF &layerPoint) const {
    return !m_layerPixmap.isNull() && layerImageRect().contains(layerPoint);
}

// With a width of 100, x = 99 is inside and x = 100 is not, so the point can be used as a pixel
// index.
bool CADCanvas::isInsidePixmap(const QPoint &layerPoint) const {
    return !m_layerPixmap.isNull() && layerPoint.x() >= 0 && layerPoint.y() >= 0 &&
           layerPoint.x() < m_layerPictureSize.width() && layerPoint.y() < m_layerPictureSize.height();
}

bool CADCanvas::isPlacementActive() const {
    return m_placement.isActive();
}

double CADCanvas::placementRotation() const {
    if (const ComponentLibrary::ComponentInstance *draft = m_placement.draft())
        return draft->rotation_degrees;
    return 0.0;
}

void CADCanvas::updateUndoActions() {
    if (m_stateChangedCallback)
        m_stateChangedCallback();
}

// mouseMoveEvent asks this before and after handling a move, because the handler may start or end
// one of these states. A new drag or draft that paints away from the cursor must be added here, or
// parts of it stay unpainted.
bool CADCanvas::cursorMoveRedrawsAll() const {
    if (m_panning || m_loupePanelDragging || m_objectSelection.isRubberBandActive() ||
        m_input.calibrationLineDragging || m_input.frameDragging || m_dimensionTool.active ||
        m_placement.isFollowingCursor() || m_placementDraftDragging)
        return true;
    const int tool = m_editor.tool();
    if (isCopperDraftTool(tool) && !m_draftPoints.isEmpty())
        return true;
    return m_editor.isRectangleDraftActive() || !m_editor.areaDraftPoints().isEmpty() ||
           m_editor.isObjectMoveActive() || m_editor.isTraceVertexDragActive() || m_editor.isAreaVertexDragActive();
}

// Press.

void CADCanvas::mousePressEvent(QMouseEvent *event) {
    // Whatever button is pressed, the inspected component is reset to -1 before the press is
    // dispatched.
    if (m_inspectedDetectedComponent != -1) {
        m_inspectedDetectedComponent = -1;
        update();
    }
    // Accepted up front for all handlers; drawingToolPress takes it back for a press outside the
    // image.
    event->accept();
    const Qt::MouseButton button = event->button();
    const QPointF position = event->position();
    const bool left = button == Qt::LeftButton;
    const bool right = button == Qt::RightButton;
    const ProjectImage *layer = activeLayer();
    const bool cad = isCadLayer();
    const int tool = m_editor.tool();

    // The loupe panel lies over the canvas, so it is tested first; otherwise a press on it would
    // draw or select underneath.
    if (left && loupePanelRect().contains(position)) {
        m_loupePanelPosition = loupePanelRect().topLeft();
        m_loupePanelMoved = true;
        // Remembers where the panel was gripped: a press at (210, 115) on a panel at (200, 100)
        // gives (10, 15). The move handler subtracts it, so the panel does not jump to the cursor.
        m_loupePanelGrabOffset = position - m_loupePanelPosition;
        m_loupePanelDragging = true;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    // Panning comes before the tools, so the view can be moved in the middle of a drawing without
    // adding a point.
    if (button == Qt::MiddleButton) {
        m_panning = true;
        m_lastPanPoint = position.toPoint();
        return;
    }
    if (left && m_dimensionTool.active && layer) {
        dimensionPress(event);
        return;
    }
    if (left && m_input.guidePickArmed && layer) {
        guidePickPress(event);
        return;
    }
    // A right click ends the trace being drawn and does nothing else: no menu of the VIA or pad under it opens, and
    // no later stray click can add to that trace, which only an explicit continuation extends again.
    if (right && cad && tool == PCBDrawingToolTrace && !m_editor.traceDraftPoints().isEmpty()) {
        endTraceDraft();
        return;
    }
    // With a pad tool the right button turns the pending pad, so the context menus further down do
    // not open until the tool is left.
    if (right && cad && isPadTool(tool)) {
        boundEditor().rotatePendingPad();
        notifyChanged();
        update();
        return;
    }
    if (placementRightPress(event))
        return;
    if (right && !layer) {
        showLibraryMenu(event);
        return;
    }
    // The more specific menus get the first chance, and each reports whether it took the click. If
    // neither does, the placement handler and then the object menu follow.
    if (right) {
        if (!m_showingOriginal && showDimensionContextMenu(event))
            return;
        if (cad && showSelectionContextMenu(event))
            return;
    }
    if (right && !cad && m_showingOriginal) {
        showLibraryMenu(event);
        return;
    }
    if (placementLeftPress(event))
        return;
    if (right && cad) {
        showObjectContextMenu(event);
        return;
    }
    if (m_showingOriginal) {
        // The two select calls do the selecting as part of the test. An object is tried when no
        // placed component was hit, and the block is entered when both missed while something was
        // selected, so a click on empty ground deselects.
        if (left && cad && tool == PCBDrawingToolNone && !selectPlacedComponentAt(position) &&
            !selectObjectAt(position) && (selectedObjectKind() != std::nullopt || m_placement.selectedIndex() >= 0)) {
            m_placement.setSelectedIndex(-1);
            clearSelection();
            notifySelectionChanged();
        }
        update();
        return;
    }
    // Past this point the original photo is not shown, so drawing tools never act on it.
    if (left && cad && tool != PCBDrawingToolNone) {
        drawingToolPress(event);
        return;
    }
    modePress(event);
}

// Handles one press for the active drawing tool. Depending on the tool, the press adds a point,
// places an object or starts a drag; the drags and the rectangle are then completed in
// drawingToolRelease.
void CADCanvas::drawingToolPress(QMouseEvent *event) {
    const QPointF position = event->position();
    // f keeps the fraction of a layer pixel for traces, VIAs, break drafts and object moves; p
    // below is the integer point used by pads, areas and vertex picks.
    const QPointF f = mapToImage(position);
    // Ignoring the event undoes the earlier accept, so Qt can offer the press to the parent
    // widget.
    if (!isInsideImage(f)) {
        event->ignore();
        return;
    }
    const QPoint p = mapToScene(position.toPoint());
    CADLayerEditor &editor = boundEditor();
    const int tool = editor.tool();
    if (tool == PCBDrawingToolTrace) {
        const CopperSnapResult snap = snapDrawingPoint(f);
        // On true the layer has changed, so its trace is selected and the change reported.
        // Otherwise the draft alone may have changed, and notifyChanged is enough.
        if (editor.addTracePoint(snap.point, pickTolerance())) {
            const int index = editor.selectedTraceIndex();
            selectListObject(ObjectKind::Trace, index);
            notifyLayerModified();
            notifySelectionChanged();
        }
        notifyChanged();
    } else if (isPadTool(tool)) {
        if (editor.placeSmdPad(p)) {
            PerfTrace trace("pad.place.commit", 0.0);
            reportPlacedObject(EditCause::PadPlacement, ObjectKind::Pad);
            notifyChanged();
        }
    } else if (tool == PCBDrawingToolVia) {
        placeViaAt(f);
    } else if (tool == PCBDrawingToolRectangularCopperArea) {
        editor.beginRectangleArea(p);
        notifyChanged();
    } else if (tool == PCBDrawingToolPolygonCopperArea) {
        const QList<QPoint> &draft = editor.areaDraftPoints();
        // A press near the first point closes the polygon instead of adding a corner, once there
        // are three points. The distance is 10 screen pixels, so 5 layer pixels at zoom 2.
        if (draft.size() > 2 && QLineF(QPointF(p), QPointF(draft.first())).length() <= screenTolerance(10.0)) {
            if (editor.commitCopperArea()) {
                PerfTrace trace("cad.area.place.commit", 0.0);
                // The cause is set before the selection and layer callbacks, so both run with it.
                const ScopedValue placing(m_reportCause, EditCause::AreaPlacement);
                const ProjectImage *layer = activeLayer();
                // The new area is taken to be the last in the list; without a layer the index is
                // -1.
                selectListObject(ObjectKind::CopperArea, layer ? int(layer->copperAreas().size()) - 1 : -1);
                notifySelectionChanged();
                notifyLayerModified();
            }
        } else {
            editor.addAreaPolygonPoint(p);
        }
        notifyChanged();
    } else if (isCopperDraftTool(tool)) {
        // A second click within a quarter of a layer pixel is dropped, so the draft gets no
        // segment of almost no length.
        if (m_draftPoints.isEmpty() || QLineF(m_draftPoints.last(), f).length() > 0.25)
            m_draftPoints.append(f);
        // The draft's loose end is put at the press at once, without waiting for the next mouse
        // move.
        m_draftCursor = f;
        notifyChanged();
    } else if (tool == PCBDrawingToolCopperAreaVertexEdit) {
        // A vertex within 8 screen pixels starts a drag. If there is none, the press selects the
        // copper area under it, and a later press can then grab one of its vertices.
        if (editor.beginAreaVertexDrag(p, screenTolerance(8.0), m_selectedObject, selectedObjectIndex())) {
            selectListObject(ObjectKind::CopperArea, editor.areaVertexDragTarget().objectIndex);
            notifySelectionChanged();
            setCursor(Qt::ClosedHandCursor);
        } else if (const ProjectImage *layer = activeLayer()) {
            const ObjectPick pick = pickObjectAt(*layer, QPointF(p), screenTolerance(8.0), editor.spatialIndex());
            if (pick.kind() == ObjectKind::CopperArea) {
                // A placed component and a layer object are not selected together: handleKey
                // deletes one or the other depending on which is set.
                m_placement.setSelectedIndex(-1);
                selectListObject(ObjectKind::CopperArea, pick.index);
                notifySelectionChanged();
            }
        }
        notifyChanged();
    } else if (tool == PCBDrawingToolMoveObject) {
        // An existing selection is kept even if the press lands elsewhere; an object is picked
        // under the cursor when nothing is selected.
        if (selectedObjectIndex() < 0)
            selectObjectAt(position);
        if (m_selectedObject)
            boundEditor().beginObjectMove(*m_selectedObject, f, selectedObjectIndex());
        notifyChanged();
    } else if (tool == PCBDrawingToolTraceVertexEdit) {
        // Same scheme as for areas: grab a vertex if one is near, else select the trace under the
        // press.
        if (editor.beginTraceVertexDrag(p, screenTolerance(8.0))) {
            const int index = editor.traceVertexDragTarget().objectIndex;
            selectListObject(ObjectKind::Trace, index);
            notifySelectionChanged();
            setCursor(Qt::ClosedHandCursor);
        } else if (const ProjectImage *layer = activeLayer()) {
            const ObjectPick pick = pickTraceAt(*layer, QPointF(p), screenTolerance(8.0), editor.spatialIndex());
            if (pick.kind() == ObjectKind::Trace) {
                m_placement.setSelectedIndex(-1);
                selectListObject(ObjectKind::Trace, pick.index);
                notifySelectionChanged();
            }
        }
        notifyChanged();
    }
    update();
}

void CADCanvas::endTraceDraft() {
    // The segments drawn stay as stored (a Board Outline contour stays open, to be continued at its end); the
    // trace tool stays on for a new trace.
    boundEditor().cancelPendingOperations();
    notifyChanged();
    update();
}

// One click either places a new VIA or picks up a through VIA already there. Both leave the VIA
// tool, while a refusal keeps it active for another try.
void CADCanvas::placeViaAt(const QPointF &layerPoint) {
    CADLayerEditor &editor = boundEditor();
    if (!editor.placeVia(layerPoint, screenTolerance(10.0))) {
        // A refusal without a text stays silent.
        if (!editor.lastError().isEmpty())
            prompts().information(this, kThroughViaTitle, editor.lastError());
        return;
    }
    PerfTrace trace("via.place.commit", 0.0);
    const ProjectImage *layer = activeLayer();
    int index = -1;
    if (layer) {
        const QList<CADVia> &vias = layer->vias();
        // Searches from the end, where a new VIA is most likely to be, and stops at the first id
        // that matches. An existing VIA picked by the click can sit further down the list.
        for (int i = int(vias.size()) - 1; i >= 0 && index < 0; --i) {
            if (vias.at(i).id == editor.lastViaId())
                index = i;
        }
        if (index < 0)
            index = int(vias.size()) - 1;
    }
    // The VIA is selected before the callback below runs. For a newly placed one that selection is
    // temporary and is cleared right after the callback.
    selectListObject(ObjectKind::Via, index);
    if (editor.lastViaPickedExisting()) {
        // The click hit a through VIA: it is selected, nothing was placed.
        applyToolCursor(PCBDrawingToolNone);
        notifySelectionChanged();
        return;
    }
    const ScopedValue placing(m_reportCause, EditCause::ViaPlacement);
    if (m_masterViaCallback)
        m_masterViaCallback(activeLayer(), index);
    clearSelection();
    applyToolCursor(PCBDrawingToolNone);
    notifySelectionChanged();
    notifyLayerModified();
}

// Move.

void CADCanvas::mouseMoveEvent(QMouseEvent *event) {
    // Only what follows the cursor is repainted, where it was and where it is now, unless a drag or draft
    // changes what is drawn elsewhere.
    const bool wholeBefore = cursorMoveRedrawsAll();
    const QRegion before = wholeBefore ? QRegion() : cursorFeedbackRegion();
    const int hoveredBefore = m_hoveredDetectedComponent;
    m_cursorPosition = event->position();
    m_cursorInside = true;
    event->accept();

    const QPointF position = event->position();
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    const QPoint p = mapToScene(position.toPoint());
    bool changed = false;
    // Panning with the middle button goes on whatever else runs.
    if (m_panning) {
        // Adds the step since the last event, then moves the reference point. From (100, 100) to
        // (104, 98) the offset grows by (4, -2).
        m_panOffset += position.toPoint() - m_lastPanPoint;
        m_lastPanPoint = position.toPoint();
        m_viewFitted = false;
        m_interactionTimer.start();
    } else if (m_dimensionTool.active && m_dimensionTool.hasStart) {
        // Outside the image the end point keeps its last inside value instead of following the
        // cursor.
        if (isInsideImage(QPointF(p)))
            boundDimensionTool().end = snapDimensionPoint(QPointF(p));
    } else if (m_objectSelection.isRubberBandActive() && leftHeld && activeLayer()) {
        // Clamping lets the user drag past the border and still get a rubber band that ends
        // exactly at the image edge.
        m_objectSelection.dragRubberBand(clampedInto(QPointF(p), layerImageRect()));
    } else if (m_loupePanelDragging && leftHeld) {
        // The wanted corner is the cursor less the grip offset; the helper also gets the widget
        // rectangle, and the corner it returns is what is stored.
        const QRectF panel = cursorLoupePanelRect(position - m_loupePanelGrabOffset, rect());
        m_loupePanelPosition = panel.topLeft();
        changed = true;
    } else if (placementMouseMove(event)) {
        // The draft repaints where it was and where it is.
    } else if (m_showingOriginal) {
        // Over the original photo only the pan moves anything.
    } else if (isCadLayer() && m_editor.tool() != PCBDrawingToolNone) {
        drawingToolMove(event);
    } else {
        modeMove(event);
    }

    // Asked again because the handlers above may have started a drag. wholeBefore covers the
    // opposite case, where one ended and its last picture must be erased. A changed hover also
    // repaints everything, since the highlighted component may be far from the cursor.
    if (changed || wholeBefore || cursorMoveRedrawsAll() || hoveredBefore != m_hoveredDetectedComponent) {
        update();
        return;
    }
    // The old region erases the previous feedback and the new one draws it at its present place;
    // leaving out either would leave trails or gaps.
    const QRegion region = before + cursorFeedbackRegion();
    if (!region.isEmpty())
        update(region);
}

// Passes the cursor to the editor for previews, then continues a running drag. The editor's cursor
// must be current on return, because mouseMoveEvent computes the new feedback region from it.
void CADCanvas::drawingToolMove(QMouseEvent *event) {
    CADLayerEditor &editor = boundEditor();
    const int tool = editor.tool();
    const QPointF f = mapToImage(event->position());
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    if (isCopperDraftTool(tool))
        m_draftCursor = f;
    const QRect aligned = layerImageRect().toAlignedRect();
    // Clamped so that a vertex dragged outside the image slides along its border.
    QPoint c = clampedInto(mapToScene(event->position().toPoint()), aligned);
    // The trace tool stores the snapped, fractional point. It is therefore kept out of the
    // updateCursor call below, which takes the rounded one.
    if (tool == PCBDrawingToolTrace)
        editor.setCursorPoint(snapDrawingPoint(f).point);
    if (tool == PCBDrawingToolTraceVertexEdit && editor.isTraceVertexDragActive()) {
        // The dragged trace's id is passed to the snapping so that its own geometry can be left
        // out; otherwise the vertex could stick to the trace it belongs to.
        QString draggedId;
        const ProjectImage *layer = activeLayer();
        const int dragged = editor.traceVertexDragTarget().objectIndex;
        if (layer && dragged >= 0 && dragged < layer->traces().size())
            draggedId = layer->traces().at(dragged).id;
        // An empty id would leave out the selected trace, which is the dragged one anyway.
        c = roundPointClamped(snapDrawingPoint(QPointF(c), draggedId).point);
    }
    if (tool != PCBDrawingToolTrace)
        editor.updateCursor(c, pickTolerance());
    // Drags continue while the left button is down. Moving an object uses the fractional point,
    // whereas the vertex drags take the rounded and, for traces, snapped point.
    if (tool == PCBDrawingToolMoveObject && editor.isObjectMoveActive() && leftHeld)
        editor.dragObject(clampedInto(f, QRectF(aligned)));
    else if (tool == PCBDrawingToolTraceVertexEdit && editor.isTraceVertexDragActive() && leftHeld)
        editor.dragTraceVertex(c);
    else if (tool == PCBDrawingToolCopperAreaVertexEdit && editor.isAreaVertexDragActive() && leftHeld)
        editor.dragAreaVertex(c);
}

// Release.

void CADCanvas::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Releasing the middle button ends the pan alone; a drawing or drag under way with the left
    // button goes on.
    if (event->button() == Qt::MiddleButton) {
        m_panning = false;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = mapToScene(event->position().toPoint());
    // The release position is taken in before the band is finished, since the last move event may
    // have come from somewhere else.
    if (m_objectSelection.isRubberBandActive()) {
        m_objectSelection.dragRubberBand(clampedInto(QPointF(p), layerImageRect()));
        m_objectSelection.finishRubberBand();
        unsetCursor();
        update();
        return;
    }
    if (m_loupePanelDragging) {
        m_loupePanelDragging = false;
        // The grip cursor gives way to the one that fits the state: a cross while a drawing tool
        // is on, else the arrow.
        setCursor(m_editor.tool() != PCBDrawingToolNone ? Qt::CrossCursor : Qt::ArrowCursor);
        update();
        return;
    }
    if (placementMouseRelease(event))
        return;
    if (isCadLayer() && drawingToolRelease(event))
        return;
    modeRelease(event);
}

// Completes what drawingToolPress began and returns true if there was something to complete. False
// lets modeRelease see the event, as for tools that act on the press alone.
bool CADCanvas::drawingToolRelease(QMouseEvent *event) {
    CADLayerEditor &editor = boundEditor();
    const int tool = editor.tool();
    if (tool == PCBDrawingToolMoveObject && editor.isObjectMoveActive()) {
        {
            PerfTrace trace("cad.move.commit", 0.0);
            // A refused move shows its reason if there is one. The move tool ends in both cases,
            // so a further move has to be started anew.
            if (editor.finishObjectMove()) {
                const ScopedValue moving(m_reportCause, EditCause::ObjectMove);
                notifyLayerModified();
            } else if (!editor.lastError().isEmpty()) {
                prompts().information(this, kThroughViaTitle, editor.lastError());
            }
        }
        applyToolCursor(PCBDrawingToolNone);
        update();
        return true;
    }
    if (tool == PCBDrawingToolRectangularCopperArea && editor.isRectangleDraftActive()) {
        const QPoint p = clampedInto(mapToScene(event->position().toPoint()), layerImageRect().toAlignedRect());
        // The release is consumed even if the rectangle is refused, for example one the editor
        // finds too small, and no placement is reported then.
        if (editor.commitRectangleArea(p)) {
            PerfTrace trace("cad.area.place.commit", 0.0);
            reportPlacedObject(EditCause::AreaPlacement, ObjectKind::CopperArea);
        }
        notifyChanged();
        update();
        return true;
    }
    const bool traceDrag = tool == PCBDrawingToolTraceVertexEdit && editor.isTraceVertexDragActive();
    const bool areaDrag = tool == PCBDrawingToolCopperAreaVertexEdit && editor.isAreaVertexDragActive();
    if (traceDrag || areaDrag) {
        if (traceDrag)
            editor.finishTraceVertexDrag();
        else
            editor.finishAreaVertexDrag();
        // The tool is left after one vertex drag, and that comes after the finish call, which
        // still belongs to the active tool.
        applyToolCursor(PCBDrawingToolNone);
        notifyLayerModified();
        notifySelectionChanged();
        update();
        return true;
    }
    return false;
}

// Double click, keys, leave.

void CADCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        // Qt sends a normal press before the double click, so the last point has already been
        // added by drawingToolPress and the shape only needs finishing.
        if (isCadLayer() && isMultiPointTool(m_editor.tool())) {
            event->accept();
            finishDrawing();
            return;
        }
        // While a frame, calibration line or point pick is armed, a quick second click belongs to
        // that mode, so it must not refit the view.
        if (!m_input.manualFrameArmed && !m_input.aiFrameArmed && !m_input.calibrationLineArmed &&
            !m_input.controlPointPickArmed && !m_input.alignmentPointPickArmed) {
            event->accept();
            fitToWindow();
            return;
        }
    }
    // Qt's default handler calls mousePressEvent, so the second click of a fast pair still counts
    // as a press for an armed pick.
    QWidget::mouseDoubleClickEvent(event);
}

void CADCanvas::keyPressEvent(QKeyEvent *event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The first matching branch wins and consumes the key, so the order is the priority. Escape ends
// one thing per press, and Delete tries the multiple selection, then a measurement, a placed
// component and the single object.
bool CADCanvas::handleKey(QKeyEvent *event) {
    const int key = event->key();
    const bool escape = key == Qt::Key_Escape;
    const bool deleteKey = key == Qt::Key_Delete;
    if (placementKeyPress(event))
        return true;
    if (escape && (m_objectSelection.isRubberBandActive() || m_objectSelection.hasSelection())) {
        m_objectSelection.cancelRubberBand();
        m_objectSelection.clear();
        unsetCursor();
        update();
        return true;
    }
    if (event->matches(QKeySequence::Copy) && m_objectSelection.hasSelection()) {
        // The key counts as handled even when the copy is refused, so the user gets the message
        // and no other widget acts on the shortcut.
        if (!copySelection(m_objectSelection))
            prompts().information(
                this, kThroughViaTitle,
                QStringLiteral("Копирование сквозных VIA пока недоступно. Исключите их из выделения."));
        return true;
    }
    if (event->matches(QKeySequence::Cut) && m_objectSelection.hasSelection()) {
        // Cutting is reported under the same cause as deleting, set before multiSelectionEdited
        // sends its callbacks.
        const ScopedValue deleting(m_reportCause, EditCause::Delete);
        if (cutSelection(m_objectSelection, boundEditor()))
            multiSelectionEdited();
        return true;
    }
    if (event->matches(QKeySequence::Paste) && m_objectSelection.clipboard().hasObjects() && isCadLayer()) {
        // Objects are pasted at the cursor, or at the middle of the layer if the cursor is outside
        // the widget: (400, 300) for an 800 by 600 picture. The clamp below handles a cursor
        // beside the image.
        const QPoint at = m_cursorInside ? mapToScene(m_cursorPosition.toPoint())
                                         : QPoint(m_layerPictureSize.width() / 2, m_layerPictureSize.height() / 2);
        const QPoint clamped = clampedInto(at, layerImageRect().toAlignedRect());
        if (pasteCanvasObjects(m_objectSelection, boundEditor(), QPointF(clamped)))
            multiSelectionEdited();
        return true;
    }
    if (deleteKey && m_objectSelection.hasSelection()) {
        const ScopedValue deleting(m_reportCause, EditCause::Delete);
        if (deleteSelectionObjects(m_objectSelection, boundEditor()))
            multiSelectionEdited();
        return true;
    }
    if (escape && m_dimensionTool.active) {
        m_dimensionTool.reset();
        unsetCursor();
        update();
        return true;
    }
    if (deleteKey && selectedMeasurementIndex() >= 0) {
        // A locked dimension still consumes the key, so Delete does not fall through to a
        // component or object selected elsewhere.
        if (refuseLockedDimensionEdit())
            return true;
        if (removeMeasurement(boundDimensionTool(), selectedMeasurementIndex())) {
            // After a removal the old index could name another measurement, so it is reset to -1.
            selectMeasurement(-1);
            notifyLayerModified();
            update();
        }
        return true;
    }
    if (escape && isPlacementActive()) {
        cancelComponentPlacement();
        update();
        return true;
    }
    if (escape && m_input.calibrationLineArmed) {
        cancelActiveTool();
        return true;
    }
    if (escape && m_editor.tool() != PCBDrawingToolNone) {
        cancelPendingOperations();
        return true;
    }
    // Return does the same as a double click for the tools that collect several points; other
    // tools leave the key to the branches below.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isCadLayer() && isMultiPointTool(m_editor.tool())) {
        finishDrawing();
        return true;
    }
    // A selected layer object takes precedence, so Delete never removes the component while both
    // are set.
    if (deleteKey && m_placement.selectedIndex() >= 0 && selectedObjectKind() == std::nullopt) {
        removeSelectedPlacedComponent();
        return true;
    }
    // Handled even if the deletion is refused, as commitDelete has then dealt with telling the
    // user.
    if (deleteKey && selectedObjectKind() != std::nullopt && selectedObjectIndex() >= 0) {
        commitDelete();
        return true;
    }
    // A pick or frame waiting for its click ends with Escape as the drawing tools do.
    const InputToolState &input = m_input;
    if (escape && (input.pointPickArmed || input.guidePickArmed || input.cropStartArmed || input.cropEndArmed ||
                   input.controlPointPickArmed || input.alignmentPointPickArmed || input.manualFrameArmed ||
                   input.aiFrameArmed)) {
        cancelActiveTool();
        return true;
    }
    return false;
}

// Shared ending for cut, paste and delete of several objects, called after the editor reports
// success. The cause, where one applies, has to be set by the caller beforehand.
void CADCanvas::multiSelectionEdited() {
    // The single selection names objects by index, which the edit may have moved.
    clearSelection();
    notifySelectionChanged();
    notifyChanged();
    notifyLayerModified();
    update();
}

void CADCanvas::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // Taken while the cursor still counts as inside; once the flag is false the readout, guides
    // and snap mark yield no region, and their last picture would remain on screen.
    const QRegion before = cursorFeedbackRegion();
    m_cursorInside = false;
    // A draft or drag can have parts far from the cursor that change when it leaves, so the
    // regions are not enough then.
    if (cursorMoveRedrawsAll())
        update();
    else
        update(before + cursorFeedbackRegion());
}
