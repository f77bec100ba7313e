/*
 * Connects the main window's actions and some menus to the commands behind them. onTriggered and
 * onToggled make the connections; onCanvas, onTool and onCanvasTool wrap a command in further
 * steps and pass it on to onTriggered. The connections hold a pointer to the context, not a copy,
 * so a command works with the canvas present when the action fires, and the context must stay in
 * place as long as the connections live. The actions are read while connecting, so they have to
 * exist before connectActionRouting() is called.
 */
#include "actionrouting.h"

#include "boardoutlinecommands.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "componentcommutation.h"
#include "cropprocessingcommands.h"
#include "derivedlayercommands.h"
#include "electricalviews.h"
#include "layeredithandler.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "menucommands.h"
#include "objectcommands.h"
#include "photounderlaycommands.h"
#include "precisefitcommands.h"
#include "silkscreencommand.h"
#include "synchronizationcommands.h"
#include "synchronizationguidecommands.h"
#include "viaalignmentcommands.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMenu>
#include <QPointF>
#include <QToolButton>

#include <functional>

namespace {

// Runs the command when the action is triggered.
void onTriggered(MainWindowContext &context, QAction *action, std::function<void(MainWindowContext &)> command) {
    // An action that was not created is simply left unconnected, so the lists below need no checks
    // of their own.
    if (!action)
        return;
    MainWindowContext *ctx = &context;
    // The window is the context object, so Qt removes the connection when the window is destroyed.
    QObject::connect(action, &QAction::triggered, context.window.get(),
                     [ctx, command = std::move(command)] { command(*ctx); });
}

// Runs the canvas command when the action is triggered and a canvas exists.
void onCanvas(MainWindowContext &context, QAction *action, std::function<void(CADCanvas &)> command) {
    onTriggered(context, action, [command = std::move(command)](MainWindowContext &ctx) {
        // Tested at each trigger and not when connecting, so the canvas may be created or removed
        // later; without one, the action does nothing.
        if (ctx.canvas)
            command(*ctx.canvas);
    });
}

// A checkable action handed its new check state.
void onToggled(MainWindowContext &context, QAction *action, std::function<void(MainWindowContext &, bool)> command) {
    if (!action)
        return;
    MainWindowContext *ctx = &context;
    // Unlike triggered, toggled is also emitted when code changes the check mark, so the command
    // then runs too and must cope with that.
    QObject::connect(action, &QAction::toggled, context.window.get(),
                     [ctx, command = std::move(command)](bool on) { command(*ctx, on); });
}

// An action of the drawing-tool group: once its command has run, the check mark follows the canvas's tool, so that
// a tool that did not start (a question cancelled, a refusal) does not stay checked.
void onTool(MainWindowContext &context, QAction *action, std::function<void(MainWindowContext &)> command) {
    onTriggered(context, action, [command = std::move(command)](MainWindowContext &ctx) {
        // The order matters: the check mark can be matched to the tool only after the command has
        // started it or given up.
        command(ctx);
        checkDrawingToolAction(ctx);
    });
}

// The canvas test sits inside the command given to onTool, so the check mark is corrected even
// without a canvas, where the click has changed the mark but started nothing.
void onCanvasTool(MainWindowContext &context, QAction *action, std::function<void(CADCanvas &)> command) {
    onTool(context, action, [command = std::move(command)](MainWindowContext &ctx) {
        if (ctx.canvas)
            command(*ctx.canvas);
    });
}

void connectViewAndSettings(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    onCanvas(context, a.coordinateOrigin, [](CADCanvas &canvas) { canvas.startControlPointPick(); });
    onCanvas(context, a.horizontalCalibrationLine, [](CADCanvas &canvas) { canvas.startHorizontalCalibrationLine(); });
    onCanvas(context, a.dimension, [](CADCanvas &canvas) { canvas.startDimensionTool(); });
    onCanvas(context, a.verticalCalibrationLine, [](CADCanvas &canvas) { canvas.startVerticalCalibrationLine(); });
    onToggled(context, a.viaLoupe, [](MainWindowContext &ctx, bool on) {
        // onToggled does not test for a canvas as onCanvas does, so the command has to.
        if (ctx.canvas)
            ctx.canvas->setLoupeEnabled(on);
    });
    onTriggered(context, a.canvasSettings, showCanvasSettingsDialog);
}

void connectImageAndSynchronization(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    onTriggered(context, a.replacePhotoUnderCad, choosePhotoUnderlay);
    onTriggered(context, a.startCorner, setCropStartCorner);
    onTriggered(context, a.endCorner, setCropEndCorner);
    onTriggered(context, a.cancelCrop, cancelCropSelection);
    // These three actions share one function and differ only in the two numbers they pass.
    onTriggered(context, a.removeGlare, [](MainWindowContext &ctx) { processCropImage(ctx, 0, 65); });
    onTriggered(context, a.enhanceImage, [](MainWindowContext &ctx) { processCropImage(ctx, 1, 55); });
    onTriggered(context, a.revealText, [](MainWindowContext &ctx) { processCropImage(ctx, 2, 70); });

    onTriggered(context, a.synchronizeByPoints, synchronizeLayersByPoints);
    MainWindowContext *ctx = &context;
    // The menu is filled each time it is about to open, so its entries reflect the state at that
    // moment and not the one at start-up. The menu is both sender and context object, so the
    // captured pointer is valid whenever the lambda runs.
    if (QMenu *overlay = a.overlayLayers)
        QObject::connect(overlay, &QMenu::aboutToShow, overlay,
                         [ctx, overlay] { fillSynchronizedLayersMenu(*ctx, overlay); });
    onTriggered(context, a.clearOverlays, clearOverlaySelections);
    onTriggered(context, a.removeActiveLayerFromGroup, removeFromSynchronizationGroup);
    onTriggered(context, a.alignDrawingsByVia, alignDrawingsByVia);
}

void connectCadTools(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    // The active layer is looked up inside the lambda, when the action fires; passed in from here,
    // it would stay the one active at connection time.
    onTriggered(context, a.createCadLayer,
                [](MainWindowContext &ctx) { createCadLayer(ctx, activeDerivedLayer(ctx)); });
    onTriggered(context, a.rebuildOutlineFromPhoto, rebuildBoardOutlineFromPhoto);
    onTriggered(context, a.editBoardOutline, editBoardOutline);
    onTriggered(context, a.silkscreenEditor, openSilkscreenEditor);
    // The position in the list becomes the VoidTool value, so the actions must be stored in the
    // order of that enumeration. The second limit keeps surplus actions from being cast to values
    // beyond the tool count.
    for (int i = 0; i < a.copperVoids.size() && i < CopperVoid::kVoidToolCount; ++i) {
        const auto tool = CopperVoid::VoidTool(i);
        onTriggered(context, a.copperVoids[i], [tool](MainWindowContext &ctx) { openCopperVoidEditor(ctx, tool); });
    }
    onCanvas(context, a.selectComponent, [](CADCanvas &canvas) { canvas.cancelActiveTool(); });
    // This action and the two below start the same canvas tools as coordinateOrigin and the
    // calibration line actions in connectViewAndSettings, so a change to one of them usually
    // concerns its twin.
    onCanvas(context, a.controlPoint, [](CADCanvas &canvas) { canvas.startControlPointPick(); });
    onCanvas(context, a.horizontalCalibration, [](CADCanvas &canvas) { canvas.startHorizontalCalibrationLine(); });
    onCanvas(context, a.verticalCalibration, [](CADCanvas &canvas) { canvas.startVerticalCalibrationLine(); });
    onCanvas(context, a.alignmentPoint, [](CADCanvas &canvas) { canvas.startAlignmentPointPick(); });
    onCanvas(context, a.manualComponentFrame, [](CADCanvas &canvas) { canvas.startManualComponentFrame(); });
    onCanvas(context, a.rotate90, [](CADCanvas &canvas) { canvas.rotateView90(); });
    onTriggered(context, a.fineRotation, preciseFitLayer);
    onTriggered(context, a.fineCanvasAlignment, fitCanvasPrecisely);
    onTriggered(context, a.assignMaster, assignMasterLayer);
    onToggled(context, a.centerAndGuides, toggleCenterAndFourGuides);
    onCanvas(context, a.mirrorHorizontal, [](CADCanvas &canvas) { canvas.toggleMirrorHorizontal(); });
    onCanvas(context, a.mirrorVertical, [](CADCanvas &canvas) { canvas.toggleMirrorVertical(); });
}

void connectDrawTools(MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    onTool(context, a.selectObject, selectCadObject);
    onTool(context, a.drawTrace, askTraceWidthAndDraw);
    // The list order carries meaning, as the position is passed on as the routing mode: free is 0,
    // 45 is 1 and 90 is 2. Reordering the list would swap the modes without any compile error.
    const QList<QAction *> routing = {a.routingFree, a.routing45, a.routing90};
    for (int mode = 0; mode < routing.size(); ++mode)
        onTriggered(context, routing[mode], [mode](MainWindowContext &ctx) { setTraceRouting(ctx, mode); });
    onToggled(context, a.traceOverlay, switchTraceOverlay);
    onCanvas(context, a.continueTrace, [](CADCanvas &canvas) { canvas.continueSelectedTrace(); });
    // Here too the position is the value passed on: rectangle 0, rounded rectangle 1, oval 2,
    // round 3. The loop variable is captured by value, so each action keeps its own number.
    const QList<QAction *> pads = {a.rectanglePad, a.roundedRectanglePad, a.ovalPad, a.roundPad};
    for (int shape = 0; shape < pads.size(); ++shape)
        onTool(context, pads[shape], [shape](MainWindowContext &ctx) { startSmdPadTool(ctx, shape); });
    // As with the pads and the trace, the size question may be cancelled; onTool then puts the
    // check mark back to the tool really in use.
    onTool(context, a.placeVia, askViaSizesAndPlace);
    onCanvas(context, a.viaField, [](CADCanvas &canvas) { canvas.startViaField(); });
    onCanvas(context, a.linearArray, [](CADCanvas &canvas) { canvas.startLinearViaPattern(); });
    onCanvas(context, a.rectangularArray, [](CADCanvas &canvas) { canvas.startRectangularViaPattern(); });
    onCanvas(context, a.circularArray, [](CADCanvas &canvas) { canvas.startCircularViaPattern(); });
    onCanvasTool(context, a.moveObject, [](CADCanvas &canvas) { canvas.startMoveSelection(); });
    onCanvasTool(context, a.moveTraceNode, [](CADCanvas &canvas) { canvas.editSelectedTraceNodes(); });
    onCanvas(context, a.traceCorners, [](CADCanvas &canvas) { canvas.editSelectedTraceCorners(); });
    onCanvasTool(context, a.rectangularCopperArea, [](CADCanvas &canvas) { canvas.startRectangularCopperArea(); });
    onCanvasTool(context, a.polygonCopperArea, [](CADCanvas &canvas) { canvas.startPolygonCopperArea(); });
    onCanvasTool(context, a.editCopperAreaCorners, [](CADCanvas &canvas) { canvas.editSelectedCopperAreaCorners(); });

    onTriggered(context, a.rebuildConnections, showElectricalConnectionSummary);
    onTriggered(context, a.auditConnections, showElectricalCheckSummary);
    // The new state is dropped on purpose of the signature: updateElectricalMarkers takes just the
    // context and runs on switching on and off alike.
    onToggled(context, a.showElectricalState, [](MainWindowContext &ctx, bool) { updateElectricalMarkers(ctx); });
    MainWindowContext *ctx = &context;
    if (QMenu *overlay = a.overlayCadLayers)
        QObject::connect(overlay, &QMenu::aboutToShow, overlay,
                         [ctx, overlay] { fillSynchronizedCadLayersMenu(*ctx, overlay); });
    onTriggered(context, a.circleGuide, askCircleGuide);
    onTriggered(context, a.squareGuide, askSquareGuide);
    onTriggered(context, a.removeLayerGuide, removeSynchronizationGuide);
    onTriggered(context, a.removeAllGuides, removeAllSynchronizationGuides);
    onCanvas(context, a.cancelObject, [](CADCanvas &canvas) { canvas.cancelPendingOperations(); });
    // Undo and redo share one function; the flag gives the direction, true for undo.
    onTriggered(context, a.undo, [](MainWindowContext &ctx) { undoCanvasEdit(ctx, true); });
    onTriggered(context, a.redo, [](MainWindowContext &ctx) { undoCanvasEdit(ctx, false); });
    onCanvas(context, a.deleteObject, [](CADCanvas &canvas) { canvas.commitDelete(); });
}

// The two assignments of the component commutation button's menu.
void connectCommutationMenu(MainWindowContext &context) {
    QToolButton *button = context.commutationButton;
    // The button and its menu are optional; without either there is nothing to connect.
    if (!button || !button->menu())
        return;
    // The menu's actions have no fields in MainWindowActions and are recognised by object name, so
    // renaming one where it is created silently disconnects it here. Only actions already in the
    // menu at this time are found, and others in it are left alone.
    for (QAction *action : button->menu()->actions()) {
        if (action->objectName() == QLatin1String("assignResistorRoleAction"))
            onTriggered(context, action, [](MainWindowContext &ctx) { toggleFootprintResistorAssignment(ctx, true); });
        else if (action->objectName() == QLatin1String("clearResistorRoleAction"))
            onTriggered(context, action, [](MainWindowContext &ctx) { toggleFootprintResistorAssignment(ctx, false); });
    }
}

} // namespace

// Call this once per window, after the actions, the menus and the commutation button have been
// created. A second call would add a second set of connections, and each click would then run its
// command twice; an action created later would stay unconnected.
void connectActionRouting(MainWindowContext &context) {
    connectViewAndSettings(context);
    connectImageAndSynchronization(context);
    connectCadTools(context);
    connectDrawTools(context);
    connectCommutationMenu(context);
    connectPhotoUnderlayCommands(context);
}
