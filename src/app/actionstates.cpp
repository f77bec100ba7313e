/*
 * Turns one snapshot of the active layer and canvas into the enabled state of the layer-dependent
 * menu and toolbar actions. updateToolActions first derives a few combined conditions, each
 * narrower than the one before, then hands them to the setters. The enable helpers and
 * setActionsEnabled skip null entries, so a partly filled table is accepted. Nothing is remembered
 * between runs: the result depends on the table and state passed in, and a later assignment to the
 * same action wins.
 */
#include "actionstates.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

namespace {

void enable(QAction *action, bool enabled) {
    if (action) {
        action->setEnabled(enabled);
    }
}

// A menu is greyed out through the action that stands for it in its parent menu or menu bar.
void enable(QMenu *menu, bool enabled) {
    if (menu) {
        menu->menuAction()->setEnabled(enabled);
    }
}

} // namespace

void setActionsEnabled(const QList<QAction *> &actions, bool enabled) {
    for (QAction *action : actions) {
        enable(action, enabled);
    }
}

void setThreeActionsEnabled(QAction *save, QAction *saveAs, QAction *close, bool enabled) {
    setActionsEnabled({save, saveAs, close}, enabled);
}

void updateToolActions(const LayerActionTable &t, const LayerActionState &s) {
    const bool e = s.editing;
    const bool l = s.hasLayer;
    const bool isCad = e && l && s.layerKind == QLatin1String("CAD");
    const bool isCrop = e && l && s.layerKind == QLatin1String("CROP");
    // Gate for the drawing tools: a CAD layer that is hidden or locked still counts as isCad, but
    // not as editableCad.
    const bool editableCad = isCad && s.visible && !s.locked;
    const bool copper = editableCad && s.gerberLayerType == QLatin1String("COPPER");
    // A scale of 0.0 means not calibrated here, so the array tools stay off until the layer has a
    // positive one.
    const bool calibratedCad = editableCad && s.millimetersPerPixel > 0.0;
    const bool cropOrCad = s.layerKind == QLatin1String("CROP") || s.layerKind == QLatin1String("CAD");
    const bool guides = e && l && s.synchronized && cropOrCad && s.visible && !s.locked && s.millimetersPerPixel > 0.0;

    // Must run before the calibration block: the list also holds the four calibration actions,
    // which this line disables on a CAD layer and the block below enables again when the layer is
    // visible and unlocked.
    setActionsEnabled(t.pickActions, e && !isCad);
    enable(t.dimension, e && l);
    enable(t.regionSnapshot, l && s.hasImage);
    const bool calibrationLines = e && l && s.visible && !s.locked;
    setActionsEnabled(
        {t.horizontalCalibrationLine, t.verticalCalibrationLine, t.horizontalCalibration, t.verticalCalibration},
        calibrationLines);
    setActionsEnabled(t.processingActions, isCrop);
    enable(t.aiImageProcessingMenu, isCrop);
    enable(t.aiMenu, e);
    enable(t.removeActiveLayerFromGroup, e && l && s.synchronized);
    const bool fitKinds = s.layerKind == QLatin1String("WORKING_COPY") || cropOrCad;
    setActionsEnabled({t.fineRotation, t.fineCanvasAlignment}, e && l && fitKinds && !s.locked);
    enable(t.assignMaster, e && l && s.synchronized && cropOrCad);
    enable(t.centerAndGuides, e && l && s.hasImage);
    if (t.centerAndGuides) {
        // Ticking the action from the layer's state must not emit toggled, or connected handlers
        // would run as if the user had clicked it. The blocker ends with this block.
        const QSignalBlocker blocker(t.centerAndGuides);
        t.centerAndGuides->setChecked(e && l && s.hasAlignmentPoint);
    }
    enable(t.createCadLayer, e && l && cropOrCad);
    setActionsEnabled({t.imageOnly, t.imageAndCad, t.cadOnly}, isCad);
    enable(t.selectObject, isCad && s.visible);
    enable(t.drawTrace, editableCad);
    setActionsEnabled({t.rectangularCopperArea, t.polygonCopperArea}, copper);
    enable(t.editCopperAreaCorners, editableCad && s.hasCopperAreas);
    enable(t.traceRoutingMenu, editableCad);
    setActionsEnabled({t.routingFree, t.routing45, t.routing90, t.traceOverlay}, editableCad);
    enable(t.moveTraceNode, editableCad && s.hasTraces);
    enable(t.traceCorners, editableCad && s.traceSelected && s.traceHasThreePoints);
    enable(t.continueTrace, editableCad && s.traceSelected);
    setActionsEnabled({t.rectanglePad, t.roundedRectanglePad, t.ovalPad, t.roundPad}, editableCad);
    setActionsEnabled(t.presetActions, editableCad);
    enable(t.quickFootprint, editableCad);
    enable(t.addFootprintMenu, editableCad);
    enable(t.placeVia, editableCad);
    setActionsEnabled({t.linearArray, t.rectangularArray, t.circularArray}, calibratedCad);
    enable(t.viaArrayMenu, calibratedCad);
    enable(t.viaField, calibratedCad && copper && s.synchronized);
    setActionsEnabled(
        {t.viaLoupe, t.alignDrawingsByVia, t.rebuildConnections, t.auditConnections, t.showElectricalState}, isCad);
    enable(t.overlayCadLayersMenu, isCad && s.synchronized);
    enable(t.guidesMenu, guides);
    setActionsEnabled({t.circleGuide, t.squareGuide}, guides);
    enable(t.removeLayerGuide, guides && s.layerHasGuide);
    enable(t.removeAllGuides, guides && s.anyGuide);
    // A selected component can be moved, but it does not enable deletion below, which looks at
    // anySelected alone.
    enable(t.moveObject, editableCad && (s.anySelected || s.componentSelected));
    enable(t.cancelObject, editableCad && !s.noTool);
    if (t.cancelObject) {
        t.cancelObject->setText(s.cancelText);
    }
    enable(t.undo, editableCad && s.canUndo);
    enable(t.redo, editableCad && s.canRedo);
    enable(t.deleteObject, editableCad && s.anySelected);
}
