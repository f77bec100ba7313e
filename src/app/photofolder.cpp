/*
 * Keeps the folder of the last chosen photo under one settings key, for reading and writing.
 */
#include "photofolder.h"

#include "applicationsettings.h"

#include <QFileInfo>

namespace {
const QString kLastPhotoFolderKey = QStringLiteral("photos/lastFolder");
}

QString lastPhotoFolder(const QString &settingsPath) {
    const QString folder = openApplicationSettings(settingsPath)->value(kLastPhotoFolderKey).toString();
    // A folder that has gone since is no place to start.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberPhotoFolder(const QString &settingsPath, const QString &photoFilePath) {
    const std::unique_ptr<QSettings> settings = openApplicationSettings(settingsPath);
    // The folder is stored without the file name: /a/b/c.jpg gives /a/b.
    settings->setValue(kLastPhotoFolderKey, QFileInfo(photoFilePath).absolutePath());
    // Written out at once, without waiting for the settings object to be destroyed.
    settings->sync();
}
