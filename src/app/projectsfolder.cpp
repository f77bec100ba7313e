/*
 * Keeps the projects folder in the application settings and creates it on disk when asked; reading
 * or setting the path does not touch the folder itself.
 */
#include "projectsfolder.h"

#include "applicationsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kProjectsFolderKey = QStringLiteral("projects/folder");
}

QString defaultProjectsFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/Velmora/Projects"));
}

QString projectsFolder(const QString &settingsPath) {
    const QString folder = openApplicationSettings(settingsPath)->value(kProjectsFolderKey).toString().trimmed();
    // A stored value of nothing but spaces is empty after trimming and also gives the default.
    return folder.isEmpty() ? defaultProjectsFolder() : QDir::cleanPath(folder);
}

void setProjectsFolder(const QString &settingsPath, const QString &folder) {
    const std::unique_ptr<QSettings> settings = openApplicationSettings(settingsPath);
    settings->setValue(kProjectsFolderKey, folder);
    // Writes the value out at once, so that settings objects opened later read it.
    settings->sync();
}

bool ensureProjectsFolder(const QString &folder, QString *error) {
    if (error)
        error->clear();
    // A folder that already exists counts as success.
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    if (error)
        *error = QStringLiteral("Cannot create the projects folder: %1").arg(QDir::toNativeSeparators(folder));
    return false;
}
