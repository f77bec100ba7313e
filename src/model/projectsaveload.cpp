/*
 * Runs a whole save or open as one call that ends in a Result instead of an exception. Saving
 * rebuilds its own copy of the project, writes that copy and hands its connections back. Opening
 * reads the file, refuses pictures whose stated size is not their real one, fills in missing
 * sizes, repairs the layers and rebuilds last. Both move the shared phase number forward between
 * stages and end with the copper crowding check, whose text goes into the warning and leaves ok as
 * it is.
 */
#include "projectsaveload.h"

#include "coppercrowding.h"
#include "freedmemory.h"
#include "perftrace.h"
#include "projectfile.h"
#include "workerguard.h"

namespace {

void setPhase(const ProjectTaskPhase &phase, int value) {
    if (phase)
        phase->store(value);
}

} // namespace

namespace ProjectSave {

// The project comes by value, so what the rebuild changes reaches the caller only through the
// result: hence the copy of the connections in it.
Result runTask(const QString &path, CADProject project, const ProjectTaskPhase &phase, const ProjectRebuild &rebuild) {
    return WorkerGuard::run(
        [&]() -> Result {
            Result result;
            if (rebuild) {
                const PerfTrace trace("project.save.rebuild", 0.0);
                rebuild(project);
            }
            setPhase(phase, 1);
            {
                const PerfTrace trace("project.save.write", 0.0);
                result.ok = writeProjectFile(path, project, &result.errorText);
            }
            // After a failed write the connections and the warning stay empty, and errorText alone
            // tells what happened.
            if (result.ok) {
                result.electricalConnections = project.electricalConnections();
                const PerfTrace trace("project.save.crowding", 0.0);
                result.warningText = CopperCrowding::problem(project);
            }
            return result;
        },
        QStringLiteral("Unexpected error while saving the project."), WorkerGuard::failedWith(&Result::errorText));
}

} // namespace ProjectSave

namespace ProjectLoad {

void probeImageSizes(QList<ProjectImage> &images, const std::function<QSize(const QByteArray &)> &probe) {
    if (!probe)
        return;
    for (ProjectImage &image : images) {
        // Both sides must be at least 1 to count as stated. An entry of 0 x 600 is probed, and the
        // 600 is replaced along with the 0.
        if (image.imageWidth() >= 1 && image.imageHeight() >= 1)
            continue;
        const QSize size = probe(image.imageData());
        if (!size.isValid() || size.isEmpty())
            continue;
        image.setImageWidth(size.width());
        image.setImageHeight(size.height());
    }
}

QString statedPictureSizeProblem(const QList<ProjectImage> &images, const QString &kind,
                                 const std::function<QSize(const QByteArray &)> &probe) {
    if (!probe)
        return QString();
    for (const ProjectImage &image : images) {
        if (image.imageWidth() < 1 || image.imageHeight() < 1 || image.imageData().isEmpty())
            continue;
        const QSize size = probe(image.imageData());
        if (!size.isValid() || size.isEmpty() || size == QSize(image.imageWidth(), image.imageHeight()))
            continue;
        return QStringLiteral("%1 '%2' states a picture of %3 x %4 pixels, but its picture is %5 x %6 pixels.")
            .arg(kind, image.id())
            .arg(image.imageWidth())
            .arg(image.imageHeight())
            .arg(size.width())
            .arg(size.height());
    }
    return QString();
}

Result runTask(const QString &path, const ProjectTaskPhase &phase, const Steps &steps) {
    return WorkerGuard::run(
        [&]() -> Result {
            Result result;
            CADProject project;
            if (!readProjectFile(path, &project, &result.errorText))
                return result;
            // What reading freed goes back before the board is built from what was read.
            releaseFreedMemory();
            setPhase(phase, 1);
            // Nothing in the project is changed until both lists have passed. Layers are compared
            // only when the photos raised nothing, so a file with a mismatch in each names the
            // photo.
            result.errorText =
                statedPictureSizeProblem(project.images(), QStringLiteral("Photo"), steps.probeImageSize);
            if (result.errorText.isEmpty())
                result.errorText =
                    statedPictureSizeProblem(project.layers(), QStringLiteral("Layer"), steps.probeImageSize);
            if (!result.errorText.isEmpty())
                return result;
            probeImageSizes(project.images(), steps.probeImageSize);
            probeImageSizes(project.layers(), steps.probeImageSize);
            // The steps get the project's own layer list and change it in place, so they must come
            // before the rebuild, which works on the repaired layers.
            if (steps.finishBoardOutlineTraces)
                steps.finishBoardOutlineTraces(project.layers());
            if (steps.synchronizeTechnologicalLayers)
                steps.synchronizeTechnologicalLayers(project.layers());
            setPhase(phase, 2);
            if (steps.rebuild)
                steps.rebuild(project);
            result.warningText = CopperCrowding::problem(project);
            // Moved out only after the crowding check has read it. ok turns true last, so each
            // earlier return leaves it false.
            result.project = std::move(project);
            result.ok = true;
            return result;
        },
        QStringLiteral("Unexpected error while opening the project."), WorkerGuard::failedWith(&Result::errorText));
}

} // namespace ProjectLoad
