/*
 * Links the main window's actions to the enabling rules. Two fill functions copy action pointers
 * from the context into the toolbar set and the rule table, once each. After that,
 * refreshActiveLayerActions is run whenever the active layer or the canvas state changes: it finds
 * the active layer, collects its properties together with those of the canvas and the session into
 * a fresh LayerActionState, and passes that to updateToolActions. The table has to be filled
 * before a refresh can have any effect on its actions.
 */
#include "activelayeractions.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "photounderlaycommands.h"
#include "splittoolbutton.h"
#include "synchronizationcommands.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// Copies pointers only, as they are at the time of the call. An action that is still null, or is
// replaced afterwards, does not reach the toolbar set unless this runs again.
void fillToolbarActionSet(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    ToolbarActionSet &t = context.toolbarActions;
    t.viewMenu = context.menus.view;
    t.horizontalCalibration = a.horizontalCalibration;
    t.verticalCalibration = a.verticalCalibration;
    t.fineCanvasAlignment = a.fineCanvasAlignment;
    t.fineRotation = a.fineRotation;
    t.rotate90 = a.rotate90;
    t.mirrorHorizontal = a.mirrorHorizontal;
    t.mirrorVertical = a.mirrorVertical;
    t.assignMaster = a.assignMaster;
    t.centerAndGuides = a.centerAndGuides;
    t.dimension = a.dimension;
    t.selectObject = a.selectObject;
    t.moveObject = a.moveObject;
    t.drawTrace = a.drawTrace;
    t.routingFree = a.routingFree;
    t.routing45 = a.routing45;
    t.routing90 = a.routing90;
    t.traceOverlay = a.traceOverlay;
    t.continueTrace = a.continueTrace;
    t.moveTraceNode = a.moveTraceNode;
    t.traceCorners = a.traceCorners;
    t.rectangularCopperArea = a.rectangularCopperArea;
    t.polygonCopperArea = a.polygonCopperArea;
    t.editCopperAreaCorners = a.editCopperAreaCorners;
    t.rectanglePad = a.rectanglePad;
    t.roundedRectanglePad = a.roundedRectanglePad;
    t.ovalPad = a.ovalPad;
    t.roundPad = a.roundPad;
    // The field names differ from their sources here: the set's smdPadMenu, addFootprintMenu and
    // viaArrayMenu are the menus smdPad, addFootprint and viaArray of the actions.
    t.smdPadMenu = a.smdPad;
    t.addFootprintMenu = a.addFootprint;
    t.placeVia = a.placeVia;
    t.viaField = a.viaField;
    t.linearArray = a.linearArray;
    t.rectangularArray = a.rectangularArray;
    t.circularArray = a.circularArray;
    t.viaArrayMenu = a.viaArray;
    t.viaLoupe = a.viaLoupe;
}

// Like the toolbar set, this is a copy of the current pointers. A new layer-dependent action needs
// a field in LayerActionTable, an assignment here and a rule in updateToolActions; without the
// assignment it stays null and its rule is silently skipped.
void fillLayerActionTable(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    LayerActionTable &t = context.layerActions;
    // The list holds actions only, so the overlay menu is entered through its menuAction. If that
    // menu does not exist, a null entry takes its place and the setter passes over it.
    t.pickActions = {a.coordinateOrigin,
                     a.horizontalCalibrationLine,
                     a.verticalCalibrationLine,
                     a.startCorner,
                     a.endCorner,
                     a.cancelCrop,
                     a.selectComponent,
                     a.controlPoint,
                     a.horizontalCalibration,
                     a.verticalCalibration,
                     a.alignmentPoint,
                     a.manualComponentFrame,
                     a.aiComponentFrame,
                     a.synchronizeByPoints,
                     a.overlayLayers ? a.overlayLayers->menuAction() : nullptr,
                     a.clearOverlays};
    t.processingActions = {a.removeGlare, a.enhanceImage, a.revealText};
    t.presetActions = a.footprintPresets;
    t.dimension = a.dimension;
    t.regionSnapshot = a.photoCapture;
    t.horizontalCalibrationLine = a.horizontalCalibrationLine;
    t.verticalCalibrationLine = a.verticalCalibrationLine;
    t.horizontalCalibration = a.horizontalCalibration;
    t.verticalCalibration = a.verticalCalibration;
    t.aiImageProcessingMenu = a.aiImageProcessing;
    t.aiMenu = context.menus.ai;
    t.removeActiveLayerFromGroup = a.removeActiveLayerFromGroup;
    t.fineRotation = a.fineRotation;
    t.fineCanvasAlignment = a.fineCanvasAlignment;
    t.assignMaster = a.assignMaster;
    t.centerAndGuides = a.centerAndGuides;
    t.createCadLayer = a.createCadLayer;
    t.imageOnly = a.imageOnly;
    t.imageAndCad = a.imageAndCad;
    t.cadOnly = a.cadOnly;
    t.selectObject = a.selectObject;
    t.drawTrace = a.drawTrace;
    t.rectangularCopperArea = a.rectangularCopperArea;
    t.polygonCopperArea = a.polygonCopperArea;
    t.editCopperAreaCorners = a.editCopperAreaCorners;
    t.traceRoutingMenu = a.traceRouting;
    t.routingFree = a.routingFree;
    t.routing45 = a.routing45;
    t.routing90 = a.routing90;
    t.traceOverlay = a.traceOverlay;
    t.moveTraceNode = a.moveTraceNode;
    t.traceCorners = a.traceCorners;
    t.continueTrace = a.continueTrace;
    t.rectanglePad = a.rectanglePad;
    t.roundedRectanglePad = a.roundedRectanglePad;
    t.ovalPad = a.ovalPad;
    t.roundPad = a.roundPad;
    // Comes from the toolbars, not the menus, which is why the toolbars must be complete first:
    // taken earlier, the pointer would be null and the action would never follow the layer.
    t.quickFootprint = context.toolbars.quickFootprintAction;
    t.addFootprintMenu = a.addFootprint;
    t.placeVia = a.placeVia;
    t.linearArray = a.linearArray;
    t.rectangularArray = a.rectangularArray;
    t.circularArray = a.circularArray;
    t.viaField = a.viaField;
    t.viaArrayMenu = a.viaArray;
    t.viaLoupe = a.viaLoupe;
    t.alignDrawingsByVia = a.alignDrawingsByVia;
    t.rebuildConnections = a.rebuildConnections;
    t.auditConnections = a.auditConnections;
    t.showElectricalState = a.showElectricalState;
    t.overlayCadLayersMenu = a.overlayCadLayers;
    t.guidesMenu = a.synchronizationGuides;
    t.circleGuide = a.circleGuide;
    t.squareGuide = a.squareGuide;
    t.removeLayerGuide = a.removeLayerGuide;
    t.removeAllGuides = a.removeAllGuides;
    t.moveObject = a.moveObject;
    t.cancelObject = a.cancelObject;
    t.undo = a.undo;
    t.redo = a.redo;
    t.deleteObject = a.deleteObject;
}

