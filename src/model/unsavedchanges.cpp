#include "unsavedchanges.h"

#include "projectfile.h"
#include "projectrecovery.h"
#include "workerguard.h"

#include <QTemporaryDir>

namespace UnsavedChanges {

bool isBlankProject(const CADProject &project) {
    const QString passport[] = {project.name(),           project.manufacturer(), project.category(),
                                project.model(),          project.partNumber(),   project.hardwareVersion(),
                                project.softwareVersion()};
    for (const QString &text : passport) {
        if (!text.isEmpty())
            return false;
    }
    return project.images().isEmpty() && project.layers().isEmpty() && project.electricalConnections().isEmpty() &&
           project.componentInstances().isEmpty() && project.viaLinks().isEmpty() && project.patterns().isEmpty() &&
           project.measurements().isEmpty() && !project.manufacturerRules().has_value() &&
           project.solderMaskSettings().isDefault();
}

Comparison compareWithSavedFile(const QString &projectPath, CADProject project, const ProjectRebuild &rebuild) {
    return WorkerGuard::run(
        [&]() -> Comparison {
            Comparison comparison;
            if (rebuild)
                rebuild(project);
            QTemporaryDir scratch;
            if (!scratch.isValid()) {
                comparison.error = QStringLiteral("Cannot create a temporary folder: %1").arg(scratch.errorString());
                return comparison;
            }
            const QString path = scratch.filePath(QStringLiteral("project.vlm"));
            if (!writeProjectFile(path, project, &comparison.error))
                return comparison;
            comparison.differs = ProjectRecovery::filesDiffer(path, projectPath, &comparison.error);
            return comparison;
        },
        QStringLiteral("Unexpected error while comparing the project with its file."),
        WorkerGuard::failedWith(&Comparison::error));
}

} // namespace UnsavedChanges
