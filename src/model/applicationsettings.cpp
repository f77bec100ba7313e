/*
 * Opens the settings store, which the caller then owns; the native one has user scope, so writes
 * stay per user.
 */
#include "applicationsettings.h"

std::unique_ptr<QSettings> openApplicationSettings(const QString &path) {
    if (path.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                                           QStringLiteral("Velmora Corvane"));
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
