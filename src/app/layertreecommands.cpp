/*
 * Carries out the commands of the project tree on a layer named by its id. Selecting a layer or
 * opening its silkscreen makes it the active one. The other commands change the record and then
 * call layerChanged; those with a dialog look the layer up again once it closes, since the pointer
 * from before may no longer hold. The canvas is repainted or the layer activated again where the
 * change calls for it.
 */
#include "layertreecommands.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "layeroverlays.h"
#include "layerstack.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "projectworkspace.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>

#include <cmath>

namespace {

constexpr int kInnerCopperLayers = 8;

ProjectImage *findTreeLayer(MainWindowContext &context, const QString &layerId) {
    return context.project && !layerId.isEmpty() ? context.project->findLayer(layerId) : nullptr;
}

bool isActiveLayer(const MainWindowContext &context, const QString &layerId) {
    // The id alone is not enough, as the active image may also be an original photo.
    return context.activeImageIsLayer() && context.activeImageId() == layerId;
}

// What every change of a layer from the tree is followed by: the change counted, the tree and the layer
// information shown again.
void layerChanged(MainWindowContext &context, const QString &layerId) {
    context.markProjectChanged();
    ProjectWorkspace::refreshProjectTree(context);
    // Looked up by id after the tree has been refreshed. The information shown is that of the
    // changed layer, even while another one is active.
    showLayerInfo(context, findTreeLayer(context, layerId));
}

void repaintCanvas(MainWindowContext &context) {
    if (context.canvas)
        context.canvas->update();
}

} // namespace

void selectTreeLayer(MainWindowContext &context, const QString &layerId) {
    ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    if (context.session)
        context.session->selectedOriginalId = layer->sourceImageId();
    if (context.workingCopyButton)
        context.workingCopyButton->setEnabled(!context.project->images().isEmpty());
    switchActiveLayer(context, layer, true);
}

void openTreeLayerSilkscreen(MainWindowContext &context, const QString &layerId) {
    ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    // The switch comes first, so that the action is triggered after this layer was made the active
    // one.
    switchActiveLayer(context, layer, true);
    if (QAction *silkscreen = context.actions.silkscreenEditor)
        silkscreen->trigger();
}

void toggleTreeLayerVisible(MainWindowContext &context, const QString &layerId) {
    ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    // Read before the flag is turned over, because the canvas step below needs to know which way
    // it went: only hiding the active layer cancels an operation in progress.
    const bool hiding = layer->isVisible();
    layer->setVisible(!hiding);
    layerChanged(context, layerId);
    if (isActiveLayer(context, layerId) && context.canvas) {
        if (hiding)
            context.canvas->cancelCurrentOperation();
        context.canvas->update();
        if (context.refreshActiveLayerActions)
            context.refreshActiveLayerActions(true);
    }
}

void toggleTreeLayerLocked(MainWindowContext &context, const QString &layerId) {
    ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    layer->setLocked(!layer->isLocked());
    layerChanged(context, layerId);
    // The active layer is activated once more, so that the whole switch runs with the new lock
    // state. It goes by id, as the pointer was taken before layerChanged ran.
    if (isActiveLayer(context, layerId))
        switchActiveLayerById(context, layerId, true);
}

void renameTreeLayer(MainWindowContext &context, const QString &layerId) {
    const ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    const std::optional<QString> name = context.prompts->askText(
        context.window.get(), QStringLiteral("Rename CAD layer"), QStringLiteral("Layer name:"), layer->name());
    // The dialog is modal: the layer is looked up again.
    ProjectImage *renamed = findTreeLayer(context, layerId);
    // A cancelled dialog, a blank name or a layer gone in the meantime leaves everything as it
    // was: "  Top " is stored as "Top", while a name of spaces alone is ignored.
    if (!name || name->trimmed().isEmpty() || !renamed)
        return;
    renamed->setName(name->trimmed());
    layerChanged(context, layerId);
}

