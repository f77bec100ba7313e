#pragma once

#include <QString>

// Where new projects are written and where the project file dialogs start: the settings key "projects/folder"
// of the application settings store, by default the folder "Velmora/Projects" in the user's documents.

QString defaultProjectsFolder();
// The configured folder (trimmed), or the default when none is set.
QString projectsFolder(const QString &settingsPath);
void setProjectsFolder(const QString &settingsPath, const QString &folder);
// Creates the folder with its missing parents; false with a message when that fails.
bool ensureProjectsFolder(const QString &folder, QString *error = nullptr);
