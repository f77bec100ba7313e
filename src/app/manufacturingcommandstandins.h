#pragma once

#include <QString>

class CADProject;
class QWidget;
struct MainWindowContext;

// Stand for the manufacturing commands until they land: each says that it is not available yet. The two dialogs
// answer that nothing changed.

void refreshGerberInMemory(MainWindowContext &context);
void validateGerberPackage(MainWindowContext &context);
void exportGerberFolder(MainWindowContext &context);
void exportGerberZip(MainWindowContext &context);

namespace ManufacturingRules {
bool editProfile(CADProject &project, QWidget *parent);
}
namespace Gerber {
bool editSolderMaskSettings(CADProject &project, QWidget *parent);
}

// Selects and centres the VIA on its CAD layer with a status text; false when it is not found.
bool focusGndViaWithoutLayerSettings(MainWindowContext &context, const QString &layerId, const QString &viaId);
