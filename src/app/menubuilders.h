#pragma once

#include "mainwindowactions.h"

class QMainWindow;
class QMenu;
struct MainWindowContext;

// Creates the menus View, Settings, Image Processing, Synchronization, CAD Tools, Component Library, Draw
// Tools and AI on the window's menu bar, in that order, and returns them (file, electrical and help stay
// null). With a null window nothing is created.
MainMenus createMainMenus(QMainWindow *window);

// Builds the whole menu bar in order: File, the eight menus, the electrical circuits menu, Help, the About
// and programmer actions; then the toolbars and the actions placed after them. Ends with the enabling rules
// run once for no active layer.
void buildMenusAndToolbars(MainWindowContext &context);

// The parts of that build, one per menu.
void buildFileMenu(MainWindowContext &context);
void buildViewMenu(MainWindowContext &context);
void buildSettingsMenu(MainWindowContext &context);
void buildImageProcessingMenu(MainWindowContext &context);
void buildSynchronizationMenu(MainWindowContext &context);
void buildCadToolsMenu(MainWindowContext &context);
void buildComponentLibraryMenu(MainWindowContext &context);
void buildDrawToolsMenu(MainWindowContext &context); // also creates the electrical circuits menu
void buildAiMenu(MainWindowContext &context);
void buildMenuBarEntries(MainWindowContext &context); // Help, About, Velmora-Prog
// The actions added after the toolbars: the footprint editor and the region snapshot.
void addFootprintEditorAction(MainWindowContext &context);
void addRegionSnapshotAction(MainWindowContext &context);
