#pragma once

#include "manufacturingsession.h"

#include <QString>

class DesktopOpener;
class QWidget;
class UserPrompts;
struct MainWindowContext;
struct ProjectSession;

// The main window's manufacturing commands on its open project, and the handlers of the manufacturer rules, the
// solder mask and the last export folder. Nothing runs while no project is open.

// What the manufacturing commands work on: the window's project, widgets, prompts and callbacks.
ManufacturingSession manufacturingSession(MainWindowContext &context);

void refreshGerberInMemory(MainWindowContext &context);
void validateGerberPackage(MainWindowContext &context);
void exportGerberFolder(MainWindowContext &context);
void exportGerberZip(MainWindowContext &context);

// The profile and solder-mask dialogs on the session's project (saved once at least); a saved change refreshes the
// tree and asks in the status bar to save.
void editManufacturerRules(const ManufacturingSession &session);
void editSolderMask(const ManufacturingSession &session);

// Opens the folder of the session's last export through the desktop opener; says so, over
// `parent`, when there is none or no project is open.
void openLastExportFolder(const ProjectSession *session, UserPrompts *prompts, QWidget *parent, DesktopOpener *opener);

// The canvas's way to open a VIA that has no per-layer contact settings (its focus-object callback).
bool focusGndViaWithoutLayerSettings(MainWindowContext &context, const QString &layerId, const QString &viaId);
