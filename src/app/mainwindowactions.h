/*
 * Holds the pointers through which the rest of the program reaches the main window's menus and
 * actions. Both structs start with null pointers and empty lists; the menu builders fill them
 * through the window context, and toolbars, enabling rules and language switching then read them.
 * The structs own nothing and delete nothing, so a pointer is usable only after its builder has
 * run and while the widget or action behind it still exists.
 */
#pragma once

#include <QList>

// Forward declarations are enough for pointers; a source file that calls methods on these objects
// includes the Qt headers itself.
class QAction;
class QActionGroup;
class QMenu;

// The menus of the main window's menu bar, left to right.
struct MainMenus {
    // Not created by createMainMenus: buildFileMenu runs before it, and the later copy of the
    // created menus skips this field.
    QMenu *file = nullptr;
    QMenu *view = nullptr;
    QMenu *settings = nullptr;
    QMenu *imageProcessing = nullptr;
    QMenu *synchronization = nullptr;
    QMenu *cadTools = nullptr;
    QMenu *componentLibrary = nullptr;
    QMenu *drawTools = nullptr;
    QMenu *ai = nullptr;
    // Also left null by createMainMenus, like help below, so neither can be used straight after
    // that call.
    QMenu *electrical = nullptr;
    QMenu *help = nullptr;
};

// Every action and submenu of the menus, kept for the language switch, the enabling rules and the tests.
struct MainWindowActions {
    // File
    QAction *newProject = nullptr;
    QAction *openProject = nullptr;
    // A submenu rather than an action, so it has no triggered signal of its own for a single
    // command; its entries are separate actions.
    QMenu *openRecent = nullptr;
    QAction *saveProject = nullptr;
    QAction *saveProjectAs = nullptr;
    QAction *closeProject = nullptr;
    QAction *exit = nullptr;

    // View
    QAction *coordinateOrigin = nullptr;
    QAction *horizontalCalibrationLine = nullptr;
    QAction *dimension = nullptr;
    QAction *verticalCalibrationLine = nullptr;
    // Checkable and initially off; read isChecked() for the state instead of keeping a second
    // flag.
    QAction *viaLoupe = nullptr;
    // buildViewMenu sets the five entries above but not this one, so it can still be null when
    // that function returns.
    QAction *cleanPcbView = nullptr;

    // Settings
    QAction *canvasSettings = nullptr;
    // Added without a catalogue id, unlike canvasSettings, so a language change has to set its
    // text separately.
    QAction *recoverySettings = nullptr;

    // Image Processing
    QAction *replacePhotoUnderCad = nullptr;
    QAction *startCorner = nullptr;
    QAction *endCorner = nullptr;
    QAction *cancelCrop = nullptr;
    QMenu *aiImageProcessing = nullptr;
    QAction *removeGlare = nullptr;
    QAction *enhanceImage = nullptr;
    QAction *revealText = nullptr;

    // Synchronization
    QAction *synchronizeByPoints = nullptr;
    // Distinct from overlayCadLayers under Draw Tools; a change to one submenu does not reach the
    // other.
    QMenu *overlayLayers = nullptr;
    QAction *clearOverlays = nullptr;
    QAction *removeActiveLayerFromGroup = nullptr;
    // Created with the window as parent while the menus are being filled, and appended to
    // Synchronization only after all of them are built. It therefore comes after the entries added
    // by that menu's builder.
    QAction *alignDrawingsByVia = nullptr;

    // CAD Tools
    QAction *createCadLayer = nullptr;
    QAction *rebuildOutlineFromPhoto = nullptr;
    QAction *editBoardOutline = nullptr;
    QAction *silkscreenEditor = nullptr;
    // Position is the only link between an action and its tool, so the enum and the code filling
    // this list must change together.
    QList<QAction *> copperVoids; // one per CopperVoid::VoidTool, in its order
    QAction *selectComponent = nullptr;
    QAction *controlPoint = nullptr;
    // A separate action from horizontalCalibrationLine of the View menu, as verticalCalibration is
    // from verticalCalibrationLine; enabling or checking one leaves the other as it was.
    QAction *horizontalCalibration = nullptr;
    QAction *verticalCalibration = nullptr;
    QAction *alignmentPoint = nullptr;
    QAction *manualComponentFrame = nullptr;
    QAction *aiComponentFrame = nullptr;
    QMenu *canvasTransform = nullptr;
    QAction *rotate90 = nullptr;
    QAction *fineRotation = nullptr;
    QAction *fineCanvasAlignment = nullptr;
    QAction *assignMaster = nullptr;
    QAction *centerAndGuides = nullptr;
    QAction *mirrorHorizontal = nullptr;
    QAction *mirrorVertical = nullptr;

    // Component Library
    QAction *openLibrary = nullptr;
    QAction *openFootprintLibrary = nullptr;

    // Draw Tools
    QAction *selectObject = nullptr; // on the "PCB Drawing" toolbar only
    QAction *drawTrace = nullptr;
    QMenu *traceRouting = nullptr;
    QAction *routingFree = nullptr;
    QAction *routing45 = nullptr;
    QAction *routing90 = nullptr;
    QAction *traceOverlay = nullptr;
    QAction *continueTrace = nullptr;
    QMenu *smdPad = nullptr;
    QAction *rectanglePad = nullptr;
    QAction *roundedRectanglePad = nullptr;
    QAction *ovalPad = nullptr;
    QAction *roundPad = nullptr;
    QMenu *addFootprint = nullptr;
    QMenu *resistorFootprints = nullptr;
    QMenu *capacitorFootprints = nullptr;
    QMenu *sotPackages = nullptr;
    QMenu *icPackages = nullptr;
    // Matched to presets by index: entry 0 belongs to the first preset, entry 1 to the second.
    // Skipping a preset while filling would shift every later match.
    QList<QAction *> footprintPresets; // in preset order
    QAction *placeVia = nullptr;
    QAction *viaField = nullptr;
    QMenu *viaArray = nullptr;
    QAction *linearArray = nullptr;
    QAction *rectangularArray = nullptr;
    QAction *circularArray = nullptr;
    QAction *moveObject = nullptr;
    QAction *moveTraceNode = nullptr;
    QAction *traceCorners = nullptr;
    QAction *rectangularCopperArea = nullptr;
    QAction *polygonCopperArea = nullptr;
    QAction *editCopperAreaCorners = nullptr;
    QAction *rebuildConnections = nullptr;
    QAction *auditConnections = nullptr;
    QAction *showElectricalState = nullptr;
    QMenu *overlayCadLayers = nullptr;
    QMenu *synchronizationGuides = nullptr;
    QAction *circleGuide = nullptr;
    QAction *squareGuide = nullptr;
    QAction *removeLayerGuide = nullptr;
    QAction *removeAllGuides = nullptr;
    QAction *cancelObject = nullptr;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    QAction *deleteObject = nullptr;
    QAction *imageOnly = nullptr;
    QAction *imageAndCad = nullptr;
    QAction *cadOnly = nullptr;
    QAction *footprintEditor = nullptr;
    QAction *photoCapture = nullptr;

    // AI
    QAction *analyzeTopComponents = nullptr;

    // Electrical circuits
    QAction *resistorPath = nullptr;

    // Menu bar
    QAction *about = nullptr;
    QAction *programmer = nullptr;

    // Exclusive groups
    QActionGroup *drawingTools = nullptr;
    QActionGroup *traceRoutingModes = nullptr;
    QActionGroup *displayModes = nullptr;
    QActionGroup *footprintPresetGroup = nullptr;
};
