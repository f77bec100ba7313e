/*
 * Runs the pad, copper void and undo commands by checking the canvas and its active layer, asking
 * the user through context.prompts where a choice is needed, and then handing the work to the
 * canvas. No layer is written here: the canvas makes the edit or starts the drawing tool, and a
 * refusal shows as an error string, a drawing tool that did not start, or a false result. Refusals
 * are fixed phrases that are translated right before they are shown.
 */
#include "objectcommands.h"

#include "cadcanvas.h"
#include "cadlayereditor.h"
#include "cadproject.h"
#include "coppervoideditordialog.h"
#include "electricalviews.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "projectworkspace.h"
#include "smdpadtool.h"
#include "smdpadtooldialog.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {

const QString kMovePadTitle = QStringLiteral("Move SMD PAD");
// Also compared with the error of movePadToLayer, so this wording and the next have to match the
// canvas's text exactly.
const QString kNoDestination = QStringLiteral("No other unlocked CAD layer is available.");
const QString kInvalidTransform = QStringLiteral("Destination synchronization transform is invalid.");

// Takes the phrase with its %1 still in place; callers fill the argument in after the lookup.
QString text(const QString &fixed) {
    return Localization::interfaceText(fixed);
}

void showStatus(MainWindowContext &context, const QString &message, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(message, milliseconds);
}

// Without a language setting in the context the program-wide language decides; the value 1 counts
// as Russian.
bool russianInterface(const MainWindowContext &context) {
    return (context.language ? context.language->language() : Localization::currentLanguage()) == 1;
}

// The active layer when the copper void commands may work on it: an unlocked, calibrated copper CAD layer that the
// canvas edits, with nothing being drawn on it.
ProjectImage *copperVoidLayer(MainWindowContext &context) {
    ProjectImage *layer = activeDerivedLayer(context);
    const CADCanvas *canvas = context.canvas;
    // The pending drawing tested below is the canvas's own, so it says something about this layer
    // just while the canvas has it active.
    if (!layer || !canvas || canvas->activeLayerId() != layer->id())
        return nullptr;
    // The negated comparison rejects a NaN scale along with zero and negative ones.
    if (layer->layerKind() != QLatin1String("CAD") || layer->gerberLayerType() != QLatin1String("COPPER") ||
        layer->isLocked() || !(layer->millimetersPerPixel() > 0.0) || canvas->hasPendingDrawing())
        return nullptr;
    return layer;
}

// Holds copies of the id and text, not a pointer into the layer list, so an entry stays valid
// while a prompt runs.
struct PadDestination {
    QString layerId;
    QString text; // as the list shows it: the name, or the id of a layer without one
};

// Keeps the project's layer order, and the names offered in the prompt line up with this list row
// for row.
QList<PadDestination> padDestinations(const CADProject &project, const QString &sourceLayerId) {
    QList<PadDestination> destinations;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.id() == sourceLayerId || layer.layerKind() != QLatin1String("CAD") || layer.isLocked())
            continue;
        destinations.append({layer.id(), layer.name().isEmpty() ? layer.id() : layer.name()});
    }
    return destinations;
}

} // namespace

void startSmdPadTool(MainWindowContext &context, int shape) {
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    SmdPadToolSettings settings = canvas->smdPadToolSettings();
    settings.shape = shape;
    SmdPadToolDialog dialog(settings, context.window.get());
    if (context.prompts->runDialog(dialog) != QDialog::Accepted)
        return;
    // Read back because the dialog may have changed the shape: opened for round and switched to
    // oval, it ends in startOvalPad.
    settings = dialog.settings();
    saveSmdPadToolSettings(context.settingsPath, settings);
    // The start calls below take no settings, so the canvas has to hold the new ones first.
    canvas->setSmdPadToolSettings(settings);
    switch (settings.shape) {
    case SmdPadShapeRoundedRect:
        canvas->startRoundedRectanglePad();
        break;
    case SmdPadShapeOval:
        canvas->startOvalPad();
        break;
    case SmdPadShapeRound:
        canvas->startRoundPad();
        break;
    // The rectangle and a shape value without a case of its own both start the rectangular pad.
    default:
        canvas->startRectangularPad();
        break;
    }
}