// May be called at any time, with or without a project, canvas or active layer: whatever is absent
// leaves its part of the state at the defaults, which disable the actions that depend on it.
void refreshActiveLayerActions(MainWindowContext &context, bool editing) {
    if (context.session)
        context.session->editing = editing;
    const ProjectImage *layer = nullptr;
    // An original image is not a layer, so the pointer stays null for it and hasLayer becomes
    // false. The same happens when the id is no longer found in the project.
    if (context.project && context.activeImageIsLayer() && !context.activeImageId().isEmpty()) {
        layer = context.project->findLayer(context.activeImageId());
    }

    // True only with a non-null layer, which the lock test below relies on when it dereferences
    // the pointer.
    const bool outlineLayer = editing && layer && layer->gerberLayerType() == QLatin1String("BOARD_OUTLINE");
    if (context.boardOutlineButton) {
        context.boardOutlineButton->setVisible(outlineLayer);
    }
    // A locked outline layer keeps its button visible but has the edit action disabled.
    if (context.actions.editBoardOutline) {
        context.actions.editBoardOutline->setEnabled(outlineLayer && !layer->isLocked());
    }

    updatePhotoUnderlayControls(context);

    LayerActionState state;
    state.editing = editing;
    state.hasLayer = layer != nullptr;
    // Looked up on every refresh instead of being stored once.
    state.cancelText = context.language ? context.language->text(85) : QString();
    if (context.canvas) {
        // The optional is empty when no object is selected, and comparing an empty optional with
        // ObjectKind::Trace gives false, so traceSelected needs no separate check.
        const std::optional<ObjectKind> kind = context.canvas->selectedObjectKind();
        state.anySelected = kind != std::nullopt;
        state.traceSelected = kind == ObjectKind::Trace;
        state.noTool = context.canvas->drawingTool() == PCBDrawingToolNone;
        state.canUndo = context.canvas->canUndo();
        state.canRedo = context.canvas->canRedo();
        // The placement keeps its own selection, where a negative index means none. It is
        // independent of the selected object kind above.
        state.componentSelected = context.canvas->placement().selectedIndex() >= 0;
    }
    // Counts guides on any layer, so removing all guides can be possible while the active layer
    // has none.
    state.anyGuide = context.session && !context.session->synchronizationGuides.isEmpty();
    if (layer) {
        state.layerKind = layer->layerKind();
        state.gerberLayerType = layer->gerberLayerType();
        state.visible = layer->isVisible();
        state.locked = layer->isLocked();
        state.synchronized = layer->hasSynchronizationGroup();
        // Both dimensions must be at least 1; a record of 0 x 600 counts as having no image.
        state.hasImage = layer->imageWidth() >= 1 && layer->imageHeight() >= 1;
        state.hasAlignmentPoint = layer->hasAlignmentPoint();
        state.hasTraces = !layer->traces().isEmpty();
        state.hasCopperAreas = !layer->copperAreas().isEmpty();
        state.millimetersPerPixel = layer->millimetersPerPixel();
        state.layerHasGuide = context.session->synchronizationGuides.contains(layer->id());
        if (state.traceSelected && context.canvas) {
            const int index = context.canvas->selectedObjectIndex();
            // The index comes from the canvas and the traces from the layer record, so it is
            // checked against the list before use. With 4 traces, index 4 or -1 gives false; index
            // 3 gives true if that trace has three or more points.
            state.traceHasThreePoints =
                index >= 0 && index < layer->traces().size() && layer->traces().at(index).points.size() >= 3;
        }
    }
    updateToolActions(context.layerActions, state);
}
