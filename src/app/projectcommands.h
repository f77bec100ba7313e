#pragma once

#include <QString>

class CADCanvas;
class QWidget;
class UserPrompts;
struct ProjectSession;

struct MainWindowContext;

// The File menu's project commands. There is one project document for the whole run; opening, creating and
// closing assign new contents into it. Reading and writing run in the background behind progress dialogs.

// File > Open Project: asks about unsaved work, then for a file, and opens it.
void openProjectFile(MainWindowContext &context);
// Opens the project file (or its newer recovery snapshot, when the user chooses it); true when it was opened.
// A failed open leaves the open project and every view as they were.
bool openProjectFromPath(MainWindowContext &context, const QString &path);
// Saves the open project to path; the title names the result boxes. A failed save leaves the file on disk,
// the project path and the recovery state as they were.
bool saveProject(MainWindowContext &context, const QString &path, const QString &title);
// File > Save Project As; true when the project was saved.
bool saveProjectAs(MainWindowContext &context);
// File > Close Project.
void closeProject(MainWindowContext &context);
// Returns every view of the window to the no-project state.
void resetWorkspaceToNoProject(MainWindowContext &context);
// Asks before dropping component instances of the session's document whose CAD layer is gone (the question's
// parent: `parent`); false when the user refused. The canvas, when given, shows what is left.
bool removeLostComponentInstances(ProjectSession &session, UserPrompts *prompts, QWidget *parent, CADCanvas *canvas);

// Before the open project is replaced or the window closes: true when nothing would be lost, or the user
// saved or chose to discard. A project with a file is written as a save would write it and compared with the
// file; one without a file is asked about unless it is empty. The title names the question box.
bool confirmProjectMayBeReplaced(MainWindowContext &context, const QString &title);

// Save, Save As and Close are enabled exactly while a project is open.
void setProjectActionsEnabled(MainWindowContext &context, bool enabled);

// Shows a status-bar message for the given time.
void showProjectStatus(MainWindowContext &context, const QString &text, int milliseconds);

bool interfaceIsRussian(const MainWindowContext &context);

// The question before a project file is written over another one of the same name.
QString replaceExistingProjectQuestion(const QString &path);

// The open-file filter and the project file suffix.
QString projectFileFilter();
