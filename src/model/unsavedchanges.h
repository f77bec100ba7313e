#pragma once

#include "cadproject.h"
#include "projectsaveload.h"

#include <QString>

// Whether closing the open project would lose work. The project is written the way a save or a recovery
// snapshot writes it, into a scratch file, and compared byte for byte with its saved file.
namespace UnsavedChanges {

// Nothing of the project would be lost: no passport text, photo, layer or other record.
bool isBlankProject(const CADProject &project);

struct Comparison {
    bool differs = true;
    QString error; // why the comparison could not be made; then differs stays true
};

// Runs on a pool thread with its own copy: rebuilds it as a save does, writes it to a scratch file that is
// removed again, and compares. Every exception becomes the error.
Comparison compareWithSavedFile(const QString &projectPath, CADProject project, const ProjectRebuild &rebuild);

} // namespace UnsavedChanges
