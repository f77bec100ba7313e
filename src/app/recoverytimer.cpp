/*
 * Writes recovery copies of a changed project at intervals, away from the user interface. A
 * timeout leads to startRecoverySnapshot, which compares the project with the marks of the last
 * write and hands a copy to the session's runner; onRecoverySnapshotFinished then takes the result
 * and may offer to save the project. A RecoverySnapshotFile is shared by the job and its outcome
 * and tracked weakly in the context, so that a snapshot can be discarded while it is still being
 * written.
 */
#include "recoverytimer.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "projectbackgroundwork.h"
#include "projectcommands.h"
#include "projectworkspace.h"
#include "separatedpaths.h"
#include "workerpool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The wait before another try when a snapshot can't be taken now: one minute instead of the whole
// interval.
constexpr int kRetryMs = 60000;
const QString kSaveButtonText = QStringLiteral("Сохранить");

// The snapshot files still being written; forgets those that are done with.
QList<std::shared_ptr<RecoverySnapshotFile>> filesBeingWritten(MainWindowContext &context) {
    QList<std::shared_ptr<RecoverySnapshotFile>> files;
    // An entry whose job and outcome are both gone no longer locks, so it is removed in the same
    // pass as the finished ones.
    context.recoverySnapshotFiles.removeIf([&files](const std::weak_ptr<RecoverySnapshotFile> &entry) {
        const std::shared_ptr<RecoverySnapshotFile> file = entry.lock();
        if (!file || file->isFinished())
            return true;
        files.append(file);
        return false;
    });
    return files;
}

// A modal dialog runs its own event loop, so the recovery timer can fire beneath it; the check for
// one puts the snapshot off until the dialog is closed.
bool busyForSnapshot(const MainWindowContext &context) {
    return recoverySnapshotRunning(context) ||
           (context.connectivityRebuild && context.connectivityRebuild->commitOutstanding()) ||
           QApplication::activeModalWidget() != nullptr || (context.canvas && context.canvas->hasPendingDrawing());
}

// The workspace as the project file stores it: a change of the active image or the saved view alone makes a
// snapshot differ from the file.
QString workspaceKey(const CADProject &project) {
    // With 17 significant digits different doubles give different texts, so even the smallest pan
    // or zoom changes the key. The control character between the fields keeps "1", "23" from
    // reading the same as "12", "3".
    return QStringList{project.activeImageId(),
                       QString::number(project.activeImageIsLayer()),
                       project.cadDisplayMode(),
                       QString::number(project.hasSavedView()),
                       QString::number(project.viewScale(), 'g', 17),
                       QString::number(project.viewCenter().x(), 'g', 17),
                       QString::number(project.viewCenter().y(), 'g', 17)}
        .join(QChar(0x1f));
}

void showRecoveryPrompt(MainWindowContext &context) {
    // The box deletes itself when closed, and show returns at once, so work in the window goes on
    // while it is up.
    auto *box = new QMessageBox(context.window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("recoveryPrompt"));
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Сохранение проекта"));
    box->setText(QStringLiteral("Создана восстановительная копия изменений."));
    box->setInformativeText(QStringLiteral("Сохранить основной файл проекта сейчас?"));
    box->addButton(kSaveButtonText, QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Позже"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::NonModal);
    MainWindowContext *ctx = &context;
    // The path is kept as it was when the prompt came up, so that a later click can be checked
    // against the project open by then.
    const QString promptPath = context.projectPath();
    QObject::connect(box, &QMessageBox::buttonClicked, context.window.get(),
                     [ctx, promptPath](QAbstractButton *clicked) { onRecoveryPromptSave(*ctx, clicked, promptPath); });
    context.recoveryPrompt = box;
    box->show();
}

} // namespace

RecoverySnapshotFile::RecoverySnapshotFile(const QString &projectPath, const QString &folder)
    : m_projectPath(projectPath), m_folder(folder) {}

