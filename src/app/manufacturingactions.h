#pragma once

#include "manufacturingsession.h"

#include <QString>

struct MainWindowContext;

// The main window's manufacturing commands on its open project, and the handlers of the manufacturer rules, the
// solder mask and the last export folder. Nothing runs while no project is open.

// What the manufacturing commands work on: the window's project, widgets, prompts and callbacks.
ManufacturingSession manufacturingSession(MainWindowContext &context);

void refreshGerberInMemory(MainWindowContext &context);
void validateGerberPackage(MainWindowContext &context);
void exportGerberFolder(MainWindowContext &context);
void exportGerberZip(MainWindowContext &context);

// The profile and solder-mask dialogs; a saved change refreshes the tree and asks in the status bar to save.
void editManufacturerRules(MainWindowContext &context);
void editSolderMask(MainWindowContext &context);

// Opens the folder of the last export of this run with the desktop; says so when there is none.
void openLastExportFolder(MainWindowContext &context);

// The canvas's way to open a VIA that has no per-layer contact settings (its focus-object callback).
bool focusGndViaWithoutLayerSettings(MainWindowContext &context, const QString &layerId, const QString &viaId);
