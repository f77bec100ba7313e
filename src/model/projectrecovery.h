#pragma once

#include "cadproject.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

// Recovery snapshots of unsaved work: complete project files written beside the user's data under a name
// derived from the project's path, compared with the saved file and offered again when the project is opened.
// None of these functions keeps state. The store path and the snapshot folder are empty in the program; tests
// pass an INI file and a folder of their own.
namespace ProjectRecovery {

struct Settings {
    bool enabled = true;
    qint32 intervalMinutes = 20; // 1..120
    bool remindToSave = true;
};

struct SnapshotResult {
    QString projectFilePath;  // absolute path of the project file the snapshot belongs to
    QString snapshotFilePath; // where the snapshot was written
    bool differsFromSaved = false;
    QString error; // empty on success
};

struct SnapshotCheck {
    QString snapshotFilePath; // empty for an empty project path
    bool available = false;   // a snapshot to offer exists
    bool unchanged = false;   // a snapshot exists, whatever its age, with exactly the project file's bytes
    QString error;            // a read error met while comparing
};

// The interval as stored and as used: at most 120, anything below 2 is 1.
qint32 clampIntervalMinutes(qint32 minutes);

// The INI store of organisation "Velmora" and application "CAD", or the INI file at storePath.
std::unique_ptr<QSettings> openSettings(const QString &storePath = QString());
// Never fails: missing or unreadable values give the defaults.
Settings loadSettings(const QString &storePath = QString());
void saveSettings(const QString &storePath, const Settings &settings);

// The folder snapshots go to: the given folder unchanged, else "recovery" in the per-user local
// application-data folder.
QString snapshotFolder(const QString &folder = QString());
// folder/<SHA-256 of the cleaned absolute path>.vlm; empty for a blank project path. The path is case-folded
// first only where the file system ignores letter case.
QString snapshotPath(const QString &projectPath, const QString &folder = QString());

// Writes the project as the snapshot of projectPath and compares it with the saved file; a snapshot equal to
// the saved file is deleted again at once. Never touches the project file.
SnapshotResult writeSnapshot(const QString &projectPath, const CADProject &project, const QString &folder = QString());

// The body of the background snapshot task: rebuilds the copy (its connections must be current in the
// snapshot), then writes the snapshot. Every exception becomes the result's error, so a failing rebuild costs
// one snapshot and never the program.
SnapshotResult runSnapshotTask(const QString &projectPath, CADProject project,
                               const std::function<void(CADProject &)> &rebuild, const QString &folder = QString());

// A snapshot not older than the project file that differs from it; also whether a snapshot equal to the file
// is left over (from a run that ended before it could delete it).
SnapshotCheck checkForNewerSnapshot(const QString &projectPath, const QString &folder = QString());

// True when no snapshot of the project exists afterwards.
bool removeSnapshot(const QString &projectPath, const QString &folder = QString());

// "Different" unless the second file exists, both have one size and both hash to the same SHA-256. A read
// error is reported in error and answers "different".
bool filesDiffer(const QString &firstPath, const QString &secondPath, QString *error = nullptr);

// SHA-256 of the file (32 bytes) read in blocks of 1 MiB; empty on error.
QByteArray hashFile(const QString &path, QString *error = nullptr);

} // namespace ProjectRecovery
