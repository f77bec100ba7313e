/*
 * Connects the canvas to the rest of the main window: small lambdas forward its events to handler
 * functions, and a second set of functions is put into the context for the views of the active
 * layer. The lambdas hold just a pointer to the context and look up session and actions when
 * called, so these may change after the wiring, but the context has to outlive the canvas's use of
 * them. Tool requests go from the canvas through requestCanvasTool() to the tool's action, the
 * same one a menu or toolbar click would trigger.
 */
#include "canvascallbacks.h"

#include "cadcanvas.h"
#include "calibrationquestion.h"
#include "componentcommutation.h"
#include "cropprocessingcommands.h"
#include "derivedlayercommands.h"
#include "electricalviews.h"
#include "layeredithandler.h"
#include "layerinfotable.h"
#include "layeroverlays.h"
#include "mainwindowcontext.h"
#include "manufacturingactions.h"
#include "objectcommands.h"
#include "previewbars.h"
#include "smdpadtool.h"
#include "statusbarlabels.h"
#include "synchronizationcommands.h"
#include "synchronizationguidecommands.h"
#include "vialinkdialog.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QSignalBlocker>

// Takes a plain int, so a value outside the list falls through to null. A listed tool also gives
// null while its action is unset, and requestCanvasTool() then treats both cases alike.
QAction *drawingToolAction(MainWindowContext &context, int tool) {
    const MainWindowActions &a = context.actions;
    switch (tool) {
    case PCBDrawingToolTrace:
        return a.drawTrace;
    case PCBDrawingToolRectPad:
        return a.rectanglePad;
    case PCBDrawingToolRoundedRectPad:
        return a.roundedRectanglePad;
    case PCBDrawingToolOvalPad:
        return a.ovalPad;
    case PCBDrawingToolRoundPad:
        return a.roundPad;
    case PCBDrawingToolVia:
        return a.placeVia;
    case PCBDrawingToolRectangularCopperArea:
        return a.rectangularCopperArea;
    case PCBDrawingToolPolygonCopperArea:
        return a.polygonCopperArea;
    case PCBDrawingToolCopperAreaVertexEdit:
        return a.editCopperAreaCorners;
    case PCBDrawingToolMoveObject:
        return a.moveObject;
    case PCBDrawingToolTraceVertexEdit:
        return a.moveTraceNode;
    default:
        return nullptr;
    }
}

void requestCanvasTool(MainWindowContext &context, int tool) {
    if (QAction *action = drawingToolAction(context, tool)) {
        // Triggering the action, not the canvas, keeps its checked state and connected slots in
        // step. An action switched off with setEnabled(false) ignores trigger(), and the function
        // still returns without cancelling the current operation.
        action->trigger();
        return;
    }
    if (context.canvas)
        context.canvas->cancelCurrentOperation();
}

