#pragma once

#include "projectrecovery.h"

#include <QString>

class QAbstractButton;
struct MainWindowContext;

// The main window's side of recovery snapshots: while a project is open its state is written in the
// background every few minutes; a snapshot that differs from the saved file may prompt the user to save.

// Connects the timer's timeout and the snapshot watcher's finished signal.
void connectRecoveryTimer(MainWindowContext &context);

// Stops the timer and, with recovery enabled and a project open, starts it with the interval.
void restartRecoveryTimer(MainWindowContext &context);

// The timer's timeout: takes a snapshot of a copy of the project in the background, or retries after one
// minute while the program is busy (a snapshot running, a rebuild waiting, a modal window, a drawing pending).
void startRecoverySnapshot(MainWindowContext &context);

// The snapshot task, on a pool thread with its own copy of the project.
ProjectRecovery::SnapshotResult runRecoverySnapshotTask(CADProject project, const QString &projectPath,
                                                        const QString &folder);

// The watcher's finished signal, on the GUI thread.
void onRecoverySnapshotFinished(MainWindowContext &context);

// The prompt's Save button: saves when the project of the prompt is still open.
void onRecoveryPromptSave(MainWindowContext &context, QAbstractButton *clicked, const QString &promptProjectPath);

// A project file was written under projectPath: a snapshot job running for that path is marked so that its
// file is deleted when it finishes, and the snapshot on disk is deleted now.
void discardRecoverySnapshot(MainWindowContext &context, const QString &projectPath);

// As the window goes: a snapshot job whose file a save has marked for deletion is waited for and its file
// deleted, since its finished signal will not be handled any more.
void settleRecoverySnapshotOnExit(MainWindowContext &context);

// The open project is as it was written (opened, created, saved or snapshot): a snapshot is taken again only
// after a change of its contents or of its saved workspace.
void noteProjectWritten(MainWindowContext &context);
// Whether a snapshot of the open project could differ from what was last written.
bool projectChangedSinceWritten(const MainWindowContext &context);

// Closes the prompt that offers to save, when one is open.
void closeRecoveryPrompt(MainWindowContext &context);

// Settings > Project recovery...
void showRecoverySettingsDialog(MainWindowContext &context);
