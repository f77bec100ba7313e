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
#include <QFutureWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kRetryMs = 60000;
const QString kSaveButtonText = QStringLiteral("Сохранить");

bool snapshotRunning(const MainWindowContext &context) {
    return context.snapshotWatcher && context.snapshotWatcher->isRunning();
}

bool busyForSnapshot(const MainWindowContext &context) {
    return snapshotRunning(context) ||
           (context.connectivityRebuild && context.connectivityRebuild->commitOutstanding()) ||
           QApplication::activeModalWidget() != nullptr || (context.canvas && context.canvas->hasPendingDrawing());
}

// The workspace as the project file stores it: a change of the active image or the saved view alone makes a
// snapshot differ from the file.
QString workspaceKey(const CADProject &project) {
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
    const QString promptPath = context.projectPath();
    QObject::connect(box, &QMessageBox::buttonClicked, context.window.get(),
                     [ctx, promptPath](QAbstractButton *clicked) { onRecoveryPromptSave(*ctx, clicked, promptPath); });
    context.recoveryPrompt = box;
    box->show();
}

} // namespace

void connectRecoveryTimer(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    QObject::connect(context.recoveryTimer, &QTimer::timeout, context.window.get(),
                     [ctx] { startRecoverySnapshot(*ctx); });
    QObject::connect(context.snapshotWatcher, &QFutureWatcher<ProjectRecovery::SnapshotResult>::finished,
                     context.window.get(), [ctx] { onRecoverySnapshotFinished(*ctx); });
}

void restartRecoveryTimer(MainWindowContext &context) {
    if (!context.recoveryTimer)
        return;
    context.recoveryTimer->stop();
    if (context.recoverySettings.enabled && !context.projectPath().isEmpty())
        context.recoveryTimer->start(context.recoverySettings.intervalMinutes * 60000);
}

void startRecoverySnapshot(MainWindowContext &context) {
    if (!context.recoverySettings.enabled || context.projectPath().isEmpty() || !context.project || !context.session)
        return;
    if (busyForSnapshot(context)) {
        context.recoveryTimer->start(kRetryMs);
        return;
    }
    ProjectWorkspace::storeInProject(context);
    // Nothing changed since the file or the last snapshot was written: the snapshot would only be written to be
    // deleted again (or to repeat the one on disk).
    if (!projectChangedSinceWritten(context)) {
        restartRecoveryTimer(context);
        return;
    }
    noteProjectWritten(context);
    CADProject copy = workerSnapshot(*context.project);
    context.snapshotProjectPath = context.projectPath();
    context.snapshotSessionId = context.session->id;
    context.snapshotSaveGeneration = context.session->saveGeneration;
    const QString path = context.projectPath();
    const QString folder = context.recoveryFolder;
    context.snapshotWatcher->setFuture(
        QtConcurrent::run(workerPool(), [copy = std::move(copy), path, folder]() mutable {
            return runRecoverySnapshotTask(std::move(copy), path, folder);
        }));
    restartRecoveryTimer(context);
}

ProjectRecovery::SnapshotResult runRecoverySnapshotTask(CADProject project, const QString &projectPath,
                                                        const QString &folder) {
    probeWorkerCopy(project);
    return ProjectRecovery::runSnapshotTask(projectPath, std::move(project), rebuildProjectConnectivity, folder);
}

void onRecoverySnapshotFinished(MainWindowContext &context) {
    const QFuture<ProjectRecovery::SnapshotResult> future = context.snapshotWatcher->future();
    if (future.isCanceled() || future.resultCount() < 1)
        return;
    const ProjectRecovery::SnapshotResult result = future.result();
    if (context.discardedSnapshotPaths.contains(result.projectFilePath)) {
        context.discardedSnapshotPaths.remove(result.projectFilePath);
        ProjectRecovery::removeSnapshot(result.projectFilePath, context.recoveryFolder);
        return;
    }
    // A snapshot of a project that was closed, replaced or saved since is not a copy of unsaved work.
    if (!context.isCurrentSession(context.snapshotSessionId) ||
        context.session->saveGeneration != context.snapshotSaveGeneration ||
        context.projectPath() != result.projectFilePath)
        return;
    if (!result.error.isEmpty()) {
        // Nothing was written: the next interval tries again.
        context.session->writtenChangeCount.reset();
        showProjectStatus(context, QStringLiteral("Восстановительная копия не создана: ") + result.error, 10000);
        return;
    }
    if (result.differsFromSaved && context.recoverySettings.enabled && context.recoverySettings.remindToSave &&
        !context.recoveryPrompt)
        showRecoveryPrompt(context);
}

void noteProjectWritten(MainWindowContext &context) {
    if (!context.project || !context.session)
        return;
    context.session->writtenChangeCount = context.session->changeCount;
    context.session->writtenWorkspace = workspaceKey(*context.project);
}

bool projectChangedSinceWritten(const MainWindowContext &context) {
    return !context.project || !context.session ||
           context.session->writtenChangeCount != context.session->changeCount ||
           context.session->writtenWorkspace != workspaceKey(*context.project);
}

void discardRecoverySnapshot(MainWindowContext &context, const QString &projectPath) {
    if (snapshotRunning(context) && context.snapshotProjectPath == projectPath)
        context.discardedSnapshotPaths.insert(context.snapshotProjectPath);
    ProjectRecovery::removeSnapshot(projectPath, context.recoveryFolder);
}

void settleRecoverySnapshotOnExit(MainWindowContext &context) {
    if (!context.snapshotWatcher || context.discardedSnapshotPaths.isEmpty())
        return;
    QFuture<ProjectRecovery::SnapshotResult> future = context.snapshotWatcher->future();
    future.waitForFinished();
    if (future.isCanceled() || future.resultCount() < 1)
        return;
    const QString path = future.result().projectFilePath;
    if (context.discardedSnapshotPaths.remove(path))
        ProjectRecovery::removeSnapshot(path, context.recoveryFolder);
}

void onRecoveryPromptSave(MainWindowContext &context, QAbstractButton *clicked, const QString &promptProjectPath) {
    if (!clicked || !context.recoveryPrompt || context.recoveryPrompt->buttonRole(clicked) != QMessageBox::AcceptRole)
        return;
    if (context.projectPath().isEmpty() || context.projectPath() != promptProjectPath)
        return;
    saveProject(context, context.projectPath(), QStringLiteral("Save Project"));
}

void closeRecoveryPrompt(MainWindowContext &context) {
    if (context.recoveryPrompt)
        context.recoveryPrompt->close();
    context.recoveryPrompt = nullptr;
}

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
    restartRecoveryTimer(context);
}
