/*
 * Creates the top-level menus, fills View and Settings, and runs the other menu and toolbar
 * builders in the order they depend on each other. The builders communicate through the context:
 * menus are stored there first, builders then add actions to them and keep the pointers in
 * context.actions, and the toolbars are made from those actions. The window must exist before
 * buildMenusAndToolbars is called, and the layer actions receive their first enabled state at its
 * end.
 */
#include "actionfactory.h"
#include "activelayeractions.h"
#include "canvastoolbars.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "recoverytimer.h"
#include "toolbarcompletion.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

// Returns the eight menus made here; file, electrical and help stay null in the result. Without a
// window every pointer is null, so a caller must check before using them.
MainMenus createMainMenus(QMainWindow *window) {
    MainMenus menus;
    if (!window) {
        return menus;
    }
    // Menus appear in the order they are added, so moving one of these calls moves the menu on
    // screen.
    QMenuBar *bar = window->menuBar();
    menus.view = bar->addMenu(QStringLiteral("View"));
    menus.settings = bar->addMenu(QStringLiteral("Settings"));
    menus.imageProcessing = bar->addMenu(QStringLiteral("Image Processing"));
    menus.synchronization = bar->addMenu(QStringLiteral("Synchronization"));
    menus.cadTools = bar->addMenu(QStringLiteral("CAD Tools"));
    menus.componentLibrary = bar->addMenu(QStringLiteral("Component Library"));
    menus.drawTools = bar->addMenu(QStringLiteral("Draw Tools"));
    menus.ai = bar->addMenu(QStringLiteral("AI"));
    return menus;
}

// Needs context.menus.view to be set already; the order of the calls below is the order of the
// entries.
void buildViewMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *view = context.menus.view;

    a.coordinateOrigin = addMenuAction(context, view, QStringLiteral("Set Coordinate Origin"), 24);

    a.horizontalCalibrationLine = addMenuAction(context, view, QStringLiteral("Horizontal Calibration Line"), 25);

    a.dimension = addMenuAction(context, view, QStringLiteral("Dimension"), 27);
    a.dimension->setIcon(resourceIcon(QStringLiteral("dimension_aligned.xpm")));
    a.dimension->setToolTip(QStringLiteral("Measure a positive point-to-point distance in any direction"));

    a.verticalCalibrationLine = addMenuAction(context, view, QStringLiteral("Vertical Calibration Line"), 26);

    a.viaLoupe = addMenuAction(context, view, QStringLiteral("VIA loupe"), 78);
    // The check mark holds the loupe's on/off state, which starts as off.
    a.viaLoupe->setCheckable(true);
    a.viaLoupe->setChecked(false);
    a.viaLoupe->setIcon(resourceIcon(QStringLiteral("via_loupe.xpm")));
    a.viaLoupe->setToolTip(QStringLiteral("Показать или скрыть перемещаемую лупу выбранной VIA"));
}

void buildSettingsMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *settings = context.menus.settings;

    a.canvasSettings = addMenuAction(context, settings, QStringLiteral("Canvas and cursor..."), 28);

    // Its text follows the language from a pair of its own, not from the catalogue.
    a.recoverySettings = addMenuAction(context, settings, QStringLiteral("Project recovery..."));
    // The handler keeps a pointer to the context, not a copy. With the window as receiver, the
    // connection ends when the window is destroyed, which the context's destructor does while the
    // context still exists.
    MainWindowContext *ctx = &context;
    QObject::connect(a.recoverySettings, &QAction::triggered, context.window.get(),
                     [ctx] { showRecoverySettingsDialog(*ctx); });
}

void buildMenusAndToolbars(MainWindowContext &context) {
    buildFileMenu(context);

    const MainMenus created = createMainMenus(context.window.get());
    // Copied field by field because created.file is null: assigning the whole struct would wipe
    // any menu already stored in the fields that createMainMenus leaves empty.
    context.menus.view = created.view;
    context.menus.settings = created.settings;
    context.menus.imageProcessing = created.imageProcessing;
    context.menus.synchronization = created.synchronization;
    context.menus.cadTools = created.cadTools;
    context.menus.componentLibrary = created.componentLibrary;
    context.menus.drawTools = created.drawTools;
    context.menus.ai = created.ai;
    registerCatalogText(context, context.menus.view, 7);
    registerCatalogText(context, context.menus.settings, 8);
    registerCatalogText(context, context.menus.imageProcessing, 9);
    registerCatalogText(context, context.menus.synchronization, 10);
    registerCatalogText(context, context.menus.cadTools, 11);
    // The catalogue ids do not follow menu positions: this menu has 94 between 11 and 12, so an id
    // cannot be worked out from its neighbour.
    registerCatalogText(context, context.menus.componentLibrary, 94);
    registerCatalogText(context, context.menus.drawTools, 12);
    registerCatalogText(context, context.menus.ai, 13);

    buildViewMenu(context);
    buildSettingsMenu(context);
    buildImageProcessingMenu(context);
    buildSynchronizationMenu(context);
    buildCadToolsMenu(context);
    buildComponentLibraryMenu(context);
    buildDrawToolsMenu(context);
    buildAiMenu(context);

    // Created with the window as parent while the menus were filled; it joins Synchronization last.
    context.menus.synchronization->addAction(context.actions.alignDrawingsByVia);

    buildMenuBarEntries(context);

    // The action set is filled from finished menus and must be complete before
    // createCanvasToolBars reads it.
    fillToolbarActionSet(context);
    context.toolbars = createCanvasToolBars(context.window.get(), context.toolbarActions);
    registerCatalogText(context, context.toolbars.canvasTools, 139);
    registerCatalogText(context, context.toolbars.pcbDrawing, 140);
    completeToolBars(context);

    fillLayerActionTable(context);
    MainWindowContext *ctx = &context;
    // Stored as a function so that other code holding the context can rerun the rules with the
    // editing state of the moment.
    context.refreshActiveLayerActions = [ctx](bool editing) { refreshActiveLayerActions(*ctx, editing); };
    // Start-up has no open project, so the first run uses the non-editing state.
    context.refreshActiveLayerActions(false);
}
