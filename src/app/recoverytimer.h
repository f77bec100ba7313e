#pragma once

#include "jobrunner.h"
#include "projectrecovery.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

class CADProject;
class QAbstractButton;
struct MainWindowContext;
struct ProjectSession;

// A recovery snapshot file being written in the background for a project file. A save (or a new project) that
// writes that project file discards it, since the snapshot predates what was written. Whichever comes last, the
// end of the writing or the discard, deletes the file, so that no outdated snapshot stays behind, whether the
// project it was taken of is still open or not.
class RecoverySnapshotFile {
public:
    RecoverySnapshotFile(const QString &projectPath, const QString &folder);
    const QString &projectPath() const { return m_projectPath; }
    // Called by the task once it has written the file (or failed to): a discarded file is deleted.
    void finish();
    // Marks the file discarded; the caller deletes the snapshot on disk now (the task does once it ends).
    void discard();
    bool isFinished() const;
    bool isDiscarded() const;
    // Waits until the task has finished (for the end of the program).
    void waitForFinished();

private:
    const QString m_projectPath;
    const QString m_folder;
    mutable QMutex m_lock;
    QWaitCondition m_finishedCondition;
    bool m_finished = false;
    bool m_discarded = false;
};

// What takes a snapshot of a copy of the project for its file into the folder, on a pool thread (tests hold it at
// a gate).
using RecoverySnapshotTask = std::function<ProjectRecovery::SnapshotResult(
    CADProject project, const QString &projectPath, const QString &folder)>;

// A snapshot job of the open project: the copy it writes (handed over to the task), the task, the project's file,
// the folder, the save generation it was started in and the file being written.
struct RecoverySnapshotJob {
    std::shared_ptr<CADProject> project;
    RecoverySnapshotTask task;
    QString projectPath;
    QString folder;
    int saveGeneration = 0;
    std::shared_ptr<RecoverySnapshotFile> file;
};
// What the job gives back: the task's result with the save generation and the file of the job.
struct RecoverySnapshotOutcome {
    ProjectRecovery::SnapshotResult result;
    int saveGeneration = 0;
    std::shared_ptr<RecoverySnapshotFile> file;
};
using RecoverySnapshotRunner = JobRunner<RecoverySnapshotJob, RecoverySnapshotOutcome>;

// The main window's side of recovery snapshots: while a project is open its state is written in the
// background every few minutes; a snapshot that differs from the saved file may prompt the user to save.

// Connects the timer's timeout.
void connectRecoveryTimer(MainWindowContext &context);

// Stops the timer and, with recovery enabled and a project open, starts it with the interval.
void restartRecoveryTimer(MainWindowContext &context);

// The timer's timeout: takes a snapshot of a copy of the project in the background, or retries after one
// minute while the program is busy (a snapshot running, a rebuild waiting, a modal window, a drawing pending).
void startRecoverySnapshot(MainWindowContext &context);

// The snapshot task, on a pool thread with its own copy of the project.
ProjectRecovery::SnapshotResult runRecoverySnapshotTask(CADProject project, const QString &projectPath,
                                                        const QString &folder);

// A snapshot job of the open session has ended, on the GUI thread (a job of a session that is gone is dropped).
void onRecoverySnapshotFinished(MainWindowContext &context, const JobResult<RecoverySnapshotOutcome> &job);

// A snapshot is being written, or the open session still waits for the end of its snapshot job.
bool recoverySnapshotRunning(const MainWindowContext &context);

// The prompt's Save button: saves when the project of the prompt is still open.
void onRecoveryPromptSave(MainWindowContext &context, QAbstractButton *clicked, const QString &promptProjectPath);

// A project file was written under projectPath: a snapshot being written for that path (by this session or one
// before it) is marked so that its file is deleted when it is written, and the snapshot on disk is deleted now.
void discardRecoverySnapshot(MainWindowContext &context, const QString &projectPath);

// As the window goes: a snapshot still being written whose file a save has marked for deletion is waited for,
// so that its file is deleted before the program ends.
void settleRecoverySnapshotOnExit(MainWindowContext &context);

// The open project is as it was written (opened, created, saved or snapshot): a snapshot is taken again only
// after a change of its contents or of its saved workspace.
void noteProjectWritten(ProjectSession &session);
// Whether a snapshot of the open project could differ from what was last written.
bool projectChangedSinceWritten(const ProjectSession &session);

// Closes the prompt that offers to save, when one is open.
void closeRecoveryPrompt(MainWindowContext &context);

// Settings > Project recovery...
void showRecoverySettingsDialog(MainWindowContext &context);