// Runs when the writing task ends, whether or not it succeeded. The removal happens under the
// lock, so waitForFinished returns only after a discarded file has been dealt with.
void RecoverySnapshotFile::finish() {
    const QMutexLocker locker(&m_lock);
    m_finished = true;
    if (m_discarded)
        ProjectRecovery::removeSnapshot(m_projectPath, m_folder);
    m_finishedCondition.wakeAll();
}

// Only sets a mark, which finish acts on. Once finish has run, the mark removes nothing, which is
// why discardRecoverySnapshot also removes the file itself.
void RecoverySnapshotFile::discard() {
    const QMutexLocker locker(&m_lock);
    m_discarded = true;
}

bool RecoverySnapshotFile::isFinished() const {
    const QMutexLocker locker(&m_lock);
    return m_finished;
}

bool RecoverySnapshotFile::isDiscarded() const {
    const QMutexLocker locker(&m_lock);
    return m_discarded;
}

void RecoverySnapshotFile::waitForFinished() {
    QMutexLocker locker(&m_lock);
    // A condition can wake without cause, so the flag is tested again after each wake; the wait
    // releases the lock, which finish needs to set it.
    while (!m_finished)
        m_finishedCondition.wait(&m_lock);
}

void connectRecoveryTimer(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    QObject::connect(context.recoveryTimer, &QTimer::timeout, context.window.get(),
                     [ctx] { startRecoverySnapshot(*ctx); });
}

// The runner belongs to the session but the file list to the context, so a snapshot begun by a
// session since replaced is still found through the list.
bool recoverySnapshotRunning(const MainWindowContext &context) {
    if (context.session && context.session->recoverySnapshot && context.session->recoverySnapshot->isRunning())
        return true;
    for (const std::weak_ptr<RecoverySnapshotFile> &entry : context.recoverySnapshotFiles) {
        const std::shared_ptr<RecoverySnapshotFile> file = entry.lock();
        if (file && !file->isFinished())
            return true;
    }
    return false;
}

void restartRecoveryTimer(MainWindowContext &context) {
    if (!context.recoveryTimer)
        return;
    // Stopped first, so that it stays off when recovery is disabled or the project has no path
    // yet. An interval of 5 minutes starts it with 300000 ms.
    context.recoveryTimer->stop();
    if (context.recoverySettings.enabled && !context.projectPath().isEmpty())
        context.recoveryTimer->start(context.recoverySettings.intervalMinutes * 60000);
}

void startRecoverySnapshot(MainWindowContext &context) {
    if (!context.recoverySettings.enabled || context.projectPath().isEmpty() || !context.project || !context.session)
        return;
    if (busyForSnapshot(context)) {
        // The next run that gets past this check brings the full interval back through
        // restartRecoveryTimer.
        context.recoveryTimer->start(kRetryMs);
        return;
    }
    // Has to come before the comparison, which reads the active image and the view out of the
    // project.
    ProjectWorkspace::storeInProject(context);
    // Nothing changed since the file or the last snapshot was written: the snapshot would only be written to be
    // deleted again (or to repeat the one on disk).
    ProjectSession &session = *context.session;
    if (!projectChangedSinceWritten(session)) {
        restartRecoveryTimer(context);
        return;
    }
    // Noted before the writing starts, so that edits made while the job runs count as changes for
    // the next snapshot. A failed job takes the mark back in onRecoverySnapshotFinished.
    noteProjectWritten(session);
    // The runner is made at the session's first snapshot and used again for later ones.
    if (!session.recoverySnapshot) {
        MainWindowContext *ctx = &context;
        session.recoverySnapshot = std::make_unique<RecoverySnapshotRunner>(
            [](const RecoverySnapshotJob &job, const JobStopToken &) {
                // The file is done with however the task ends.
                const auto finished = qScopeGuard([&job] { job.file->finish(); });
                RecoverySnapshotOutcome outcome;
                outcome.saveGeneration = job.saveGeneration;
                outcome.file = job.file;
                // The job is const, but its pointer leads to a mutable project, so the copy can be
                // moved into the task instead of being copied again.
                outcome.result = job.task(std::move(*job.project), job.projectPath, job.folder);
                return outcome;
            },
            [ctx](JobResult<RecoverySnapshotOutcome> job) { onRecoverySnapshotFinished(*ctx, job); });
    }
    RecoverySnapshotJob job;
    // The worker gets its own copy, taken here before the job starts, so the open project can be
    // edited while the snapshot is written.
    job.project = std::make_shared<CADProject>(workerSnapshot(*context.project));
    job.task =
        context.recoverySnapshotTask ? context.recoverySnapshotTask : RecoverySnapshotTask(runRecoverySnapshotTask);
    job.projectPath = context.projectPath();
    job.folder = context.recoveryFolder;
    job.saveGeneration = session.saveGeneration;
    job.file = std::make_shared<RecoverySnapshotFile>(job.projectPath, job.folder);
    // Listed before the start, so that a discard or an exit finds the file however early it comes.
    context.recoverySnapshotFiles.append(job.file);
    session.recoverySnapshot->start(std::move(job));
    restartRecoveryTimer(context);
}

