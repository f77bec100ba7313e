#include "packageexport.h"

#include "atomicfile.h"
#include "gerberjob.h"
#include "perftrace.h"
#include "zippackage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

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
        for (const PackageFile &file : files) {
            // The names come from project texts: only a checked single name is joined to the staging path.
            if (!isSafeRelativePath(file.name) || file.name.contains(QLatin1Char('/')))
                return fail(error, QStringLiteral("Manufacturing package contains an invalid file name: ") + file.name);
            const QString path = staging.path() + QLatin1Char('/') + file.name;
            if (!saveFileAtomically(path, file.bytes))
                return fail(error, QStringLiteral("Cannot atomically write manufacturing file: ") + path);
            if (!fileContentEquals(path, file.bytes))
                return fail(error, QStringLiteral("Manufacturing read-back check failed: ") + path);
        }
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
