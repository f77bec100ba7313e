#include "projectbackgroundwork.h"

#include "cadproject.h"
#include "electricalrebuild.h"
#include "freedmemory.h"
#include "imagedecoding.h"
#include "inputsignature.h"
#include "projectprogressdialogs.h"
#include "separatedpaths.h"
#include "technologicallayers.h"
#include "unfinishedtraces.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>

QString rebuildProjectConnectivity(CADProject &project) {
    return Electrical::rebuildAll(project).crowding;
}

namespace {

std::function<void(const CADProject &)> &workerCopyProbe() {
    static std::function<void(const CADProject &)> probe;
    return probe;
}

} // namespace

void setWorkerCopyProbe(std::function<void(const CADProject &)> probe) {
    workerCopyProbe() = std::move(probe);
}

void probeWorkerCopy(const CADProject &copy) {
    if (workerCopyProbe())
        workerCopyProbe()(copy);
}

std::shared_ptr<const CADProject> connectivityReference(const CADProject &project) {
    auto reference = std::make_shared<CADProject>(project);
    reference->images().clear();
    // Nothing the comparison does not read is kept from going when the project lets go of it.
    for (ProjectImage &layer : reference->layers()) {
        layer.setImageData(QByteArray());
        layer.setBlueAnnotationMask(QByteArray());
        layer.setYellowAnnotationMask(QByteArray());
        layer.setRedViaMask(QByteArray());
        layer.setDetectedComponents({});
    }
    return reference;
}

bool connectionsStillCurrent(const CADProject &project, const std::shared_ptr<const CADProject> &reference) {
    return reference && Electrical::sameElectricalInputs(project, *reference);
}

namespace ProjectSave {

Result runWithProgress(QWidget *parent, const QString &path, const CADProject &project, bool russian,
                       bool connectionsCurrent) {
    SaveProgress dialog(parent);
    prepareSaveProgress(dialog, russian);

    const ProjectTaskPhase phase = std::make_shared<std::atomic_int>(0);
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, phase, russian] {
        if (phase->load() == 1)
            showSavePhase(dialog, 1, russian);
    });
    poll.start();

    // A rebuild of connections that are current gives them again. Without a rebuild nothing on the worker reads the
    // copper fills, which the file does not hold: the copy goes without them rather than with copies of their paths.
    CADProject copy = connectionsCurrent ? project : workerSnapshot(project);
    if (connectionsCurrent) {
        for (ProjectImage &layer : copy.layers()) {
            if (layer.copperAreas().isEmpty())
                continue;
            QList<CopperArea> areas = layer.copperAreas();
            for (CopperArea &area : areas)
                area.copyFillStateFrom(CopperArea());
            layer.setCopperAreas(areas);
        }
    }
    const ProjectRebuild rebuild = connectionsCurrent ? ProjectRebuild() : ProjectRebuild(rebuildProjectConnectivity);
    JobResult<Result> saved =
        runBehindDialog<Result>(dialog, std::move(copy), [path, phase, rebuild](CADProject &copy) {
            probeWorkerCopy(copy);
            return runTask(path, std::move(copy), phase, rebuild);
        });
    if (saved.value)
        return std::move(*saved.value);
    Result failed;
    failed.errorText = saved.failureText(QStringLiteral("Unexpected error while saving the project."));
    return failed;
}

} // namespace ProjectSave

namespace ProjectLoad {

Steps programSteps() {
    Steps steps;
    steps.probeImageSize = [](const QByteArray &bytes) {
        const ImageProbe probe = probeImage(bytes);
        return probe.readable ? probe.size : QSize();
    };
    steps.finishBoardOutlineTraces = [](QList<ProjectImage> &layers) { markUnfinishedTracesFinished(layers); };
    steps.synchronizeTechnologicalLayers = [](QList<ProjectImage> &layers) { synchronizeTechnologicalLayers(layers); };
    steps.rebuild = rebuildProjectConnectivity;
    return steps;
}

Result runWithAnimation(QWidget *parent, const QString &path, bool russian,
                        const std::function<void(const CADProject &)> &afterRebuild) {
    LoadingAnimation::ProjectProgress dialog(parent, QFileInfo(path).fileName(), russian);

    const ProjectTaskPhase phase = std::make_shared<std::atomic_int>(0);
    QTimer poll;
    poll.setInterval(80);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, phase] { dialog.setPhase(phase->load()); });
    poll.start();

    Steps steps = programSteps();
    if (afterRebuild) {
        // Copper too crowded to rebuild leaves no reference for the first edits to follow.
        steps.rebuild = [afterRebuild](CADProject &project) {
            if (!rebuildProjectConnectivity(project).isEmpty())
                return;
            // What the rebuild freed on the pool's threads goes back before the reference is prepared beside it.
            releaseFreedMemory();
            afterRebuild(project);
        };
    }
    JobResult<Result> loaded = runBehindDialog<Result>(
        dialog, path, [phase, steps](const QString &file) { return runTask(file, phase, steps); });
    if (loaded.value)
        return std::move(*loaded.value);
    Result failed;
    failed.errorText = loaded.failureText(QStringLiteral("Unexpected error while opening the project."));
    return failed;
}

} // namespace ProjectLoad

UnsavedChanges::Comparison compareWithSavedFileWithProgress(QWidget *parent, const QString &path,
                                                            const CADProject &project, bool russian) {
    SaveProgress dialog(parent);
    dialog.setObjectName(QStringLiteral("projectChangeCheckProgress"));
    dialog.setWindowTitle(russian ? QStringLiteral("Проверка изменений") : QStringLiteral("Checking for changes"));
    dialog.phaseLabel()->setText(russian ? QStringLiteral("Сравнение проекта с сохранённым файлом…")
                                         : QStringLiteral("Comparing the project with its saved file…"));
    dialog.noteLabel()->setText(russian ? QStringLiteral("Дождитесь завершения.") : QStringLiteral("Please wait."));
    dialog.resize(480, 170);

    // Compared as a save would write it, outlines closed as the save closes them.
    CADProject copy = workerSnapshot(project);
    markUnfinishedTracesFinished(copy.layers());
    JobResult<UnsavedChanges::Comparison> compared =
        runBehindDialog<UnsavedChanges::Comparison>(dialog, std::move(copy), [path](CADProject &copy) {
            probeWorkerCopy(copy);
            return UnsavedChanges::compareWithSavedFile(path, std::move(copy), rebuildProjectConnectivity);
        });
    if (compared.value)
        return std::move(*compared.value);
    // A comparison that could not be made counts as a difference: the user is asked before anything is lost.
    UnsavedChanges::Comparison failed;
    failed.differs = true;
    failed.error = compared.failureText(QStringLiteral("Unexpected error while comparing the project with its file."));
    return failed;
}
