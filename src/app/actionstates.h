/*
 * Declares the data passed between the menu code, the toolbars and the enabling rules.
 * ToolbarActionSet and LayerActionTable are plain sets of pointers that are filled once from the
 * menu actions, while LayerActionState is a snapshot of values. updateToolActions reads a table
 * and a state together and changes the actions that the table points to. The structs own nothing,
 * so the actions and menus must outlive them, and a pointer left null means that entry is skipped
 * by the rules.
 */
#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;

// The menu actions that the two drawing toolbars are built from, handed over by the menu code.
struct ToolbarActionSet {
    QMenu *viewMenu = nullptr; // receives the toolbar toggles
    QAction *horizontalCalibration = nullptr;
    QAction *verticalCalibration = nullptr;
    QAction *fineCanvasAlignment = nullptr;
    QAction *fineRotation = nullptr;
    // The rotation and the two mirror actions have no field in LayerActionTable, so
    // updateToolActions has no rule for them.
    QAction *rotate90 = nullptr;
    QAction *mirrorHorizontal = nullptr;
    QAction *mirrorVertical = nullptr;
    QAction *assignMaster = nullptr;
    QAction *centerAndGuides = nullptr;
    QAction *dimension = nullptr;
    QAction *selectObject = nullptr;
    QAction *moveObject = nullptr;
    QAction *drawTrace = nullptr;
    QAction *routingFree = nullptr;
    QAction *routing45 = nullptr;
    QAction *routing90 = nullptr;
    QAction *traceOverlay = nullptr;
    QAction *continueTrace = nullptr;
    QAction *moveTraceNode = nullptr;
    QAction *traceCorners = nullptr;
    QAction *rectangularCopperArea = nullptr;
    QAction *polygonCopperArea = nullptr;
    QAction *editCopperAreaCorners = nullptr;
    QAction *rectanglePad = nullptr;
    QAction *roundedRectanglePad = nullptr;
    QAction *ovalPad = nullptr;
    QAction *roundPad = nullptr;
    // Also without a field in LayerActionTable; the presets have their own list there.
    QMenu *smdPadMenu = nullptr;
    QMenu *addFootprintMenu = nullptr;
    QAction *placeVia = nullptr;
    QAction *viaField = nullptr;
    QAction *linearArray = nullptr;
    QAction *rectangularArray = nullptr;
    QAction *circularArray = nullptr;
    QMenu *viaArrayMenu = nullptr;
    QAction *viaLoupe = nullptr;
};

// Every action whose enabled state follows the active layer. Menus are governed through their own action.
struct LayerActionTable {
    // Available while editing anything but a CAD layer. The calibration actions in it also have
    // fields of their own, whose rule is applied later and decides.
    QList<QAction *> pickActions;
    // Image processing commands, enabled for a CROP layer alone.
    QList<QAction *> processingActions;
    // Follow the same rule as the single pads: a visible, unlocked CAD layer.
    QList<QAction *> presetActions;
    QAction *dimension = nullptr;
    QAction *regionSnapshot = nullptr;
    QAction *horizontalCalibrationLine = nullptr;
    QAction *verticalCalibrationLine = nullptr;
    QAction *horizontalCalibration = nullptr;
    QAction *verticalCalibration = nullptr;
    QMenu *aiImageProcessingMenu = nullptr;
    QMenu *aiMenu = nullptr;
    QAction *removeActiveLayerFromGroup = nullptr;
    QAction *fineRotation = nullptr;
    QAction *fineCanvasAlignment = nullptr;
    QAction *assignMaster = nullptr;
    QAction *centerAndGuides = nullptr;
    QAction *createCadLayer = nullptr;
    QAction *imageOnly = nullptr;
    QAction *imageAndCad = nullptr;
    QAction *cadOnly = nullptr;
    QAction *selectObject = nullptr;
    QAction *drawTrace = nullptr;
    QAction *rectangularCopperArea = nullptr;
    QAction *polygonCopperArea = nullptr;
    QAction *editCopperAreaCorners = nullptr;
    QMenu *traceRoutingMenu = nullptr;
    QAction *routingFree = nullptr;
    QAction *routing45 = nullptr;
    QAction *routing90 = nullptr;
    QAction *traceOverlay = nullptr;
    QAction *moveTraceNode = nullptr;
    QAction *traceCorners = nullptr;
    QAction *continueTrace = nullptr;
    QAction *rectanglePad = nullptr;
    QAction *roundedRectanglePad = nullptr;
    QAction *ovalPad = nullptr;
    QAction *roundPad = nullptr;
    QAction *quickFootprint = nullptr;
    QMenu *addFootprintMenu = nullptr;
    QAction *placeVia = nullptr;
    QAction *linearArray = nullptr;
    QAction *rectangularArray = nullptr;
    QAction *circularArray = nullptr;
    QAction *viaField = nullptr;
    QMenu *viaArrayMenu = nullptr;
    QAction *viaLoupe = nullptr;
    QAction *alignDrawingsByVia = nullptr;
    QAction *rebuildConnections = nullptr;
    QAction *auditConnections = nullptr;
    QAction *showElectricalState = nullptr;
    QMenu *overlayCadLayersMenu = nullptr;
    QMenu *guidesMenu = nullptr;
    QAction *circleGuide = nullptr;
    QAction *squareGuide = nullptr;
    QAction *removeLayerGuide = nullptr;
    QAction *removeAllGuides = nullptr;
    QAction *moveObject = nullptr;
    QAction *cancelObject = nullptr;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    QAction *deleteObject = nullptr;
};

// What the enabling rules look at, built afresh for every run of them.
struct LayerActionState {
    bool editing = false;
    bool hasLayer = false;
    // Compared with "CAD", "CROP" and "WORKING_COPY", case-sensitively. It stays empty without a
    // layer, which matches none of them.
    QString layerKind;
    // "COPPER" unlocks the copper areas and, with calibration and synchronization, the via field.
    QString gerberLayerType;
    bool visible = false;
    bool locked = false;
    bool synchronized = false;
    bool hasImage = false;
    bool hasAlignmentPoint = false;
    bool hasTraces = false;
    bool hasCopperAreas = false;
    // Zero or less counts as uncalibrated and keeps guides and arrays disabled.
    double millimetersPerPixel = 0.0;
    // Refers to objects selected on the canvas; a selected component is reported separately in
    // componentSelected.
    bool anySelected = false;
    bool traceSelected = false;
    // True from three points upwards: a trace of two points has no inner corner to work on.
    bool traceHasThreePoints = false;
    bool componentSelected = false;
    // Starts as true, so the cancel action stays disabled when there is no canvas to ask.
    bool noTool = true;
    bool canUndo = false;
    bool canRedo = false;
    bool layerHasGuide = false;
    bool anyGuide = false;
    // Written to the cancel action on every run, even when the action is disabled.
    QString cancelText;
};

// Sets every non-null action of the list.
void setActionsEnabled(const QList<QAction *> &actions, bool enabled);
// The project-action trio "Save Project", "Save Project As...", "Close Project" together.
void setThreeActionsEnabled(QAction *save, QAction *saveAs, QAction *close, bool enabled);
// Applies the enabling rules of the layer actions to the table.
void updateToolActions(const LayerActionTable &table, const LayerActionState &state);
