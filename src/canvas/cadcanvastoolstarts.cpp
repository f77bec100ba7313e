// The one start operation per command with which the main window drives the canvas: the drawing tools, the
// picking and measuring modes, the VIA array and VIA field commands, the mirrors; and cancelling whatever runs.
// Drawing-tool starts fail silently when their layer does not allow the tool; the command that called them
// decides what to tell the user.

#include "cadcanvas.h"

#include "canvasscale.h"
#include "projectimage.h"
#include "scopedvalue.h"
#include "userprompts.h"
#include "viaeditorcommands.h"

#include <QDialog>

#include <cmath>
#include <utility>

namespace {

const QString kDimensionTitle = QStringLiteral("Размер");
const QString kCropTitle = QStringLiteral("Crop");
const QString kViaFieldTitle = QStringLiteral("Поле переходов");

// A null layer counts as not copper. The type text is trimmed and upper-cased before the
// comparison, so " Copper " passes as well as "COPPER".
bool isCopperLayer(const ProjectImage *layer) {
    return layer && layer->gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
}

} // namespace

// Cancelling.

void CADCanvas::cancelActiveTool() {
    // Read before setTool below resets it: the loupe check near the end needs to know which tool
    // was running.
    const int tool = m_editor.tool();
    m_dimensionTool.reset();
    m_objectSelection.cancelRubberBand();
    m_objectSelection.clear();
    // Asked first, so that a placement is cancelled only when one is running.
    if (isPlacementActive())
        cancelComponentPlacement();
    InputToolState &input = m_input;
    input.calibrationLineArmed = false;
    input.calibrationLineDragging = false;
    clearPlacementDrag();
    // The armed and dragging flags are cleared here, but cropStartSet and cropEndSet are left
    // alone: startCropEndCorner cancels through this method and still relies on the start corner
    // set earlier.
    input.calibrationHorizontal = false;
    input.calibrationVertical = false;
    input.cropStartArmed = false;
    input.cropEndArmed = false;
    input.pointPickArmed = false;
    input.pointPickWanted = 0;
    input.pickedPoints.clear();
    input.guidePickArmed = false;
    input.controlPointPickArmed = false;
    input.alignmentPointPickArmed = false;
    input.manualFrameArmed = false;
    input.aiFrameArmed = false;
    input.frameDragging = false;
    input.selectedCalibrationBound = -1;
    // Released without being called.
    m_pointPickCallback = PointPickCallback();
    m_guidePickCallback = GuidePickCallback();
    // Points drawn but not yet committed are dropped with the tool.
    m_draftPoints.clear();
    boundEditor().setTool(PCBDrawingToolNone);
    // Leaving the VIA tool gives the loupe back to the user's choice.
    if (tool == PCBDrawingToolVia)
        setLoupeVisible(m_loupeEnabled);
    // The selection ends with the tool, so a command that works on the selected object has to copy
    // the reference before it cancels.
    clearSelection();
    notifySelectionChanged();
    // One state-changed call also refreshes the owner's undo and redo actions.
    notifyChanged();
    unsetCursor();
    update();
}

// Drawing tools.

void CADCanvas::startDrawingTool(int tool) {
    // Cancelling comes first: it resets the editor's tool to none and unsets the cursor, and would
    // undo the new tool if it ran after applyToolCursor.
    cancelActiveTool();
    applyToolCursor(tool);
}

void CADCanvas::startTrace() {
    // The layer is checked before anything is cancelled, so a refused start leaves the running
    // tool and the selection as they were. The pad and VIA starts below keep the same order.
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolTrace);
}

void CADCanvas::startRectangularPad() {
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolRectPad);
}

void CADCanvas::startRoundedRectanglePad() {
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolRoundedRectPad);
}

void CADCanvas::startOvalPad() {
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolOvalPad);
}

void CADCanvas::startRoundPad() {
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolRoundPad);
}

void CADCanvas::startViaPlacement() {
    if (boundEditor().isEditableLayerActive())
        startDrawingTool(PCBDrawingToolVia);
}