void openCopperVoidEditor(MainWindowContext &context, CopperVoid::VoidTool tool) {
    const bool russian = russianInterface(context);
    const QString title = russian ? QStringLiteral("Пустая площадь") : QStringLiteral("Copper void");
    QWidget *window = context.window.get();
    ProjectImage *layer = copperVoidLayer(context);
    if (!layer) {
        context.prompts->information(
            window, title,
            russian ? QStringLiteral("Выберите доступный откалиброванный медный CAD-слой и завершите текущий рисунок.")
                    : QStringLiteral("Select an editable calibrated copper CAD layer and finish drawing."));
        return;
    }
    // A layer from copperVoidLayer implies that the canvas exists.
    CADCanvas &canvas = *context.canvas;
    CopperVoid::Shape initialTool = CopperVoid::Circle;
    // Circle and rectangle leave the switch for the editor dialog below; the other tools finish
    // inside it with a return.
    switch (tool) {
    case CopperVoid::VoidTool::CircleVoid:
        break;
    case CopperVoid::VoidTool::RectangleVoid:
        initialTool = CopperVoid::Rectangle;
        break;
    case CopperVoid::VoidTool::RemoveCopperByPoints:
        canvas.startCopperVoid();
        // The tool is read back to learn whether drawing really began. The hint has a timeout of
        // 0, so it stays until another message replaces it.
        if (canvas.drawingTool() == PCBDrawingToolCopperVoidPolygon)
            showStatus(context,
                       text(QStringLiteral(
                           "Удаление меди: укажите вершины области. Enter — замкнуть и удалить, Esc — отмена.")),
                       0);
        return;
    case CopperVoid::VoidTool::StraightSeparation:
    case CopperVoid::VoidTool::SplineSeparation: {
        const std::optional<double> width =
            context.prompts->askDouble(window, text(QStringLiteral("Ширина разрыва")),
                                       text(QStringLiteral("Ширина лопатки, мм:")), 2.0, 0.01, 2000.0, 3, 1.0);
        if (!width)
            return;
        canvas.startCopperFillBreak(tool == CopperVoid::VoidTool::SplineSeparation, *width);
        const int drawing = canvas.drawingTool();
        if (drawing == PCBDrawingToolCopperBreakPolyline || drawing == PCBDrawingToolCopperBreakSpline)
            showStatus(context,
                       text(QStringLiteral(
                           "Лопатка: укажите минимум две точки на медном слое. Enter — разрыв, Esc — отмена.")),
                       0);
        return;
    }
    }
    CopperVoid::EditorDialog dialog(*layer, context.project->componentInstances(), initialTool, russian, window);
    // Cancelling skips commitCopperVoid, the call that hands the areas to the canvas.
    if (context.prompts->runDialog(dialog) != QDialog::Accepted)
        return;
    QString error;
    if (!canvas.commitCopperVoid(dialog.resultAreas(), &error))
        context.prompts->warning(window, title, text(CopperVoid::validationMessage(error, russian)));
}

void moveSmdPadToLayer(MainWindowContext &context, ProjectImage *layer, int padIndex) {
    CADProject *project = context.project.get();
    CADCanvas *canvas = context.canvas;
    if (!project || !canvas || !layer || padIndex < 0 || padIndex >= layer->pads().size())
        return;
    // The move is an edit of the active layer: the canvas's layer editor records it for undo.
    const QString sourceLayerId = layer->id();
    // The pad is named by id before the prompt runs; the canvas later gets this reference together
    // with the index.
    const ObjectRef pad{ObjectKind::Pad, sourceLayerId, layer->pads().at(padIndex).id};
    if (canvas->activeLayerId() != sourceLayerId)
        return;
    if (layer->isLocked()) {
        showStatus(
            context,
            text(QStringLiteral("Layer “%1” is locked: the SMD PAD was not moved.")).arg(layerDisplayName(*layer)),
            6000);
        return;
    }
    QWidget *window = context.window.get();
    const QList<PadDestination> destinations = padDestinations(*project, sourceLayerId);
    if (destinations.isEmpty()) {
        context.prompts->information(window, text(kMovePadTitle), text(kNoDestination));
        return;
    }
    QStringList names;
    for (const PadDestination &destination : destinations)
        names.append(destination.text);
    const std::optional<int> row =
        context.prompts->askNamedItem(window, text(QStringLiteral("Move SMD PAD to layer")),
                                      text(QStringLiteral("Destination CAD layer:")), names, 0);
    // No value means the prompt was cancelled; a row outside the list is treated the same way.
    if (!row || *row < 0 || *row >= names.size())
        return;
    // Layers of one name are told apart by nothing in the list: the first of them takes the pad.
    const PadDestination &destination = destinations.at(names.indexOf(names.at(*row)));

    QString error;
    if (!canvas->movePadToLayer(pad, destination.layerId, &error, padIndex)) {
        // The raw error is compared before translation. An invalid transform gives a warning box,
        // a missing destination an information box, and the rest goes to the status bar for six
        // seconds.
        if (error == kInvalidTransform)
            context.prompts->warning(window, text(kMovePadTitle), text(error));
        else if (error == kNoDestination)
            context.prompts->information(window, text(kMovePadTitle), text(error));
        else
            showStatus(context, text(error), 6000);
        return;
    }
    // The canvas reported the edit: the layer-edit handler rebuilt connectivity and refreshed the layer's views.
    ProjectWorkspace::refreshProjectTree(context);
    highlightNetwork(context);
    showStatus(context, text(QStringLiteral("SMD PAD moved to %1")).arg(destination.text), 4000);
}

void undoCanvasEdit(MainWindowContext &context, bool undo) {
    CADCanvas *canvas = context.canvas;
    // Exactly one of undo and redo runs, picked by the flag, and success ends here without a
    // message.
    if (!canvas || (undo ? canvas->undo() : canvas->redo()))
        return;
    // A failure with an empty reason stays silent.
    const QString reason = canvas->layerEditor().lastError();
    if (!reason.isEmpty())
        showStatus(context, text(reason), 6000);
}
