#include "replacingsave.h"

#include <QFile>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path nativePath(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool saveByReplacing(const QString &path, const std::function<bool(const QString &, QString *)> &write,
                     std::optional<QFileDevice::Permissions> permissions, QString *error) {
    if (error)
        error->clear();
    // A name nobody else can know: the fresh file is created, never an existing one written into.
    const QString fresh =
        path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    if (!write(fresh, error)) {
        QFile::remove(fresh);
        return false;
    }
    if (permissions && !QFile::setPermissions(fresh, *permissions)) {
        QFile::remove(fresh);
        if (error)
            *error = QStringLiteral("Cannot set the permissions of %1.").arg(fresh);
        return false;
    }
    // rename() replaces a link under the name itself and does not follow it.
    std::error_code failure;
    std::filesystem::rename(nativePath(fresh), nativePath(path), failure);
    if (failure) {
        QFile::remove(fresh);
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(path, QString::fromStdString(failure.message()));
        return false;
    }
    return true;
}
