#include "packageexport.h"

#include "atomicfile.h"
#include "gerberjob.h"
#include "perftrace.h"
#include "workerpool.h"
#include "workerwait.h"
#include "zippackage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <functional>

namespace Gerber {

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool holdsAnyEntry(const QString &path) {
    return !QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// A symbolic link, a file, or a folder with something in it.
bool unusable(const QFileInfo &info) {
    return info.isSymLink() || (info.exists() && !info.isDir());
}

} // namespace

bool publishPackageDirectory(const QString &directory, const PackageFiles &files, QString *publishedPath,
                             QString *error) {
    if (error)
        error->clear();
    if (directory.trimmed().isEmpty())
        return fail(error, QStringLiteral("Manufacturing output directory is empty."));
    const QString destination = QFileInfo(QDir::cleanPath(QDir(directory).absolutePath())).absoluteFilePath();
    const QFileInfo info(destination);
    if (QDir(destination).isRoot() || unusable(info))
        return fail(error, QStringLiteral("Invalid manufacturing directory: ") + destination);
    if (info.exists() && holdsAnyEntry(destination))
        return fail(error, QStringLiteral("Manufacturing output directory must be empty: ") + directory);
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return fail(error, QStringLiteral("Cannot create manufacturing parent directory: ") + parent);

    QTemporaryDir staging(parent + QStringLiteral("/.vlm-gerber-XXXXXX"));
    if (!staging.isValid())
        return fail(error, QStringLiteral("Cannot create manufacturing staging directory."));
    {
        PerfTrace write("manufacturing.export.write", 0.0);
        // The names come from project texts: only a checked single name is joined to the staging path. The files
        // before the first bad name are written and read back side by side; the first failure in package order is
        // the one reported, as if they were written one after the other.
        qsizetype safe = 0;
        while (safe < files.size() && isSafeRelativePath(files.at(safe).name) &&
               !files.at(safe).name.contains(QLatin1Char('/')))
            ++safe;
        const QString folder = staging.path();
        const std::function<QString(const PackageFile &)> save = [&folder](const PackageFile &file) {
            const QString path = folder + QLatin1Char('/') + file.name;
            if (!saveFileAtomically(path, file.bytes))
                return QStringLiteral("Cannot atomically write manufacturing file: ") + path;
            if (!fileContentEquals(path, file.bytes))
                return QStringLiteral("Manufacturing read-back check failed: ") + path;
            return QString();
        };
        const QStringList failures = Workers::blockingMapped(files.mid(0, safe), save);
        for (const QString &failure : failures) {
            if (!failure.isEmpty())
                return fail(error, failure);
        }
        if (safe < files.size())
            return fail(error,
                        QStringLiteral("Manufacturing package contains an invalid file name: ") + files.at(safe).name);
    }

    const QFileInfo now(destination);
    if (unusable(now) || (now.exists() && holdsAnyEntry(destination)))
        return fail(error, QStringLiteral("Manufacturing destination changed during export: ") + destination);
    // The staging folder was made private; the published one reads like any folder the user makes.
    QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
    const bool existed = now.exists();
    if (existed && !QDir().rmdir(destination))
        return fail(error, QStringLiteral("Cannot publish into the empty directory: ") + destination);
    if (!QDir().rename(staging.path(), destination)) {
        if (existed)
            QDir().mkdir(destination);
        return fail(error, QStringLiteral("Cannot publish the complete manufacturing package: ") + destination);
    }
    staging.setAutoRemove(false);
    if (publishedPath)
        *publishedPath = destination;
    return true;
}

bool exportManufacturingDirectory(const QString &directory, const Document &document, const DrillDocument &drill,
                                  ManufacturingOutputRecord *record, const PackageOptions &options, QString *error) {
    if (record)
        *record = ManufacturingOutputRecord();
    ManufacturingOutputRecord built;
    const std::optional<PackageFiles> files = buildManufacturingPackage(document, drill, &built, options, error);
    if (!files)
        return false;
    QString published;
    if (!publishPackageDirectory(directory, *files, &published, error))
        return false;
    built.outputDirectory = published;
    if (record)
        *record = built;
    return true;
}

bool exportManufacturingZip(const QString &zipPath, const Document &document, const DrillDocument &drill,
                            ManufacturingOutputRecord *record, const PackageOptions &options, QString *error) {
    if (record)
        *record = ManufacturingOutputRecord();
    ManufacturingOutputRecord built;
    const std::optional<PackageFiles> files = buildManufacturingPackage(document, drill, &built, options, error);
    if (!files)
        return false;
    PerfTrace write("manufacturing.export.zip", 0.0);
    if (!writeZipPackage(zipPath, *files, options.creationTime, error))
        return false;
    built.zipPath = QFileInfo(zipPath).absoluteFilePath();
    if (record)
        *record = built;
    return true;
}

} // namespace Gerber
