#include "packageexport.h"

#include "atomicfile.h"
#include "gerberjob.h"
#include "perftrace.h"
#include "workerpool.h"
#include "workerwait.h"
#include "zippackage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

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

namespace {

// A name that may be joined to the staging folder's path: a checked single name.
bool isPlainName(const QString &name) {
    return isSafeRelativePath(name) && !name.contains(QLatin1Char('/'));
}

// The absolute destination of a package, which must be absent or an empty folder, and its parent, made when absent.
bool checkDestination(const QString &directory, QString *destination, QString *error) {
    if (directory.trimmed().isEmpty())
        return fail(error, QStringLiteral("Manufacturing output directory is empty."));
    *destination = QFileInfo(QDir::cleanPath(QDir(directory).absolutePath())).absoluteFilePath();
    const QFileInfo info(*destination);
    if (QDir(*destination).isRoot() || unusable(info))
        return fail(error, QStringLiteral("Invalid manufacturing directory: ") + *destination);
    if (info.exists() && holdsAnyEntry(*destination))
        return fail(error, QStringLiteral("Manufacturing output directory must be empty: ") + directory);
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return fail(error, QStringLiteral("Cannot create manufacturing parent directory: ") + parent);
    return true;
}

QString saveAndReadBack(const QString &folder, const PackageFile &file) {
    const QString path = folder + QLatin1Char('/') + file.name;
    if (!saveFileAtomically(path, file.bytes))
        return QStringLiteral("Cannot atomically write manufacturing file: ") + path;
    if (!fileContentEquals(path, file.bytes))
        return QStringLiteral("Manufacturing read-back check failed: ") + path;
    return QString();
}

// The files before the first bad name are saved and read back (`saved` gives each one's failure, empty when it
// is good); the first failure in package order is the one reported, as if they were written one after the other.
bool checkSaves(const PackageFiles &files, const std::function<QStringList(const PackageFiles &)> &saved,
                QString *error) {
    qsizetype plain = 0;
    while (plain < files.size() && isPlainName(files.at(plain).name))
        ++plain;
    const QStringList failures = saved(files.mid(0, plain));
    for (const QString &failure : failures) {
        if (!failure.isEmpty())
            return fail(error, failure);
    }
    if (plain < files.size())
        return fail(error,
                    QStringLiteral("Manufacturing package contains an invalid file name: ") + files.at(plain).name);
    return true;
}

// Renames the staging folder, which holds every file, onto the destination.
bool publishStaging(QTemporaryDir &staging, const QString &destination, QString *publishedPath, QString *error) {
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

QString stagingTemplate(const QString &destination) {
    return QFileInfo(destination).absolutePath() + QStringLiteral("/.vlm-gerber-XXXXXX");
}

// The saves started while the package is made, each file's as soon as it is handed over; every one is waited for
// before the staging folder goes, whichever way the export ends.
class EarlySaves {
public:
    explicit EarlySaves(QString folder) : m_folder(std::move(folder)) {}
    ~EarlySaves() { waitForAll(); }
    EarlySaves(const EarlySaves &) = delete;
    EarlySaves &operator=(const EarlySaves &) = delete;

    // Called from any thread. A name that may not be joined to the folder's path is never saved.
    void start(const PackageFile &file) {
        if (!isPlainName(file.name))
            return;
        QFuture<QString> save =
            QtConcurrent::run(workerPool(), [folder = m_folder, file] { return saveAndReadBack(folder, file); });
        const std::lock_guard<std::mutex> guard(m_lock);
        m_saves.push_back(Save{file, std::move(save)});
    }
    void waitForAll() {
        const WorkerPoolWait waiting;
        for (Save &save : m_saves)
            save.future.waitForFinished();
    }
    // Each file's failure (empty when good), saving now any file whose bytes were not saved already.
    QStringList failures(const PackageFiles &files) {
        waitForAll();
        QHash<QString, const Save *> byName;
        for (const Save &save : m_saves)
            byName.insert(save.file.name, &save);
        QStringList failures;
        for (const PackageFile &file : files) {
            const Save *save = byName.value(file.name);
            failures.append(save && save->file.bytes.isSharedWith(file.bytes) ? save->future.result()
                                                                              : saveAndReadBack(m_folder, file));
        }
        return failures;
    }

private:
    struct Save {
        PackageFile file;
        QFuture<QString> future;
    };
    QString m_folder;
    std::mutex m_lock;
    std::vector<Save> m_saves;
};

} // namespace

bool publishPackageDirectory(const QString &directory, const PackageFiles &files, QString *publishedPath,
                             QString *error) {
    if (error)
        error->clear();
    QString destination;
    if (!checkDestination(directory, &destination, error))
        return false;
    QTemporaryDir staging(stagingTemplate(destination));
    if (!staging.isValid())
        return fail(error, QStringLiteral("Cannot create manufacturing staging directory."));
    {
        PerfTrace write("manufacturing.export.write", 0.0);
        // The names come from project texts: only a checked single name is joined to the staging path. The saves
        // run side by side.
        const QString folder = staging.path();
        const std::function<QString(const PackageFile &)> save = [&folder](const PackageFile &file) {
            return saveAndReadBack(folder, file);
        };
        if (!checkSaves(
                files, [&save](const PackageFiles &plain) { return Workers::blockingMapped(plain, save); }, error))
            return false;
    }
    return publishStaging(staging, destination, publishedPath, error);
}

bool exportManufacturingDirectory(const QString &directory, const Document &document, const DrillDocument &drill,
                                  ManufacturingOutputRecord *record, const PackageOptions &options, QString *error) {
    if (record)
        *record = ManufacturingOutputRecord();
    ManufacturingOutputRecord built;
    QString published;
    // Where the destination's parent is there already, the staging folder is made first and each file is saved
    // into it (and read back) as soon as the package has made it, beside the making of the rest; nothing is
    // published unless every step is good. The package's failure is still told first, then the destination's, then
    // the first failed save in package order. Otherwise the package is built first and then published.
    QString destination;
    QString destinationError;
    std::optional<QTemporaryDir> staging;
    const QString absolute = QFileInfo(QDir::cleanPath(QDir(directory).absolutePath())).absoluteFilePath();
    if (!directory.trimmed().isEmpty() && QFileInfo(QFileInfo(absolute).absolutePath()).isDir() &&
        checkDestination(directory, &destination, &destinationError)) {
        staging.emplace(stagingTemplate(destination));
        if (!staging->isValid())
            staging.reset();
    }
    if (!staging) {
        const std::optional<PackageFiles> files = buildManufacturingPackage(document, drill, &built, options, error);
        if (!files || !publishPackageDirectory(directory, *files, &published, error))
            return false;
    } else {
        EarlySaves saves(staging->path());
        const std::optional<PackageFiles> files = buildManufacturingPackage(
            document, drill, &built, options, error, [&saves](const PackageFile &file) { saves.start(file); });
        if (!files)
            return false;
        {
            PerfTrace write("manufacturing.export.write", 0.0);
            if (!checkSaves(
                    *files, [&saves](const PackageFiles &plain) { return saves.failures(plain); }, error))
                return false;
        }
        if (!publishStaging(*staging, destination, &published, error))
            return false;
    }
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
