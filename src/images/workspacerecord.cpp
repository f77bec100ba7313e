/*
 * Converts CAD display modes to workspace text and back, and chooses what an opened project shows.
 * The choice falls through from the saved record to a preferred photo and then to the first layer,
 * and its result carries an id and a kind flag instead of a pointer into the project.
 */
#include "workspacerecord.h"

#include "cadproject.h"

QString cadDisplayModeText(int mode) {
    if (mode == ImageOnlyDisplay)
        return QStringLiteral("IMAGE_ONLY");
    if (mode == CadOnlyDisplay)
        return QStringLiteral("CAD_ONLY");
    return QStringLiteral("IMAGE_AND_CAD");
}

int cadDisplayModeFromText(const QString &text) {
    if (text == QLatin1String("IMAGE_ONLY"))
        return ImageOnlyDisplay;
    if (text == QLatin1String("CAD_ONLY"))
        return CadOnlyDisplay;
    return ImageAndCadDisplay;
}

WorkspaceRecord firstPhotoToShow(const CADProject &project) {
    const QList<ProjectImage> &photos = project.images();
    for (const ProjectImage &photo : photos) {
        if (photo.slot() == QLatin1String("TOP") && photo.content() == QLatin1String("WITH_COMPONENTS"))
            return {photo.id(), false};
    }
    return photos.isEmpty() ? WorkspaceRecord() : WorkspaceRecord{photos.first().id(), false};
}

WorkspaceRecord workspaceRecordToRestore(const CADProject &project) {
    const QString saved = project.activeImageId();
    if (!saved.isEmpty()) {
        const bool isLayer = project.activeImageIsLayer();
        // The saved id is looked up only among records of its saved kind, so a removed layer never
        // comes back as a photo that shares its id.
        if (isLayer ? project.findLayer(saved) != nullptr : project.findImage(saved) != nullptr)
            return {saved, isLayer};
    }
    const WorkspaceRecord photo = firstPhotoToShow(project);
    if (photo.isValid())
        return photo;
    if (!project.layers().isEmpty())
        return {project.layers().first().id(), true};
    return {};
}