void CADCanvas::startRectangularCopperArea() {
    // Copper areas need a layer of the COPPER type on top of an editable one; traces, pads and
    // VIAs ask only for the editable one.
    if (boundEditor().isEditableLayerActive() && isCopperLayer(activeLayer()))
        startDrawingTool(PCBDrawingToolRectangularCopperArea);
}

void CADCanvas::startPolygonCopperArea() {
    if (boundEditor().isEditableLayerActive() && isCopperLayer(activeLayer()))
        startDrawingTool(PCBDrawingToolPolygonCopperArea);
}

void CADCanvas::startCopperFillBreak(bool spline, double widthMillimeters) {
    // The comparisons are written as !(x > 0.0) so that NaN is refused along with zero and
    // negative values; an infinite width is caught by isfinite. A break has a width in
    // millimetres, hence the demand for a positive scale.
    if (!boundEditor().isEditableLayerActive() || !isCopperLayer(activeLayer()) ||
        !(canvasMillimetersPerPixel(activeLayer()) > 0.0) || !std::isfinite(widthMillimeters) ||
        !(widthMillimeters > 0.0))
        return;
    startDrawingTool(spline ? PCBDrawingToolCopperBreakSpline : PCBDrawingToolCopperBreakPolyline);
    m_breakWidthMm = widthMillimeters;
    // Takes the keyboard focus, which may still be on the control that issued the command.
    setFocus();
}

void CADCanvas::editSelectedCopperAreaCorners() {
    const ProjectImage *layer = activeLayer();
    if (!boundEditor().isEditableLayerActive() || !layer || layer->copperAreas().isEmpty())
        return;
    // The index is -1 unless a copper area is selected. Both it and the reference are copied now,
    // because cancelActiveTool clears the selection.
    const int at = selectedObjectKind() == ObjectKind::CopperArea ? selectedObjectIndex() : -1;
    const std::optional<ObjectRef> selected = at >= 0 ? m_selectedObject : std::nullopt;
    cancelActiveTool();
    // Cancelling has already reported an empty selection, so a successful reselect has to be
    // reported again.
    if (selected && reselect(*selected, at)) {
        notifySelectionChanged();
    }
    // Reached without a selection too: the layer only has to contain some copper area for the tool
    // to start.
    applyToolCursor(PCBDrawingToolCopperAreaVertexEdit);
}

void CADCanvas::startMoveSelection() {
    // A selected placed component takes precedence over a selected layer object, and is handled
    // before the layer check, so moving it does not depend on an editable layer.
    if (m_placement.selectedIndex() >= 0) {
        startPlacedComponentMove();
        return;
    }
    if (!boundEditor().isEditableLayerActive() || selectedObjectKind() == std::nullopt || selectedObjectIndex() < 0)
        return;
    // The selection stays: it is what moves.
    applyToolCursor(PCBDrawingToolMoveObject);
}

void CADCanvas::editSelectedTraceNodes() {
    if (!boundEditor().isEditableLayerActive())
        return;
    // As with the copper area corners, the trace is remembered across the cancel and selected
    // again; without a selected trace the tool still starts, with nothing selected.
    const int at = selectedTraceIndex();
    const std::optional<ObjectRef> selected = at >= 0 ? m_selectedObject : std::nullopt;
    cancelActiveTool();
    if (selected && reselect(*selected, at)) {
        notifySelectionChanged();
    }
    applyToolCursor(PCBDrawingToolTraceVertexEdit);
}

void CADCanvas::startCopperVoid() {
    if (!boundEditor().isEditableLayerActive() || !isCopperLayer(activeLayer()) ||
        !(canvasMillimetersPerPixel(activeLayer()) > 0.0))
        return;
    startDrawingTool(PCBDrawingToolCopperVoidPolygon);
    // A void uses a fixed width of 1 mm. The field is shared with startCopperFillBreak, so this
    // replaces the width of the last break.
    m_breakWidthMm = 1.0;
    setFocus();
}

// Modes.

void CADCanvas::startDimensionTool() {
    // Cancels before it is known whether measuring can start, so a refusal also ends the running
    // tool and clears the selection.
    cancelActiveTool();
    QString error;
    // On the original image begin is not called at all, and error stays empty.
    if (!m_showingOriginal && boundDimensionTool().begin(MeasurementMode::Aligned, &error)) {
        setCursor(Qt::CrossCursor);
        refreshToolHint();
        update();
        return;
    }
    // The general text is used for the original image and for a failure that gave no reason;
    // otherwise the tool's own message is shown.
    if (m_showingOriginal || error.isEmpty())
        error = QStringLiteral("Размеры недоступны на оригинальном изображении.");
    prompts().information(this, kDimensionTitle, error);
}

