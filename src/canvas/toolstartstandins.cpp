/*
 * Carries out the canvas commands that start a pick, a drawing tool or a mirror flip, and answers
 * the remaining ones with a message. Picks go through armPick, which ends whatever pick was armed,
 * then set their own flag and finish with armed, which announces the change and repaints. Drawing
 * tools go through startDrawingTool and need an editable layer. The state lives in the canvas and
 * its active layer; nothing is kept here between calls.
 */
#include "toolstartstandins.h"

#include "cadcanvas.h"
#include "pcbdrawingtool.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "userprompts.h"

namespace {

// Shows the feature's name as the title and leaves the canvas state as it was, so a pick already
// armed goes on.
void tellUnavailable(CADCanvas &canvas, const char *english, const char *russian) {
    canvas.prompts().information(&canvas, Localization::pick(english, russian),
                                 Localization::pick("This feature is not available in this version yet.",
                                                    "Эта функция пока недоступна в этой версии программы."));
}

// A pick on the picture of the active layer: the other picks and line modes end first.
CADCanvas::InputToolState *armPick(CADCanvas &canvas) {
    // Null tells the caller that there is nothing to pick on; no flag has been changed then.
    if (!canvas.activeLayer() || canvas.layerPixmap().isNull())
        return nullptr;
    // All modes are cleared here and the caller sets its own afterwards, so at most one of them is
    // armed. The cropStartSet flag is left alone, because startCropEndCorner depends on a corner
    // set earlier.
    CADCanvas::InputToolState &input = canvas.inputToolState();
    input.calibrationLineArmed = false;
    input.calibrationLineDragging = false;
    input.calibrationHorizontal = false;
    input.calibrationVertical = false;
    input.controlPointPickArmed = false;
    input.guidePickArmed = false;
    input.manualFrameArmed = false;
    input.frameDragging = false;
    input.cropStartArmed = false;
    input.cropEndArmed = false;
    canvas.setCursor(Qt::CrossCursor);
    return &input;
}

// Called after the caller has set its flag, so that those notified already see the new mode.
void armed(CADCanvas &canvas) {
    canvas.notifyChanged();
    canvas.update();
}

// Does nothing on a layer that cannot be edited. The focus moves to the canvas so that key presses
// reach it rather than the button or menu used.
void startDrawingTool(CADCanvas &canvas, PCBDrawingTool tool) {
    if (!canvas.layerEditor().isEditableLayerActive())
        return;
    canvas.applyToolCursor(tool);
    canvas.setFocus();
}

void toggleMirror(CADCanvas &canvas, bool horizontal) {
    ProjectImage *layer = canvas.activeLayer();
    if (!layer || canvas.layerPixmap().isNull())
        return;
    // Away from the original photo the flip belongs to the layer itself, so it is reported as a
    // modification. Flipping twice restores the first state.
    if (!canvas.isShowingOriginal()) {
        if (horizontal)
            layer->setMirroredHorizontally(!layer->isMirroredHorizontally());
        else
            layer->setMirroredVertically(!layer->isMirroredVertically());
        canvas.fitToWindow();
        canvas.notifyLayerModified();
    } else if (horizontal) {
        // The original photo flips only its own view.
        layer->sourceViewMirrorHorizontal = !layer->sourceViewMirrorHorizontal;
        // The view is fitted again, but no modification is reported, since the layer's own mirror
        // flags did not change.
        canvas.fitToWindow();
    } else {
        layer->sourceViewMirrorVertical = !layer->sourceViewMirrorVertical;
        canvas.fitToWindow();
    }
    canvas.update();
}

} // namespace

void startControlPointPick(CADCanvas &canvas) {
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->controlPointPickArmed = true;
        armed(canvas);
    }
}

void startAlignmentPointPick(CADCanvas &canvas) {
    tellUnavailable(canvas, "Alignment reference point", "Опорная точка совмещения");
}

void startHorizontalCalibrationLine(CADCanvas &canvas) {
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->calibrationLineArmed = true;
        // The armed flag and the direction go together; armPick has cleared both directions, so
        // the vertical one cannot remain set.
        input->calibrationHorizontal = true;
        armed(canvas);
    }
}

void startVerticalCalibrationLine(CADCanvas &canvas) {
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->calibrationLineArmed = true;
        input->calibrationVertical = true;
        armed(canvas);
    }
}

void startDimensionTool(CADCanvas &canvas) {
    // On the original photo the message gives that as the reason; without an active layer the
    // general message is shown instead.
    if (canvas.isShowingOriginal() && canvas.activeLayer()) {
        canvas.prompts().information(&canvas, Localization::pick("Dimension", "Размер"),
                                     Localization::pick("Dimensions are not available on the original image.",
                                                        "Размеры недоступны на оригинальном изображении."));
        return;
    }
    tellUnavailable(canvas, "Dimension", "Размер");
}

void startCropStartCorner(CADCanvas &canvas) {
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->cropStartArmed = true;
        armed(canvas);
    }
}

void startCropEndCorner(CADCanvas &canvas) {
    // Checked before armPick, so that a refused call leaves the current pick armed and the cursor
    // unchanged.
    if (!canvas.inputToolState().cropStartSet) {
        canvas.prompts().information(
            &canvas, Localization::pick("Crop", "Обрезка"),
            Localization::pick("Set START CORNER (0,0) first.", "Сначала установите START CORNER (0,0)."));
        return;
    }
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->cropEndArmed = true;
        armed(canvas);
    }
}

void startManualComponentFrame(CADCanvas &canvas) {
    if (CADCanvas::InputToolState *input = armPick(canvas)) {
        input->manualFrameArmed = true;
        armed(canvas);
    }
}

void toggleMirrorHorizontal(CADCanvas &canvas) {
    toggleMirror(canvas, true);
}

void toggleMirrorVertical(CADCanvas &canvas) {
    toggleMirror(canvas, false);
}

void startTrace(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolTrace);
}

void startViaPlacement(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolVia);
}

void startRectangularCopperArea(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolRectangularCopperArea);
}

void startPolygonCopperArea(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolPolygonCopperArea);
}

// Passes only the tool; whether a copper area is selected is not checked here.
void editSelectedCopperAreaCorners(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolCopperAreaVertexEdit);
}

void editSelectedTraceNodes(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolTraceVertexEdit);
}

void startMoveSelection(CADCanvas &canvas) {
    startDrawingTool(canvas, PCBDrawingToolMoveObject);
}

// Kind 1 is the one for which the trace index is used; any other selection returns false without
// touching the canvas. Otherwise the canvas decides, and its answer is passed on.
bool editSelectedTraceCorners(CADCanvas &canvas) {
    if (canvas.selectedObjectKind() != 1)
        return false;
    return canvas.editTraceCorners(canvas.selectedTraceIndex(), -1);
}

void startViaField(CADCanvas &canvas) {
    tellUnavailable(canvas, "Thermal / power VIA field", "Поле тепловых / силовых переходов");
}

// Always returns false, as do the two pattern functions below: the caller learns that no pattern
// was started, after the user has seen the message.
bool startLinearViaPattern(CADCanvas &canvas) {
    tellUnavailable(canvas, "Linear pattern", "Линейный массив");
    return false;
}

bool startRectangularViaPattern(CADCanvas &canvas) {
    tellUnavailable(canvas, "Rectangular pattern", "Прямоугольный массив");
    return false;
}

bool startCircularViaPattern(CADCanvas &canvas) {
    tellUnavailable(canvas, "Circular pattern", "Круговой массив");
    return false;
}
