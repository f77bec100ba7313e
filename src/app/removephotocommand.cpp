#include "removephotocommand.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "objectidentity.h"
#include "originalremovalplan.h"
#include "phrasepairs.h"
#include "projectbackgroundwork.h"
#include "projectfile.h"
#include "projectprogressdialogs.h"
#include "projectworkspace.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("Удалить оригинал");
const QString kQuestionTitle = QStringLiteral("Удалить оригинал — сохранить слои");
const QString kCancelledTitle = QStringLiteral("Удаление отменено");
const QString kSaveFirst =
    QStringLiteral("Сначала сохраните проект. Перед удалением будет создана отдельная резервная копия.");
// The first line is a pair of its own: a text that starts with a verb is otherwise read as that verb and a rest.
const QString kQuestion = QStringLiteral("Удалить только исходное фото из проекта?");
const QString kQuestionDetails = QStringLiteral(
    "%1 / %2 — %3\n\n%4\n\nCrop, рабочие копии, CAD и новые подложки останутся. Файл фотографии на диске удалён не "
    "будет.\nРезервная копия текущего проекта (потребуется место на диске):\n%5\nДля восстановления откройте эту "
    "копию; обычный Undo CAD это удаление не отменяет.");
const QString kStateChanged = QStringLiteral("Состояние изменилось. Повторите удаление.\n%1");
const QString kBackupFailed = QStringLiteral("Не удалось сохранить резервную копию:\n%1");
const QString kRemoved = QStringLiteral(
    "Оригинал удалён: %1. Crop и CAD сохранены. Резервная копия создана. Сохраните проект, чтобы записать удаление.");

// Embedded pictures are written as base64 text, which is what makes a backup slow: from this many bytes of
// them on, the copy is written on a worker behind a progress dialog.
constexpr qint64 kLargeBackupImageBytes = qint64(8) * 1024 * 1024;

// The template in the interface language; names are filled in afterwards, so a name is never translated.
QString interfaceText(const QString &text) {
    return Localization::interfaceText(text);
}

struct BackupWrite {
    bool ok = false;
    QString error;
};

BackupWrite writeBackup(const QString &path, const CADProject &project) {
    BackupWrite result;
    try {
        result.ok = writeProjectFile(path, project, &result.error);
    } catch (const std::exception &exception) {
        result.ok = false;
        result.error = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        result.ok = false;
        result.error = QStringLiteral("Unexpected error while writing the file.");
    }
    return result;
}

// The project as it is now, written to path; a large one on a worker while a progress dialog keeps the window
// painting. The worker writes a copy, so nothing it reads can change under it.
BackupWrite writeBackupCopy(MainWindowContext &context, const QString &path) {
    const CADProject &project = *context.project;
    if (!context.window || !originalRemovalBackupIsLarge(project))
        return writeBackup(path, project);
    SaveProgress dialog(context.window.get());
    dialog.setObjectName(QStringLiteral("originalRemovalBackupProgress"));
    dialog.setWindowTitle(QStringLiteral("Backup before removal"));
    dialog.phaseLabel()->setText(QStringLiteral("Writing a backup copy of the project…"));
    dialog.noteLabel()->setText(QStringLiteral("Please wait."));
    dialog.resize(480, 170);
    JobResult<BackupWrite> written = runBehindDialog<BackupWrite>(
        dialog, project, [path](const CADProject &copy) { return writeBackup(path, copy); });
    if (written.value)
        return std::move(*written.value);
    BackupWrite failed;
    failed.ok = false;
    failed.error = written.failureText(QStringLiteral("Unexpected error while writing the file."));
    return failed;
}

} // namespace

QString originalRemovalBackupPath(const QString &projectPath) {
    return projectPath + QStringLiteral(".before-original-removal-") + makeUuidText() + QStringLiteral(".vlm");
}

bool originalRemovalBackupIsLarge(const CADProject &project) {
    qint64 bytes = 0;
    for (const QList<ProjectImage> *list : {&project.images(), &project.layers()}) {
        for (const ProjectImage &record : *list)
            bytes += record.imageData().size();
    }
    return bytes >= kLargeBackupImageBytes;
}

void removeOriginalPhoto(MainWindowContext &context, const QString &photoId) {
    if (!context.project || !context.prompts || photoId.isEmpty())
        return;
    CADProject &project = *context.project;
    const ProjectImage *photo = std::as_const(project).findImage(photoId);
    if (!photo)
        return;
    // Copied now: the record leaves the list with the removal.
    const QString slot = photo->slot();
    const QString content = photo->content();
    const QString fileName = photo->originalFilename();
    UserPrompts &prompts = *context.prompts;
    QWidget *parent = context.window.get();

    const OriginalRemovalPlan plan = planOriginalRemoval(project, photoId);
    if (!plan.isAllowed()) {
        prompts.information(parent, interfaceText(kTitle), interfaceText(plan.summaryText()));
        return;
    }
    if (context.projectPath().isEmpty()) {
        prompts.information(parent, interfaceText(kTitle), interfaceText(kSaveFirst));
        return;
    }
    const quint64 sessionId = context.session->id;
    const QString projectPath = context.projectPath();
    const QString backupPath = originalRemovalBackupPath(projectPath);
    const QString question =
        interfaceText(kQuestion) + QStringLiteral("\n\n") +
        interfaceText(kQuestionDetails)
            .arg(slot, content, fileName, interfaceText(plan.summaryText()), QDir::toNativeSeparators(backupPath));
    if (prompts.question(parent, interfaceText(kQuestionTitle), question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) != QMessageBox::Yes)
        return;

    // The question's modal loop ran events: the project may not be the one the user agreed to change.
    const OriginalRemovalPlan again = planOriginalRemoval(project, photoId);
    if (!again.isAllowed() || !context.isCurrentSession(sessionId) || context.projectPath() != projectPath ||
        again.keptLayers != plan.keptLayers) {
        prompts.warning(parent, interfaceText(kTitle),
                        interfaceText(kStateChanged).arg(interfaceText(again.summaryText())));
        return;
    }

    const BackupWrite backup = writeBackupCopy(context, backupPath);
    if (!backup.ok) {
        prompts.warning(parent, interfaceText(kCancelledTitle),
                        interfaceText(kBackupFailed).arg(interfaceText(backup.error)));
        return;
    }

    // No pointer into the photo list may survive its change: the canvas lets go of its record first, and what
    // was shown is found again by its id afterwards.
    const QString shownId = context.activeImageId();
    const bool shownIsLayer = context.activeImageIsLayer();
    context.session->activeImageId.clear();
    if (context.canvas)
        context.canvas->setActiveLayer(nullptr);

    QString error;
    const bool removed = applyOriginalRemoval(project, photoId, &error);
    if (removed)
        context.markProjectChanged();
    if (context.session->selectedOriginalId == photoId)
        context.session->selectedOriginalId.clear();
    ProjectWorkspace::refreshProjectTree(context);

    const bool shownWasRemoved = removed && !shownIsLayer && shownId == photoId;
    const bool shownAgain =
        !shownId.isEmpty() && !shownWasRemoved && switchActiveLayerById(context, shownId, shownIsLayer);
    if (!shownAgain)
        showNoActiveImage(context);

    if (removed) {
        if (context.window)
            context.window->statusBar()->showMessage(interfaceText(kRemoved).arg(fileName), 7000);
    } else {
        prompts.warning(parent, interfaceText(kCancelledTitle), interfaceText(error));
    }
}
