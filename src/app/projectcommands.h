#pragma once

#include <QString>

#include <functional>

class CADCanvas;
class QWidget;
class UserPrompts;
struct ProjectSession;

struct MainWindowContext;

// The File menu's project commands. Opening or creating a project begins a new session with its document, closing
// ends it. Reading and writing run in the background behind progress dialogs.

// The parts of the main window a command on the open session uses: where its questions go, the canvas that shows
// what it changed (may be null), and what the window does around the session's file being written.
struct ProjectWindowParts {
    QWidget *parent = nullptr;
    UserPrompts *prompts = nullptr;
    CADCanvas *canvas = nullptr;
    bool russian = false; // the progress dialogs' language
    // Where the projects folder is set (the place a first Save As proposes).
    QString settingsPath;
    // Puts the view (the active image, the zoom and the scroll) into the document before it is compared or written.
    std::function<void()> storeWorkspace;
    // The session's document was written to its file (formerly at formerPath): the recovery snapshots of both files
    // go and its timer starts again, and the recent list, the File menu and the title follow.
    std::function<void(const QString &formerPath)> projectWritten;
};
ProjectWindowParts projectWindowParts(MainWindowContext &context);

// File > Open Project: asks about unsaved work, then for a file, and opens it.
void openProjectFile(MainWindowContext &context);
// Opens the project file (or its newer recovery snapshot, when the user chooses it); true when it was opened.
// A failed open leaves the open project and every view as they were.
bool openProjectFromPath(MainWindowContext &context, const QString &path);
// Saves the session's document to path; the title names the result boxes. A failed save leaves the file on disk,
// the project path and the recovery state as they were.
bool saveProject(ProjectSession &session, const ProjectWindowParts &window, const QString &path, const QString &title);
// The same for the open session (false without one).
bool saveProject(MainWindowContext &context, const QString &path, const QString &title);
// File > Save Project As; true when the project was saved.
bool saveProjectAs(ProjectSession &session, const ProjectWindowParts &window);
bool saveProjectAs(MainWindowContext &context);
// File > Close Project.
void closeProject(MainWindowContext &context);
// Returns every view of the window to the no-project state.
void resetWorkspaceToNoProject(MainWindowContext &context);
// Asks before dropping component instances of the session's document whose CAD layer is gone (the question's
// parent: `parent`); false when the user refused. The canvas, when given, shows what is left.
bool removeLostComponentInstances(ProjectSession &session, UserPrompts *prompts, QWidget *parent, CADCanvas *canvas);

// Before the session's project is replaced or the window closes: true when nothing would be lost, or the user
// saved or chose to discard. A project with a file is written as a save would write it and compared with the
// file; one without a file is asked about unless it is empty. The title names the question box.
bool confirmProjectMayBeReplaced(ProjectSession &session, const ProjectWindowParts &window, const QString &title);
// The same for the open session (true without one).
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