ProjectRecovery::SnapshotResult runRecoverySnapshotTask(CADProject project, const QString &projectPath,
                                                        const QString &folder) {
    probeWorkerCopy(project);
    return ProjectRecovery::runSnapshotTask(projectPath, std::move(project), rebuildProjectConnectivity, folder);
}

void onRecoverySnapshotFinished(MainWindowContext &context, const JobResult<RecoverySnapshotOutcome> &job) {
    // The runner hands over only the open session's own job; a closed or replaced project's is dropped.
    if (!context.session)
        return;
    ProjectRecovery::SnapshotResult result;
    // There are two ways to fail: a job that broke off has no outcome and gives its failure text,
    // while one that ran to its end may still carry an error in its result.
    if (job.ok()) {
        const RecoverySnapshotOutcome &outcome = *job.value;
        // A discarded snapshot (its file is gone), or one of a project saved since, is not a copy of unsaved work.
        if (outcome.file->isDiscarded() || context.session->saveGeneration != outcome.saveGeneration ||
            context.projectPath() != outcome.result.projectFilePath)
            return;
        result = outcome.result;
    } else {
        result.error = job.failureText(QStringLiteral("Unexpected error while writing the recovery snapshot."));
    }
    if (!result.error.isEmpty()) {
        // Nothing was written: the next interval tries again.
        context.session->writtenChangeCount.reset();
        showProjectStatus(context, QStringLiteral("Восстановительная копия не создана: ") + result.error, 10000);
        return;
    }
    // The reminder appears only if the copy differs from the saved project, and not while an
    // earlier one is still up, so unanswered prompts don't pile up.
    if (result.differsFromSaved && context.recoverySettings.enabled && context.recoverySettings.remindToSave &&
        !context.recoveryPrompt)
        showRecoveryPrompt(context);
}

// The count stands for edits and the key for the workspace; both are set together, as
// projectChangedSinceWritten compares both. The session must have a document.
void noteProjectWritten(ProjectSession &session) {
    session.writtenChangeCount = session.changeCount;
    session.writtenWorkspace = workspaceKey(*session.document);
}

// An empty written count, as a failed snapshot leaves it, differs from any number and so reads as
// changed. With 12 written and 12 now, only a different workspace key makes this true.
bool projectChangedSinceWritten(const ProjectSession &session) {
    return session.writtenChangeCount != session.changeCount ||
           session.writtenWorkspace != workspaceKey(*session.document);
}

// The marking comes before the removal: a writer that ends later sees the mark and deletes its
// file in finish, and one that ended before it has left its file for the removal below. Files of
// other projects stay.
void discardRecoverySnapshot(MainWindowContext &context, const QString &projectPath) {
    for (const std::shared_ptr<RecoverySnapshotFile> &file : filesBeingWritten(context)) {
        if (file->projectPath() == projectPath)
            file->discard();
    }
    ProjectRecovery::removeSnapshot(projectPath, context.recoveryFolder);
}