void connectCanvasCallbacks(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    MainWindowContext *ctx = &context;

    canvas->setFocusObjectCallback([ctx](const QString &layerId, const QString &objectId) {
        return focusGndViaWithoutLayerSettings(*ctx, layerId, objectId);
    });
    canvas->setActivateActionCallback([ctx] {
        if (QAction *outline = ctx->actions.editBoardOutline)
            outline->trigger();
    });
    canvas->setLoupeCallback([ctx](bool shown) {
        // The action mirrors the canvas without switching it back.
        if (QAction *loupe = ctx->actions.viaLoupe) {
            const QSignalBlocker blocker(loupe);
            loupe->setChecked(shown);
        }
    });
    // This is a value, not a callback: the settings are read once during the wiring, so
    // settingsPath must be filled in before.
    canvas->setSmdPadToolSettings(loadSmdPadToolSettings(context.settingsPath));
    canvas->setLayerModifiedCallback(
        [ctx](ProjectImage *layer, const EditRecord &record) { onCadLayerModified(*ctx, layer, record); });
    canvas->setCalibrationChangedCallback([ctx](ProjectImage *layer) { onLayerCalibrationChanged(*ctx, layer); });
    // The canvas passes the function that would do the calibrating along with the layer, so that
    // confirmLayerCalibration() can run it on a copy and answer before anything is stored.
    canvas->setCalibrationConfirmCallback([ctx](ProjectImage *layer, const CADCanvas::CalibrationApply &apply) {
        return confirmLayerCalibration(*ctx, layer, apply);
    });
    canvas->setMasterViaCallback([ctx](ProjectImage *layer, int index) { registerMasterVia(*ctx, layer, index); });
    // The first function only answers whether a master key is pending for this VIA, and says no
    // while there is no session. The second acts on it and passes the finish flag on unchanged.
    canvas->setViaLinkCallbacks(
        [ctx](ProjectImage *layer, int index) {
            return ctx->session && !pendingMasterViaKey(*ctx->session, layer, index).isEmpty();
        },
        [ctx](ProjectImage *layer, int index, bool finish) { endViaPropagationOrUnlink(*ctx, layer, index, finish); });
    canvas->setSelectionChangedCallback([ctx](ProjectImage *layer, const std::optional<ObjectRef> &object) {
        onCanvasSelectionChanged(*ctx, layer, object);
    });
    canvas->setFootprintPinNetCallback(
        [ctx](ProjectImage *layer, const QString &component, const QString &pad, const QString &pin) {
            showFootprintPinNet(*ctx, layer, component, pad, pin);
        });
    canvas->setStateChangedCallback([ctx] { checkDrawingToolAction(*ctx); });
    // The canvas's own hint text is dropped; showDrawingToolHint() gets only the context to work
    // from.
    canvas->setToolHintCallback([ctx](const QString &) { showDrawingToolHint(*ctx); });
    canvas->setToolRequestCallback([ctx](PCBDrawingTool tool) { requestCanvasTool(*ctx, tool); });
    canvas->setMovePadToLayerCallback([ctx](ProjectImage *layer, int index) { moveSmdPadToLayer(*ctx, layer, index); });
    canvas->setLinkViaCallback([ctx](ProjectImage *layer, int index) { linkViaBetweenLayers(*ctx, layer, index); });
    canvas->setCropRectangleCallback([ctx](const QRect &rectangle) { setCropSelection(*ctx, rectangle); });
    // The flag arrives as the open parameter of showComponentElectricalAssignment(): true brings
    // up the assignment dialog, false only shows the net of the pin whose pad id is the second
    // argument.
    canvas->setComponentAssignmentCallback([ctx](const QString &component, const QString &reference, bool footprint) {
        showComponentElectricalAssignment(*ctx, component, reference, footprint);
    });

    // The views that follow the active layer.
    ActiveLayerViews &views = context.activeLayerViews;
    // These functions are stored in the context and point back to it, so a copy of the context
    // would carry functions that still act on the first one.
    views.resetCropProcessingPreview = [ctx] { resetCropProcessingPreview(*ctx); };
    views.clearCropSelection = [ctx] { resetCropSelection(*ctx); };
    views.refreshLayerOverlayPanel = [ctx] { refreshLayerOverlayRow(*ctx); };
    views.composeSynchronizedOverlay = [ctx] { composeSynchronizedOverlay(*ctx); };
    views.refreshViaProjections = [ctx] { refreshViaProjections(*ctx); };
    views.compareSynchronizationGuides = [ctx] { compareSynchronizationGuides(*ctx); };
    // Without a session there is nowhere to keep the anchor, and the call does nothing.
    views.storeGroupViewAnchor = [ctx](const ProjectImage &layer, const LayerView &view) {
        if (ctx->session)
            storeGroupViewAnchor(ctx->session->groupViewAnchors, layer, view.zoom, view.center);
    };
    views.restoreGroupViewAnchor = [ctx](const ProjectImage &layer) -> std::optional<LayerView> {
        LayerView view;
        // The anchor is written straight into the local view. No session and no stored anchor both
        // end as nullopt, so a caller never receives a half-filled view.
        if (!ctx->session || !restoreGroupViewAnchor(ctx->session->groupViewAnchors, layer, &view.zoom, &view.center))
            return std::nullopt;
        return view;
    };
    views.updateElectricalMarkers = [ctx] { updateElectricalMarkers(*ctx); };
}
