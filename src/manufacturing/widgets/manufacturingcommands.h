#pragma once

#include "manufacturingsession.h"

#include <QString>

// The four manufacturing commands of the main window, on the session's open project: the Gerber data refreshed in
// memory, the package checked, the package exported into a new folder or as one ZIP file. Each begins with the
// interactive preparation, builds (and for the exports writes) the package in the background behind a progress
// dialog, and reports in a message box or the status bar. A cancelled picker ends a command without a message.
namespace Gerber {

void refreshGerberInMemory(const ManufacturingSession &session);
void validateGerberPackage(const ManufacturingSession &session);
void exportGerberFolder(const ManufacturingSession &session);
void exportGerberZip(const ManufacturingSession &session);

// The folder a picker starts in: the project file's folder, else the home folder.
QString manufacturingStartFolder(const QString &projectPath);

} // namespace Gerber