// A discarded file is deleted by its writer in finish, so leaving before that could keep the
// unwanted copy on disk. Snapshots that are still wanted are not waited for here.
void settleRecoverySnapshotOnExit(MainWindowContext &context) {
    for (const std::shared_ptr<RecoverySnapshotFile> &file : filesBeingWritten(context)) {
        if (file->isDiscarded())
            file->waitForFinished();
    }
}

void onRecoveryPromptSave(MainWindowContext &context, QAbstractButton *clicked, const QString &promptProjectPath) {
    if (!clicked || !context.recoveryPrompt || context.recoveryPrompt->buttonRole(clicked) != QMessageBox::AcceptRole)
        return;
    // The prompt doesn't block the window, so another project may be open by now, or the same one
    // under a new path; the click then saves nothing.
    if (context.projectPath().isEmpty() || context.projectPath() != promptProjectPath)
        return;
    saveProject(context, context.projectPath(), QStringLiteral("Save Project"));
}

// The pointer is cleared at once, without waiting for the box to be deleted, so the next snapshot
// can show a new prompt.
void closeRecoveryPrompt(MainWindowContext &context) {
    if (context.recoveryPrompt)
        context.recoveryPrompt->close();
    context.recoveryPrompt = nullptr;
}

// The choices stay in the dialog's widgets until OK; after Cancel the settings, their file and the
// timer are as before.
void showRecoverySettingsDialog(MainWindowContext &context) {
    QDialog dialog(context.window.get());
    dialog.setObjectName(QStringLiteral("recoverySettingsDialog"));
    dialog.setWindowTitle(QStringLiteral("Сохранение и восстановление проекта"));
    auto *layout = new QVBoxLayout(&dialog);

    auto *explanation = new QLabel(
        QStringLiteral("Копия создаётся отдельно от основного .vlm и не перезаписывает его без вашего решения."),
        &dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *enabled = new QCheckBox(QStringLiteral("Создавать восстановительные копии"), &dialog);
    enabled->setObjectName(QStringLiteral("recoveryEnabled"));
    enabled->setChecked(context.recoverySettings.enabled);
    layout->addWidget(enabled);

    auto *form = new QFormLayout;
    auto *interval = new QSpinBox(&dialog);
    interval->setObjectName(QStringLiteral("recoveryInterval"));
    // Set before the value, because a spin box starts with a range of 0 to 99 and would cut a
    // stored 120 to 99. A stored 0 shows as 1.
    interval->setRange(1, 120);
    interval->setSuffix(QStringLiteral(" мин"));
    interval->setValue(context.recoverySettings.intervalMinutes);
    form->addRow(QStringLiteral("Интервал:"), interval);
    layout->addLayout(form);

    auto *remind = new QCheckBox(QStringLiteral("Предлагать сохранить основной проект"), &dialog);
    remind->setObjectName(QStringLiteral("recoveryRemindToSave"));
    remind->setChecked(context.recoverySettings.remindToSave);
    layout->addWidget(remind);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The box was checked before the connections below exist, so the first state has to be set by
    // hand; later toggles arrive through the signals.
    interval->setEnabled(enabled->isChecked());
    remind->setEnabled(enabled->isChecked());
    QObject::connect(enabled, &QCheckBox::toggled, interval, &QWidget::setEnabled);
    QObject::connect(enabled, &QCheckBox::toggled, remind, &QWidget::setEnabled);

    if (dialog.exec() != QDialog::Accepted)
        return;
    context.recoverySettings.enabled = enabled->isChecked();
    context.recoverySettings.intervalMinutes = ProjectRecovery::clampIntervalMinutes(interval->value());
    context.recoverySettings.remindToSave = remind->isChecked();
    ProjectRecovery::saveSettings(context.recoverySettingsPath, context.recoverySettings);
    // Makes the new choice count at once: a change from 5 to 10 minutes puts the next snapshot 10
    // minutes from now, and switching recovery off stops the timer.
    restartRecoveryTimer(context);
}
