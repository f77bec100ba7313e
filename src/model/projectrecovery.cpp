/*
 * Keeps a recovery copy of an edited project in a separate folder and decides whether it is worth
 * offering. The copy's name is derived from the project's path, so writing, checking and removing
 * find the same file without an index. After a write the copy is compared with the saved project
 * and dropped when they are equal. A later check compares them again and also looks at their
 * times. Comparison goes by size first and SHA-256 after that, and a failed read counts as a
 * difference together with an error text.
 */
#include "projectrecovery.h"

#include "filepathcase.h"
#include "projectfile.h"
#include "regularfileread.h"
#include "replacingsave.h"
#include "workerguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace ProjectRecovery {

namespace {

const QString kEnabledKey = QStringLiteral("recovery/enabled");
const QString kIntervalKey = QStringLiteral("recovery/interval_minutes");
const QString kRemindKey = QStringLiteral("recovery/remind_to_save");
// Files are hashed in blocks of 1 MiB, so memory use does not grow with the project.
constexpr qint64 kHashBlockBytes = 1048576;

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

} // namespace

// Keeps the interval within 1 to 120 minutes: 0 and -5 become 1, and 500 becomes 120. Loading and
// saving both pass through here, so a value edited by hand in the settings file is limited too.
qint32 clampIntervalMinutes(qint32 minutes) {
    minutes = std::min<qint32>(minutes, 120);
    return minutes < 2 ? 1 : minutes;
}

// An empty path opens the user's own INI settings, and any other path opens exactly that file. The
// caller owns the returned object.
std::unique_ptr<QSettings> openSettings(const QString &storePath) {
    if (storePath.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                                           QStringLiteral("CAD"));
    return std::make_unique<QSettings>(storePath, QSettings::IniFormat);
}

Settings loadSettings(const QString &storePath) {
    const std::unique_ptr<QSettings> store = openSettings(storePath);
    Settings settings;
    settings.enabled = store->value(kEnabledKey, true).toBool();
    bool ok = false;
    const qint32 interval = store->value(kIntervalKey, 20).toInt(&ok);
    // Text that is no number, such as "abc", makes ok false and gives 20, rather than the 0 from
    // toInt, which would be raised to 1 minute.
    settings.intervalMinutes = clampIntervalMinutes(ok ? interval : 20);
    settings.remindToSave = store->value(kRemindKey, true).toBool();
    return settings;
}

void saveSettings(const QString &storePath, const Settings &settings) {
    const std::unique_ptr<QSettings> store = openSettings(storePath);
    store->setValue(kEnabledKey, settings.enabled);
    store->setValue(kIntervalKey, clampIntervalMinutes(settings.intervalMinutes));
    store->setValue(kRemindKey, settings.remindToSave);
    // Writes the values out before returning, so settings opened right afterwards from the same
    // store can read them.
    store->sync();
}