void chooseTreeLayerGerberType(MainWindowContext &context, const QString &layerId) {
    const ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    const QList<LayerStackEntry> stack = defaultLayerStack(kInnerCopperLayers);
    QStringList names;
    // The first entry is preselected when none matches the layer.
    int preselected = 0;
    for (int i = 0; i < stack.size(); ++i) {
        const LayerStackEntry &entry = stack.at(i);
        names.append(entry.name);
        // Inner layers have to match by copper index too, as type and side do not tell them apart;
        // for the other sides the index is ignored. The search does not stop at a match, so the
        // last matching entry wins.
        if (entry.manufacturingType == layer->gerberLayerType() && entry.side == layer->gerberLayerSide() &&
            (entry.side != QLatin1String("INNER") || entry.copperIndex == layer->gerberLayerIndex()))
            preselected = i;
    }
    const std::optional<QString> chosen = context.prompts->askItem(
        context.window.get(), QStringLiteral("Gerber layer type"), QStringLiteral("Layer:"), names, preselected, false);
    ProjectImage *changed = findTreeLayer(context, layerId);
    if (!chosen || !changed)
        return;
    // The dialog may show the names in the interface language.
    qsizetype index = names.indexOf(*chosen);
    // Runs only if the exact search gave -1, and stops at the first name whose translation is the
    // chosen text.
    for (qsizetype i = 0; index < 0 && i < names.size(); ++i) {
        if (Localization::interfaceText(names.at(i)) == *chosen)
            index = i;
    }
    if (index < 0)
        return;
    // One name was appended per entry, so an index into the names is also valid for the stack.
    const LayerStackEntry &entry = stack.at(index);
    changed->setGerberLayerType(entry.manufacturingType);
    changed->setGerberLayerSide(entry.side);
    changed->setGerberLayerIndex(entry.copperIndex);
    changed->setSlot(entry.slot);
    changed->setColor(entry.color);
    // Only a name that begins with "CAD " follows the type; a name like "Shield" is kept. The new
    // name begins the same way, so a later choice of type replaces it again.
    if (changed->name().startsWith(QStringLiteral("CAD ")))
        changed->setName(QStringLiteral("CAD — ") + Localization::interfaceText(entry.name));
    layerChanged(context, layerId);
    // The bar's buttons and tool tips are made from the layer records and follow a change only
    // when the bar is rebuilt.
    refreshLayerOverlayRow(context);
    repaintCanvas(context);
}

void chooseTreeLayerColor(MainWindowContext &context, const QString &layerId) {
    const ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    const std::optional<QColor> color =
        context.prompts->askColor(context.window.get(), QStringLiteral("CAD layer color"), QColor(layer->color()));
    ProjectImage *changed = findTreeLayer(context, layerId);
    if (!color || !color->isValid() || !changed)
        return;
    // Stored as "#rrggbb", which drops any alpha of the chosen colour; opacity has its own
    // command.
    changed->setColor(color->name(QColor::HexRgb));
    layerChanged(context, layerId);
    repaintCanvas(context);
}

void chooseTreeLayerOpacity(MainWindowContext &context, const QString &layerId) {
    const ProjectImage *layer = findTreeLayer(context, layerId);
    if (!layer)
        return;
    // Rounded, because a plain cast would cut off small floating-point errors: 0.29 * 100.0 comes
    // out just below 29 and would be offered as 28.
    const int percent = static_cast<int>(std::round(layer->opacity() * 100.0));
    const std::optional<int> chosen = context.prompts->askInt(context.window.get(), QStringLiteral("CAD layer opacity"),
                                                              QStringLiteral("Opacity (%):"), percent, 0, 100, 5);
    ProjectImage *changed = findTreeLayer(context, layerId);
    if (!chosen || !changed)
        return;
    // Back from percent to the stored fraction: 45 becomes 0.45.
    changed->setOpacity(*chosen / 100.0);
    layerChanged(context, layerId);
    repaintCanvas(context);
}