void CADCanvas::startCropStartCorner() {
    if (m_showingOriginal || !activeLayer() || m_layerPixmap.isNull())
        return;
    cancelActiveTool();
    m_input.cropStartArmed = true;
    m_input.cropEndArmed = false;
    // A new start corner discards both corners of the previous crop, so an old end corner cannot
    // be paired with it. Cancelling alone would have kept them.
    m_input.cropStartSet = false;
    m_input.cropEndSet = false;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::startCropEndCorner() {
    if (m_showingOriginal || !activeLayer() || m_layerPixmap.isNull())
        return;
    // Checked before the cancel, so the message appears without disturbing the running tool.
    if (!m_input.cropStartSet) {
        prompts().information(this, kCropTitle, QStringLiteral("Set START CORNER (0,0) first."));
        return;
    }
    cancelActiveTool();
    m_input.cropEndArmed = true;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::startHorizontalCalibrationLine() {
    cancelActiveTool();
    m_inspectedDetectedComponent = -1;
    m_input.calibrationLineArmed = true;
    m_input.calibrationLineDragging = false;
    // Exactly one of the two direction flags is set while a line is armed; the vertical command
    // sets them the other way round.
    m_input.calibrationHorizontal = true;
    m_input.calibrationVertical = false;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::startVerticalCalibrationLine() {
    cancelActiveTool();
    m_inspectedDetectedComponent = -1;
    m_input.calibrationLineArmed = true;
    m_input.calibrationLineDragging = false;
    m_input.calibrationHorizontal = false;
    m_input.calibrationVertical = true;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::startManualComponentFrame() {
    // Does not go through cancelActiveTool: the selection and the editor's tool stay. Only the AI
    // frame, the control point pick and the calibration line are disarmed by hand, and the AI
    // frame start mirrors this.
    m_input.aiFrameArmed = false;
    m_inspectedDetectedComponent = -1;
    m_input.manualFrameArmed = true;
    m_input.controlPointPickArmed = false;
    m_input.calibrationLineArmed = false;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::startAiComponentFrame() {
    m_input.manualFrameArmed = false;
    m_inspectedDetectedComponent = -1;
    m_input.aiFrameArmed = true;
    m_input.controlPointPickArmed = false;
    m_input.calibrationLineArmed = false;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::pickPoints(int count, PointPickCallback callback) {
    // A refused pick returns without calling the callback, so the caller gets no answer from it.
    if (m_showingOriginal || !activeLayer() || m_layerPixmap.isNull())
        return;
    cancelActiveTool();
    // The number of points is forced into 2 to 6: a request for 1 waits for 2, a request for 9 for
    // 6.
    m_input.pointPickWanted = std::clamp(count, 2, 6);
    m_input.pickedPoints.clear();
    // Stored only after cancelActiveTool, which empties m_pointPickCallback; the other way round
    // the new callback would be lost.
    m_pointPickCallback = std::move(callback);
    m_input.pointPickArmed = true;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

void CADCanvas::pickGuidePosition(int shapeCode, double width, double height, GuidePickCallback callback) {
    Q_UNUSED(shapeCode);
    // Unlike pickPoints, this cancels before checking its arguments, so a refused call still ends
    // the running tool. A missing callback is refused as well, since the pick would have nobody to
    // report to.
    cancelActiveTool();
    if (!activeLayer() || !(width > 0.0) || !(height > 0.0) || !callback)
        return;
    m_guidePickCallback = std::move(callback);
    m_input.guidePickArmed = true;
    setCursor(Qt::CrossCursor);
    refreshToolHint();
    update();
}

// The VIA field (the VIA arrays are in cadcanvasviapatterns.cpp).

void CADCanvas::startViaField() {
    CADLayerEditor &editor = boundEditor();
    if (!activeLayer() || !editor.isEditableLayerActive() || !m_projectLayers || !m_viaLinks || m_overlayLoading) {
        prompts().information(this, kViaFieldTitle,
                              QStringLiteral("Выберите калиброванный синхронизированный CAD-слой меди."));
        return;
    }
    // The picture under the field: the replacement photo when one is shown, else the layer picture, which may be
    // held reduced (its transform then scales it back into layer pixels).
    QPixmap picture = m_overlayPixmap;
    QTransform transform = m_overlayPixmapTransform;
    if (picture.isNull()) {
        picture = m_layerPixmap;
        transform = QTransform();
        // The scale is needed only when the held picture differs in size from the layer: a 4000 x
        // 3000 layer held as 2000 x 1500 gets a factor of 2 both ways, so picture pixel (100, 50)
        // lands on layer pixel (200, 100).
        if (!picture.isNull() && m_layerPictureSize.isValid() && m_layerPictureSize != picture.size())
            transform = QTransform::fromScale(double(m_layerPictureSize.width()) / picture.width(),
                                              double(m_layerPictureSize.height()) / picture.height());
    }
    ViaCommands::Prompts seam;
    // The command's dialog and messages are routed through the canvas's own prompts, so whatever
    // answers prompts() also answers for the VIA field.
    seam.exec = [this](QDialog &dialog) { return prompts().runDialog(dialog); };
    seam.information = [this](QWidget *parent, const QString &title, const QString &text) {
        prompts().information(parent, title, text);
    };
    seam.warning = [this](QWidget *parent, const QString &title, const QString &text) {
        prompts().warning(parent, title, text);
    };
    // On false nothing is reported and the selection stays.
    if (!ViaCommands::openViaField(this, editor, picture, transform, seam))
        return;
    // Has to be in place before the notifications below, so that they run while the cause is
    // ViaPlacement.
    const ScopedValue placing(m_reportCause, EditCause::ViaPlacement);
    clearSelection();
    notifySelectionChanged();
    notifyLayerModified();
    notifyChanged();
    update();
}

// Mirrors.

void CADCanvas::toggleMirrorHorizontal() {
    ProjectImage *layer = activeLayer();
    if (!layer || m_layerPixmap.isNull())
        return;
    // On the original image only the view flag flips and the layer is not reported as modified;
    // otherwise the layer's own mirror flips and is reported. Both refit the view after the flip.
    // The vertical mirror works the same way.
    if (m_showingOriginal) {
        layer->sourceViewMirrorHorizontal = !layer->sourceViewMirrorHorizontal;
        fitToWindow();
    } else {
        layer->setMirroredHorizontally(!layer->isMirroredHorizontally());
        fitToWindow();
        notifyLayerModified();
    }
    update();
}

void CADCanvas::toggleMirrorVertical() {
    ProjectImage *layer = activeLayer();
    if (!layer || m_layerPixmap.isNull())
        return;
    if (m_showingOriginal) {
        layer->sourceViewMirrorVertical = !layer->sourceViewMirrorVertical;
        fitToWindow();
    } else {
        layer->setMirroredVertically(!layer->isMirroredVertically());
        fitToWindow();
        notifyLayerModified();
    }
    update();
}

// One-click picks of a layer point: arming ends the other picks and lines.

void CADCanvas::startControlPointPick() {
    if (!activeLayer() || m_layerPixmap.isNull())
        return;
    cancelActiveTool();
    m_input.controlPointPickArmed = true;
    setCursor(Qt::CrossCursor);
    // Cancelling has already sent this notification, but before the flag was set; the second one
    // lets listeners see the armed pick.
    notifyChanged();
    update();
}

void CADCanvas::startAlignmentPointPick() {
    if (!activeLayer() || m_layerPixmap.isNull())
        return;
    cancelActiveTool();
    m_input.alignmentPointPickArmed = true;
    setCursor(Qt::CrossCursor);
    notifyChanged();
    update();
}

bool CADCanvas::editSelectedTraceCorners() {
    // False tells the caller that no trace was selected and no editing was attempted.
    if (selectedObjectKind() != ObjectKind::Trace || selectedTraceIndex() < 0)
        return false;
    return editTraceCorners(selectedTraceIndex(), -1);
}