QString snapshotFolder(const QString &folder) {
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

// The path is made absolute and cleaned first, so "a/../b.vlm" and "b.vlm" lead to the same copy.
// The hash turns it into 64 hex digits, which fit any folder and keep projects of the same name in
// different folders apart. A blank path gives an empty result, which the callers treat as having
// no snapshot. Changing this derivation would orphan copies already on disk.
QString snapshotPath(const QString &projectPath, const QString &folder) {
    if (projectPath.trimmed().isEmpty())
        return QString();
    const QString cleaned = QDir::cleanPath(QFileInfo(projectPath).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(filePathCompareForm(cleaned).toUtf8(), QCryptographicHash::Sha256);
    return snapshotFolder(folder) + QLatin1Char('/') + QString::fromLatin1(key.toHex()) + QStringLiteral(".vlm");
}

// The steps depend on their order: find the path, prepare the folder, write, then compare. A
// failure ends the work early with the paths already filled in and the reason in error.
SnapshotResult writeSnapshot(const QString &projectPath, const CADProject &project, const QString &folder) {
    SnapshotResult result;
    result.projectFilePath = QFileInfo(projectPath).absoluteFilePath();
    result.snapshotFilePath = snapshotPath(projectPath, folder);
    if (result.snapshotFilePath.isEmpty()) {
        result.error = QStringLiteral("Project path is empty.");
        return result;
    }
    // Snapshots hold unsaved boards: the folder and the files are the user's alone.
    const QString folderPath = QFileInfo(result.snapshotFilePath).absolutePath();
    // mkpath also succeeds for a folder that exists, so the permissions are applied again on each
    // write. The execute right is what lets the owner enter the folder on Unix systems.
    if (!QDir().mkpath(folderPath) ||
        !QFile::setPermissions(folderPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        result.error = QStringLiteral("Cannot create the recovery directory.");
        return result;
    }
    QString error;
    // The writer receives the path to fill from saveByReplacing and captures the project by
    // reference, which holds because it is used only within this call.
    const auto write = [&project](const QString &freshPath, QString *writeError) {
        return writeProjectFile(freshPath, project, writeError);
    };
    if (!saveByReplacing(result.snapshotFilePath, write, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error)) {
        result.error = error;
        return result;
    }
    // A project file that doesn't exist counts as different, so the snapshot of a board missing
    // from disk is kept.
    result.differsFromSaved = filesDiffer(result.snapshotFilePath, projectPath, &error);
    result.error = error;
    // Deletes only after a completed comparison that found equal content. If either file can't be
    // read, filesDiffer returns true and the copy stays.
    if (!result.differsFromSaved && result.error.isEmpty())
        QFile::remove(result.snapshotFilePath);
    return result;
}

// Takes the project by value, so rebuild changes this task's copy and not the caller's. An empty
// rebuild function is skipped. On an unexpected error the second function still fills in both
// paths, which lets the caller tell which project the failure belongs to.
SnapshotResult runSnapshotTask(const QString &projectPath, CADProject project,
                               const std::function<void(CADProject &)> &rebuild, const QString &folder) {
    return WorkerGuard::run(
        [&] {
            if (rebuild)
                rebuild(project);
            return writeSnapshot(projectPath, project, folder);
        },
        QStringLiteral("Unexpected error while writing the recovery snapshot."),
        [&](const QString &reason) {
            SnapshotResult result;
            result.projectFilePath = QFileInfo(projectPath).absoluteFilePath();
            result.snapshotFilePath = snapshotPath(projectPath, folder);
            result.error = reason;
            return result;
        });
}

// The result separates two cases: unchanged means the copy equals the saved file, and available
// means it differs and is not older. Both stay false when there is nothing to look at or the
// comparison failed.
SnapshotCheck checkForNewerSnapshot(const QString &projectPath, const QString &folder) {
    SnapshotCheck check;
    check.snapshotFilePath = snapshotPath(projectPath, folder);
    if (check.snapshotFilePath.isEmpty())
        return check;
    const QFileInfo project(projectPath);
    const QFileInfo snapshot(check.snapshotFilePath);
    // Only a snapshot this program can have written is looked at: a link, a pipe or a file larger than a project
    // can be is never read, let alone offered.
    if (!project.exists() || !isBoundedRegularFile(check.snapshotFilePath, kMaximumProjectFileBytes))
        return check;
    // Files of different sizes differ without being read, so an old snapshot costs a hash only when it may be
    // a leftover copy of the saved file.
    QString error;
    // Compared before the times are looked at, so unchanged is reported for an older copy as well.
    const bool differs = filesDiffer(check.snapshotFilePath, projectPath, &error);
    check.error = error;
    check.unchanged = !differs && error.isEmpty();
    // An older copy is not offered, so a failure to read it is of no interest and its error is
    // cleared. Equal times do not count as older.
    if (snapshot.lastModified() < project.lastModified()) {
        check.error.clear();
        return check;
    }
    // The error has to be tested too, because filesDiffer also returns true when it could not read
    // a file, and such a copy must not be offered.
    check.available = differs && error.isEmpty();
    return check;
}

// Having nothing to remove counts as success, so false means that an existing file could not be
// deleted.
bool removeSnapshot(const QString &projectPath, const QString &folder) {
    const QString path = snapshotPath(projectPath, folder);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

// True means "not shown to be equal": the sizes differ, the second file is missing or a read
// failed. Only the last sets the error text, so a caller that needs certainty must look at both.
bool filesDiffer(const QString &firstPath, const QString &secondPath, QString *error) {
    if (error)
        error->clear();
    const QFileInfo first(firstPath);
    const QFileInfo second(secondPath);
    if (!second.exists() || first.size() != second.size())
        return true;
    const QByteArray firstHash = hashFile(firstPath, error);
    // An empty hash can stand for failure because a SHA-256 result has 32 bytes even for an empty
    // file.
    if (firstHash.isEmpty())
        return true;
    const QByteArray secondHash = hashFile(secondPath, error);
    if (secondHash.isEmpty())
        return true;
    return firstHash != secondHash;
}

QByteArray hashFile(const QString &path, QString *error) {
    if (error)
        error->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kHashBlockBytes);
        // An empty block before the end means a read error or a file that became shorter
        // meanwhile. Without leaving the loop here, the second case could repeat forever.
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                setError(error, file.errorString());
                return QByteArray();
            }
            break;
        }
        hash.addData(block);
    }
    // The last read may have returned some data and still failed. Checking once more keeps the
    // hash of a partly read file from passing as that of the whole.
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return QByteArray();
    }
    return hash.result();
}

} // namespace ProjectRecovery
