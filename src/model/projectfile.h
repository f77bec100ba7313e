#pragma once

#include "cadproject.h"

#include <QString>

// The only way a whole project moves between memory and disk: the project file, the recovery snapshot, a new
// project and a backup copy all go through these two. Both clear the error text first and fill it on failure.

// Reads, parses and validates the file before anything is built; *project is replaced only on success.
bool readProjectFile(const QString &path, CADProject *project, QString *error = nullptr);

// Builds and validates the document in the lowest format version that can hold the project, then writes it
// atomically: on failure the file on disk keeps its previous content, and nothing is created when the
// project itself cannot be written. Writing an unchanged project again gives the same bytes.
bool writeProjectFile(const QString &path, const CADProject &project, QString *error = nullptr);
