#pragma once

#include <QString>

class CADProject;
struct MainWindowContext;

// Removes one original photo from the open project, keeping every layer derived from it. The removal is refused
// while the photo's removal plan lists a reason, or while the project has no file. After the user confirmed, a
// complete copy of the project is written beside its file; nothing changes when that copy cannot be written.
// The removal is not part of any undo history: the copy is the way back. The canvas lets go of every record
// before the photo list changes and shows again, found by its id, what it showed before.
void removeOriginalPhoto(MainWindowContext &context, const QString &photoId);

// Where the copy is written: the project file's path, ".before-original-removal-", a new random UUID and ".vlm".
QString originalRemovalBackupPath(const QString &projectPath);

// Whether writing the copy takes long enough to need a progress dialog: the embedded pictures dominate it.
bool originalRemovalBackupIsLarge(const CADProject &project);
