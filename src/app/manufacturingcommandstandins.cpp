/*
 * Answers the manufacturing commands and their two dialogs with a notice that the feature is
 * unavailable, while the search for a VIA does its full work. manufacturingactions.cpp defines the
 * context commands with the same signatures, so a program can link only one of the two files.
 */
#include "manufacturingcommandstandins.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QMainWindow>
#include <QStatusBar>

void refreshGerberInMemory(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Обновить все Gerber-слои"));
}

void validateGerberPackage(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Проверить производственный комплект"));
}

void exportGerberFolder(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Экспортировать в новую папку..."));
}

void exportGerberZip(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Экспортировать ZIP..."));
}

namespace ManufacturingRules {
bool editProfile(CADProject &, QWidget *parent) {
    showFeatureUnavailable(parent, QStringLiteral("Правила изготовителя для меди..."));
    return false;
}
} // namespace ManufacturingRules

namespace Gerber {
bool editSolderMaskSettings(CADProject &, QWidget *parent) {
    showFeatureUnavailable(parent, QStringLiteral("Параметры паяльной маски..."));
    return false;
}
} // namespace Gerber

bool focusGndViaWithoutLayerSettings(MainWindowContext &context, const QString &layerId, const QString &viaId) {
    if (!context.project || !context.canvas)
        return false;
    const ProjectImage *layer = std::as_const(*context.project).findLayer(layerId);
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return false;
    // Stays -1 when no id matches; the loop ends at the first match.
    int index = -1;
    for (int i = 0; i < layer->vias().size() && index < 0; ++i) {
        if (layer->vias().at(i).id == viaId)
            index = i;
    }
    // The layer is switched only once the VIA is found, so a failed search leaves the active layer
    // as it was.
    if (index < 0 || !switchActiveLayerById(context, layerId, true))
        return false;
    // The switch may have moved the records: the VIA is looked up again.
    layer = std::as_const(*context.project).findLayer(layerId);
    // The index from before the switch is used again, and this keeps it within the list as it is
    // now.
    if (!layer || index >= layer->vias().size())
        return false;
    const CADVia &via = layer->vias().at(index);
    context.canvas->setSelectedObject(3, index);
    // The current zoom is passed back, so only the position is meant to change. The precise centre
    // is preferred when the VIA has one.
    context.canvas->setZoomAt(context.canvas->zoom(),
                              via.precise_image_center ? *via.precise_image_center : QPointF(via.center));
    context.window->statusBar()->showMessage(
        Localization::interfaceText(QStringLiteral("GND: VIA without layer contact settings: %1")).arg(viaId), 8000);
    return true;
}
